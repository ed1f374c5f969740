// Text layout: characters and white space, positioning attributes, chunks, bidi, font fallback,
// shaping, textLength, anchoring and glyph transforms. The rules are listed in svg_reader.hpp.
//
// The stages of one text element, in order, each reading what the ones before it wrote:
//   collect               the text subtree -> elements_ (with their styles) and chars_
//   collapse_white_space  chars_ without the spaces that collapse, each element's range (rule 2)
//   apply_positions       the x, y, dx, dy and rotate lists -> positions_, chars_  (rule 3)
//   assign_fonts          -> each character's font                                  (rule 5)
//   find_chunks           -> chunks_                                                (rule 4)
//   shape_chunks          chunks_ -> clusters_ and glyphs_ at inline positions      (rules 6, 7)
//                         for (run : bidi_runs(chunk)) for (item : items_of(run)) shape_item(...)
//   apply_text_lengths    -> the clusters' inline positions and scales              (rule 8)
//   place_chunks          -> the clusters' final positions                          (rule 9)
//   output                -> spans of positioned glyphs                             (rules 10, 11)

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ascii.hpp"
#include "reader.hpp"
#include "shape_cache.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"
#include "values.hpp"

namespace svg_reader {

// Documents hold a hundred thousand glyphs: the record stays its text and eight 32-bit words.
static_assert(sizeof(PositionedGlyph) <= sizeof(GlyphText) + 8 * sizeof(float));

namespace {

using IcuBidi = text_base::Handle<UBiDi, ubidi_close>;

constexpr double UNSET = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

bool is_set(double v) { return !std::isnan(v); }

// One element of the text subtree: the `text` element itself or a nested tspan, a, textPath.
struct TextElement {
  Style style;
  std::size_t raw_begin = 0, raw_end = 0;  // its characters before white-space handling (rule 2)
  std::size_t begin = 0, end = 0;          // its characters after it
  std::size_t subtree_end = 0;             // the elements after it that are nested in it end here
  std::string_view x, y, dx, dy, rotate;
  double text_length = UNSET;
  bool spacing_and_glyphs = false;
};

struct Char {
  char32_t cp;
  std::uint32_t element;
  int font = -1;
  double rotate = UNSET;
};

// Where the x, y, dx and dy lists place a character; unset where none of them reaches it.
struct Position {
  double x = UNSET, y = UNSET, dx = UNSET, dy = UNSET;
};

// Characters [begin, end) shaped and placed together (rule 4), and the clusters they became.
struct Chunk {
  std::size_t begin = 0, end = 0;
  std::size_t cluster_begin = 0, cluster_end = 0;
};

struct BidiRun {
  std::size_t begin, end;
  bool rtl;
};

// Characters of one bidi run shaped in one call: one font, size and feature set, one script.
struct Item {
  std::size_t begin, end;
  hb_script_t script;
  bool rtl;
};

struct Glyph {
  hb_codepoint_t id;
  float advance;  // the shaper's advance, user units (only ever output as a float)
  double x, y;    // glyph origin within its cluster, user units, y down
};

// A typographic character: one or more characters shaped into one or more glyphs.
struct Cluster {
  // Speed only: a constructor of its own, so that a new cluster's fields are stored one by one.
  // Value-initialised, all its 104 bytes would first be cleared with a block store, which is slow
  // to start, and there is a cluster for nearly every character.
  Cluster(std::size_t first_char, std::size_t of_chunk, int font_id, double font_size, std::size_t first_glyph)
      : first(first_char), glyph_begin(first_glyph), chunk(of_chunk), font(font_id), size(font_size) {}

  std::size_t first = 0, end = 0;              // characters [first, end)
  std::size_t glyph_begin = 0, glyph_end = 0;  // glyphs [glyph_begin, glyph_end)
  std::size_t chunk = 0;
  int font = -1;
  double size = 0;
  double inline_x = 0;  // along the chunks' common line, from shaping and textLength
  double x = 0, y = 0;  // where it is drawn (rule 9), but for its chunk's text-anchor shift
  double advance = 0;
  double scale_x = 1;
  // Where the cluster's later characters stand relative to its x (rule 8: textLength spacing
  // moves them on by one more gap); 0 for single characters and without textLength.
  double middle_shift = 0;
};

// An interval along the line, empty until something is included.
struct Extent {
  double lo = INF, hi = -INF;

