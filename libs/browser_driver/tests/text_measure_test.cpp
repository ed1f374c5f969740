/*
 * Feeds JSON text, in the shape the page scripts return, straight to the two parsers, so no
 * browser is needed. Both tables run through `check`, which compares either the parsed value or
 * the whole diagnostic. Messages are matched with their line and column, so a change of wording in
 * the parsers has to be repeated here.
 */
#include "browser_driver/text_measure.hpp"

#include <gtest/gtest.h>

#include "print_diagnostic.hpp"

#include <string>
#include <variant>
#include <vector>

namespace {

using namespace browser_driver;

// T must not be std::string: the variant would then hold the same type twice and could not be
// asked for it by type.
template <class T>
struct Case {
  const char* name;
  std::string json;
  std::variant<T, std::string> expected;  // the value, or the diagnostic's message
};

// Callers name T, since it cannot be deduced from a braced table. A failed ASSERT leaves the
// function and skips the remaining cases, while a failed EXPECT goes on.
template <class T, class Parse>
void check(const std::vector<Case<T>>& cases, Parse parse) {
  for (const auto& c : cases) {
    const Result<T> result = parse(c.json);
    if (const auto* expected = std::get_if<T>(&c.expected)) {
      ASSERT_TRUE(result.ok()) << c.name << ": " << result.diagnostic().message;
      EXPECT_EQ(*result, *expected) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.diagnostic(), (Diagnostic{Failure::Script, std::get<std::string>(c.expected)})) << c.name;
    }
  }
}

TEST(TextMeasure, ReadsTheMeasuringScriptsResult) {
  using Texts = std::vector<TextExtents>;
  // Every four numbers make one measured unit, so eight numbers give two, and four nulls give one
  // default unit. Five numbers leave one over and are refused.
  check<Texts>(
      {
          {"two elements, one unit unmeasured", "[[10,5.5,10,15.5,15.5,4,19.5,15.5],[null,null,null,null]]",
           Texts{{{true, 10, 5.5f, 10, 15.5f}, {true, 15.5f, 4, 19.5f, 15.5f}}, {{}}}},
          {"an element without characters", "[[]]", Texts{{}}},
          {"positions are 32-bit floats", "[[20.515625,1e-3,0.1,-0]]",
           Texts{{{true, 20.515625f, 0.001f, 0.1f, -0.0f}}}},
          {"not a multiple of four", "[[1,2,3,4,5]]",
           "the measure_text script gave 5 numbers for one element, not a multiple of 4"},
          {"a string among the numbers", R"([[1,"2",3,4]])",
           "the measure_text script gave invalid type: string \"2\", expected f32 at line 1 column 7"},
          {"not an array of arrays", "[1]", "the measure_text script gave expected `[` at line 1 column 2"},
          {"trailing text", "[] x", "the measure_text script gave trailing characters at line 1 column 4"},
      },
      parse_text_extents);
}

TEST(TextMeasure, ReadsTheFontSettlingScriptsResult) {
  // Column 20 is the bracket that closes `["Roboto"]`, found where the status should follow.
  check<DocumentFonts>(
      {
          {"quoted families lose their quotes",
           R"({"faces":[["\"Roboto\"","loaded"],["'A B'","error"],["C","unloaded"]],"parseError":null})",
           DocumentFonts{{{"Roboto", "loaded"}, {"A B", "error"}, {"C", "unloaded"}}, std::nullopt}},
          {"a parse error", R"({"faces":[],"parseError":"line 1: boom"})", DocumentFonts{{}, "line 1: boom"}},
          {"a face without status", R"({"faces":[["Roboto"]],"parseError":null})",
           "the settle_fonts script gave expected [family, status] at line 1 column 20"},
      },
      parse_document_fonts);
}

}  // namespace
