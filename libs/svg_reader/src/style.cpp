// Attributes, the cascade and computed values, and font resolution.

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>

#include "reader.hpp"
#include "scale_check.hpp"
#include "space_check.hpp"
#include "ascii.hpp"
#include "values.hpp"

namespace svg_reader {
namespace {

// Every attribute the reader reads, and where it goes; ordered by first character for field_of(),
// the more common names first among those of one character.
struct AttrField {
  std::string_view name;
  // A pointer to member, so a row can name its field without an object; read_attrs() applies it as
  // attrs.*field.
  std::string_view Attrs::*field;
};
constexpr AttrField ATTR_FIELDS[] = {
    {"class", &Attrs::cls},
    {"cx", &Attrs::cx},
    {"cy", &Attrs::cy},
    {"d", &Attrs::d},
    {"dx", &Attrs::dx},
    {"dy", &Attrs::dy},
    {"height", &Attrs::height},
    {"href", &Attrs::href},
    {"id", &Attrs::id},
    {"lengthAdjust", &Attrs::length_adjust},
    {"points", &Attrs::points},
    {"preserveAspectRatio", &Attrs::aspect},
    {"r", &Attrs::r},
    {"rotate", &Attrs::rotate},
    {"rx", &Attrs::rx},
    {"ry", &Attrs::ry},
    {"style", &Attrs::style},
    {"textLength", &Attrs::text_length},
    {"type", &Attrs::type},
    {"viewBox", &Attrs::view_box},
    {"width", &Attrs::width},
    {"x", &Attrs::x},
    {"xml:space", &Attrs::xml_space},
    {"x1", &Attrs::x1},
    {"x2", &Attrs::x2},
    {"xlink:href", &Attrs::href},
    {"y", &Attrs::y},
    {"y1", &Attrs::y1},
    {"y2", &Attrs::y2},
};
// Only first characters are compared, so rows of one character may stand in any order. A row among
// the wrong character's rows would fall outside the range field_of() searches.
static_assert(std::is_sorted(std::begin(ATTR_FIELDS), std::end(ATTR_FIELDS),
                             [](const AttrField& a, const AttrField& b) { return a.name[0] < b.name[0]; }));
static_assert(std::all_of(std::begin(ATTR_FIELDS), std::end(ATTR_FIELDS),
                          [](const AttrField& a) { return static_cast<unsigned char>(a.name[0]) < 0x80; }));

// FIRST_OF_CHAR[c]: the index of the first name in ATTR_FIELDS whose first character is c or above.
constexpr auto FIRST_OF_CHAR = [] {
  // One entry more than there are ASCII characters, so that field_of() can read the entry after
  // 0x7F as the end of its range.
  std::array<std::size_t, 0x81> first{};
  std::size_t i = 0;
  for (std::size_t c = 0; c < first.size(); ++c) {
    while (i < std::size(ATTR_FIELDS) && static_cast<unsigned char>(ATTR_FIELDS[i].name[0]) < c) ++i;
    // A character that starts no name gets the same index as the next one, hence an empty range.
    // For example, 'd' has rows 3 to 5, and 'e', 'f' and 'g' all hold 6, where "height" stands.
    first[c] = i;
  }
  return first;
}();

// Whether the NUL-terminated `rest` is `wanted` (which holds no NUL).
bool name_is(const char* rest, std::string_view wanted) {
  for (const char c : wanted) {
    // A `rest` shorter than `wanted` stops here at its NUL, which differs from c, so nothing past
    // the terminator is read.
    if (*rest++ != c) return false;
  }
  // The name must end here as well, or "x1" would pass for "x".
  return *rest == '\0';
}

// The Attrs field of an attribute name (NUL-terminated, as the XML tree keeps it), or null when
// the reader does not read it. Every attribute of every element is looked up here, so a name is
// compared only with the names of its first character (at most five), in place, without
// measuring it first.
std::string_view Attrs::*field_of(const char* name) {
  // Taken as unsigned because a plain char may be negative and would index before the table. An
  // empty name gives 0, whose range is empty.
  const auto first = static_cast<unsigned char>(name[0]);
  if (first >= 0x80) return nullptr;
  for (std::size_t i = FIRST_OF_CHAR[first]; i < FIRST_OF_CHAR[first + 1]; ++i) {
    if (name_is(name + 1, ATTR_FIELDS[i].name.substr(1))) return ATTR_FIELDS[i].field;
  }
  return nullptr;
}

bool is_keyword(std::string_view value, std::string_view keyword) {
  return equal_ignoring_ascii_case(value, keyword);
}

// Keywords scale `medium`, everything relative refers to the parent's size: with medium 16,
// "x-large" is 24 whatever the parent has, while "larger" in a parent of 20 is 24.
std::optional<double> font_size_value(std::string_view value, double parent, double medium) {
  struct Keyword {
    std::string_view name;
    double factor;
  };
  static constexpr Keyword KEYWORDS[] = {
      {"xx-small", 3.0 / 5}, {"x-small", 3.0 / 4}, {"small", 8.0 / 9}, {"medium", 1},
      {"large", 6.0 / 5},    {"x-large", 3.0 / 2}, {"xx-large", 2},    {"xxx-large", 3}};
  for (const Keyword& k : KEYWORDS) {
    if (is_keyword(value, k.name)) return medium * k.factor;
  }
  if (is_keyword(value, "larger")) return parent * 1.2;
  if (is_keyword(value, "smaller")) return parent / 1.2;
  std::optional<Length> length = parse_length(value);
  if (!length || length->value < 0) return std::nullopt;
  return to_user_units(*length, {parent, parent});
}

std::optional<double> font_weight_value(std::string_view value, double parent) {
  if (is_keyword(value, "normal")) return 400;
  if (is_keyword(value, "bold")) return 700;
  // The steps depend on the inherited weight: 300 becomes 400, 400 becomes 700, 700 becomes 900,
  // and a parent already above 900 keeps its weight.
  if (is_keyword(value, "bolder")) return parent < 350 ? 400 : parent < 550 ? 700 : std::max(parent, 900.0);
  // The reverse steps: 400 becomes 100, 700 becomes 400, 900 becomes 700, and a parent below 100
  // stays as it is.
  if (is_keyword(value, "lighter")) return parent < 100 ? parent : parent < 550 ? 100 : parent < 750 ? 400 : 700;
  std::size_t pos = 0;
  std::optional<double> number = parse_number(value, pos);
  // The number must fill the whole value. This also lets the font shorthand tell a weight such as
  // "700" from a size such as "12px", which is tried after it.
  if (!number || pos != value.size() || *number < 1 || *number > 1000) return std::nullopt;
  return number;
}

std::optional<FontStyle> font_style_value(std::string_view value) {
  if (is_keyword(value, "normal")) return FontStyle::Normal;
  if (is_keyword(value, "italic")) return FontStyle::Italic;
  // Only the first seven characters are compared, so an angle after the word is accepted and
  // dropped.
  if (value.size() >= 7 && equal_ignoring_ascii_case(value.substr(0, 7), "oblique")) {
    return FontStyle::Oblique;
  }
  return std::nullopt;
}

std::optional<double> font_stretch_value(std::string_view value) {
  struct Keyword {
    std::string_view name;
    double percent;
  };
  static constexpr Keyword KEYWORDS[] = {
      {"ultra-condensed", 50}, {"extra-condensed", 62.5}, {"condensed", 75},
      {"semi-condensed", 87.5}, {"normal", 100},          {"semi-expanded", 112.5},
      {"expanded", 125},        {"extra-expanded", 150},  {"ultra-expanded", 200}};
  for (const Keyword& k : KEYWORDS) {
    if (is_keyword(value, k.name)) return k.percent;
  }
  std::optional<Length> length = parse_length(value);
  // Besides the keywords only percentages count; a plain number must fail here so that the font
  // shorthand can go on to try it as a weight.
  if (!length || length->unit != Unit::Percent || length->value < 0) return std::nullopt;
  return length->value;
}

std::optional<double> spacing_value(std::string_view value, double font_size) {
  if (is_keyword(value, "normal")) return 0.0;
  std::optional<Length> length = parse_length(value);
  if (!length || length->unit == Unit::Percent) return std::nullopt;
  // Spacing may be negative, so it is limited on both sides, to the largest font size in either
  // direction.
  return std::clamp(to_user_units(*length, {font_size, font_size}), -MAX_FONT_SIZE, MAX_FONT_SIZE);
}

// The `font` shorthand: [style || variant || weight || stretch]? size[/line-height]? family.
bool apply_font_shorthand(Style& s, const Style& parent, std::string_view value, double medium) {
  // All changes go to a copy, which replaces `s` only once size and family have both been found; a
  // shorthand that fails halfway leaves the style untouched.
  Style next = s;
  // Style, weight and stretch that the shorthand leaves out go back to their normal values instead
  // of keeping what was inherited or set before.
  next.font_style = FontStyle::Normal;
  next.font_weight = 400;
  next.font_stretch = 100;
  std::size_t pos = 0;
  // Up to four optional words and the size make five tokens. "italic 700 12px/1.5 serif" takes
  // three rounds: the style, the weight, then the size, where the rest becomes the family and the
  // function returns.
  for (int tokens = 0; tokens < 5; ++tokens) {
    while (pos < value.size() && is_space(value[pos])) ++pos;
    std::size_t end = pos;
    while (end < value.size() && !is_space(value[end])) ++end;
    const std::string_view token = value.substr(pos, end - pos);
    // The value ended before a size was found, which makes it invalid.
    if (token.empty()) return false;
    // Accepted without effect: "normal" could mean any of the optional parts, which are all normal
    // already, and small capitals are not kept in the style.
    if (is_keyword(token, "normal") || is_keyword(token, "small-caps")) {
    } else if (std::optional<FontStyle> style = font_style_value(token)) {
      next.font_style = *style;
    } else if (std::optional<double> stretch = font_stretch_value(token);
               stretch && token.back() != '%') {
      next.font_stretch = *stretch;
    } else if (std::optional<double> weight = font_weight_value(token, parent.font_weight)) {
      next.font_weight = *weight;
    } else {
      // A line height is cut off and ignored: "12px/1.5" leaves "12px". Without a slash, find()
      // gives npos and the whole token remains.
      std::string_view size = token.substr(0, token.find('/'));
      std::optional<double> font_size = font_size_value(size, parent.font_size, medium);
      if (!font_size) return false;
      next.font_size = std::min(*font_size, MAX_FONT_SIZE);
      // Everything after the size is the family list, so names with spaces or commas stay whole
      // for family_names() to split.
      const std::string_view family = trim(value.substr(end));
      if (family.empty()) return false;
      next.font_family = family;
      s = next;
      return true;
    }
    pos = end;
  }
  return false;
}

// Serves the CSS-wide keywords: `from` is the parent's style for inheriting and ctx.initial for
// resetting. The shorthand stands for its five longhand fields, so a new font field set by it
// needs a line there too.
void copy_prop(Style& to, const Style& from, Prop prop) {
  switch (prop) {
    case Prop::FontFamily: to.font_family = from.font_family; break;
    case Prop::FontSize: to.font_size = from.font_size; break;
    case Prop::FontWeight: to.font_weight = from.font_weight; break;
    case Prop::FontStyle: to.font_style = from.font_style; break;
    case Prop::FontStretch: to.font_stretch = from.font_stretch; break;
    case Prop::Font:
      to.font_family = from.font_family;
      to.font_size = from.font_size;
      to.font_weight = from.font_weight;
      to.font_style = from.font_style;
      to.font_stretch = from.font_stretch;
      break;
    case Prop::FontKerning: to.kerning = from.kerning; break;
    case Prop::FontVariantLigatures: to.ligatures = from.ligatures; break;
    case Prop::LetterSpacing: to.letter_spacing = from.letter_spacing; break;
    case Prop::WordSpacing: to.word_spacing = from.word_spacing; break;
    case Prop::TextAnchor: to.anchor = from.anchor; break;
    case Prop::Direction: to.direction = from.direction; break;
    case Prop::UnicodeBidi: to.bidi_override = from.bidi_override; break;
    case Prop::Display: to.display_none = from.display_none; break;
    case Prop::WhiteSpace: to.space = from.space; break;
    case Prop::Transform: to.transform = from.transform; break;
  }
}

// The first of `keywords` that `value` is (case-insensitively), as its value.
template <class T>
std::optional<T> keyword_value(std::string_view value, std::initializer_list<std::pair<std::string_view, T>> keywords) {
  for (const auto& [keyword, result] : keywords) {
    if (is_keyword(value, keyword)) return result;
  }
  return std::nullopt;
}

std::optional<bool> ligatures_value(std::string_view value) {
  if (is_keyword(value, "normal")) return true;
  // Searched for as a substring because the value may be a list of several words.
  if (is_keyword(value, "none") || value.find("no-common-ligatures") != std::string_view::npos) return false;
  return std::nullopt;
}

std::optional<Space> white_space_value(std::string_view value) {
  // Only whether white space is kept matters here, so the wrapping behaviour that tells these
  // keywords apart is dropped.
  return keyword_value<Space>(value, {{"pre", Space::Preserve}, {"pre-wrap", Space::Preserve},
                                      {"break-spaces", Space::Preserve}, {"normal", Space::Default},
                                      {"nowrap", Space::Default}, {"pre-line", Space::Default}});
}

std::optional<Transform> transform_value(std::string_view value) {
  if (is_keyword(value, "none")) return Transform{};
  return parse_transform(value);
}

// One declaration onto the style `s` of an element whose parent has `parent`; an invalid value
// changes nothing.
void apply(Context& ctx, Style& s, const Style& parent, const Declaration& decl) {
  const std::string_view value = decl.value;
  // "unset" means "inherit" for a property that inherits and "initial" for one that does not; the
  // second case falls through to the next test.
  if (is_keyword(value, "inherit") || (is_keyword(value, "unset") && inherited(decl.prop))) {
    copy_prop(s, parent, decl.prop);
    return;
  }
  if (is_keyword(value, "initial") || is_keyword(value, "unset")) {
    copy_prop(s, ctx.initial, decl.prop);
    return;
  }
  // The initial font size doubles as what "medium" means, so the size keywords follow it.
  const double medium = ctx.initial.font_size;
  // Writes only a value that parsed, so after an invalid declaration the field keeps what an
  // earlier one or the parent gave it.
  const auto set = [](auto& field, const auto& parsed) {
    if (parsed) field = *parsed;
  };
  switch (decl.prop) {
    case Prop::FontFamily:
      if (!value.empty()) s.font_family = value;
      break;
    case Prop::FontSize:
      // Relative sizes refer to the parent, not to s.font_size, so several declarations on one
      // element do not compound: with a parent of 20, "larger" twice gives 24, not 28.8.
      if (auto v = font_size_value(value, parent.font_size, medium)) s.font_size = std::min(*v, MAX_FONT_SIZE);
      break;
    case Prop::FontWeight: set(s.font_weight, font_weight_value(value, parent.font_weight)); break;
    case Prop::FontStyle: set(s.font_style, font_style_value(value)); break;
    case Prop::FontStretch: set(s.font_stretch, font_stretch_value(value)); break;
    case Prop::Font: apply_font_shorthand(s, parent, value, medium); break;
    case Prop::FontKerning:
      set(s.kerning, keyword_value<bool>(value, {{"none", false}, {"auto", true}, {"normal", true}}));
      break;
    case Prop::FontVariantLigatures: set(s.ligatures, ligatures_value(value)); break;
    // Uses the element's own font size, which is final by now only because cascade() applies the
    // sizes in an earlier pass. At font size 20, "0.1em" is 2.
    case Prop::LetterSpacing: set(s.letter_spacing, spacing_value(value, s.font_size)); break;
    case Prop::WordSpacing: set(s.word_spacing, spacing_value(value, s.font_size)); break;
    case Prop::TextAnchor:
      set(s.anchor, keyword_value<TextAnchor>(value, {{"start", TextAnchor::Start}, {"middle", TextAnchor::Middle},
                                                      {"end", TextAnchor::End}}));
      break;
    case Prop::Direction:
      set(s.direction, keyword_value<Direction>(value, {{"ltr", Direction::Ltr}, {"rtl", Direction::Rtl}}));
      break;
    case Prop::UnicodeBidi:
      // Unlike the properties above, any other value switches the override off instead of being
      // ignored.
      s.bidi_override = is_keyword(value, "bidi-override") || is_keyword(value, "isolate-override");
      break;
    case Prop::Display: s.display_none = is_keyword(value, "none"); break;
    case Prop::WhiteSpace: set(s.space, white_space_value(value)); break;
    case Prop::Transform: set(s.transform, transform_value(value)); break;
  }
}

// Splits a font-family list into names: quotes removed, runs of white space in unquoted names
// reduced to one space.
std::vector<std::string> family_names(std::string_view list) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  // The bound includes the end of the list, so an empty list or one ending in a comma yields a
  // last empty item, which is dropped below. After the final item pos is size + 1 and the loop
  // ends.
  while (pos <= list.size()) {
    std::size_t comma = pos;
    char quote = 0;
    for (; comma < list.size(); ++comma) {
      const char c = list[comma];
      // Inside quotes a comma or the other kind of quote is ordinary text; only the quote that
      // opened the string closes it.
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ',') {
        break;
      }
    }
    std::string_view item = trim(list.substr(pos, comma - pos));
    std::string name;
    // At least two characters are needed, or a lone quote would count as both its opening and its
    // closing one.
    if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') &&
        item.back() == item.front()) {
      name = item.substr(1, item.size() - 2);
    } else {
      bool space = false;
      for (char c : item) {
        if (is_space(c)) {
          space = true;
          continue;
        }
        // The space is written only when another character follows it, so a run of white space of
        // any length gives one: "Open   Sans" becomes "Open Sans".
        if (space && !name.empty()) name += ' ';
        space = false;
        name += c;
      }
    }
    if (!name.empty()) names.push_back(std::move(name));
    pos = comma + 1;
    // Bounds the work for absurdly long lists: splitting stops once 65 names are held.
    if (names.size() > 64) break;
  }
  return names;
}

