/*
 * Small helpers around json_reader that quote text, cut out the raw text of a value, and read
 * strings and unsigned integers into the caller's variables.
 */
#include "json_text.hpp"

#include <charconv>
#include <cstdint>

namespace browser_driver {

std::string json_quoted(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  json_reader::append_quoted(out, utf8);
  return out;
}

bool read_raw_value(json_reader::Reader& r, std::string_view input, std::string_view& out) {
  if (r.peek() == json_reader::Kind::Failed) return false;
  const std::size_t begin = r.offset();
  if (!r.skip_value()) return false;
  // Both offsets index into `input`, so it must be the very text the reader works on.
  out = input.substr(begin, r.offset() - begin);
  return true;
}

bool read_owned_string(json_reader::Reader& r, std::string& out) {
  std::string_view view;
  if (!r.read_string(view)) return false;
  out.assign(view);
  return true;
}

bool read_unsigned(json_reader::Reader& r, std::uint64_t& out) {
  json_reader::Number number;
  if (!r.read_number(number)) return false;
  const char* end = number.text.data() + number.text.size();
  const auto [p, error] = std::from_chars(number.text.data(), end, out);
  // A value of 1.5 stops at the point and 18446744073709551616 is out of range, so both fail here;
  // `out` may already have changed.
  if (!number.integer || error != std::errc{} || p != end) return r.fail("expected an unsigned integer");
  return true;
}

}  // namespace browser_driver
