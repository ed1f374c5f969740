// Text layout: characters and white space, positioning attributes, chunks, bidi, font fallback,
// shaping, textLength, anchoring and glyph transforms. The rules are listed in svg_reader.hpp.

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ascii.hpp"
#include "reader.hpp"
#include "text_base/fixed_point.hpp"
#include "text_base/utf8.hpp"
#include "values.hpp"

namespace svg_reader {

// Documents hold a hundred thousand glyphs: the record stays its text and eight 32-bit words.
static_assert(sizeof(PositionedGlyph) <= sizeof(std::string) + 8 * sizeof(float));

namespace {

constexpr double UNSET = std::numeric_limits<double>::quiet_NaN();

bool is_set(double v) { return !std::isnan(v); }

// One element of the text subtree: the `text` element itself or a nested tspan, a, textPath.
struct TextElement {
  std::size_t style = 0;          // index into Layout::styles
  std::size_t raw_begin = 0, raw_end = 0;  // its characters before white-space handling
  std::size_t begin = 0, end = 0;          // its characters after it
  std::size_t subtree_end = 0;             // the elements after it that are nested in it end here
  std::string_view x, y, dx, dy, rotate;
  double text_length = UNSET;
  bool spacing_and_glyphs = false;
};

struct RawChar {
  char32_t cp;
  std::uint32_t element;
};

struct Char {
  char32_t cp;
  std::uint32_t element;
  int font = -1;
  double x = UNSET, y = UNSET, dx = UNSET, dy = UNSET, rotate = UNSET;
};

struct Glyph {
  hb_codepoint_t id;
  float advance;  // the shaper's advance, user units (only ever output as a float)
  double x, y;    // glyph origin within its cluster, user units, y down
};

// A typographic character: one or more characters shaped into one or more glyphs.
struct Cluster {
  std::size_t first = 0, end = 0;              // characters [first, end)
  std::size_t glyph_begin = 0, glyph_end = 0;  // glyphs [glyph_begin, glyph_end)
  std::size_t chunk = 0;
  int font = -1;
  double size = 0;
  double x = 0;  // inline position, then final position
  double advance = 0;
  double y = 0;
  double scale_x = 1;
  // Where the cluster's later characters stand relative to its x (rule 8: textLength spacing
  // moves them on by one more gap); 0 for single characters and without textLength.
  double middle_shift = 0;
};

struct BidiRun {
  std::size_t begin, end;
  bool rtl;
};

struct Item {
  std::size_t begin, end;
  hb_script_t script;
};

// What textLength moves as one piece (rule 8): one of the element's own clusters, or all the
// clusters of a nested element that has a textLength of its own.
struct LengthUnit {
  double x, end_x;                        // the leftmost cluster start and rightmost advance end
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

}  // namespace

struct TextScratch {
  std::vector<Style> styles;
  std::vector<TextElement> elements;
  std::vector<RawChar> raw;
  std::vector<Char> chars;
  std::vector<Cluster> clusters;
  std::vector<Glyph> glyphs;
  std::vector<std::size_t> chunk_starts;
  std::vector<std::size_t> chunk_cluster_begin;
  std::vector<char32_t> chunk_text;
  std::vector<std::uint8_t> keep;
  std::vector<std::size_t> kept_before;
  std::vector<double> y_at, dx_at;
  std::vector<Length> lengths;
  std::vector<double> numbers;
  std::vector<BidiRun> runs;
  std::vector<Item> items;
  std::vector<UChar> utf16;
  std::vector<std::size_t> char_of_unit;
  std::vector<UBiDiLevel> levels;
  std::vector<SpanEnd> span_ends;
  std::vector<double> shifts;
  std::vector<LengthUnit> units;
  std::vector<ClusterRange> nested;
};

void TextScratchDeleter::operator()(TextScratch* scratch) const { delete scratch; }

namespace {

class Layout {
 public:
  Layout(Context& ctx, TextScratch& s, const Transform& transform)
      : ctx_(ctx),
        s_(s),
        transform_(transform),
        styles_(s.styles),
        elements_(s.elements),
        raw_(s.raw),
        chars_(s.chars),
        clusters_(s.clusters),
        glyphs_(s.glyphs),
        chunk_cluster_begin_(s.chunk_cluster_begin),
        chunk_text_(s.chunk_text) {
    styles_.clear();
    elements_.clear();
    raw_.clear();
    chars_.clear();
    clusters_.clear();
    glyphs_.clear();
    chunk_cluster_begin_.clear();
  }

