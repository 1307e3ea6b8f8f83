/*
 * Gives the session-end watch no behaviour on POSIX: it takes its callbacks and reason, drops them
 * and holds no state.
 */
#include "platform/session_end.h"

namespace orvanta::platform {

struct SessionEndWatch::Parts {};

SessionEndWatch::SessionEndWatch(std::function<void()>, std::function<void()>, std::string) {}

SessionEndWatch::~SessionEndWatch() = default;

}  // namespace orvanta::platform