bool is_generic_family(std::string_view name) {
  static constexpr std::string_view GENERIC[] = {"serif", "sans-serif", "monospace", "cursive",
                                                 "fantasy", "system-ui", "math", "emoji"};
  for (std::string_view g : GENERIC) {
    if (equal_ignoring_ascii_case(name, g)) return true;
  }
  return false;
}

}  // namespace

std::string_view svg_name(const Context& ctx, pugi::xml_node node) {
  if (node.type() != pugi::node_element) return {};
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  // A name without a prefix is returned as it is; the namespace it is in is not looked at here.
  if (colon == std::string_view::npos) return name;
  // With the prefix "svg", "svg:rect" gives "rect". An element with any other prefix gets an empty
  // name, as do nodes that are not elements.
  if (!ctx.svg_prefix.empty() && name.substr(0, colon) == ctx.svg_prefix) {
    return name.substr(colon + 1);
  }
  return {};
}

// Attributes with a field in Attrs go there; the rest are tried as presentation attributes, unless
// `presentation` is null. The values are views into the XML tree, which has to outlive them.
void read_attrs(pugi::xml_node node, Attrs& attrs, std::vector<Declaration>* presentation) {
  // Walked with next_attribute(): the range's iterators would cost a call more per attribute,
  // and one of about a hundred instructions per element for the range itself.
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const char* const name = attribute.name();
    if (std::string_view Attrs::*field = field_of(name)) {
      // Attributes come in document order, so when an element has both "href" and "xlink:href",
      // which share a field, the later one stays.
      attrs.*field = attribute.value();
    } else if (presentation != nullptr) {
      if (const std::optional<Prop> prop = presentation_attribute(name)) {
        presentation->push_back({*prop, trim(attribute.value()), false});
      }
    }
  }
}

