#pragma once
// The painter's text layout engine: font setup, font set, passes, layout into lines of positioned
// glyphs, and drawing of laid-out text through a glyph texture into a grey image.
//
// How a caller uses it, operation by operation:
//
//   Operation                         | Call
//   ----------------------------------+--------------------------------------------------------
//   Empty font setup                  | FontSetup{} (or FontSetup::empty())
//   Font entry from fixed bytes       | FontEntry::from_static(bytes)   (face 0, FontAdjust{})
//   Add the entry, set the family     | setup.entries["roboto"] = entry;
//                                     | setup.families[Family::Proportional] = {"roboto"};
//   Build the font set                | FontSet fonts(options, std::move(setup));
//   Start a pass                      | fonts.begin_pass(options);
//   Lay out                           | std::shared_ptr<const Block> block =
//                                     |     fonts.layout(std::move(request), true, pixels_per_point);
//   Read the result                   | block->lines[i].{x, y, width, height, glyphs};
//                                     | glyphs[j].{chr, x, baseline_y, advance}
//   Or take the lines one by one      | fonts.lay_out_lines(request, pixels_per_point, sink);
//                                     | sink.line(line) gets line.{x, y, width, height,
//                                     | baseline_y, glyphs}; glyphs[j].{chr, x, advance}
//   Draw (optional)                   | fonts.draw(*block, origin, image);
//
// Design:
// - Units. Requests and results are in points. `pixels_per_point` only tells the engine which
//   display it lays out for: fonts are sized at size x pixels per point device pixels, and glyph
//   positions are snapped to that device pixel grid (so every x is a multiple of 1 / pixels per
//   point). With hinting on, advances are the hinted whole-pixel advances.
// - One glyph per Unicode scalar value. The engine never forms ligatures or other substitutions:
//   "office" gives six glyphs. A character missing from the first font of the family comes from
//   the next font of the family's list; when no font has it, the replacement glyph (U+FFFD, else
//   '?', else the font's glyph 0) is used, still one glyph carrying the original character.
// - Default-ignorable characters (Unicode's Default_Ignorable_Code_Point: zero-width space and
//   joiners, word joiner, variation selectors, the byte order mark, tags, ...) that no font of
//   the family has are hidden, as text engines do: their glyph keeps its character and its place
//   in the line but has no advance, no kerning with its neighbours and nothing to draw
//   (`entry_index` NO_ENTRY); like white space and C0 controls they put no ink on a line for
//   wrapping and alignment. One that a font has keeps that font's glyph. Worked example at
//   15 pt, 1 pixel per point: U+2708 (airplane) + U+FE0F (emoji presentation) + "a" gives the
//   replacement glyph for the airplane at 0 (15 wide), the variation selector at 15 with
//   advance 0, and "a" at 15, not 30.
// - Kerning is the pair adjustment of the font's GPOS (or legacy kern) data between adjacent
//   glyphs of the same face, and nothing else: mark attachment and every other positioning is
//   left out, so a combining mark the font cannot compose with its base takes its own (usually
//   zero) advance and moves nothing. A glyph between two characters, a mark included, separates
//   them. Worked example at 14 pt, 1 pixel per point: "q" + U+0323 + "r" puts q at 0, the dot
//   below at 8 and r at 8 (q's advance), just as "qr" puts r at 8. Kerning is measured once per
//   pair and font and cached.
// - Line feeds. With `break_on_line_feed` (the default), a line feed ends its line and gives no
//   glyph; the line it ends has `ends_with_line_feed` set. Worked example: "ab\ncd\n" gives three
//   lines, "ab" and "cd" (both ending with a line feed) and an empty last line with no glyphs
//   but the font's height. Without `break_on_line_feed` a line feed is an ordinary white-space
//   glyph with the advance of a space. A tab advances by four spaces. Other C0 control
//   characters (such as the carriage return of "\r\n") are glyphs without ink or advance.
// - Wrapping. With a finite `max_width`, lines break at Unicode line-break opportunities (or at
//   every character boundary with `break_anywhere`). White space at a break stays at the end of
//   the line it ends and hangs: only the ink up to the last non-white-space glyph has to fit the
//   width, so a line's `width` (which includes the hanging spaces) may exceed `max_width`. A word
//   wider than the width gets a line of its own and is never split unless `break_anywhere` is
//   set. Worked example at a width that fits "hello world" but not "hello world again": the
//   lines are "hello world " (trailing space kept) and "again".
// - `max_rows` cuts the text after that many lines; the last kept line then ends with the
//   overflow character (when one is set), dropping as many of its glyphs as needed to fit it.
// - Vertical metrics. A format's row height is its `line_height` or the font's ascent - descent
//   + line gap at the size; a line is as high as its highest format (the first line at least
//   `first_row_min_height`). A glyph's baseline sits at its font's ascent below the top of its
//   format's box, and that box is placed at the top, centre or bottom of the line by the format's
//   `valign`. Baselines are snapped to the pixel grid; with `round_to_pixels` line heights and
//   widths and the block's size are rounded to the pixel grid as well.
// - Caches. Laid-out blocks are cached by everything that decides their layout (the whole
//   request and pixels per point). With paragraph caching allowed, a text with several
//   paragraphs (split at line feeds) is laid out and cached paragraph by paragraph and the
//   paragraphs are stacked. A cache entry that no layout asked for during a whole pass is
//   dropped when the next pass starts. Advances, kerning pairs and character lookups are cached
//   per font, device pixel size and variation for the life of the font set.
// - Glyph texture. Layout needs only metrics and never rasterises. `draw` rasterises a glyph the
//   first time it is drawn into one square texture no larger than `max_texture_side`, applying
//   the coverage rule. When the texture is full, the glyphs that do not fit are drawn straight
//   from a transient bitmap and the texture is cleared when the next pass starts; it never grows
//   past its largest side and drawing never fails.
// - Options. `begin_pass` compares its options with the font set's: equal options keep every
//   cache, different options rebuild the font set (caches and texture) with the new options.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace painter_text {