  void include(double from, double to) {
    lo = std::min(lo, from);
    hi = std::max(hi, to);
  }
  void include(const Extent& other) { include(other.lo, other.hi); }
  // A cluster standing at x: its advance, and its later characters at their own position (with
  // no advance of their own), so that a ligature textLength moved them away from can widen it.
  void include_cluster(double x, const Cluster& cluster) {
    include(x, x + cluster.advance);
    if (cluster.middle_shift != 0) include(x + cluster.middle_shift, x + cluster.middle_shift);
  }
  double width() const { return hi - lo; }
};

// What textLength moves as one piece (rule 8): one of the element's own clusters, or all the
// clusters of a nested element that has a textLength of its own.
struct LengthUnit {
  Extent extent;  // from the leftmost cluster start to the rightmost advance end
  std::size_t cluster_begin, cluster_end;  // its clusters, consecutive in character order
  bool nested;
};

struct ClusterRange {
  std::size_t begin, end;
};

struct SpanEnd {
  std::size_t cluster_end;  // the span's clusters end here
  std::size_t glyphs;       // how many glyphs they have
};

// Range additions over character indexes with point queries (a Fenwick tree), for shifting
// "everything after this element" without visiting it each time.
class Shifts {
 public:
  Shifts(std::vector<double>& storage, std::size_t size) : tree_(storage) { tree_.assign(size + 1, 0); }
  void add_from(std::size_t index, double value) {
    added_ = true;
    for (std::size_t i = index + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += value;
  }
  double at(std::size_t index) const {
    // Until something is added every node is +0, and so is every sum: the common single
    // textLength element measures its clusters without walking the tree.
    if (!added_) return 0;
    double sum = 0;
    for (std::size_t i = index + 1; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  bool added() const { return added_; }

 private:
  std::vector<double>& tree_;
  bool added_ = false;
};

bool is_cluster_extender(char32_t cp) {
  const std::int8_t type = u_charType(static_cast<UChar32>(cp));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
         u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_VARIATION_SELECTOR);
}

// The script of a character for itemisation. ASCII, most characters of most documents, is
// answered without a call into HarfBuzz.
hb_script_t script_of(char32_t cp, hb_unicode_funcs_t* unicode) {
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return HB_SCRIPT_LATIN;
  if (cp < 0x80) return HB_SCRIPT_COMMON;
  return hb_unicode_script(unicode, cp);
}

bool is_neutral(hb_script_t script) {
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// The size a font size is shaped at: its HarfBuzz scale (the size in 16.16, at most
// MAX_SHAPING_SIZE) and the factor from shaped to wanted positions (1 below that limit).
struct ShapingSize {
  explicit ShapingSize(double font_size) {
    const double shaping_size = std::min(font_size, MAX_SHAPING_SIZE);
    scale = static_cast<int>(text_base::to_16_16(shaping_size));
    factor = shaping_size > 0 ? font_size / shaping_size : 0;
  }
  int scale;
  double factor;
};

// Sorts [first, last) unless it is sorted already, which is the common case (left-to-right text)
// and far cheaper to find out than a stable sort is to run.
template <class Iterator, class Less>
void sort_unless_sorted(Iterator first, Iterator last, Less less) {
  if (!std::is_sorted(first, last, less)) std::stable_sort(first, last, less);
}

// The features that a style turns off (rule 6), all others at HarfBuzz's defaults.
struct Features {
  explicit Features(const Style& style) {
    if (!style.kerning) off(HB_TAG('k', 'e', 'r', 'n'));
    if (!style.ligatures || style.letter_spacing != 0) {
      off(HB_TAG('l', 'i', 'g', 'a'));
      off(HB_TAG('c', 'l', 'i', 'g'));
    }
  }
  void off(hb_tag_t tag) { list[count++] = {tag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}; }

  std::array<hb_feature_t, 3> list{};
  unsigned count = 0;
};

}  // namespace

class TextLayout {
 public:
  explicit TextLayout(Context& ctx) : ctx_(ctx) {}

  Text run(pugi::xml_node node, const Style& style, const Attrs& attrs, const Transform& transform, int depth);

 private:
  void collect(pugi::xml_node node, std::size_t element, int depth);
  std::size_t add_element(const Style& style, const Attrs& attrs);
  void close_element(std::size_t element);
  void collapse_white_space();
  void apply_positions();
  void apply_list(const TextElement& element, std::string_view text, const LengthBase& base,
                  double Position::*field);
  void assign_fonts();
  void find_chunks();
  void shape_chunks();
  void shape_chunk(std::size_t chunk);
  bool needs_bidi(const Chunk& chunk) const;
  const std::vector<BidiRun>& bidi_runs(const Chunk& chunk);
  bool fill_bidi_paragraph(const Chunk& chunk, UBiDiLevel paragraph);
  const std::vector<Item>& items_of(const BidiRun& run);
  bool same_shaping(std::size_t a, std::size_t b) const;
  void shape_item(std::size_t chunk, const Item& item);
  void add_clusters(std::size_t chunk, const Item& item, double factor, std::span<const ShapedGlyph> glyphs);
  double cluster_advance(const Cluster& cluster, double glyphs) const;
  void apply_text_lengths();
  ClusterRange clusters_of(std::size_t begin, std::size_t end) const;
  Extent measure_units(std::size_t element, ClusterRange own, const Shifts& shifts);
  const std::vector<ClusterRange>& nested_units(std::size_t element);
  bool scale_units(double text_length, const Extent& extent);
  bool spread_units(double change);
  bool spread_in_order(std::size_t element, ClusterRange own, const Shifts& shifts, double& change, bool& adjusted);
  void place_chunks();
  double place_chunk(std::size_t chunk_index, double pen);
  Text output(std::string id);
  void find_span_ends();
  bool is_one_span() const;
  void output_span(ClusterRange range, double font_scale, double to_document, bool any_rotate,
                   std::vector<PositionedGlyph>& out) const;

  const Style& style_of(std::size_t c) const { return elements_[chars_[c].element].style; }

  Context& ctx_;
  // The text element being laid out.
  Transform transform_;
  Direction direction_ = Direction::Ltr;
  bool any_override_ = false;  // an element of it has `unicode-bidi: bidi-override`
  bool one_font_ = true;       // every character has the same font (assign_fonts)

  // What the stages hand on: the subtree, its characters, chunks, clusters and glyphs.
  std::vector<TextElement> elements_;
  std::vector<Char> chars_;
  // Speed only: the positions of the first characters, as far as the last one that a list
  // reaches, which for most text elements is the first (x="10" y="20"). Kept apart from chars_,
  // they are not written at each character collected nor read at each one when finding and
  // placing chunks.
  std::vector<Position> positions_;
  std::vector<Chunk> chunks_;
  std::vector<Cluster> clusters_;
  std::vector<Glyph> glyphs_;

  // Working storage of single stages.
  struct {
    std::vector<std::size_t> kept_before;  // of every raw character: how many were kept before it
  } white_space_;
  struct {
    std::vector<Length> lengths;
    std::vector<double> numbers;
  } lists_;
  struct {
    IcuBidi bidi;
    std::vector<UChar> utf16;
    std::vector<std::size_t> char_of_unit;
    std::vector<UBiDiLevel> levels;
    std::vector<BidiRun> runs;
  } bidi_;
  struct {
    ShapeCache cache;  // kept for the whole parse (shape_cache.hpp)
    std::vector<char32_t> chunk_text;
    std::vector<Item> items;
  } shaping_;
  struct {
    std::vector<double> shifts;
    std::vector<LengthUnit> units;
    std::vector<ClusterRange> nested;
  } text_length_;
  struct {
    std::vector<double> y_at, dx_at;  // of every character in positions_, then of all after them
    std::vector<double> chunk_shifts;  // of every chunk: what its text-anchor moves it by
  } placement_;
  std::vector<SpanEnd> span_ends_;
};

void TextLayoutDeleter::operator()(TextLayout* layout) const { delete layout; }

Text TextLayout::run(pugi::xml_node node, const Style& style, const Attrs& attrs, const Transform& transform,
                     int depth) {
  transform_ = transform;
  direction_ = style.direction;
  any_override_ = false;
  elements_.clear();
  chars_.clear();
  chunks_.clear();
  clusters_.clear();
  glyphs_.clear();
  add_element(style, attrs);
  collect(node, 0, depth);
  close_element(0);
  collapse_white_space();
  apply_positions();
  assign_fonts();
  find_chunks();
  shape_chunks();
  apply_text_lengths();
  place_chunks();
  return output(std::string(attrs.id));
}

// ---- The text subtree and its characters (rules 1 to 3) -----------------------------------------

std::size_t TextLayout::add_element(const Style& style, const Attrs& attrs) {
  TextElement& element = elements_.emplace_back();
  element.style = style;
  any_override_ = any_override_ || style.bidi_override;
  element.x = attrs.x, element.y = attrs.y, element.dx = attrs.dx, element.dy = attrs.dy;
  element.rotate = attrs.rotate;
  if (!attrs.text_length.empty()) {
    if (std::optional<Length> length = parse_length(attrs.text_length); length && length->value >= 0) {
      element.text_length = to_user_units(*length, {style.font_size, ctx_.viewport_width});
    }
  }
  element.spacing_and_glyphs = trim(attrs.length_adjust) == "spacingAndGlyphs";
  element.raw_begin = chars_.size();
  return elements_.size() - 1;
}

// Once an element's content is collected: where its characters and its nested elements end.
void TextLayout::close_element(std::size_t element) {
  elements_[element].raw_end = chars_.size();
  elements_[element].subtree_end = elements_.size();
}

void TextLayout::collect(pugi::xml_node node, std::size_t element, int depth) {
  // Tabs and newlines are spaces from here on, whether white space is kept or collapsed.
  const auto add_chars = [&](std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t cp = text_base::utf8::decode(text, pos);
      chars_.push_back({cp == '\t' || cp == '\n' || cp == '\r' ? U' ' : cp, static_cast<std::uint32_t>(element)});
    }
  };
  add_chars(node.value());  // character data before any child (parse_embed_pcdata)
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata) {
      add_chars(child.value());
      continue;
    }
    const std::string_view name = svg_name(ctx_, child);
    if (name != "tspan" && name != "a" && name != "textPath") continue;
    if (depth + 1 > MAX_DEPTH) continue;  // deeper documents were refused already
    const ElementScope scope(ctx_, child, name, elements_[element].style);
    if (scope.style().display_none) continue;
    const std::size_t nested = add_element(scope.style(), scope.attrs());
    collect(child, nested, depth + 1);
    close_element(nested);
  }
}

// Rule 2 in one pass, run by run of characters of one element, in place: keeps every character
// but the collapsible spaces that follow another collapsible space or stand at the start, then
// drops the collapsible spaces at the end (those that only such spaces follow), and maps each
// element's raw range onto what is kept.
//
// Speed only: one pass, written in place through plain pointers, with a loop of its own for the
// runs that preserve white space (every character kept), and no pass at all when every element
// preserves it, as the export documents do (xml:space="preserve" throughout). Characters are
// collected straight into chars_ and this pass keeps them in place, so that no character is
// copied through a list of its own or visited twice. One function, as its loops share the
// running counts of that one pass.
void TextLayout::collapse_white_space() {
  if (std::all_of(elements_.begin(), elements_.end(),
                  [](const TextElement& e) { return e.style.space == Space::Preserve; })) {
    for (TextElement& e : elements_) {
      e.begin = e.raw_begin;
      e.end = e.raw_end;
    }
    return;
  }
  const std::size_t count = chars_.size();
  std::vector<std::size_t>& kept_before = white_space_.kept_before;  // of every raw character
  kept_before.resize(count + 1);
  Char* const chars = chars_.data();  // read at i, written at kept (never past i)
  std::size_t* const before = kept_before.data();
  std::size_t kept = 0;
  bool after_collapsible = true;  // removes collapsible space at the start
  std::size_t kept_end = 0;       // chars through the last one that is not a collapsible space
  for (std::size_t i = 0; i < count;) {
    const std::uint32_t element = chars[i].element;
    if (elements_[element].style.space == Space::Preserve) {
      for (; i < count && chars[i].element == element; ++i, ++kept) {
        before[i] = kept;
        chars[kept].cp = chars[i].cp;
        chars[kept].element = element;
      }
      kept_end = kept;
      after_collapsible = false;
      continue;
    }
    for (; i < count && chars[i].element == element; ++i) {
      before[i] = kept;
      const char32_t cp = chars[i].cp;
      chars[kept].cp = cp;
      chars[kept].element = element;
      if (cp == ' ') {
        kept += after_collapsible ? 0 : 1;
        after_collapsible = true;
      } else {
        kept_end = ++kept;
        after_collapsible = false;
      }
    }
  }
  before[count] = kept;
  // Past kept_end every count drops to kept_end; before it nothing changes.
  chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(kept_end), chars_.end());
  for (TextElement& e : elements_) {
    e.begin = std::min(before[e.raw_begin], kept_end);
    e.end = std::min(before[e.raw_end], kept_end);
  }
}

