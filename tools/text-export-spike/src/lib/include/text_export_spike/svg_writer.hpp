#pragma once
// Writing laid-out rows as SVG text elements, and the self-contained document around them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/font_data.hpp"
#include "text_export_spike/row.hpp"

namespace text_export_spike {

// The export mode. Pinned: every element carries the painter's length of its row as textLength
// (lengthAdjust="spacing"), so a renderer stretches or squeezes the spacing to match it. Free: the
// renderer's own advances decide. Glyphs: every character gets the painter's position in an x
// list, and the document's style sheet (document_rules) keeps the renderer from moving characters
// away from them, so that each is placed on its own where the painter put it (but for the later
// characters of a cluster, a mark after its base, which an engine may place with the cluster).
enum class Pin { Pinned, Free, Glyphs };

// "Pinned", "Free" or "Glyphs".
std::string_view pin_name(Pin pin);

// The CSS rules a mode's document carries after its @font-face rules: none in modes Free and
// Pinned. In mode Glyphs
//   text { font-variant-ligatures: none; font-feature-settings: 'rlig' 0; unicode-bidi: bidi-override; direction: ltr; }
// - ligatures off, the required ones too: an engine may form one over characters that each have
//   an x of their own and give them all the ligature's place (an "ffi"; the lam-alef that Arabic
//   laid out left to right forms of an alef and the lam after it);
// - every element's characters in logical order, left to right, as the painter lays out every
//   row: an engine may otherwise reorder a right-to-left run over the characters' positions.
std::string_view document_rules(Pin pin);

// The row's visible text: the text without the spaces and line feeds at its end. Tabs, carriage
// returns and every other character stay, as do leading spaces.
//   "abc \n \n" -> "abc"      "\tabc\t" -> "\tabc\t"      " \n " -> ""
std::string_view visible_text(const Row& row);

// The first character of valid UTF-8 text that an XML 1.0 document cannot carry, in character
// data or escaped: the C0 controls other than tab, line feed and carriage return (U+0000..U+0008,
// U+000B, U+000C, U+000E..U+001F), U+FFFE and U+FFFF. A document holding one is not well-formed,
// and readers refuse it whole. Nothing when the text has none:
//   "a\x1b[0m" -> U+001B, "tab\there" -> nothing, "\uFFFF" -> U+FFFF.
std::optional<char32_t> first_non_xml_character(std::string_view utf8);

// The painter's length of the visible text: from the first glyph's left edge to the right edge of
// the last visible glyph. 0 when the visible text is empty or has more characters than glyph_right
// has entries; with an empty glyph_left, 0 is taken as the start.
float painter_length(const Row& row);

// The position of every character (Unicode scalar value) of the visible text in mode Glyphs:
// x + glyph_left[i] - glyph_left[0], one value per character as the reader takes a positioning
// list. Characters without a glyph_left entry take the last position.
//   "a\U0001F600b" with glyph_left {2, 9.5, 20} at x 10 -> {10, 17.5, 28}
std::vector<float> glyph_positions(const Row& row, float x);

// One SVG text element for a row, with no separator before or after it:
//   <text x="10" y="21" font-size="14" textLength="87.5" lengthAdjust="spacing" xml:space="preserve">abc</text>
// The length attribute only in mode Pinned with a length above 0. In mode Glyphs the positions are
// glyph_positions(row, x) in x lists that never hold a character outside the Basic Multilingual
// Plane together with another (engines count such a character in a list once or, one per UTF-16
// code unit, twice): the element's own x holds the first piece's, and every later piece (such a
// character alone, or the characters up to the next one) is a tspan with its own x list:
//   "a\U0001F600bc" -> <text x="10" ...>a<tspan x="17.5">\U0001F600</tspan><tspan x="28 31">bc</tspan></text>
// An empty visible text keeps x alone. Only &, < and > are escaped.
std::string text_element(const Row& row, Pin pin, float x, float y, float font_size);

// text_element() appended to `out`.
void append_text_element(std::string& out, const Row& row, Pin pin, float x, float y, float font_size);

// The whole document: root element with the size and an equal view box, the font (the embedded
// Roboto by default) as a Base64 data URL in an @font-face rule under its family name, a white
// background and one group (the font's family, black fill) holding the body unchanged. A family
// of letters, digits, spaces and hyphens whose words start with a letter ("Roboto", "DejaVu
// Sans") is written as it is; any other is quoted: '1942 report' -> font-family="'1942 report'".
std::string svg(std::string_view body, float width, float height, const FontData& font = FontData::embedded());

// The same with every font of a chain, in order: one @font-face rule each, under its family
// name, and the group's font-family listing the families in the chain's order (a character is
// drawn with the first that has it); `rules` (CSS) follow the @font-face rules in the style sheet.
// The fonts are embedded as they are given (a caller cuts them down or takes a collection's face
// out first).
std::string svg(std::string_view body, float width, float height, std::span<const FontData> fonts,
                std::string_view rules = {});

}  // namespace text_export_spike
