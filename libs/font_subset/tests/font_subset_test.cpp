// The subset lays text out as the whole font does: the same text, laid out by svg_reader once
// with the whole font and once with its subset, puts every glyph at the same place with the same
// advance and forms the same clusters. Also: the subset keeps the face's names, and the failures.

#include <gtest/gtest.h>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "font_subset/font_subset.hpp"
#include "quillfern_paint/font.hpp"
#include "svg_reader/svg_reader.hpp"
#include "text_base/handle.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using HbBlob = text_base::Handle<hb_blob_t, hb_blob_destroy>;
using HbFace = text_base::Handle<hb_face_t, hb_face_destroy>;
using HbFont = text_base::Handle<hb_font_t, hb_font_destroy>;

constexpr double TOLERANCE = 0.001;  // px

// A font of the tests: the embedded Roboto, or a file of a Debian package.
struct FontFile {
  const char* path = nullptr;  // null: the embedded Roboto
  const char* package = nullptr;
};
constexpr FontFile ROBOTO{};
constexpr FontFile DEJAVU{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"};
constexpr FontFile DEJAVU_BOLD{"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core"};
constexpr FontFile NOTO_ARABIC{"/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", "fonts-noto-core"};

// The font's bytes, or nothing when its package is not installed.
std::optional<Bytes> load(const FontFile& font) {
  if (font.path == nullptr) return Bytes(quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end());
  std::ifstream in(font.path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string skip_message(const FontFile& font) {
  return std::string(font.path) + " is not installed (" + font.package + ")";
}

// A face of the font's bytes, which it reads in place.
HbFace face_of(const Bytes& font, unsigned face_index = 0) {
  const HbBlob blob(hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  return HbFace(hb_face_create(blob.get(), face_index));
}

// A glyph as laid out. The subset renumbers glyphs, so a glyph is told by its outline's bounds in
// font units at the default instance instead of its id.
struct Glyph {
  std::string text;
  double x = 0, y = 0, advance = 0;
  bool notdef = false;
  std::array<hb_position_t, 4> bounds{};
};

std::array<hb_position_t, 4> bounds(hb_font_t* font, std::uint32_t glyph_id) {
  hb_glyph_extents_t e{};
  hb_font_get_glyph_extents(font, glyph_id, &e);
  return {e.x_bearing, e.y_bearing, e.width, e.height};
}

// The glyphs of every text element of `body` laid out with `font` as the only font, whose face
// 0 becomes the fallback family.
std::vector<Glyph> lay_out(const Bytes& font, const std::string& body) {
  svg_reader::Options options;
  if (options.fontdb.load_font_data(font) == 0) {
    ADD_FAILURE() << "the font database takes no face from the font";
    return {};
  }
  options.font_family = options.fontdb.faces().front().family;
  const std::string document =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"400\">" + body + "</svg>";
  const svg_reader::ParseResult result = svg_reader::parse(document, options);
  if (!result) {
    ADD_FAILURE() << result.error().to_string();
    return {};
  }
  const HbFace face = face_of(font);
  const HbFont hb_font(hb_font_create(face.get()));
  std::vector<Glyph> glyphs;
  for (const svg_reader::Node& node : result.tree().root().children()) {
    if (const svg_reader::Text* text = node.text()) {
      for (const svg_reader::Span& span : text->layouted()) {
        for (const svg_reader::PositionedGlyph& glyph : span.positioned_glyphs()) {
          const svg_reader::Transform t = glyph.transform();
          glyphs.push_back({std::string(glyph.text), t.e, t.f, glyph.advance, glyph.glyph_id == 0,
                            bounds(hb_font.get(), glyph.glyph_id)});
        }
      }
    }
  }
  return glyphs;
}

// Every glyph of `subset` where `whole` has it, with the same cluster text.
void expect_same_layout(const std::vector<Glyph>& whole, const std::vector<Glyph>& subset) {
  ASSERT_EQ(whole.size(), subset.size()) << "glyph count";
  for (std::size_t i = 0; i < whole.size(); ++i) {
    SCOPED_TRACE("glyph " + std::to_string(i) + " \"" + whole[i].text + "\"");
    EXPECT_EQ(whole[i].text, subset[i].text);
    EXPECT_NEAR(whole[i].x, subset[i].x, TOLERANCE);
    EXPECT_NEAR(whole[i].y, subset[i].y, TOLERANCE);
    EXPECT_NEAR(whole[i].advance, subset[i].advance, TOLERANCE);
    EXPECT_EQ(whole[i].notdef, subset[i].notdef);
    EXPECT_EQ(whole[i].bounds, subset[i].bounds) << "another glyph";
  }
}

// The text of every element of `body`, one after another.
std::string text_of(const std::string& body) {
  std::string out;
  bool in_tag = false;
  for (const char c : body) {
    if (c == '<') in_tag = true;
    if (!in_tag) out += c;
    if (c == '>') in_tag = false;
  }
  return out;
}

struct LayoutCase {
  const char* name;
  FontFile font;
  std::string body;           // text elements
  std::string subset_text{};  // the text to subset to; empty: the body's own
  bool pin = false;
  std::string cluster{};    // a cluster of several characters the whole font forms, to show the case
                            // reaches what it is about; empty: none
  std::string font_text{};  // when not empty, the font is first cut to this text: a font that
                            // lacks a character
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

std::string text(const std::string& attributes, const std::string& content) {
  return "<text x=\"20\" y=\"100\" font-size=\"48\" " + attributes + ">" + content + "</text>";
}

class FontSubsetLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FontSubsetLayout, AsWithTheWholeFont) {
  const LayoutCase& c = GetParam();
  std::optional<Bytes> whole = load(c.font);
  if (!whole) GTEST_SKIP() << skip_message(c.font);
  if (!c.font_text.empty()) {
    font_subset::Result lacking = font_subset::subset(*whole, 0, c.font_text);
    ASSERT_TRUE(lacking.ok()) << lacking.error;
    whole = std::move(lacking.bytes);
  }
  font_subset::Options options;
  options.pin_axes_to_default = c.pin;
  const font_subset::Result cut =
      font_subset::subset(*whole, 0, c.subset_text.empty() ? text_of(c.body) : c.subset_text, options);
  ASSERT_TRUE(cut.ok()) << cut.error;
  if (c.font_text.empty()) {
    EXPECT_LT(cut.bytes.size(), whole->size());
  }

  const std::vector<Glyph> with_whole = lay_out(*whole, c.body);
  ASSERT_FALSE(with_whole.empty());
  for (const Glyph& glyph : with_whole) EXPECT_FALSE(glyph.notdef) << "the whole font lacks \"" << glyph.text << "\"";
  if (!c.cluster.empty()) {
    EXPECT_TRUE(std::any_of(with_whole.begin(), with_whole.end(), [&](const Glyph& g) { return g.text == c.cluster; }))
        << "the whole font forms no cluster \"" << c.cluster << "\"";
  }
  expect_same_layout(with_whole, lay_out(cut.bytes, c.body));
}

const std::string ARABIC_WORDS = "مرحبا بالعالم";
const std::string LAM_ALEF = "لا سلام";
const std::string HARAKAT = "بِسْمِ اللَّهِ";

INSTANTIATE_TEST_SUITE_P(
    Cases, FontSubsetLayout,
    ::testing::Values(
        LayoutCase{
            .name = "roboto_ligatures", .font = ROBOTO, .body = text("", "office ffi affinity"), .cluster = "ffi"},
        LayoutCase{.name = "roboto_kerning", .font = ROBOTO, .body = text("", "AVAV To Ty Wa Yo")},
        // Kerning classes renumbered for other glyph sets: a pair with nothing else, and pairs
        // among many characters more.
        LayoutCase{.name = "roboto_kerning_pair_alone", .font = ROBOTO, .body = text("", "To")},
        LayoutCase{.name = "roboto_kerning_pairs_among_others",
                   .font = ROBOTO,
                   .body = text("", "AVAV To"),
                   .subset_text = "AVTo abcdefghijklmnopqrstuvwxyz BCDEFGHIJKLMNOPQRSUWXYZ 0123456789 ÀÉÎõüß€°"},
        // Marks, composed where the font has the composed character (o with a circumflex and
        // an acute in two steps); and a precomposed character taken apart so that a dot below
        // goes first, with nothing else to bring its acute.
        LayoutCase{.name = "roboto_marks",
                   .font = ROBOTO,
                   .body = text("", "e\u0301 E\u0301 a\u0300\u0323 n\u0303 o\u0302\u0301")},
        LayoutCase{.name = "roboto_marks_reordered", .font = ROBOTO, .body = text("", "é\u0323 ô\u0323")},
        // Instances of the variable font, the axes kept; and its default instance, pinned.
        LayoutCase{.name = "roboto_bold",
                   .font = ROBOTO,
                   .body = text("font-weight=\"700\"", "office AVAV To e\u0301"),
                   .cluster = "ffi"},
        LayoutCase{.name = "roboto_condensed",
                   .font = ROBOTO,
                   .body = text("font-stretch=\"condensed\"", "office AVAV To e\u0301"),
                   .cluster = "ffi"},
        LayoutCase{.name = "roboto_light_semi_condensed",
                   .font = ROBOTO,
                   .body = text("font-weight=\"300\" font-stretch=\"semi-condensed\"", "Waffle Typo"),
                   .cluster = "ffl"},
        LayoutCase{.name = "roboto_pinned",
                   .font = ROBOTO,
                   .body = text("", "office AVAV To e\u0301 Waffle"),
                   .pin = true,
                   .cluster = "ffi"},
        LayoutCase{.name = "dejavu_latin",
                   .font = DEJAVU,
                   .body = text("", "office AVAV To Ty e\u0301 o\u0308\u0304"),
                   .cluster = "ffi"},
        LayoutCase{.name = "dejavu_marks_reordered", .font = DEJAVU, .body = text("", "é\u0323 ô\u0323")},
        LayoutCase{.name = "dejavu_taken_apart_where_the_font_lacks_it",
                   .font = DEJAVU,
                   .body = text("", "é"),
                   .font_text = "e \u0301"},
        LayoutCase{.name = "dejavu_arabic_words", .font = DEJAVU, .body = text("", ARABIC_WORDS)},
        LayoutCase{.name = "dejavu_lam_alef", .font = DEJAVU, .body = text("", LAM_ALEF), .cluster = "لا"},
        LayoutCase{.name = "dejavu_harakat", .font = DEJAVU, .body = text("", HARAKAT)},
        LayoutCase{.name = "noto_arabic_words", .font = NOTO_ARABIC, .body = text("", ARABIC_WORDS)},
        LayoutCase{.name = "noto_lam_alef", .font = NOTO_ARABIC, .body = text("", LAM_ALEF), .cluster = "لا"},
        LayoutCase{.name = "noto_harakat", .font = NOTO_ARABIC, .body = text("", HARAKAT)},
        // Characters the shaper draws with the glyph of another: a mirrored bracket in
        // right-to-left text, a space the font lacks, an invisible joiner, a non-breaking hyphen
        // in a font without one.
        LayoutCase{.name = "dejavu_mirrored_bracket", .font = DEJAVU, .body = text("", "مرحبا (بالعالم")},
        LayoutCase{.name = "roboto_narrow_space", .font = ROBOTO, .body = text("", "1\u202F000")},
        LayoutCase{.name = "roboto_joiner", .font = ROBOTO, .body = text("", "a\u200Db")},
        LayoutCase{.name = "dejavu_non_breaking_hyphen",
                   .font = DEJAVU,
                   .body = text("", "a\u2011b"),
                   .font_text = "ab\u2010"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The font without one of its tables.
Bytes without_table(const Bytes& font, hb_tag_t dropped) {
  const HbFace face = face_of(font);
  const HbFace builder(hb_face_builder_create());
  std::array<hb_tag_t, 64> tags{};
  unsigned count = tags.size();
  hb_face_get_table_tags(face.get(), 0, &count, tags.data());
  for (unsigned i = 0; i < count; ++i) {
    if (tags[i] == dropped) continue;
    const HbBlob table(hb_face_reference_table(face.get(), tags[i]));
    hb_face_builder_add_table(builder.get(), tags[i], table.get());
  }
  const HbBlob out(hb_face_reference_blob(builder.get()));
  unsigned length = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(out.get(), &length));
  return Bytes(data, data + length);
}

// A font without GPOS kerns with its 'kern' table, which the subsetter cannot renumber: the
// subset keeps the glyph ids and the table.
TEST(FontSubset, KeepsTheKernTableWhereTheFontKernsWithIt) {
  const std::optional<Bytes> dejavu = load(DEJAVU);
  if (!dejavu) GTEST_SKIP() << skip_message(DEJAVU);
  const Bytes whole = without_table(*dejavu, HB_TAG('G', 'P', 'O', 'S'));
  const std::string kerned = text("", "AVAV To Ty");
  const std::vector<Glyph> with_whole = lay_out(whole, kerned);
  const std::vector<Glyph> unkerned = lay_out(whole, text("font-kerning=\"none\"", "AVAV To Ty"));
  ASSERT_EQ(with_whole.size(), unkerned.size());
  EXPECT_LT(with_whole[0].advance, unkerned[0].advance) << "the font without GPOS does not kern";

  const font_subset::Result cut = font_subset::subset(whole, 0, "AVAV To Ty");
  ASSERT_TRUE(cut.ok()) << cut.error;
  EXPECT_LT(cut.bytes.size(), whole.size());
  expect_same_layout(with_whole, lay_out(cut.bytes, kerned));
}

// The glyphs of `text` shaped with HarfBuzz as a browser shapes a text of its own (told where the
// text starts and ends), with the features (comma-separated, "smcp,onum") turned on: per glyph
// its outline bounds and its advance, in font units.
std::vector<std::array<hb_position_t, 5>> shape_like_a_browser(const Bytes& font, const std::string& text,
                                                               const std::string& features = "") {
  const HbFace face = face_of(font);
  const HbFont hb_font(hb_font_create(face.get()));
  const text_base::Handle<hb_buffer_t, hb_buffer_destroy> buffer(hb_buffer_create());
  hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer.get());
  hb_buffer_set_flags(buffer.get(), static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
  std::vector<hb_feature_t> on;
  for (std::size_t at = 0; at < features.size();) {
    const std::size_t end = std::min(features.find(',', at), features.size());
    hb_feature_t feature{};
    if (hb_feature_from_string(features.data() + at, static_cast<int>(end - at), &feature)) on.push_back(feature);
    at = end + 1;
  }
  hb_shape(hb_font.get(), buffer.get(), on.data(), static_cast<unsigned>(on.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer.get(), &count);
  std::vector<std::array<hb_position_t, 5>> glyphs;
  for (unsigned i = 0; i < count; ++i) {
    const std::array<hb_position_t, 4> b = bounds(hb_font.get(), info[i].codepoint);
    glyphs.push_back({b[0], b[1], b[2], b[3], position[i].x_advance});
  }
  return glyphs;
}

// Features a browser turns on when a document asks for them (`font-variant`,
// `font-feature-settings`), with the glyphs only they reach.
// With all_features, the glyphs of features a document turns on keep their places too.
TEST(FontSubset, KeepsTheFeaturesTurnedOnByRequest) {
  struct Case {
    FontFile font;
    std::string text;
    std::string features;
  };
  for (const Case& c : {Case{ROBOTO, "Office 1234", "smcp"}, Case{ROBOTO, "Office 1234", "c2sc,onum"},
                        Case{ROBOTO, "agy 1/2", "ss01,ss02,ss03,frac"}, Case{DEJAVU, "Aa Ee", "salt"}}) {
    const std::optional<Bytes> whole = load(c.font);
    if (!whole) {
      std::cout << "skipped: " << skip_message(c.font) << "\n";
      continue;
    }
    font_subset::Options all;
    all.all_features = true;
    const font_subset::Result cut = font_subset::subset(*whole, 0, c.text, all);
    ASSERT_TRUE(cut.ok()) << cut.error;
    const auto with_whole = shape_like_a_browser(*whole, c.text, c.features);
    EXPECT_NE(with_whole, shape_like_a_browser(*whole, c.text)) << c.features << " changes nothing";
    EXPECT_EQ(shape_like_a_browser(cut.bytes, c.text, c.features), with_whole) << c.features;
    // Without all_features, what a shaper applies unasked still lays out as the whole font does.
    const font_subset::Result unasked = font_subset::subset(*whole, 0, c.text);
    ASSERT_TRUE(unasked.ok()) << unasked.error;
    EXPECT_EQ(shape_like_a_browser(unasked.bytes, c.text), shape_like_a_browser(*whole, c.text)) << c.features;
  }
}

// A browser's shaper, told where the text starts, puts a dotted circle before a mark there.
TEST(FontSubset, KeepsTheDottedCircleBeforeAMarkThatStartsAText) {
  const std::optional<Bytes> whole = load(DEJAVU);
  if (!whole) GTEST_SKIP() << skip_message(DEJAVU);
  const std::string text = "\u0301a";
  const font_subset::Result cut = font_subset::subset(*whole, 0, text);
  ASSERT_TRUE(cut.ok()) << cut.error;
  const auto with_whole = shape_like_a_browser(*whole, text);
  EXPECT_EQ(with_whole.size(), 3u) << "no dotted circle";
  EXPECT_EQ(shape_like_a_browser(cut.bytes, text), with_whole);
}

// What a reader's font database reads from a face, and every name record of the face.
struct FaceNames {
  svg_reader::FaceInfo info;
  std::vector<std::string> names;  // "id language: text"
  bool operator==(const FaceNames&) const = default;
};

FaceNames face_names(const Bytes& font, unsigned face_index) {
  FaceNames out;
  svg_reader::FontDatabase database;
  database.load_font_data(font);
  if (face_index < database.faces().size()) out.info = database.faces()[face_index];
  const HbFace face = face_of(font, face_index);
  unsigned count = 0;
  const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face.get(), &count);
  for (unsigned i = 0; i < count; ++i) {
    std::array<char, 4096> text{};
    unsigned length = text.size();
    hb_ot_name_get_utf8(face.get(), entries[i].name_id, entries[i].language, &length, text.data());
    out.names.push_back(std::to_string(entries[i].name_id) + " " + hb_language_to_string(entries[i].language) + ": " +
                        std::string(text.data(), length));
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const FaceNames& names) {
  out << names.info.family << " / " << names.info.post_script_name << " weight " << names.info.weight << " stretch "
      << names.info.stretch << (names.info.weight_axis ? " wght" : "") << (names.info.width_axis ? " wdth" : "");
  for (const std::string& name : names.names) out << "\n  " << name;
  return out;
}

// A reader finds a face by its family name: the subset reads as the whole face does (family,
// style, PostScript name, weight, width, axes, every name record), the axes aside when pinned.
TEST(FontSubset, KeepsTheFaceNames) {
  struct Case {
    FontFile font;
    bool pin;
  };
  for (const Case& c : {Case{ROBOTO, false}, Case{ROBOTO, true}, Case{DEJAVU_BOLD, false}, Case{NOTO_ARABIC, false}}) {
    const std::optional<Bytes> whole = load(c.font);
    if (!whole) {
      std::cout << "skipped: " << skip_message(c.font) << "\n";
      continue;
    }
    font_subset::Options options;
    options.pin_axes_to_default = c.pin;
    const font_subset::Result cut = font_subset::subset(*whole, 0, "Hamburgefonstiv", options);
    ASSERT_TRUE(cut.ok()) << cut.error;
    FaceNames expected = face_names(*whole, 0);
    ASSERT_FALSE(expected.info.family.empty());
    if (c.pin) {
      expected.info.weight_axis.reset();
      expected.info.width_axis.reset();
    }
    EXPECT_EQ(face_names(cut.bytes, 0), expected)
        << (c.font.path ? c.font.path : "Roboto") << (c.pin ? ", pinned" : "");
  }
}

// A collection of the given fonts, each face's tables copied after its table directory.
Bytes collection(const std::vector<Bytes>& fonts) {
  const auto read32 = [](const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
  };
  const auto write32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  Bytes out = {'t', 't', 'c', 'f', 0, 1, 0, 0};
  out.resize(12 + 4 * fonts.size());
  write32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    const Bytes& font = fonts[f];
    const std::size_t directory = out.size();
    write32(out, 12 + 4 * f, static_cast<std::uint32_t>(directory));
    const std::size_t tables = std::size_t{font[4]} << 8 | font[5];
    out.insert(out.end(), font.begin(), font.begin() + 12 + 16 * tables);
    for (std::size_t t = 0; t < tables; ++t) {
      const std::size_t record = directory + 12 + 16 * t;
      const std::uint32_t offset = read32(out, record + 8), length = read32(out, record + 12);
      out.resize((out.size() + 3) / 4 * 4);
      write32(out, record + 8, static_cast<std::uint32_t>(out.size()));
      out.insert(out.end(), font.begin() + offset, font.begin() + offset + length);
    }
  }
  return out;
}

TEST(FontSubset, CutsTheFaceOfACollectionItIsGiven) {
  const std::optional<Bytes> dejavu = load(DEJAVU);
  if (!dejavu) GTEST_SKIP() << skip_message(DEJAVU);
  const Bytes roboto(quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end());
  const Bytes fonts = collection({*dejavu, roboto});
  ASSERT_EQ(face_names(fonts, 1).info.family, "Roboto");
  for (unsigned face : {0u, 1u}) {
    const font_subset::Result cut = font_subset::subset(fonts, face, "office");
    ASSERT_TRUE(cut.ok()) << cut.error;
    FaceNames expected = face_names(face == 0 ? *dejavu : roboto, 0);
    EXPECT_EQ(face_names(cut.bytes, 0), expected) << "face " << face;
  }
  EXPECT_EQ(font_subset::subset(fonts, 2, "office").error, "face index 2 is out of range: the font holds 2 faces");
}

// A face taken out of a collection is a font of its own that reads and lays out as the face.
TEST(FontSubset, TakesAFaceOutOfACollectionWhole) {
  const std::optional<Bytes> dejavu = load(DEJAVU);
  if (!dejavu) GTEST_SKIP() << skip_message(DEJAVU);
  const Bytes roboto(quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end());
  const Bytes fonts = collection({*dejavu, roboto});
  for (unsigned face : {0u, 1u}) {
    const font_subset::Result alone = font_subset::extract_face(fonts, face);
    ASSERT_TRUE(alone.ok()) << alone.error;
    const Bytes& original = face == 0 ? *dejavu : roboto;
    EXPECT_EQ(face_names(alone.bytes, 0), face_names(original, 0)) << "face " << face;
    const std::string body = "<text x=\"10\" y=\"50\" font-size=\"40\">office AVAV \u0644\u0627</text>";
    const std::vector<Glyph> got = lay_out(alone.bytes, body);
    const std::vector<Glyph> expected = lay_out(original, body);
    ASSERT_EQ(got.size(), expected.size()) << "face " << face;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, expected[i].text) << "face " << face << " glyph " << i;
      EXPECT_EQ(got[i].x, expected[i].x) << "face " << face << " glyph " << i;
      EXPECT_EQ(got[i].advance, expected[i].advance) << "face " << face << " glyph " << i;
      EXPECT_EQ(got[i].bounds, expected[i].bounds) << "face " << face << " glyph " << i;
    }
  }
  EXPECT_EQ(font_subset::extract_face(fonts, 2).error, "face index 2 is out of range: the font holds 2 faces");
  EXPECT_EQ(font_subset::extract_face({}, 0).error, "not a font file or collection (0 bytes)");
}

TEST(FontSubset, SaysWhyThereIsNoSubset) {
  const Bytes roboto(quillfern_paint::ROBOTO.begin(), quillfern_paint::ROBOTO.end());
  const auto first = [&](std::size_t n) { return Bytes(roboto.begin(), roboto.begin() + static_cast<long>(n)); };
  const std::string hello = "hello, world";
  struct Case {
    const char* name;
    Bytes font;
    unsigned face_index;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"no bytes", {}, 0, "a", "not a font file or collection (0 bytes)"},
      {"text", Bytes(hello.begin(), hello.end()), 0, "a", "not a font file or collection (12 bytes)"},
      {"header alone", first(12), 0, "a", "not a font file or collection (12 bytes)"},
      {"table directory alone", first(400), 0, "a", "face 0 holds no glyphs"},
      {"tables cut short", first(1000), 0, "a", "the subsetter failed on face 0"},
      {"face index beyond the font", roboto, 1, "a", "face index 1 is out of range: the font holds 1 face"},
      // Not failures: characters the face does not map, bytes that are not UTF-8, no text.
      {"unmapped characters", roboto, 0, "a\u4E2D\U0001F600", ""},
      {"not UTF-8", roboto, 0, "a\xFF\xC0\xED\xA0\x80\xF4\x90\x80\x80\xCC", ""},
      {"no text", roboto, 0, "", ""},
  };
  for (const Case& c : cases) {
    const font_subset::Result result = font_subset::subset(c.font, c.face_index, c.text);
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.ok(), result.error.empty()) << c.name;
    EXPECT_EQ(result.bytes.empty(), !result.ok()) << c.name;
  }
}

}  // namespace
