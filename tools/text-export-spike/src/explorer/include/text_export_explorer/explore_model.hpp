#pragma once
// The explorer's data model: for every display scale the kept rows, and for every export mode and
// reader where each character of each row landed, how far that is from the painter's position,
// why the row drifts, and the summaries. Report writers (drift.json, an HTML report) read these
// values; nothing here writes any format.
//
// Positions are document units (1 unit = 1 point of the painter's layout at zoom 1, "px" in the
// reports); every element starts at ELEMENT_X. A character's painter x is
// ELEMENT_X + glyph_left[i] - glyph_left[0]; its drift is |reader x - painter x|, and in em that
// drift divided by the row's font size.
//
// Causes. Each row has, per export mode, the set of causes found in it, computed from the
// painter's layout, the SVG reader's layout (reader #0) and the font, never from script names:
//
//   missing    the font lacks a character of the row: the painter draws its replacement glyph,
//              the reader the font's .notdef glyph, with other advances.
//   rtl        the row holds characters at an odd embedding level of the Unicode bidi algorithm
//              (paragraph left to right, as the documents leave `direction` alone); the reader
//              reorders them within their text chunk, the painter keeps logical order. Not in
//              mode glyphs: there every character is a chunk of its own, and nothing is reordered.
//   cluster    the reader formed a cluster of two or more characters (a ligature such as "fi",
//              a base with its marks) or drew a cluster with two or more glyphs.
//   kerning    for two neighbouring characters that the font maps and the reader drew as
//              single-character, single-glyph clusters, the painter's kerning (its gap between
//              the first glyph's right edge and the second's left edge: hinted advances, the pen
//              rounded to the device pixel grid) differs from the reader's (its advance of the
//              first minus the font's own advance) by more than EPSILON.
//   spreading  mode pinned, the element carries a textLength, the reader drew two or more
//              clusters, and their advances sum to a width that differs from the textLength by
//              more than EPSILON: the reader moves every cluster by a share of the difference.
//   rounding   some character the font maps advances differently in the painter (right - left:
//              the hinted, whole-device-pixel advance) than in the font's own unhinted metrics
//              at the row's size, by more than EPSILON.
//
// A row with several causes is counted once in the per-cause summaries, under its first cause in
// the order above (the priority: the earlier causes move glyphs further); rows with none are
// counted under "none". Each cause's summary also counts, as rows_with, every row that has the
// cause at all. Worked example: "office" at 16 px and scale 1 has, in mode pinned, the causes
// cluster (the reader's "ffi" ligature), spreading (its textLength) and rounding (hinted
// advances): it is one of the cluster rows, and of the rows_with of all three. In mode free it has
// cluster and rounding, in mode glyphs (no ligature across chunks) rounding alone. Its causes list
// in the reports is in the same order, so the first one names the row's summary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/svg_glyph.hpp"
#include "text_export_spike/svg_writer.hpp"

namespace text_export_spike {

class FontCoverage;

inline constexpr float NOT_MEASURED = std::numeric_limits<float>::quiet_NaN();

// Differences of layout up to this many document units count as none (float noise).
inline constexpr float EPSILON = 0.001f;

// The causes, in priority order.
enum class Cause : std::uint8_t { Missing, Rtl, Cluster, Kerning, Spreading, Rounding };
inline constexpr std::size_t CAUSE_COUNT = 6;
inline constexpr std::array<Cause, CAUSE_COUNT> CAUSES = {Cause::Missing,   Cause::Rtl,       Cause::Cluster,
                                                           Cause::Kerning,   Cause::Spreading, Cause::Rounding};

// "missing", "rtl", "cluster", "kerning", "spreading", "rounding".
std::string_view cause_name(Cause cause);

// The name under which rows without a cause are summarised.
inline constexpr std::string_view NO_CAUSE_NAME = "none";

class CauseSet {
 public:
  void add(Cause cause) { bits_ |= bit(cause); }
  bool has(Cause cause) const { return (bits_ & bit(cause)) != 0; }
  bool empty() const { return bits_ == 0; }
  // The first cause in priority order; none for an empty set.
  std::optional<Cause> primary() const;

  bool operator==(const CauseSet&) const = default;

 private:
  static std::uint8_t bit(Cause cause) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(cause)); }
  std::uint8_t bits_ = 0;
};

