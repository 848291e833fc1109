#pragma once
// pkzip for the stamper's two command lines:
//   pkzip -z ARCHIVE       the comment comes from standard input
//   pkzip -a ARCHIVE FILE  FILE is added under its name alone
// Only the archive's tail is edited, in place; see zip_tail.hpp. An
// archive whose tail cannot be edited that way (a self-extracting prefix
// its offsets do not count, a damaged directory, several disks) is left
// as it was at once, with a non-zero exit: no other archiver is asked,
// since one that takes it for a split archive waits for the next disk.
// Every failure leaves the archive as it was, and its cause goes to the
// sysop's diagnostic log when there is one.
//
// The same command serves the pkzip program and pinwex, which runs it
// inside itself when the pkzip it would start is ours.
#include <string>
#include <vector>

namespace pkzip {

// Runs one command line: `args` are the words after the program's name.
// Standard input is `input_fd`; help goes to `output_fd`, complaints to
// `error_fd`. Returns the exit status.
int command(const std::vector<std::string>& args, int input_fd, int output_fd, int error_fd);

}  // namespace pkzip
