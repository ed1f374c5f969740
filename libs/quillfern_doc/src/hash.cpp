/*
 * Decodes a JSON string of hex digits into a fixed byte array, two digits per byte with the high
 * half first. The kind of value is checked first, then the length, then each digit from the left,
 * and the first problem ends the reading with a diagnostic. Bytes are stored as they are decoded,
 * so a failure can leave the output partly overwritten.
 */
#include "quillfern_doc/hash.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quillfern_doc {

namespace {

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An ASCII byte as a quoted character literal: 'g', '\'', '\\', '\n', '\u{1}'.
std::string quoted_char(unsigned char c) {
  switch (c) {
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\0': return "'\\0'";
    default:
      if (c < 0x20 || c == 0x7F) return fmt::format("'\\u{{{:x}}}'", c);
      return fmt::format("'{}'", static_cast<char>(c));
  }
}

}  // namespace

bool read_hash_bytes(json_reader::Reader& r, HashBytes& out) {
  const json_reader::Kind kind = r.peek();
  if (kind != json_reader::Kind::String) {
    return kind == json_reader::Kind::Failed ? false : r.fail_invalid_type("a string");
  }
  std::string_view text;
  if (!r.read_string(text)) return false;
  if (text.size() != 2 * out.size()) return r.fail(fmt::format("expected 64 hex bytes, received {}", text.size()));
  for (std::size_t i = 0; i != text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int digit = hex_digit(c);
    if (digit < 0) {
      // A byte from 0x80 up is only a piece of a multi-byte character, so it is shown as a number,
      // such as 0xc3.
      if (c >= 0x80) return r.fail(fmt::format("invalid hex character: 0x{:x}", c));
      return r.fail(fmt::format("invalid hex character: {}", quoted_char(c)));
    }
    // An even position assigns the whole byte, clearing what it held, and the odd one after it
    // fills the low half: "a9" gives 0xA0, then 0xA9.
    if (i % 2 == 0) {
      out[i / 2] = static_cast<std::uint8_t>(digit << 4);
    } else {
      out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | digit);
    }
  }
  return true;
}

}  // namespace quillfern_doc
