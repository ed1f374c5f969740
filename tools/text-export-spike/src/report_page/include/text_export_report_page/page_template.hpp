#pragma once
// Filling a page template: every placeholder "{{name}}" (a name of lower-case letters, digits and
// underscores) is replaced by the value of the slot of that name. Values are put in as they are,
// never scanned for placeholders themselves, so a value may hold "{{" (a script, a style sheet).
//
//   fill_template("<title>{{title}}</title>{{body}}", {{"title", "Drift"}, {"body", "<p>x</p>"}})
//     -> "<title>Drift</title><p>x</p>"
//
// A template and its slots must match exactly; the failures name the first mismatch:
//   "line 3: unknown placeholder {{tilte}}"   a placeholder without a slot
//   "line 3: unclosed placeholder"            "{{" without its "}}", or a name of other characters
//   "no placeholder {{body}}"                 a slot that the template never uses

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace text_export_spike {

// Takes text piece by piece, in order; false stops the writing.
using TextSink = std::function<bool(std::string_view)>;

struct TemplateSlot {
  std::string_view name;
  std::string_view value;
  // When set, the slot's value is what this hands to the sink it is given (piece by piece, for a
  // value too large to be held whole), in place of `value`; false when the sink stopped it.
  std::function<bool(const TextSink&)> write = {};
};

struct FilledTemplate {
  std::string text;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};

FilledTemplate fill_template(std::string_view page, std::span<const TemplateSlot> slots);

// The same text handed to `sink` piece by piece (the template's text between the placeholders,
// the slots' values), for a page too large to be held twice. The template is checked first:
// nothing is handed on when it does not match, and the mismatch is returned (empty otherwise).
// A sink that returns false stops the filling.
std::string fill_template_to(std::string_view page, std::span<const TemplateSlot> slots, const TextSink& sink);

}  // namespace text_export_spike
