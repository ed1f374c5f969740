#pragma once
// Holding the built-in SVG reader against a browser. Every glyph cluster of every row that the
// reader placed is paired with the browser's extents of the same characters (browser_driver's
// measure_text), and both edges are compared:
//   reader   left = the leftmost origin among the cluster's glyphs that advance (a mark of zero
//            advance may be offset anywhere over its base), or among all of them if none does;
//            right = left + the sum of the glyphs' advances;
//   browser  the union of the extents of the cluster's characters (a ligature's width is spread
//            over its characters, and every unit of a surrogate pair or combining sequence gets
//            the whole cluster's extent), left = smallest x, right = largest x + width.
// Extents rather than start positions, so that right-to-left clusters compare the same way.
// A cluster's difference is the larger of its two edges' differences. Besides, each row's end:
// where its last character's advance ends, getEndPositionOfChar of its last code unit against the
// reader's last cluster's right edge (left edge when the browser runs that character right to
// left).
//
// A row fails the check, whatever its figures, when
//   - unpaired: its glyph row is not a sequence of clusters standing for exactly the row's
//     characters (see reader_clusters), or the browser left one of its characters unmeasured;
//   - clusters differ: the browser has another number of characters (UTF-16 code units), drew
//     another number of glyphs, or keeps two neighbouring characters that the reader puts in two
//     clusters in one (both get the same extent, of nonzero width);
//   - other face: any of its glyphs was drawn by a font other than the document's own faces
//     (a machine font, or a web font of another family). With the browser's fonts limited to the
//     embedded font (browser_driver::FontSetup), a run of characters the face lacks is drawn as
//     the face's .notdef and reported as the face itself, so no exception is made for them.
// Rows that are unpaired or whose clusters differ stay out of the figures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser_driver/engine.hpp"
#include "browser_driver/text_measure.hpp"
#include "text_export_spike/export_json.hpp"
#include "text_export_spike/svg_glyph.hpp"

namespace text_export_spike {

// The goal, in px: at every cluster and row end, and on average over all clusters.
inline constexpr double MAX_DIFFERENCE = 0.1;
inline constexpr double MEAN_DIFFERENCE = 0.02;

struct ReaderCluster {
  std::size_t first = 0;  // its first character (Unicode scalar value) in the row
  std::size_t chars = 0;  // how many characters it stands for
  std::size_t glyphs = 0;
  double left = 0.0;
  double right = 0.0;

  bool operator==(const ReaderCluster&) const = default;
};

// A row's text as a document holds it once read: XML turns "\r\n" and "\r" into "\n", and
// xml:space="preserve" lays tab and line feed out as a space. "a\r\nb\tc\r" -> "a b c ".
std::string laid_out_text(std::string_view visible);

// The clusters of a glyph row whose characters make up `visible` (laid out): runs of glyphs sharing one
// index, the cluster's text on the last glyph and "" on the others, each index the number of
// characters before it, and the texts together exactly `visible`. The failures:
//   "glyph {g} has index {i}, expected {j}"
//   "glyph {g} has text {quoted} before the last glyph of its cluster"
//   "glyph {g} ends a cluster without its text"
//   "glyph {g} stands for {quoted}, the row has {quoted} there"
//   "the glyphs stand for {n} of the row's {m} characters"
// e.g. {0,"f"},{1,"i"} for "fit": "the glyphs stand for 2 of the row's 3 characters".
struct ClustersResult {
  std::vector<ReaderCluster> clusters;
  std::string error;

  bool ok() const noexcept { return error.empty(); }
};
ClustersResult reader_clusters(const GlyphRow& glyphs, std::string_view visible);

// The groups the figures are given for. A row is right-to-left when it holds a strong
// right-to-left character (bidi class R or AL), complex when it holds a character of a script
// shaped by more than a one-glyph-per-character map (Arabic, Syriac, N'Ko, Mongolian, Thaana,
// Hebrew, the Brahmic scripts of South and South-East Asia, Tibetan), and lacking when the
// embedded font lacks one of its characters other than tab, line feed and carriage return (laid
// out as spaces). A ligature cluster stands for two or more characters.
enum class Category : std::uint8_t { RightToLeft, Complex, Lacking, Ligature, Free, Pinned, Overall, RowEnds };
inline constexpr std::size_t CATEGORY_COUNT = 8;
std::string_view category_name(Category category);

struct Figures {
  std::uint64_t rows = 0;
  std::uint64_t count = 0;  // clusters (row ends for Category::RowEnds)
  double max = 0.0;
  double sum = 0.0;
  std::string worst;  // where the largest difference is

  double mean() const { return count == 0 ? 0.0 : sum / static_cast<double>(count); }
  bool met() const { return max <= MAX_DIFFERENCE && mean() <= MEAN_DIFFERENCE; }
  void add(const Figures& other);
  bool operator==(const Figures&) const = default;
};

enum class Problem : std::uint8_t { Unpaired, ClustersDiffer, OtherFace };
inline constexpr std::size_t PROBLEM_COUNT = 3;
// "unpaired", "clusters differ", "not drawn with the embedded face".
std::string_view problem_name(Problem problem);

// How many problem rows a report quotes, per kind.
inline constexpr std::size_t QUOTED_PROBLEMS = 5;

struct Comparison {
  std::array<Figures, CATEGORY_COUNT> figures;
  std::array<std::uint64_t, PROBLEM_COUNT> problems{};
  std::vector<std::string> messages;  // the first QUOTED_PROBLEMS of each kind

  const Figures& of(Category c) const { return figures[static_cast<std::size_t>(c)]; }
  std::uint64_t count(Problem p) const { return problems[static_cast<std::size_t>(p)]; }
  // No problem, and the goal met over all clusters and at every row end.
  bool passed() const;
  void add(const Comparison& other);
};

// Compares one document (each row's text laid out as above): its export, the browser's extents of its text elements and the fonts
// that drew each, and the families of the document's own (loaded) faces. The text elements and
// rows must be as many (the caller checks). Messages read
// "{name} row {i} {quoted visible} at {size} px: {reason}".
Comparison compare_document(std::string_view name, const ExportDocument& document,
                            std::span<const browser_driver::TextExtents> texts,
                            std::span<const browser_driver::ElementFonts> fonts,
                            std::span<const std::string> face_families);

}  // namespace text_export_spike