  Text run(pugi::xml_node node, const Style& style, const Attrs& attrs, int depth);

 private:
  void collect(pugi::xml_node node, std::size_t element, int depth);
  std::size_t add_element(const Style& style, const Attrs& attrs);
  void handle_white_space();
  void apply_positions();
  void assign_fonts();
  void shape_chunk(std::size_t begin, std::size_t end, std::size_t chunk);
  void shape_item(std::size_t begin, std::size_t end, std::size_t chunk_begin,
                  std::size_t chunk_end, bool rtl, hb_script_t script, std::size_t chunk);
  void apply_text_lengths();
  void place_chunks(const std::vector<std::size_t>& chunk_starts);
  Text output(std::string id);

  const Style& style_of(std::size_t c) const { return styles_[elements_[chars_[c].element].style]; }

  Context& ctx_;
  TextScratch& s_;
  Transform transform_;
  Direction direction_ = Direction::Ltr;
  std::vector<Style>& styles_;
  std::vector<TextElement>& elements_;
  std::vector<RawChar>& raw_;
  std::vector<Char>& chars_;
  std::vector<Cluster>& clusters_;
  std::vector<Glyph>& glyphs_;
  std::vector<std::size_t>& chunk_cluster_begin_;
  std::vector<char32_t>& chunk_text_;
};

std::size_t Layout::add_element(const Style& style, const Attrs& attrs) {
  styles_.push_back(style);
  TextElement element;
  element.style = styles_.size() - 1;
  element.x = attrs.x, element.y = attrs.y, element.dx = attrs.dx, element.dy = attrs.dy;
  element.rotate = attrs.rotate;
  if (!attrs.text_length.empty()) {
    if (std::optional<Length> length = parse_length(attrs.text_length);
        length && length->value >= 0) {
      element.text_length =
          to_user_units(*length, {style.font_size, ctx_.viewport_width});
    }
  }
  element.spacing_and_glyphs = trim(attrs.length_adjust) == "spacingAndGlyphs";
  element.raw_begin = raw_.size();
  elements_.push_back(element);
  return elements_.size() - 1;
}

void Layout::collect(pugi::xml_node node, std::size_t element, int depth) {
  for (pugi::xml_node child : node.children()) {
    const pugi::xml_node_type type = child.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata) {
      const std::string_view text = child.value();
      for (std::size_t pos = 0; pos < text.size();) {
        raw_.push_back({text_base::utf8::decode(text, pos), static_cast<std::uint32_t>(element)});
      }
      continue;
    }
    const std::string_view name = svg_name(ctx_, child);
    if (name != "tspan" && name != "a" && name != "textPath") continue;
    if (depth + 1 > MAX_DEPTH) continue;  // deeper documents were refused already
    const ElementScope scope(ctx_, child, name, styles_[elements_[element].style]);
    if (scope.style().display_none) continue;
    const std::size_t nested = add_element(scope.style(), scope.attrs());
    collect(child, nested, depth + 1);
    elements_[nested].raw_end = raw_.size();
    elements_[nested].subtree_end = elements_.size();
  }
}

// See rule 2 in svg_reader.hpp.
void Layout::handle_white_space() {
  std::vector<std::uint8_t>& keep = s_.keep;  // 0 removed, 1 kept, 2 kept and collapsible
  keep.assign(raw_.size(), 0);
  bool after_collapsible = true;                   // removes collapsible space at the start
  // The white-space setting is looked up once per run of characters from one element.
  std::uint32_t element = std::numeric_limits<std::uint32_t>::max();
  bool preserve = false;
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    char32_t& cp = raw_[i].cp;
    if (cp == '\t' || cp == '\n' || cp == '\r') cp = ' ';
    if (raw_[i].element != element) {
      element = raw_[i].element;
      preserve = styles_[elements_[element].style].space == Space::Preserve;
    }
    if (cp == ' ' && !preserve) {
      if (!after_collapsible) keep[i] = 2;
      after_collapsible = true;
    } else {
      keep[i] = 1;
      after_collapsible = false;
    }
  }
  for (std::size_t i = raw_.size(); i-- > 0;) {
    if (keep[i] == 1) break;
    keep[i] = 0;
  }
  // Map the raw ranges of the elements onto the kept characters.
  std::vector<std::size_t>& kept_before = s_.kept_before;
  kept_before.assign(raw_.size() + 1, 0);
  chars_.clear();
  chars_.reserve(raw_.size());
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    kept_before[i] = chars_.size();
    if (keep[i] != 0) chars_.push_back({raw_[i].cp, raw_[i].element});
  }
  kept_before[raw_.size()] = chars_.size();
  for (TextElement& element : elements_) {
    element.begin = kept_before[element.raw_begin];
    element.end = kept_before[element.raw_end];
  }
}