// ---------------------------------------------------------------- font setup

// Per-font adjustments. The defaults change nothing and make no hinting choice, so the font
// set's hinting option decides.
struct FontAdjust {
  float scale = 1.0f;                 // Multiplies the font size of this font.
  float y_offset_factor = 0.0f;       // Moves glyphs down by this fraction of the font size.
  float y_offset = 0.0f;              // Moves glyphs down by this many points.
  std::optional<bool> hinting;        // Overrides the font set's hinting option for this font.
  bool operator==(const FontAdjust&) const = default;
};

// One font file: its bytes, the face index inside it and the adjustments.
class FontEntry {
 public:
  // Refers to bytes that outlive every font set using them; they are never copied.
  static FontEntry from_static(std::span<const std::uint8_t> bytes, unsigned face_index = 0,
                               FontAdjust adjust = {});
  // Takes the bytes over; font sets share them.
  static FontEntry from_owned(std::vector<std::uint8_t> bytes, unsigned face_index = 0,
                              FontAdjust adjust = {});

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  unsigned face_index() const { return face_index_; }
  const FontAdjust& adjust() const { return adjust_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const std::vector<std::uint8_t>> owned_;
  unsigned face_index_ = 0;
  FontAdjust adjust_;
};

enum class Family { Proportional, Monospace };

// Named font entries and, for each family, the ordered list of entry names used as a fallback
// chain. Names not found among the entries are skipped.
struct FontSetup {
  std::map<std::string, FontEntry> entries;
  std::map<Family, std::vector<std::string>> families{{Family::Proportional, {}},
                                                      {Family::Monospace, {}}};
  // No entries, and empty proportional and monospace families.
  static FontSetup empty() { return {}; }
};

// ---------------------------------------------------------------- options

// How rasterised coverage c (0..1) becomes texture alpha.
struct CoverageRule {
  enum class Kind { Linear, Gamma, TwoMinusSquare };
  Kind kind = Kind::TwoMinusSquare;  // Linear: c; Gamma: c^gamma; TwoMinusSquare: 2c - c^2.
  float gamma = 1.0f;
  static CoverageRule linear() { return {Kind::Linear, 1.0f}; }
  static CoverageRule with_gamma(float gamma) { return {Kind::Gamma, gamma}; }
  static CoverageRule two_minus_square() { return {Kind::TwoMinusSquare, 1.0f}; }
  float apply(float coverage) const;
  bool operator==(const CoverageRule&) const = default;
};

struct EngineOptions {
  int max_texture_side = 2048;  // Largest side of the square glyph texture, in texels.
  CoverageRule coverage = CoverageRule::two_minus_square();
  bool hinting = true;
  // Leave one empty texel around every glyph in the texture, so that filtered sampling never
  // bleeds a neighbour in. Packing only: glyph positions do not depend on it.
  bool texture_gutter = true;
  bool operator==(const EngineOptions&) const = default;
};

// ---------------------------------------------------------------- layout request

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  static constexpr Rgba white() { return {255, 255, 255, 255}; }
  static constexpr Rgba transparent() { return {0, 0, 0, 0}; }
  bool operator==(const Rgba&) const = default;
};

