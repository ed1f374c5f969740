// The SVG reader on a document shaped like the exported ones (the Base64 font in a <style>
// element, then 10,000 one-row text elements with textLength), against the bare work it cannot
// avoid: the XML parse of the same text and one hb_shape call per row.

#include <benchmark/benchmark.h>
#include <hb.h>

#include <pugixml.hpp>

#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base64/base64.hpp"
#include "quillfern_paint/font.hpp"
#include "svg_reader/svg_reader.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"
#include "text_export_spike/text_forms.hpp"

namespace {

constexpr int ROWS = 10000;

// The size serves both as the document's font-size and as the shaper's scale, so the two sides
// work on the same rows.
struct Row {
  std::string text;
  double size;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> out = [] {
    // The last letters of the final text are escaped because b, e and c are hex digits and would
    // otherwise run on into the escape before them. The text with & and < makes the escaping in
    // document() necessary.
    constexpr std::array<const char*, 12> TEXTS{
        "Buenos Aires", "S\xC3\xA3o Paulo", "office hours", "Reykjav\xC3\xADk", "New York",
        "fine flow",    "Z\xC3\xBCrich",    "AVATAR",       "Lagos 2024",      "a & b < c",
        "Wellington",   "Qu\xC3\xA9\x62\x65\x63"};
    std::vector<Row> r;
    // Texts repeat every 12 rows and sizes every 5, so a pair returns only after 60 rows: row 0 is
    // "Buenos Aires" at 12, row 12 the same text at 14.
    for (int i = 0; i < ROWS; ++i) r.push_back({TEXTS[i % TEXTS.size()], 12.0 + i % 5});
    return r;
  }();
  return out;
}

const std::string& document() {
  static const std::string text = [] {
    std::string body;
    double y = 0;
    for (const Row& row : rows()) {
      // Advances before the row is written, since y is a baseline: row 0 (size 12) sits at 18, row
      // 1 (size 13) at 37.5.
      y += 1.5 * row.size;
      // textLength is an estimate of 0.55 em per byte, not a measured width. "Buenos Aires" at 12
      // gets 12 * 0.55 * 12 = 79.2; an accented letter counts as two bytes.
      body += fmt::format(
          "<text x=\"10\" y=\"{}\" font-size=\"{}\" textLength=\"{}\" lengthAdjust=\"spacing\" "
          "xml:space=\"preserve\">{}</text>",
          y, row.size, row.size * 0.55 * static_cast<double>(row.text.size()),
          text_export_spike::escaped_text(row.text));
    }
    const std::string style = "<style>@font-face { font-family: 'Roboto'; src: url(data:font/ttf;base64," +
                              base64::encode(quillfern_paint::ROBOTO) + "); }</style>";
    // The height, used three times, leaves 20 units below the last baseline.
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"{0}\" viewBox=\"0 0 1000 "
        "{0}\">{1}<rect width=\"1000\" height=\"{0}\" fill=\"white\"/><g font-family=\"Roboto\" "
        "fill=\"black\">{2}</g></svg>",
        y + 20, style, body);
  }();
  return text;
}

// The family name has to match the one in the document's font-family. The font bytes are copied on
// every call.
svg_reader::Options options() {
  svg_reader::Options o;
  o.font_family = "Roboto";
  o.fontdb.load_font_data({quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end()});
  return o;
}

void xml_parse(const std::string& text) {
  pugi::xml_document doc;
  // parse_ws_pcdata keeps text nodes that hold only white space, which parse_default drops.
  doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                  pugi::encoding_utf8);
  benchmark::DoNotOptimize(doc.first_child());
}

// Members are initialised in the order declared, and each of blob, face and font is made from the
// one before, so that order must stay.
struct Shaper {
  void shape_rows() {
    for (const Row& row : rows()) {
      const int scale = static_cast<int>(text_base::to_16_16(row.size));
      // Row sizes differ and the font is shared, so the scale is set before each shaping call.
      hb_font_set_scale(font.get(), scale, scale);
      // Drops the previous row's glyphs and segment properties but keeps the memory for reuse.
      hb_buffer_clear_contents(buffer.get());
      hb_buffer_add_utf8(buffer.get(), row.text.data(), static_cast<int>(row.text.size()), 0, -1);
      // Has to follow the adding of the text, from which it guesses script and direction.
      hb_buffer_guess_segment_properties(buffer.get());
      hb_shape(font.get(), buffer.get(), nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buffer.get()));
    }
  }
  // The blob refers to the embedded font without copying it.
  text_base::Handle<hb_blob_t, hb_blob_destroy> blob{
      hb_blob_create(reinterpret_cast<const char*>(quillfern_paint::ROBOTO.data()),
                     static_cast<unsigned>(quillfern_paint::ROBOTO.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr)};
  text_base::Handle<hb_face_t, hb_face_destroy> face{hb_face_create(blob.get(), 0)};
  text_base::Handle<hb_font_t, hb_font_destroy> font{hb_font_create(face.get())};
  text_base::Handle<hb_buffer_t, hb_buffer_destroy> buffer{hb_buffer_create()};
};

void BM_bare_xml_parse(benchmark::State& state) {
  for (auto _ : state) xml_parse(document());
}
BENCHMARK(BM_bare_xml_parse)->Unit(benchmark::kMillisecond);

void BM_bare_shape_rows(benchmark::State& state) {
  Shaper shaper;
  for (auto _ : state) shaper.shape_rows();
}
BENCHMARK(BM_bare_shape_rows)->Unit(benchmark::kMillisecond);

// The bare work together: the floor that the reader is compared with.
void BM_bare_work(benchmark::State& state) {
  // Made outside the loop, so setting up the font is not timed.
  Shaper shaper;
  for (auto _ : state) {
    xml_parse(document());
    shaper.shape_rows();
  }
}
BENCHMARK(BM_bare_work)->Unit(benchmark::kMillisecond);

void BM_svg_reader_parse(benchmark::State& state) {
  // Built once, so this run leaves out the font copy and its loading.
  const svg_reader::Options o = options();
  for (auto _ : state) {
    svg_reader::ParseResult result = svg_reader::parse(document(), o);
    if (!result) state.SkipWithError(result.error().to_string().c_str());
    benchmark::DoNotOptimize(&result);
  }
}
BENCHMARK(BM_svg_reader_parse)->Unit(benchmark::kMillisecond);

// As the read-back runs it: fresh options with a copy of the font for every document.
void BM_svg_reader_with_fresh_options(benchmark::State& state) {
  for (auto _ : state) {
    // Inside the loop on purpose: the gap to BM_svg_reader_parse is the cost of building and
    // freeing the options.
    const svg_reader::Options o = options();
    svg_reader::ParseResult result = svg_reader::parse(document(), o);
    benchmark::DoNotOptimize(&result);
  }
}
BENCHMARK(BM_svg_reader_with_fresh_options)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
