// What the running program remembers of staff access, never written to a
// file: the sessions (token -> who, since when, last seen), the one-time
// download tickets that let a link carry a session, and the count of wrong
// PINs per person and per address with the lock-outs they earn.
//
// Time comes from the clock given at construction, so that tests need no
// waiting. One object per staff access feature, used under the suite lock only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

class TStaffSessions {
 public:
  using Clock = std::chrono::steady_clock;
  using ClockSource = std::function<Clock::time_point()>;

  // A session ends after this long, whatever its use.
  static constexpr std::chrono::hours kSessionLifetime{12};
  // A download ticket is good for one request within this time.
  static constexpr std::chrono::seconds kTicketLifetime{60};
  // Wrong PINs in a row (per person, per address) before tries must wait;
  // the first wait, doubled with each further wrong PIN, up to the longest.
  static constexpr int kFreeFailures = 5;
  static constexpr std::chrono::seconds kFirstLockout{30};
  static constexpr std::chrono::seconds kLongestLockout{15 * 60};
  // Failures older than this are forgotten.
  static constexpr std::chrono::minutes kFailureMemory{60};

  struct Session {
    std::string user_id;   // empty for the team-sync identity
    std::string pin_hash;  // the user's stored hash when the session began
    Clock::time_point started;
    Clock::time_point last_seen;
    bool sync = false;
  };

  explicit TStaffSessions(ClockSource now);

  Clock::time_point Now() const { return now_(); }

  // A new session for the user whose stored PIN hash is `pin_hash`: its
  // token, "TVNSESS-" and 24 upper-case hex digits of fresh random bytes.
  std::string Open(const std::string& user_id, const std::string& pin_hash);
  // The token of the team-sync identity (made once, never ends).
  const std::string& SyncToken();
  // The session of `token` unless it has passed its lifetime (it then
  // ends); nullptr for none.
  Session* Find(std::string_view token);
  void End(std::string_view token);
  // Ends every session of people (the team-sync identity stays).
  void EndAll();
  // A session whose user's PIN hash changed from `old_hash` to `new_hash`
  // by an upgrade of the same PIN keeps going.
  void PinHashUpgraded(const std::string& user_id, const std::string& old_hash,
                       const std::string& new_hash);

  // A ticket that stands for `token` in one request for `path` (the path
  // without its query) within kTicketLifetime: "TVNDL-" and 24 hex digits.
  std::string IssueTicket(const std::string& token, const std::string& path);
  // The session token a ticket stands for; the ticket is used up either way.
  std::optional<std::string> RedeemTicket(std::string_view ticket, std::string_view path);

  // How long sign-in tries for `user_key` or from `address` must still wait;
  // nullopt when they may go ahead.
  std::optional<std::chrono::seconds> LockedFor(const std::string& user_key,
                                                const std::string& address);
  // Counts a wrong PIN; answers the wait it starts, when it starts one.
  std::optional<std::chrono::seconds> Failed(const std::string& user_key,
                                             const std::string& address);
  // A good PIN clears both counts.
  void Succeeded(const std::string& user_key, const std::string& address);

 private:
  struct Attempts {
    int failures = 0;
    Clock::time_point last_failure{};
    Clock::time_point locked_until{};
  };
  struct Ticket {
    std::string token;
    std::string path;
    Clock::time_point issued;
  };
  std::optional<std::chrono::seconds> Wait(Attempts& attempts, Clock::time_point now);
  std::optional<std::chrono::seconds> Fail(Attempts& attempts, Clock::time_point now);

  ClockSource now_;
  std::map<std::string, Session, std::less<>> sessions_;
  std::map<std::string, Ticket, std::less<>> tickets_;
  std::map<std::string, Attempts, std::less<>> by_user_;
  std::map<std::string, Attempts, std::less<>> by_address_;
  std::string sync_token_;
};

}  // namespace orvanta
