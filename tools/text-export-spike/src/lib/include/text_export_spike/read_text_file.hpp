#pragma once
// Reading a whole file as UTF-8 text or as bytes, and writing one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text_export_spike {

// The file's text, or the reason it could not be read (error is then non-empty and text empty).
struct TextFileResult {
  std::string text;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};

// Reads the whole file. Failures give the system's reason as text: the strerror wording for
// open and read failures ("No such file or directory", "Is a directory", "Permission denied"),
// and NOT_UTF8 for bytes that are not well-formed UTF-8.
TextFileResult read_text_file(const std::string& path);

// The file's bytes, or the reason it could not be read, as for read_text_file (without the UTF-8
// check).
struct BinaryFileResult {
  std::vector<std::uint8_t> bytes;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};
BinaryFileResult read_binary_file(const std::string& path);

// Creates (or truncates) the file and writes the bytes; returns the system's reason on failure
// ("Permission denied", "No space left on device"), an empty string on success.
std::string write_whole_file(const std::string& path, std::string_view bytes);
// The same with the bytes given in pieces, written one after the other.
std::string write_whole_file(const std::string& path, std::span<const std::string> pieces);

inline constexpr const char* NOT_UTF8 = "stream did not contain valid UTF-8";

// Reads the whole file as it is, without looking at its bytes: for a caller whose own reading
// refuses ill-formed UTF-8 anyway and asks text_base::utf8::is_valid only when that reading fails.
TextFileResult read_file_bytes(const std::string& path);

// A whole file's bytes without a copy: a regular file is mapped into memory read-only, anything
// else (a pipe, a device) is read as read_file_bytes reads it. For the three reads of the 6.6 MB
// world draw list in a t2_drift run, mapping instead of reading saves the kernel's copy into a
// buffer, the copy out of it and the page faults of the buffer: 3 reads in 1.5 ms instead of 5 to
// 8 ms, first thing in a process.
// The mapping lives as long as the FileBytes. As with any mapped file, the process would be
// stopped by SIGBUS if the file were cut short by another process while being read.
struct FileBytesResult;

class FileBytes {
 public:
  std::string_view text() const noexcept {
    return mapping_ ? std::string_view(mapping_.get(), mapping_.get_deleter().length) : std::string_view(read_);
  }

 private:
  friend FileBytesResult view_file_bytes(const std::string& path);
  struct Unmap {
    std::size_t length;
    void operator()(char* p) const noexcept;
  };
  std::unique_ptr<char, Unmap> mapping_;
  std::string read_;  // the bytes of a file that is not mapped
};

// The file's bytes, or the reason they could not be had (as for read_text_file).
struct FileBytesResult {
  FileBytes file;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};
FileBytesResult view_file_bytes(const std::string& path);

}  // namespace text_export_spike
