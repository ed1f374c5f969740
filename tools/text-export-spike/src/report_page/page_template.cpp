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

}  // namespace

FilledTemplate fill_template(std::string_view page, std::span<const TemplateSlot> slots) {
  std::size_t size = page.size();
  for (const TemplateSlot& slot : slots) size += slot.value.size();
  FilledTemplate filled;
  filled.text.reserve(size);
  std::vector<bool> used(slots.size(), false);
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = page.find("{{", at);
    filled.text.append(page.substr(at, open - at));
    if (open == std::string_view::npos) break;
    std::size_t end = open + 2;
    while (end < page.size() && is_name_char(page[end])) ++end;
    if (end == open + 2 || page.substr(end, 2) != "}}") {
      return {{}, fmt::format("line {}: unclosed placeholder", line_of(page, open))};
    }
    const std::string_view name = page.substr(open + 2, end - open - 2);
    const auto slot = std::find_if(slots.begin(), slots.end(), [&](const TemplateSlot& s) { return s.name == name; });
    if (slot == slots.end()) return {{}, fmt::format("line {}: unknown placeholder {{{{{}}}}}", line_of(page, open), name)};
    filled.text.append(slot->value);
    used[static_cast<std::size_t>(slot - slots.begin())] = true;
    at = end + 2;
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!used[i]) return {{}, fmt::format("no placeholder {{{{{}}}}}", slots[i].name)};
  }
  return filled;
}

}  // namespace text_export_spike