namespace {

// The computed style of an element whose ElementRef is already on ctx.path and whose attributes
// have been read into `attrs` and ctx.declarations (its presentation attributes).
Style cascade(Context& ctx, const Style& parent, const Attrs& attrs) {
  Style s = parent;
  // These three do not inherit, so the copy of the parent's style must lose them before any
  // declaration is applied.
  s.bidi_override = false;
  s.display_none = false;
  s.transform = {};
  // Set before the declarations, so that a white-space property overrides xml:space. Any other
  // attribute value leaves the inherited mode.
  if (attrs.xml_space == "preserve") s.space = Space::Preserve;
  if (attrs.xml_space == "default") s.space = Space::Default;

  std::vector<Declaration>& decls = ctx.declarations;
  // apply() overwrites, so the order in the list is the precedence: presentation attributes are
  // there already, then come the style sheet's declarations, then those of the style attribute.
  ctx.sheet.collect(ctx.path, decls);
  if (!attrs.style.empty()) parse_declarations(attrs.style, decls);
  if (decls.empty()) return s;
  // Moves the important declarations to the end, where they win, and keeps the order within both
  // groups. If the sheet has an important weight of 700 and the style attribute says 400, the list
  // becomes 400, 700 and the result is 700.
  std::stable_partition(decls.begin(), decls.end(), [](const Declaration& d) { return !d.important; });
  // Font sizes first: em lengths of the other properties refer to them.
  for (const Declaration& d : decls) {
    if (d.prop == Prop::FontSize || d.prop == Prop::Font) apply(ctx, s, parent, d);
  }
  for (const Declaration& d : decls) {
    if (d.prop != Prop::FontSize && d.prop != Prop::Font) apply(ctx, s, parent, d);
  }
  // The list is shared through the context and read_attrs() appends to it, so leftovers would be
  // applied to the next element.
  decls.clear();
  return s;
}

}  // namespace

