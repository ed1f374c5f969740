#pragma once
// The answer first: which export keeps the painter's positions. For every export mode of a run,
// all scales together, each reader's p99 and worst drift and how many measured characters lie
// further from the painter than a tolerance, and the mode's largest document; then the
// recommended export: the mode with the smallest documents among those whose every reader keeps
// every measured character within the tolerance, or none, with the mode that comes closest and
// the cause of most of its characters that lie further.
//
// Worked example, tolerance 0.5 px: free keeps chromium within 0.4 px but moves 12 characters of
// svg_reader 0.6 px; glyphs keeps both within 0.001 px. Only glyphs qualifies: it is recommended,
// however large its documents. Were both to qualify, the one with the smaller largest document
// would be.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text_export_explorer/explore_run.hpp"

namespace text_export_spike {

// Where one reader puts one character furthest from the painter.
struct WorstCharacter {
  std::size_t scale = 0;  // index into the run's scales
  std::size_t row = 0;    // index into that scale's rows
  std::size_t character = 0;
  float px = 0.0f;
};

struct ReaderVerdict {
  std::string reader;
  std::uint64_t measured = 0;
  float p99 = NOT_MEASURED;  // nearest rank over every scale's measured characters
  float max = NOT_MEASURED;
  std::uint64_t over = 0;  // characters further than the tolerance
  std::optional<WorstCharacter> worst;  // none when every measured character is at the painter's x
};

struct ModeVerdict {
  Pin mode = Pin::Free;
  std::uint64_t document_bytes = 0;  // the largest of the mode's documents
  std::vector<ReaderVerdict> readers;
  std::uint64_t over = 0;  // over every reader
  // Of the characters further than the tolerance, how many lie in rows of each first cause
  // (CAUSES order, then none).
  std::array<std::uint64_t, CAUSE_COUNT + 1> over_by_cause{};

  bool keeps() const noexcept { return over == 0; }
};

struct Verdict {
  float tolerance = 0.5f;
  std::vector<ModeVerdict> modes;         // in run order
  std::optional<std::size_t> recommended;  // index into modes
  std::optional<std::size_t> closest;      // when none is recommended: the mode with fewest over
  // For the closest mode: the cause of most of its characters further than the tolerance (the
  // index into CAUSES, or CAUSE_COUNT for none).
  std::optional<std::size_t> main_cause;
};

inline constexpr float DEFAULT_TOLERANCE = 0.5f;

Verdict verdict(const Exploration& exploration, float tolerance);

// The verdict for a terminal:
//   verdict: export glyphs, which keeps every measured character within 0.5 px of the painter
//   in every reader (largest document 0.87 MB)
//     free    0.50 MB  svg_reader p99 20.039 max 115.250 px, 3341 further
//     glyphs  0.87 MB  svg_reader p99 0.000 max 0.000 px
// or "verdict: no mode keeps every measured character within 0.5 px of the painter in every
// reader; closest glyphs, with 12 further, most in rows of cause missing".
std::string verdict_text(const Verdict& verdict);

// The sentence of the verdict alone (the first line of verdict_text, without "verdict: ").
std::string verdict_sentence(const Verdict& verdict);

}  // namespace text_export_spike