// Rule 3. Elements are in document order, so nested ones come later and override.
void TextLayout::apply_positions() {
  positions_.clear();
  for (const TextElement& element : elements_) {
    if (element.begin == element.end) continue;
    const LengthBase x_base{element.style.font_size, ctx_.viewport_width};
    const LengthBase y_base{element.style.font_size, ctx_.viewport_height};
    apply_list(element, element.x, x_base, &Position::x);
    apply_list(element, element.y, y_base, &Position::y);
    apply_list(element, element.dx, x_base, &Position::dx);
    apply_list(element, element.dy, y_base, &Position::dy);
    std::vector<double>& angles = lists_.numbers;
    if (!element.rotate.empty() && parse_number_list(element.rotate, angles) && !angles.empty()) {
      for (std::size_t c = element.begin; c < element.end; ++c) {
        chars_[c].rotate = angles[std::min(c - element.begin, angles.size() - 1)];
      }
    }
  }
}

// One list of lengths onto the element's characters, as far as both go.
void TextLayout::apply_list(const TextElement& element, std::string_view text, const LengthBase& base,
                            double Position::*field) {
  std::vector<Length>& values = lists_.lengths;
  if (text.empty() || !parse_length_list(text, values)) return;
  const std::size_t count = std::min(element.end - element.begin, values.size());
  if (positions_.size() < element.begin + count) positions_.resize(element.begin + count);
  for (std::size_t i = 0; i < count; ++i) positions_[element.begin + i].*field = to_user_units(values[i], base);
}