// What a reader did with one character of an element.
enum class CharState : std::uint8_t {
  Measured,      // placed, with an x of its own
  ClusterLater,  // a later character of a grapheme cluster: placed with the grapheme's first, not measured
  NotDrawn,      // the reader did not draw it (a later character: its grapheme's first)
};

// One cluster of the SVG reader's layout, in the reader's order.
struct ReaderCluster {
  std::uint32_t first = 0;   // its first character
  std::uint32_t chars = 0;   // characters it holds
  std::uint32_t glyphs = 0;  // glyphs it was drawn with
  float x = 0.0f;            // its left edge: the smallest origin x of its glyphs
  float advance = 0.0f;      // the sum of its glyphs' advances

  bool operator==(const ReaderCluster&) const = default;
};

// Where a reader placed the characters of one text element. Every reader gives x and state per
// character of the element's text and the end of the row; clusters come only from readers that
// know theirs (the SVG reader).
struct ReaderRow {
  std::vector<float> x;          // per character: the left edge of its share; NOT_MEASURED unless Measured
  std::vector<CharState> state;  // per character
  float end = NOT_MEASURED;      // the right edge of the element's text
  std::vector<ReaderCluster> clusters;

  bool operator==(const ReaderRow&) const = default;
};

// How the characters of a row group and run, which every reader's pairing takes (computed once
// per row from its text, so that every reader measures the same characters the same way):
//   - grapheme_first[i]: character i begins a grapheme cluster (ICU's character break iterator:
//     a base and its marks, an emoji sequence, "\r\n" are one each);
//   - rtl[i]: character i has an odd level in the Unicode bidi algorithm (paragraph left to
//     right, as the documents leave `direction` alone): a cluster that starts with it is drawn
//     right to left.
// Both have one entry per character of the text.
struct CharGroups {
  std::vector<bool> grapheme_first;
  std::vector<bool> rtl;

  std::size_t size() const { return grapheme_first.size(); }
  bool operator==(const CharGroups&) const = default;
};

// The groups of a text (valid UTF-8).
//   "e\u0301x \u0644\u0627" -> grapheme_first {1, 0, 1, 1, 1, 1}, rtl {0, 0, 0, 0, 1, 1}
CharGroups char_groups(std::string_view text);

// A character's x, in every reader: the left edge of its own share of the reader's cluster that
// holds it. A cluster's extent is split evenly among the grapheme clusters whose first character
// it holds, in the run's direction: left to right when that first character's bidi level is even,
// right to left when it is odd, so that the first grapheme of a right-to-left ligature gets the
// rightmost share. Each grapheme's first character is Measured at the left edge of its share; its
// later characters (marks, joiners, the "\n" of "\r\n") go with it: ClusterLater when it is
// Measured, NotDrawn when it is not.
//   lam-alef "\u0644\u0627" drawn as one glyph at x 10, advance 8 -> lam 14, alef 10
//   "fi" as one glyph at x 10, advance 8                            -> f 10, i 14
//   "\u05d1\u05bc" (a base and its mark) at x 10, advance 6         -> 10, later

// Pairs the SVG reader's glyphs of one element with the element's characters (as many as
// `groups` has). Glyphs group into clusters, each ending at the glyph that carries the cluster's
// text; the cluster's extent runs from its x (the smallest origin x of its glyphs) over its
// advance (the sum of theirs) and is shared out as above. A cluster holding only later characters
// of a grapheme begun in an earlier one places nothing of its own; a grapheme whose first
// character no cluster holds is NotDrawn, later characters included. The row ends at the largest
// x + advance of its clusters.
//   glyphs {0, 10, "", 5}, {0, 12, "e\u0301", 0}, {2, 15, "fi", 8} with the groups of "e\u0301fix"
//   -> x {10, -, 15, 19, -}, state {Measured, ClusterLater, Measured, Measured, NotDrawn}, end 23
ReaderRow pair_svg_glyphs(const GlyphRow& glyphs, const CharGroups& groups);

// One reader's view of a row in one mode, measured against the painter.
struct MeasuredRow {
  ReaderRow placed;
  std::vector<float> drift;  // per character: |x - painter x|; NOT_MEASURED unless Measured
};

