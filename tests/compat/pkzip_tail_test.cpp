// Our pkzip on archives whose tails are laid out in unusual but exact
// ways, built here from Info-ZIP zip's output byte by byte. unzip is the
// judge: every archive `unzip -t` accepts is stamped, and stamped so that
// unzip still accepts it and shows the comment; every other archive is
// left as it was, at once, with a non-zero exit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/node.hpp"
#include "tests/support/table.hpp"

namespace {

using testsupport::file_exists;
using testsupport::for_each_row;
using testsupport::Process;
using testsupport::read_file;
using testsupport::Result;
using testsupport::TempDir;
using testsupport::tool;
using testsupport::write_file;

constexpr int killed_by_timeout = 137;

// Our pkzip, stopped after ten seconds should it ever wait.
Result pkzip(const std::vector<std::string>& args, const std::string& input = {},
             std::map<std::string, std::string> env = {}) {
  Process p;
  p.argv = {"/usr/bin/timeout", "-s", "KILL", "10", testsupport::adapter("pkzip")};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.input = input;
  p.env = std::move(env);
  return testsupport::run(p);
}

std::uint64_t get(const std::string& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

void put(std::string& b, std::size_t at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string le(std::uint64_t v, int n) {
  std::string b(static_cast<std::size_t>(n), '\0');
  put(b, 0, v, n);
  return b;
}

std::size_t end_record(const std::string& zip) {
  return zip.rfind(std::string("PK\x05\x06", 4));
}

// The zip64 end record and locator for the directory the end record
// describes, placed between the directory and the end record.
std::string with_zip64_records(const std::string& zip, bool end_record_at_limits) {
  const std::size_t e = end_record(zip);
  const std::uint64_t count = get(zip, e + 10, 2);
  const std::uint64_t cd_size = get(zip, e + 12, 4);
  const std::uint64_t cd_offset = get(zip, e + 16, 4);
  std::string records = le(0x06064b50, 4) + le(44, 8) + le(0x031E, 2) + le(45, 2) + le(0, 4) +
                        le(0, 4) + le(count, 8) + le(count, 8) + le(cd_size, 8) + le(cd_offset, 8);
  records += le(0x07064b50, 4) + le(0, 4) + le(e, 8) + le(1, 4);
  std::string end = zip.substr(e);
  if (end_record_at_limits) {
    put(end, 8, 0xFFFF, 2);
    put(end, 10, 0xFFFF, 2);
    put(end, 12, 0xFFFFFFFF, 4);
    put(end, 16, 0xFFFFFFFF, 4);
  }
  return zip.substr(0, e) + records + end;
}

std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// A stored archive of README and as many empty members as make `count`
// entries, with a plain end record: no zip64 records, whatever the count.
std::string stored_archive(std::size_t count) {
  std::string members, directory;
  for (std::size_t i = 0; i < count; ++i) {
    char numbered[32];
    std::snprintf(numbered, sizeof numbered, "f%05zu", i);
    const std::string name = i == 0 ? "README" : numbered;
    const std::string data = i == 0 ? "read me\n" : "";
    const std::uint32_t crc = crc32_of(data);
    const std::size_t offset = members.size();
    members += le(0x04034b50, 4) + le(10, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) +
               le(crc, 4) + le(data.size(), 4) + le(data.size(), 4) + le(name.size(), 2) +
               le(0, 2) + name + data;
    directory += le(0x02014b50, 4) + le(0x031E, 2) + le(10, 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                 le(0x21, 2) + le(crc, 4) + le(data.size(), 4) + le(data.size(), 4) +
                 le(name.size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                 le(0100644u << 16, 4) + le(offset, 4) + name;
  }
  return members + directory + le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(count, 2) +
         le(count, 2) + le(directory.size(), 4) + le(members.size(), 4) + le(0, 2);
}

// The archive with an extra field in its first directory record that
// claims more bytes than the record holds.
std::string with_overrunning_extra_field(const std::string& zip) {
  const std::string field = le(0xCAFE, 2) + le(16, 2) + "abcd";
  const std::size_t c = zip.find(std::string("PK\x01\x02", 4));
  const std::size_t e = end_record(zip);
  std::string record = zip.substr(c, 46 + get(zip, c + 28, 2));
  put(record, 30, field.size(), 2);
  std::string end = zip.substr(e);
  put(end, 12, get(end, 12, 4) + field.size(), 4);
  return zip.substr(0, c) + record + field + zip.substr(c + record.size(), e - c - record.size()) +
         end;
}

// The archive with a comment that ends in an empty end record of its own,
// whose empty directory starts at itself: read from the back, that record
// hides every member.
std::string with_forged_end_in_comment(const std::string& zip) {
  const std::size_t e = end_record(zip);
  const std::string lead = "hello ";
  const std::string forged =
      le(0x06054b50, 4) + le(0, 8) + le(0, 4) + le(e + 22 + lead.size(), 4) + le(0, 2);
  return zip.substr(0, e + 20) + le(lead.size() + forged.size(), 2) + lead + forged;
}

class PkzipTail : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_ / "README", "read me\n");
    write_file(dir_ / "NOTES.TXT", "notes\n");
    write_file(dir_ / "AD.TXT", "THE DEMO BBS\r\n");
  }

  // Info-ZIP zip's archive of `files` (no extra fields, so a name is the
  // last thing in its directory record).
  std::string zip_of(const std::vector<std::string>& files) {
    const std::string path = dir_ / "made.zip";
    std::remove(path.c_str());
    std::vector<std::string> argv{"zip", "-q", "-X", "-j", path};
    for (const std::string& f : files) argv.push_back(dir_ / f);
    EXPECT_EQ(tool(argv).exit_code, 0);
    return read_file(path);
  }

  TempDir dir_;
};

TEST_F(PkzipTail, EveryArchiveUnzipAcceptsIsStampedAndNoOtherIsTouched) {
  // A name whose last 20 bytes look like a zip64 locator (on disk
  // 0x31313131): the locator's bytes stand right before the end record.
  const std::string odd_name = std::string("nPK\x06\x07", 5) + "1111xxxxxxxx2222";
  write_file(dir_ / odd_name, "odd\n");
  const std::string named = zip_of({"README", odd_name});
  ASSERT_EQ(named.substr(end_record(named) - 20, 4), std::string("PK\x06\x07", 4));

  // The last member is an older AD.TXT, which the add replaces.
  testsupport::make_dirs(dir_ / "old");
  write_file(dir_ / "old/AD.TXT", "an older advertisement\n");
  const std::string plain = zip_of({"README", "old/AD.TXT"});
  const std::size_t e = end_record(plain);
  // The last directory entry says it starts on disk 2: Info-ZIP zip, once
  // handed such an archive to replace that member, asked for the next
  // disk for ever (the caller waited out the archiver's time limit).
  std::string other_disk = plain;
  put(other_disk, plain.rfind(std::string("PK\x01\x02", 4)) + 34, 2, 2);
  std::string more_entries = plain;
  put(more_entries, e + 8, 3, 2);
  put(more_entries, e + 10, 3, 2);
  std::string split = plain;
  put(split, e + 4, 1, 2);
  put(split, e + 6, 1, 2);
  std::string disk_counts_differ = plain;
  put(disk_counts_differ, e + 8, 1, 2);

  const struct {
    const char* what;
    std::string archive;
    bool unzip_accepts;
  } cases[] = {
      {"last name ends in a locator's bytes", named, true},
      {"last entry on another disk", other_disk, true},
      {"zip64 records nobody needs", with_zip64_records(plain, false), true},
      {"zip64 records the end record needs", with_zip64_records(plain, true), true},
      {"entries on this disk differ from the total", disk_counts_differ, true},
      {"65,535 entries without zip64 records", stored_archive(65535), true},
      {"directory extra field overruns its record", with_overrunning_extra_field(plain), true},
      {"forged empty end record at the end of the comment", with_forged_end_in_comment(plain),
       false},
      {"end record counts more entries than the directory holds", more_entries, false},
      {"end record of a split archive", split, false},
      {"zip64 values needed but no locator",
       with_zip64_records(plain, true).substr(0, e) +
           with_zip64_records(plain, true).substr(e + 76),
       false},
  };
  const std::string zip = dir_ / "case.zip";
  for_each_row(cases, [&](const auto& c) {
    write_file(zip, c.archive);
    ASSERT_EQ(tool({"unzip", "-tq", zip}).exit_code == 0, c.unzip_accepts);
    const Result commented = pkzip({"-z", zip}, "Downloaded from THE DEMO BBS");
    EXPECT_NE(commented.exit_code, killed_by_timeout) << "pkzip waited";
    const Result added = pkzip({"-a", zip, dir_ / "AD.TXT"});
    EXPECT_NE(added.exit_code, killed_by_timeout) << "pkzip waited";
    if (c.unzip_accepts) {
      EXPECT_EQ(commented.exit_code, 0) << commented.err;
      EXPECT_EQ(added.exit_code, 0) << added.err;
      const Result t = tool({"unzip", "-t", zip});
      EXPECT_EQ(t.exit_code, 0) << t.out << t.err;
      EXPECT_NE(t.out.find("No errors detected"), std::string::npos) << t.out;
      const std::string z = tool({"unzip", "-z", zip}).out;
      EXPECT_NE(z.find("Downloaded from THE DEMO BBS"), std::string::npos) << z;
      EXPECT_EQ(tool({"unzip", "-p", zip, "AD.TXT"}).out, "THE DEMO BBS\r\n");
      EXPECT_EQ(tool({"unzip", "-p", zip, "README"}).out, "read me\n");
    } else {
      EXPECT_NE(commented.exit_code, 0);
      EXPECT_NE(added.exit_code, 0);
      EXPECT_EQ(read_file(zip), c.archive);
    }
  });
}

// The archive is edited in place: never through a link, and never when
// it has a second name, which may be someone's master copy.
TEST_F(PkzipTail, LinkedArchivesAreNotEdited) {
  const std::string plain = zip_of({"README"});
  const std::string master = dir_ / "MASTER.ZIP";
  write_file(master, plain);
  ASSERT_EQ(::symlink(master.c_str(), (dir_ / "SYM.ZIP").c_str()), 0);
  ASSERT_EQ(::link(master.c_str(), (dir_ / "HARD.ZIP").c_str()), 0);
  for (const char* name : {"SYM.ZIP", "HARD.ZIP"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(pkzip({"-z", dir_ / name}, "logo").exit_code, 0);
    EXPECT_NE(pkzip({"-a", dir_ / name, dir_ / "AD.TXT"}).exit_code, 0);
    EXPECT_EQ(read_file(master), plain);
  }
}

// Help and version on standard output; the cause of a failure in the
// sysop's diagnostic log when one is named.
TEST_F(PkzipTail, HelpVersionAndDiagnostics) {
  for (const char* arg : {"--help", "--version"}) {
    const Result r = pkzip({arg});
    EXPECT_EQ(r.exit_code, 0) << arg;
    EXPECT_NE(r.out.find("pkzip"), std::string::npos) << arg;
    EXPECT_TRUE(r.err.empty()) << arg;
  }
  EXPECT_NE(pkzip({"--help"}).out.find("-z ARCHIVE"), std::string::npos);

  const std::string log = dir_ / "diagnostics.log";
  const std::string not_zip = dir_ / "NOT.ZIP";
  write_file(not_zip, std::string(300, 'x'));
  ASSERT_NE(mkfifo((dir_ / "FIFO.TXT").c_str(), 0644), -1);
  EXPECT_EQ(pkzip({"-z", not_zip}, "logo", {{"PINWEX_DIAGNOSTICS", log}}).exit_code, 3);
  EXPECT_EQ(pkzip({"-a", dir_ / "MISSING.ZIP", dir_ / "AD.TXT"}, {}, {{"PINWEX_DIAGNOSTICS", log}})
                .exit_code,
            2);
  // A FIFO as the file to add is refused without waiting for a writer.
  write_file(dir_ / "GOOD.ZIP", zip_of({"README"}));
  const Result fifo =
      pkzip({"-a", dir_ / "GOOD.ZIP", dir_ / "FIFO.TXT"}, {}, {{"PINWEX_DIAGNOSTICS", log}});
  EXPECT_EQ(fifo.exit_code, 2) << fifo.err;
  ASSERT_TRUE(file_exists(log));
  const std::string text = read_file(log);
  EXPECT_NE(text.find("pkzip[node -]: reading the archive's directory: refused: " + not_zip +
                      " is not a ZIP archive"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("opening the archive: cannot open: " + dir_ / "MISSING.ZIP" +
                      ": No such file or directory"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("not a regular file: " + dir_ / "FIFO.TXT"), std::string::npos) << text;
}

}  // namespace
