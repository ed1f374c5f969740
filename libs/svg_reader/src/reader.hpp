#pragma once
// The reader's private parts: computed styles, the per-parse font and shaping state, and the
// parse context shared by the tree builder and the text layout.

#include <hb.h>
#include <pugixml.hpp>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "css.hpp"
#include "svg_reader/svg_reader.hpp"
#include "text_base/handle.hpp"

namespace svg_reader {

// Font sizes above this are clamped: nothing sensible is that large, and it keeps every derived
// position finite.
inline constexpr double MAX_FONT_SIZE = 1e5;
// The largest size that is shaped directly in 16.16 fixed point; larger text is shaped at this
// size and scaled.
inline constexpr double MAX_SHAPING_SIZE = 16384;

enum class TextAnchor { Start, Middle, End };
enum class Direction { Ltr, Rtl };
enum class Space { Default, Preserve };

struct Style {
  // Inherited.
  std::string_view font_family;
  double font_size = 12;
  double font_weight = 400;
  FontStyle font_style = FontStyle::Normal;
  double font_stretch = 100;
  bool kerning = true;
  bool ligatures = true;
  double letter_spacing = 0;
  double word_spacing = 0;
  TextAnchor anchor = TextAnchor::Start;
  Direction direction = Direction::Ltr;
  Space space = Space::Default;
  // Not inherited.
  bool bidi_override = false;
  bool display_none = false;
  Transform transform;
};

// The attributes the reader looks at, gathered in one pass over an element's attributes (their
// names: ATTR_FIELDS in style.cpp).
struct Attrs {
  std::string_view id, cls, style, xml_space;
  std::string_view x, y, dx, dy, rotate, width, height, text_length, length_adjust;
  std::string_view d, points, cx, cy, r, rx, ry, x1, y1, x2, y2, href, view_box, aspect;
  std::string_view type;
};

using HbBlob = text_base::Handle<hb_blob_t, hb_blob_destroy>;
using HbFace = text_base::Handle<hb_face_t, hb_face_destroy>;
using HbFont = text_base::Handle<hb_font_t, hb_font_destroy>;

// The fonts of one parse: one hb_font per (face, variation), created on first use and scaled per
// size; resolved family lists cached per style.
class Fonts {
 public:
  explicit Fonts(const Options& options) : options_(options) {}

  // A question asked once and remembered.
  enum class Answer : std::uint8_t { Unknown, Yes, No };

  // has_glyph's answer for one character above U+00FF; `cp` 0 for none yet.
  struct Remembered {
    char32_t cp = 0;
    Answer answer = Answer::Unknown;
  };
  static constexpr std::size_t REMEMBERED_SLOTS = 64;

  struct Loaded {
    FontMatch match;
    HbFont font;
    unsigned units_per_em = 1000;
    bool varied = false;  // variation coordinates are set (an instance other than the default)
    std::array<Answer, 256> latin1{};  // has_glyph's answers for U+0000..U+00FF
    // The last answers for characters above U+00FF, one slot per cp % REMEMBERED_SLOTS.
    std::array<Remembered, REMEMBERED_SLOTS> others{};
  };

  // The fonts to try for a style, best first; empty when the database has no face at all.
  // Consecutive text elements mostly ask for the same fonts, so the last answer is kept and a
  // repeated question is answered by comparing with it instead of hashing it.
  const std::vector<int>& chain(const Style& style);
  Loaded& font(int id) { return fonts_[static_cast<std::size_t>(id)]; }
  // Whether text in the font may be shaped in pieces cut before spaces (space_check.hpp); asked
  // of the face's tables once per face.
  bool space_separates_pieces(int id);
  // The scale at which the font's positions are in font units (its units per em), when the
  // positions at `scale` are a whole multiple of them (scale_check.hpp); 0 when they are not
  // known to be. Asked of the face's tables once per face.
  int unit_scale(int id, int scale);
  // Whether the font maps the character, asked of every character of every text. The answers
  // for U+0000..U+00FF, nearly every character of most documents, are kept in Loaded::latin1;
  // the few other characters a document uses (dashes, quotes, arrows, degree signs) in
  // Loaded::others. A known answer is found inline, without a call or a question to HarfBuzz.
  bool has_glyph(int id, char32_t cp) {
    Loaded& loaded = font(id);
    if (cp < loaded.latin1.size()) {
      if (const Answer known = loaded.latin1[cp]; known != Answer::Unknown) return known == Answer::Yes;
    } else if (const Remembered& slot = loaded.others[cp % REMEMBERED_SLOTS]; slot.cp == cp) {
      return slot.answer == Answer::Yes;
    }
    return ask_has_glyph(loaded, cp);
  }

