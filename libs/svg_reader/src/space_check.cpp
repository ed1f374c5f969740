// Reads GSUB, GPOS and GDEF far enough to tell whether any lookup involves the space glyph in a
// way that pieces cut before spaces would not shape alike (space_check.hpp).
// Offsets below are byte positions within one table; structures are named as in the OpenType
// layout tables.

#include "space_check.hpp"

#include <array>
#include <bit>
#include <cstddef>

#include "table_reader.hpp"

namespace svg_reader {
namespace {

// What GDEF says the space is; Base also when GDEF gives no classes (the shaper then takes every
// glyph that is not a mark for a base glyph).
enum class GlyphClass { None, Base, Ligature, Mark, Unknown };

// The one lookup flag that can make a lookup skip the space: the others (ignore ligatures, ignore
// marks, mark filtering) skip glyphs of classes the space is checked not to have.
constexpr std::uint16_t IGNORE_BASE_GLYPHS = 0x0002;

// The class of `glyph` in the ClassDef whose offset from `base` stands at `offset_at`: 0 when it
// is not listed (or there is no ClassDef), -1 for an unknown format.
int class_of(TableReader& t, std::size_t base, std::size_t offset_at, std::uint32_t glyph) {
  const std::size_t offset = t.u16(offset_at);
  if (offset == 0) return 0;
  const std::size_t at = base + offset;
  switch (t.u16(at)) {
    case 1: {
      const std::uint32_t start = t.u16(at + 2);
      const std::uint32_t count = t.u16(at + 4);
      return glyph >= start && glyph - start < count ? t.u16(at + 6 + 2 * (glyph - start)) : 0;
    }
    case 2: {
      const std::size_t ranges = t.u16(at + 2);
      for (std::size_t i = 0; i < ranges && !t.broken(); ++i) {
        const std::size_t range = at + 4 + 6 * i;
        if (t.u16(range) <= glyph && glyph <= t.u16(range + 2)) return t.u16(range + 4);
      }
      return 0;
    }
    default: return -1;
  }
}

GlyphClass glyph_class(std::span<const std::uint8_t> gdef, std::uint32_t glyph) {
  if (gdef.empty()) return GlyphClass::Base;
  TableReader t(gdef);
  if (t.u16(4) == 0 && !t.broken()) return GlyphClass::Base;
  const int c = class_of(t, 0, 4, glyph);
  if (t.broken() || c < 0) return GlyphClass::Unknown;
  switch (c) {
    case 1: return GlyphClass::Base;
    case 2: return GlyphClass::Ligature;
    case 3: return GlyphClass::Mark;
    default: return GlyphClass::None;  // unclassified and component glyphs are never skipped
  }
}

// Walks the lookups of one GSUB or GPOS table.
class LookupChecker {
 public:
  LookupChecker(std::span<const std::uint8_t> table, bool positioning, std::uint32_t space, bool space_is_base)
      : t_(table), positioning_(positioning), space_(space), space_is_base_(space_is_base) {}

  // Whether any lookup involves the space, or the table could not be read.
  bool any_involves_space() {
    if (t_.u16(0) != 1) return true;  // a major version this check does not know
    const std::size_t list = t_.u16(8);
    const std::size_t count = t_.u16(list);
    for (std::size_t i = 0; i < count && !t_.broken(); ++i) {
      if (lookup_involves_space(list + t_.u16(list + 2 + 2 * i))) return true;
    }
    return t_.broken();
  }

 private:
  bool lookup_involves_space(std::size_t lookup) {
    const std::uint16_t type = t_.u16(lookup);
    const std::uint16_t flags = t_.u16(lookup + 2);
    // A lookup that skips base glyphs matches across the space when the space is one.
    if ((flags & IGNORE_BASE_GLYPHS) != 0 && space_is_base_) return true;
    const std::size_t subtables = t_.u16(lookup + 4);
    for (std::size_t i = 0; i < subtables && !t_.broken(); ++i) {
      if (subtable_involves_space(lookup + t_.u16(lookup + 6 + 2 * i), type)) return true;
    }
    return t_.broken();
  }

  bool subtable_involves_space(std::size_t at, std::uint16_t type) {
    const std::uint16_t extension = positioning_ ? 9 : 7;
    if (type == extension) {
      if (t_.u16(at) != 1) return true;
      type = t_.u16(at + 2);
      at += t_.u32(at + 4);
      if (type == extension) return true;
    }
    return positioning_ ? positioning_involves_space(at, type) : substitution_involves_space(at, type);
  }

  bool substitution_involves_space(std::size_t at, std::uint16_t type) {
    const std::uint16_t format = t_.u16(at);
    switch (type) {
      case 1: return (format != 1 && format != 2) || covers(at, at + 2);  // single
      case 2:                                                                      // multiple
      case 3: return format != 1 || covers(at, at + 2);                   // alternate
      case 4: return format != 1 || ligature_involves_space(at);
      case 5: return context_involves_space(at, format);
      case 6: return chain_context_involves_space(at, format);
      case 8: return format != 1 || reverse_chain_involves_space(at);
      default: return true;
    }
  }

