#include "platform/dos/copy_builtin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos/host_path.hpp"
#include "platform/dos/path_parts.hpp"
#include "platform/host/range_copy.hpp"
#include "platform/host/whole_io.hpp"

namespace dos {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// The real path of an existing file or folder; nothing (errno set) when
// it cannot be resolved.
std::optional<std::string> real_path(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

bool write_all(int out, const char* p, std::size_t n) {
  return host::write_all(out, p, n) == static_cast<long>(n);
}

bool copy_bytes(int in, int out, off_t size) {
  off_t left = size;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
      break;  // fall back to plain reads and writes
    if (n < 0) return false;
    if (n == 0) return true;  // the source shrank under us
    left -= n;
  }
  if (left == 0) return true;
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    if (!write_all(out, buf, static_cast<std::size_t>(r))) return false;
  }
}

host::Failure failed(host::Failure::Kind kind, int err, std::string subject) {
  return host::Failure::of_errno(kind, err, std::move(subject));
}

class Stream final : public CopyStream {
 public:
  // `target`: the path a failure names.
  Stream(int in, std::int64_t size, int out, const std::string& target)
      : in_(in), size_(size), out_(out), target_(target) {}
  std::int64_t size() const override { return size_; }
  long read_at(std::int64_t offset, void* buf, std::size_t n) override {
    return host::read_at(in_, offset, buf, n);
  }
  host::Failure write(std::string_view bytes) override {
    if (write_all(out_, bytes.data(), bytes.size())) return {};
    return abandon(errno);
  }
  host::Failure copy(std::int64_t offset, std::int64_t length) override {
    if (host::copy_range(in_, offset, out_, length)) return {};
    return abandon(errno);
  }
  host::Failure abandon(int error) const override {
    return failed(host::Failure::Kind::write_failed, error, target_);
  }

 private:
  int in_;
  std::int64_t size_;
  int out_;
  const std::string& target_;
};

// COPY, or (with `compose`) a copy whose contents it writes; `onto_itself`
// lets the source be rewritten under its own name.
host::Failure copy_with(std::string_view source, std::string_view target, const Composer* compose,
                        bool onto_itself);

}  // namespace

host::Failure copy_file(std::string_view source, std::string_view target) {
  return copy_with(source, target, nullptr, false);
}

host::Failure copy_file(std::string_view source, std::string_view target, const Composer& compose) {
  return copy_with(source, target, &compose, false);
}

host::Failure rewrite_file(std::string_view path, const Composer& compose) {
  return copy_with(path, path, &compose, true);
}

namespace {

host::Failure copy_with(std::string_view source, std::string_view target, const Composer* compose,
                        bool onto_itself) {
  const auto src_host = host_path(source);
  if (!src_host) return unmapped(source);
  const std::string_view name = name_part(source);
  if (name.empty() || name == "." || name == "..") {
    return failed(host::Failure::Kind::refused, EINVAL, std::string(source));
  }

  // Non-blocking until it is known to be a regular file: a FIFO would
  // wait for a writer for ever.
  Fd in(::open(src_host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return failed(host::Failure::Kind::open_failed, errno, *src_host);
  struct stat src_st;
  if (::fstat(in.get(), &src_st) != 0)
    return failed(host::Failure::Kind::read_failed, errno, *src_host);
  if (!S_ISREG(src_st.st_mode)) {
    return failed(host::Failure::Kind::not_regular, S_ISDIR(src_st.st_mode) ? EISDIR : EINVAL,
                  *src_host);
  }
  ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

  auto dst_host = host_path(target);
  if (!dst_host) return unmapped(target);
  struct stat dst_st;
  if (::stat(dst_host->c_str(), &dst_st) == 0 && S_ISDIR(dst_st.st_mode)) {
    std::string into(target);
    // A host folder is joined as a host path, so the name stays a name.
    const bool host =
        target.find('\\') == std::string_view::npos && target.find('/') != std::string_view::npos;
    into += host ? '/' : '\\';
    into += name;
    dst_host = host_path(into);
    if (!dst_host) return unmapped(into);
  }
  const std::size_t slash = dst_host->find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : dst_host->substr(0, slash + 1);
  const std::string dst_name = slash == std::string::npos ? *dst_host : dst_host->substr(slash + 1);
  if (dst_name.empty() || dst_name == "." || dst_name == "..") {
    return failed(host::Failure::Kind::refused, EINVAL, *dst_host);
  }
  // "File cannot be copied onto itself": the same name, not merely the
  // same file under another name (a link in TEMP is replaced, below).
  // Only a target name that is the opened file itself can be that, so
  // the real paths are compared only then.
  struct stat dst_lst;
  if (!onto_itself && ::lstat(dst_host->c_str(), &dst_lst) == 0 &&
      dst_lst.st_dev == src_st.st_dev && dst_lst.st_ino == src_st.st_ino) {
    const auto folder_real = real_path(folder);
    if (!folder_real) return failed(host::Failure::Kind::open_failed, errno, folder);
    if (real_path(*src_host) == *folder_real + "/" + dst_name) {
      return failed(host::Failure::Kind::refused, EINVAL, *dst_host);  // onto itself
    }
  }

  // A new file beside the target, renamed over it when whole: whatever
  // the name held before (a link to a master copy, a hard link, a file
  // someone else has open) is replaced, never written through.
  const auto folder_before = folder_signature(folder);
  std::string temp;
  Fd out(-1);
  for (unsigned attempt = 0; out.get() < 0; ++attempt) {
    temp = folder + ".pwxcopy." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    out = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0 && (errno != EEXIST || attempt >= 100)) {
      return failed(host::Failure::Kind::open_failed, errno, folder);
    }
  }
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return failed(host::Failure::Kind::write_failed, err, *dst_host);
  };
  if (compose) {
    Stream stream(in.get(), src_st.st_size, out.get(), *dst_host);
    if (host::Failure why = (*compose)(stream)) {
      ::unlink(temp.c_str());
      return why;
    }
  } else {
    if (!copy_bytes(in.get(), out.get(), src_st.st_size)) return fail(errno);
    // DOS COPY keeps the file's date.
    const struct timespec times[2] = {src_st.st_atim, src_st.st_mtim};
    ::futimens(out.get(), times);
  }
  if (::close(out.release()) != 0) return fail(errno);
  if (::rename(temp.c_str(), dst_host->c_str()) != 0) return fail(errno);
  // The lookup need not list the folder again for the next file: the
  // target's name is all that changed, unless someone else changed it.
  note_entry_made(folder, dst_name, folder_before);
  return {};
}

}  // namespace

}  // namespace dos
