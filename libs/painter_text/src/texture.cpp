/*
 * Packs glyph bitmaps left to right on shelves stacked downwards, and remembers by key where each
 * went. insert() asks allocate() for a spot and enlarges the texture through grow() until one is
 * found or the largest side is reached. A failure there only sets a flag; the clearing waits for
 * begin_pass(), so places handed out during a pass keep their texels.
 */
#include "texture.hpp"

#include <algorithm>
#include <cstring>

namespace painter_text::detail {

namespace {
constexpr int FIRST_SIDE = 128;
constexpr int LARGEST_SIDE = 16384;
}  // namespace

GlyphTexture::GlyphTexture(int max_side, bool gutter)
    : max_side_(std::clamp(max_side, 1, LARGEST_SIDE)), gutter_(gutter ? 1 : 0) {}

const TexturePlace* GlyphTexture::find(std::uint64_t key) const {
  auto it = places_.find(key);
  return it == places_.end() ? nullptr : &it->second;
}

std::optional<TexturePlace> GlyphTexture::insert(std::uint64_t key, const GlyphBitmap& bitmap) {
  const int width = bitmap.width + 2 * gutter_;
  const int height = bitmap.height + 2 * gutter_;
  if (width > max_side_ || height > max_side_) return std::nullopt;  // Would never fit; not "full".
  // No texels are held until the first glyph that can fit arrives; the side is 0 before that.
  if (side_ == 0) {
    side_ = std::min(FIRST_SIDE, max_side_);
    texels_.assign(static_cast<std::size_t>(side_) * side_, 0);
  }
  auto spot = allocate(width, height);
  while (!spot && side_ < max_side_) {
    grow();
    spot = allocate(width, height);
  }
  if (!spot) {
    full_ = true;
    return std::nullopt;
  }
  // The place leaves the gutter out: with a gutter of 1, a 10 by 12 bitmap reserves 12 by 14 and
  // is written one texel in from the corner.
  TexturePlace place{spot->first + gutter_, spot->second + gutter_, bitmap.width, bitmap.height, bitmap.left, bitmap.top};
  for (int row = 0; row < bitmap.height; ++row) {
    std::memcpy(&texels_[static_cast<std::size_t>(place.y + row) * side_ + place.x],
                &bitmap.alpha[static_cast<std::size_t>(row) * bitmap.width], static_cast<std::size_t>(bitmap.width));
  }
  places_.emplace(key, place);
  return place;
}

// First shelf that is tall enough and not much taller than the glyph with room left; else a
// new shelf below the last.
std::optional<std::pair<int, int>> GlyphTexture::allocate(int width, int height) {
  for (Shelf& shelf : shelves_) {
    // A glyph 12 high accepts a shelf of up to 17 (48 >= 47) but not 18 (48 < 50), which limits
    // the height wasted.
    if (height <= shelf.height && height * 4 >= shelf.height * 3 - 4 && shelf.x + width <= side_) {
      const std::pair<int, int> at{shelf.x, shelf.y};
      shelf.x += width;
      return at;
    }
  }
  if (next_shelf_y_ + height > side_ || width > side_) return std::nullopt;
  // The shelf's x is its next free column, so it starts just past this glyph.
  shelves_.push_back({next_shelf_y_, height, width});
  const std::pair<int, int> at{0, next_shelf_y_};
  next_shelf_y_ += height;
  return at;
}

// Doubles the side, keeping every texel where it was, so that stored places stay valid.
void GlyphTexture::grow() {
  const int side = std::min(side_ * 2, max_side_);
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(side) * side, 0);
  // Copied row by row because the row stride changes with the side.
  for (int row = 0; row < side_; ++row) {
    std::memcpy(&texels[static_cast<std::size_t>(row) * side], &texels_[static_cast<std::size_t>(row) * side_],
                static_cast<std::size_t>(side_));
  }
  texels_ = std::move(texels);
  side_ = side;
}

void GlyphTexture::clear() {
  // The side is kept, so a texture that has grown does not have to grow again.
  std::fill(texels_.begin(), texels_.end(), 0);
  shelves_.clear();
  places_.clear();
  next_shelf_y_ = 0;
  full_ = false;
  ++clears_;
}

void GlyphTexture::begin_pass() {
  if (full_) clear();
}

}  // namespace painter_text::detail