// Rule 5: the first font of the chain that maps the character; marks and joiners stay with the
// character before them. one_font_ tells whether every character has the first element's first
// font (false for some texts in one other font: it is a shortcut's condition, see shape_chunk).
void TextLayout::assign_fonts() {
  one_font_ = true;
  const std::vector<int>* chain = nullptr;
  std::uint32_t chain_element = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    Char& ch = chars_[i];
    if (ch.element != chain_element) {
      chain = &ctx_.fonts.chain(elements_[ch.element].style);
      chain_element = ch.element;
      if (chain->empty()) {
        one_font_ = false;
        return;
      }
      one_font_ = one_font_ && (i == 0 || chain->front() == chars_[0].font);
    }
    ch.font = chain->front();
    if (ch.cp == ' ' || ctx_.fonts.has_glyph(ch.font, ch.cp)) continue;
    one_font_ = false;
    if (i > 0 && chars_[i - 1].font >= 0 && is_cluster_extender(ch.cp)) {
      ch.font = chars_[i - 1].font;
      continue;
    }
    for (int candidate : *chain) {
      if (ctx_.fonts.has_glyph(candidate, ch.cp)) {
        ch.font = candidate;
        break;
      }
    }
  }
}

// ---- Chunks and shaping (rules 4 to 7) ----------------------------------------------------------

// A chunk starts at the first character and at every other that has an x or a y.
void TextLayout::find_chunks() {
  if (chars_.empty()) return;
  chunks_.push_back({0, chars_.size()});
  for (std::size_t i = 1; i < positions_.size(); ++i) {
    if (!is_set(positions_[i].x) && !is_set(positions_[i].y)) continue;
    chunks_.back().end = i;
    chunks_.push_back({i, chars_.size()});
  }
}

void TextLayout::shape_chunks() {
  double pen = 0;  // inline positions run on from one chunk to the next
  for (std::size_t k = 0; k < chunks_.size(); ++k) {
    chunks_[k].cluster_begin = clusters_.size();
    shape_chunk(k);
    Chunk& chunk = chunks_[k];
    chunk.cluster_end = clusters_.size();
    // Clusters come out of shaping in visual order, which gives them their inline positions;
    // from here on they are kept in character order (rule 11).
    const auto clusters = clusters_.begin() + static_cast<std::ptrdiff_t>(chunk.cluster_begin);
    for (auto c = clusters; c != clusters_.end(); ++c) {
      c->inline_x = pen;
      pen += c->advance;
    }
    sort_unless_sorted(clusters, clusters_.end(), [](const Cluster& p, const Cluster& q) { return p.first < q.first; });
  }
}

void TextLayout::shape_chunk(std::size_t chunk) {
  const Chunk& c = chunks_[chunk];
  // The whole chunk is the shaper's context of each item. Sized first and filled by index,
  // which is cheaper than pushing the characters back one by one.
  std::vector<char32_t>& text = shaping_.chunk_text;
  text.resize(c.end - c.begin);
  char32_t bits = 0;  // of all the characters: below 0x200 when each of them is
  for (std::size_t i = c.begin; i < c.end; ++i) {
    text[i - c.begin] = chars_[i].cp;
    bits |= chars_[i].cp;
  }
  // Speed only: text in one element and one font of characters below U+0200, Latin or common
  // (neutral) all of them, is one left-to-right item, shaped as Latin: what bidi_runs and
  // items_of find for it, without their look at every character.
  if (bits < 0x200 && one_font_ && elements_.size() == 1 && direction_ == Direction::Ltr && !any_override_) {
    shape_item(chunk, {c.begin, c.end, HB_SCRIPT_LATIN, false});
    return;
  }
  for (const BidiRun& run : bidi_runs(c)) {
    for (const Item& item : items_of(run)) shape_item(chunk, item);
  }
}

// Whether the chunk needs the bidi algorithm: right-to-left text, an override anywhere in the
// text element, or a character of U+0590 or above (where the right-to-left scripts begin).
// Otherwise it is one left-to-right run, and ICU is not asked: that spares the common chunk a
// UTF-16 copy of its text and ICU's set-up.
bool TextLayout::needs_bidi(const Chunk& chunk) const {
  if (direction_ == Direction::Rtl || any_override_) return true;
  for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
    if (chars_[i].cp >= 0x0590) return true;
  }
  return false;
}

// The chunk's bidi runs in visual order.
const std::vector<BidiRun>& TextLayout::bidi_runs(const Chunk& chunk) {
  std::vector<BidiRun>& runs = bidi_.runs;
  runs.clear();
  if (!needs_bidi(chunk)) {
    runs.push_back({chunk.begin, chunk.end, false});
    return runs;
  }
  const UBiDiLevel paragraph = direction_ == Direction::Rtl ? 1 : 0;
  const bool overrides = fill_bidi_paragraph(chunk, paragraph);
  UErrorCode status = U_ZERO_ERROR;
  if (!bidi_.bidi) bidi_.bidi.reset(ubidi_open());
  UBiDi* bidi = bidi_.bidi.get();
  ubidi_setPara(bidi, bidi_.utf16.data(), static_cast<int32_t>(bidi_.utf16.size()), paragraph,
                overrides ? bidi_.levels.data() : nullptr, &status);
  const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : -1;
  if (U_FAILURE(status) || count < 0) {
    runs.push_back({chunk.begin, chunk.end, paragraph == 1});
    return runs;
  }
  for (int32_t r = 0; r < count; ++r) {
    int32_t start = 0, length = 0;
    const UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &length);
    const std::size_t first = bidi_.char_of_unit[static_cast<std::size_t>(start)];
    const std::size_t last = bidi_.char_of_unit[static_cast<std::size_t>(start + length)];
    if (last > first) runs.push_back({first, last, dir == UBIDI_RTL});
  }
  return runs;
}

