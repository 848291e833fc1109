// The serial kit on Linux. The UART's interrupt handler becomes a sending
// thread: it moves queued bytes to the device as fast as the device takes
// them, and takes whatever the caller sends into the receive ring, where
// it is dropped (the program never reads it).
#include "platform/serial/async.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/serial/line_device.hpp"
#include "platform/serial/telnet.hpp"
#include "platform/serial/tx_ring.hpp"

namespace serial {

struct Port {
  Port(std::size_t rx_size, std::size_t tx_size) : tx(tx_size), rx(rx_size) {}
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port() { close(); }

  TxRing tx;
  std::vector<char> rx;     // receive ring; only the sending thread uses it
  std::size_t rx_used = 0;  // bytes in it; more than fit are dropped
  LineDevice line;
  bool telnet = false;  // every 0xFF queued goes out doubled
  int wake_fd = -1;     // eventfd the program pokes when the ring was empty
  std::atomic<bool> stopping{false};
  std::atomic<bool> failed{false};  // hang-up or I/O error: every later block is dropped
  std::thread sender;

  bool start();
  void close();
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
  }
  void run();
  enum class Received { more_later, end, error };
  Received take_received();
};

namespace {

// Every signal stays with the main thread: the exit restorers run there,
// and a write to a gone reader gives EPIPE here rather than a SIGPIPE.
std::thread start_with_signals_blocked(Port* port) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread t;
  try {
    t = std::thread(&Port::run, port);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

bool is_transient(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

bool Port::start() {
  wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return false;
  stopping.store(false);
  failed.store(false);
  tx.clear();
  rx_used = 0;
  sender = start_with_signals_blocked(this);
  if (!sender.joinable()) {
    ::close(wake_fd);
    wake_fd = -1;
    return false;
  }
  return true;
}

void Port::close() {
  if (sender.joinable()) {
    stopping.store(true);
    wake();
    sender.join();
  }
  if (wake_fd >= 0) ::close(wake_fd);
  wake_fd = -1;
  // Bytes left in the ring mean the line is not keeping up; so may the
  // driver's own buffer be, and closing must not wait for it.
  const bool stalled = failed.load() || !tx.empty();
  tx.clear();
  line.close(stalled);
}

Port::Received Port::take_received() {
  char buf[512];
  for (;;) {
    const ssize_t n = line.receive(buf, sizeof buf);
    if (n > 0) {
      const std::size_t keep = std::min(static_cast<std::size_t>(n), rx.size() - rx_used);
      std::copy(buf, buf + keep, rx.begin() + static_cast<std::ptrdiff_t>(rx_used));
      rx_used += keep;
      // Nobody reads the ring: once full it is emptied, as if read.
      if (rx_used == rx.size()) rx_used = 0;
      continue;
    }
    if (n == 0) return Received::end;
    return is_transient(errno) ? Received::more_later : Received::error;
  }
}

void Port::run() {
  bool writable = true;  // until the device says otherwise
  bool receiving = true;
  while (!stopping.load()) {
    if (failed.load()) {
      tx.clear();
    } else if (writable) {
      const std::span<const char> bytes = tx.front();
      if (!bytes.empty()) {
        const ssize_t n = line.send(bytes.data(), bytes.size());
        if (n > 0) {
          tx.pop(static_cast<std::size_t>(n));
          continue;
        }
        if (n < 0 && !is_transient(errno)) {
          failed.store(true);  // EIO after a hang-up, EPIPE, ECONNRESET...
          continue;
        }
        if (n < 0 && errno != EINTR) writable = false;
      }
    }
    pollfd fds[2] = {{wake_fd, POLLIN, 0}, {line.fd(), 0, 0}};
    const bool pending = !tx.empty() && !failed.load();
    if (receiving && !failed.load()) fds[1].events |= POLLIN;
    if (pending) fds[1].events |= POLLOUT;
    // A dead line is not polled at all: it would report itself for ever.
    if (failed.load()) fds[1].fd = -1;
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
    }
    const short got = fds[1].revents;
    if (got & POLLOUT) writable = true;
    if (got & POLLIN) {
      switch (take_received()) {
        case Received::more_later:
          break;
        case Received::end:  // a socket shut for reading, a file: keep sending
          receiving = false;
          break;
        case Received::error:  // EIO: the line hung up
          failed.store(true);
          break;
      }
    }
    if (got & (POLLHUP | POLLERR | POLLNVAL)) failed.store(true);
  }
  // Closing: what the device takes at once still goes (as a UART keeps
  // what already sits in its FIFO); nothing is waited for.
  while (!failed.load()) {
    const std::span<const char> bytes = tx.front();
    if (bytes.empty()) break;
    const ssize_t n = line.send(bytes.data(), bytes.size());
    if (n > 0) {
      tx.pop(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

int AllocRingBuffer(ASYNC* a, std::size_t rx_size, std::size_t tx_size, int) {
  if (a == nullptr || a->open) return 0;
  try {
    a->port = std::make_shared<Port>(rx_size, tx_size);
  } catch (const std::bad_alloc&) {
    a->port.reset();
    a->rings = false;
    return 0;
  }
  a->rx_size = rx_size;
  a->tx_size = tx_size;
  a->rings = true;
  return 1;
}

int async_open(ASYNC* a, unsigned base, unsigned mask, unsigned vector, const char* params) {
  if (a == nullptr) return open_no_rings;
  if (a->open) return open_already_open;
  a->failure = {};
  a->base = base;
  a->mask = mask;
  a->vector = vector;
  a->params = params ? params : "";
  const auto refuse = [&](int status, std::string subject) {
    a->failure = host::Failure{host::Failure::Kind::refused, 0, 0, std::move(subject)};
    return status;
  };
  if (!a->rings || !a->port) return refuse(open_no_rings, "no ring buffers");
  if (!a->params.empty()) return refuse(open_bad_params, "line parameters " + a->params);
  const std::optional<std::string> text = line_name_for(base);
  if (!text) {
    char where[32];
    std::snprintf(where, sizeof where, "no COM port at base 0x%X", base);
    return refuse(open_no_such_port, where);
  }
  const std::optional<LineName> name = parse_line_name(*text);
  if (!name) return refuse(open_bad_name, *text);
  Port& port = *a->port;
  port.telnet = name->telnet;
  a->failure = port.line.open(*name);
  switch (a->failure.kind) {
    case host::Failure::Kind::none:
      break;
    case host::Failure::Kind::write_failed:
      return open_settings_refused;
    case host::Failure::Kind::refused:
      return open_no_resources;
    default:
      return open_no_device;
  }
  errno = 0;  // a thread that cannot start may not say why
  if (!port.start()) {
    a->failure =
        host::Failure::of_errno(host::Failure::Kind::spawn_failed, errno, "sending thread");
    port.line.close(false);
    return open_no_resources;
  }
  a->open = true;
  return open_ok;
}

int async_txblk(ASYNC* a, const char* block, int length) {
  if (a == nullptr || !a->open || !a->port || length < 0 || (block == nullptr && length > 0)) {
    return -1;
  }
  Port& port = *a->port;
  if (port.failed.load(std::memory_order_relaxed)) return -1;
  std::string encoded;
  if (port.telnet) {
    telnet_encode(std::string_view(block, static_cast<std::size_t>(length)), encoded);
    block = encoded.data();
    length = static_cast<int>(encoded.size());
  }
  const TxRing::Push r = port.tx.push(block, static_cast<std::size_t>(length));
  if (!r.queued) return -1;
  if (r.wake) port.wake();
  return static_cast<int>(r.free);
}

void async_close(ASYNC* a) {
  if (a == nullptr || !a->open) return;
  if (a->port) a->port->close();
  a->open = false;
}

int async_line_fd(const ASYNC* a) {
  if (a == nullptr || !a->open || !a->port) return -1;
  return a->port->line.fd();
}

}  // namespace serial
