#pragma once
// A fresh private directory that is removed, with everything in it, when its owner goes away.

#include <filesystem>
#include <string_view>

#include "browser_driver/result.hpp"

namespace browser_driver {

class TempDir {
 public:
  // Makes "{TMPDIR or /tmp}/{prefix}XXXXXX" (mode 0700). The failure: Failure::System,
  // "cannot make a temporary directory {pattern}: {reason}".
  static Result<TempDir> create(std::string_view prefix);

  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { remove(); }

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void remove() noexcept;

  std::filesystem::path path_;
};

}  // namespace browser_driver