struct Stroke {
  float width = 0.0f;  // Points.
  Rgba color = Rgba::transparent();
  bool visible() const { return width > 0.0f && color.a > 0; }
  bool operator==(const Stroke&) const = default;
};

enum class VAlign { Top, Center, Bottom };
enum class HAlign { Left, Center, Right };

// A font variation axis setting, e.g. {"wght", 700}.
struct Variation {
  std::array<char, 4> tag{};
  float value = 0.0f;
  static Variation of(const char (&tag)[5], float value) { return {{tag[0], tag[1], tag[2], tag[3]}, value}; }
  bool operator==(const Variation&) const = default;
};

struct Format {
  Family family = Family::Proportional;
  float size = 14.0f;                 // Points.
  float extra_letter_spacing = 0.0f;  // Points added after every glyph.
  std::optional<float> line_height;   // Points; none: the font's own.
  std::vector<Variation> variations;  // None: the font's default instance.
  bool italics = false;               // Slanted when drawn; positions are unchanged.
  Rgba color = Rgba::white();
  Rgba background = Rgba::transparent();
  float background_expand = 1.0f;     // Points by which the background grows on every side.
  Stroke underline;
  Stroke strikethrough;
  VAlign valign = VAlign::Bottom;
  bool operator==(const Format&) const = default;
};

// A format over the bytes [byte_begin, byte_end) of the text. Bytes that no run covers take the
// format of the run before them (or of the first run; of Format{} when there is no run).
struct FormatRun {
  float leading_space = 0.0f;  // Points before the run's first glyph.
  std::size_t byte_begin = 0;
  std::size_t byte_end = 0;
  Format format;
  bool operator==(const FormatRun&) const = default;
};

struct Wrapping {
  float max_width = std::numeric_limits<float>::infinity();  // Points.
  std::size_t max_rows = std::numeric_limits<std::size_t>::max();
  bool break_anywhere = false;
  std::optional<char32_t> overflow_character = U'\u2026';
  bool operator==(const Wrapping&) const = default;
};

struct LayoutRequest {
  std::string text;  // UTF-8; invalid bytes read as U+FFFD.
  std::vector<FormatRun> runs;
  Wrapping wrap;
  float first_row_min_height = 0.0f;
  bool break_on_line_feed = true;
  HAlign halign = HAlign::Left;
  bool justify = false;
  bool round_to_pixels = true;  // Snap line sizes and block bounds to the pixel grid.

  // One run over the whole text.
  static LayoutRequest single(std::string text, Format format, float max_width = std::numeric_limits<float>::infinity());
  bool operator==(const LayoutRequest&) const = default;
};

// ---------------------------------------------------------------- layout result

struct Glyph {
  static constexpr std::uint16_t NO_ENTRY = 0xffff;
  char32_t chr = 0;
  float x = 0.0f;           // Left of the glyph within its line, points.
  float baseline_y = 0.0f;  // Baseline within its line, points.
  float advance = 0.0f;     // Advance width, points.
  float height = 0.0f;      // Row height of its format, points.
  std::uint32_t run_index = 0;    // Index into the request's runs (0 when there are none).
  // Where the glyph comes from; only `FontSet::draw` needs these. NO_ENTRY: nothing to draw
  // (C0 controls, hidden default-ignorable characters, and every glyph of a family without a
  // usable font).
  std::uint32_t glyph_id = 0;
  std::uint16_t entry_index = NO_ENTRY;  // Index of the font entry (in name order).
  bool operator==(const Glyph&) const = default;
};

