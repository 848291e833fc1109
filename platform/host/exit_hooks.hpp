#pragma once
// What a layer changed in the outside world (a port's settings, the
// terminal's mode) is put back on every way out: normal exit, and the
// signals that end a node program (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGABRT). Restorers run inside a signal handler, so they must be
// async-signal-safe (tcsetattr, ioctl, write). SIGPIPE and SIGXFSZ are
// ignored: a dead line or a full disk is an error value, not a death.
namespace host {

using Restorer = void (*)();

// The signals that end a node program, and how many there are.
inline constexpr int ending_signal_count = 5;
extern const int ending_signals[ending_signal_count];

// Registers a restorer; at most eight. Each runs once, newest first.
void on_exit_restore(Restorer restorer);

// Runs the restorers now (normal end of the program).
void run_restorers();

// Installs the signal handlers. Call once, early in main.
void install_exit_signals();

// For a program that has its own accounts to settle before it ends (DSZ
// writes a DSZLOG line for every file): an ending signal is only noted,
// and a byte written to a descriptor the program polls. The program then
// finishes its business and calls end_by_signal. The first signal noted
// is the one kept.
void defer_exit_signals();
int deferred_signal_fd();  // readable once a signal was noted; -1 before defer
int deferred_signal();     // 0 while none came

// Runs the restorers and ends the program by `sig`, so that whoever waits
// for it sees the signal.
[[noreturn]] void end_by_signal(int sig);

}  // namespace host