// See rule 3 in svg_reader.hpp. Elements are in document order, so nested ones come later and
// override.
void Layout::apply_positions() {
  for (const TextElement& element : elements_) {
    const Style& style = styles_[element.style];
    const LengthBase x_base{style.font_size, ctx_.viewport_width};
    const LengthBase y_base{style.font_size, ctx_.viewport_height};
    const auto assign = [&](std::string_view text, const LengthBase& base, double Char::*field,
                            bool repeat_last) {
      if (text.empty() || element.begin == element.end) return;
      std::vector<Length>* values = &s_.lengths;
      if (!parse_length_list(text, *values) || values->empty()) return;
      const std::size_t count = repeat_last ? element.end - element.begin
                                            : std::min(element.end - element.begin, values->size());
      for (std::size_t i = 0; i < count; ++i) {
        const Length& length = (*values)[std::min(i, values->size() - 1)];
        chars_[element.begin + i].*field = to_user_units(length, base);
      }
    };
    assign(element.x, x_base, &Char::x, false);
    assign(element.y, y_base, &Char::y, false);
    assign(element.dx, x_base, &Char::dx, false);
    assign(element.dy, y_base, &Char::dy, false);
    if (!element.rotate.empty() && element.begin < element.end) {
      if (std::vector<double>* values = &s_.numbers;
          parse_number_list(element.rotate, *values) && !values->empty()) {
        for (std::size_t c = element.begin; c < element.end; ++c) {
          chars_[c].rotate = (*values)[std::min(c - element.begin, values->size() - 1)];
        }
      }
    }
  }
}

bool is_cluster_extender(char32_t cp) {
  const std::int8_t type = u_charType(static_cast<UChar32>(cp));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
         u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_VARIATION_SELECTOR);
}

