// The CSS reader.

#include "css.hpp"

#include <algorithm>
#include <array>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ascii.hpp"

namespace svg_reader {
namespace {

struct PropInfo {
  std::string_view name;
  Prop prop;
  bool attribute;  // also a presentation attribute
  bool inherited;
};

// In the order of Prop, so that PROPS[p] describes Prop p.
constexpr PropInfo PROPS[] = {
    {"font-family", Prop::FontFamily, true, true},
    {"font-size", Prop::FontSize, true, true},
    {"font-weight", Prop::FontWeight, true, true},
    {"font-style", Prop::FontStyle, true, true},
    {"font-stretch", Prop::FontStretch, true, true},
    {"font", Prop::Font, false, true},
    {"font-kerning", Prop::FontKerning, true, true},
    {"font-variant-ligatures", Prop::FontVariantLigatures, true, true},
    {"letter-spacing", Prop::LetterSpacing, true, true},
    {"word-spacing", Prop::WordSpacing, true, true},
    {"text-anchor", Prop::TextAnchor, true, true},
    {"direction", Prop::Direction, true, true},
    {"unicode-bidi", Prop::UnicodeBidi, true, false},
    {"display", Prop::Display, true, false},
    {"white-space", Prop::WhiteSpace, true, true},
    {"transform", Prop::Transform, true, false},
};
constexpr bool in_prop_order() {
  for (std::size_t i = 0; i < std::size(PROPS); ++i) {
    if (static_cast<std::size_t>(PROPS[i].prop) != i) return false;
  }
  return true;
}
static_assert(in_prop_order());

// Index just past a comment that starts at `pos` ("/*"), or s.size() when it never ends.
std::size_t skip_comment(std::string_view s, std::size_t pos) {
  const std::size_t end = s.find("*/", pos + 2);
  return end == std::string_view::npos ? s.size() : end + 2;
}

bool comment_at(std::string_view s, std::size_t pos) {
  return pos + 1 < s.size() && s[pos] == '/' && s[pos + 1] == '*';
}

// Index just past a string that starts at `pos` (a quote), or s.size().
std::size_t skip_string(std::string_view s, std::size_t pos) {
  const char quote = s[pos];
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == quote || s[i] == '\n') {
      return i + 1;
    }
  }
  return s.size();
}

using CharSet = std::array<bool, 256>;

// The characters that change the nesting, where find_at_top always stops, and ';', the one other
// character it is asked to stop at.
constexpr std::string_view NESTING = "\"'/\\([{)]}";
constexpr std::string_view USUAL_STOPS = ";";

#if defined(__SSE2__)
// The first position from `pos` on that may hold a character of NESTING other than '/', one of
// USUAL_STOPS, or a '/' that starts a comment ("/*"), looked for sixteen bytes at a time; nullopt
// once fewer than seventeen bytes are left from `pos` (which it moves there). A '/' that starts
// no comment changes nothing for find_at_top, so it is passed over here. The other characters are
// found by ranges, which take in a few more ('#' '$' '%' '&' and '|'); the caller checks.
//
// Speed only: a style sheet may carry a whole font as a data URL (about 650 kB of base64 in every
// export document, with a '/' every 20 bytes or so, all of which find_at_top walks). Sixteen bytes
// are tested at once, and a few range tests stand for ten comparisons with single characters.
std::optional<std::size_t> next_candidate(std::string_view s, std::size_t& pos) {
  constexpr std::size_t WIDTH = 16;
  // Whether each byte of x is in [lo, lo + span], unsigned: min(x - lo, span) == x - lo.
  const auto in_range = [](__m128i x, char lo, char span) {
    const __m128i offset = _mm_sub_epi8(x, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
  };
  const __m128i bit5 = _mm_set1_epi8(0x20);
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i star = _mm_set1_epi8('*');
  // The byte after the sixteen is read too, for a '/' at the last of them.
  for (; pos + WIDTH + 1 <= s.size(); pos += WIDTH) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos + 1));
    __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(bytes, slash), _mm_cmpeq_epi8(next, star));
    hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, semicolon));
    hits = _mm_or_si128(hits, in_range(bytes, '"', ')' - '"'));  // " # $ % & ' ( )
    // [ \ ] and { | }: with bit 5 set, '{' to '}'.
    hits = _mm_or_si128(hits, in_range(_mm_or_si128(bytes, bit5), '{', '}' - '{'));
    if (const int mask = _mm_movemask_epi8(hits); mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return std::nullopt;
}
#endif

