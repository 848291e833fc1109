/*
 * Saves a variable's value on construction and puts it back, or removes it, on destruction; set
 * changes it in between.
 */
#include "tests/support/scoped_env.hpp"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
  // An absent variable leaves found_ empty, so restore removes it instead of setting it to "".
  if (const char* now = std::getenv(name_.c_str())) found_ = now;
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : ScopedEnv(std::move(name)) {
  set(value);
}

ScopedEnv::~ScopedEnv() {
  restore();
}

void ScopedEnv::set(const char* value) const {
  if (value) {
    ::setenv(name_.c_str(), value, 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace testsupport
