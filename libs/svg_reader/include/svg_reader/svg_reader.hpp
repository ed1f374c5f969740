#pragma once
// svg_reader: parses SVG text into a tree of groups, paths, images and text, and lays every text
// element out into positioned glyphs with HarfBuzz (shaping), ICU (bidi) and the fonts of an
// in-memory font database. Nothing named by a document is ever loaded: no files, no URLs, no
// `@font-face` sources, no image data.
//
// Usage:
//
//   svg_reader::Options options;
//   options.font_family = "Roboto";
//   options.fontdb.load_font_data(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
//   svg_reader::ParseResult result = svg_reader::parse(text, options);
//   if (!result) { print(result.error().to_string()); return; }
//   for (const svg_reader::Node& node : result.tree().root().children()) { ... }
//
// The tree does not refer to the options or to the text after `parse` returns.
//
// ---------------------------------------------------------------------------------------------
// Text layout rules (horizontal text; everything below is in the text element's user space)
// ---------------------------------------------------------------------------------------------
// 1. Characters. The character data of a `text` element and its nested `tspan`, `a` and
//    `textPath` elements is collected in document order; other child elements and elements with
//    `display: none` contribute nothing.
// 2. White space, per character, after the inherited `xml:space` attribute (a CSS `white-space`
//    declaration overrides it: `pre`, `pre-wrap` and `break-spaces` preserve, others collapse):
//    - default: tab, line feed and space are collapsible; a run of collapsible white space becomes
//      one space, even across element boundaries; collapsible space at the start and at the end of
//      the whole text element is removed.
//    - preserve: tab and line feed become a space each; nothing is removed or merged.
//    Worked examples (· is a kept space):
//      default  "\n  Hello \n  world  "          -> "Hello·world"
//      default  "a <tspan> b</tspan> c"           -> "a·b·c"
//      preserve "  a\tb\n"                        -> "··a·b·"
//      preserve "a··" then a default child " b"  -> "a···b" (preserved spaces never absorb the
//                                                     collapsible space after them)
// 3. Positioning attributes `x`, `y`, `dx`, `dy`, `rotate` are lists; the n-th value applies to the
//    n-th character left after white-space handling, counted in characters (Unicode scalar values,
//    so a character outside the BMP takes one value) from the element's first character. Example:
//    x="50 600" on two emoji puts the first at 50 and the second at 600. Values of a nested
//    element override those of its ancestors for the nested element's own characters. `rotate`'s
//    last value repeats for the rest of the element's characters; the other lists end where their
//    values end. A list with an invalid entry (including NaN and overflowing numbers) is ignored
//    whole.
// 4. Text chunks: the first character and every character with an absolute `x` or `y` start a new
//    chunk. Each chunk is reordered (bidi, paragraph direction from the `text` element's
//    `direction`) and shaped on its own, so nothing joins across a chunk boundary.
// 5. Fonts: `font-family` is tried family by family, then Options::font_family, then any face of
//    the database, matched by weight, style and stretch the CSS way; a variable face gets its
//    `wght` and `wdth` axes set to the requested weight and stretch. A character that the chosen
//    face does not map is taken from the next family that does (per-character fallback).
// 6. Shaping: HarfBuzz, unhinted, kerning and ligatures on (ligatures off while `letter-spacing`
//    is not 0, or with `font-variant-ligatures: none`; kerning off with `font-kerning: none`).
//    A glyph cluster is a typographic character: its glyphs are placed together, and its text is
//    all of its source characters (a ligature "fi" is one glyph whose text is "fi"; which of its
//    glyphs carries the text: rule 11). Within one parse, shaping results are reused for text
//    that recurs, also word by word where the font's tables show that words shape alike on
//    their own (shape_cache.hpp among the sources); the glyphs are always those of shaping the item anew.
// 7. Advances: each cluster advances by its glyph advances plus `letter-spacing`, plus
//    `word-spacing` for each space (U+0020, U+00A0) in it.
// 8. `textLength`, innermost element first, over the element's units: each of its own clusters is
//    a unit, and so is each nested element with a `textLength` of its own that is not inside
//    another such nested element (all its clusters together, already laid out to its own length).
//    Natural width w = rightmost advance end - leftmost cluster start over all the element's
//    clusters, n = number of units, units taken left to right by their leftmost cluster start:
//    - `spacing` (default): the unit k places (0-based) moves right by
//      k * (textLength - w) / (n - 1); with n < 2 nothing changes. Example: "abc" at x=10, natural
//      width 20, textLength=30: gaps grow by 5, "a" starts at 10 and "c" ends at 40.
//    - `spacingAndGlyphs`: the element's own clusters (positions and glyphs) are scaled
//      horizontally about the leftmost start by s = (textLength - D) / (w - D), D being the total
//      width of its nested units; a nested unit keeps its width and stands where the scaled text
//      before it ends. Without nested units s = textLength / w; when w - D is not positive or
//      textLength < D, nothing changes.
//    Text after the element moves by the change in width. Worked example, every letter 10 wide:
//      <text x="10" textLength="200">ab<tspan textLength="50">cd</tspan>ef</text>
//      first the tspan: "cd" is 20 wide and its one gap grows by 30: c at 30, d at 70 (ending at
//      80); "ef" follows by 30: e at 80, f at 90, ending at 100, so the text has w = 90.
//      - spacing: units a, b, "cd", e, f, gaps growing by (200 - 90) / 4 = 27.5: a 10, b 37.5,
//        c 85, d 125, e 162.5, f 200 (ending at 210); "cd" is still 50 wide (85 to 135).
//      - spacingAndGlyphs on both: the tspan scales by 2.5 (c 30, d 55, ending at 80; e 80, f 90);
//        then D = 50 and s = (200 - 50) / (90 - 50) = 3.75: a 10, b 47.5, "cd" moves to 85 (c 85,
//        d 110, still 50 wide), e 135, f 172.5, ending at 210.
//    The later characters of a cluster (the "i" of a ligature "fi") stand one gap further on than
//    the cluster itself (own clusters only: a nested unit moves whole); they have no advance of
//    their own, but their position counts in the chunk's extent for rule 9. Example: "filter" at
//    x=20 squeezed by gaps of -0.5: the "i" of "fi" stands at 19.5, so the chunk's left edge is
//    19.5 and a start anchor moves the whole chunk right by 0.5 ("fi" at 20.5).
// 9. Position of a chunk: its x is the absolute x of its first character, or where the previous
//    chunk ended; its y the absolute y, or the previous y. `dx` accumulates over the chunk's
//    characters in logical order, `dy` over the whole text. `text-anchor` of the chunk's first
//    character then shifts the chunk: with direction ltr, start puts its left edge at x, middle its
//    centre, end its right edge; with rtl, start puts the right edge at x and end the left edge.
// 10. A glyph's transform is: the text element's absolute transform, then the cluster's position
//    and its `rotate` angle, then the horizontal scale of `spacingAndGlyphs`, then the glyph's own
//    offset within its cluster, then font units to user units (size / units per em, y flipped). So
//    applying it to a point of the glyph outline in font units gives document coordinates, and its
//    translation (e, f) is the glyph origin on the baseline in document coordinates. Layout runs in
//    doubles; the stored transform is rounded to 32-bit floats.
// 11. Order and spans: the glyphs of one text element come in chunk order and, within a chunk, in
//    the character order of their clusters (logical order), whichever way the text is drawn; a
//    cluster's own glyphs come left to right. Only the order follows the characters: every glyph
//    is drawn where rules 4 to 10 place it. A cluster's text goes on its last glyph and the
//    glyphs before it carry "", so counting the characters of the glyph texts before a glyph gives
//    the index of the first character of the glyph's own cluster. Worked examples, each glyph as
//    index:text, then @ where it is drawn (0 leftmost):
//      "دجلة" (U+062F U+062C U+0644 U+0629, right to left):
//          0:"د" @3, 1:"ج" @2, 2:"ل" @1, 3:"ة" @0
//      "ab دج cd" (a right-to-left run in left-to-right text):
//          0:"a" @0, 1:"b" @1, 2:" " @2, 3:"د" @4, 4:"ج" @3, 5:" " @5, 6:"c" @6, 7:"d" @7
//      "गाx" (U+0917 U+093E, one cluster of two glyphs, then x):
//          0:"" @0, 0:"गा" @1, 2:"x" @2
//      "x\u0301y" (the font has no glyph for x with an acute: one cluster of a base and a mark):
//          0:"" (the x), 0:"x\u0301" (the mark), 2:"y"
//      "fine" (a ligature counts once):
//          0:"fi" @0, 2:"n" @1, 3:"e" @2
//    A span is a run of these glyphs from one element and one chunk with one font and size.
// ---------------------------------------------------------------------------------------------

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace svg_reader {

// A 2x3 affine transform mapping (x, y) to (a*x + c*y + e, b*x + d*y + f).
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Transform translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform rotate(double degrees);
  // this * other: `other` is applied first, then this. Defined here so that it inlines: the text
  // layout composes one per glyph, and a call would pass both transforms through memory, where
  // the loads wait for the stores just made (store forwarding).
  Transform operator*(const Transform& o) const {
    return {a * o.a + c * o.b,     b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d,     a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  bool operator==(const Transform&) const = default;
};

enum class FontStyle { Normal, Italic, Oblique };

// An axis of a variable face, in the axis' own units.
struct AxisRange {
  double min = 0, def = 0, max = 0;
  bool operator==(const AxisRange&) const = default;
};

// One face registered in a FontDatabase.
struct FaceInfo {
  std::string family;            // the typographic family name, else the family name
  std::string post_script_name;  // may be empty
  int weight = 400;              // OS/2 weight class (the axis default for variable faces)
  FontStyle style = FontStyle::Normal;
  double stretch = 100;  // percent of normal width
  std::optional<AxisRange> weight_axis;  // `wght` of a variable face
  std::optional<AxisRange> width_axis;   // `wdth` of a variable face
  std::size_t source = 0;                // which load_font_data call it came from
  unsigned index = 0;                    // face index inside that data
  unsigned units_per_em = 1000;
  bool operator==(const FaceInfo&) const = default;
};

// A resolved face with the variation values to apply (only meaningful for variable faces).
struct FontMatch {
  std::size_t face = 0;  // index into FontDatabase::faces()
  double weight = 400;
  double stretch = 100;
  bool operator==(const FontMatch&) const = default;
};

class FontDatabase {
 public:
  // Registers every face found in the data (a font file or a collection) and returns how many.
  // Data that holds no usable scalable face registers nothing.
  std::size_t load_font_data(std::vector<std::uint8_t> data);

  const std::vector<FaceInfo>& faces() const { return faces_; }
  std::span<const std::uint8_t> source_data(std::size_t source) const;

  // The best face of `family` (compared case-insensitively) for the wanted weight (1..1000),
  // style and stretch (percent), following the CSS font matching order: stretch, then style,
  // then weight. Empty when no face has that family.
  std::optional<FontMatch> query(std::string_view family, double weight, FontStyle style,
                                 double stretch) const;

 private:
  std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> sources_;
  std::vector<FaceInfo> faces_;
};

struct Options {
  std::string font_family = "Times New Roman";  // for text whose families all fail to resolve
  double font_size = 12;                         // the `medium` font size, in user units
  FontDatabase fontdb;
};

struct Node;

struct Group {
  std::string id;
  Transform transform;  // absolute: user space of this group to document coordinates
  std::vector<Node> nodes;
  const std::vector<Node>& children() const { return nodes; }
};

struct PathSegment {
  enum class Kind { MoveTo, LineTo, CubicTo, Close };
  Kind kind = Kind::MoveTo;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // control points (CubicTo only)
  double x = 0, y = 0;                    // end point
  bool operator==(const PathSegment&) const = default;
};

// Every basic shape and `path` element becomes a Path with absolute segments in its user space.
struct Path {
  std::string id;
  Transform transform;
  std::vector<PathSegment> segments;
};

// An `image` element. Its reference is kept as text, never fetched or decoded.
struct Image {
  std::string id;
  Transform transform;
  double x = 0, y = 0, width = 0, height = 0;
  std::string href;
};

// The text of a glyph (rule 11): a few bytes of UTF-8, one character mostly, kept in the object
// up to LOCAL bytes and on the heap beyond (a base with many marks). Reads as a string_view.
//
// Speed only: a document has a hundred thousand glyphs, and a short text is copied as its 16
// bytes and freed with nothing to free; a std::string would make each glyph record 16 bytes
// larger and its copies and destruction calls into the library.
class GlyphText {
 public:
  static constexpr std::size_t LOCAL = 15;

  GlyphText() = default;
  // From any string, as a std::string is from a literal.
  template <class String>
    requires std::is_convertible_v<const String&, std::string_view> && (!std::is_same_v<String, GlyphText>)
  GlyphText(const String& text) {
    assign(text);
  }
  GlyphText(const GlyphText& other) : local_(other.local_), size_(other.size_) {
    if (size_ == ON_HEAP) copy_heap();
  }
  GlyphText(GlyphText&& other) noexcept : local_(other.local_), size_(other.size_) { other.size_ = 0; }
  GlyphText& operator=(const GlyphText& other) {
    if (size_ != ON_HEAP && other.size_ != ON_HEAP) {
      local_ = other.local_;
      size_ = other.size_;
    } else if (this != &other) {
      assign(other.view());
    }
    return *this;
  }
  GlyphText& operator=(GlyphText&& other) noexcept {
    if (this != &other) {
      if (size_ == ON_HEAP) drop_heap();
      local_ = other.local_;
      size_ = other.size_;
      other.size_ = 0;
    }
    return *this;
  }
  ~GlyphText() {
    if (size_ == ON_HEAP) drop_heap();
  }

  // Replaces the text with a copy of `text`.
  void assign(std::string_view text);
  // Appends a byte: the reader writes a cluster's text with text_base::utf8::append.
  void push_back(char byte) {
    if (size_ < LOCAL) {
      local_[size_++] = byte;
    } else {
      push_back_beyond_local(byte);
    }
  }

  std::string_view view() const { return size_ == ON_HEAP ? heap_view() : std::string_view(local_.data(), size_); }
  operator std::string_view() const { return view(); }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return view().size(); }

  // With another glyph text or any string ("a" == glyph.text).
  friend bool operator==(const GlyphText& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr std::uint8_t ON_HEAP = 0xFF;

  // For a text on the heap, local_ holds the address of its std::string.
  std::string_view heap_view() const;
  void copy_heap();  // gives a copy the std::string of its own
  void drop_heap();  // frees the std::string and leaves the text empty
  void push_back_beyond_local(char byte);

  std::array<char, LOCAL> local_{};  // the bytes, or the address of the heap text
  std::uint8_t size_ = 0;            // how many bytes local_ holds, or ON_HEAP
};

struct PositionedGlyph {
  // The source characters of the glyph's cluster on its last glyph, empty on the glyphs before
  // it (rule 11).
  GlyphText text;
  // The placement transform a, b, c, d, e, f in 32-bit floats, the precision of every position in
  // this system; it keeps the glyph record small for documents with a hundred thousand glyphs.
  std::array<float, 6> placement{1, 0, 0, 1, 0, 0};
  std::uint32_t glyph_id = 0;
  // How far the pen moves along the baseline for this glyph, in document units, as laid out: the
  // shaper's advance at the font size (kerning included) times the `spacingAndGlyphs` scale
  // (rule 8). The cluster's letter-spacing and word-spacing (rule 7) are added to its last glyph,
  // so the advances of a cluster's glyphs sum to the cluster's advance; the gaps that `textLength`
  // `spacing` adds belong to no glyph. The text element's transform scales it (by the length of
  // the transform's image of the unit vector along x). Example, left-to-right text in a text
  // element without transform, letter-spacing 3: "ab" gives "a" its advance plus 3 and "b"
  // starts where that ends; "गा" (two glyphs) starts at the first glyph's e and ends the sum of
  // both advances further on. (A glyph's e is where its cluster starts plus the glyph's own
  // offset from the shaper, which only marks and the like have.)
  float advance = 0;

  Transform transform() const {
    return {placement[0], placement[1], placement[2], placement[3], placement[4], placement[5]};
  }
  bool operator==(const PositionedGlyph&) const = default;
};

struct Span {
  FontMatch font;
  double font_size = 0;
  std::vector<PositionedGlyph> glyphs;
  const std::vector<PositionedGlyph>& positioned_glyphs() const { return glyphs; }
};

struct Text {
  std::string id;
  Transform transform;  // absolute transform of the text element
  std::vector<Span> spans;
  const std::vector<Span>& layouted() const { return spans; }
};

enum class NodeKind { Group, Path, Image, Text };

struct Node {
  std::variant<Group, Path, Image, Text> value;

  NodeKind kind() const { return static_cast<NodeKind>(value.index()); }
  const Group* group() const { return std::get_if<Group>(&value); }
  const Path* path() const { return std::get_if<Path>(&value); }
  const Image* image() const { return std::get_if<Image>(&value); }
  const Text* text() const { return std::get_if<Text>(&value); }
};

class Tree {
 public:
  const Group& root() const { return root_; }
  double width() const { return width_; }
  double height() const { return height_; }

 private:
  friend class TreeBuilder;
  Group root_;
  double width_ = 0, height_ = 0;
};

// Why a document could not be read, with the position (1-based line and column, the column
// counted in characters) where the problem was found.
struct Error {
  enum class Kind { MalformedXml, NotSvg, TooDeep };
  Kind kind = Kind::MalformedXml;
  std::size_t line = 1;
  std::size_t column = 1;
  std::string message;  // for MalformedXml, the XML parser's description

  // One line, e.g. "malformed XML at line 3, column 7: Start-end tags mismatch".
  std::string to_string() const;
  bool operator==(const Error&) const = default;
};

class ParseResult {
 public:
  explicit ParseResult(Tree tree) : value_(std::move(tree)) {}
  explicit ParseResult(Error error) : value_(std::move(error)) {}

  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const Tree& tree() const& { return std::get<Tree>(value_); }
  Tree&& tree() && { return std::get<Tree>(std::move(value_)); }
  const Error& error() const { return std::get<Error>(value_); }

 private:
  std::variant<Tree, Error> value_;
};

// Nested elements deeper than this make the document an error (Error::Kind::TooDeep).
inline constexpr int MAX_DEPTH = 256;

// Parses and lays out a whole document. Never throws; out of memory aside.
ParseResult parse(std::string_view text, const Options& options);

}  // namespace svg_reader
