/*
 * Keeps the staff sign-in state that lives only in memory: session tokens, the one team-sync
 * session, single-use download tickets, and failure counts with lock-outs by user key and by
 * address. Every time comes from `now_`, so a test clock can drive expiry and lock-outs. Sessions,
 * tickets and failure records expire lazily, when they are looked up or when a new ticket is
 * issued; there is no timer. The sync session is flagged `sync` so lifetime checks, End and EndAll
 * all pass over it.
 */
#include "suite/staff_sessions.h"

#include <algorithm>

#include "platform/crypto.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

// The prefix shows a token's kind, followed by 12 random bytes as hex.
std::string NewToken(const char* prefix) {
  return prefix + HexText(platform::SecureRandomBytes(12), true);
}

}  // namespace

TStaffSessions::TStaffSessions(ClockSource now) : now_(std::move(now)) {
  if (!now_) now_ = [] { return Clock::now(); };
}

std::string TStaffSessions::Open(const std::string& user_id, const std::string& pin_hash) {
  const Clock::time_point now = Now();
  std::string token = NewToken("TVNSESS-");
  // The PIN hash at sign-in is stored so a later PIN change can be told from the stored one.
  sessions_[token] = Session{user_id, pin_hash, now, now, false};
  return token;
}

// Created on first call and kept for the object's life, so every caller gets the same token.
const std::string& TStaffSessions::SyncToken() {
  if (sync_token_.empty()) {
    sync_token_ = NewToken("TVNSYNC-");
    const Clock::time_point now = Now();
    sessions_[sync_token_] = Session{"", "", now, now, true};
  }
  return sync_token_;
}

TStaffSessions::Session* TStaffSessions::Find(std::string_view token) {
  const auto found = sessions_.find(token);
  if (found == sessions_.end()) return nullptr;
  // Expired sessions are erased here, on lookup; the sync session never expires.
  if (!found->second.sync && Now() - found->second.started > kSessionLifetime) {
    sessions_.erase(found);
    return nullptr;
  }
  return &found->second;
}

void TStaffSessions::End(std::string_view token) {
  const auto found = sessions_.find(token);
  if (found != sessions_.end() && !found->second.sync) sessions_.erase(found);
}

void TStaffSessions::EndAll() {
  std::erase_if(sessions_, [](const auto& entry) { return !entry.second.sync; });
  tickets_.clear();
}

void TStaffSessions::PinHashUpgraded(const std::string& user_id, const std::string& old_hash,
                                     const std::string& new_hash) {
  // Rewrites only sessions holding the old hash, so moving a PIN to the new hash form does not end
  // sessions opened before it.
  for (auto& [token, session] : sessions_)
    if (session.user_id == user_id && session.pin_hash == old_hash) session.pin_hash = new_hash;
}

std::string TStaffSessions::IssueTicket(const std::string& token, const std::string& path) {
  const Clock::time_point now = Now();
  // Expired tickets are dropped on each issue, so unredeemed ones do not pile up.
  std::erase_if(tickets_,
                [&](const auto& entry) { return now - entry.second.issued > kTicketLifetime; });
  std::string ticket = NewToken("TVNDL-");
  tickets_[ticket] = Ticket{token, path, now};
  return ticket;
}

std::optional<std::string> TStaffSessions::RedeemTicket(std::string_view ticket,
                                                        std::string_view path) {
  const auto found = tickets_.find(ticket);
  if (found == tickets_.end()) return std::nullopt;
  const Ticket used = found->second;
  // Erased before the checks: a ticket is spent even when its path is wrong or it has expired.
  tickets_.erase(found);
  if (used.path != path || Now() - used.issued > kTicketLifetime) return std::nullopt;
  return used.token;
}

std::optional<std::chrono::seconds> TStaffSessions::Wait(Attempts& attempts,
                                                         Clock::time_point now) {
  if (attempts.locked_until <= now) return std::nullopt;
  // Whole seconds, rounded up: "wait 0 seconds" would be untrue.
  const auto left = attempts.locked_until - now;
  return std::chrono::ceil<std::chrono::seconds>(left);
}

std::optional<std::chrono::seconds> TStaffSessions::Fail(Attempts& attempts,
                                                         Clock::time_point now) {
  // Failures older than kFailureMemory no longer count, so the count starts again at 1.
  if (attempts.failures > 0 && now - attempts.last_failure > kFailureMemory) attempts.failures = 0;
  ++attempts.failures;
  attempts.last_failure = now;
  if (attempts.failures < kFreeFailures) return std::nullopt;
  // Failure number kFreeFailures locks for kFirstLockout, the next for twice that, then four
  // times, up to kLongestLockout. Capping doublings at 16 keeps the shift small.
  const int doublings = std::min(attempts.failures - kFreeFailures, 16);
  const std::chrono::seconds wait = std::min<std::chrono::seconds>(
      kFirstLockout * (std::int64_t{1} << doublings), kLongestLockout);
  attempts.locked_until = now + wait;
  return wait;
}

std::optional<std::chrono::seconds> TStaffSessions::LockedFor(const std::string& user_key,
                                                              const std::string& address) {
  const Clock::time_point now = Now();
  std::optional<std::chrono::seconds> longest;
  // A blank key is never looked up; the longer wait of the user and the address wins.
  for (auto* table : {&by_user_, &by_address_}) {
    const std::string& key = table == &by_user_ ? user_key : address;
    if (key.empty()) continue;
    const auto found = table->find(key);
    if (found == table->end()) continue;
    if (const auto wait = Wait(found->second, now); wait && (!longest || *wait > *longest))
      longest = wait;
  }
  return longest;
}

std::optional<std::chrono::seconds> TStaffSessions::Failed(const std::string& user_key,
                                                           const std::string& address) {
  const Clock::time_point now = Now();
  std::optional<std::chrono::seconds> started;
  for (auto* table : {&by_user_, &by_address_}) {
    const std::string& key = table == &by_user_ ? user_key : address;
    if (key.empty()) continue;
    // `[]` creates the record on a first failure. Both the user and the address are counted, and
    // the longer new lock-out is answered.
    if (const auto wait = Fail((*table)[key], now); wait && (!started || *wait > *started))
      started = wait;
  }
  return started;
}

// A good sign-in clears the failures of both the user and the address.
void TStaffSessions::Succeeded(const std::string& user_key, const std::string& address) {
  by_user_.erase(user_key);
  by_address_.erase(address);
}

}  // namespace orvanta