// Rule 5: the first font of the chain that maps the character; marks and joiners stay with the
// character before them.
void Layout::assign_fonts() {
  const std::vector<int>* chain = nullptr;
  std::uint32_t chain_element = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    Char& ch = chars_[i];
    if (ch.element != chain_element) {
      chain = &ctx_.fonts.chain(styles_[elements_[ch.element].style]);
      chain_element = ch.element;
    }
    if (chain->empty()) return;
    ch.font = chain->front();
    if (ch.cp == ' ' || ctx_.fonts.has_glyph(ch.font, ch.cp)) continue;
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

bool may_need_bidi(char32_t cp) { return cp >= 0x0590; }

void Layout::shape_chunk(std::size_t begin, std::size_t end, std::size_t chunk) {
  chunk_text_.assign(end - begin, 0);
  bool bidi = direction_ == Direction::Rtl;
  std::uint32_t checked = std::numeric_limits<std::uint32_t>::max();  // the element last checked
  for (std::size_t i = begin; i < end; ++i) {
    const Char& ch = chars_[i];
    chunk_text_[i - begin] = ch.cp;
    if (bidi) continue;
    bidi = may_need_bidi(ch.cp);
    if (ch.element != checked) {
      checked = ch.element;
      bidi = bidi || style_of(i).bidi_override;
    }
  }

  std::vector<BidiRun>& runs = s_.runs;
  runs.clear();
  if (!bidi) {
    runs.push_back({begin, end, false});
  } else {
    std::vector<UChar>& utf16 = s_.utf16;
    std::vector<std::size_t>& char_of_unit = s_.char_of_unit;
    std::vector<UBiDiLevel>& levels = s_.levels;
    utf16.clear();
    char_of_unit.clear();
    levels.clear();
    const UBiDiLevel paragraph = direction_ == Direction::Rtl ? 1 : 0;
    bool overrides = false;
    for (std::size_t i = begin; i < end; ++i) {
      const char32_t cp = chars_[i].cp;
      const Style& style = style_of(i);
      UBiDiLevel level = paragraph;
      if (style.bidi_override) {
        overrides = true;
        const UBiDiLevel wanted = style.direction == Direction::Rtl ? 1 : (paragraph == 1 ? 2 : 0);
        level = static_cast<UBiDiLevel>(std::max(wanted, paragraph) | UBIDI_LEVEL_OVERRIDE);
      }
      text_base::utf8::append_utf16(utf16, cp);
      for (std::size_t u = 0; u < text_base::utf8::utf16_length(cp); ++u) {
        char_of_unit.push_back(i);
        levels.push_back(level);
      }
    }
    char_of_unit.push_back(end);
    UErrorCode status = U_ZERO_ERROR;
    if (!ctx_.bidi) ctx_.bidi.reset(ubidi_open());
    ubidi_setPara(ctx_.bidi.get(), utf16.data(), static_cast<int32_t>(utf16.size()), paragraph,
                  overrides ? levels.data() : nullptr, &status);
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(ctx_.bidi.get(), &status) : -1;
    if (U_FAILURE(status) || count < 0) {
      runs.push_back({begin, end, paragraph == 1});
    } else {
      for (int32_t r = 0; r < count; ++r) {
        int32_t start = 0, length = 0;
        const UBiDiDirection dir = ubidi_getVisualRun(ctx_.bidi.get(), r, &start, &length);
        const std::size_t first = char_of_unit[static_cast<std::size_t>(start)];
        const std::size_t last = char_of_unit[static_cast<std::size_t>(start + length)];
        if (last > first) runs.push_back({first, last, dir == UBIDI_RTL});
      }
    }
  }

  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (const BidiRun& run : runs) {
    // Items: same font, size and features, one script (common characters join their neighbours).
    std::vector<Item>& items = s_.items;
    items.clear();
    hb_script_t current = HB_SCRIPT_COMMON;
    std::size_t item_begin = run.begin;
    const auto same_shaping = [&](std::size_t a, std::size_t b) {
      // Characters of one element share its style (whose size is never NaN).
      if (chars_[a].element == chars_[b].element) return chars_[a].font == chars_[b].font;
      const Style& sa = style_of(a);
      const Style& sb = style_of(b);
      return chars_[a].font == chars_[b].font && sa.font_size == sb.font_size &&
             sa.kerning == sb.kerning && sa.ligatures == sb.ligatures &&
             (sa.letter_spacing == 0) == (sb.letter_spacing == 0);
    };
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const char32_t cp = chars_[i].cp;
      const bool ascii_letter = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
      const hb_script_t script = ascii_letter ? HB_SCRIPT_LATIN
                                 : cp < 0x80  ? HB_SCRIPT_COMMON
                                              : hb_unicode_script(unicode, cp);
      const bool neutral = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
                           script == HB_SCRIPT_UNKNOWN;
      const bool script_break = !neutral && current != HB_SCRIPT_COMMON && script != current;
      if (i > item_begin && (script_break || !same_shaping(i - 1, i))) {
        items.push_back({item_begin, i, current});
        item_begin = i;
        current = HB_SCRIPT_COMMON;
      }
      if (!neutral && current == HB_SCRIPT_COMMON) current = script;
    }
    if (run.end > item_begin) items.push_back({item_begin, run.end, current});
    if (run.rtl) std::reverse(items.begin(), items.end());
    for (const Item& item : items) {
      shape_item(item.begin, item.end, begin, end, run.rtl, item.script, chunk);
    }
  }
}

