#pragma once
// Reading a whole file as UTF-8 text.

#include <string>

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

inline constexpr const char* NOT_UTF8 = "stream did not contain valid UTF-8";

// Reads the whole file as it is, without looking at its bytes: for a caller whose own reading
// refuses ill-formed UTF-8 anyway and asks text_base::utf8::is_valid only when that reading fails.
TextFileResult read_file_bytes(const std::string& path);

}  // namespace text_export_spike