// The chunk's text in UTF-16 for ICU, with the character of every unit and the embedding levels
// that `unicode-bidi` overrides ask for; true when there is any override.
bool TextLayout::fill_bidi_paragraph(const Chunk& chunk, UBiDiLevel paragraph) {
  bidi_.utf16.clear();
  bidi_.char_of_unit.clear();
  bidi_.levels.clear();
  bool overrides = false;
  for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
    const char32_t cp = chars_[i].cp;
    const Style& style = style_of(i);
    UBiDiLevel level = paragraph;
    if (style.bidi_override) {
      overrides = true;
      const UBiDiLevel wanted = style.direction == Direction::Rtl ? 1 : (paragraph == 1 ? 2 : 0);
      level = static_cast<UBiDiLevel>(std::max(wanted, paragraph) | UBIDI_LEVEL_OVERRIDE);
    }
    text_base::utf8::append_utf16(bidi_.utf16, cp);
    for (std::size_t u = 0; u < text_base::utf8::utf16_length(cp); ++u) {
      bidi_.char_of_unit.push_back(i);
      bidi_.levels.push_back(level);
    }
  }
  bidi_.char_of_unit.push_back(chunk.end);
  return overrides;
}

// The run's items in visual order: a new item starts where the shaping changes or a character of
// another script follows (neutral characters join the item they are in).
const std::vector<Item>& TextLayout::items_of(const BidiRun& run) {
  std::vector<Item>& items = shaping_.items;
  items.clear();
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  hb_script_t current = HB_SCRIPT_COMMON;
  std::size_t item_begin = run.begin;
  for (std::size_t i = run.begin; i < run.end; ++i) {
    const hb_script_t script = script_of(chars_[i].cp, unicode);
    const bool neutral = is_neutral(script);
    const bool script_break = !neutral && current != HB_SCRIPT_COMMON && script != current;
    if (i > item_begin && (script_break || !same_shaping(i - 1, i))) {
      items.push_back({item_begin, i, current, run.rtl});
      item_begin = i;
      current = HB_SCRIPT_COMMON;
    }
    if (!neutral && current == HB_SCRIPT_COMMON) current = script;
  }
  if (run.end > item_begin) items.push_back({item_begin, run.end, current, run.rtl});
  if (run.rtl) std::reverse(items.begin(), items.end());
  return items;
}

// Whether two characters shape alike: same font, size and features.
bool TextLayout::same_shaping(std::size_t a, std::size_t b) const {
  // Characters of one element share its style (whose size is never NaN), so comparing the
  // element is enough, and cheaper than comparing the styles at every character.
  if (chars_[a].element == chars_[b].element) return chars_[a].font == chars_[b].font;
  const Style& sa = style_of(a);
  const Style& sb = style_of(b);
  return chars_[a].font == chars_[b].font && sa.font_size == sb.font_size && sa.kerning == sb.kerning &&
         sa.ligatures == sb.ligatures && (sa.letter_spacing == 0) == (sb.letter_spacing == 0);
}

void TextLayout::shape_item(std::size_t chunk, const Item& item) {
  const int font_id = chars_[item.begin].font;
  if (font_id < 0) return;
  const Style& style = style_of(item.begin);
  const ShapingSize size(style.font_size);
  const Features features(style);
  static const hb_language_t ENGLISH = hb_language_from_string("en", 2);
  ShapeRequest request;
  request.font = ctx_.fonts.font(font_id).font.get();
  request.font_id = font_id;
  request.pieces = ctx_.fonts.space_separates_pieces(font_id);
  request.scale = size.scale;
  if (request.pieces) request.unit_scale = ctx_.fonts.unit_scale(font_id, size.scale);
  request.text = shaping_.chunk_text;
  request.begin = item.begin - chunks_[chunk].begin;
  request.end = item.end - chunks_[chunk].begin;
  request.direction = item.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  request.script = item.script == HB_SCRIPT_COMMON ? HB_SCRIPT_LATIN : item.script;
  request.language = ENGLISH;
  request.features = {features.list.data(), features.count};
  add_clusters(chunk, item, size.factor, shaping_.cache.shape(request));
}

// The shaped glyphs of an item, in visual order, into clusters and glyphs.
void TextLayout::add_clusters(std::size_t chunk, const Item& item, double factor, std::span<const ShapedGlyph> glyphs) {
  using text_base::from_16_16;
  const std::size_t count = glyphs.size();
  const std::size_t chunk_begin = chunks_[chunk].begin;
  // Speed only: the item's glyphs are made room for at once and written by index, one for each
  // shaped glyph, which is cheaper than pushing them back one by one.
  std::size_t out = glyphs_.size();
  glyphs_.resize(out + count);
  const int font = chars_[item.begin].font;
  const Style& style = style_of(item.begin);
  const double font_size = style.font_size;
  // Speed only: in text of one element without word-spacing, a cluster advances by its glyphs
  // and the element's letter-spacing, found without cluster_advance's look at its characters and
  // their elements' styles (it would add a word-spacing of 0 at spaces, which changes no advance:
  // a pen that starts at +0 is never -0).
  const bool plain_spacing = elements_.size() == 1 && style.word_spacing == 0;
  const double letter_spacing = style.letter_spacing;
  // Clusters are chunk-relative character indexes, monotone along the glyphs.
  for (std::size_t g = 0; g < count;) {
    std::size_t g_end = g + 1;
    while (g_end < count && glyphs[g_end].cluster == glyphs[g].cluster) ++g_end;
    Cluster& cluster = clusters_.emplace_back(chunk_begin + glyphs[g].cluster, chunk, font, font_size, out);
    if (!item.rtl) {
      cluster.end = g_end < count ? chunk_begin + glyphs[g_end].cluster : item.end;
    } else {
      cluster.end = g > 0 ? chunk_begin + glyphs[g - 1].cluster : item.end;
    }
    cluster.end = std::clamp(cluster.end, cluster.first + 1, item.end);
    double pen = 0;
    for (std::size_t k = g; k < g_end; ++k) {
      const double advance = from_16_16(glyphs[k].x_advance) * factor;
      glyphs_[out++] = {glyphs[k].glyph, static_cast<float>(advance), pen + from_16_16(glyphs[k].x_offset) * factor,
                        -from_16_16(glyphs[k].y_offset) * factor};
      pen += advance;
    }
    cluster.glyph_end = out;
    cluster.advance = plain_spacing ? pen + letter_spacing : cluster_advance(cluster, pen);
    g = g_end;
  }
}