  bool positioning_involves_space(std::size_t at, std::uint16_t type) {
    const std::uint16_t format = t_.u16(at);
    switch (type) {
      case 1: return (format != 1 && format != 2) || covers(at, at + 2);  // single
      case 2: return pair_involves_space(at, format);
      case 3: return format != 1 || covers(at, at + 2);  // cursive
      case 4:                                                      // mark to base
      case 5:                                                      // mark to ligature
      case 6:                                                      // mark to mark
        return format != 1 || covers(at, at + 2) || covers(at, at + 4);
      case 7: return context_involves_space(at, format);
      case 8: return chain_context_involves_space(at, format);
      default: return true;
    }
  }

  // Whether the Coverage table whose offset from `base` stands at `offset_at` lists the space;
  // true for an unknown format, false when there is none.
  bool covers(std::size_t base, std::size_t offset_at) {
    const std::size_t offset = t_.u16(offset_at);
    if (offset == 0) return t_.broken();
    const std::size_t at = base + offset;
    switch (t_.u16(at)) {
      case 1: {
        const std::size_t count = t_.u16(at + 2);
        for (std::size_t i = 0; i < count && !t_.broken(); ++i) {
          if (t_.u16(at + 4 + 2 * i) == space_) return true;
        }
        return t_.broken();
      }
      case 2: {
        const std::size_t ranges = t_.u16(at + 2);
        for (std::size_t i = 0; i < ranges && !t_.broken(); ++i) {
          const std::size_t range = at + 4 + 6 * i;
          if (t_.u16(range) <= space_ && space_ <= t_.u16(range + 2)) return true;
        }
        return t_.broken();
      }
      default: return true;
    }
  }

  // Whether any of `count` 16-bit values from `at` is `wanted`.
  bool any_equal(std::size_t at, std::size_t count, std::uint32_t wanted) {
    for (std::size_t i = 0; i < count && !t_.broken(); ++i) {
      if (t_.u16(at + 2 * i) == wanted) return true;
    }
    return t_.broken();
  }

  // Whether any of `count` Coverage tables, whose offsets from `base` stand from `at` on, lists
  // the space.
  bool any_covers(std::size_t base, std::size_t at, std::size_t count) {
    for (std::size_t i = 0; i < count && !t_.broken(); ++i) {
      if (covers(base, at + 2 * i)) return true;
    }
    return t_.broken();
  }

  // Calls rule(offset) for every rule of every rule set of a (chain) context or ligature
  // subtable whose rule-set count stands at `at`; true as soon as one returns true.
  template <class Rule>
  bool any_rule(std::size_t subtable, std::size_t at, Rule rule) {
    const std::size_t sets = t_.u16(at);
    for (std::size_t i = 0; i < sets && !t_.broken(); ++i) {
      const std::size_t set_offset = t_.u16(at + 2 + 2 * i);
      if (set_offset == 0) continue;
      const std::size_t set = subtable + set_offset;
      const std::size_t rules = t_.u16(set);
      for (std::size_t r = 0; r < rules && !t_.broken(); ++r) {
        if (rule(set + t_.u16(set + 2 + 2 * r))) return true;
      }
    }
    return t_.broken();
  }

  // Ligatures whose first glyph or any component is the space.
  bool ligature_involves_space(std::size_t at) {
    if (covers(at, at + 2)) return true;
    return any_rule(at, at + 4, [&](std::size_t ligature) {
      const std::size_t components = t_.u16(ligature + 2);
      return components > 1 && any_equal(ligature + 4, components - 1, space_);
    });
  }

  // Context rules by glyphs (format 1), classes (2) or coverages (3): the space as the first
  // glyph (the coverage), anywhere else in the input, or as the class it is in (0 when the class
  // definition does not list it, which a rule may name as well).
  bool context_involves_space(std::size_t at, std::uint16_t format) {
    switch (format) {
      case 1:
        return covers(at, at + 2) || any_rule(at, at + 4, [&](std::size_t rule) {
                 const std::size_t glyphs = t_.u16(rule);
                 return glyphs > 1 && any_equal(rule + 4, glyphs - 1, space_);
               });
      case 2: {
        if (covers(at, at + 2)) return true;
        const int space_class = class_of(t_, at, at + 4, space_);
        if (space_class < 0) return true;
        return any_rule(at, at + 6, [&](std::size_t rule) {
          const std::size_t glyphs = t_.u16(rule);
          return glyphs > 1 && any_equal(rule + 4, glyphs - 1, static_cast<std::uint32_t>(space_class));
        });
      }
      case 3: return any_covers(at, at + 6, t_.u16(at + 2));
      default: return true;
    }
  }