void Layout::shape_item(std::size_t begin, std::size_t end, std::size_t chunk_begin,
                        std::size_t chunk_end, bool rtl, hb_script_t script, std::size_t chunk) {
  const int font_id = chars_[begin].font;
  if (font_id < 0) return;
  const Style& style = style_of(begin);
  Fonts::Loaded& font = ctx_.fonts.font(font_id);
  const double shaping_size = std::min(style.font_size, MAX_SHAPING_SIZE);
  const int scale = static_cast<int>(text_base::to_16_16(shaping_size));
  if (font.scale != scale) {
    hb_font_set_scale(font.font.get(), scale, scale);
    font.scale = scale;
  }
  const double factor = shaping_size > 0 ? style.font_size / shaping_size : 0;

  hb_buffer_t* buffer = ctx_.buffer.get();
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(chunk_text_.data()),
                      static_cast<int>(chunk_end - chunk_begin),
                      static_cast<unsigned>(begin - chunk_begin), static_cast<int>(end - begin));
  hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_set_script(buffer, script == HB_SCRIPT_COMMON ? HB_SCRIPT_LATIN : script);
  static const hb_language_t ENGLISH = hb_language_from_string("en", 2);
  hb_buffer_set_language(buffer, ENGLISH);
  std::array<hb_feature_t, 3> features{};
  unsigned feature_count = 0;
  const auto off = [&](hb_tag_t tag) {
    features[feature_count++] = {tag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
  };
  if (!style.kerning) off(HB_TAG('k', 'e', 'r', 'n'));
  if (!style.ligatures || style.letter_spacing != 0) {
    off(HB_TAG('l', 'i', 'g', 'a'));
    off(HB_TAG('c', 'l', 'i', 'g'));
  }
  hb_shape(font.font.get(), buffer, features.data(), feature_count);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  // Clusters are chunk-relative character indexes, monotone along the glyphs.
  for (unsigned g = 0; g < count;) {
    unsigned g_end = g + 1;
    while (g_end < count && info[g_end].cluster == info[g].cluster) ++g_end;
    // Filled in place: building it on the stack and copying it in stalls on store forwarding.
    Cluster& cluster = clusters_.emplace_back();
    cluster.first = chunk_begin + info[g].cluster;
    if (!rtl) {
      cluster.end = g_end < count ? chunk_begin + info[g_end].cluster : end;
    } else {
      cluster.end = g > 0 ? chunk_begin + info[g - 1].cluster : end;
    }
    cluster.end = std::clamp(cluster.end, cluster.first + 1, end);
    cluster.chunk = chunk;
    cluster.font = font_id;
    cluster.size = style.font_size;
    cluster.glyph_begin = glyphs_.size();
    double pen = 0;
    for (unsigned k = g; k < g_end; ++k) {
      using text_base::from_16_16;
      const double advance = from_16_16(pos[k].x_advance) * factor;
      glyphs_.push_back({info[k].codepoint, static_cast<float>(advance),
                         pen + from_16_16(pos[k].x_offset) * factor, -from_16_16(pos[k].y_offset) * factor});
      pen += advance;
    }
    cluster.glyph_end = glyphs_.size();
    const Style& first_style = style_of(cluster.first);
    cluster.advance = pen + first_style.letter_spacing;
    for (std::size_t c = cluster.first; c < cluster.end; ++c) {
      if (chars_[c].cp == ' ' || chars_[c].cp == 0xA0) cluster.advance += style_of(c).word_spacing;
    }
    g = g_end;
  }
}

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