// Rule 7: the advance of a cluster whose glyphs advance by `glyphs`.
double TextLayout::cluster_advance(const Cluster& cluster, double glyphs) const {
  double advance = glyphs + style_of(cluster.first).letter_spacing;
  for (std::size_t c = cluster.first; c < cluster.end; ++c) {
    if (chars_[c].cp == ' ' || chars_[c].cp == 0xA0) advance += style_of(c).word_spacing;
  }
  return advance;
}

// ---- textLength (rule 8) ------------------------------------------------------------------------

// On inline positions; innermost elements first (reverse document order), so that a nested
// element with its own textLength has its length before its ancestors move it as a unit.
// Clusters are in character order here, so the clusters of an element are consecutive. A
// cluster's own moves go into its inline_x; what follows an element moves through `shifts`.
void TextLayout::apply_text_lengths() {
  if (std::none_of(elements_.begin(), elements_.end(),
                   [](const TextElement& element) { return is_set(element.text_length); })) {
    return;
  }
  Shifts shifts(text_length_.shifts, chars_.size());
  for (std::size_t e = elements_.size(); e-- > 0;) {
    const TextElement& element = elements_[e];
    if (!is_set(element.text_length) || element.begin == element.end) continue;
    const ClusterRange own = clusters_of(element.begin, element.end);
    if (own.begin == own.end) continue;
    double change = 0;
    bool adjusted = false;
    if (element.spacing_and_glyphs || !spread_in_order(e, own, shifts, change, adjusted)) {
      const Extent extent = measure_units(e, own, shifts);
      change = element.text_length - extent.width();
      adjusted = element.spacing_and_glyphs ? scale_units(element.text_length, extent) : spread_units(change);
    }
    // Text after the element follows it.
    if (adjusted && element.end < chars_.size()) shifts.add_from(element.end, change);
  }
  if (!shifts.added()) return;
  for (Cluster& cluster : clusters_) cluster.inline_x += shifts.at(cluster.first);
}

// The clusters of the characters [begin, end).
ClusterRange TextLayout::clusters_of(std::size_t begin, std::size_t end) const {
  const auto before = [](const Cluster& cluster, std::size_t c) { return cluster.first < c; };
  const auto first = std::lower_bound(clusters_.begin(), clusters_.end(), begin, before);
  const auto last = std::lower_bound(first, clusters_.end(), end, before);
  return {static_cast<std::size_t>(first - clusters_.begin()), static_cast<std::size_t>(last - clusters_.begin())};
}

// The units of an element into text_length_.units, ordered by where they start, and the extent
// of all of them.
Extent TextLayout::measure_units(std::size_t element, ClusterRange own, const Shifts& shifts) {
  const std::vector<ClusterRange>& nested = nested_units(element);
  std::vector<LengthUnit>& units = text_length_.units;
  units.clear();
  Extent extent;
  std::size_t r = 0;  // the next nested range
  for (std::size_t k = own.begin; k < own.end;) {
    // Speed only: the unit is made where it is kept. Built on the stack and then pushed, it would
    // be copied with loads wider than the stores that had just made it, which have to wait for
    // them (a store-forwarding stall per unit).
    LengthUnit& unit = units.emplace_back();
    unit.cluster_begin = k;
    unit.cluster_end = k + 1;
    unit.nested = false;
    if (r < nested.size() && nested[r].begin == k) {
      unit.cluster_end = nested[r++].end;
      unit.nested = true;
    }
    for (; k < unit.cluster_end; ++k) {
      const double x = clusters_[k].inline_x + shifts.at(clusters_[k].first);
      unit.extent.include(x, x + clusters_[k].advance);
    }
    extent.include(unit.extent);
  }
  sort_unless_sorted(units.begin(), units.end(),
                     [](const LengthUnit& p, const LengthUnit& q) { return p.extent.lo < q.extent.lo; });
  return extent;
}

// The cluster ranges of the nested elements that have a textLength of their own and are not
// inside another such element below this one: each of them is one unit.
const std::vector<ClusterRange>& TextLayout::nested_units(std::size_t element) {
  std::vector<ClusterRange>& nested = text_length_.nested;
  nested.clear();
  for (std::size_t d = element + 1; d < elements_[element].subtree_end;) {
    const TextElement& inner = elements_[d];
    if (is_set(inner.text_length) && inner.begin < inner.end) {
      const ClusterRange range = clusters_of(inner.begin, inner.end);
      if (range.begin < range.end) nested.push_back(range);
      d = inner.subtree_end;
    } else {
      ++d;
    }
  }
  return nested;
}

// Speed only: `spacing` of an element without nested units whose clusters already stand in
// order of their starts, the common case. Its units are then its own clusters in character
// order, spread without listing and sorting them first; measure_units and spread_units would do
// the same operations on the same values. Sets what the element's width changes by and whether
// it was spread (as spread_units says); false, having changed nothing, for any other element.
bool TextLayout::spread_in_order(std::size_t element, ClusterRange own, const Shifts& shifts, double& change,
                                 bool& adjusted) {
  if (!nested_units(element).empty()) return false;
  Extent extent;
  double last_start = -INF;
  for (std::size_t k = own.begin; k < own.end; ++k) {
    const double x = clusters_[k].inline_x + shifts.at(clusters_[k].first);
    Extent unit;
    unit.include(x, x + clusters_[k].advance);
    if (unit.lo < last_start) return false;
    last_start = unit.lo;
    extent.include(unit);
  }
  change = elements_[element].text_length - extent.width();
  const std::size_t units = own.end - own.begin;
  adjusted = units >= 2;
  if (!adjusted) return true;
  const double gap = change / static_cast<double>(units - 1);
  for (std::size_t i = 0; i < units; ++i) {
    Cluster& cluster = clusters_[own.begin + i];
    cluster.inline_x += gap * static_cast<double>(i);
    if (cluster.end - cluster.first > 1) cluster.middle_shift += gap;
  }
  return true;
}

