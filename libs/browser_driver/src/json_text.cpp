#include "json_text.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

namespace browser_driver {

std::string json_quoted(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

bool read_raw_value(json_reader::Reader& r, std::string_view input, std::string_view& out) {
  if (r.peek() == json_reader::Kind::Failed) return false;
  const std::size_t begin = r.offset();
  if (!r.skip_value()) return false;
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
  if (!number.integer || error != std::errc{} || p != end) return r.fail("expected an unsigned integer");
  return true;
}

}  // namespace browser_driver
