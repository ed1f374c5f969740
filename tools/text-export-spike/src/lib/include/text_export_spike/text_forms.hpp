#pragma once
// The text forms of numbers and strings in everything the tool writes: the SVG document's
// attributes and text, the report page and its charts, and the drift report.

#include <string>
#include <string_view>

namespace text_export_spike {

// The shortest decimal text that reads back as the same 32-bit float, in positional notation
// (never an exponent) and without a decimal point when the value is whole:
//   1.0f -> "1", 1.5f -> "1.5", 0.1f -> "0.1" (not the 64-bit widening 0.100000001...),
//   1e10f -> "10000000000", 1e-7f -> "0.0000001", 123456789.0f -> "123456790" (the float is
//   123456792; "12345679" followed by zeros is the shortest form that still reads back).
// The sign is that of the float, so -0.0f is written "-0" and reads back as -0.0f.
// NaN (of either sign) -> "NaN"; the infinities -> "inf" and "-inf".
std::string plain_float(float value);

// Appends plain_float(value) to `out` without a string of its own (for long lists of numbers).
void append_plain_float(std::string& out, float value);

// Fixed point with exactly `decimals` digits after the decimal point (none and no point for 0):
// the decimal nearest to the exact value of the float, an exact tie going to the even digit.
//   0.125f, 2 -> "0.12"; 0.375f, 2 -> "0.38"; 2.5f, 0 -> "2"; 0.1f, 3 -> "0.100".
// The sign is that of the float (-0.0001f, 3 -> "-0.000"). NaN -> "NaN"; infinities as in
// plain_float. A negative `decimals` counts as 0.
std::string fixed_float(float value, int decimals);

// The quoted form of a text, between double quotes:
//   - backslash and double quote get a backslash before them;
//   - tab, carriage return, line feed and NUL become \t, \r, \n and \0;
//   - control, format, private-use, surrogate and unassigned code points, the separators other
//     than U+0020 (space, line and paragraph separators) and characters with the
//     Grapheme_Extend property become \u{...}, the code point in lower-case hex without leading
//     zeros: U+00A0 -> \u{a0}, U+0301 -> \u{301}, U+3000 -> \u{3000};
//   - everything else is written unchanged ("é", "東京", "'").
// `utf8` is valid UTF-8.
std::string quoted(std::string_view utf8);

// Text escaped for XML and HTML, each character on its own, so that an ampersand already in the
// text is always escaped and no replacement is escaped again:
//   "a&lt;b" -> "a&amp;lt;b", "<&>" -> "&lt;&amp;&gt;".
// The text forms escape &, < and > (character data: the SVG document's text elements); the
// attribute forms escape " as well (&quot;), for double-quoted attribute values, and serve in
// character data too (the report page and its charts use them for both):
//   R"(say "hi")" -> text R"(say "hi")", attribute "say &quot;hi&quot;".
// The append forms add to `out` in place (they run once per element of a document).
void append_escaped_text(std::string& out, std::string_view text);
void append_escaped_attribute(std::string& out, std::string_view text);
std::string escaped_text(std::string_view text);
std::string escaped_attribute(std::string_view text);

namespace detail {

// Runs without a character to escape are appended whole. `quote` is false throughout the text
// form, so that its loop is the three-character one (a chain that tests for '"' last is slower).
template <bool QUOTE>
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the characters not yet appended
  for (std::size_t i = 0; i != text.size(); ++i) {
    const char c = text[i];
    const bool quote = QUOTE && c == '"';
    if (c != '&' && c != '<' && c != '>' && !quote) continue;
    out.append(text, plain, i - plain);
    out += quote ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    plain = i + 1;
  }
  out.append(text, plain);
}

}  // namespace detail

inline void append_escaped_text(std::string& out, std::string_view text) { detail::append_escaped<false>(out, text); }

inline void append_escaped_attribute(std::string& out, std::string_view text) {
  detail::append_escaped<true>(out, text);
}

inline std::string escaped_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_text(out, text);
  return out;
}

inline std::string escaped_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_attribute(out, text);
  return out;
}

}  // namespace text_export_spike