// Whether next_candidate finds every character that find_at_top stops at for these `stops`.
bool candidates_cover(std::string_view stops) {
  return std::all_of(stops.begin(), stops.end(), [](char c) {
    return c != '/' && (NESTING.find(c) != std::string_view::npos || USUAL_STOPS.find(c) != std::string_view::npos);
  });
}

// The first character at or after `pos` that is in `special`, or s.size(); with `use_candidates`
// (candidates_cover) it may pass over a '/' that starts no comment. Where next_candidate cannot
// be used, the bytes are tested eight at a time without a branch per byte, as style sheets are
// long (a whole font as base64).
std::size_t skip_ordinary(std::string_view s, std::size_t pos, const CharSet& special, bool use_candidates) {
  const auto is_special = [&](std::size_t i) { return special[static_cast<unsigned char>(s[i])]; };
#if defined(__SSE2__)
  if (use_candidates) {
    while (const std::optional<std::size_t> found = next_candidate(s, pos)) {
      if (is_special(*found)) return *found;
      pos = *found + 1;
    }
  }
#else
  (void)use_candidates;
#endif
  while (pos + 8 <= s.size() &&
         !(is_special(pos) | is_special(pos + 1) | is_special(pos + 2) | is_special(pos + 3) |
           is_special(pos + 4) | is_special(pos + 5) | is_special(pos + 6) | is_special(pos + 7))) {
    pos += 8;
  }
  while (pos < s.size() && !is_special(pos)) ++pos;
  return pos;
}

// Finds the first of `stops` at nesting level 0 (outside strings, comments, (), [] and {}),
// starting at `pos`. Returns s.size() when there is none. A closing bracket at level 0 that is
// in `stops` is found; one that is not ends the search as well.
std::size_t find_at_top(std::string_view s, std::size_t pos, std::string_view stops) {
  // The characters to stop at: the wanted ones and those that change the nesting.
  // The wanted ones are looked up in a table rather than by asking `stops` (memchr) at every
  // stop, which a data URL makes every 20 bytes or so (each '/' of its base64).
  CharSet wanted{};
  CharSet special{};
  for (char c : NESTING) special[static_cast<unsigned char>(c)] = true;
  for (char c : stops) {
    wanted[static_cast<unsigned char>(c)] = true;
    special[static_cast<unsigned char>(c)] = true;
  }
  const bool use_candidates = candidates_cover(stops);
  int depth = 0;
  while ((pos = skip_ordinary(s, pos, special, use_candidates)) < s.size()) {
    const char c = s[pos];
    if (depth == 0 && wanted[static_cast<unsigned char>(c)]) return pos;
    switch (c) {
      case '"':
      case '\'':
        pos = skip_string(s, pos);
        continue;
      case '/':
        if (comment_at(s, pos)) {
          pos = skip_comment(s, pos);
          continue;
        }
        break;
      case '\\': ++pos; break;
      case '(': case '[': case '{': ++depth; break;
      case ')': case ']': case '}':
        if (depth == 0) return pos;
        --depth;
        break;
      default: break;
    }
    ++pos;
  }
  return s.size();
}

std::string_view strip_comments_and_space(std::string_view s) {
  for (;;) {
    s = trim(s);
    if (comment_at(s, 0)) {
      s.remove_prefix(std::min(s.size(), skip_comment(s, 0)));
      continue;
    }
    return s;
  }
}

bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool has_class(std::string_view classes, std::string_view wanted) {
  std::size_t pos = 0;
  while (pos < classes.size()) {
    while (pos < classes.size() && is_space(classes[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < classes.size() && !is_space(classes[pos])) ++pos;
    if (pos > start && classes.substr(start, pos - start) == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<Prop> prop_from_name(std::string_view name) {
  for (const PropInfo& p : PROPS) {
    if (equal_ignoring_ascii_case(p.name, name)) return p.prop;
  }
  return std::nullopt;
}

std::optional<Prop> presentation_attribute(std::string_view name) {
  for (const PropInfo& p : PROPS) {
    if (p.attribute && p.name == name) return p.prop;
  }
  return std::nullopt;
}

bool inherited(Prop prop) { return PROPS[static_cast<std::size_t>(prop)].inherited; }

void parse_declarations(std::string_view text, std::vector<Declaration>& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = find_at_top(text, pos, ";");
    std::string_view item = text.substr(pos, end - pos);
    pos = end < text.size() ? end + 1 : end;  // past the ';' (or a stray closing bracket)
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = strip_comments_and_space(item.substr(0, colon));
    std::string_view value = trim(item.substr(colon + 1));
    bool important = false;
    const std::size_t bang = value.rfind('!');
    if (bang != std::string_view::npos &&
        equal_ignoring_ascii_case(trim(value.substr(bang + 1)), "important")) {
      important = true;
      value = trim(value.substr(0, bang));
    }
    if (const std::optional<Prop> prop = prop_from_name(name)) {
      out.push_back({*prop, value, important});
    }
  }
}

// One compound selector (type, universal, #id, .class) starting at `pos`, which moves past it;
// false when it is empty or holds anything else.
bool StyleSheet::parse_compound(std::string_view text, std::size_t& pos, Compound& compound,
                                Specificity& specificity) {
  bool any = false;
  while (pos < text.size() && !is_space(text[pos]) && text[pos] != '>') {
    const char c = text[pos];
    if (c == '*') {
      ++pos;
      any = true;
      continue;
    }
    const bool prefixed = c == '#' || c == '.';
    const std::size_t start = prefixed ? pos + 1 : pos;
    std::size_t end = start;
    while (end < text.size() && is_ident_char(text[end])) ++end;
    if (end == start) return false;  // pseudo-classes, attributes and the like
    const std::string_view ident = text.substr(start, end - start);
    if (c == '#') {
      if (!compound.id.empty()) return false;
      compound.id = ident;
      ++specificity.ids;
    } else if (c == '.') {
      compound.classes.push_back(ident);
      ++specificity.classes;
    } else {
      if (any || !compound.type.empty()) return false;
      compound.type = ident;
      ++specificity.types;
    }
    any = true;
    pos = end;
  }
  return any;
}

std::optional<StyleSheet::Selector> StyleSheet::parse_selector(std::string_view text) {
  Selector selector;
  std::size_t pos = 0;
  char combinator = 0;
  text = trim(text);
  if (text.empty()) return std::nullopt;
  Specificity specificity;
  while (pos < text.size()) {
    Compound compound;
    compound.combinator = selector.compounds.empty() ? 0 : combinator;
    if (!parse_compound(text, pos, compound, specificity)) return std::nullopt;
    selector.compounds.push_back(std::move(compound));
    combinator = ' ';
    while (pos < text.size() && is_space(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == '>') {
      combinator = '>';
      ++pos;
      while (pos < text.size() && is_space(text[pos])) ++pos;
      if (pos == text.size()) return std::nullopt;
    }
    if (selector.compounds.size() > 64) return std::nullopt;
  }
  selector.specificity = std::min(specificity.ids, 255u) << 16 | std::min(specificity.classes, 255u) << 8 |
                         std::min(specificity.types, 255u);
  return selector;
}

void StyleSheet::add(std::string_view css) {
  std::size_t pos = 0;
  while (pos < css.size()) {
    const char c = css[pos];
    if (is_space(c)) {
      ++pos;
    } else if (comment_at(css, pos)) {
      pos = skip_comment(css, pos);
    } else if (css.substr(pos, 4) == "<!--") {
      pos += 4;
    } else if (css.substr(pos, 3) == "-->") {
      pos += 3;
    } else if (c == '@') {
      // An at-rule: up to its ';' or through its block.
      const std::size_t end = find_at_top(css, pos + 1, ";{");
      if (end < css.size() && css[end] == '{') {
        const std::size_t close = find_at_top(css, end + 1, "}");
        pos = close < css.size() ? close + 1 : css.size();
      } else {
        pos = end < css.size() ? end + 1 : css.size();
      }
    } else {
      const std::size_t open = find_at_top(css, pos, "{");
      if (open >= css.size()) return;
      if (css[open] != '{') {  // a stray closing bracket
        pos = open + 1;
        continue;
      }
      const std::size_t close = find_at_top(css, open + 1, "}");
      add_rule(css.substr(pos, open - pos), css.substr(open + 1, close - open - 1));
      pos = close < css.size() ? close + 1 : css.size();
    }
  }
}

// A rule of selectors separated by commas, all of which must be valid, and a declaration block.
void StyleSheet::add_rule(std::string_view prelude, std::string_view body) {
  std::vector<Selector> selectors;
  for (std::size_t start = 0; start <= prelude.size();) {
    const std::size_t comma = find_at_top(prelude, start, ",");
    std::optional<Selector> selector = parse_selector(prelude.substr(start, comma - start));
    if (!selector) return;
    selectors.push_back(std::move(*selector));
    start = comma + 1;
  }
  const std::size_t first = declarations_.size();
  parse_declarations(body, declarations_);
  const std::size_t count = declarations_.size() - first;
  if (count == 0) return;
  for (Selector& selector : selectors) rules_.push_back({std::move(selector), first, count, rules_.size()});
}

bool StyleSheet::matches(const Compound& compound, const ElementRef& element) {
  if (!compound.type.empty() && compound.type != element.name) return false;
  if (!compound.id.empty() && compound.id != element.id) return false;
  for (std::string_view wanted : compound.classes) {
    if (!has_class(element.classes, wanted)) return false;
  }
  return true;
}

bool StyleSheet::matches(const Selector& selector, std::size_t compound,
                         std::span<const ElementRef> path, std::size_t element, int& budget) {
  if (--budget < 0) return false;
  const Compound& c = selector.compounds[compound];
  if (!matches(c, path[element])) return false;
  if (compound == 0) return true;
  if (element == 0) return false;
  if (c.combinator == '>') return matches(selector, compound - 1, path, element - 1, budget);
  for (std::size_t ancestor = element; ancestor-- > 0;) {
    if (matches(selector, compound - 1, path, ancestor, budget)) return true;
    if (budget < 0) return false;
  }
  return false;
}

void StyleSheet::collect(std::span<const ElementRef> path, std::vector<Declaration>& out) const {
  if (rules_.empty() || path.empty()) return;
  struct Hit {
    std::uint32_t specificity;
    std::size_t order;
    const Rule* rule;
  };
  std::vector<Hit> hits;
  for (const Rule& rule : rules_) {
    int budget = 4096;
    if (matches(rule.selector, rule.selector.compounds.size() - 1, path, path.size() - 1, budget)) {
      hits.push_back({rule.selector.specificity, rule.order, &rule});
    }
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
    return x.specificity != y.specificity ? x.specificity < y.specificity : x.order < y.order;
  });
  for (const Hit& hit : hits) {
    out.insert(out.end(), declarations_.begin() + static_cast<std::ptrdiff_t>(hit.rule->first),
               declarations_.begin() + static_cast<std::ptrdiff_t>(hit.rule->first + hit.rule->count));
  }
}

}  // namespace svg_reader
