#pragma once
// A 32-byte content digest, typed by the kind of content it names: Hash<ImageBytes> and
// Hash<FontBytes> hold the same bytes but are distinct types. The kind is a tag only.

#include <array>
#include <cstdint>

#include "json_reader/reader.hpp"

namespace quillfern_doc {

using HashBytes = std::array<std::uint8_t, 32>;

template <class Kind>
struct Hash {
  HashBytes bytes{};

  bool operator==(const Hash&) const = default;
};

// Reads a JSON string of exactly 64 hexadecimal digits (either case), two per byte, first byte
// first. Diagnostics, tested in this order:
//   not a string              "invalid type: {found}, expected a string"
//   not 64 bytes long         "expected 64 hex bytes, received {byte count}"
//   first non-digit byte      "invalid hex character: 'g'" (a quoted character, with '\n', '\\',
//                             '\'' and '\u{1}' style escapes), or for a byte of 0x80 and above
//                             "invalid hex character: 0xc3".
bool read_hash_bytes(json_reader::Reader& r, HashBytes& out);

template <class Kind>
bool read_hash(json_reader::Reader& r, Hash<Kind>& out) {
  return read_hash_bytes(r, out.bytes);
}

}  // namespace quillfern_doc
