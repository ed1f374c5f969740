/*
 * Makes a uniquely named directory and deletes it with its contents, a non-empty path_ marking the
 * one an object owns.
 */
#include "browser_driver/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace browser_driver {

Result<TempDir> TempDir::create(std::string_view prefix) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / fmt::format("{}XXXXXX", prefix)).string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int code = errno;
    return Diagnostic{Failure::System,
                      fmt::format("cannot make a temporary directory {}: {}", pattern, std::strerror(code))};
  }
  return TempDir(std::filesystem::path(pattern));
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    // The emptied source path makes remove() on other do nothing, so the directory has one owner.
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempDir::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace browser_driver
