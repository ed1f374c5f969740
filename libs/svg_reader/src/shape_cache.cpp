#include "shape_cache.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace svg_reader {
namespace {

// HarfBuzz keeps at most this many characters on either side of the item as its context
// (CONTEXT_LENGTH in its buffer); a whole item is shaped, and kept, with no more around it, so
// that the cache holds the text once however many items a long chunk has.
constexpr std::size_t CONTEXT = 5;

// Scripts that HarfBuzz shapes with its default model, which reads no context around the text.
bool default_model(hb_script_t script) {
  return script == HB_SCRIPT_LATIN || script == HB_SCRIPT_GREEK || script == HB_SCRIPT_CYRILLIC;
}

bool same_feature(const hb_feature_t& a, const hb_feature_t& b) {
  return a.tag == b.tag && a.value == b.value && a.start == b.start && a.end == b.end;
}

// A hash of a key's words.
std::uint64_t hash_of(const auto& key) {
  std::uint64_t h = key.size();
  for (std::uint32_t i = 0; i < key.head_length; ++i) h = text_base::mix_hash(h, key.head[i]);
  for (const char32_t c : key.text) h = text_base::mix_hash(h, static_cast<std::uint32_t>(c));
  return h;
}

}  // namespace

bool ShapeCache::Settings::matches(const ShapeRequest& request, int shaping_scale) const {
  return font_id == request.font_id && scale == shaping_scale && direction == request.direction &&
         script == request.script && language == request.language &&
         std::equal(features.begin(), features.end(), request.features.begin(), request.features.end(), same_feature);
}

const ShapeCache::Glyphs* ShapeCache::find_kept(const Key& key, std::uint64_t hash) const {
  const Kept* kept = table_.find(hash, [&](const Kept& slot) {
    if (slot.key_hash != hash || slot.key_length != key.size()) return false;
    const std::uint32_t* words = keys_.data() + slot.key_begin;
    return std::memcmp(words, key.head.data(), key.head_length * sizeof(std::uint32_t)) == 0 &&
           std::memcmp(words + key.head_length, key.text.data(), key.text.size_bytes()) == 0;
  });
  return kept ? &kept->glyphs : nullptr;
}

void ShapeCache::keep(const Key& key, std::uint64_t hash, Glyphs glyphs) {
  table_.insert({hash, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()), glyphs});
  keys_.insert(keys_.end(), key.head.begin(), key.head.begin() + key.head_length);
  keys_.insert(keys_.end(), key.text.begin(), key.text.end());
}

