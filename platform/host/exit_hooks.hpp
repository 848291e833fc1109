#pragma once
// What a layer changed in the outside world (a port's settings, the
// terminal's mode) is put back on every way out: normal exit, and the
// signals that end a node program (SIGTERM, SIGHUP, SIGINT). Restorers
// run inside a signal handler, so they must be async-signal-safe
// (tcsetattr, ioctl, write). SIGPIPE and SIGXFSZ are ignored: a dead line
// or a full disk is an error value, not a death.
namespace host {

using Restorer = void (*)();

// Registers a restorer; at most eight. Each runs once, newest first.
void on_exit_restore(Restorer restorer);

// Runs the restorers now (normal end of the program).
void run_restorers();

// Installs the signal handlers. Call once, early in main.
void install_exit_signals();

}  // namespace host
