#include "text.hpp"

namespace painter_text::detail {

std::vector<Scalar> decode_utf8(std::string_view text) {
  std::vector<Scalar> out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    const auto at = static_cast<std::uint32_t>(i);
    if (lead < 0x80) {
      out.push_back({lead, at, 0});
      ++i;
      continue;
    }
    int extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back({U'\uFFFD', at, 0});
      ++i;
      continue;
    }
    bool valid = i + static_cast<std::size_t>(extra) < size;
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        value = (value << 6) | (next & 0x3F);
      }
    }
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back({U'\uFFFD', at, 0});
      ++i;
      continue;
    }
    out.push_back({value, at, 0});
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

void append_utf8(std::string& out, char32_t chr) {
  if (chr < 0x80) {
    out.push_back(static_cast<char>(chr));
  } else if (chr < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (chr >> 6)));
    out.push_back(static_cast<char>(0x80 | (chr & 0x3F)));
  } else if (chr < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (chr >> 12)));
    out.push_back(static_cast<char>(0x80 | ((chr >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (chr & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (chr >> 18)));
    out.push_back(static_cast<char>(0x80 | ((chr >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((chr >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (chr & 0x3F)));
  }
}

std::uint32_t run_at_byte(const std::vector<FormatRun>& runs, std::uint32_t byte) {
  std::uint32_t before = 0;
  bool have_before = false;
  std::size_t before_start = 0;
  for (std::uint32_t k = 0; k < runs.size(); ++k) {
    const FormatRun& run = runs[k];
    if (run.byte_begin <= byte && byte < run.byte_end) return k;
    if (run.byte_begin <= byte && (!have_before || run.byte_begin > before_start)) {
      before = k, before_start = run.byte_begin, have_before = true;
    }
  }
  return before;
}

void assign_runs(std::vector<Scalar>& scalars, const std::vector<FormatRun>& runs) {
  if (runs.size() <= 1) return;  // Every scalar keeps run 0.
  for (Scalar& s : scalars) s.run = run_at_byte(runs, s.byte);
}

}  // namespace painter_text::detail
