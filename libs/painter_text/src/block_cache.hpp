#pragma once
// The cache of laid-out blocks, keyed by everything that decides a layout: the whole request and
// the pixels per point. An entry that no layout asked for during a whole pass is dropped when the
// next pass starts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "painter_text/painter_text.hpp"

namespace painter_text::detail {

class BlockCache {
 public:
  // The block laid out for an equal request at `ppp`, marked as used during `pass`; nullptr
  // when there is none.
  std::shared_ptr<const Block> find(const LayoutRequest& request, float ppp, std::uint64_t pass);
  // Keeps a block, as used during `pass`.
  void store(const std::shared_ptr<const Block>& block, std::uint64_t pass);
  // Drops every block that was last used before `pass`.
  void drop_unused_since(std::uint64_t pass);
  void clear() { buckets_.clear(); }
  std::size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<const Block> block;
    std::uint64_t last_pass = 0;
  };
  std::unordered_map<std::uint64_t, std::vector<Entry>> buckets_;  // By the key's hash.
};

}  // namespace painter_text::detail