ElementScope::ElementScope(Context& ctx, pugi::xml_node node, std::string_view name, const Style& parent)
    : ctx_(ctx) {
  // The order matters: the path entry needs the id and class read here, and cascade() matches the
  // style sheet against a path that already ends in this element.
  read_attrs(node, attrs_, &ctx.declarations);
  ctx.path.push_back({name, attrs_.id, attrs_.cls});
  style_ = cascade(ctx, parent, attrs_);
}

// Removes the last path entry, whichever it is, so scopes must end in the reverse order of their
// construction, as nested local variables do.
ElementScope::~ElementScope() { ctx_.path.pop_back(); }

// Joins the element's own character data and leaves out text inside child elements. One piece is
// returned as a view into the tree; only a second piece causes a copy.
std::string_view element_text(Context& ctx, pugi::xml_node node) {
  // Null data, not emptiness, marks that no piece has been found yet.
  std::string_view single;
  std::string* joined = nullptr;
  // Character data before any child is kept in the element itself (parse_embed_pcdata).
  if (const std::string_view first = node.value(); !first.empty()) single = first;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
    const std::string_view value = child.value();
    if (joined != nullptr) {
      joined->append(value);
    } else if (single.data() == nullptr) {
      single = value;
    } else {
      // The joined text is owned by the context, because the returned view outlives this call.
      // Strings already in owned_text must therefore stay where they are when more are added.
      joined = &ctx.owned_text.emplace_back(single);
      joined->append(value);
    }
  }
  return joined != nullptr ? std::string_view(*joined) : single;
}

