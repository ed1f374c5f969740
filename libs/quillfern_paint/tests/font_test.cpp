/*
 * Pins the font bytes embedded as quillfern_paint::ROBOTO by length, leading bytes and SHA-256
 * digest, so changed data makes a test fail. The digest comes from a local hash function, which
 * one test first checks against the well-known answer for "abc". If that test fails, a digest
 * mismatch in the other says nothing about the font.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "quillfern_paint/font.hpp"

namespace {

// A plain SHA-256 (FIPS 180-4), enough to pin the embedded bytes.
std::string sha256_hex(std::span<const std::uint8_t> data) {
  static constexpr std::array<std::uint32_t, 64> K = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
      0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
      0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
      0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
      0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // n must stay within 1 to 31, since a shift by 32 is undefined; the calls below use 2 to 25.
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  std::basic_string<std::uint8_t> msg(data.begin(), data.end());
  // Taken from data, not msg, because the length field must not count the padding.
  const std::uint64_t bits = std::uint64_t{data.size()} * 8;
  // Padding leaves exactly 8 bytes for the length: "abc" is 3 + 1 + 52 zeros + 8 = 64, one block,
  // while 56 bytes of input spill into a second block.
  msg.push_back(0x80);
  while (msg.size() % 64 != 56) msg.push_back(0);
  for (int i = 7; i >= 0; --i) msg.push_back(static_cast<std::uint8_t>(bits >> (i * 8)));
  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      const auto* p = &msg[block + 4 * i];
      // Bytes are widened before shifting because they would otherwise promote to signed int,
      // where << 24 can reach the sign bit.
      w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const auto s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const auto s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The bindings name a copy, so h keeps the previous block's state until the sums below.
    auto [a, b, c, d, e, f, g, hh] = h;
    for (int i = 0; i < 64; ++i) {
      const auto t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const auto t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The order matters: each variable is read before it is overwritten, and e takes the old d.
      hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, hh};
    for (int i = 0; i < 8; ++i) h[i] += add[i];
  }
  std::string out;
  for (auto word : h) {
    static constexpr char HEX[] = "0123456789abcdef";
    // Highest nibble first, keeping leading zeros, so each word gives 8 digits and the digest 64.
    for (int i = 28; i >= 0; i -= 4) out.push_back(HEX[(word >> i) & 0xf]);
  }
  return out;
}

TEST(Font, ShaOfKnownText) {
  const std::string abc = "abc";
  EXPECT_EQ(sha256_hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Font, EmbeddedRobotoIsTheExpectedFile) {
  EXPECT_EQ(quillfern_paint::ROBOTO.size(), 488'584u);
  // TrueType (glyf) outlines: sfnt version 0x00010000.
  EXPECT_EQ(quillfern_paint::ROBOTO[0], 0x00);
  EXPECT_EQ(quillfern_paint::ROBOTO[1], 0x01);
  // Replacing the font means updating this digest and the size above together.
  EXPECT_EQ(sha256_hex(quillfern_paint::ROBOTO),
            "d7598e12c5dbef095ff8272cfc55da0250bd07fbdecbac8a530b9b277872a134");
}

}  // namespace