struct Line {
  float x = 0.0f;  // Top-left corner within the block, points.
  float y = 0.0f;
  float width = 0.0f;  // From the line's left to its last glyph's right edge.
  float height = 0.0f;
  bool ends_with_line_feed = false;
  std::vector<Glyph> glyphs;
  bool operator==(const Line&) const = default;
};

struct Block {
  std::shared_ptr<const LayoutRequest> request;
  float pixels_per_point = 1.0f;
  std::vector<Line> lines;  // Top to bottom.
  // Bounds of all lines (x below 0 when centred or right-aligned without a maximum width);
  // min_y is 0 and max_y the last line's bottom.
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
  bool elided = false;      // `max_rows` cut the text.
  std::size_t glyph_count() const;
};

// ---------------------------------------------------------------- lines without a block

// A glyph as FontSet::lay_out_lines hands it over: the character, x and advance its Glyph in a
// Block would have, and nothing else.
struct PlacedChar {
  char32_t chr = 0;
  float x = 0.0f;        // As Glyph::x.
  float advance = 0.0f;  // As Glyph::advance.
  bool operator==(const PlacedChar&) const = default;
};

// A line as FontSet::lay_out_lines hands it over: the values of its Line in a Block, and the
// baseline of its first glyph.
struct PlacedLine {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // As Line's.
  bool ends_with_line_feed = false;
  float baseline_y = 0.0f;  // The first glyph's Glyph::baseline_y; 0 when the line has none.
  std::span<const PlacedChar> glyphs;  // Valid during LineSink::line only.
};

// Takes the lines of a layout one by one (see FontSet::lay_out_lines).
class LineSink {
 public:
  // Called for every line, top to bottom.
  virtual void line(const PlacedLine& line) = 0;

 protected:
  ~LineSink() = default;
};

// ---------------------------------------------------------------- drawing

// An 8-bit grey image, row-major, `pixels[y * width + x]`; 0 is black.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  GreyImage() = default;
  GreyImage(int width, int height, std::uint8_t fill = 0);
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct TextureStats {
  int side = 0;             // Current side of the texture, texels (0 before the first glyph).
  std::size_t glyphs = 0;   // Glyphs held.
  std::size_t clears = 0;   // Times the texture was cleared because it was full.
  bool full = false;        // A glyph did not fit during this pass.
};

// ---------------------------------------------------------------- the font set

class FontSet {
 public:
  FontSet(EngineOptions options, FontSetup setup);
  ~FontSet();
  FontSet(FontSet&&) noexcept;
  FontSet& operator=(FontSet&&) noexcept;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  const EngineOptions& options() const;

  // Starts a pass. Equal options keep everything; different options rebuild the font set.
  // Drops cached blocks that no layout used during the pass that ends; clears a full texture.
  void begin_pass(const EngineOptions& options);

  // Lays the request out for a display of `pixels_per_point` (taken as 1 when not positive and
  // finite). With `paragraph_cache`, multi-paragraph texts are laid out and cached per paragraph
  // (ignored when `max_rows` is limited, since rows then depend on the paragraphs before).
  std::shared_ptr<const Block> layout(LayoutRequest request, bool paragraph_cache, float pixels_per_point);

  // Lays the request out as `layout` does, into `block`, past the block cache: the block is
  // neither looked for nor kept (only what the faces measured is), and `block.request` is left
  // empty. The lines and glyph lists that `block` held are reused, so a caller that lays many
  // texts out once each and keeps one block allocates little per text. To be drawn, the block
  // needs its request set.
  void lay_out_uncached(const LayoutRequest& request, float pixels_per_point, Block& block);

  // Lays the request out as lay_out_uncached does, but hands each line to `sink` as it is made
  // instead of keeping a block: for a caller that needs only the lines' characters, x and
  // advances, which it then spares the engine writing every glyph's whole record.
  void lay_out_lines(const LayoutRequest& request, float pixels_per_point, LineSink& sink);

  // Draws the block with its top-left corner at `origin` (points) into `image` at the block's
  // pixels per point: backgrounds, then glyphs through the glyph texture, then underlines and
  // strike-throughs. Grey = luminance of the colour, composited over the image with the alpha.
  void draw(const Block& block, std::array<float, 2> origin, GreyImage& image);

  TextureStats texture_stats() const;
  std::size_t cached_blocks() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace painter_text