// Whether shaping the text scales exactly wherever the font's positions do: it has none of the
// spaces whose width the shaper computes itself when the font lacks them (a fraction of the em,
// rounded at each size).
bool ShapeCache::scales_exactly(std::span<const char32_t> text) {
  return std::none_of(text.begin(), text.end(), [](char32_t c) {
    return (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
  });
}

std::span<const ShapedGlyph> ShapeCache::shape(const ShapeRequest& request) {
  out_.clear();
  const std::span<const char32_t> text = request.text;
  const bool by_pieces = request.pieces && request.direction == HB_DIRECTION_LTR && default_model(request.script);
  // Pieces in font units, once for all sizes (scale_check.hpp): a document that sets its words
  // at many sizes has each of them shaped once, not once per size.
  const bool in_units = by_pieces && request.unit_scale > 0 &&
                        scales_exactly(text.subspan(request.begin, request.end - request.begin));
  shaping_scale_ = in_units ? request.unit_scale : request.scale;
  factor_ = in_units ? request.scale / request.unit_scale : 1;
  // Once per request, not per piece: its pieces share it, and looking it up compares the
  // features.
  const std::uint32_t settings = settings_of(request);
  if (!by_pieces) {
    shape_piece(request, settings, request.begin, request.end, Piece::WholeItem);
    return out_;
  }
  // The pieces: each ends where a space follows a character that is not a space, the last one at
  // the end of the item.
  pieces_.clear();
  std::size_t piece_begin = request.begin;
  for (std::size_t i = request.begin + 1; i < request.end; ++i) {
    if (text[i] == U' ' && text[i - 1] != U' ') {
      pieces_.push_back(piece_of(request, settings, piece_begin, i, Piece::BeforeSpace));
      piece_begin = i;
    }
  }
  pieces_.push_back(piece_of(request, settings, piece_begin, request.end, Piece::Last));
  // Pieces not kept yet that follow one another are shaped in one call: each call costs HarfBuzz
  // far more than the characters it shapes, and what it gives is what each piece would give
  // alone, as the cut before a space is safe. Runs that took in kept pieces too would make still
  // fewer calls, but a character costs HarfBuzz about a third of what a call does, and kept
  // pieces are some six characters long.
  for (std::size_t first = 0; first < pieces_.size();) {
    if (find(pieces_[first])) {
      append_glyphs(pieces_[first].glyphs, static_cast<std::uint32_t>(pieces_[first].begin));
      ++first;
      continue;
    }
    std::size_t end = first + 1;
    while (end < pieces_.size() && !find(pieces_[end])) ++end;
    shape_unkept(request, first, end);
    first = end;
  }
  return out_;
}

ShapeCache::PieceRef ShapeCache::piece_of(const ShapeRequest& request, std::uint32_t settings, std::size_t begin,
                                          std::size_t end, Piece piece) {
  ++lookups_;
  PieceRef ref;
  ref.begin = begin;
  ref.end = end;
  ref.kind = piece;
  ref.key = key_of(settings, request, begin, end, piece);
  ref.hash = hash_of(ref.key);
  return ref;
}

// Whether the table keeps the piece, whose glyphs it then sets. (Pieces are looked up once
// more after the request's earlier pieces are kept, so that a piece met twice is shaped once.)
bool ShapeCache::find(PieceRef& piece) const {
  const Glyphs* kept = find_kept(piece.key, piece.hash);
  if (kept == nullptr) return false;
  piece.glyphs = *kept;
  return true;
}

// Shapes pieces_[first_piece, end_piece), none of them kept, in one call, keeps each and appends
// their glyphs. The call's glyphs are split where the pieces begin; should a cluster reach across
// a cut, which the check of the font rules out, the pieces are shaped one by one instead.
void ShapeCache::shape_unkept(const ShapeRequest& request, std::size_t first_piece, std::size_t end_piece) {
  const std::size_t first_glyph = glyphs_.size();
  if (end_piece - first_piece > 1) {
    const PieceRef& last = pieces_[end_piece - 1];
    run_shaper(request, pieces_[first_piece].begin, last.end, last.kind);
    if (split_shaped(first_glyph, first_piece, end_piece)) {
      for (std::size_t j = first_piece; j < end_piece; ++j) {
        PieceRef& p = pieces_[j];
        // A piece met twice in the run is kept once.
        const Glyphs glyphs = p.glyphs;
        if (!find(p)) {
          ++shaped_;
          keep(p.key, p.hash, glyphs);
        }
        append_glyphs(p.glyphs, static_cast<std::uint32_t>(p.begin));
      }
      return;
    }
    glyphs_.resize(first_glyph);
  }
  for (std::size_t j = first_piece; j < end_piece; ++j) {
    PieceRef& p = pieces_[j];
    if (!find(p)) {
      ++shaped_;
      const std::size_t at = glyphs_.size();
      run_shaper(request, p.begin, p.end, p.kind);
      p.glyphs = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(glyphs_.size() - at)};
      keep(p.key, p.hash, p.glyphs);
    }
    append_glyphs(p.glyphs, static_cast<std::uint32_t>(p.begin));
  }
}

// Splits the glyphs from glyphs_[first_glyph] on, shaped for pieces_[first_piece, end_piece)
// together, into the pieces' glyphs (pieces_[j].glyphs), clusters counted from each piece's
// start. False when they do not split so: a piece whose first glyph is not that of its first
// character, or without glyphs.
bool ShapeCache::split_shaped(std::size_t first_glyph, std::size_t first_piece, std::size_t end_piece) {
  const std::size_t run_begin = pieces_[first_piece].begin;
  std::size_t g = first_glyph;
  for (std::size_t j = first_piece; j < end_piece; ++j) {
    PieceRef& p = pieces_[j];
    const auto start = static_cast<std::uint32_t>(p.begin - run_begin);
    const auto end = static_cast<std::uint32_t>(p.end - run_begin);
    if (g == glyphs_.size() || glyphs_[g].cluster != start) return false;
    const std::size_t piece_first = g;
    for (; g < glyphs_.size() && glyphs_[g].cluster < end; ++g) {
      if (glyphs_[g].cluster < start) return false;
      glyphs_[g].cluster -= start;
    }
    p.glyphs = {static_cast<std::uint32_t>(piece_first), static_cast<std::uint32_t>(g - piece_first)};
  }
  return g == glyphs_.size();
}

// The index of the request's settings in settings_, added when new. Consecutive requests mostly
// share them, so the last one is tried first.
std::uint32_t ShapeCache::settings_of(const ShapeRequest& request) {
  if (last_settings_ < settings_.size() && settings_[last_settings_].matches(request, shaping_scale_)) {
    return last_settings_;
  }
  std::size_t i = 0;
  while (i < settings_.size() && !settings_[i].matches(request, shaping_scale_)) ++i;
  if (i == settings_.size()) {
    settings_.push_back({request.font_id, shaping_scale_, request.direction, request.script, request.language,
                         {request.features.begin(), request.features.end()}});
  }
  last_settings_ = static_cast<std::uint32_t>(i);
  return last_settings_;
}