  // Chained context rules: the same for the backtrack, input and lookahead sequences.
  bool chain_context_involves_space(std::size_t at, std::uint16_t format) {
    switch (format) {
      case 1:
        return covers(at, at + 2) ||
               any_rule(at, at + 4, [&](std::size_t rule) { return chain_rule_names(rule, {space_, space_, space_}); });
      case 2: {
        if (covers(at, at + 2)) return true;
        const std::array<int, 3> classes{class_of(t_, at, at + 4, space_), class_of(t_, at, at + 6, space_),
                                         class_of(t_, at, at + 8, space_)};
        if (classes[0] < 0 || classes[1] < 0 || classes[2] < 0) return true;
        const std::array<std::uint32_t, 3> wanted{static_cast<std::uint32_t>(classes[0]),
                                                  static_cast<std::uint32_t>(classes[1]),
                                                  static_cast<std::uint32_t>(classes[2])};
        return any_rule(at, at + 10, [&](std::size_t rule) { return chain_rule_names(rule, wanted); });
      }
      case 3: {
        std::size_t pos = at + 2;
        for (int sequence = 0; sequence < 3 && !t_.broken(); ++sequence) {
          const std::size_t count = t_.u16(pos);
          if (any_covers(at, pos + 2, count)) return true;
          pos += 2 + 2 * count;
        }
        return t_.broken();
      }
      default: return true;
    }
  }

  // Whether a chain rule's backtrack, input (after its first glyph) or lookahead names the
  // wanted glyph or class of each.
  bool chain_rule_names(std::size_t rule, const std::array<std::uint32_t, 3>& wanted) {
    const std::size_t backtrack = t_.u16(rule);
    if (any_equal(rule + 2, backtrack, wanted[0])) return true;
    std::size_t pos = rule + 2 + 2 * backtrack;
    const std::size_t input = t_.u16(pos);
    if (input > 1 && any_equal(pos + 2, input - 1, wanted[1])) return true;
    pos += 2 + 2 * (input > 0 ? input - 1 : 0);
    return any_equal(pos + 2, t_.u16(pos), wanted[2]);
  }

  bool reverse_chain_involves_space(std::size_t at) {
    if (covers(at, at + 2)) return true;
    const std::size_t backtrack = t_.u16(at + 4);
    if (any_covers(at, at + 6, backtrack)) return true;
    const std::size_t lookahead_at = at + 6 + 2 * backtrack;
    return any_covers(at, lookahead_at + 2, t_.u16(lookahead_at));
  }

  // Pair adjustment. With an empty second value format a pair moves only its first glyph, and
  // the space may be either glyph (space_check.hpp). Otherwise it must never be the second
  // glyph: not listed as one (format 1), and not of a second class that the table has (format
  // 2; class 0, every glyph the class definition does not list, is one of them).
  bool pair_involves_space(std::size_t at, std::uint16_t format) {
    if (format != 1 && format != 2) return true;
    if (t_.u16(at + 6) == 0) return t_.broken();
    if (format == 2) {
      const int second = class_of(t_, at, at + 10, space_);
      return second < 0 || static_cast<std::size_t>(second) < t_.u16(at + 14) || t_.broken();
    }
    const std::size_t value_words = static_cast<std::size_t>(std::popcount(t_.u16(at + 4) & 0xFFu)) +
                                    static_cast<std::size_t>(std::popcount(t_.u16(at + 6) & 0xFFu));
    const std::size_t record = 2 + 2 * value_words;
    const std::size_t sets = t_.u16(at + 8);
    for (std::size_t i = 0; i < sets && !t_.broken(); ++i) {
      const std::size_t set = at + t_.u16(at + 10 + 2 * i);
      const std::size_t pairs = t_.u16(set);
      for (std::size_t p = 0; p < pairs && !t_.broken(); ++p) {
        if (t_.u16(set + 2 + p * record) == space_) return true;
      }
    }
    return t_.broken();
  }

  TableReader t_;
  bool positioning_;
  std::uint32_t space_;
  bool space_is_base_;
};

}  // namespace

bool space_separates_pieces(const LayoutTables& tables, std::uint32_t space) {
  if (tables.other_layout) return false;
  const GlyphClass space_class = glyph_class(tables.gdef, space);
  if (space_class == GlyphClass::Ligature || space_class == GlyphClass::Mark || space_class == GlyphClass::Unknown) {
    return false;
  }
  const bool base = space_class == GlyphClass::Base;
  if (!tables.gsub.empty() && LookupChecker(tables.gsub, false, space, base).any_involves_space()) return false;
  if (!tables.gpos.empty() && LookupChecker(tables.gpos, true, space, base).any_involves_space()) return false;
  return true;
}

}  // namespace svg_reader
