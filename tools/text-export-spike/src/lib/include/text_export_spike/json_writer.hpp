#pragma once
// A small JSON writer for the tool's export files: objects, arrays, strings, numbers and booleans
// appended to one string, with the commas and escapes put in by the writer.
//
//   JsonWriter json;
//   json.begin_object();
//   json.key("text"); json.string("a\"b");
//   json.key("x");    json.begin_array(); json.number(1.5f); json.number(10.0f); json.end_array();
//   json.field("size", 12.0f);       // the same as key("size"); number(12.0f);
//   json.field("mean", 0.12345f, 3);
//   json.end_object();
//   json.text() == R"({"text":"a\"b","x":[1.5,10],"size":12,"mean":0.123})"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text_export_spike {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next value inside an object.
  void key(std::string_view utf8);
  // A string value of valid UTF-8: quote, backslash and the control characters below U+0020 are
  // escaped (\b \f \n \r \t, the others as \u00XX); every other character is written unchanged.
  void string(std::string_view utf8);
  // A 32-bit float in its shortest plain form (plain_float); NaN and the infinities, which JSON
  // cannot hold, as null.
  void number(float value);
  // A 32-bit float rounded to `decimals` (0..6) places, in plain form without trailing zeros:
  // the decimal nearest to the float's exact value, an exact tie going to the even digit (as
  // fixed_float() rounds): 1.23456f, 3 -> 1.235; 2.5f, 3 -> 2.5; 7.0004f, 3 -> 7; -0.0001f, 3
  // -> 0; 0.3125f, 3 -> 0.312; 243.0625f, 3 -> 243.062; -68.8125f, 3 -> -68.812. NaN and the
  // infinities as null; values of 2^53 / 10^decimals and beyond in plain_float's form.
  void number(float value, int decimals);
  // An array of such numbers: the same text as begin_array(), number(v, decimals) for each value
  // and end_array(), written in one go.
  void numbers(std::span<const float> values, int decimals);
  void number(std::uint64_t value);
  void number(std::int64_t value);
  void boolean(bool value);
  void null();
  // A value already written as JSON text (an object made apart, on another thread), put in as
  // it is.
  void raw_value(std::string_view json);

  // A member of an object: key(name), then the value as string() or number() writes it.
  void field(std::string_view name, std::string_view utf8) {
    key(name);
    string(utf8);
  }
  void field(std::string_view name, float value) {
    key(name);
    number(value);
  }
  void field(std::string_view name, float value, int decimals) {
    key(name);
    number(value, decimals);
  }
  void field(std::string_view name, std::uint64_t value) {
    key(name);
    number(value);
  }

  // Room for this many bytes of text in all, so that a large text grows only once.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  // The text written so far; a whole JSON text once every object and array is closed.
  const std::string& text() const noexcept { return out_; }
  // The text, moved out; the writer is empty afterwards.
  std::string take() noexcept {
    has_member_.clear();
    after_key_ = false;
    return std::move(out_);
  }

 private:
  // Writes the comma that separates a value from the one before it in the same container.
  void separate();
  // number(value, decimals) without the separator.
  void append_fixed(float value, int decimals);
  void open(char bracket);
  void close(char bracket);

  std::string out_;
  std::vector<bool> has_member_;  // per open container: whether it holds a value already
  bool after_key_ = false;
};

}  // namespace text_export_spike
