/*
 * Compares the glyph positions the SVG reader recovered from an exported document with the
 * character extents and fonts a browser reports for the same rows. For each row, compare_document
 * builds a RowCheck, which brings the text into its laid-out form, groups the reader's glyphs into
 * clusters and tests whether both sides pair up; only a row that pairs is measured. All findings
 * of a document gather in one Comparison, and Comparisons can be added up before passed() gives
 * the verdict. Positions in the text come in three kinds that must not be mixed: bytes, characters
 * and UTF-16 units, the last being how the browser's extents are indexed.
 */
#include "text_export_explorer/browser_compare.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "text_export_spike/text_forms.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

using browser_driver::CharExtent;
using browser_driver::ElementFonts;
using browser_driver::TextExtents;

// Indexed by the numeric value of Category, so the order must follow the enumerators. A list that
// is too short still compiles and leaves empty names at its end.
constexpr std::array<std::string_view, CATEGORY_COUNT> CATEGORY_NAMES = {"right-to-left rows",
                                                                         "complex-script rows",
                                                                         "rows the font lacks characters of",
                                                                         "ligature clusters",
                                                                         "Free",
                                                                         "Pinned",
                                                                         "all clusters",
                                                                         "row ends"};
// Indexed by the numeric value of Problem, in the enumerators' order; the words also go into the
// messages of RowCheck::problem.
constexpr std::array<std::string_view, PROBLEM_COUNT> PROBLEM_NAMES = {"unpaired", "clusters differ",
                                                                       "not drawn with the embedded face"};

// Must name the same characters that laid_out_text turns into spaces, since lacks_characters
// applies it to the raw text.
bool laid_out_as_space(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Replaces each tab and line end by one space, so "a\r\nb" becomes "a b" and "a\n\tb" gets two
// spaces. Working byte by byte is sound because these ASCII values never occur inside a multi-byte
// UTF-8 sequence. The result can be shorter than the input, so character indexes into one do not
// hold for the other.
std::string laid_out_text(std::string_view visible) {
  std::string out;
  out.reserve(visible.size());
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const char c = visible[i];
    if (c == '\r' && i + 1 < visible.size() && visible[i + 1] == '\n') continue;  // "\r\n" is one line end
    out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
  }
  return out;
}

namespace {

// The scripts that are shaped by more than a one-glyph-per-character map: joining, reordering,
// marks placed by rule.
constexpr std::array COMPLEX_SCRIPTS = {
    USCRIPT_ARABIC,     USCRIPT_SYRIAC,  USCRIPT_NKO,       USCRIPT_MONGOLIAN, USCRIPT_THAANA,   USCRIPT_HEBREW,
    USCRIPT_DEVANAGARI, USCRIPT_BENGALI, USCRIPT_GURMUKHI,  USCRIPT_GUJARATI,  USCRIPT_ORIYA,    USCRIPT_TAMIL,
    USCRIPT_TELUGU,     USCRIPT_KANNADA, USCRIPT_MALAYALAM, USCRIPT_SINHALA,   USCRIPT_THAI,     USCRIPT_LAO,
    USCRIPT_TIBETAN,    USCRIPT_MYANMAR, USCRIPT_KHMER,     USCRIPT_JAVANESE,  USCRIPT_BALINESE, USCRIPT_LANNA,
};

// What a row's characters say about its categories, and where each character's UTF-16 code
// units start (one entry more than characters).
struct RowText {
  // For "a", an emoji outside the BMP and "b" this is {0, 1, 3, 4}. The last entry is the row's
  // total of UTF-16 units, and an empty row has just {0}.
  std::vector<std::size_t> unit_of;
  bool right_to_left = false;
  bool complex = false;
};

// One strong right-to-left character or one character of a complex script is enough to put the
// whole row into that category. The loop has no step of its own because decode_valid moves `at`
// past the character it reads.
RowText row_text(std::string_view visible) {
  RowText out;
  std::size_t units = 0;
  for (std::size_t at = 0; at < visible.size();) {
    const char32_t c = text_base::utf8::decode_valid(visible, at);
    out.unit_of.push_back(units);
    units += text_base::utf8::utf16_length(c);
    const auto direction = u_charDirection(static_cast<UChar32>(c));
    out.right_to_left |= direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    // A failed script lookup counts as not complex.
    out.complex |=
        U_SUCCESS(status) && std::find(COMPLEX_SCRIPTS.begin(), COMPLEX_SCRIPTS.end(), script) != COMPLEX_SCRIPTS.end();
  }
  out.unit_of.push_back(units);
  return out;
}

// Walks the raw text and the ascending list of unmapped character indexes side by side. Tabs and
// line ends do not count, as they are laid out as spaces: for "a\tb", unmapped {1} gives false and
// {1, 2} gives true. The indexes refer to row.visible, where "\r\n" is still two characters, so
// the laid-out text must not be used here.
bool lacks_characters(const ExportRow& row) {
  if (row.unmapped.empty()) return false;
  std::size_t index = 0;
  std::size_t next = 0;  // position in row.unmapped (ascending)
  for (std::size_t at = 0; at < row.visible.size() && next < row.unmapped.size(); ++index) {
    const char32_t c = text_base::utf8::decode_valid(row.visible, at);
    if (row.unmapped[next] != index) continue;
    ++next;
    if (!laid_out_as_space(c)) return true;
  }
  return false;
}

// Byte offsets of the characters of `text` (one entry more than characters).
std::vector<std::size_t> char_offsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at < text.size(); text_base::utf8::decode_valid(text, at)) offsets.push_back(at);
  offsets.push_back(text.size());
  return offsets;
}

