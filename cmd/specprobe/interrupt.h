#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP during a test run. The programs under
// test run in process groups of their own, so the terminal's Ctrl-C reaches
// only specprobe, which must end them itself: it kills every running
// program's group and what they left behind, lets a report that is being
// written finish, and exits with 128 plus the signal's number (130 for
// SIGINT, 143 for SIGTERM). A signal that was ignored when specprobe
// started stays ignored.

#include <mutex>

namespace specprobe {

// Blocks the three signals on the calling thread, and so on every thread it
// starts afterwards, and starts the thread that waits for them. Call before
// the run starts any thread; calling it again does nothing.
void watchInterrupts();

// Held while a report is written, so that an interrupt never cuts one short
// (it waits up to two seconds for the lock).
std::timed_mutex& reportLock();

}  // namespace specprobe
