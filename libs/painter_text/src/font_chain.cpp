/*
 * Maps characters to glyphs through a format's list of fonts and keeps one such chain per format
 * and scale. On a cache miss resolve_first_time calls look_up, which has find walk the chain and
 * then adds the advance and the flags. Faces are made on demand, and find makes the face of the
 * position it returns, so face_of can read the pointer directly afterwards.
 */
#include "font_chain.hpp"

#include <unicode/uchar.h>

#include <bit>

#include "engine.hpp"
#include "text_base/flat_table.hpp"

namespace painter_text::detail {

bool is_white(char32_t chr) {
  return chr == U' ' || chr == TAB || chr == LINE_FEED || u_isUWhiteSpace(static_cast<UChar32>(chr));
}

FontChain::FontChain(FaceStore& faces, const Format& format, float pixels_per_point)
    : store_(faces),
      chain_(faces.chain(format.family)),
      format_(format),
      pixels_per_point_(pixels_per_point),
      variations_(variation_key(format.variations)),
      faces_(chain_.size(), nullptr),
      made_(chain_.size(), false) {}

// The made_ mark tells a face not yet asked for from one that came back as nullptr, so an unusable
// entry is tried once per chain.
ScaledFace* FontChain::face(std::size_t chain_pos) {
  if (!made_[chain_pos]) {
    const std::uint16_t entry = chain_[chain_pos];
    faces_[chain_pos] = store_.scaled(entry, pixel_size_of(format_, store_.entry(entry), pixels_per_point_), variations_);
    made_[chain_pos] = true;
  }
  return faces_[chain_pos];
}

const ResolvedChar& FontChain::resolve_first_time(char32_t chr) {
  if (chr < BMP_END) {
    const ResolvedChar found = look_up(chr);  // Before a page is added: look_up resolves no other character.
    std::uint16_t& page = page_of_[chr >> PAGE_BITS];
    if (page == 0) {
      pages_.emplace_back();
      // The size after the append is the index plus one, which leaves 0 to mean no page. U+0416
      // falls in page_of_[16], slot 22. Appending can move the pages, which is why a returned
      // reference lasts only until the next call.
      page = static_cast<std::uint16_t>(pages_.size());
    }
    ResolvedChar& slot = pages_[page - 1][chr & (PAGE_SIZE - 1)];
    slot = found;
    return slot;
  }
  auto [it, inserted] = beyond_bmp_.try_emplace(chr);
  if (inserted) it->second = look_up(chr);
  return it->second;
}

ResolvedChar FontChain::find(char32_t chr) {
  ResolvedChar out;
  if (chain_.empty()) return out;
  const char32_t wanted = chr == LINE_FEED || chr == TAB ? U' ' : chr;
  for (char32_t candidate : {wanted, U'\uFFFD', U'?'}) {
    for (std::size_t i = 0; i < chain_.size(); ++i) {
      const std::uint32_t glyph = store_.glyph_of(chain_[i], candidate);
      // An entry that maps the character but has no usable face is passed over, so the walk goes
      // on to the next font.
      if (glyph != 0 && face(i)) {
        out.chain_pos = static_cast<std::uint16_t>(i), out.glyph = glyph;
        return out;
      }
    }
    // Tested only after the whole chain failed on the character itself: a font that does have it
    // still draws it.
    if (candidate == wanted && u_hasBinaryProperty(static_cast<UChar32>(wanted), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      out.flags |= ResolvedChar::HIDDEN;
      break;
    }
  }
  face(0);
  out.chain_pos = 0, out.glyph = 0;
  return out;
}

ResolvedChar FontChain::look_up(char32_t chr) {
  ResolvedChar out = find(chr);
  out.flags |= ResolvedChar::KNOWN;
  if (is_white(chr)) out.flags |= ResolvedChar::WHITE;
  ScaledFace* const found = face_of(out);
  if (found && !out.hidden()) {
    out.advance = found->advance(out.glyph);
    if (chr != TAB && chr != LINE_FEED && store_.glyph_of(entry_of(out), chr) == out.glyph) {
      out.flags |= ResolvedChar::OWN;
    }
  }
  return out;
}

std::size_t FontChains::KeyHash::operator()(const Key& key) const {
  std::uint64_t h = text_base::mix_hash(0, static_cast<std::uint64_t>(key.size_bits) << 32 | key.ppp_bits);
  h ^= static_cast<std::uint64_t>(key.family) + key.variations.size();
  for (const auto& [tag, value] : key.variations) {
    h = text_base::mix_hash(h, static_cast<std::uint64_t>(tag) << 32 | std::bit_cast<std::uint32_t>(value));
  }
  return static_cast<std::size_t>(h ^ (h >> 32));
}

FontChain& FontChains::of(const Format& format, float pixels_per_point) {
  // Size and scale are keyed by their bits, so lookup is exact and even a NaN size would match
  // itself.
  Key key{format.family, std::bit_cast<std::uint32_t>(format.size), std::bit_cast<std::uint32_t>(pixels_per_point),
          variation_key(format.variations)};
  auto [it, inserted] = chains_.try_emplace(std::move(key));
  if (inserted) it->second = std::make_unique<FontChain>(faces_, format, pixels_per_point);
  return *it->second;
}

}  // namespace painter_text::detail
