// Random sequences of postings, balanced and malformed: the running account
// totals always equal the sums of the stored journal lines, every entry
// balances, and a refused posting writes nothing at all.
#include <random>

#include "support/test_support.h"

namespace orvanta::testing {
namespace {

// The ten account codes that random lines draw from. Balanced postings built from them are
// expected to succeed.
const char* const kCodes[] = {"1010", "1020", "1100", "1150", "2010",
                              "2100", "3010", "4010", "5010", "5020"};

class PostingProperty : public StoreTest {
 protected:
  // Amounts with fractions of a cent, so rounding is exercised.
  double Amount(std::mt19937& rng) {
    // Thousandths from 1 to 5,000,000, giving amounts from 0.001 to 5000.000.
    std::uniform_int_distribution<int> mills(1, 5000000);
    return mills(rng) / 1000.0;
  }

  // Builds n-1 debit lines, rounding each amount and the running total with RoundMoney, then one
  // credit line for that total, so the entry balances to the cent. The shuffle stops the credit
  // from always being last.
  std::vector<TJournalLineInit> BalancedLines(std::mt19937& rng) {
    std::uniform_int_distribution<int> count(2, 5), pick(0, 9);
    const int n = count(rng);
    std::vector<TJournalLineInit> lines;
    double debits = 0;
    for (int i = 0; i < n - 1; ++i) {
      const double a = TAccountingDB::RoundMoney(Amount(rng));
      debits = TAccountingDB::RoundMoney(debits + a);
      lines.push_back({kCodes[pick(rng)], a, 0, "dr"});
    }
    lines.push_back({kCodes[pick(rng)], 0, debits, "cr"});
    std::shuffle(lines.begin(), lines.end(), rng);
    return lines;
  }

  std::vector<TJournalLineInit> MalformedLines(std::mt19937& rng) {
    auto lines = BalancedLines(rng);
    // Four malformations: a single line, an account code with a leading 9 that no account has, a
    // negative debit, or one extra cent of debit.
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:
        lines.resize(1);
        break;
      case 1:
        lines.back().account_code = "9" + lines.back().account_code;
        break;
      case 2:
        lines.front().debit_kes = -1;
        break;
      default:
        // After the shuffle the front line may be the credit line. It then loses its credit and
        // gains 0.01 of debit, so the entry is unbalanced in either case.
        lines.front().debit_kes += 0.01;
        lines.front().credit_kes = 0;
        break;
    }
    return lines;
  }

  // Checks each account's running totals against the sums of its lines within 0.001, each entry's
  // totals against each other and its lines within 0.004, and the financial summary's sides within
  // 0.005.
  void ExpectLedgerConsistent() {
    Query q = db_->TEST_OpenQuery(
        "SELECT a.code, a.total_debit_kes AS td, a.total_credit_kes AS tc, "
        "COALESCE((SELECT SUM(debit_kes) FROM journal_lines l WHERE l.account_code = a.code), 0) "
        "AS ld, COALESCE((SELECT SUM(credit_kes) FROM journal_lines l WHERE l.account_code = "
        "a.code), 0) AS lc FROM accounts a;");
    for (; !q.Eof(); q.Next()) {
      EXPECT_NEAR(q.Real("td"), q.Real("ld"), 0.001) << q.Text("code");
      EXPECT_NEAR(q.Real("tc"), q.Real("lc"), 0.001) << q.Text("code");
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM journal_entries e WHERE ABS(e.total_debit_kes - "
                     "e.total_credit_kes) > 0.004 OR ABS(e.total_debit_kes - (SELECT "
                     "SUM(debit_kes) FROM journal_lines l WHERE l.journal_id = e.id)) > 0.004 OR "
                     "ABS(e.total_credit_kes - (SELECT SUM(credit_kes) FROM journal_lines l "
                     "WHERE l.journal_id = e.id)) > 0.004;"),
              0);
    TFinancialSummary s;
    db_->GetFinancialSummary(s);
    EXPECT_NEAR(s.sum_debits, s.sum_credits, 0.005);
    EXPECT_NEAR(s.sum_debit_balances, s.sum_credit_balances, 0.005);
  }
};

TEST_F(PostingProperty, RunningTotalsMatchLinesAndRefusalsWriteNothing) {
  // Three seeds of 60 steps each, about one in four malformed. The ledger is checked after each
  // seed, over everything posted so far.
  for (unsigned seed : {1u, 7u, 2026u}) {
    std::mt19937 rng(seed);
    for (int step = 0; step < 60; ++step) {
      std::string no, error;
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        const std::string before = Snapshot();
        EXPECT_FALSE(db_->PostJournalEntry("", "BAD", "n", MalformedLines(rng), no, error));
        EXPECT_NE(error, "");
        EXPECT_EQ(Snapshot(), before) << "seed " << seed << " step " << step;
      } else {
        EXPECT_TRUE(db_->PostJournalEntry("", "OK", "n", BalancedLines(rng), no, error)) << error;
      }
    }
    ExpectLedgerConsistent();
  }
}

