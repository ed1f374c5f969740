#include "text_export_spike/read_text_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {

namespace {

// A file of the C library, closed when it goes away. It is opened unbuffered: every read and
// write goes to the system at once, with no copy through a buffer of the library's.
using File = text_base::Handle<std::FILE, std::fclose>;

File open_unbuffered(const std::string& path, const char* mode) {
  File file(std::fopen(path.c_str(), mode));
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

// Appends what is left of the open file to `out` (a string or a byte vector), `size` bytes
// expected if known; returns 0 or the errno of the failure.
template <class Buffer>
int read_rest(std::FILE* file, std::size_t size, Buffer& out) {
  out.reserve(out.size() + size);
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    out.insert(out.end(), buffer, buffer + n);
    if (n == sizeof buffer) continue;
    return std::ferror(file) ? errno : 0;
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
  // "e": the descriptor is closed on exec, as a browser started meanwhile must not inherit it.
  const File file = open_unbuffered(path, "rbe");
  if (!file) return errno;
  return read_rest(file.get(), regular_size(fileno(file.get())), out);
}

// Creates or truncates the file and writes the pieces one after the other; the system's reason on
// failure.
std::string write_pieces(const std::string& path, std::span<const std::string_view> pieces) {
  File file = open_unbuffered(path, "wbe");
  if (!file) return std::strerror(errno);
  for (const std::string_view bytes : pieces) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::strerror(errno);
  }
  // A failed close can be the first report of a failed write (NFS, quotas).
  if (std::fclose(file.release()) != 0) {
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

FileWriter::FileWriter(const std::string& path) : file_(open_unbuffered(path, "wbe").release()) {
  if (file_ == nullptr) error_ = std::strerror(errno);
}

FileWriter::~FileWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool FileWriter::write(std::string_view bytes) {
  if (!error_.empty() || file_ == nullptr) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    error_ = std::strerror(errno);
    return false;
  }
  return true;
}

std::string FileWriter::close() {
  if (file_ == nullptr) return error_;
  // A failed close can be the first report of a failed write (NFS, quotas).
  const int closed = std::fclose(file_);
  const int error = errno;
  file_ = nullptr;
  if (closed != 0 && error_.empty()) error_ = std::strerror(error);
  return error_;
}

}  // namespace text_export_spike
