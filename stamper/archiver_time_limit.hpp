#pragma once
// How long an archiver may run before it is stopped and the file goes out
// unchanged: a hung program must not keep the caller waiting for ever.
#include <string_view>

namespace stamper {

// A 200 MB archive takes seconds; this leaves room for slow disks.
inline constexpr int archiver_time_limit_s = 600;

// The variable a sysop sets to change the limit, in whole seconds.
inline constexpr std::string_view archiver_time_limit_variable = "PINWEX_ARCHIVER_TIME_LIMIT";

// The limit `value` (the variable's value, null when unset) asks for: a
// whole number of seconds from 1 to a day; anything else keeps the
// default, so that a typing slip can never mean "no limit".
int archiver_time_limit(const char* value);

}  // namespace stamper
