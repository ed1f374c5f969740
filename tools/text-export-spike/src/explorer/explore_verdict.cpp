/*
 * Judges each export mode by how far its characters drift from the painter, over all scales and
 * readers, and puts the result into words. Every measured drift is compared with one tolerance,
 * and those beyond it are counted per reader, per mode and per cause. The verdict then names
 * either the mode with the smallest document among those that keep within the tolerance, or the
 * closest mode and the cause behind its largest share of excess drifts. The text functions only
 * read that verdict, so they need no access to the exploration.
 */
#include "text_export_explorer/explore_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.2f} MB", static_cast<double>(bytes) / 1e6); }

std::string px(float value) { return std::isnan(value) ? "-" : fixed_float(value, 3); }

// One reader in one mode over every scale.
ReaderVerdict reader_verdict(const Exploration& exploration, std::size_t m, std::size_t r, float tolerance,
                             std::array<std::uint64_t, CAUSE_COUNT + 1>& over_by_cause) {
  ReaderVerdict out;
  out.reader = exploration.readers[r];
  std::vector<float> drifts;
  for (std::size_t s = 0; s < exploration.scales.size(); ++s) {
    const ScaleResult& scale = exploration.scales[s];
    for (std::size_t row = 0; row < scale.rows.size(); ++row) {
      // `m` is a position, so every row must list its modes in the order the first scale does.
      const ExploreRow::Mode& mode = scale.rows[row].modes[m];
      const std::vector<float>& drift = mode.readers[r].drift;
      // A row is charged to its primary cause alone, however many it has, so each drift is counted
      // under one cause.
      const std::optional<Cause> cause = mode.causes.primary();
      for (std::size_t i = 0; i < drift.size(); ++i) {
        const float d = drift[i];
        // NaN marks a character that was not measured. It must stay out of `drifts`, because
        // nth_element needs values that can be ordered.
        if (std::isnan(d)) continue;
        drifts.push_back(d);
        // A reader that moves nothing has no worst character.
        if (d > 0.0f && (!out.worst || d > out.worst->px)) out.worst = WorstCharacter{s, row, i, d};
        // A drift equal to the tolerance still counts as kept.
        if (d > tolerance) {
          ++out.over;
          // The slot after the last cause collects rows that have none.
          ++over_by_cause[cause ? static_cast<std::size_t>(*cause) : CAUSE_COUNT];
        }
      }
    }
  }
  out.measured = drifts.size();
  if (drifts.empty()) return out;
  // Nearest rank, rounded up, as a zero-based index: 150 drifts give 14949 / 100 = 149, so index
  // 148, and a single drift gives index 0.
  const std::size_t rank = (99 * drifts.size() + 99) / 100 - 1;
  // Puts only the wanted rank in place, which is cheaper than a full sort. It shuffles `drifts`,
  // which no later step reads in order.
  std::nth_element(drifts.begin(), drifts.begin() + static_cast<std::ptrdiff_t>(rank), drifts.end());
  out.p99 = drifts[rank];
  // `worst` stays unset when every drift is zero, and the maximum is then 0.
  out.max = out.worst ? out.worst->px : 0.0f;
  return out;
}

}  // namespace

Verdict verdict(const Exploration& exploration, float tolerance) {
  Verdict out;
  out.tolerance = tolerance;
  if (exploration.scales.empty()) return out;
  for (std::size_t m = 0; m < exploration.scales.front().modes.size(); ++m) {
    ModeVerdict mode;
    mode.mode = exploration.scales.front().modes[m].mode;
    for (const ScaleResult& scale : exploration.scales) {
      // The size that counts is the largest over the scales, since one mode has to serve them all.
      mode.document_bytes = std::max(mode.document_bytes, scale.modes[m].document_bytes);
    }
    for (std::size_t r = 0; r < exploration.readers.size(); ++r) {
      // All readers add to the same tally by cause, so a character too far off in two readers
      // counts twice, as it does in `over`.
      mode.readers.push_back(reader_verdict(exploration, m, r, tolerance, mode.over_by_cause));
      mode.over += mode.readers.back().over;
    }
    out.modes.push_back(std::move(mode));
  }
  for (std::size_t m = 0; m < out.modes.size(); ++m) {
    const ModeVerdict& mode = out.modes[m];
    // The strict comparison lets the earlier mode win a tie: sizes 2.0, 1.5 and 1.5 MB recommend
    // the second.
    if (mode.keeps() && (!out.recommended || mode.document_bytes < out.modes[*out.recommended].document_bytes)) {
      out.recommended = m;
    }
    if (!out.closest || mode.over < out.modes[*out.closest].over) out.closest = m;
  }
  // `closest` and `main_cause` are set only when no mode is recommended, and verdict_sentence
  // chooses its wording by that.
  if (out.recommended) {
    out.closest.reset();
  } else if (out.closest) {
    const auto& by_cause = out.modes[*out.closest].over_by_cause;
    // The first of equal counts wins, and the result can be CAUSE_COUNT, meaning rows without a
    // cause.
    out.main_cause = static_cast<std::size_t>(std::max_element(by_cause.begin(), by_cause.end()) - by_cause.begin());
  }
  return out;
}

std::string verdict_sentence(const Verdict& verdict) {
  if (verdict.modes.empty()) return "no mode was run";
  const std::string within = fmt::format("within {} px of the painter", plain_float(verdict.tolerance));
  if (verdict.recommended) {
    const ModeVerdict& mode = verdict.modes[*verdict.recommended];
    return fmt::format("export {}, which keeps every measured character {} in every reader (largest document {})",
                       mode_name(mode.mode), within, megabytes(mode.document_bytes));
  }
  const ModeVerdict& closest = verdict.modes[verdict.closest.value_or(0)];
  const std::size_t cause = verdict.main_cause.value_or(CAUSE_COUNT);
  return fmt::format("no mode keeps every measured character {} in every reader; closest {}, with {} further, most "
                     "in rows of cause {}",
                     within, mode_name(closest.mode), closest.over,
                     cause < CAUSE_COUNT ? cause_name(CAUSES[cause]) : NO_CAUSE_NAME);
}

std::string verdict_text(const Verdict& verdict) {
  std::string out = "verdict: " + verdict_sentence(verdict) + "\n";
  for (const ModeVerdict& mode : verdict.modes) {
    fmt::format_to(std::back_inserter(out), "  {:<7} {:>8} ", mode_name(mode.mode), megabytes(mode.document_bytes));
    for (std::size_t r = 0; r < mode.readers.size(); ++r) {
      const ReaderVerdict& reader = mode.readers[r];
      fmt::format_to(std::back_inserter(out), "{} {} p99 {} max {} px", r > 0 ? ";" : "", reader.reader, px(reader.p99),
                     px(reader.max));
      // The count appears only for readers with drifts beyond the tolerance, so a plain line means
      // the reader stayed within it.
      if (reader.over > 0) fmt::format_to(std::back_inserter(out), ", {} further", reader.over);
    }
    out += '\n';
  }
  return out;
}

}  // namespace text_export_spike
