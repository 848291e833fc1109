#include "compat/dsz/lrzsz_run.hpp"

#include "platform/dos/pipe.hpp"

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

dos::ProcessExit run_lrzsz(const std::string& program, const std::vector<std::string>& arguments,
                           int line_fd, ReportReader& report, const std::function<void()>& progress,
                           const std::string& folder) {
  dos::Failure why;
  auto pipe = dos::Pipe::make(&why);
  if (!pipe) {
    dos::ProcessExit exit;
    exit.failure = why;
    exit.status = 127;
    return exit;
  }
  dos::ProcessLaunch launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.input_fd = line_fd;
  launch.output_fd = line_fd;
  launch.error_fd = pipe->write_end();
  launch.folder = folder;
  // lrzsz sets the line's modes. On a door's own terminal (fd:0) a process
  // group of its own would be stopped by SIGTTOU as a background job; in a
  // session of its own the line is not its controlling terminal.
  launch.new_session = true;
  dos::Process process = dos::start_process(launch);
  pipe->close_write_end();
  char buf[4096];
  long n = 0;
  while (process.running() && (n = pipe->read(buf, sizeof buf)) > 0) {
    report.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    progress();
  }
  report.finish();
  return process.wait();
}

}  // namespace dsz
