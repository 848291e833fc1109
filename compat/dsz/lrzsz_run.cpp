#include "compat/dsz/lrzsz_run.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/dos/command_runner.hpp"
#include "platform/host/exit_hooks.hpp"
#include "platform/host/pipe.hpp"

namespace dsz {

std::string lrzsz_program(const Request& request) {
  const bool send = request.direction == Direction::send;
  switch (request.protocol) {
    case Protocol::zmodem:
      return send ? "sz" : "rz";
    case Protocol::ymodem:
      return send ? "sb" : "rb";
    case Protocol::xmodem:
      return send ? "sx" : "rx";
  }
  return {};
}

std::vector<std::string> lrzsz_arguments(const Request& request,
                                         const std::vector<std::string>& paths) {
  // Its closing lines come at -vv for the senders; the receivers print
  // "Bytes received" to a pipe at their default level or from -vvv on,
  // not at -v or -vv.
  const bool send = request.direction == Direction::send;
  std::vector<std::string> args{lrzsz_program(request), send ? "-vv" : "-vvv"};
  if (send) {
    args.push_back("-b");
    // DSZ's YMODEM batch sends 1K blocks; lrzsz's sb sends 128 bytes
    // unless told.
    if (request.protocol == Protocol::ymodem ||
        (request.protocol == Protocol::xmodem && request.one_k)) {
      args.push_back("-k");
    }
  } else {
    if (request.protocol == Protocol::xmodem) args.push_back("-c");
    // Always the most restricted mode: no folders, no hidden files, no
    // path outside the folder it runs in, whatever the sender asks.
    args.push_back("-R");
  }
  if (!paths.empty()) {
    args.push_back("--");
    args.insert(args.end(), paths.begin(), paths.end());
  }
  return args;
}

int stall_limit_seconds() {
  if (const char* v = std::getenv("DSZ_STALL_SECONDS"); v && *v) {
    int n = 0;
    const auto [end, ec] = std::from_chars(v, v + std::strlen(v), n);
    if (ec == std::errc() && *end == '\0' && n > 0) return n;
  }
  return 90;
}

RunEnd run_lrzsz(const std::string& program, const std::vector<std::string>& arguments,
                 serial::LineLink& link, ReportReader& report,
                 const std::function<void()>& progress, const std::string& folder) {
  RunEnd end;
  host::Failure why;
  auto pipe = host::Pipe::make(&why);
  if (!pipe) {
    end.exit.failure = why;
    end.exit.status = 127;
    return end;
  }
  host::ProcessLaunch launch;
  launch.program = program;
  launch.arguments = arguments;
  // lrzsz writes its report to an unbuffered standard error, a write per
  // progress line (one per 1K block): at socket-pair speed that costs a
  // third of the run. Line-buffered by coreutils' stdbuf, a file's
  // progress lines (CR ended) go in a few large writes and each closing
  // line (LF ended) still comes at once.
  static const std::string stdbuf = dos::find_program("stdbuf");
  if (!stdbuf.empty()) {
    launch.program = stdbuf;
    launch.arguments = {"stdbuf", "-eL", program};
    launch.arguments.insert(launch.arguments.end(), arguments.begin() + 1, arguments.end());
  }
  launch.input_fd = link.program_fd();
  launch.output_fd = link.program_fd();
  launch.error_fd = pipe->write_end();
  launch.folder = folder;
  // lrzsz sets the line's modes. On a door's own terminal (fd:0) a process
  // group of its own would be stopped by SIGTTOU as a background job; in a
  // session of its own the line is not its controlling terminal.
  launch.new_session = true;
  host::Process process = host::start_process(launch);
  link.program_started();
  pipe->close_write_end();

  using clock = std::chrono::steady_clock;
  const auto limit = std::chrono::seconds(stall_limit_seconds());
  auto last_progress = clock::now();
  auto io = process.io_count();
  const int watch[2] = {pipe->read_end(), host::deferred_signal_fd()};
  bool ready[2] = {false, false};
  std::vector<char> buf(64 * 1024);
  bool reading = process.running();
  while (reading) {
    if (link.wait(1000, watch, ready)) last_progress = clock::now();
    if (ready[0]) {
      const long n = pipe->read(buf.data(), buf.size());
      if (n > 0) {
        report.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        progress();
        last_progress = clock::now();
      } else {
        reading = false;
      }
    }
    if ((end.signal = host::deferred_signal()) != 0) break;
    // lrzsz's own reads and writes are asked for only once nothing else
    // has shown progress for a second: the question costs three system
    // calls, and a relay wakes up for every few KB.
    if (clock::now() - last_progress > std::chrono::seconds(1)) {
      if (const auto now_io = process.io_count(); now_io != io) {
        io = now_io;
        last_progress = clock::now();
      }
    }
    if (reading && clock::now() - last_progress > limit) {
      end.stalled = true;
      break;
    }
  }
  if (end.signal != 0 || end.stalled) {
    end.exit = process.stop();
  } else {
    // The report has ended: lrzsz is on its way out. What it wrote last
    // reaches the caller before the run counts as over.
    link.finish(static_cast<int>(limit.count()) * 1000);
    end.exit = process.wait();
  }
  // What lrzsz said on its way out (its last progress line).
  if (reading) {
    for (long n; (n = pipe->read(buf.data(), buf.size())) > 0;) {
      report.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
  }
  report.finish();
  end.line_lost = link.line_lost();
  return end;
}

}  // namespace dsz
