#include "text_export_explorer/explore_model.hpp"

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/text_forms.hpp"
#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

using Bidi = text_base::Handle<UBiDi, ubidi_close>;
using BreakIterator = text_base::Handle<UBreakIterator, ubrk_close>;

// The first code point that can have a right-to-left bidi class (Hebrew starts at U+0590); rows
// with none below it skip the bidi algorithm.
constexpr char32_t FIRST_RTL_CANDIDATE = 0x0590;
// The first code point that can join the character before it in a grapheme cluster (the combining
// marks start at U+0300); below it only "\r\n" is one grapheme of two characters, and rows with
// no character from it on skip the break iterator.
constexpr char32_t FIRST_GRAPHEME_EXTENDER = 0x0300;

// Marks the characters that begin no grapheme cluster, with ICU's character break iterator over
// the text's UTF-16 units (`unit_of`: each character's first unit). Left as it is when ICU fails.
void find_graphemes(const std::u16string& units, std::span<const std::size_t> unit_of, std::vector<bool>& first) {
  UErrorCode status = U_ZERO_ERROR;
  const BreakIterator breaks(
      ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<std::int32_t>(units.size()), &status));
  if (U_FAILURE(status)) return;
  std::vector<bool> boundary(units.size() + 1, false);
  for (std::int32_t at = ubrk_first(breaks.get()); at != UBRK_DONE; at = ubrk_next(breaks.get())) {
    boundary[static_cast<std::size_t>(at)] = true;
  }
  for (std::size_t i = 0; i < unit_of.size(); ++i) first[i] = boundary[unit_of[i]];
}

// Marks the characters at an odd level of the bidi algorithm with a left-to-right paragraph (ICU's
// level of each character's first unit). The paragraph's direction alone would not tell:
// "abc ١٢٣" has the levels 0 0 0 0 2 2 2 and "\u2067abc\u2069" 0 2 2 2 0, both mixed,
// none odd. Left as it is when ICU fails.
void find_rtl(const std::u16string& units, std::span<const std::size_t> unit_of, std::vector<bool>& rtl) {
  UErrorCode status = U_ZERO_ERROR;
  const Bidi bidi(ubidi_open());
  ubidi_setPara(bidi.get(), units.data(), static_cast<std::int32_t>(units.size()), UBIDI_LTR, nullptr, &status);
  if (U_FAILURE(status) || ubidi_getDirection(bidi.get()) == UBIDI_LTR) return;
  const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
  if (U_FAILURE(status) || levels == nullptr) return;
  for (std::size_t i = 0; i < unit_of.size(); ++i) rtl[i] = (levels[unit_of[i]] & 1) != 0;
}

// Gives each grapheme cluster whose first character `cluster` holds, and no earlier cluster
// placed, its share of the cluster's extent (see pair_svg_glyphs).
void place_shares(const ReaderCluster& cluster, const CharGroups& groups, ReaderRow& row) {
  const std::size_t begin = cluster.first;
  const std::size_t end = std::min<std::size_t>(begin + cluster.chars, row.state.size());
  const auto placeable = [&](std::size_t i) { return groups.grapheme_first[i] && row.state[i] == CharState::NotDrawn; };
  std::size_t graphemes = 0;
  for (std::size_t i = begin; i < end; ++i) graphemes += placeable(i) ? 1 : 0;
  if (graphemes == 0) return;
  const float share = cluster.advance / static_cast<float>(graphemes);
  const bool rtl = groups.rtl[begin];
  std::size_t k = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (!placeable(i)) continue;
    const std::size_t slot = rtl ? graphemes - 1 - k : k;
    row.state[i] = CharState::Measured;
    row.x[i] = cluster.x + share * static_cast<float>(slot);
    ++k;
  }
}