// Appends the glyphs of characters [begin, end), from the cache or shaped now.
void ShapeCache::shape_piece(const ShapeRequest& request, std::uint32_t settings, std::size_t begin, std::size_t end,
                             Piece piece) {
  ++lookups_;
  const Key key = key_of(settings, request, begin, end, piece);
  const std::uint64_t hash = hash_of(key);
  const Glyphs* found = find_kept(key, hash);
  Glyphs glyphs{};
  if (found != nullptr) {
    glyphs = *found;
  } else {
    ++shaped_;
    const std::size_t first = glyphs_.size();
    run_shaper(request, begin, end, piece);
    glyphs = {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(glyphs_.size() - first)};
    keep(key, hash, glyphs);
  }
  append_glyphs(glyphs, static_cast<std::uint32_t>(begin));
}

// Appends kept glyphs to out_ with their clusters moved on by `offset` and their positions
// multiplied by factor_: copied as a block, then adjusted in place (not at all for a piece at the
// start of the text shaped at its own size), which is cheaper than pushing them back one by one.
void ShapeCache::append_glyphs(Glyphs glyphs, std::uint32_t offset) {
  const std::size_t at = out_.size();
  const auto first = glyphs_.begin() + glyphs.first;
  out_.insert(out_.end(), first, first + glyphs.count);
  const auto added = out_.begin() + static_cast<std::ptrdiff_t>(at);
  if (factor_ != 1) {
    // The factor keeps a font unit's multiple within 32 bits (MAX_LINEAR_FACTOR); a position
    // that still leaves them, which HarfBuzz could not hold either, is clamped.
    const auto scaled = [this](hb_position_t v) {
      return static_cast<hb_position_t>(std::clamp<std::int64_t>(v * factor_, INT32_MIN, INT32_MAX));
    };
    for (auto g = added; g != out_.end(); ++g) {
      g->x_advance = scaled(g->x_advance);
      g->x_offset = scaled(g->x_offset);
      g->y_offset = scaled(g->y_offset);
    }
  }
  if (offset == 0) return;
  for (auto g = added; g != out_.end(); ++g) g->cluster += offset;
}

// The key of a piece: its settings and how it is shaped, then its characters; for a whole item
// also the characters around it that the shaper reads as context, and where the item stands
// among them. Its characters are read in place from the request, not copied into a key of its
// own: a key is made for every piece looked up, and only a piece that is kept needs a copy.
ShapeCache::Key ShapeCache::key_of(std::uint32_t settings, const ShapeRequest& request, std::size_t begin,
                                   std::size_t end, Piece piece) {
  Key key;
  key.head[0] = settings;
  key.head[1] = static_cast<std::uint32_t>(piece);
  key.head_length = 2;
  const std::span<const char32_t> text = request.text;
  if (piece == Piece::WholeItem) {
    const std::size_t window = std::min(begin, CONTEXT);
    key.head[2] = static_cast<std::uint32_t>(window);
    key.head[3] = static_cast<std::uint32_t>(end - begin);
    key.head_length = 4;
    begin -= window;
    end = std::min(text.size(), end + CONTEXT);
  }
  key.text = text.subspan(begin, end - begin);
  return key;
}

// Shapes characters [begin, end) and appends their glyphs to glyphs_, clusters counted from
// `begin`: a whole item with the characters around it as its context, a piece with nothing
// around it but, before a space, that space, whose glyph is left out.
void ShapeCache::run_shaper(const ShapeRequest& request, std::size_t begin, std::size_t end,
                            Piece piece) {
  ++calls_;
  hb_buffer_t* buffer = buffer_.get();
  hb_buffer_clear_contents(buffer);
  const std::size_t shaped_end = piece == Piece::BeforeSpace ? end + 1 : end;
  std::span<const char32_t> text = request.text.subspan(begin, shaped_end - begin);
  std::size_t offset = 0;
  if (piece == Piece::WholeItem) {
    offset = std::min(begin, CONTEXT);
    text = request.text.subspan(begin - offset, std::min(request.text.size(), end + CONTEXT) - (begin - offset));
  }
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                      static_cast<unsigned>(offset), static_cast<int>(shaped_end - begin));
  hb_buffer_set_direction(buffer, request.direction);
  hb_buffer_set_script(buffer, request.script);
  hb_buffer_set_language(buffer, request.language);
  hb_font_set_scale(request.font, shaping_scale_, shaping_scale_);
  // hb_shape, not a kept plan run with hb_shape_plan_execute: that would save HarfBuzz's look-up
  // of its cached plan on every call, but skips the buffer's set-up for the call, which bounds
  // the shaping work by the text's length (1,024 operations a character, at least 16,384). Without it the bound is HarfBuzz's default of 2^29 operations a call, enough
  // for a hostile font in a document to stall the read for seconds at every text.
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