// Faces are made on first use and kept. Faces that come from the same source, as in a font
// collection, share one blob.
hb_face_t* Fonts::face(std::size_t id) {
  if (faces_.size() <= id) faces_.resize(id + 1);
  if (!faces_[id]) {
    const FaceInfo& info = options_.fontdb.faces()[id];
    if (blobs_.size() <= info.source) blobs_.resize(info.source + 1);
    if (!blobs_[info.source]) {
      const std::span<const std::uint8_t> data = options_.fontdb.source_data(info.source);
      // In this memory mode HarfBuzz refers to the bytes without copying them, and no destroy
      // callback is given, so the font database must keep the source data alive as long as the
      // blob.
      blobs_[info.source].reset(hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                               static_cast<unsigned>(data.size()),
                                               HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    }
    faces_[id].reset(hb_face_create(blobs_[info.source].get(), info.index));
  }
  return faces_[id].get();
}

int Fonts::load(const FontMatch& match) {
  // Every distinct weight or stretch of a variable face is an instance of its own; past a few
  // hundred of them (no real document comes close) the face's first instance serves.
  constexpr std::size_t MAX_INSTANCES = 256;
  // An equal match is loaded once. The index returned stands for the font everywhere else, so
  // entries must not be removed or reordered.
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i].match == match) return static_cast<int>(i);
  }
  if (fonts_.size() >= MAX_INSTANCES) {
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      // Any loaded instance of the face will do here, whatever its weight. If the face has none
      // yet, the code goes on to load one, so the limit can be passed by the first instance of a
      // face.
      if (fonts_[i].match.face == match.face) return static_cast<int>(i);
    }
  }
  const FaceInfo& info = options_.fontdb.faces()[match.face];
  Loaded loaded;
  loaded.match = match;
  loaded.units_per_em = info.units_per_em;
  loaded.font.reset(hb_font_create(face(match.face)));
  std::array<hb_variation_t, 2> variations{};
  unsigned count = 0;
  // The default instance needs no variations and is left without them: a font with variations
  // set shapes more slowly, even when they are set to their defaults.
  if (info.weight_axis && match.weight != info.weight_axis->def) {
    // The entries are packed from the front, so a width alone also lands in the first one. With a
    // default weight of 400, a match of 700 sets this axis and one of 400 sets nothing.
    variations[count++] = {HB_TAG('w', 'g', 'h', 't'), static_cast<float>(match.weight)};
  }
  if (info.width_axis && match.stretch != info.width_axis->def) {
    variations[count++] = {HB_TAG('w', 'd', 't', 'h'), static_cast<float>(match.stretch)};
  }
  if (count > 0) hb_font_set_variations(loaded.font.get(), variations.data(), count);
  // unit_scale() refuses fonts with variations on the strength of this flag.
  loaded.varied = count > 0;
  fonts_.push_back(std::move(loaded));
  return static_cast<int>(fonts_.size() - 1);
}

