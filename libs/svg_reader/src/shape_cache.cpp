#include "shape_cache.hpp"

namespace svg_reader {
namespace {

// Scripts that HarfBuzz shapes with its default model, which reads no context around the text.
bool default_model(hb_script_t script) {
  return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK || script == HB_SCRIPT_CYRILLIC;
}

template <class T>
void append_bytes(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::span<const ShapedGlyph> ShapeCache::shape(const ShapeRequest& request) {
  out_.clear();
  const std::span<const char32_t> text = request.text;
  if (!request.pieces || request.direction != HB_DIRECTION_LTR || !default_model(request.script)) {
    shape_piece(request, request.begin, request.end, Piece::WholeItem);
    return out_;
  }
  std::size_t piece = request.begin;
  for (std::size_t i = request.begin + 1; i < request.end; ++i) {
    if (text[i] == U' ' && text[i - 1] != U' ') {
      shape_piece(request, piece, i, Piece::BeforeSpace);
      piece = i;
    }
  }
  shape_piece(request, piece, request.end, Piece::Last);
  return out_;
}

// Appends the glyphs of characters [begin, end), from the cache or shaped now.
void ShapeCache::shape_piece(const ShapeRequest& request, std::size_t begin, std::size_t end, Piece piece) {
  ++lookups_;
  make_key(request, begin, end, piece);
  auto found = entries_.find(std::string_view(key_));
  if (found == entries_.end()) {
    ++shaped_;
    const std::size_t first = glyphs_.size();
    run_shaper(request, begin, end, piece);
    found = entries_.emplace(key_, Entry{first, glyphs_.size() - first}).first;
  }
  const Entry& entry = found->second;
  const auto offset = static_cast<std::uint32_t>(begin);
  for (std::size_t g = entry.first; g < entry.first + entry.count; ++g) {
    ShapedGlyph glyph = glyphs_[g];
    glyph.cluster += offset;
    out_.push_back(glyph);
  }
}

// The key of a piece: everything the shaper reads (see the header), then the characters.
void ShapeCache::make_key(const ShapeRequest& request, std::size_t begin, std::size_t end, Piece piece) {
  key_.clear();
  append_bytes(key_, piece);
  append_bytes(key_, request.font_id);
  append_bytes(key_, request.scale);
  append_bytes(key_, request.direction);
  append_bytes(key_, request.script);
  append_bytes(key_, request.language);
  append_bytes(key_, request.features.size());
  for (const hb_feature_t& feature : request.features) {
    append_bytes(key_, feature.tag);
    append_bytes(key_, feature.value);
    append_bytes(key_, feature.start);
    append_bytes(key_, feature.end);
  }
  const std::span<const char32_t> text = request.text;
  if (piece == Piece::WholeItem) {
    // The item's place in the text, then all of it: the characters around the item are the
    // shaper's context.
    append_bytes(key_, begin);
    append_bytes(key_, end);
    key_.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char32_t));
  } else {
    key_.append(reinterpret_cast<const char*>(text.data() + begin), (end - begin) * sizeof(char32_t));
  }
}

// Shapes characters [begin, end) and appends their glyphs to glyphs_, clusters counted from
// `begin`: a whole item with the rest of the text as its context, a piece with nothing around
// it but, before a space, that space, whose glyph is left out.
void ShapeCache::run_shaper(const ShapeRequest& request, std::size_t begin, std::size_t end, Piece piece) {
  hb_buffer_t* buffer = buffer_.get();
  hb_buffer_clear_contents(buffer);
  const std::size_t shaped_end = piece == Piece::BeforeSpace ? end + 1 : end;
  const std::span<const char32_t> text =
      piece == Piece::WholeItem ? request.text : request.text.subspan(begin, shaped_end - begin);
  const std::size_t offset = piece == Piece::WholeItem ? begin : 0;
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                      static_cast<unsigned>(offset), static_cast<int>(shaped_end - begin));
  hb_buffer_set_direction(buffer, request.direction);
  hb_buffer_set_script(buffer, request.script);
  hb_buffer_set_language(buffer, request.language);
  hb_font_set_scale(request.font, request.scale, request.scale);
  hb_shape(request.font, buffer, request.features.data(), static_cast<unsigned>(request.features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  const auto length = static_cast<std::uint32_t>(end - begin);
  for (unsigned g = 0; g < count; ++g) {
    const std::uint32_t cluster = info[g].cluster - static_cast<std::uint32_t>(offset);
    if (cluster >= length && piece == Piece::BeforeSpace) continue;  // the space that follows
    glyphs_.push_back({info[g].codepoint, cluster, pos[g].x_advance, pos[g].x_offset, pos[g].y_offset});
  }
}

}  // namespace svg_reader
