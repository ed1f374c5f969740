#include "text_export_spike/read_text_file.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_base/utf8.hpp"

namespace text_export_spike {

namespace {

struct CloseFd {
  void operator()(const int* fd) const noexcept {
    ::close(*fd);
    delete fd;
  }
};
using UniqueFd = std::unique_ptr<int, CloseFd>;

TextFileResult failure(int error_number) { return {{}, std::strerror(error_number)}; }

}  // namespace

TextFileResult read_file_bytes(const std::string& path) {
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0) return failure(errno);
  const UniqueFd fd(new int(raw));

  TextFileResult result;
  struct stat info {};
  if (::fstat(raw, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    result.text.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(raw, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    result.text.append(buffer, static_cast<std::size_t>(n));
  }
  return result;
}

TextFileResult read_text_file(const std::string& path) {
  TextFileResult result = read_file_bytes(path);
  if (result.ok() && !text_base::utf8::is_valid(result.text)) return {{}, NOT_UTF8};
  return result;
}

}  // namespace text_export_spike
