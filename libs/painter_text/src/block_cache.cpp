#include "block_cache.hpp"

#include <array>
#include <bit>

namespace painter_text::detail {

namespace {

struct Hasher {
  std::uint64_t value = 1469598103934665603ull;
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& v) {
    bytes(&v, sizeof v);
  }
  void add_float(float f) { add(std::bit_cast<std::uint32_t>(f)); }
  void add_rgba(Rgba c) { add(std::array<std::uint8_t, 4>{c.r, c.g, c.b, c.a}); }
};

void add_format(Hasher& h, const Format& f) {
  h.add(static_cast<int>(f.family));
  h.add_float(f.size);
  h.add_float(f.extra_letter_spacing);
  h.add_float(f.line_height.value_or(-1.0f));
  for (const Variation& v : f.variations) {
    h.add(v.tag);
    h.add_float(v.value);
  }
  h.add(f.italics);
  h.add_rgba(f.color);
  h.add_rgba(f.background);
  h.add_float(f.background_expand);
  h.add_float(f.underline.width);
  h.add_rgba(f.underline.color);
  h.add_float(f.strikethrough.width);
  h.add_rgba(f.strikethrough.color);
  h.add(static_cast<int>(f.valign));
}

std::uint64_t key_of(const LayoutRequest& r, float ppp) {
  Hasher h;
  h.add(r.text.size());
  h.bytes(r.text.data(), r.text.size());
  h.add(r.runs.size());
  for (const FormatRun& run : r.runs) {
    h.add_float(run.leading_space);
    h.add(run.byte_begin);
    h.add(run.byte_end);
    add_format(h, run.format);
  }
  h.add_float(r.wrap.max_width);
  h.add(r.wrap.max_rows);
  h.add(r.wrap.break_anywhere);
  h.add(r.wrap.overflow_character.value_or(0xFFFFFFFFu));
  h.add_float(r.first_row_min_height);
  h.add(r.break_on_line_feed);
  h.add(static_cast<int>(r.halign));
  h.add(r.justify);
  h.add(r.round_to_pixels);
  h.add_float(ppp);
  return h.value;
}

}  // namespace

std::shared_ptr<const Block> BlockCache::find(const LayoutRequest& request, float ppp, std::uint64_t pass) {
  auto it = buckets_.find(key_of(request, ppp));
  if (it == buckets_.end()) return nullptr;
  for (Entry& entry : it->second) {
    if (entry.block->pixels_per_point == ppp && *entry.block->request == request) {
      entry.last_pass = pass;
      return entry.block;
    }
  }
  return nullptr;
}

void BlockCache::store(const std::shared_ptr<const Block>& block, std::uint64_t pass) {
  buckets_[key_of(*block->request, block->pixels_per_point)].push_back({block, pass});
}

void BlockCache::drop_unused_since(std::uint64_t pass) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    auto& bucket = it->second;
    std::erase_if(bucket, [&](const Entry& e) { return e.last_pass < pass; });
    it = bucket.empty() ? buckets_.erase(it) : std::next(it);
  }
}

std::size_t BlockCache::size() const {
  std::size_t count = 0;
  for (const auto& [hash, bucket] : buckets_) count += bucket.size();
  return count;
}

}  // namespace painter_text::detail
