/*
 * Cuts the template into pieces once, with every placeholder already tied to its slot, and then
 * plays the pieces into a sink in order. Both public functions do this and differ only in the
 * sink: one appends to a string, the other is the caller's. The pieces borrow the page's text and
 * point at the caller's slots, so they are good only while both live.
 */
#include "text_export_report_page/page_template.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace text_export_spike {
namespace {

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::size_t line_of(std::string_view page, std::size_t at) {
  return 1 + static_cast<std::size_t>(std::count(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The filled page as the pieces to put one after the other: the template's text between the
// placeholders (slot null) and the slots (text empty); or the first mismatch.
struct Piece {
  std::string_view text;
  const TemplateSlot* slot = nullptr;
};
struct Pieces {
  std::vector<Piece> pieces;
  std::string error;
};

Pieces template_pieces(std::string_view page, std::span<const TemplateSlot> slots) {
  Pieces out;
  std::vector<bool> used(slots.size(), false);
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = page.find("{{", at);
    // Pushed before the test below, so the text after the last placeholder is kept too: with open
    // at npos the length is huge and substr cuts it to what is left.
    out.pieces.push_back({page.substr(at, open - at)});
    if (open == std::string_view::npos) break;
    std::size_t end = open + 2;
    while (end < page.size() && is_name_char(page[end])) ++end;
    // An empty name fails here, and so does a name that stops at another character: "{{Title}}"
    // ends at the "T". At the end of the page substr gives an empty view, which also differs from
    // "}}".
    if (end == open + 2 || page.substr(end, 2) != "}}") {
      return {{}, fmt::format("line {}: unclosed placeholder", line_of(page, open))};
    }
    const std::string_view name = page.substr(open + 2, end - open - 2);
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const TemplateSlot& s) { return s.name == name; });
    if (slot == slots.end()) return {{}, fmt::format("line {}: unknown placeholder {{{{{}}}}}", line_of(page, open), name)};
    out.pieces.push_back({{}, &*slot});
    // A placeholder may come several times. Of two slots with one name only the first is found, so
    // the second stays unused and is reported below.
    used[static_cast<std::size_t>(slot - slots.begin())] = true;
    at = end + 2;
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!used[i]) return {{}, fmt::format("no placeholder {{{{{}}}}}", slots[i].name)};
  }
  return out;
}

// Hands the pieces to the sink; false when it stopped.
bool write_pieces(const Pieces& pieces, const TextSink& sink) {
  for (const Piece& piece : pieces.pieces) {
    if (piece.slot == nullptr) {
      if (!sink(piece.text)) return false;
    } else if (piece.slot->write) {
      if (!piece.slot->write(sink)) return false;
    } else if (!sink(piece.slot->value)) {
      return false;
    }
  }
  return true;
}

}  // namespace

FilledTemplate fill_template(std::string_view page, std::span<const TemplateSlot> slots) {
  const Pieces pieces = template_pieces(page, slots);
  if (!pieces.error.empty()) return {{}, pieces.error};
  std::size_t size = 0;
  // A slot with a writer counts only its `value` here, so the reserve can fall short and the text
  // then grows as it is appended.
  for (const Piece& piece : pieces.pieces) size += piece.slot == nullptr ? piece.text.size() : piece.slot->value.size();
  FilledTemplate filled;
  filled.text.reserve(size);
  write_pieces(pieces, [&filled](std::string_view text) {
    filled.text.append(text);
    return true;
  });
  return filled;
}

std::string fill_template_to(std::string_view page, std::span<const TemplateSlot> slots, const TextSink& sink) {
  const Pieces pieces = template_pieces(page, slots);
  if (!pieces.error.empty()) return pieces.error;
  write_pieces(pieces, sink);
  return {};
}

}  // namespace text_export_spike
