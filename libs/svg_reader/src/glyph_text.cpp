// GlyphText's texts longer than LOCAL bytes, on the heap: the address of a std::string, stored in
// the bytes of local_.

#include <algorithm>
#include <cstring>

#include "svg_reader/svg_reader.hpp"

namespace svg_reader {
namespace {

std::string* heap_string(const std::array<char, GlyphText::LOCAL>& local) {
  std::string* text = nullptr;
  std::memcpy(&text, local.data(), sizeof text);
  return text;
}

}  // namespace

void GlyphText::assign(std::string_view text) {
  std::string* heap = size_ == ON_HEAP ? heap_string(local_) : nullptr;
  if (text.size() > LOCAL) {
    if (heap) {
      heap->assign(text);
    } else {
      heap = new std::string(text);
      std::memcpy(local_.data(), &heap, sizeof heap);
      size_ = ON_HEAP;
    }
    return;
  }
  // `text` may lie in the heap text: it is copied before that is freed.
  std::copy(text.begin(), text.end(), local_.begin());
  size_ = static_cast<std::uint8_t>(text.size());
  delete heap;
}

void GlyphText::push_back_beyond_local(char byte) {
  if (size_ != ON_HEAP) {
    auto* heap = new std::string(local_.data(), size_);
    std::memcpy(local_.data(), &heap, sizeof heap);
    size_ = ON_HEAP;
  }
  heap_string(local_)->push_back(byte);
}

std::string_view GlyphText::heap_view() const { return *heap_string(local_); }

void GlyphText::copy_heap() {
  auto* heap = new std::string(*heap_string(local_));
  std::memcpy(local_.data(), &heap, sizeof heap);
}

void GlyphText::drop_heap() {
  delete heap_string(local_);
  size_ = 0;
}

}  // namespace svg_reader
