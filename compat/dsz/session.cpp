#include "compat/dsz/session.hpp"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "compat/dsz/arrivals.hpp"
#include "compat/dsz/dszlog.hpp"
#include "compat/dsz/lrzsz_run.hpp"
#include "compat/dsz/outcome.hpp"
#include "compat/dsz/send_list.hpp"
#include "compat/dsz/status_letter.hpp"
#include "platform/dos/command_runner.hpp"
#include "platform/dos/host_path.hpp"
#include "platform/dos/staging_folder.hpp"
#include "platform/host/control_chars.hpp"
#include "platform/host/diagnostics.hpp"
#include "platform/host/exit_hooks.hpp"
#include "platform/host/process.hpp"
#include "platform/host/terminal_identity.hpp"
#include "platform/serial/line_device.hpp"
#include "platform/serial/line_link.hpp"

namespace dsz {

namespace {

// Set once the line is open and found to be our own standard error (a
// door on its own terminal): the caller must never see our complaints.
bool stderr_is_line = false;

void complain(const std::string& what, const host::Failure& why) {
  if (!stderr_is_line) {
    // Names in it may be a caller's: none of their control characters
    // reaches the console.
    const std::string line =
        host::controls_replaced(what + (why ? ": " + why.describe() : std::string()), '?');
    std::fprintf(stderr, "DSZ: %s\n", line.c_str());
  }
  host::diagnose(what, why);
}

// The port named by the one COM-port mapping, opened for lrzsz: handed
// over as it is, or relayed (a telnet connection, a pseudo-terminal).
bool open_line(int port, serial::LineDevice& line, serial::LineLink& link) {
  const std::string text = serial::line_name_for_port(port);
  const std::string com = "COM" + std::to_string(port);
  const auto name = serial::parse_line_name(text);
  if (!name) {
    complain("DOSCOM" + std::to_string(port) + "=" + text + " is not an open descriptor",
             host::Failure{host::Failure::Kind::refused, 0, 0, text});
    return false;
  }
  const serial::Relay relay = serial::relay_for(*name);
  const auto use = relay == serial::Relay::none ? serial::LineDevice::Use::hand_over
                                                : serial::LineDevice::Use::relay;
  if (const host::Failure why = line.open(*name, use)) {
    if (name->fd >= 0) {
      complain("DOSCOM" + std::to_string(port) + "=" + text + " is not an open descriptor", why);
    } else {
      complain("cannot open " + com, why);
    }
    return false;
  }
  stderr_is_line = host::same_place(2, line.fd());
  host::diagnostics_stderr_is_caller([] { return stderr_is_line; });
  if (const host::Failure why = link.open(line, relay)) {
    complain("cannot relay " + com, why);
    line.close(false);
    return false;
  }
  return true;
}

// lrzsz's program on PATH; empty with a complaint when it is not there.
std::string find_lrzsz(const Request& request) {
  const std::string name = lrzsz_program(request);
  std::string found = dos::find_program(name);
  if (found.empty()) {
    complain("lrzsz not found", host::Failure{host::Failure::Kind::not_found, 0, 0, name});
  }
  return found;
}

int block_length(const Request& request) {
  if (request.protocol == Protocol::xmodem) return request.one_k ? 1024 : 128;
  return 1024;
}

// Files of a send command and their DSZLOG lines, written in list order as
// soon as each file's outcome is known.
class SendLog {
 public:
  SendLog(const Request& request, std::vector<ListedFile> files)
      : request_(request), files_(std::move(files)), state_(files_.size()) {}

  const std::vector<ListedFile>& files() const { return files_; }
  bool settled(std::size_t k) const { return state_[k].state != FileState::pending; }
  void settle(std::size_t k, const Settled& s, char failure_letter) {
    if (settled(k)) return;
    state_[k] = s;
    letter_.resize(files_.size(), '\0');
    letter_[k] = s.state == FileState::sent ? sent_letter(request_.protocol) : failure_letter;
  }
  void flush(long speed_bps) {
    while (logged_ < files_.size() && settled(logged_)) {
      const ListedFile& f = files_[logged_];
      const Settled& s = state_[logged_];
      LogEntry e;
      e.status = letter_[logged_];
      e.bytes = s.state == FileState::sent ? f.size : s.bytes;
      e.speed_bps = speed_bps;
      e.cps = s.cps;
      e.errors = s.errors;
      e.block_length = block_length(request_);
      e.name = f.listed;
      // A missing file was reported when it was looked up.
      if (s.state != FileState::sent && !f.problem) complain("not sent: " + f.listed, {});
      if (const host::Failure why = log_.append(e)) {
        // The BBS counts what went out from DSZLOG: without the line it
        // cannot know, so the run is not a success.
        log_failed_ = true;
        complain("cannot write DSZLOG", why);
      }
      ++logged_;
    }
  }
  bool all_sent() const {
    if (log_failed_) return false;
    for (const Settled& s : state_) {
      if (s.state != FileState::sent) return false;
    }
    return !state_.empty();
  }

