// The closing notes of pwxsetup: answers pinwex reads otherwise than they
// look, and TEMP folders that are not there after the form, with why.
#include "setup/closing_notes.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/dos/host_path.hpp"
#include "tests/support/drive_map.hpp"
#include "tests/support/node.hpp"

namespace {

using testsupport::TempDir;

// A note appears only where the reading differs from the look. A toggle is on with a Y anywhere
// ("NY" is on) and off otherwise. Screen Writes is DIRECT with a D anywhere and BIOS otherwise.
// Case and trailing blanks raise no note.
TEST(ClosingNotes, AnswersReadOtherwiseThanTheyLook) {
  const struct {
    const char* what;
    config::Settings typed;
    std::vector<std::string> notes;
  } cases[] = {
      {"plain answers",
       [] {
         config::Settings s;
         s.as = "Y";
         s.gs = "n";
         s.zs = "y";
         s.ad = "N";
         s.cc = "N";
         s.vm = "direct";
         return s;
       }(),
       {}},
      {"blank answers read as they look (off, BIOS)", {}, {}},
      {"a BIOS with blanks around",
       [] {
         config::Settings s;
         s.vm = "BIOS ";
         s.as = "Y ";
         return s;
       }(),
       {}},
      {"odd toggles and modes",
       [] {
         config::Settings s;
         s.as = "YE";
         s.gs = "X";
         s.zs = "NY";
         s.ad = "no";
         s.cc = "1";
         s.vm = "VGA";
         return s;
       }(),
       {".ARJ Format Support \"YE\" is read as Y (on)",
        ".GIF Format Support \"X\" is read as N (off)",
        ".ZIP Format Support \"NY\" is read as Y (on)",
        "AD File Insertion \"no\" is read as N (off)", "Copy ANY Format \"1\" is read as N (off)",
        "Screen Writes \"VGA\" is read as BIOS"}},
      {"a D anywhere is DIRECT",
       [] {
         config::Settings s;
         s.vm = "BIOSD";
         return s;
       }(),
       {"Screen Writes \"BIOSD\" is read as DIRECT"}},
  };
  // The notes are compared as a whole vector, so their order, which follows the form's fields,
  // matters too.
  for (const auto& c : cases) EXPECT_EQ(setup::answer_notes(c.typed), c.notes) << c.what;
}

// Points drive F at a fresh folder, leaves G unmapped and reloads the drive map after each change.
// saved_ lets TearDown put the earlier DOSDRIVE_F back, or unset it.
class TempFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("DOSDRIVE_F")) saved_ = v;
    testsupport::make_dirs(dir_ / "f");
    ::setenv("DOSDRIVE_F", (dir_ / "f").c_str(), 1);
    ::unsetenv("DOSDRIVE_G");
    dos::reload_drive_map();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("DOSDRIVE_F", saved_->c_str(), 1);
    } else {
      ::unsetenv("DOSDRIVE_F");
    }
    dos::reload_drive_map();
  }
  TempDir dir_;
  std::optional<std::string> saved_;
};

// Names are the base plus each node number from 1 to the count. An existing TEMP2 raises no note,
// a file named TEMP3 is noted with the system's reason, and the others are still made.
TEST_F(TempFolders, EachFolderNotThereIsNamedWithWhy) {
  // Node 2's folder exists already, node 3's name is a file.
  testsupport::make_dirs(dir_ / "f/TEMP2");
  testsupport::write_file(dir_ / "f/TEMP3", "");
  EXPECT_EQ(setup::make_temp_directories_noting("F:\\TEMP", 4),
            (std::vector<std::string>{"F:\\TEMP3 not created: Not a directory"}));
  EXPECT_TRUE(testsupport::file_exists(dir_ / "f/TEMP1"));
  EXPECT_TRUE(testsupport::file_exists(dir_ / "f/TEMP4"));

  // An unmapped drive gets one note per node, naming the variable to set.
  EXPECT_EQ(setup::make_temp_directories_noting("G:\\TEMP", 2),
            (std::vector<std::string>{
                "G:\\TEMP1 not created: drive G: is not mapped (DOSDRIVE_G not set)",
                "G:\\TEMP2 not created: drive G: is not mapped (DOSDRIVE_G not set)"}));
  // A missing parent is not made, so TEMP1 under it fails.
  EXPECT_EQ(setup::make_temp_directories_noting("F:\\NO\\TEMP", 1),
            (std::vector<std::string>{"F:\\NO\\TEMP1 not created: No such file or directory"}));
  // A count of zero makes nothing and notes nothing.
  EXPECT_EQ(setup::make_temp_directories_noting("F:\\TEMP", 0), std::vector<std::string>{});
}

TEST_F(TempFolders, AFolderTheSysopCannotWriteIsNamed) {
  testsupport::make_dirs(dir_ / "f/RO");
  ::chmod((dir_ / "f/RO").c_str(), 0555);
  // A folder that still counts as writable means the process is root, which ignores mode bits. A
  // child dropped to uid and gid 65534 does the check instead, after the parents are opened to it
  // with 0755.
  if (::access((dir_ / "f/RO").c_str(), W_OK) == 0) {
    // Root writes anywhere: drop to nobody in a child for this check.
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_ / "f").c_str(), 0755);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Group goes before user, since after setuid the process can no longer change its group.
      // Exit 3 marks a failed drop and 1 a wrong note.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const auto notes = setup::make_temp_directories_noting("F:\\RO\\T", 1);
      ::_exit(notes == std::vector<std::string>{"F:\\RO\\T1 not created: Permission denied"} ? 0
                                                                                             : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Return so the root process does not repeat the check, which as root would find the folder
    // writable.
    return;
  }
  EXPECT_EQ(setup::make_temp_directories_noting("F:\\RO\\T", 1),
            (std::vector<std::string>{"F:\\RO\\T1 not created: Permission denied"}));
}

}  // namespace
