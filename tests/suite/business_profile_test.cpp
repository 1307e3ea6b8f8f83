// The business profile and the customer book: the save rules, which records
// a save replaces, deletes by the query's id before the body's, and files
// that are broken or of the wrong kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/suite_fixture.h"

namespace orvanta {
namespace {

// Wraps the suite fixture with helpers that read the stored customer book straight from disk, so
// each test can compare a route's answer with what was actually written.
class BusinessProfileTest : public SuiteManagerTest {
 protected:
  fs::path Data() const { return app_dir() / "data"; }
  // Parses the whole customers file, which throws when the file is missing or is not JSON, so call
  // it only after a save or a WriteFile has put valid JSON there.
  SuiteJson Book() const { return SuiteJson::parse(ReadFile(Data() / "tavuni_customers.json")); }
  Reply SaveCustomer(const SuiteJson& body) {
    return Call("POST", "/api/tavuni/customers", "", body.dump());
  }
  // Reads c["name"] as a string from every element, so it fits only lists of objects with string
  // names, such as a book that the save route has already cleaned of non-objects.
  static std::vector<std::string> Names(const SuiteJson& customers) {
    std::vector<std::string> names;
    for (const SuiteJson& c : customers) names.push_back(c["name"].get<std::string>());
    return names;
  }
};

// The old file holds name and kraPin. The request leaves kraPin out, so it keeps its stored value,
// and the text fields are trimmed. The numeric phone is stored as "" rather than converted. Stored
// keys keep their order and new keys are appended: name, kraPin, then phone and town.
TEST_F(BusinessProfileTest, ProfileSaveTrimsTextsBlanksOtherTypesAndKeepsUnnamedKeys) {
  WriteFile(Data() / "tavuni_business.json", R"({"name":"Old","kraPin":"P000111222Z"})");
  const Reply saved = Call("POST", "/api/tavuni/business-profile", "",
                           R"({"name":"  Kima Traders ","phone":254700111222,"town":" Nakuru"})");
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(
      saved.body,
      R"({"ok":true,"profile":{"name":"Kima Traders","kraPin":"P000111222Z","phone":"","town":"Nakuru"},"message":"Business details & Tax PIN saved."})");
  // The file is written indented by two spaces, not as the one-line text the answers carry.
  EXPECT_TRUE(ReadFile(Data() / "tavuni_business.json").starts_with("{\n  \"name\": "));
  const std::string expected =
      R"({"ok":true,"profile":{"name":"Kima Traders","kraPin":"P000111222Z","phone":"","town":"Nakuru"}})";
  EXPECT_EQ(Call("GET", "/api/tavuni/business-profile").body, expected);
  // The info route carries the same profile object, without the message, under businessProfile.
  EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["businessProfile"],
            SuiteJson::parse(expected)["profile"]);
}

TEST_F(BusinessProfileTest, ABrokenOrArrayProfileReadsAsEmpty) {
  // Text that is not JSON, a JSON array and an empty file each read as an empty profile with ok
  // true, not as an error.
  for (const char* stored : {"not json", "[1,2]", ""}) {
    WriteFile(Data() / "tavuni_business.json", stored);
    EXPECT_EQ(Call("GET", "/api/tavuni/business-profile").body, R"({"ok":true,"profile":{}})")
        << stored;
  }
}

TEST_F(BusinessProfileTest, ACustomerIsStoredTrimmedWithPinAndTagUpperCased) {
  const Reply reply = SaveCustomer({{"name", " Amani Stores "},
                                    {"phone", " 0712 345678 "},
                                    {"email", " pay@amani.co.ke "},
                                    {"kraPin", " p051234567x "},
                                    {"address", " Moi Avenue "},
                                    {"nfcTag", " 04a1b2 "},
                                    {"notes", 42}});
  ASSERT_EQ(reply.status, 200);
  const SuiteJson answer = reply.Json();
  EXPECT_EQ(answer["message"], "Customer saved for instant recall!");
  const SuiteJson& c = answer["customer"];
  std::vector<std::string> keys;
  // The answer's keys come in a fixed order, id first and updatedAt last, whatever order the
  // request used. The non-string notes value becomes "".
  for (const auto& [key, value] : c.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "phone", "email", "kraPin", "address",
                                            "nfcTag", "notes", "updatedAt"}));
  EXPECT_EQ(c["name"], "Amani Stores");
  EXPECT_EQ(c["phone"], "0712 345678");
  EXPECT_EQ(c["email"], "pay@amani.co.ke");
  // kraPin and nfcTag are upper-cased after trimming, while the phone keeps its inner space.
  EXPECT_EQ(c["kraPin"], "P051234567X");
  EXPECT_EQ(c["address"], "Moi Avenue");
  EXPECT_EQ(c["nfcTag"], "04A1B2");
  EXPECT_EQ(c["notes"], "");
  const std::string id = c["id"];
  // A generated id is "CUST-" followed only by digits: 22 characters less the 5 of the prefix
  // leaves 17 digits.
  ASSERT_EQ(id.size(), 22u) << id;
  EXPECT_TRUE(id.starts_with("CUST-"));
  EXPECT_EQ(id.find_first_not_of("0123456789", 5), std::string::npos) << id;
  // Only the timestamp's length, 19 characters, is checked, because its value depends on the
  // clock.
  EXPECT_EQ(c["updatedAt"].get<std::string>().size(), 19u);
  // The answer's customers list is the whole book as written, and the list route reads back the
  // same.
  EXPECT_EQ(Book(), answer["customers"]);
  EXPECT_EQ(Call("GET", "/api/tavuni/customers").Json()["customers"], Book());
}