// `spacingAndGlyphs`: the element's own clusters scale about its left edge; a nested unit keeps
// its width and moves to where the scaled text before it ends. False when it cannot be done.
bool TextLayout::scale_units(double text_length, const Extent& extent) {
  double nested_width = 0;
  for (const LengthUnit& unit : text_length_.units) {
    if (unit.nested) nested_width += unit.extent.width();
  }
  const double own_width = extent.width() - nested_width;
  if (!(own_width > 0) || text_length < nested_width) return false;
  const double s = (text_length - nested_width) / own_width;
  const double a = extent.lo;
  double passed = 0;  // the width of the nested units left of the current one
  for (const LengthUnit& unit : text_length_.units) {
    const double by = (a + (unit.extent.lo - a - passed) * s + passed) - unit.extent.lo;
    for (std::size_t k = unit.cluster_begin; k < unit.cluster_end; ++k) {
      Cluster& cluster = clusters_[k];
      cluster.inline_x += by;
      if (!unit.nested) {
        cluster.advance *= s;
        cluster.scale_x *= s;
      }
    }
    if (unit.nested) passed += unit.extent.width();
  }
  return true;
}

// `spacing`: the unit k places moves right by k gaps, the gaps sharing `change` between them.
// False when there are fewer than two units.
bool TextLayout::spread_units(double change) {
  const std::vector<LengthUnit>& units = text_length_.units;
  if (units.size() < 2) return false;
  const double gap = change / static_cast<double>(units.size() - 1);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const LengthUnit& unit = units[i];
    for (std::size_t k = unit.cluster_begin; k < unit.cluster_end; ++k) {
      Cluster& cluster = clusters_[k];
      cluster.inline_x += gap * static_cast<double>(i);
      if (!unit.nested && cluster.end - cluster.first > 1) cluster.middle_shift += gap;
    }
  }
  return true;
}

// ---- Placing and output (rules 9 to 11) --------------------------------------------------------

// Rule 9: y and the accumulated dx of every character, then each chunk at its x, anchored. The
// characters past positions_ have those of the last one in it (they are all in the last chunk).
void TextLayout::place_chunks() {
  const std::size_t listed = positions_.size();
  std::vector<double>& y_at = placement_.y_at;
  std::vector<double>& dx_at = placement_.dx_at;
  y_at.assign(listed + 1, 0);
  dx_at.assign(listed + 1, 0);
  placement_.chunk_shifts.assign(chunks_.size(), 0);
  double y = 0;
  double dx = 0;  // dx accumulates within a chunk, dy over the whole text
  for (const Chunk& chunk : chunks_) {
    dx = 0;
    for (std::size_t i = chunk.begin; i < std::min(chunk.end, listed); ++i) {
      const Position& position = positions_[i];
      if (is_set(position.y)) y = position.y;
      if (is_set(position.dy)) y += position.dy;
      if (is_set(position.dx)) dx += position.dx;
      y_at[i] = y;
      dx_at[i] = dx;
    }
  }
  y_at[listed] = y;
  dx_at[listed] = dx;
  double pen = 0;
  for (std::size_t k = 0; k < chunks_.size(); ++k) pen = place_chunk(k, pen);
}

// Places one chunk whose x is its first character's or else `pen`, where the chunk before it
// ended; returns where this one ends.
double TextLayout::place_chunk(std::size_t chunk_index, double pen) {
  const Chunk& chunk = chunks_[chunk_index];
  const std::size_t listed = positions_.size();
  const double first_x = chunk.begin < listed ? positions_[chunk.begin].x : UNSET;
  const double x = is_set(first_x) ? first_x : pen;
  if (chunk.cluster_begin == chunk.cluster_end) return x;
  const bool ltr = direction_ == Direction::Ltr;
  Extent inline_extent;
  for (std::size_t c = chunk.cluster_begin; c < chunk.cluster_end; ++c) {
    inline_extent.include_cluster(clusters_[c].inline_x, clusters_[c]);
  }
  const double origin = ltr ? x - inline_extent.lo : x - inline_extent.width() - inline_extent.lo;
  Extent drawn;     // what the anchor aligns
  Extent advances;  // the advances alone: where the next chunk starts
  for (std::size_t c = chunk.cluster_begin; c < chunk.cluster_end; ++c) {
    Cluster& cluster = clusters_[c];
    const std::size_t at = std::min(cluster.first, listed);
    cluster.x = cluster.inline_x + (origin + placement_.dx_at[at]);
    cluster.y = placement_.y_at[at];
    drawn.include_cluster(cluster.x, cluster);
    advances.include(cluster.x, cluster.x + cluster.advance);
  }
  const double extent = drawn.width();
  double shift = 0;
  switch (style_of(chunk.begin).anchor) {
    case TextAnchor::Start: shift = 0; break;
    case TextAnchor::Middle: shift = ltr ? -extent / 2 : extent / 2; break;
    case TextAnchor::End: shift = ltr ? -extent : extent; break;
  }
  placement_.chunk_shifts[chunk_index] = shift;  // added to the clusters' x in output_span
  return ltr ? advances.hi + shift : advances.lo + shift;
}

Text TextLayout::output(std::string id) {
  Text text;
  text.id = std::move(id);
  text.transform = transform_;
  find_span_ends();
  text.spans.reserve(span_ends_.size());
  // Advances along the baseline in document units: the text element's transform scales them.
  const double to_document = std::hypot(transform_.a, transform_.b);
  const bool any_rotate = std::any_of(elements_.begin(), elements_.end(),
                                      [](const TextElement& element) { return !element.rotate.empty(); });
  std::size_t begin = 0;
  for (const auto& [end, glyph_count] : span_ends_) {
    Span& span = text.spans.emplace_back();
    const Fonts::Loaded& font = ctx_.fonts.font(clusters_[begin].font);
    span.font = font.match;
    span.font_size = clusters_[begin].size;
    span.glyphs.reserve(glyph_count);
    const double font_scale = span.font_size / static_cast<double>(font.units_per_em);
    output_span({begin, end}, font_scale, to_document, any_rotate, span.glyphs);
    begin = end;
  }
  return text;
}

