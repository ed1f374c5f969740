#pragma once
// A small JSON writer for the tool's export files: objects, arrays, strings, numbers and booleans
// appended to one string, with the commas and escapes put in by the writer.
//
//   JsonWriter json;
//   json.begin_object();
//   json.key("text"); json.string("a\"b");
//   json.key("x");    json.begin_array(); json.number(1.5f); json.number(10.0f); json.end_array();
//   json.end_object();
//   json.text() == R"({"text":"a\"b","x":[1.5,10]})"

#include <cstdint>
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
  void number(std::uint64_t value);
  void boolean(bool value);

  // The text written so far; a whole JSON text once every object and array is closed.
  const std::string& text() const noexcept { return out_; }

 private:
  // Writes the comma that separates a value from the one before it in the same container.
  void separate();
  void open(char bracket);
  void close(char bracket);

  std::string out_;
  std::vector<bool> has_member_;  // per open container: whether it holds a value already
  bool after_key_ = false;
};

}  // namespace text_export_spike
