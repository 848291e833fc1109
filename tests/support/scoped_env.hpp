#pragma once
// Test support: an environment variable of this test program set (or
// removed) for the length of a scope and put back as found at its end,
// whether the test passed or not.
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnv {
 public:
  // Kept as found; a test may change it and it is put back.
  explicit ScopedEnv(std::string name);
  // `value` null removes the variable.
  ScopedEnv(std::string name, const char* value);
  ScopedEnv(std::string name, const std::string& value)
      : ScopedEnv(std::move(name), value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // A new value within the same scope (null removes it).
  void set(const char* value) const;
  // The value as found, before the scope's end.
  void restore() const { set(found_ ? found_->c_str() : nullptr); }

 private:
  std::string name_;
  std::optional<std::string> found_;
};

}  // namespace testsupport