// Rule 8, on inline positions; innermost elements first (reverse document order), so that a
// nested element with its own textLength has its length before its ancestors move it as a unit.
// Clusters are in character order here, so the clusters of an element are consecutive. A
// cluster's own moves go into its x; what follows an element moves through `shifts`.
void Layout::apply_text_lengths() {
  bool any = false;
  for (const TextElement& element : elements_) any = any || is_set(element.text_length);
  if (!any) return;
  // The clusters of the characters [begin, end).
  const auto clusters_of = [&](std::size_t begin, std::size_t end) -> ClusterRange {
    const auto before = [](const Cluster& cluster, std::size_t c) { return cluster.first < c; };
    const auto first = std::lower_bound(clusters_.begin(), clusters_.end(), begin, before);
    const auto last = std::lower_bound(first, clusters_.end(), end, before);
    return {static_cast<std::size_t>(first - clusters_.begin()), static_cast<std::size_t>(last - clusters_.begin())};
  };
  Shifts shifts(s_.shifts, chars_.size());
  const auto x_of = [&](std::size_t k) { return clusters_[k].x + shifts.at(clusters_[k].first); };

  std::vector<LengthUnit>& units = s_.units;
  std::vector<ClusterRange>& nested = s_.nested;
  for (std::size_t e = elements_.size(); e-- > 0;) {
    const TextElement& element = elements_[e];
    if (!is_set(element.text_length) || element.begin == element.end) continue;
    const ClusterRange own = clusters_of(element.begin, element.end);
    if (own.begin == own.end) continue;
    // The nested elements that have a textLength of their own (and are not inside another such
    // element below this one): each of them is one unit.
    nested.clear();
    for (std::size_t d = e + 1; d < element.subtree_end;) {
      const TextElement& inner = elements_[d];
      if (is_set(inner.text_length) && inner.begin < inner.end) {
        const ClusterRange range = clusters_of(inner.begin, inner.end);
        if (range.begin < range.end) nested.push_back(range);
        d = inner.subtree_end;
      } else {
        ++d;
      }
    }
    units.clear();
    double a = std::numeric_limits<double>::infinity();
    double b = -std::numeric_limits<double>::infinity();
    std::size_t r = 0;  // the next nested range
    for (std::size_t k = own.begin; k < own.end;) {
      LengthUnit unit{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), k,
                      k + 1, false};
      if (r < nested.size() && nested[r].begin == k) {
        unit.cluster_end = nested[r++].end;
        unit.nested = true;
      }
      for (; k < unit.cluster_end; ++k) {
        const double x = x_of(k);
        unit.x = std::min(unit.x, x);
        unit.end_x = std::max(unit.end_x, x + clusters_[k].advance);
      }
      a = std::min(a, unit.x);
      b = std::max(b, unit.end_x);
      units.push_back(unit);
    }
    const double width = b - a;
    const double change = element.text_length - width;
    const auto by_x = [](const LengthUnit& p, const LengthUnit& q) { return p.x < q.x; };
    // Left-to-right text is in order already; the check is far cheaper than the sort.
    if (!std::is_sorted(units.begin(), units.end(), by_x)) {
      std::stable_sort(units.begin(), units.end(), by_x);
    }
    if (element.spacing_and_glyphs) {
      // The element's own clusters scale about its left edge; a nested unit keeps its width and
      // moves to where the scaled text before it ends.
      double nested_width = 0;
      for (const LengthUnit& unit : units) {
        if (unit.nested) nested_width += unit.end_x - unit.x;
      }
      const double own_width = width - nested_width;
      if (!(own_width > 0) || element.text_length < nested_width) continue;
      const double s = (element.text_length - nested_width) / own_width;
      double passed = 0;  // the width of the nested units left of the current one
      for (const LengthUnit& unit : units) {
        const double by = (a + (unit.x - a - passed) * s + passed) - unit.x;
        for (std::size_t k = unit.cluster_begin; k < unit.cluster_end; ++k) {
          Cluster& cluster = clusters_[k];
          cluster.x += by;
          if (!unit.nested) {
            cluster.advance *= s;
            cluster.scale_x *= s;
          }
        }
        if (unit.nested) passed += unit.end_x - unit.x;
      }
    } else {
      if (units.size() < 2) continue;
      const double gap = change / static_cast<double>(units.size() - 1);
      for (std::size_t i = 0; i < units.size(); ++i) {
        const LengthUnit& unit = units[i];
        for (std::size_t k = unit.cluster_begin; k < unit.cluster_end; ++k) {
          Cluster& cluster = clusters_[k];
          cluster.x += gap * static_cast<double>(i);
          if (!unit.nested && cluster.end - cluster.first > 1) cluster.middle_shift += gap;
        }
      }
    }
    // Text after the element follows it.
    if (element.end < chars_.size()) shifts.add_from(element.end, change);
  }
  if (!shifts.added()) return;
  for (Cluster& cluster : clusters_) cluster.x += shifts.at(cluster.first);
}