// Where spans end (a new chunk, element, size or font) and how many glyphs each has, so that
// every vector of the output is allocated once at its final size instead of growing as glyphs
// come.
void TextLayout::find_span_ends() {
  span_ends_.clear();
  if (is_one_span()) {
    if (!clusters_.empty()) span_ends_.push_back({clusters_.size(), glyphs_.size()});
    return;
  }
  std::size_t glyphs = 0;
  for (std::size_t k = 1; k <= clusters_.size(); ++k) {
    const Cluster& a = clusters_[k - 1];
    glyphs += a.glyph_end - a.glyph_begin;
    if (k == clusters_.size()) {
      span_ends_.push_back({k, glyphs});
      break;
    }
    const Cluster& b = clusters_[k];
    if (a.chunk != b.chunk || chars_[a.first].element != chars_[b.first].element || a.size != b.size ||
        a.font != b.font) {
      span_ends_.push_back({k, glyphs});
      glyphs = 0;
    }
  }
}

// Speed only: whether the text is one span, found without comparing the clusters' chunks,
// elements and sizes: with one chunk and one element (whose size every cluster has) only the font
// can change, and every glyph is then the span's. Most text elements are such.
bool TextLayout::is_one_span() const {
  if (chunks_.size() != 1 || elements_.size() != 1) return false;
  const int font = clusters_.empty() ? -1 : clusters_.front().font;
  return std::all_of(clusters_.begin(), clusters_.end(), [font](const Cluster& c) { return c.font == font; });
}

// Rule 10: the glyphs of the placed clusters `range` of one span, `font_scale` being the font size
// over units per em.
//
// Speed only: a glyph's transform is base * glyph, base being transform_ * translate(x, y) (then
// the rotation and the spacingAndGlyphs scale), glyph {font_scale, 0, 0, -font_scale, offset}.
// Without rotation or scale, the a, b, c, d of both products take nothing from x, y and the
// offset, so they are computed once for the span, with the same operations as in the full
// products (so to the same bits), and only e and f are computed per cluster and glyph. The
// clusters' chunk shifts (text-anchor) are added here too rather than in a pass of their own.
// One function, so that the shared linear part stays beside the per-glyph loop that relies on it.
void TextLayout::output_span(ClusterRange range, double font_scale, double to_document, bool any_rotate,
                             std::vector<PositionedGlyph>& out) const {
  const Transform glyph_scale{font_scale, 0, 0, -font_scale, 0, 0};
  const Transform plain_base = transform_ * Transform::translate(0, 0);
  const Transform plain = plain_base * glyph_scale;
  const std::array<float, 4> plain_linear{static_cast<float>(plain.a), static_cast<float>(plain.b),
                                          static_cast<float>(plain.c), static_cast<float>(plain.d)};
  const double shift = placement_.chunk_shifts[clusters_[range.begin].chunk];
  for (std::size_t c = range.begin; c < range.end; ++c) {
    const Cluster& cluster = clusters_[c];
    const double x = cluster.x + shift;
    const double rotate = any_rotate ? chars_[cluster.first].rotate : UNSET;
    const bool turned = is_set(rotate) && rotate != 0;
    const bool plain_cluster = !turned && cluster.scale_x == 1;
    Transform base = plain_base;
    base.e = transform_.a * x + transform_.c * cluster.y + transform_.e;
    base.f = transform_.b * x + transform_.d * cluster.y + transform_.f;
    if (!plain_cluster) {
      base = transform_ * Transform::translate(x, cluster.y);
      if (turned) base = base * Transform::rotate(rotate);
      if (cluster.scale_x != 1) base = base * Transform::scale(cluster.scale_x, 1);
    }
    // The last glyph takes the cluster's text and what its advance has beyond the glyphs' own
    // (letter-spacing, word-spacing), so that the glyphs' advances sum to the cluster's.
    double advance_left = cluster.advance;
    for (std::size_t g = cluster.glyph_begin; g < cluster.glyph_end; ++g) {
      PositionedGlyph& glyph = out.emplace_back();
      glyph.glyph_id = glyphs_[g].id;
      const bool last = g + 1 == cluster.glyph_end;
      const double advance = last ? advance_left : glyphs_[g].advance * cluster.scale_x;
      advance_left -= advance;
      glyph.advance = static_cast<float>(advance * to_document);
      if (plain_cluster) {
        const double e = base.a * glyphs_[g].x + base.c * glyphs_[g].y + base.e;
        const double f = base.b * glyphs_[g].x + base.d * glyphs_[g].y + base.f;
        glyph.placement = {plain_linear[0], plain_linear[1], plain_linear[2], plain_linear[3],
                           static_cast<float>(e), static_cast<float>(f)};
      } else {
        const Transform t = base * Transform{font_scale, 0, 0, -font_scale, glyphs_[g].x, glyphs_[g].y};
        glyph.placement = {static_cast<float>(t.a), static_cast<float>(t.b), static_cast<float>(t.c),
                           static_cast<float>(t.d), static_cast<float>(t.e), static_cast<float>(t.f)};
      }
      // The text goes last: its byte stores may alias anything, and before the lines above they
      // would make the compiler load again what those read.
      if (last) {
        for (std::size_t i = cluster.first; i < cluster.end; ++i) text_base::utf8::append(glyph.text, chars_[i].cp);
      }
    }
  }
}

Text layout_text(Context& ctx, pugi::xml_node node, const Style& style, const Attrs& attrs,
                 const Transform& transform, int depth) {
  if (!ctx.text_layout) ctx.text_layout.reset(new TextLayout(ctx));
  return ctx.text_layout->run(node, style, attrs, transform, depth);
}

}  // namespace svg_reader
