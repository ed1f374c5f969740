#pragma once
// The glyph texture: one square alpha texture that holds rasterised glyphs, packed on shelves.
// It starts small and doubles up to its largest side; once a glyph does not fit at that side the
// texture counts as full and is cleared at the next pass start.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace painter_text::detail {

// A rasterised glyph: alpha texels and the offset of its top-left from the pen on the baseline
// (left to the right, top upwards, in pixels).
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<std::uint8_t> alpha;
};

// Where a glyph lives in the texture.
struct TexturePlace {
  int x = 0, y = 0, width = 0, height = 0;
  int left = 0, top = 0;
};

class GlyphTexture {
 public:
  GlyphTexture(int max_side, bool gutter);

  const TexturePlace* find(std::uint64_t key) const;
  // Copies the bitmap in; nullopt when it does not fit (the texture is then marked full, unless
  // the glyph is larger than an empty texture of the largest side could hold).
  std::optional<TexturePlace> insert(std::uint64_t key, const GlyphBitmap& bitmap);
  std::uint8_t texel(int x, int y) const { return texels_[static_cast<std::size_t>(y) * side_ + x]; }

  // Clears the texture when a glyph did not fit during the pass that ends.
  void begin_pass();

  int side() const { return side_; }
  int max_side() const { return max_side_; }
  std::size_t glyphs() const { return places_.size(); }
  std::size_t clears() const { return clears_; }
  bool full() const { return full_; }

 private:
  struct Shelf {
    int y = 0, height = 0, x = 0;
  };
  std::optional<std::pair<int, int>> allocate(int width, int height);
  void grow();
  void clear();

  int max_side_;
  int gutter_;
  int side_ = 0;
  int next_shelf_y_ = 0;
  std::vector<Shelf> shelves_;
  std::vector<std::uint8_t> texels_;
  std::unordered_map<std::uint64_t, TexturePlace> places_;
  std::size_t clears_ = 0;
  bool full_ = false;
};

}  // namespace painter_text::detail
