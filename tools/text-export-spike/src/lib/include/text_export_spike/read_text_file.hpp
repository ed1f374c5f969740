#pragma once
// Reading a whole file as UTF-8 text or as bytes, and writing one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// A file written piece by piece as the pieces are made, for text too large to be held whole:
// created (or truncated) at construction, each piece written at once. The system's reason for
// the first failure is kept, and nothing is written after it.
class FileWriter {
 public:
  explicit FileWriter(const std::string& path);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // False once the file could not be opened or a write failed.
  bool write(std::string_view bytes);
  // Closes the file: the reason of the first failure (of opening, writing or closing), empty
  // when every byte was written.
  std::string close();

 private:
  std::FILE* file_ = nullptr;
  std::string error_;
};

inline constexpr const char* NOT_UTF8 = "stream did not contain valid UTF-8";

// Reads the whole file as it is, without looking at its bytes: for a caller whose own reading
// refuses ill-formed UTF-8 anyway and asks text_base::utf8::is_valid only when that reading fails.
// The file is read, not mapped: the page faults of a fresh mapping cost more than the copy, and
// a read file cannot vanish under its reader, as a mapped one cut short by another process can.
TextFileResult read_file_bytes(const std::string& path);

}  // namespace text_export_spike
