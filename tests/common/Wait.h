#pragma once
// Waiting in a test for what the event loop brings: a bounded wait for a condition,
// and the fence after which nothing already under way can still arrive.
#include <functional>

namespace testsupport {

// Every wait for the loopback is bounded by this; it answers in far less.
inline constexpr int kWaitMs = 10'000;

// Runs the event loop until the condition holds (true) or timeoutMs passes (false).
// It does not sleep between rounds, so a loop of thousands of loopback exchanges is
// not paced by the waiting; deferred deletions are carried out as it goes.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);

// Handles every event that is ready now: posted events, deferred deletions, sockets
// with data or a close waiting, timers that are due; until none is left. On the
// loopback a peer's bytes, close or reset are waiting at the socket as soon as the
// peer's call returns, so after this only what is still under way (an attempt, a
// lookup, a timer not yet due) can notify anything, and the test rules that out by
// the state it checks.
void drainEvents();

} // namespace testsupport
