/*
 * Builds JSON text without whitespace by appending to one output string as calls arrive. Each
 * value first goes through separate(), which decides whether a comma is due, using a stack with
 * one flag per open container and a marker set by a key. In an object, key() must come right
 * before its value, and every begin needs its matching end, because nesting and pairing are left
 * to the caller.
 */
#include "text_export_spike/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {

void JsonWriter::separate() {
  // A value after a key belongs to the member whose comma, if due, was written before the key, so
  // it only clears the marker.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
  }
}

void JsonWriter::open(char bracket) {
  // The comma belongs to the enclosing container, so this must run before the new flag is pushed.
  separate();
  out_ += bracket;
  has_member_.push_back(false);
}

void JsonWriter::close(char bracket) {
  out_ += bracket;
  if (!has_member_.empty()) has_member_.pop_back();
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view utf8) {
  string(utf8);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view utf8) {
  separate();
  out_ += '"';
  for (const char c : utf8) {
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        // The unsigned cast keeps UTF-8 bytes from 0x80 up, negative where char is signed, from
        // being taken for control characters; they pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          out_ += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out_ += c;
        }
    }
  }
  out_ += '"';
}

void JsonWriter::number(float value) {
  separate();
  out_ += std::isfinite(value) ? plain_float(value) : "null";
}

void JsonWriter::number(float value, int decimals) {
  separate();
  append_fixed(value, decimals);
}

// The list counts as one value of its container; its own commas are written here, without the flag
// stack.
void JsonWriter::numbers(std::span<const float> values, int decimals) {
  separate();
  out_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out_ += ',';
    append_fixed(values[i], decimals);
  }
  out_ += ']';
}

void JsonWriter::append_fixed(float value, int decimals) {
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  static constexpr std::int64_t POWERS[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  decimals = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
  const double scaled = static_cast<double>(value) * static_cast<double>(POWERS[decimals]);
  // From 2^53 up a double has no fraction left to round, and larger values could overflow the
  // 64-bit integer below.
  if (std::fabs(scaled) >= 9007199254740992.0) {
    out_ += plain_float(value);
    return;
  }
  // The product is exact (a float's 24 bits times at most 10^6 fit a double), so rounding it to
  // the nearest integer in the default rounding mode rounds the float's exact value, an exact
  // tie going to the even neighbour, as fixed_float() does for the terminal.
  const auto units = static_cast<std::int64_t>(std::nearbyint(scaled));
  std::uint64_t magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
  // Written right to left into one buffer: the fraction without its trailing zeros, the point,
  // the whole part, the sign.
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  int places = decimals;
  while (places > 0 && magnitude % 10 == 0 && magnitude != 0) {
    magnitude /= 10;
    --places;
  }
  // Zero is written as a bare "0", and since the sign comes from the rounded integer, -0.0004 at 3
  // decimals also gives "0".
  if (magnitude == 0) places = 0;
  // Exhausted digits yield the zeros after the point: 0.05 at 2 decimals is 5 units, written 5, 0,
  // point, 0, giving "0.05".
  for (int i = 0; i < places; ++i) {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (places > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (units < 0) *--p = '-';
  out_.append(p, end);
}

void JsonWriter::number(std::uint64_t value) {
  separate();
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::number(std::int64_t value) {
  separate();
  char buffer[24];
  out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The text goes in unchecked and unescaped, so it must be one complete JSON value.
void JsonWriter::raw_value(std::string_view json) {
  separate();
  out_ += json;
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

}  // namespace text_export_spike
