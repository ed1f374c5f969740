#pragma once
// A small CSS reader: declaration lists (the `style` attribute) and style sheets with simple
// selectors (type, universal, #id, .class, descendant and child combinators). At-rules such as
// @font-face, @media and @import are skipped whole; nothing they name is loaded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace svg_reader {

// The properties the reader uses; everything else is dropped while parsing.
enum class Prop : std::uint8_t {
  FontFamily,
  FontSize,
  FontWeight,
  FontStyle,
  FontStretch,
  Font,
  FontKerning,
  FontVariantLigatures,
  LetterSpacing,
  WordSpacing,
  TextAnchor,
  Direction,
  UnicodeBidi,
  Display,
  WhiteSpace,
  Transform,
};

// A property by its CSS name, compared ASCII case-insensitively: "Font-Size" is FontSize.
std::optional<Prop> prop_from_name(std::string_view name);
// A property by its presentation attribute name, compared exactly as XML names are:
// "font-size" is FontSize, "Font-Size" and "font" (the shorthand has no attribute) are none.
std::optional<Prop> presentation_attribute(std::string_view name);
// Whether an element takes the property's value from its parent when nothing sets it.
bool inherited(Prop prop);

struct Declaration {
  Prop prop;
  std::string_view value;  // trimmed, without "!important"
  bool important = false;
};

// Appends the declarations of "name: value; ..." text, dropping unknown properties.
void parse_declarations(std::string_view text, std::vector<Declaration>& out);

// What a selector needs to know about an element.
struct ElementRef {
  std::string_view name;
  std::string_view id;
  std::string_view classes;  // the raw `class` attribute
};

class StyleSheet {
 public:
  // Adds the rules of one `<style>` text; later rules win over earlier ones of equal specificity.
  void add(std::string_view css);
  bool empty() const { return rules_.empty(); }

  // Appends, in cascade order (specificity, then source order), the declarations of every rule
  // that matches the last element of `path` (path[0] is the root element).
  void collect(std::span<const ElementRef> path, std::vector<Declaration>& out) const;

 private:
  struct Compound {
    std::string_view type;  // empty for the universal selector
    std::string_view id;
    std::vector<std::string_view> classes;
    char combinator = 0;  // how it relates to the compound before it: ' ', '>' or 0 for the first
  };
  struct Selector {
    std::vector<Compound> compounds;
    std::uint32_t specificity = 0;
  };
  struct Rule {
    Selector selector;
    std::size_t first = 0;  // declarations_[first, first + count)
    std::size_t count = 0;
    std::size_t order = 0;
  };

  struct Specificity {
    std::uint32_t ids = 0, classes = 0, types = 0;
  };

  static bool parse_compound(std::string_view text, std::size_t& pos, Compound& compound, Specificity& specificity);
  static std::optional<Selector> parse_selector(std::string_view text);
  void add_rule(std::string_view prelude, std::string_view body);
  static bool matches(const Compound& compound, const ElementRef& element);
  static bool matches(const Selector& selector, std::size_t compound, std::span<const ElementRef> path,
                      std::size_t element, int& budget);

  std::vector<Rule> rules_;
  std::vector<Declaration> declarations_;
};

}  // namespace svg_reader