TEST_F(PostingProperty, AFailureAfterTheFirstWriteLeavesNothingBehind) {
  std::string no, error;
  ASSERT_TRUE(
      db_->PostJournalEntry("", "T", "n", {{"1010", 5, 0, ""}, {"3010", 0, 5, ""}}, no, error));
  const std::string before = Snapshot();
  // An operation whose later write fails (here: a duplicate entry number)
  // must take the posting it already made down with it.
  {
    // The posting below joins this outer scope, so it is undone when the scope ends without
    // Commit.
    WriteScope outer = db_->BeginWrite();
    ASSERT_TRUE(
        db_->PostJournalEntry("", "T", "n", {{"1020", 7, 0, ""}, {"3010", 0, 7, ""}}, no, error));
    // Reuses the entry number just posted, so the insert fails as a duplicate.
    EXPECT_THROW(db_->TEST_Prepare("INSERT INTO journal_entries (entry_no, entry_date, source_doc, "
                                   "narration, debit_summary, credit_summary, total_debit_kes, "
                                   "total_credit_kes, created_at) VALUES (:no, '', '', '', '', '', "
                                   "0, 0, '');")
                     .Bind(":no", no)
                     .Exec(),
                 DbError);
    // outer ends without Commit: everything since it began is undone
  }
  EXPECT_EQ(Snapshot(), before);
  ExpectLedgerConsistent();
}

// Scopes opened one after another inside one operation, some nested two deep:
// each one that ends without Commit undoes its own postings and no other
// scope's, and the postings of those that committed stay.
TEST_F(PostingProperty, SuccessiveNestedScopesUndoOnlyTheirOwnWrites) {
  std::string no, error;
  // Each posting moves 3 from 3010 to 1020 and is tagged by its memo in source_doc.
  auto post = [&](const char* memo) {
    ASSERT_TRUE(
        db_->PostJournalEntry("", memo, "n", {{"1020", 3, 0, ""}, {"3010", 0, 3, ""}}, no, error))
        << error;
  };
  auto posted = [&](const char* memo) {
    return db_->TEST_Prepare("SELECT COUNT(*) AS n FROM journal_entries WHERE source_doc = :sd;")
        .Bind(":sd", memo)
        .Open()
        .Int("n");
  };
  {
    WriteScope outer = db_->BeginWrite();
    post("kept-outer");
    {
      WriteScope first = db_->BeginWrite();
      post("undone-first");
    }
    {
      WriteScope second = db_->BeginWrite();
      post("kept-second");
      {
        WriteScope deep = db_->BeginWrite();
        post("undone-deep");
      }
      {
        WriteScope deep_again = db_->BeginWrite();
        post("kept-deep");
        deep_again.Commit();
      }
      second.Commit();
    }
    {
      // third never commits, so the posting that its inner scope committed is undone with it.
      WriteScope third = db_->BeginWrite();
      post("undone-third");
      {
        WriteScope deep = db_->BeginWrite();
        post("undone-with-third");
        deep.Commit();
      }
    }
    outer.Commit();
  }
  for (const char* memo : {"kept-outer", "kept-second", "kept-deep"})
    EXPECT_EQ(posted(memo), 1) << memo;
  for (const char* memo : {"undone-first", "undone-deep", "undone-third", "undone-with-third"})
    EXPECT_EQ(posted(memo), 0) << memo;
  ExpectLedgerConsistent();
}

}  // namespace
}  // namespace orvanta::testing