// Sets the nearest-rank percentiles, mean and maximum of the values (reordered in place).
DriftStats stats_of(std::vector<float>& values) {
  DriftStats s;
  const std::size_t n = values.size();
  if (n == 0) return s;
  double sum = 0.0;
  float max = values.front();
  for (const float v : values) {
    sum += v;
    max = std::max(max, v);
  }
  s.mean = static_cast<float>(sum / static_cast<double>(n));
  s.max = max;
  // The value at rank ceil(p/100 x n), 1-based. Each selection leaves the smaller values before
  // the chosen one, so the next (lower) percentile is looked for among them only.
  const auto rank_index = [n](std::size_t p) { return (p * n + 99) / 100 - 1; };
  std::size_t end = n;
  for (const auto& [p, out] : {std::pair<std::size_t, float*>{99, &s.p99}, {90, &s.p90}, {50, &s.p50}}) {
    const std::size_t k = rank_index(p);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                     values.begin() + static_cast<std::ptrdiff_t>(end));
    *out = values[k];
    end = k;
  }
  return s;
}

// Whether a row's drifts have an em form: its size is above 0 (a row of size 0 would give
// infinities and NaN).
bool has_em(const ExploreRow& row) { return row.size > 0.0f && std::isfinite(row.size); }

// Drifts of one group of rows, gathered before the statistics are taken.
struct Gathered {
  Summary summary;
  std::vector<float> px;
  std::vector<float> em;

  void add(const ExploreRow& row, const MeasuredRow& measured) {
    ++summary.rows;
    summary.characters += measured.placed.state.size();
    for (std::size_t i = 0; i < measured.placed.state.size(); ++i) {
      switch (measured.placed.state[i]) {
        case CharState::Measured:
          ++summary.measured;
          px.push_back(measured.drift[i]);
          if (has_em(row)) em.push_back(measured.drift[i] / row.size);
          break;
        case CharState::ClusterLater: ++summary.cluster_later; break;
        case CharState::NotDrawn: ++summary.not_drawn; break;
      }
    }
  }

  Summary finish() {
    summary.px = stats_of(px);
    summary.em = stats_of(em);
    return summary;
  }
};

}  // namespace

std::string_view cause_name(Cause cause) {
  switch (cause) {
    case Cause::Missing: return "missing";
    case Cause::Rtl: return "rtl";
    case Cause::Cluster: return "cluster";
    case Cause::Kerning: return "kerning";
    case Cause::Spreading: return "spreading";
    case Cause::Rounding: return "rounding";
  }
  return "";
}

std::optional<Cause> CauseSet::primary() const {
  for (const Cause cause : CAUSES) {
    if (has(cause)) return cause;
  }
  return std::nullopt;
}

CharGroups char_groups(std::string_view text) {
  CharGroups groups;
  std::u16string units;
  units.reserve(text.size());
  std::vector<std::size_t> unit_of;  // per character: its first UTF-16 unit
  unit_of.reserve(text.size());
  char32_t before = 0;
  char32_t largest = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = text_base::utf8::decode_valid(text, at);
    unit_of.push_back(units.size());
    text_base::utf8::append_utf16(units, c);
    groups.grapheme_first.push_back(!(c == U'\n' && before == U'\r'));
    largest = std::max(largest, c);
    before = c;
  }
  groups.rtl.assign(unit_of.size(), false);
  if (largest >= FIRST_GRAPHEME_EXTENDER) find_graphemes(units, unit_of, groups.grapheme_first);
  if (largest >= FIRST_RTL_CANDIDATE) find_rtl(units, unit_of, groups.rtl);
  return groups;
}

ReaderRow pair_svg_glyphs(const GlyphRow& glyphs, const CharGroups& groups) {
  const std::size_t chars = groups.size();
  ReaderRow row;
  row.x.assign(chars, NOT_MEASURED);
  row.state.assign(chars, CharState::NotDrawn);
  ReaderCluster cluster;
  cluster.x = std::numeric_limits<float>::infinity();
  for (const SvgGlyph& glyph : glyphs) {
    cluster.x = std::min(cluster.x, glyph.x);
    cluster.advance += glyph.advance;
    ++cluster.glyphs;
    if (glyph.text.empty()) continue;
    // The glyph that carries the text closes its cluster.
    cluster.first = static_cast<std::uint32_t>(glyph.index);
    cluster.chars = static_cast<std::uint32_t>(text_base::utf8::count_scalars(glyph.text));
    const float end = cluster.x + cluster.advance;
    if (std::isnan(row.end) || end > row.end) row.end = end;
    place_shares(cluster, groups, row);
    row.clusters.push_back(cluster);
    cluster = ReaderCluster{};
    cluster.x = std::numeric_limits<float>::infinity();
  }
  // A grapheme's later characters go with its first, wherever the reader put them.
  std::size_t first = 0;
  for (std::size_t i = 0; i < chars; ++i) {
    if (groups.grapheme_first[i]) {
      first = i;
    } else {
      row.x[i] = NOT_MEASURED;
      row.state[i] = row.state[first] == CharState::Measured ? CharState::ClusterLater : CharState::NotDrawn;
    }
  }
  return row;
}

