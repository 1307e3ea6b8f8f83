// The seam where the suite services attach to the request path. When the API
// thread has a suite handler, every request is first admitted by it (before
// any body is read), then, once it passes the cross-site guard, offered to
// it, outside the API lock and outside the router's error handling; whatever
// it does not handle goes on to the static files and the accounting routes.
// The API thread owns the handler and frees it after the server has stopped.
// Until the suite exists there is no handler and other machines are refused.
//
// The seam belongs to the suite, below the API: the API includes it, the
// suite implements it, and neither needs anything from the layer above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orvanta {

// The right a route needs, declared in its route table (the accounting
// routes' and the suite's own); the staff gate reads this column and
// nothing else. While staff access is off every route passes, except that
// the owner's routes stay with this PC.
enum class TRouteRight {
  // Anyone, from any machine, signed in or not: signing in and what the
  // sign-in screen shows.
  kPublic,
  // This PC needs no session; another machine signs in first.
  kThisPcFree,
  // No permission: reading. A GET from this PC needs no session; any other
  // method, and every request from another machine, signs in first.
  kRead,
  // No permission, but a session whenever staff access is on.
  kSignedIn,
  kCreate,          // canCreate or canEdit
  kDelete,          // canDelete
  kExport,          // canExport or canManageSettings, always with a session
  kViewFinancials,  // canViewFinancials, always with a session
  kManageSettings,  // canManageSettings
  // The owner's actions: from this PC only, and while staff access is on
  // with a session that may manage settings.
  kOwnerHere,
  // From this PC only; the route itself decides who may (the staff list's
  // save, which also takes the owner's PIN).
  kThisPcOnly,
};

// How much of a request body a route reads. Everything is small except
// the statement import and a restore upload, whose callers must hold the
// route's right before a byte of the body is read; the company settings
// carry the logo.
inline constexpr std::size_t kSmallBodyLimit = 1u << 20;     // 1 MiB
inline constexpr std::size_t kSettingsBodyLimit = 4u << 20;  // a 2 MB logo and the rest
inline constexpr std::size_t kUploadBodyLimit = 64u << 20;   // 64 MiB

// Other machines before the owner shares the books.
inline constexpr const char* kNotSharedMessage =
    "This computer's books are not shared on the network. The owner can share them under Staff "
    "& roles.";

// What the gate lets the accounting side know of a caller it let pass.
struct TCallerGrants {
  // The state snapshot's money figures and account balances.
  bool view_financials = true;
  // Whom the activity log names for what the request changes: the
  // signed-in person, "Team sync" for replayed actions, "this PC" for this
  // machine without a session (staff access off, or its free routes).
  std::string actor = "this PC";
};

// One entry for the book's activity log, from the suite's side: what it did
// (a settings change, a backup, a restore, a change of the staff list), who
// asked for it and which file or record it concerns.
struct TAuditNote {
  std::string actor;
  std::string action;
  std::string reference;
  std::string detail;
};

class ProgressBoard;

// Who sent a request, as far as the staff gate needs to know.
struct TSuiteCaller {
  TSuiteCaller() = default;
  TSuiteCaller(std::string address, std::string token)
      : remote_addr(std::move(address)), session_token(std::move(token)) {}

  // The peer's address as the server saw it ("127.0.0.1", "192.168.1.30").
  std::string remote_addr;
  // The value of the kSessionHeader request header, empty when absent.
  std::string session_token;
  // The UI's own periodic refreshes (kBackgroundHeader): they do not keep
  // an idle session alive.
  bool background = false;
  // The accounting route's right, when the request is for one of the
  // accounting routes (set by the API from its route table); absent for the
  // suite's own routes and for paths no table lists.
  std::optional<TRouteRight> route_right;
  // Filled by the gate when it lets a request pass.
  TCallerGrants grants;
};

// The request header through which the browser UI hands its staff session
// token to the server, and the one that marks its background refreshes.
inline constexpr const char* kSessionHeader = "X-Tavuni-Session";
inline constexpr const char* kBackgroundHeader = "X-Tavuni-Background";

// An answer the suite gives before any body is read.
struct TSeamAnswer {
  int status = 403;
  std::string content_type;
  std::string body;
};

// Whether a request may go on to have its body read, and how much of it.
struct TAdmission {
  std::optional<TSeamAnswer> refusal;
  std::size_t body_limit = kSmallBodyLimit;
};

// How a staged copy of a book (a file nobody else has open) was made ready
// to be copied into the open book.
enum class TStagedBookOutcome {
  kReady,    // in the form the book has today: upgraded, seeded, complete
  kRefused,  // not a book this program can take (a newer format, another layout)
  kFailed,   // the copy could not be read or written
};

// What the accounting side lends the suite for as long as the server runs.
struct TSuiteBookAccess {
  // The file of the book the accounting store has open.
  std::string book_path;
  // Brings the staged copy at its first path into the form this program's
  // books have (as a book is brought at start), keeping the tables of the
  // book at the second path that are no part of the book's format; `error`
  // says why when it is not ready.
  std::function<TStagedBookOutcome(const std::string& staged, const std::string& book,
                                   std::string& error)>
      prepare_restore;
  // Where long work reports its progress for the screens to poll.
  ProgressBoard* progress = nullptr;
  // Serves the books on this computer's network addresses while `on` (the
  // server listens on loopback only otherwise); false, with `error`, when an
  // address could not be listened on. Absent: nothing listens on the network.
  std::function<bool(bool on, std::string& error)> listen_on_network;
  // Appends an entry to the book's activity log, taking the accounting
  // side's lock; never throws (a failure goes to the program log). Called
  // without the suite lock held. Absent: nothing is recorded.
  std::function<void(const TAuditNote& note)> record_audit;
};

class TSuiteRequestHandler {
 public:
  virtual ~TSuiteRequestHandler() = default;

  // Called for every request as soon as its head has arrived, before its
  // body is read: another machine while the books are not shared, an
  // owner's route from another machine, and an upload without the right
  // are refused here. `body_limit` is the accounting route's limit for the
  // requests the suite does not answer itself.
  // A handler without rules of its own admits everything.
  virtual TAdmission AdmitRequest(const std::string& /*method*/, const std::string& /*path*/,
                                  const std::string& /*raw_query*/, const TSuiteCaller& /*caller*/,
                                  std::size_t body_limit) {
    return TAdmission{std::nullopt, body_limit};
  }

  // Called on the server's worker threads, several at once. Returns true when
  // it answered the request itself, with `content_type`, `answer` and
  // `status` set; false to let the accounting side answer, with
  // `caller.grants` filled.
  virtual bool HandleSuiteRequest(const std::string& method, const std::string& path,
                                  const std::string& raw_query, const std::string& body,
                                  TSuiteCaller& caller, std::string& content_type,
                                  std::string& answer, int& status) = 0;

  // The port the server listens on, each time it starts listening (it may
  // have moved past the port it was given).
  virtual void ServingOn(uint16_t /*port*/) {}
  // Called once, before the server starts.
  virtual void AttachBook(const TSuiteBookAccess& /*access*/) {}

  // Runs once when the API thread shuts down, after the server has stopped
  // and before the handler is freed.
  virtual void ShutdownStep() {}
};

}  // namespace orvanta