// Rule 9: absolute positions, dx/dy, anchoring.
void Layout::place_chunks(const std::vector<std::size_t>& chunk_starts) {
  // y and the accumulated dx of every character.
  std::vector<double>& y_at = s_.y_at;
  std::vector<double>& dx_at = s_.dx_at;
  y_at.assign(chars_.size(), 0);
  dx_at.assign(chars_.size(), 0);
  double y = 0;
  std::size_t next_chunk = 0;
  double dx = 0;
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    if (next_chunk < chunk_starts.size() && chunk_starts[next_chunk] == i) {
      dx = 0;
      ++next_chunk;
    }
    if (is_set(chars_[i].y)) y = chars_[i].y;
    if (is_set(chars_[i].dy)) y += chars_[i].dy;
    if (is_set(chars_[i].dx)) dx += chars_[i].dx;
    y_at[i] = y;
    dx_at[i] = dx;
  }

  const bool ltr = direction_ == Direction::Ltr;
  double pen = 0;
  for (std::size_t k = 0; k < chunk_starts.size(); ++k) {
    const std::size_t begin = chunk_cluster_begin_[k];
    const std::size_t end = chunk_cluster_begin_[k + 1];
    const Char& first = chars_[chunk_starts[k]];
    const double x = is_set(first.x) ? first.x : pen;
    if (begin == end) {
      pen = x;
      continue;
    }
    // The chunk's extent counts the later characters of a cluster at their own position (with
    // no advance of their own), so a ligature that textLength moved them away from can widen it.
    const auto extend = [&](const Cluster& cluster, double& lo, double& hi) {
      lo = std::min(lo, cluster.x);
      hi = std::max(hi, cluster.x + cluster.advance);
      if (cluster.middle_shift != 0) {
        lo = std::min(lo, cluster.x + cluster.middle_shift);
        hi = std::max(hi, cluster.x + cluster.middle_shift);
      }
    };
    double inline_min = std::numeric_limits<double>::infinity();
    double inline_max = -std::numeric_limits<double>::infinity();
    for (std::size_t c = begin; c < end; ++c) extend(clusters_[c], inline_min, inline_max);
    const double origin = ltr ? x - inline_min : x - (inline_max - inline_min) - inline_min;
    double a = std::numeric_limits<double>::infinity();
    double b = -std::numeric_limits<double>::infinity();
    double pen_a = a, pen_b = b;  // the extent of the advances alone, where the next chunk starts
    for (std::size_t c = begin; c < end; ++c) {
      Cluster& cluster = clusters_[c];
      cluster.x += origin + dx_at[cluster.first];
      cluster.y = y_at[cluster.first];
      extend(cluster, a, b);
      pen_a = std::min(pen_a, cluster.x);
      pen_b = std::max(pen_b, cluster.x + cluster.advance);
    }
    const double extent = b - a;
    double shift = 0;
    switch (style_of(chunk_starts[k]).anchor) {
      case TextAnchor::Start: shift = 0; break;
      case TextAnchor::Middle: shift = ltr ? -extent / 2 : extent / 2; break;
      case TextAnchor::End: shift = ltr ? -extent : extent; break;
    }
    for (std::size_t c = begin; c < end; ++c) clusters_[c].x += shift;
    pen = ltr ? pen_b + shift : pen_a + shift;
  }
}

