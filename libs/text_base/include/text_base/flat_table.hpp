#pragma once
// A hash table for caches that only grow: open addressing with linear probing over one array of
// slots (a power of two of them, at most half full), entries stored in the slots themselves.
//
// The caller hashes its key and compares it, so a slot holds whatever identifies its key: the
// key itself when it is a small number, or where the key's words lie in storage of the
// caller's. A Slot is trivially copyable and tells two things of itself:
//
//   struct Slot {
//     bool used() const;           // false for a value-initialised Slot{}, true once inserted
//     std::uint64_t hash() const;  // the hash it was inserted under
//   };
//
// The table picks a slot by the hash's high bits, so every bit of the key must reach them: a
// hash that ends in a multiplication by a large odd constant, as text_base::mix_hash does, is
// fine; a plain key is not.
//
//   text_base::FlatTable<PairSlot> table;
//   const std::uint64_t hash = text_base::mix_hash(0, pair);
//   const PairSlot* known = table.find(hash, [&](const PairSlot& s) { return s.pair == pair; });
//   if (!known) table.insert({pair, value});
//
// Why not std::unordered_map: the caches sit on per-glyph and per-word paths, where a node per
// entry, a call per lookup and std::hash's handling of the key cost more than the work they save.
// Here a lookup is inline and reads neighbouring slots of one array.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace text_base {

// Mixes a 64-bit word into a hash: one xor and one multiplication by an odd constant (2^64 / phi),
// which carries every bit of the word into the hash's high bits.
constexpr std::uint64_t mix_hash(std::uint64_t hash, std::uint64_t word) {
  return (hash ^ word) * 0x9E3779B97F4A7C15ull;
}

template <class Slot>
class FlatTable {
 public:
  // `slots`: a power of two of at least 2 to start with, or 0 for a table that takes memory at
  // its first insert.
  explicit FlatTable(std::size_t slots = 0) { resize(slots); }

  // The used slot under `hash` for which `matches(slot)` holds; nullptr when there is none.
  // `matches` is asked first, so that a hit takes one test: it must be false for a Slot{}.
  template <class Matches>
  const Slot* find(std::uint64_t hash, Matches matches) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = index_of(hash);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (matches(slot)) return &slot;
      if (!slot.used()) return nullptr;
    }
  }

  // Adds a used slot that find() does not find, under slot.hash().
  void insert(const Slot& slot) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(slot);
    ++used_;
  }

  std::size_t size() const { return used_; }

 private:
  static constexpr std::size_t FIRST_SIZE = 64;

  // The hash's high bits pick the first slot to look at.
  std::size_t index_of(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  void place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = index_of(slot.hash());
    while (slots_[i].used()) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  void resize(std::size_t slots) {
    slots_.assign(slots, Slot{});
    shift_ = 64;
    for (std::size_t n = slots; n > 1; n >>= 1) --shift_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    resize(old.empty() ? FIRST_SIZE : 2 * old.size());
    for (const Slot& slot : old) {
      if (slot.used()) place(slot);
    }
  }

  std::vector<Slot> slots_;
  unsigned shift_ = 64;  // 64 - log2(slots_.size())
  std::size_t used_ = 0;
};

}  // namespace text_base
