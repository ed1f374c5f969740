#pragma once
// index.html: an exploration as one self-contained page (no network, no file beside it: its
// style sheet, script, data and the run's font, once, are all inside) that any browser opens from
// the disk. The page is the template page/page.html, filled (page_template.hpp) with:
//   - how the run was made (draw list, font, scales, modes, readers and their versions, the date,
//     the program's version) and a headline in words;
//   - the summary table: per scale, mode and reader the rows, measured characters, mean, p90, p99
//     and max drift, the document's size, an engine's distance from the SVG reader, and beside the
//     SVG reader's free and pinned rows t2_drift's figures for the same document;
//   - per scale and mode two charts (svg_chart.hpp): a histogram of per-character drift, counts
//     on a log scale, one series per reader; and the drift by cause, the share of each cause's
//     characters in each drift band, per reader;
//   - the rows as compact data for the page's script (page/page.js), which draws the worst
//     rows as overlays, the table of all rows (sorted, filtered, only its visible part in the
//     document) and one row under every mode side by side.
// The data (one JSON text):
//   {"readers": [names], "colours": [CSS colours], "modes": [names], "causes": [names],
//    "worst": 50, "missing": [the characters no font has, which the painter draws as a replacement
//    glyph: the page draws a box], "texts": [every distinct row text],
//    "scales": [{"scale": 1, "text": [index into texts, per row], "size": [per row],
//                "px": [painter x per character, all rows in a row: milli-px, each the step from
//                       the character before (a row's first from 10 px)],
//                "pw": [painter glyph width per character (right edge - x), milli-px],
//                "modes": [{"causes": [bit set per row, bit i = causes[i]],
//                           "readers": [{"dx": [per character the drift in milli-px, negative
//                                               where the reader's x is left of the painter's;
//                                               null where not measured],
//                                        "xfix": [flat character index, reader x - painter x in
//                                                 milli-px, ...: only where that differs from dx],
//                                        "later": [flat character indexes: later in a cluster],
//                                        "end": [reader end - painter end per row, milli-px]}]}]}]}
// Every milli-px figure is rounded as drift.json rounds (the nearest thousandth, a tie to the even
// one), so the page shows drift.json's figures: a drift of 243.0625 px is 243062. The positions
// are rounded on their own, so in a tie the rounded positions can lie one thousandth further
// apart than the rounded drift says: painter 10.0625 (10062) and reader 10.1875 (10188) drift by
// 0.125 (125) but stand 126 apart, which "xfix" tells.
// Worked example: the row "AV" at 16 px, painter x 10 and 20.5 (widths 10.5 and 10.5), read at
// 10 and 19.9 -> px [0, 10500], pw [10500, 10500], dx [0, -600], xfix [].
// The data sits in a script element: every "<" in it is written \u003c, and U+2028 and U+2029
// as \u2028 and \u2029, so that no text can end the element early.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "text_export_explorer/explore_run.hpp"
#include "text_export_spike/font_data.hpp"

namespace text_export_spike {

// How many of the worst rows the page draws as overlays, per scale and mode.
inline constexpr std::size_t PAGE_WORST_ROWS = 50;

using ReportPageSettings = RunDescription;

struct ReportPage {
  std::string html;
  std::string error;  // only should the compiled-in template not match its slots

  bool ok() const noexcept { return error.empty(); }
};

ReportPage report_page(const Exploration& exploration, const ReportPageSettings& settings);

// The same page handed to `sink` piece by piece, so that a large run's page is not held whole
// (its data is, once); a sink that returns false stops it. The error, or empty.
std::string write_report_page(const Exploration& exploration, const ReportPageSettings& settings,
                              const std::function<bool(std::string_view)>& sink);

// The CSS colour of a reader in the page, by its name (unknown names get a grey).
std::string_view reader_colour(std::string_view reader);

// The histogram's bins of per-character drift, by their upper edges in px (the last bin is open):
// [0, 0.001), [0.001, 0.01), ... [64, inf).
inline constexpr double DRIFT_BIN_EDGES[] = {0.001, 0.01, 0.1, 0.5, 1, 2, 4, 8, 16, 32, 64};

}  // namespace text_export_spike
