/*
 * Holds the two texts pinwex prints about being run. usage_text is printed by run_pinwex when
 * fewer than four arguments follow the program name, and the run then exits with 1. help_text is
 * the fuller account for --help: the arguments, --check, the environment variables, the exit
 * statuses and the node-script queries.
 */
#pragma once
// What pinwex says about how it is run: the usage line printed when the
// arguments are too few, and the longer help of --help.
#include <string_view>

namespace stamper {

// The argument order here is the order run_pinwex reads them: configuration, node, file or "@",
// COM port, then the optional speed and protocol.
inline constexpr std::string_view usage_text =
    "Usage: PINWEX <PINWEX.CFG> <node> <file | @> <COM port> [speed [protocol]]\n";

// The text repeats rules kept elsewhere, such as the exit statuses, the lock file beside
// PINWEX.CFG and the archiver limit. When one of those changes, this text must change with it.
inline constexpr std::string_view help_text =
    "\n"
    "Stamps the files of a download with the BBS's logo, AD file and GIF\n"
    "comment, and names them in PINWEX.LST for the transfer program.\n"
    "\n"
    "  PINWEX.CFG  the settings written by pwxsetup\n"
    "  node        node number, 1 to 3 digits\n"
    "  file | @    one file, or @ for every file named in PCBDSZ.LST\n"
    "  COM port    0 for a local node, 1 or 2 (DOSCOM1, DOSCOM2 name the line)\n"
    "  speed       with a protocol: XModem mode, DSZ sends the file itself\n"
    "\n"
    "pinwex --check PINWEX.CFG [node] tells what pinwex takes from each line\n"
    "for the node (default 1) and every problem; exit 0 when none.\n"
    "\n"
    "Environment: DOSDRIVE_<L> maps drive L: to a folder; PINWEX_DIAGNOSTICS\n"
    "names a file (or says syslog) that records why anything failed;\n"
    "PINWEX_SCREEN is tty, none or a terminal device for the status screen;\n"
    "PINWEX_ARCHIVER_TIME_LIMIT is the archivers' limit in seconds (600).\n"
    "Exit status: 0 when the run was completed (a file that could not be\n"
    "stamped is still sent), 1 when the arguments are wrong or PINWEX.CFG,\n"
    "PCBDSZ.LST (with @) or PINWEX.LST (XModem mode) cannot be read, 3 when\n"
    "another run holds the node's lock (PINWEX.LCK beside PINWEX.CFG).\n"
    "Queries for node scripts: --temp-folder PINWEX.CFG NODE, --program NAME,\n"
    "--hold-node PINWEX.CFG NODES COMMAND [ARG...] (see pinwex(1)).\n"
    "See pinwex(1).\n";

}  // namespace stamper