// `where` is a callable rather than a string, so the costly description is only built when a
// difference sets a new maximum. On a tie the first place found is kept.
void add_difference(Figures& figures, double difference, const auto& where) {
  ++figures.count;
  figures.sum += difference;
  if (difference > figures.max) {
    figures.max = difference;
    figures.worst = where();
  }
}

}  // namespace

std::string_view category_name(Category category) { return CATEGORY_NAMES[static_cast<std::size_t>(category)]; }
std::string_view problem_name(Problem problem) { return PROBLEM_NAMES[static_cast<std::size_t>(problem)]; }

// Consecutive glyphs with the same index form a cluster; the index is that of its first character,
// and only its last glyph carries the text. For "fix" drawn as a ligature and an "x", the glyphs
// have indexes 0 and 2 with texts "fi" and "x", giving clusters of 2 and 1 characters. The
// clusters must cover the row without gap or overlap in character order. `visible` has to be the
// laid-out text, as the glyph texts are compared with it byte for byte.
ClustersResult reader_clusters(const GlyphRow& glyphs, std::string_view visible) {
  ClustersResult result;
  // Drops the clusters built so far, so that a failed result never holds half a row.
  const auto fail = [&](std::string error) {
    result.clusters.clear();
    result.error = std::move(error);
    return result;
  };
  const std::vector<std::size_t> offsets = char_offsets(visible);
  const std::size_t char_total = offsets.size() - 1;
  std::size_t next_char_index = 0;
  for (std::size_t g = 0; g < glyphs.size();) {
    const std::size_t index = glyphs[g].index;
    if (index != next_char_index) {
      return fail(fmt::format("glyph {} has index {}, expected {}", g, index, next_char_index));
    }
    std::size_t end = g;
    while (end < glyphs.size() && glyphs[end].index == index) ++end;
    for (std::size_t k = g; k + 1 < end; ++k) {
      if (!glyphs[k].text.empty()) {
        return fail(fmt::format("glyph {} has text {} before the last glyph of its cluster", k,
                                text_export_spike::quoted(glyphs[k].text)));
      }
    }
    const std::string_view text = glyphs[end - 1].text;
    if (text.empty()) {
      return fail(fmt::format("glyph {} ends a cluster without its text", end - 1));
    }
    const std::size_t chars = text_base::utf8::count_scalars(text);
    // Clamped so that a text running past the row's end still gives a valid slice for the message;
    // the test below catches the overrun itself.
    const std::size_t last = std::min(index + chars, char_total);
    const std::string_view expected = visible.substr(offsets[index], offsets[last] - offsets[index]);
    if (index + chars > char_total || text != expected) {
      return fail(fmt::format("glyph {} stands for {}, the row has {} there", end - 1, text_export_spike::quoted(text),
                              text_export_spike::quoted(expected)));
    }
    ReaderCluster cluster{index, chars, end - g, 0.0, 0.0};
    // The left edge comes from glyphs that have an advance, because a mark with none may sit left
    // of its base. A base at 10 with advance 6 and a mark at 8 with advance 0 give 10..16, not
    // 8..14. If no glyph of the cluster has an advance, the leftmost glyph decides.
    double left = std::numeric_limits<double>::infinity();
    double any_left = std::numeric_limits<double>::infinity();
    double advances = 0.0;
    for (std::size_t k = g; k < end; ++k) {
      any_left = std::min(any_left, double{glyphs[k].x});
      if (glyphs[k].advance != 0.0f) left = std::min(left, double{glyphs[k].x});
      advances += glyphs[k].advance;
    }
    cluster.left = std::isinf(left) ? any_left : left;
    cluster.right = cluster.left + advances;
    result.clusters.push_back(cluster);
    next_char_index = index + chars;
    g = end;
  }
  // The index test in the loop only sees gaps before a glyph; characters left over at the end, or
  // a row with text but no glyphs, show up here.
  if (next_char_index != char_total) {
    return fail(fmt::format("the glyphs stand for {} of the row's {} characters", next_char_index, char_total));
  }
  return result;
}