 private:
  struct Key {
    std::string_view families;
    double weight;
    FontStyle style;
    double stretch;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = std::hash<std::string_view>{}(k.families);
      h ^= std::hash<double>{}(k.weight) + 0x9e3779b9 + (h << 6) + (h >> 2);
      h ^= std::hash<double>{}(k.stretch) + 0x9e3779b9 + (h << 6) + (h >> 2);
      return h ^ static_cast<std::size_t>(k.style);
    }
  };
  int load(const FontMatch& match);
  hb_face_t* face(std::size_t id);
  // has_glyph for an answer not known yet: asks HarfBuzz and remembers the answer.
  static bool ask_has_glyph(Loaded& loaded, char32_t cp);

  const Options& options_;
  std::vector<HbBlob> blobs_;
  std::vector<HbFace> faces_;
  std::vector<Answer> space_separates_pieces_;  // per face id
  // linear_scale_limit per face id, UNKNOWN_LIMIT until asked.
  static constexpr std::uint32_t UNKNOWN_LIMIT = 0xFFFFFFFF;
  std::vector<std::uint32_t> linear_scale_limits_;
  std::vector<Loaded> fonts_;
  std::unordered_map<Key, std::vector<int>, KeyHash> chains_;
  Key last_key_{};
  const std::vector<int>* last_chain_ = nullptr;  // the chain of last_key_, once there is one
};

// The text layout (text_layout.cpp), kept for the whole parse so that laying out thousands of
// small text elements reuses its storage, its HarfBuzz buffer and its shape cache instead of
// allocating them afresh for each of them.
class TextLayout;
struct TextLayoutDeleter {
  void operator()(TextLayout* layout) const;
};

struct Context {
  Context(const Options& opts, std::string_view text) : options(opts), source(text), fonts(opts) {}

  const Options& options;
  std::string_view source;
  std::string_view svg_prefix;  // a prefix bound to the SVG namespace, if the document uses one
  StyleSheet sheet;
  std::vector<ElementRef> path;        // the elements from the root to the current one
  std::vector<Declaration> declarations;  // scratch of the cascade
  Fonts fonts;
  Style initial;
  double viewport_width = 100;
  double viewport_height = 100;
  std::deque<std::string> owned_text;  // joined character data that has no single home
  std::unique_ptr<TextLayout, TextLayoutDeleter> text_layout;  // created with the first text
};

// The element's local name when it is an SVG element, else empty.
std::string_view svg_name(const Context& ctx, pugi::xml_node node);

// Reads the attributes that matter into `attrs`; presentation attributes are appended to
// `presentation` unless it is null.
void read_attrs(pugi::xml_node node, Attrs& attrs, std::vector<Declaration>* presentation);

// Entering an element, the one way every element is entered: reads its attributes, puts it on
// ctx.path (the selector path) and computes its style (attributes, style sheet, `style`
// attribute, `!important`). Leaving the scope takes it off the path again, however the element's
// reading ends.
class ElementScope {
 public:
  ElementScope(Context& ctx, pugi::xml_node node, std::string_view name, const Style& parent);
  ~ElementScope();
  ElementScope(const ElementScope&) = delete;
  ElementScope& operator=(const ElementScope&) = delete;

  const Attrs& attrs() const { return attrs_; }
  const Style& style() const { return style_; }

 private:
  Context& ctx_;
  Attrs attrs_;
  Style style_;
};

// The character data of an element's direct text children, joined when there are several.
std::string_view element_text(Context& ctx, pugi::xml_node node);

// The segments of a `path`, `rect`, `circle`, `ellipse`, `line`, `polyline` or `polygon` element,
// absolute in its user space (shapes.cpp); nullopt for any other element. A shape that draws
// nothing (a rect without area, a circle without radius) has no segments.
struct ElementLengths;
std::optional<std::vector<PathSegment>> shape_segments(std::string_view name, const Attrs& attrs,
                                                       const ElementLengths& lengths);

// Lays out one `text` element.
Text layout_text(Context& ctx, pugi::xml_node node, const Style& style, const Attrs& attrs,
                 const Transform& transform, int depth);

}  // namespace svg_reader