ExploreRow painter_row(const KeptRow& kept) {
  ExploreRow row;
  row.text = std::string(visible_text(kept.row));
  row.size = kept.size;
  // The same positions that mode glyphs writes into its x lists.
  row.painter_x = glyph_positions(kept.row, ELEMENT_X);
  row.painter_end = ELEMENT_X + painter_length(kept.row);
  row.groups = char_groups(row.text);
  const std::vector<float>& left = kept.row.glyph_left;
  const std::vector<float>& right = kept.row.glyph_right;
  const float x0 = left.empty() ? 0.0f : left.front();
  row.painter_right.reserve(row.painter_x.size());
  for (std::size_t i = 0; i < row.painter_x.size(); ++i) {
    row.painter_right.push_back(i < right.size() ? ELEMENT_X + (right[i] - x0)
                                : row.painter_right.empty() ? row.painter_x[i]
                                                            : row.painter_right.back());
  }
  return row;
}

MeasuredRow measure_row(const ExploreRow& row, ReaderRow placed) {
  MeasuredRow measured;
  measured.drift.assign(placed.x.size(), NOT_MEASURED);
  for (std::size_t i = 0; i < placed.x.size() && i < row.painter_x.size(); ++i) {
    if (placed.state[i] != CharState::Measured) continue;
    const float drift = std::fabs(placed.x[i] - row.painter_x[i]);
    if (std::isfinite(drift)) {
      measured.drift[i] = drift;
    } else {
      placed.state[i] = CharState::NotDrawn;
      placed.x[i] = NOT_MEASURED;
    }
  }
  measured.placed = std::move(placed);
  return measured;
}

RowFacts row_facts(const KeptRow& kept, const CharGroups& groups, const FontCoverage& font) {
  RowFacts facts;
  const std::string_view text = visible_text(kept.row);
  facts.chars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) facts.chars.push_back(text_base::utf8::decode_valid(text, at));
  facts.mapped.reserve(facts.chars.size());
  facts.font_advance.reserve(facts.chars.size());
  for (const char32_t c : facts.chars) {
    facts.mapped.push_back(font.maps(c));
    facts.font_advance.push_back(font.advance_em(c) * kept.size);
  }
  facts.has_rtl = std::find(groups.rtl.begin(), groups.rtl.end(), true) != groups.rtl.end();
  return facts;
}

CauseSet causes(const KeptRow& kept, const RowFacts& facts, Pin mode, const ReaderRow& svg_row) {
  CauseSet set;
  const std::size_t n = facts.chars.size();
  const std::vector<float>& left = kept.row.glyph_left;
  const std::vector<float>& right = kept.row.glyph_right;

  if (std::find(facts.mapped.begin(), facts.mapped.end(), false) != facts.mapped.end()) set.add(Cause::Missing);
  if (facts.has_rtl && mode != Pin::Glyphs) set.add(Cause::Rtl);

  float natural_width = 0.0f;
  for (const ReaderCluster& cluster : svg_row.clusters) {
    if (cluster.chars > 1 || cluster.glyphs > 1) set.add(Cause::Cluster);
    natural_width += cluster.advance;
  }

  // The reader's clusters come in character order, so two neighbouring characters drawn as
  // single-character, single-glyph clusters are two neighbouring clusters.
  const auto simple = [](const ReaderCluster& c) { return c.chars == 1 && c.glyphs == 1; };
  for (std::size_t k = 0; k + 1 < svg_row.clusters.size(); ++k) {
    const ReaderCluster& first = svg_row.clusters[k];
    const ReaderCluster& second = svg_row.clusters[k + 1];
    const std::size_t i = first.first;
    if (!simple(first) || !simple(second) || second.first != i + 1 || i + 1 >= n || i + 1 >= left.size() ||
        i >= right.size() || !facts.mapped[i] || !facts.mapped[i + 1]) {
      continue;
    }
    const float painter_kerning = left[i + 1] - right[i];
    const float reader_kerning = first.advance - facts.font_advance[i];
    if (std::fabs(painter_kerning - reader_kerning) > EPSILON) {
      set.add(Cause::Kerning);
      break;
    }
  }

  const float length = painter_length(kept.row);
  if (mode == Pin::Pinned && length > 0.0f && svg_row.clusters.size() >= 2 &&
      std::fabs(length - natural_width) > EPSILON) {
    set.add(Cause::Spreading);
  }

  for (std::size_t i = 0; i < n && i < left.size() && i < right.size(); ++i) {
    if (facts.mapped[i] && std::fabs((right[i] - left[i]) - facts.font_advance[i]) > EPSILON) {
      set.add(Cause::Rounding);
      break;
    }
  }
  return set;
}