// `worst` must change together with `max`, since it describes the place where that maximum was
// found.
void Figures::add(const Figures& other) {
  rows += other.rows;
  count += other.count;
  sum += other.sum;
  if (other.max > max) {
    max = other.max;
    worst = other.worst;
  }
}

// A single problem of any kind fails the run, and so does a run that measured no cluster at all.
// Row ends are not part of the overall figures, so their maximum is tested separately.
bool Comparison::passed() const {
  for (const std::uint64_t n : problems) {
    if (n != 0) return false;
  }
  return of(Category::Overall).count > 0 && of(Category::Overall).met() && of(Category::RowEnds).max <= MAX_DIFFERENCE;
}

// Messages are joined without a limit: QUOTED_PROBLEMS caps them while a document is checked, so a
// sum of several documents can hold more.
void Comparison::add(const Comparison& other) {
  for (std::size_t i = 0; i < CATEGORY_COUNT; ++i) figures[i].add(other.figures[i]);
  for (std::size_t i = 0; i < PROBLEM_COUNT; ++i) problems[i] += other.problems[i];
  messages.insert(messages.end(), other.messages.begin(), other.messages.end());
}

namespace {

// One row of a document held against the browser's extents and fonts of its element, its
// findings added to a document's Comparison: first whether the two can be paired at all
// (characters, glyphs, fonts, clusters), then every cluster's difference and the row's end.
class RowCheck {
 public:
  RowCheck(Comparison& out, std::string_view name, std::size_t index, const ExportRow& row, const TextExtents& extents)
      : out_(out), name_(name), index_(index), row_(row), extents_(extents), laid_out_(laid_out_text(row.visible)),
        text_(row_text(laid_out_)), clusters_(reader_clusters(row.glyphs, laid_out_)) {}

  // Whether the browser's characters, glyphs and fonts pair with the reader's clusters; every
  // mismatch is a problem of the row.
  bool pairs(std::span<const browser_driver::UsedFont> fonts, std::span<const std::string> face_families) {
    // The browser's extents must match the laid-out text unit for unit, because every later step
    // uses unit_of to index into them.
    const std::size_t units = text_.unit_of.back();
    if (extents_.size() != units) {
      problem(Problem::ClustersDiffer,
              fmt::format("the browser has {} characters (UTF-16), the row {}", extents_.size(), units));
    }
    if (!clusters_.ok()) problem(Problem::Unpaired, clusters_.error);
    // Runs even when the row has already failed, so that font problems are reported as well.
    check_fonts(fonts, face_families);
    // Has to come before check_browser_clusters, which indexes the extents by the clusters'
    // characters and relies on both being consistent.
    if (unpaired()) return false;
    check_browser_clusters();
    return !unpaired();
  }