 private:
  const Request& request_;
  std::vector<ListedFile> files_;
  std::vector<Settled> state_;
  std::vector<char> letter_;
  std::size_t logged_ = 0;
  bool log_failed_ = false;
  DszLog log_;
};

// The failure letter once lrzsz has stopped: L when the line was lost
// (a hang-up signal, the line's end, lrzsz's "Carrier Lost").
char failure_letter(const RunEnd& end, const serial::LineDevice& line, const ReportReader& report) {
  if (end.signal != 0) return end.signal == SIGHUP ? letter_lost : letter_failed;
  return end.line_lost || line.hung_up() || report.carrier_lost() ? letter_lost : letter_failed;
}

char signal_letter(int sig) {
  return sig == SIGHUP ? letter_lost : letter_failed;
}

// The files of one send run: together they fit on lrzsz's command line.
// ZMODEM and YMODEM send a batch in one run, and a list too long for one
// command line in several, the caller's program taking each as a new
// batch; XMODEM knows one file per transfer, so each file gets a run of
// its own.
std::vector<std::vector<std::size_t>> send_runs(const Request& request,
                                                const std::vector<ListedFile>& files,
                                                const std::vector<std::size_t>& present) {
  std::vector<std::vector<std::size_t>> runs;
  const std::size_t room = host::argument_room() / 2;
  std::size_t used = 0;
  for (std::size_t k : present) {
    const std::size_t cost = files[k].host.size() + 1 + sizeof(char*);
    if (runs.empty() || request.protocol == Protocol::xmodem ||
        (used + cost > room && !runs.back().empty())) {
      runs.emplace_back();
      used = 0;
    }
    runs.back().push_back(k);
    used += cost;
  }
  return runs;
}

int send(const Request& request) {
  Expanded expanded = expand_names(request.names);
  if (expanded.list_problem) {
    complain("cannot read the list", expanded.list_problem);
    return 1;
  }
  SendLog log(request, std::move(expanded.files));
  std::vector<std::size_t> present;
  for (std::size_t k = 0; k < log.files().size(); ++k) {
    const ListedFile& f = log.files()[k];
    if (f.problem) {
      const std::string what = f.problem.kind == host::Failure::Kind::unmapped_drive
                                   ? "no such drive: " + f.listed
                                   : "file missing: " + f.listed;
      complain(what, f.problem);
      Settled missing;
      missing.state = FileState::failed;
      log.settle(k, missing, letter_missing);
    } else {
      present.push_back(k);
    }
  }
  long speed = request.speed_bps.value_or(0);
  if (present.empty()) {
    log.flush(speed);
    return 1;
  }

  serial::LineDevice line;
  serial::LineLink link;
  const std::string program = find_lrzsz(request);
  if (program.empty() || !open_line(request.port, line, link)) {
    Settled unsent;
    unsent.state = FileState::failed;
    for (std::size_t k : present) log.settle(k, unsent, letter_failed);
    log.flush(speed);
    return 1;
  }
  if (!request.speed_bps) speed = line.speed_bps().value_or(0);

  Settled unsent;
  unsent.state = FileState::failed;
  bool line_lost = false;
  int signal = 0;
  for (const auto& run : send_runs(request, log.files(), present)) {
    if (signal == 0) signal = host::deferred_signal();
    if (signal != 0 || line_lost) {
      const char letter = signal != 0 ? signal_letter(signal) : letter_lost;
      for (std::size_t k : run) log.settle(k, unsent, letter);
      continue;
    }
    std::vector<Offered> offered;
    std::vector<std::string> paths;
    for (std::size_t k : run) {
      offered.push_back(Offered{log.files()[k].host, log.files()[k].size});
      paths.push_back(log.files()[k].host);
    }
    ReportReader report;
    auto take = [&](bool ended, char letter) {
      const std::vector<Settled> s = settle(offered, report, ended);
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (s[i].state != FileState::pending) log.settle(run[i], s[i], letter);
      }
      log.flush(speed);
    };
    // While lrzsz runs, a failed file is one it gave up on and moved past.
    const RunEnd end = run_lrzsz(program, lrzsz_arguments(request, paths), link, report,
                                 [&] { take(false, letter_failed); });
    const char letter = failure_letter(end, line, report);
    line_lost = letter == letter_lost;
    signal = end.signal;
    take(true, letter);
    if (end.stalled) {
      complain(lrzsz_program(request) + " made no progress for " +
                   std::to_string(stall_limit_seconds()) + " seconds: stopped",
               {});
    } else if (!end.exit.ok() && end.signal == 0) {
      complain(lrzsz_program(request) + " failed", end.exit.failure);
    }
  }
  log.flush(speed);
  line.close(false);
  if (signal != 0) host::end_by_signal(signal);
  return log.all_sent() ? 0 : 1;
}

// Where a receive lands: the folder rz/rb name (default: here), or rx's
// file's own folder; as host paths.
struct Destination {
  std::string folder;
  std::string file;  // rx: the one file's name in it
};

std::optional<Destination> destination(const Request& request) {
  Destination d{".", {}};
  if (request.names.empty()) return d;
  const std::string& named = request.names[0];
  const auto mapped = dos::host_path(named);
  if (!mapped) {
    complain("no such drive: " + named, dos::unmapped(named));
    return std::nullopt;
  }
  if (request.protocol == Protocol::xmodem) {
    const std::filesystem::path path(*mapped);
    d.file = path.filename();
    if (path.has_parent_path()) d.folder = path.parent_path();
    if (d.file.empty() || d.file == "." || d.file == "..") {
      complain("not a file name: " + named,
               host::Failure{host::Failure::Kind::refused, 0, 0, *mapped});
      return std::nullopt;
    }
  } else {
    d.folder = *mapped;
  }
  return d;
}

// The last path component of the DSZLOG file, which no upload may take
// when it lies beside it.
std::string dszlog_name() {
  const char* v = std::getenv("DSZLOG");
  if (v == nullptr || *v == '\0') return {};
  std::string name = v;
  const std::size_t cut = name.find_last_of("/\\:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

int receive(const Request& request) {
  const auto dest = destination(request);
  if (!dest) return 1;
  serial::LineDevice line;
  serial::LineLink link;
  const std::string program = find_lrzsz(request);
  if (program.empty() || !open_line(request.port, line, link)) return 1;
  const long speed = request.speed_bps.value_or(line.speed_bps().value_or(0));

  // Everything lands in a folder of its own first: nothing the sender
  // names or asks for (overwrite, append, a path) can touch a file that is
  // already there, and only what arrived whole is moved out.
  host::Failure why;
  auto staging = dos::StagingFolder::make(dest->folder, why);
  if (!staging) {
    complain("cannot receive into " + (request.names.empty() ? "." : request.names[0]), why);
    line.close(false);
    return 1;
  }
  ReportReader report;
  const RunEnd end = run_lrzsz(
      program,
      lrzsz_arguments(request, dest->file.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{dest->file}),
      link, report, [] {}, staging->path());
  const host::ProcessExit& exit = end.exit;
  const char lost = failure_letter(end, line, report);
  line.close(false);
  if (end.stalled) {
    complain(lrzsz_program(request) + " made no progress for " +
                 std::to_string(stall_limit_seconds()) + " seconds: stopped",
             {});
  } else if (!exit.ok() && end.signal == 0) {
    complain(lrzsz_program(request) + " failed", exit.failure);
  }

  std::vector<Landed> landed;
  for (const auto& e : staging->entries()) landed.push_back(Landed{e.name, e.size, e.regular});
  std::vector<Arrival> got;
  if (request.protocol == Protocol::xmodem) {
    // rx names no sizes: its word and its exit status tell, and the file
    // is as long as what arrived.
    Arrival a;
    a.name = dest->file;
    for (const Landed& l : landed) {
      if (l.name == dest->file) {
        a.landed = true;
        a.whole = l.regular && exit.ok() && report.said_complete();
        a.bytes = l.size;
      }
    }
    if (!report.files().empty()) {
      a.cps = report.files().back().bps;
      a.errors = report.files().back().retries;
    }
    got.push_back(a);
  } else {
    got = arrivals(report.files(), landed);
  }

  const std::string log_name = dszlog_name();
  DszLog log;
  bool all = exit.ok() && !got.empty();
  for (const Arrival& a : got) {
    LogEntry e;
    e.speed_bps = speed;
    e.cps = a.cps;
    e.errors = a.errors;
    e.block_length = block_length(request);
    e.bytes = a.bytes;
    if (request.protocol == Protocol::xmodem) {
      e.name = request.names[0];
    } else {
      e.name = a.name;
      e.name_bytes = host::LoneHighByte::control;
    }
    bool kept = false;
    if (!a.whole) {
      complain("not received: " + e.name, {});
    } else if (const std::string rule = request.protocol == Protocol::xmodem
                                            ? std::string()
                                            : refused_name(a.name, log_name);
               !rule.empty()) {
      complain("refused: " + e.name + ": " + rule, {});
    } else if (const host::Failure placed = staging->place(a.name, a.name)) {
      complain(
          "refused: " + e.name + (placed.error == EEXIST ? ": a file of that name is there" : ""),
          placed);
    } else {
      kept = true;
    }
    e.status = kept ? received_letter(request.protocol) : lost;
    if (!kept) all = false;
    if (const host::Failure failed = log.append(e)) {
      all = false;
      complain("cannot write DSZLOG", failed);
    }
  }
  if (end.signal != 0) host::end_by_signal(end.signal);
  return all ? 0 : 1;
}

}  // namespace

int run_session(const Request& request) {
  // Known before the first complaint, which may come before the line is
  // opened (a file missing from the list).
  if (const auto name = serial::parse_line_name(serial::line_name_for_port(request.port));
      name && name->fd >= 0) {
    stderr_is_line = host::same_place(2, name->fd);
    host::diagnostics_stderr_is_caller([] { return stderr_is_line; });
  }
  return request.direction == Direction::send ? send(request) : receive(request);
}

}  // namespace dsz