ReaderSummary summarise(std::span<const ExploreRow> rows, std::size_t mode, std::size_t reader) {
  Gathered overall;
  std::array<Gathered, CAUSE_COUNT + 1> groups;
  std::array<std::uint64_t, CAUSE_COUNT> rows_with{};
  std::vector<WorstRow> worst;
  worst.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ExploreRow& row = rows[r];
    const ExploreRow::Mode& m = row.modes[mode];
    const MeasuredRow& measured = m.readers[reader];
    overall.add(row, measured);
    const std::optional<Cause> primary = m.causes.primary();
    groups[primary ? static_cast<std::size_t>(*primary) : CAUSE_COUNT].add(row, measured);
    for (std::size_t c = 0; c < CAUSE_COUNT; ++c) rows_with[c] += m.causes.has(CAUSES[c]) ? 1 : 0;

    std::optional<WorstRow> row_worst;
    for (std::size_t i = 0; i < measured.drift.size(); ++i) {
      const float d = measured.drift[i];
      if (!std::isnan(d) && (!row_worst || d > row_worst->px)) {
        row_worst = WorstRow{r, i, d, has_em(row) ? d / row.size : NOT_MEASURED};
      }
    }
    if (row_worst) worst.push_back(*row_worst);
  }

  ReaderSummary summary;
  if (reader > 0) {
    std::vector<float> apart;
    for (const ExploreRow& row : rows) {
      const ReaderRow& ours = row.modes[mode].readers[0].placed;
      const ReaderRow& theirs = row.modes[mode].readers[reader].placed;
      for (std::size_t i = 0; i < ours.state.size() && i < theirs.state.size(); ++i) {
        if (ours.state[i] == CharState::Measured && theirs.state[i] == CharState::Measured) {
          apart.push_back(std::fabs(theirs.x[i] - ours.x[i]));
        }
      }
    }
    summary.against_svg_reader = Agreement{apart.size(), stats_of(apart)};
  }
  summary.overall = overall.finish();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    summary.by_cause[g] = groups[g].finish();
    if (g < CAUSE_COUNT) summary.by_cause[g].rows_with = rows_with[g];
  }
  // Largest drift first; of equal drifts the earlier row.
  const std::size_t keep = std::min(WORST_ROWS, worst.size());
  std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(keep), worst.end(),
                    [](const WorstRow& a, const WorstRow& b) { return a.px != b.px ? a.px > b.px : a.row < b.row; });
  worst.resize(keep);
  summary.worst = std::move(worst);
  return summary;
}

std::string_view mode_name(Pin mode) {
  switch (mode) {
    case Pin::Free: return "free";
    case Pin::Pinned: return "pinned";
    case Pin::Glyphs: return "glyphs";
  }
  return "";
}

std::optional<Pin> mode_from_name(std::string_view name) {
  for (const Pin mode : {Pin::Free, Pin::Pinned, Pin::Glyphs}) {
    if (mode_name(mode) == name) return mode;
  }
  return std::nullopt;
}

std::string document_name(float scale, Pin mode) {
  return fmt::format("scale{}_{}.svg", plain_float(scale), mode_name(mode));
}

}  // namespace text_export_spike
