// The seam where the suite services attach to the request path. When the API
// thread has a suite handler, every request that passes the cross-site guard
// is offered to it first, outside the API lock and outside the router's error
// handling; whatever it does not handle goes on to the static files and the
// accounting routes. The API thread owns the handler and frees it after the
// server has stopped. Until the suite exists there is no handler and the step
// is skipped.
//
// The seam belongs to the suite, below the API: the API includes it, the
// suite implements it, and neither needs anything from the layer above.
#pragma once

#include <functional>
#include <string>

namespace orvanta {

class ProgressBoard;

// Who sent a request, as far as the staff gate needs to know.
struct TSuiteCaller {
  // The peer's address as the server saw it ("127.0.0.1", "192.168.1.30").
  std::string remote_addr;
  // The value of the kSessionHeader request header, empty when absent.
  std::string session_token;
};

// The request header through which the browser UI hands its staff session
// token to the server.
inline constexpr const char* kSessionHeader = "X-Tavuni-Session";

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
};

class TSuiteRequestHandler {
 public:
  virtual ~TSuiteRequestHandler() = default;

  // Called on the server's worker threads, several at once. Returns true when
  // it answered the request itself, with `content_type`, `answer` and
  // `status` set; false to let the accounting side answer.
  virtual bool HandleSuiteRequest(const std::string& method, const std::string& path,
                                  const std::string& raw_query, const std::string& body,
                                  const TSuiteCaller& caller, std::string& content_type,
                                  std::string& answer, int& status) = 0;

  // Called once, before the server starts.
  virtual void AttachBook(const TSuiteBookAccess& /*access*/) {}

  // Runs once when the API thread shuts down, after the server has stopped
  // and before the handler is freed.
  virtual void ShutdownStep() {}
};

}  // namespace orvanta