const std::vector<int>& Fonts::chain(const Style& style) {
  const Key key{style.font_family, style.font_weight, style.font_style, style.font_stretch};
  // The last answer first (see reader.hpp). Map entries never move, so the pointer stays valid.
  if (last_chain_ != nullptr && key == last_key_) return *last_chain_;
  if (auto it = chains_.find(key); it != chains_.end()) {
    last_key_ = key;
    last_chain_ = &it->second;
    return it->second;
  }
  // Creates the empty entry and fills it in place; the reference stays good while load() runs,
  // which does not touch this map.
  std::vector<int>& out = chains_[key];
  last_key_ = key;
  last_chain_ = &out;
  const FontDatabase& db = options_.fontdb;
  const auto add = [&](std::string_view family) {
    if (std::optional<FontMatch> match = db.query(family, style.font_weight, style.font_style,
                                                  style.font_stretch)) {
      const int id = load(*match);
      // Several families can lead to the same font, and only its first place in the chain counts.
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
  };
  // The order is the order of fallback: the families the style names, then the configured default,
  // then the families of the database. Generic names are passed over, so a style with only "serif"
  // starts at the default.
  for (const std::string& name : family_names(style.font_family)) {
    if (!is_generic_family(name)) add(name);
  }
  add(options_.font_family);
  for (const FaceInfo& face : db.faces()) {
    // Checked before adding, so the database stops contributing once the chain holds 33 fonts.
    if (out.size() > 32) break;
    add(face.family);
  }
  return out;
}

bool Fonts::ask_has_glyph(Loaded& loaded, char32_t cp) {
  hb_codepoint_t glyph = 0;
  const Answer answer = hb_font_get_nominal_glyph(loaded.font.get(), cp, &glyph) != 0 ? Answer::Yes : Answer::No;
  if (cp < loaded.latin1.size()) {
    loaded.latin1[cp] = answer;
  } else {
    // Code points that differ by a multiple of REMEMBERED_SLOTS share a slot and replace one
    // another, so the code point is stored beside the answer to tell whose it is.
    loaded.others[cp % REMEMBERED_SLOTS] = {cp, answer};
  }
  return answer == Answer::Yes;
}

namespace {

// The span points into the blob and is valid only while a reference to the blob is held.
std::span<const std::uint8_t> bytes_of(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return {reinterpret_cast<const std::uint8_t*>(data), length};
}

// A face's layout tables, held for as long as they are read.
struct FaceTables {
  explicit FaceTables(hb_face_t* of) : face(of) {
    tables.gsub = bytes_of(gsub.get());
    tables.gpos = bytes_of(gpos.get());
    tables.gdef = bytes_of(gdef.get());
    for (const std::string_view tag : {"kern", "kerx", "morx", "mort", "trak"}) {
      // One table with any content is enough, and after the first the others are not fetched.
      // HarfBuzz gives an empty blob for a missing table, so its length is 0.
      tables.other_layout = tables.other_layout || hb_blob_get_length(table(tag).get()) > 0;
    }
  }
  HbBlob table(std::string_view tag) const {
    return HbBlob(hb_face_reference_table(face, hb_tag_from_string(tag.data(), static_cast<int>(tag.size()))));
  }

  // Must stay declared before the blobs: members are initialized in this order, and table() reads
  // it to fetch them.
  hb_face_t* face;
  HbBlob gsub = table("GSUB"), gpos = table("GPOS"), gdef = table("GDEF");
  // Its spans point into the blobs above, so it must not be used after this object is gone.
  LayoutTables tables;
};

// Whether text in a face (through one of its fonts) may be shaped in pieces cut before spaces,
// read from its tables.
bool face_separates_pieces(hb_face_t* face, hb_font_t* font) {
  hb_codepoint_t space = 0;
  // Without a glyph for the space there is nothing to check, and the answer is the cautious one.
  if (hb_font_get_nominal_glyph(font, U' ', &space) == 0) return false;
  // The temporary FaceTables lives until the end of the full expression, so the tables stay
  // readable for the whole call.
  return space_separates_pieces(FaceTables(face).tables, space);
}

}  // namespace

bool Fonts::space_separates_pieces(int id) {
  Loaded& loaded = font(id);
  const std::size_t face_id = loaded.match.face;
  // Kept by face, not by font: the instances of a variable face share the layout tables, so the
  // check runs once for all of them.
  if (space_separates_pieces_.size() <= face_id) space_separates_pieces_.resize(face_id + 1, Answer::Unknown);
  if (space_separates_pieces_[face_id] == Answer::Unknown) {
    space_separates_pieces_[face_id] = face_separates_pieces(face(face_id), loaded.font.get()) ? Answer::Yes : Answer::No;
  }
  return space_separates_pieces_[face_id] == Answer::Yes;
}

// Gives the face's units per em when `scale` is a whole multiple of it, no larger than the limit
// found in the face's tables, and 0 otherwise.
int Fonts::unit_scale(int id, int scale) {
  const Loaded& loaded = font(id);
  if (loaded.varied || scale <= 0) return 0;
  const std::size_t face_id = loaded.match.face;
  if (linear_scale_limits_.size() <= face_id) linear_scale_limits_.resize(face_id + 1, UNKNOWN_LIMIT);
  // The limit is read from the tables at the first request for a face and kept for later ones.
  if (linear_scale_limits_[face_id] == UNKNOWN_LIMIT) {
    linear_scale_limits_[face_id] = linear_scale_limit(FaceTables(face(face_id)).tables);
  }
  // HarfBuzz's own units per em, which its scaling divides by.
  const auto upem = static_cast<int>(hb_face_get_upem(face(face_id)));
  // With 1000 units per em, a scale of 16000 goes on as the multiple 16, while 16500 is refused.
  // Testing upem first also keeps the remainder from dividing by zero.
  if (upem <= 0 || scale % upem != 0) return 0;
  // The multiple 16 passes with a limit of 16 or more and gives 1000 back; with a limit of 15 the
  // result is 0.
  return static_cast<std::uint32_t>(scale / upem) <= linear_scale_limits_[face_id] ? upem : 0;
}

}  // namespace svg_reader
