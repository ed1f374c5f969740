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
// and "stream did not contain valid UTF-8" for bytes that are not well-formed UTF-8.
TextFileResult read_text_file(const std::string& path);

}  // namespace text_export_spike
