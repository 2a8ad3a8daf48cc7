// SPDX-License-Identifier: GPL-3.0-or-later
// What a call that can fail came to, in the one form the layers share: ok,
// or why not in the chosen language, with the system's own words and number
// kept beside our reason where the system gave any.
#pragma once

#include <string>
#include <utility>

namespace korvane {

class [[nodiscard]] Result {
 public:
  Result() = default;
  static Result Ok() { return Result(); }
  // `reason` is already in the chosen language ("sim.bin: schreibgeschützt");
  // `systemText` is the system's own text for `osError`, "" when there is none.
  static Result Fail(std::string reason, std::string systemText = "", int osError = 0) {
    Result failed;
    failed.ok_ = false;
    failed.reason_ = std::move(reason);
    failed.systemText_ = std::move(systemText);
    failed.osError_ = osError;
    return failed;
  }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& Reason() const { return reason_; }
  const std::string& SystemText() const { return systemText_; }
  int OsError() const { return osError_; }
  // Our reason, then the system's own text in parentheses; "" when ok.
  std::string Text() const {
    return systemText_.empty() ? reason_ : reason_ + " (" + systemText_ + ")";
  }

 private:
  bool ok_ = true;
  std::string reason_;
  std::string systemText_;
  int osError_ = 0;
};

}  // namespace korvane
