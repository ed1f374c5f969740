/*
 * Turns a layout request into a 64-bit key and keeps finished blocks in a multimap under it.
 * key_of feeds the text, the runs, the wrap settings and the pixels per point to a Hasher in a
 * fixed order. find walks the entries under that key and compares the stored request in full, so a
 * collision costs a comparison and not a wrong block. Both find and store stamp an entry with the
 * pass number, which drop_unused_since reads to choose what to erase.
 */
#include "block_cache.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "text_base/flat_table.hpp"

namespace painter_text::detail {

namespace {

// A 64-bit hash fed in 64-bit words (one multiply per word) rather than byte by byte, computed
// once per request for both find and store (speed only).
class Hasher {
 public:
  void word(std::uint64_t w) {
    value_ = text_base::mix_hash(value_, w);
    value_ ^= value_ >> 32;
  }
  void words(std::uint32_t high, std::uint32_t low) { word((static_cast<std::uint64_t>(high) << 32) | low); }
  void text(std::string_view s) {
    // The length goes in first because the tail is padded with zeros: "a" and "a" followed by a
    // NUL byte give the same tail word but different lengths. An 11-byte text feeds three words:
    // 11, its first 8 bytes, and its last 3 bytes padded.
    word(s.size());
    std::size_t at = 0;
    for (; at + 8 <= s.size(); at += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + at, 8);
      word(w);
    }
    if (at < s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + at, s.size() - at);
      word(w);
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0x243F6A8885A308D3ull;
};

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t bits(Rgba c) { return std::bit_cast<std::uint32_t>(c); }

void add_format(Hasher& h, const Format& f) {
  h.words(static_cast<std::uint32_t>(f.family) | static_cast<std::uint32_t>(f.valign) << 8 |
              static_cast<std::uint32_t>(f.italics) << 16 | static_cast<std::uint32_t>(f.line_height.has_value()) << 24,
          bits(f.size));
  // An unset line height hashes as 0 here; the has_value bit in the word above tells it from a
  // height set to 0.
  h.words(bits(f.extra_letter_spacing), bits(f.line_height.value_or(0.0f)));
  h.word(f.variations.size());
  for (const Variation& v : f.variations) h.words(std::bit_cast<std::uint32_t>(v.tag), bits(v.value));
  h.words(bits(f.color), bits(f.background));
  h.words(bits(f.background_expand), bits(f.underline.width));
  h.words(bits(f.underline.color), bits(f.strikethrough.width));
  h.word(bits(f.strikethrough.color));
}

}  // namespace

std::uint64_t BlockCache::key_of(const LayoutRequest& r, float ppp) {
  Hasher h;
  h.text(r.text);
  h.word(r.runs.size());
  for (const FormatRun& run : r.runs) {
    h.word(run.byte_begin);
    h.word(run.byte_end);
    h.word(bits(run.leading_space));
    add_format(h, run.format);
  }
  h.words(bits(r.wrap.max_width), bits(ppp));
  h.word(r.wrap.max_rows);
  // 0xFFFFFFFF stands for no overflow character; it lies above the last Unicode code point,
  // 0x10FFFF.
  h.words(r.wrap.overflow_character.value_or(0xFFFFFFFFu), bits(r.first_row_min_height));
  h.word(static_cast<std::uint64_t>(r.wrap.break_anywhere) | static_cast<std::uint64_t>(r.break_on_line_feed) << 8 |
         static_cast<std::uint64_t>(r.halign) << 16 | static_cast<std::uint64_t>(r.justify) << 24 |
         static_cast<std::uint64_t>(r.round_to_pixels) << 32);
  return h.value();
}

std::shared_ptr<const Block> BlockCache::find(std::uint64_t key, const LayoutRequest& request, float ppp,
                                              std::uint64_t pass) {
  for (auto [it, end] = entries_.equal_range(key); it != end; ++it) {
    Entry& entry = it->second;
    // The stored block must hold a non-null request, since it is dereferenced here.
    if (entry.block->pixels_per_point == ppp && *entry.block->request == request) {
      entry.last_pass = pass;
      return entry.block;
    }
  }
  return nullptr;
}

void BlockCache::store(std::uint64_t key, std::shared_ptr<const Block> block, std::uint64_t pass) {
  entries_.emplace(key, Entry{std::move(block), pass});
}

void BlockCache::drop_unused_since(std::uint64_t pass) {
  // Only the cache's reference goes; a block that a caller still holds lives on.
  std::erase_if(entries_, [&](const auto& item) { return item.second.last_pass < pass; });
}

}  // namespace painter_text::detail