TEST_F(BusinessProfileTest, ASaveReplacesTheSameIdOrTheSameNameAndPhone) {
  struct Case {
    const char* what;
    SuiteJson second;
    std::vector<std::string> names_after;
  };
  // names_after never holds the 7 or the "x", so a save drops non-objects. In the first case the
  // name matches ignoring case and the phone is the same, so C-1 is replaced; C-2 has the same
  // phone but another name, so it stays. Phones are compared as written: "+254712345678" is not
  // "0712345678", so the third case adds a record. An id match replaces the record whatever the
  // name.
  const std::vector<Case> cases = {
      {"same name in other case, same phone, no id",
       {{"name", "AMANI stores"}, {"phone", "0712345678"}},
       {"AMANI stores", "Baraka Ltd"}},
      {"same name, different phone",
       {{"name", "Amani Stores"}, {"phone", "0799000000"}},
       {"Amani Stores", "Amani Stores", "Baraka Ltd"}},
      {"same name, same phone written differently",
       {{"name", "Amani Stores"}, {"phone", "+254712345678"}},
       {"Amani Stores", "Amani Stores", "Baraka Ltd"}},
      {"another name under the first one's id",
       {{"id", "C-1"}, {"name", "Amani Wholesale"}, {"phone", "0700000001"}},
       {"Amani Wholesale", "Baraka Ltd"}},
  };
  for (const Case& c : cases) {
    // The book is rewritten before each case, so no case sees an earlier case's save.
    WriteFile(Data() / "tavuni_customers.json",
              R"([{"id":"C-1","name":"Amani Stores","phone":"0712345678"},7,"x",
                  {"id":"C-2","name":"Baraka Ltd","phone":"0712345678"}])");
    const Reply reply = SaveCustomer(c.second);
    ASSERT_EQ(reply.status, 200) << c.what;
    EXPECT_EQ(Names(Book()), c.names_after) << c.what;
    // The saved record goes to the front: in the second case, the first of the two records with
    // the same name is the new one.
    EXPECT_EQ(Book()[0]["name"], c.second["name"]) << "the saved record comes first: " << c.what;
  }
}

// A save without an id that matches by name, ignoring case, and by phone leaves a single record
// under the new spelling and with a CUST- id. The test does not compare that id with the first
// one.
TEST_F(BusinessProfileTest, AFreshIdIsGivenToANameAndPhoneMatch) {
  const std::string first =
      SaveCustomer({{"name", "Amani"}, {"phone", "0712"}}).Json()["customer"]["id"];
  const SuiteJson second = SaveCustomer({{"name", "amani"}, {"phone", "0712"}}).Json();
  ASSERT_EQ(second["customers"].size(), 1u);
  EXPECT_EQ(second["customers"][0]["name"], "amani");
  EXPECT_TRUE(second["customers"][0]["id"].get<std::string>().starts_with("CUST-"));
  EXPECT_EQ(first.size(), 22u);
}

TEST_F(BusinessProfileTest, AMissingNameIsRefusedAndNothingIsWritten) {
  // A blank name, a non-string name and an empty body each get 422 with the same message.
  for (const SuiteJson& body : {SuiteJson{{"name", "   "}, {"phone", "0712"}},
                                SuiteJson{{"name", 12}}, SuiteJson::object()}) {
    const Reply reply = SaveCustomer(body);
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.body, R"({"ok":false,"error":"Enter customer name."})");
  }
  // The refusal comes before any write, so the book file is never created.
  EXPECT_FALSE(fs::exists(Data() / "tavuni_customers.json"));
}

TEST_F(BusinessProfileTest, DeleteTakesTheQueryIdBeforeTheBodyAndDropsNonObjects) {
  const char* book =
      R"([{"id":"C-1","name":"A"},{"id":"C-2","name":"B"},null,{"id":"C-3","name":"C"}])";
  WriteFile(Data() / "tavuni_customers.json", book);
  // The query's id is found among the other parameters and trimmed, and it wins over the body's
  // C-1. The null entry is dropped as well, leaving A and C.
  Reply reply = Call("DELETE", "/api/tavuni/customers", "x=1&id= C-2 &y=2", R"({"id":"C-1"})");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(Names(reply.Json()["customers"]), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(Names(Book()), (std::vector<std::string>{"A", "C"}));
  // Without a query id, the body's.
  reply = Call("DELETE", "/api/tavuni/customers", "", R"({"id":" C-1 "})");
  EXPECT_EQ(Names(reply.Json()["customers"]), (std::vector<std::string>{"C"}));
  // POST with the delete action, any case.
  reply = Call("POST", "/api/tavuni/customers", "", R"({"action":"Delete","id":"C-3"})");
  EXPECT_EQ(reply.body, R"({"ok":true,"customers":[]})");
  // An id that is not there still answers ok.
  reply = Call("DELETE", "/api/tavuni/customers", "id=NOPE");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"customers":[]})");
}

TEST_F(BusinessProfileTest, ABrokenBookStartsAfresh) {
  // A stored object instead of an array reads as an empty book, and the next save starts a new
  // list holding only the new record.
  WriteFile(Data() / "tavuni_customers.json", R"({"id":"C-1"})");
  EXPECT_EQ(Call("GET", "/api/tavuni/customers").body, R"({"ok":true,"customers":[]})");
  SaveCustomer({{"name", "Amani"}});
  EXPECT_EQ(Names(Book()), (std::vector<std::string>{"Amani"}));
}

}  // namespace
}  // namespace orvanta
