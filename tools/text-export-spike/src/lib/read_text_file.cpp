#include "text_export_spike/read_text_file.hpp"

#include <cerrno>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {

namespace {

// Appends what is left of the open file to `out` (a string or a byte vector), `size` bytes
// expected if known; returns 0 or the errno of the failure.
template <class Buffer>
int read_rest(int fd, std::size_t size, Buffer& out) {
  out.reserve(out.size() + size);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.insert(out.end(), buffer, buffer + n);
  }
}

// The size of a regular file, 0 for anything else.
std::size_t regular_size(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size)
                                                                              : 0;
}

// Appends the whole file to `out`; returns 0 or the errno of the failure.
template <class Buffer>
int read_whole(const std::string& path, Buffer& out) {
  const text_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  return read_rest(fd.get(), regular_size(fd.get()), out);
}

// Creates or truncates the file and writes the pieces one after the other; the system's reason on
// failure.
std::string write_pieces(const std::string& path, std::span<const std::string_view> pieces) {
  text_base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::strerror(errno);
  for (std::string_view bytes : pieces) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::strerror(errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // A failed close can be the first report of a failed write (NFS, quotas).
  if (::close(fd.release()) != 0) {
    const int error = errno;
    return std::strerror(error);
  }
  return {};
}

}  // namespace

TextFileResult read_file_bytes(const std::string& path) {
  TextFileResult result;
  if (const int error = read_whole(path, result.text); error != 0) return {{}, std::strerror(error)};
  return result;
}

TextFileResult read_text_file(const std::string& path) {
  TextFileResult result = read_file_bytes(path);
  if (result.ok() && !text_base::utf8::is_valid(result.text)) return {{}, NOT_UTF8};
  return result;
}

BinaryFileResult read_binary_file(const std::string& path) {
  BinaryFileResult result;
  if (const int error = read_whole(path, result.bytes); error != 0) return {{}, std::strerror(error)};
  return result;
}

std::string write_whole_file(const std::string& path, std::string_view bytes) {
  return write_pieces(path, std::span<const std::string_view>(&bytes, 1));
}

std::string write_whole_file(const std::string& path, std::span<const std::string> pieces) {
  const std::vector<std::string_view> views(pieces.begin(), pieces.end());
  return write_pieces(path, views);
}

}  // namespace text_export_spike
