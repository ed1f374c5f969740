#include "text_export_spike/json_writer.hpp"

#include <cmath>

#include <fmt/format.h>

#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {

void JsonWriter::separate() {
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

void JsonWriter::number(std::uint64_t value) {
  separate();
  out_ += fmt::format("{}", value);
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

}  // namespace text_export_spike
