#pragma once
// index.html: an exploration as one self-contained page (no network, no file beside it: its
// style sheet, script, data and the run's font, once, are all inside) that any browser opens from
// the disk. The page is the template report_page/page.html, filled (page_template.hpp) with:
//   - how the run was made (draw list, font, scales, modes, readers and their versions, the date,
//     the program's version) and a headline in words;
//   - the summary table: per scale, mode and reader the rows, measured characters, mean, p90, p99
//     and max drift, the document's size, an engine's distance from the SVG reader, and beside the
//     SVG reader's free and pinned rows t2_drift's figures for the same document;
//   - per scale and mode two charts (svg_chart.hpp): a histogram of per-character drift, counts
//     on a log scale, one series per reader; and the drift by cause, the share of each cause's
//     characters in each drift band, per reader;
//   - the rows as compact data for the page's script (report_page/page.js), which draws the worst
//     rows as overlays, the table of all rows (sorted, filtered, only its visible part in the
//     document) and one row under every mode side by side.
// The data (one JSON text):
//   {"readers": [names], "colours": [CSS colours], "modes": [names], "causes": [names],
//    "worst": 50, "texts": [every distinct row text],
//    "scales": [{"scale": 1, "text": [index into texts, per row], "size": [per row],
//                "px": [painter x per character, all rows in a row: milli-px, each the step from
//                       the character before (a row's first from 10 px)],
//                "pw": [painter glyph width per character (right edge - x), milli-px],
//                "modes": [{"causes": [bit set per row, bit i = causes[i]],
//                           "readers": [{"dx": [reader x - painter x per character, milli-px; null
//                                               where not measured],
//                                        "later": [flat character indexes: later in a cluster],
//                                        "end": [reader end - painter end per row, milli-px]}]}]}]}
// Worked example: the row "AV" at 16 px, painter x 10 and 20.5 (widths 10.5 and 10.5), read at
// 10 and 19.9 -> px [0, 10500], pw [10500, 10500], dx [0, -600].

#include <cstddef>
#include <string>

#include "text_export_spike/explore_run.hpp"
#include "text_export_spike/font_data.hpp"

namespace text_export_spike {

// How many of the worst rows the page draws as overlays, per scale and mode.
inline constexpr std::size_t PAGE_WORST_ROWS = 50;

struct ReportPageSettings {
  std::string drawlist;   // as given
  std::size_t labels = 0;
  std::string font_file;  // as given; empty for the embedded font
  const FontData* font = nullptr;
  std::string date;       // when the run was made, as the page shows it
};

struct ReportPage {
  std::string html;
  std::string error;  // only should the compiled-in template not match its slots

  bool ok() const noexcept { return error.empty(); }
};

ReportPage report_page(const Exploration& exploration, const ReportPageSettings& settings);

// The CSS colour of a reader in the page, by its name (unknown names get a grey).
std::string_view reader_colour(std::string_view reader);

// The histogram's bins of per-character drift, by their upper edges in px (the last bin is open):
// [0, 0.001), [0.001, 0.01), ... [64, inf).
inline constexpr double DRIFT_BIN_EDGES[] = {0.001, 0.01, 0.1, 0.5, 1, 2, 4, 8, 16, 32, 64};

}  // namespace text_export_spike
