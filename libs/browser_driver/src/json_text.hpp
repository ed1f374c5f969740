#pragma once
// Writing JSON strings for protocol messages, and reading the raw text of one value.

#include <string>
#include <string_view>

#include "json_reader/reader.hpp"

namespace browser_driver {

// The JSON string literal of valid UTF-8 text (json_reader::append_quoted as a string of its own):
// quote, backslash and the control characters are escaped, everything else is kept.
// "a\"b\n" -> "\"a\\\"b\\n\"".
std::string json_quoted(std::string_view utf8);

// Reads the next value whole and returns its text (a view into the reader's input), or false.
bool read_raw_value(json_reader::Reader& r, std::string_view input, std::string_view& out);

// Reads a string value into an owned string (the reader's views do not outlive the next call).
bool read_owned_string(json_reader::Reader& r, std::string& out);

// Reads an integer that fits 64 bits unsigned; other values fail with "expected an unsigned
// integer".
bool read_unsigned(json_reader::Reader& r, std::uint64_t& out);

}  // namespace browser_driver

namespace browser_driver {

// The fields of one JSON object, each read by `read_field(key)` (which must consume the value,
// returning false on failure); unknown keys are left to it too. Fails on anything but an object.
template <class ReadField>
bool read_object(json_reader::Reader& r, ReadField&& read_field) {
  if (!r.begin_object()) return false;
  std::string_view key;
  while (r.next_key(key)) {
    if (!read_field(key)) return false;
  }
  return !r.failed();
}

}  // namespace browser_driver