Text Layout::output(std::string id) {
  Text text;
  text.id = std::move(id);
  text.transform = transform_;
  // Span boundaries first, so that every vector is allocated once at its final size.
  std::vector<SpanEnd>& span_ends = s_.span_ends;
  span_ends.clear();
  std::size_t glyphs = 0;
  for (std::size_t k = 1; k <= clusters_.size(); ++k) {
    const Cluster& a = clusters_[k - 1];
    glyphs += a.glyph_end - a.glyph_begin;
    if (k == clusters_.size()) {
      span_ends.push_back({k, glyphs});
      break;
    }
    const Cluster& b = clusters_[k];
    if (a.chunk != b.chunk || chars_[a.first].element != chars_[b.first].element ||
        a.size != b.size || a.font != b.font) {
      span_ends.push_back({k, glyphs});
      glyphs = 0;
    }
  }
  text.spans.reserve(span_ends.size());
  // Advances along the baseline in document units: the text element's transform scales them.
  const double to_document = std::hypot(transform_.a, transform_.b);
  std::size_t begin = 0;
  for (const auto& [end, glyph_count] : span_ends) {
    Span& span = text.spans.emplace_back();
    const Fonts::Loaded& font = ctx_.fonts.font(clusters_[begin].font);
    span.font = font.match;
    span.font_size = clusters_[begin].size;
    span.glyphs.reserve(glyph_count);
    const double k = span.font_size / static_cast<double>(font.units_per_em);
    for (std::size_t c = begin; c < end; ++c) {
      const Cluster& cluster = clusters_[c];
      const double rotate = chars_[cluster.first].rotate;
      Transform base = transform_ * Transform::translate(cluster.x, cluster.y);
      if (is_set(rotate) && rotate != 0) base = base * Transform::rotate(rotate);
      if (cluster.scale_x != 1) base = base * Transform::scale(cluster.scale_x, 1);
      // The last glyph takes the cluster's text and what its advance has beyond the glyphs'
      // own (letter-spacing, word-spacing), so that the glyphs' advances sum to the cluster's.
      double advance_left = cluster.advance;
      for (std::size_t g = cluster.glyph_begin; g < cluster.glyph_end; ++g) {
        PositionedGlyph& glyph = span.glyphs.emplace_back();
        glyph.glyph_id = glyphs_[g].id;
        double advance = glyphs_[g].advance * cluster.scale_x;
        if (g + 1 == cluster.glyph_end) {
          for (std::size_t i = cluster.first; i < cluster.end; ++i) text_base::utf8::append(glyph.text, chars_[i].cp);
          advance = advance_left;
        }
        advance_left -= advance;
        glyph.advance = static_cast<float>(advance * to_document);
        const Transform t = base * Transform{k, 0, 0, -k, glyphs_[g].x, glyphs_[g].y};
        glyph.placement = {static_cast<float>(t.a), static_cast<float>(t.b), static_cast<float>(t.c),
                           static_cast<float>(t.d), static_cast<float>(t.e), static_cast<float>(t.f)};
      }
    }
    begin = end;
  }
  return text;
}

Text Layout::run(pugi::xml_node node, const Style& style, const Attrs& attrs, int depth) {
  direction_ = style.direction;
  add_element(style, attrs);
  collect(node, 0, depth);
  elements_[0].raw_end = raw_.size();
  elements_[0].subtree_end = elements_.size();
  handle_white_space();
  apply_positions();
  assign_fonts();

  std::vector<std::size_t>& chunk_starts = s_.chunk_starts;
  chunk_starts.clear();
  for (std::size_t i = 0; i < chars_.size(); ++i) {
    if (i == 0 || is_set(chars_[i].x) || is_set(chars_[i].y)) chunk_starts.push_back(i);
  }
  double inline_pen = 0;
  for (std::size_t k = 0; k < chunk_starts.size(); ++k) {
    const std::size_t end = k + 1 < chunk_starts.size() ? chunk_starts[k + 1] : chars_.size();
    chunk_cluster_begin_.push_back(clusters_.size());
    const std::size_t first_cluster = clusters_.size();
    shape_chunk(chunk_starts[k], end, k);
    // Clusters come out of shaping in visual order, which places them; from here on they are
    // kept in character order (rule 11).
    for (std::size_t c = first_cluster; c < clusters_.size(); ++c) {
      clusters_[c].x = inline_pen;
      inline_pen += clusters_[c].advance;
    }
    const auto by_first = [](const Cluster& p, const Cluster& q) { return p.first < q.first; };
    const auto chunk_clusters = clusters_.begin() + static_cast<std::ptrdiff_t>(first_cluster);
    if (!std::is_sorted(chunk_clusters, clusters_.end(), by_first)) {
      std::sort(chunk_clusters, clusters_.end(), by_first);
    }
  }
  chunk_cluster_begin_.push_back(clusters_.size());
  apply_text_lengths();
  place_chunks(chunk_starts);
  return output(std::string(attrs.id));
}

}  // namespace

Text layout_text(Context& ctx, pugi::xml_node node, const Style& style, const Attrs& attrs,
                 const Transform& transform, int depth) {
  if (!ctx.text_scratch) ctx.text_scratch.reset(new TextScratch);
  Layout layout(ctx, *ctx.text_scratch, transform);
  return layout.run(node, style, attrs, depth);
}

}  // namespace svg_reader
