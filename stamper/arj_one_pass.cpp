#include "stamper/arj_one_pass.hpp"

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>

#include "platform/dos/command_runner.hpp"
#include "platform/dos/copy_builtin.hpp"
#include "platform/dos/file.hpp"
#include "platform/dos/host_path.hpp"
#include "stamper/arj_archive.hpp"
#include "stamper/file_routing.hpp"
#include "stamper/temporary_copy.hpp"

namespace stamper {

namespace {

// Larger logo texts or AD files are arj's to handle.
constexpr std::int64_t max_logo = 1 << 16;
constexpr std::int64_t max_ad = 1 << 26;

struct Stamp {
  std::string comment;
  bool ad = false;
  std::string ad_name;
  std::string ad_data;
  std::int64_t ad_mtime = 0;
};

// The whole of a regular file, or nothing. Why not is of no use here: the
// archiver's route, taken instead, meets the same file and says why.
std::optional<std::string> contents(const std::string& dos_path, std::int64_t limit,
                                    std::int64_t* mtime = nullptr) {
  host::Failure left_to_the_route;
  auto file = dos::File::open(dos_path, dos::Mode::read, left_to_the_route);
  if (!file) return std::nullopt;
  const std::int64_t size = file->size();
  if (size < 0 || size > limit) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (file->read_at(0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    return std::nullopt;
  }
  if (mtime) {
    const auto t = file->modified_time();
    if (!t) return std::nullopt;
    *mtime = *t;
  }
  return bytes;
}

std::optional<Stamp> stamp_of(const Run& run) {
  const std::optional<std::string> logo = contents(run.cfg.lg, max_logo);
  if (!logo) return std::nullopt;
  std::optional<std::string> comment = arj::comment_from_file(*logo);
  if (!comment) return std::nullopt;
  Stamp s;
  s.comment = std::move(*comment);
  s.ad = run.opts.ad;
  if (!s.ad) return s;
  // arj stores the name of the host file it was handed, without folders.
  const std::optional<std::string> host = dos::host_path(run.cfg.ap);
  if (!host) return std::nullopt;
  s.ad_name = host->substr(host->find_last_of('/') + 1);
  if (s.ad_name.empty() || s.ad_name == "." || s.ad_name == "..") return std::nullopt;
  std::optional<std::string> data = contents(run.cfg.ap, max_ad, &s.ad_mtime);
  if (!data) return std::nullopt;
  s.ad_data = std::move(*data);
  return s;
}

// The archive at `dos_path` as our editor reads it, when it reads it with
// certainty and the new main header stays within what arj reads.
std::optional<arj::Layout> layout_taken(const std::string& dos_path, const Stamp& stamp) {
  host::Failure left_to_the_route;  // as in contents()
  auto file = dos::File::open(dos_path, dos::Mode::read, left_to_the_route);
  if (!file) return std::nullopt;
  const std::int64_t size = file->size();
  const arj::ReadAt read = [&file](std::int64_t offset, void* buf, std::size_t n) {
    return file->read_at(offset, buf, n);
  };
  if (size < 0) return std::nullopt;
  std::optional<arj::Layout> layout = arj::read_layout(read, size, nullptr);
  if (!layout || !arj::main_block(*layout, stamp.comment, 0)) return std::nullopt;
  return layout;
}

// Whether the archive at `dos_path` holds the stamp already: its comment,
// and the AD member last, byte for byte as we write it. The list's copy
// of an archive we take is stamped as it is made.
bool holds(const std::string& dos_path, const Stamp& stamp) {
  const std::optional<arj::Layout> layout = layout_taken(dos_path, stamp);
  if (!layout || layout->comment != stamp.comment) return false;
  if (!stamp.ad) return true;
  if (layout->members.empty() || layout->members.back().name != stamp.ad_name) return false;
  const arj::Member& last = layout->members.back();
  const std::string block = arj::stored_member_block(stamp.ad_name, stamp.ad_data, stamp.ad_mtime);
  if (last.end - last.offset != static_cast<std::int64_t>(block.size())) return false;
  host::Failure unread;  // the copy is then stamped anew
  auto file = dos::File::open(dos_path, dos::Mode::read, unread);
  std::string bytes(block.size(), '\0');
  return file &&
         file->read_at(last.offset, bytes.data(), bytes.size()) ==
             static_cast<long>(bytes.size()) &&
         bytes == block;
}

// Writes the stamped archive from the source the stream reads, which is
// read again here: what is written is what was checked.
host::Failure compose(dos::CopyStream& s, const Stamp& stamp) {
  const arj::ReadAt read = [&s](std::int64_t offset, void* buf, std::size_t n) {
    return s.read_at(offset, buf, n);
  };
  const std::optional<arj::Layout> layout = arj::read_layout(read, s.size(), nullptr);
  if (!layout) return s.abandon(ESTALE);  // changed since it was looked at
  const std::optional<std::string> head =
      arj::main_block(*layout, stamp.comment, std::time(nullptr));
  if (!head) return s.abandon(ENAMETOOLONG);
  if (host::Failure why = s.write(*head)) return why;
  // Member blocks as they are, but for one of the AD file's name, which
  // the new member replaces as arj's add does.
  std::int64_t run_from = layout->members.empty() ? layout->members_end : layout->members[0].offset;
  for (const arj::Member& m : layout->members) {
    if (!(stamp.ad && m.name == stamp.ad_name)) continue;
    if (m.offset > run_from) {
      if (host::Failure why = s.copy(run_from, m.offset - run_from)) return why;
    }
    run_from = m.end;
  }
  if (layout->members_end > run_from) {
    if (host::Failure why = s.copy(run_from, layout->members_end - run_from)) return why;
  }
  if (stamp.ad) {
    const std::string member =
        arj::stored_member_block(stamp.ad_name, stamp.ad_data, stamp.ad_mtime);
    if (host::Failure why = s.write(member)) return why;
  }
  return s.write(arj::end_marker);
}

Outcome stamped(const ListedFile& file, Progress& progress, const Stamp& stamp) {
  progress.perform(step_inserting_logo);
  if (!stamp.ad) return finished(word_completed, label_logo, file.copy);
  progress.perform(step_inserting_ad);
  return finished(word_completed, label_logo_file, file.copy);
}

}  // namespace

std::optional<dos::Composer> arj_stamping_copy(const Run& run, const ListedFile& file) {
  if (!run.opts.arj || extension_of(file.name) != Extension::arj) return std::nullopt;
  if (dos::archivers_run_as_programs()) return std::nullopt;
  std::optional<Stamp> stamp = stamp_of(run);
  if (!stamp || !layout_taken(file.path, *stamp)) return std::nullopt;
  auto kept = std::make_shared<const Stamp>(std::move(*stamp));
  return dos::Composer([kept](dos::CopyStream& s) { return compose(s, *kept); });
}

std::optional<Outcome> farj_in_one_pass(const Run& run, const ListedFile& file,
                                        Progress& progress) {
  if (dos::archivers_run_as_programs()) return std::nullopt;
  const std::optional<Stamp> stamp = stamp_of(run);
  if (!stamp || !layout_taken(file.passed_from, *stamp)) return std::nullopt;
  const dos::Composer writer = [&stamp](dos::CopyStream& s) { return compose(s, *stamp); };

  if (copier(run.opts) == Copier::routing) {
    if (auto failed = copyf(run, file, progress, writer)) return failed;
    return stamped(file, progress, *stamp);
  }
  if (holds(file.copy, *stamp)) return stamped(file, progress, *stamp);
  // The list copied it as it was: the TEMP copy is rewritten, or left as
  // it was.
  host::Failure failed = dos::rewrite_file(file.copy, writer);
  if (!failed) return stamped(file, progress, *stamp);
  progress.perform(step_inserting_logo);
  Outcome o = finished(word_stamp_failed, label_moved, file.copy);
  o.console = "Error running arj on " + file.name + "..Sending it unchanged";
  o.what = "stamping " + file.copy;
  o.cause = std::move(failed);
  return o;
}

}  // namespace stamper
