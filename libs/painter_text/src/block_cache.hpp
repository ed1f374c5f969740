#pragma once
// The cache of laid-out blocks, keyed by everything that decides a layout: the whole request and
// the pixels per point. An entry that no layout asked for during a whole pass is dropped when the
// next pass starts.
//
// A layout hashes its request once (key_of) and hands the key to both find and store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "painter_text/painter_text.hpp"

namespace painter_text::detail {

class BlockCache {
 public:
  // A hash of everything that decides the layout of `request` at `ppp`. Equal requests give
  // equal keys; different ones almost always different keys (find compares the requests too).
  static std::uint64_t key_of(const LayoutRequest& request, float ppp);

  // The block laid out for an equal request at `ppp`, marked as used during `pass`; nullptr
  // when there is none. `key` is key_of(request, ppp).
  std::shared_ptr<const Block> find(std::uint64_t key, const LayoutRequest& request, float ppp, std::uint64_t pass);
  // Keeps a block under the key of its request, as used during `pass`.
  void store(std::uint64_t key, std::shared_ptr<const Block> block, std::uint64_t pass);
  // Drops every block that was last used before `pass`.
  void drop_unused_since(std::uint64_t pass);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const Block> block;
    std::uint64_t last_pass = 0;
  };
  std::unordered_multimap<std::uint64_t, Entry> entries_;
};

}  // namespace painter_text::detail
