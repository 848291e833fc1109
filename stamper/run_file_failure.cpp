#include "stamper/run_file_failure.hpp"

namespace stamper {

RunFileFailure pcboard_sys_unread(host::Failure why) {
  return {LogCode::reading_pcboard_sys, "Error reading PCBOARD.SYS..Bypassing\n",
          "reading PCBOARD.SYS", std::move(why)};
}

RunFileFailure configuration_unread(const std::string& path, host::Failure why) {
  return {LogCode::opening_configuration, "Error opening " + path + " file...Exiting",
          "opening the configuration " + path, std::move(why)};
}

RunFileFailure download_list_unopened(host::Failure why) {
  return {LogCode::opening_download_list, "Error Opening PCBDSZ.LST", "opening PCBDSZ.LST",
          std::move(why)};
}

RunFileFailure download_list_unread(host::Failure why) {
  return {LogCode::reading_download_list, "Error Reading PCBDSZ.LST", "reading PCBDSZ.LST",
          std::move(why)};
}

RunFileFailure pinwex_list_unopened(host::Failure why) {
  return {LogCode::creating_pinwex_list, "Error opening PINWEX.LST...Terminating\n",
          "XModem mode: opening PINWEX.LST", std::move(why)};
}

RunFileFailure pinwex_list_empty() {
  // A list without a first entry names nothing to send: DSZ would be
  // started with no file. Logged and ended as the missing list is.
  return {LogCode::creating_pinwex_list,
          "PINWEX.LST names no file...Terminating\n",
          "XModem mode: PINWEX.LST names no file on its first line",
          {}};
}

}  // namespace stamper
