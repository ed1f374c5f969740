/*
 * Runs two scripts in a browser page, one that waits for its fonts and one that measures its SVG
 * text, and turns the JSON they return into C++ values. settle_fonts() and measure_text() each
 * evaluate a script and hand the string to the matching parser, which needs no engine. The
 * measuring script does not wait for fonts, so settle_fonts() has to come first where the widths
 * must be those of loaded web fonts. The array layouts in the scripts and the parsers must change
 * together.
 */
#include "browser_driver/text_measure.hpp"

#include <fmt/format.h>

#include "json_reader/reader.hpp"
#include "json_text.hpp"

namespace browser_driver {

// A face that fails to load has its rejection swallowed, so one bad font does not reject the whole
// Promise.all; its status tells of it instead. A parsererror element is how browsers mark XML that
// is not well formed.
const std::string_view SETTLE_FONTS_SCRIPT = R"JS((async () => {
  const faces = [...document.fonts];
  await Promise.all(faces.map(face => face.load().catch(() => null)));
  await document.fonts.ready;
  const error = document.getElementsByTagName('parsererror')[0];
  return JSON.stringify({faces: faces.map(face => [face.family, face.status]),
                         parseError: error ? error.textContent : null});
})())JS";

// One flat array per element keeps the result small and its reading simple; a throwing call
// leaves its four entries empty, which JSON.stringify writes as null.
const std::string_view MEASURE_TEXT_SCRIPT = R"JS((async () => {
  const out = [];
  for (const text of document.getElementsByTagNameNS('http://www.w3.org/2000/svg', 'text')) {
    const n = text.getNumberOfChars();
    const row = new Array(4 * n);
    for (let i = 0; i < n; ++i) {
      try {
        const extent = text.getExtentOfChar(i);
        row[4 * i] = extent.x;
        row[4 * i + 1] = extent.width;
        row[4 * i + 2] = text.getStartPositionOfChar(i).x;
        row[4 * i + 3] = text.getEndPositionOfChar(i).x;
      } catch (error) {
        row.fill(null, 4 * i, 4 * i + 4);
      }
    }
    out.push(row);
  }
  return JSON.stringify(out);
})())JS";

namespace {

// "\"Roboto\"" or "'Roboto'" -> "Roboto".
std::string unquoted(std::string_view family) {
  // The size check keeps a lone quote mark from counting as both the opening and the closing one.
  if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') && family.back() == family.front()) {
    family = family.substr(1, family.size() - 2);
  }
  return std::string(family);
}

Diagnostic bad_result(std::string_view script, std::string_view reason) {
  return {Failure::Script, fmt::format("the {} script gave {}", script, reason)};
}

}  // namespace

Result<DocumentFonts> parse_document_fonts(std::string_view json) {
  json_reader::Reader r(json);
  DocumentFonts fonts;
  const bool ok = read_object(r,
                              [&](std::string_view key) {
                                if (key == "faces") {
                                  if (!r.begin_array()) return false;
                                  while (r.next_element()) {
                                    FontFaceState& face = fonts.faces.emplace_back();
                                    std::string family;
                                    if (!r.begin_array() || !r.next_element() || !read_owned_string(r, family) ||
                                        !r.next_element() || !read_owned_string(r, face.status) || !r.end_array()) {
                                      // A short entry such as ["Roboto"] ends the array without a
                                      // reader error, so one is set here for bad_result() to
                                      // report.
                                      return r.failed() ? false : r.fail("expected [family, status]");
                                    }
                                    face.family = unquoted(family);
                                  }
                                  // next_element() returns false at the end of the array and on an
                                  // error alike.
                                  return !r.failed();
                                }
                                if (key == "parseError") {
                                  if (r.peek() == json_reader::Kind::Null) return r.read_null();
                                  return read_owned_string(r, fonts.parse_error.emplace());
                                }
                                return r.skip_value();
                              }) &&
                  r.finish();
  if (!ok) return bad_result("settle_fonts", r.error());
  return fonts;
}

Result<std::vector<TextExtents>> parse_text_extents(std::string_view json) {
  json_reader::Reader r(json);
  std::vector<TextExtents> texts;
  std::vector<std::optional<float>> numbers;
  std::string shape_error;
  bool ok = r.begin_array();
  while (ok && r.next_element()) {
    numbers.clear();
    ok = r.begin_array();
    while (ok && r.next_element()) {
      if (r.peek() == json_reader::Kind::Null) {
        ok = r.read_null();
        // An empty optional keeps the place of a null, so later numbers stay in their groups of
        // four.
        numbers.emplace_back();
      } else {
        ok = r.read_f32(numbers.emplace_back().emplace());
      }
    }
    ok = ok && !r.failed();
    if (ok && numbers.size() % 4 != 0) {
      shape_error = fmt::format("{} numbers for one element, not a multiple of 4", numbers.size());
      break;
    }
    // Row [0,8,0,8,null,null,null,null] gives two entries: the first becomes {true, 0, 8, 0, 8},
    // the second keeps its defaults. An element without characters still adds an empty entry, so
    // indexes match the order of elements.
    TextExtents& text = texts.emplace_back(numbers.size() / 4);
    for (std::size_t i = 0; ok && i < text.size(); ++i) {
      const auto* n = &numbers[4 * i];
      if (n[0] && n[1] && n[2] && n[3]) text[i] = {true, *n[0], *n[1], *n[2], *n[3]};
    }
  }
  // A wrong count is not a reader error, so it is reported before r.error() is asked.
  if (!shape_error.empty()) return bad_result("measure_text", shape_error);
  ok = ok && !r.failed() && r.finish();
  if (!ok) return bad_result("measure_text", r.error());
  return texts;
}

Result<DocumentFonts> settle_fonts(Engine& engine) {
  Result<std::string> json = engine.evaluate(SETTLE_FONTS_SCRIPT);
  if (!json) return json.diagnostic();
  return parse_document_fonts(*json);
}

Result<std::vector<TextExtents>> measure_text(Engine& engine) {
  Result<std::string> json = engine.evaluate(MEASURE_TEXT_SCRIPT);
  if (!json) return json.diagnostic();
  return parse_text_extents(*json);
}

}  // namespace browser_driver