  // Adds every cluster's difference to the categories of the row, and the row's end.
  void measure(Category mode) {
    // Flags that hold for the row as a whole. Ligature and RowEnds stay false here: the first is
    // decided for each cluster, the second is filled by measure_end.
    std::array<bool, CATEGORY_COUNT> in_row{};
    in_row[static_cast<std::size_t>(Category::RightToLeft)] = text_.right_to_left;
    in_row[static_cast<std::size_t>(Category::Complex)] = text_.complex;
    in_row[static_cast<std::size_t>(Category::Lacking)] = lacks_characters(row_);
    in_row[static_cast<std::size_t>(mode)] = true;
    in_row[static_cast<std::size_t>(Category::Overall)] = true;
    for (std::size_t k = 0; k < CATEGORY_COUNT; ++k) {
      if (in_row[k]) ++out_.figures[k].rows;
    }
    bool has_ligature = false;
    for (const ReaderCluster& cluster : clusters_.clusters) {
      // Any cluster of two or more characters counts, so a letter and a combining mark kept
      // together do too.
      const bool ligature = cluster.chars >= 2;
      has_ligature |= ligature;
      measure_cluster(cluster, [&](std::size_t k) {
        const bool counts = k == static_cast<std::size_t>(Category::Ligature) ? ligature : in_row[k];
        return counts && k != static_cast<std::size_t>(Category::RowEnds);
      });
    }
    // Counted once for the row, however many such clusters it has.
    if (has_ligature) ++out_.figures[static_cast<std::size_t>(Category::Ligature)].rows;
    measure_end();
  }

 private:
  std::string where() const {
    return fmt::format("{} row {} {} at {} px", name_, index_, text_export_spike::quoted(row_.visible),
                       plain_float(row_.size));
  }

  // Every problem is counted, but only the first QUOTED_PROBLEMS of each kind in the document are
  // quoted. `found_` belongs to this row alone, while the counters are shared by all rows.
  void problem(Problem p, const std::string& reason) {
    const auto k = static_cast<std::size_t>(p);
    found_[k] = true;
    if (out_.problems[k]++ < QUOTED_PROBLEMS) out_.messages.push_back(fmt::format("{}: {}: {}", where(), problem_name(p), reason));
  }

  // Problem::OtherFace is left out on purpose of pairing: a row drawn with another face is still
  // measured, though its problem alone makes passed() false.
  bool unpaired() const {
    return found_[static_cast<std::size_t>(Problem::Unpaired)] || found_[static_cast<std::size_t>(Problem::ClustersDiffer)];
  }

  // Every glyph must come from one of the document's own faces, as many as the reader drew.
  void check_fonts(std::span<const browser_driver::UsedFont> fonts, std::span<const std::string> face_families) {
    // Sums the glyphs of all fonts, foreign ones included, so a foreign face does not by itself
    // also cause a count mismatch.
    std::uint64_t drawn = 0;
    for (const browser_driver::UsedFont& font : fonts) {
      drawn += font.glyph_count;
      // The family name is not enough: a machine font of the same name is not the embedded face.
      const bool own =
          font.custom && std::find(face_families.begin(), face_families.end(), font.family) != face_families.end();
      if (!own) {
        problem(Problem::OtherFace, fmt::format("{} glyphs from {} ({}, {})", font.glyph_count, font.family,
                                                font.postscript_name, font.custom ? "a web font" : "a machine font"));
      }
    }
    if (fonts.empty()) problem(Problem::OtherFace, "the browser names no font for it");
    if (drawn != row_.glyphs.size()) {
      problem(Problem::ClustersDiffer, fmt::format("the browser drew {} glyphs, the reader {}", drawn, row_.glyphs.size()));
    }
  }

  // The browser keeps two characters in one cluster when it gives both the same extent; every
  // character must be measured.
  void check_browser_clusters() {
    // Compares the last unit before each cluster boundary with the first one after it; starting at
    // the second cluster keeps u - 1 in range. Zero widths are skipped, since such characters can
    // share a position without sharing a cluster. A reader cluster that the browser splits passes,
    // and measure_cluster then takes the span of its parts.
    for (std::size_t c = 1; c < clusters_.clusters.size(); ++c) {
      const std::size_t u = text_.unit_of[clusters_.clusters[c].first];
      const CharExtent& a = extents_[u - 1];
      const CharExtent& b = extents_[u];
      if (a.measured && b.measured && a.width > 0.0f && a.x == b.x && a.width == b.width) {
        problem(Problem::ClustersDiffer, fmt::format("the browser keeps characters {} and {} in one cluster, the "
                                                     "reader splits them",
                                                     clusters_.clusters[c].first - 1, clusters_.clusters[c].first));
        // One finding is enough, as it already keeps the row from being measured.
        break;
      }
    }
    // measure_cluster reads the position and width of every unit, so a single unmeasured one rules
    // the row out.
    for (std::size_t u = 0; u < extents_.size(); ++u) {
      if (!extents_[u].measured) {
        problem(Problem::Unpaired, fmt::format("the browser did not measure UTF-16 character {}", u));
        break;
      }
    }
  }

