/*
 * Turns loaded Settings text into decisions: letter tests pass the value and a letter to
 * text::striocc and compare the result, the plain checks compare upper-cased trimmed text against
 * fixed answers, and interpret gathers the results into one Meaning.
 */
#include "common/config_meaning.hpp"

#include <cctype>

#include "common/text.hpp"

namespace config {

namespace {

std::string upper_trimmed(std::string_view s) {
  std::string t = text::trimmed(s);
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

}  // namespace

bool toggle_on(std::string_view answer) {
  return text::striocc(answer, 'Y') > 0;
}

bool direct_video(std::string_view vm) {
  return text::striocc(vm, 'D') > 0;
}

bool caller_log_on(std::string_view cl) {
  return cl.find('@') == std::string_view::npos;
}

bool matched_drive(std::string_view md, char drive) {
  return text::striocc(md, drive) > 0;
}

bool caller_log_per_node(std::string_view mnq) {
  // Only a result of exactly one gives false, so "NN" and a blank both append the node number.
  return text::striocc(mnq, 'N') != 1;
}

bool plain_toggle(std::string_view answer) {
  const std::string u = upper_trimmed(answer);
  return u.empty() || u == "Y" || u == "N";
}

bool plain_screen_mode(std::string_view vm) {
  const std::string u = upper_trimmed(vm);
  return u.empty() || u == "DIRECT" || u == "BIOS";
}

void complete_settings(Settings& cfg, const std::string& mn) {
  for (const LineSpec& line : lines) {
    if (line.field != &Settings::dszi) text::strtrim(cfg.*line.field);
  }
  // With mnq "N" and mn "1", cl stays as is; with mnq "Y", a cl of "LOG" becomes "LOG1".
  if (caller_log_per_node(cfg.mnq)) cfg.cl += mn;
}

Meaning interpret(const Settings& cfg) {
  Meaning m;
  m.copy_all = toggle_on(cfg.cc);
  m.arj = toggle_on(cfg.as);
  m.gif = toggle_on(cfg.gs);
  m.zip = toggle_on(cfg.zs);
  m.ad = toggle_on(cfg.ad);
  m.direct_video = direct_video(cfg.vm);
  m.log_on = caller_log_on(cfg.cl);
  m.matched_drives = cfg.md;
  return m;
}

}  // namespace config