// A kept row and everything measured of it.
struct ExploreRow {
  std::string text;  // the element's text: the row's visible text
  float size = 0.0f;
  std::vector<float> painter_x;      // per character of `text`
  std::vector<float> painter_right;  // per character: the right edge of its glyph, placed as painter_x
  float painter_end = 0.0f;          // ELEMENT_X + painter_length
  CharGroups groups;                 // of `text`: what every reader's pairing takes
  // Per export mode of the run (in run order): the causes, and per reader (in run order) the
  // measured row.
  struct Mode {
    CauseSet causes;
    std::vector<MeasuredRow> readers;
  };
  std::vector<Mode> modes;
};

// The painter's side of a row: its visible text, size, character positions and right edges (a
// character without a glyph of its own takes the last one's), the text's groups, no modes yet.
ExploreRow painter_row(const KeptRow& kept);

// Measures a reader's placement against the painter's positions.
MeasuredRow measure_row(const ExploreRow& row, ReaderRow placed);

// What the causes of a row are computed from, besides the mode and the SVG reader's placement.
// Built once per row and scale; see causes() for the rules.
struct RowFacts {
  std::vector<char32_t> chars;      // the visible text's characters
  std::vector<bool> mapped;         // per character: whether the font has it
  std::vector<float> font_advance;  // per character: the font's own advance at the row's size
  bool has_rtl = false;             // some character has an odd bidi level
};
// `groups` are those of the row's visible text (its ExploreRow's).
RowFacts row_facts(const KeptRow& kept, const CharGroups& groups, const FontCoverage& font);

// The causes of a row in one mode (see the top of this header).
CauseSet causes(const KeptRow& kept, const RowFacts& facts, Pin mode, const ReaderRow& svg_row);

// Drift statistics over characters: nearest-rank percentiles (the value at rank ceil(p/100 x n)
// of the n sorted drifts), all NOT_MEASURED when no character was measured.
struct DriftStats {
  float mean = NOT_MEASURED;
  float p50 = NOT_MEASURED;
  float p90 = NOT_MEASURED;
  float p99 = NOT_MEASURED;
  float max = NOT_MEASURED;
};

struct Summary {
  std::uint64_t rows = 0;
  std::uint64_t rows_with = 0;  // per cause: rows that have the cause, whatever their priority
  std::uint64_t characters = 0;
  std::uint64_t measured = 0;
  std::uint64_t cluster_later = 0;
  std::uint64_t not_drawn = 0;
  DriftStats px;
  DriftStats em;
};

struct WorstRow {
  std::size_t row = 0;        // index into the scale's rows
  std::size_t character = 0;  // its character with the largest drift
  float px = 0.0f;
  float em = 0.0f;
};

// How far one reader's x is from another's (|x - other x|), over the characters both measured.
struct Agreement {
  std::uint64_t characters = 0;
  DriftStats px;
};

// One reader's summaries in one mode.
struct ReaderSummary {
  Summary overall;
  std::array<Summary, CAUSE_COUNT + 1> by_cause;  // in priority order, then "none"
  std::vector<WorstRow> worst;                    // largest drift first
  // Readers after the first: against the SVG reader (reader #0) rather than the painter.
  std::optional<Agreement> against_svg_reader;
};

// How many worst rows a summary keeps.
inline constexpr std::size_t WORST_ROWS = 10;

// Summarises mode `mode` and reader `reader` of the rows (counted by their first cause); for a
// reader after the first, also its agreement with reader #0.
ReaderSummary summarise(std::span<const ExploreRow> rows, std::size_t mode, std::size_t reader);

// One export mode at one scale.
struct ModeResult {
  Pin mode = Pin::Free;
  std::string document;  // the document's file name, "scale1_free.svg"
  std::uint64_t document_bytes = 0;
  std::uint64_t font_bytes = 0;  // of them the fonts' (before Base64), as the document embeds them
  std::vector<ReaderSummary> readers;  // in run order
  // Modes free and pinned: what t2_drift reports for this document (measure() of the rows and the
  // SVG reader's glyphs); at scales 1, 4 and 8 of the world list with the embedded font, its very
  // figures.
  std::optional<DriftSummary> t2_drift;
};

struct ScaleResult {
  float scale = 1.0f;
  std::vector<ExploreRow> rows;
  std::vector<ModeResult> modes;  // in run order
};

// "free", "pinned", "glyphs": the modes' names on the command line and in the reports.
std::string_view mode_name(Pin mode);
std::optional<Pin> mode_from_name(std::string_view name);

// The file name of a mode's document at a scale: "scale1_free.svg", "scale0.5_glyphs.svg".
std::string document_name(float scale, Pin mode);

}  // namespace text_export_spike