  // The larger of the differences of a cluster's left and right edges, added to every category
  // `counts` names.
  template <class Counts>
  void measure_cluster(const ReaderCluster& cluster, const Counts& counts) {
    // Turns the cluster's character range into a half-open range of units; for the last cluster,
    // the extra entry of unit_of supplies the end.
    const std::size_t u0 = text_.unit_of[cluster.first];
    const std::size_t u1 = text_.unit_of[cluster.first + cluster.chars];
    double left = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    for (std::size_t u = u0; u < u1; ++u) {
      left = std::min(left, double{extents_[u].x});
      right = std::max(right, double{extents_[u].x} + double{extents_[u].width});
    }
    // With the reader at 10..16 and the browser at 10.02..15.95, the edges differ by 0.02 and
    // 0.05, and 0.05 is recorded.
    const double difference = std::max(std::abs(cluster.left - left), std::abs(cluster.right - right));
    const auto cluster_where = [&] {
      return fmt::format("{}, characters {}..{}: reader {:.4f}..{:.4f}, browser {:.4f}..{:.4f}", where(), cluster.first,
                         cluster.first + cluster.chars - 1, cluster.left, cluster.right, left, right);
    };
    for (std::size_t k = 0; k < CATEGORY_COUNT; ++k) {
      if (counts(k)) add_difference(out_.figures[k], difference, cluster_where);
    }
  }

  // Where the row's last advance ends.
  void measure_end() {
    if (clusters_.clusters.empty() || extents_.empty()) return;
    const CharExtent& last = extents_.back();
    const ReaderCluster& last_cluster = clusters_.clusters.back();
    // An end left of its start means the last character runs right to left, so the row ends at the
    // left edge of its last cluster. With start 20 and end 12, the reader's left edge is held
    // against 12.
    const bool backwards = last.end < last.start;
    const double reader_end = backwards ? last_cluster.left : last_cluster.right;
    Figures& ends = out_.figures[static_cast<std::size_t>(Category::RowEnds)];
    ++ends.rows;
    add_difference(ends, std::abs(reader_end - double{last.end}), [&] {
      return fmt::format("{}: reader ends at {:.4f}, browser at {:.4f}", where(), reader_end, double{last.end});
    });
  }

  Comparison& out_;
  std::string_view name_;
  std::size_t index_;
  const ExportRow& row_;
  const TextExtents& extents_;
  // Members are initialised in the order of declaration, and both text_ and clusters_ are built
  // from laid_out_, so it must stay ahead of them.
  std::string laid_out_;
  RowText text_;
  ClustersResult clusters_;
  std::array<bool, PROBLEM_COUNT> found_{};
};

}  // namespace

// Rows, extents and fonts belong together by index, and only indexes present in all three are
// compared. Each RowCheck writes straight into `out`, and measure may only follow a successful
// pairs, which has established that its indexing is valid.
Comparison compare_document(std::string_view name, const ExportDocument& document, std::span<const TextExtents> texts,
                            std::span<const ElementFonts> fonts, std::span<const std::string> face_families) {
  Comparison out;
  const Category mode = document.pin == Pin::Pinned ? Category::Pinned : Category::Free;
  const std::size_t rows = std::min({document.rows.size(), texts.size(), fonts.size()});
  for (std::size_t i = 0; i < rows; ++i) {
    RowCheck row(out, name, i, document.rows[i], texts[i]);
    if (row.pairs(fonts[i], face_families)) row.measure(mode);
  }
  return out;
}

}  // namespace text_export_spike
