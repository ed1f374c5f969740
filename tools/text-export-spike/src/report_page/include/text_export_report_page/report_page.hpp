#pragma once
// index.html: an exploration as a page that any browser opens from the disk, with nothing fetched
// from anywhere else: its style sheet, script, data and the run's font (once) are inside it, and
// the detail of the rows it does not hold is in script files beside it (detail/), which it loads
// when a row is chosen. The page is the template page/page.html, filled (page_template.hpp) with:
//   - how the run was made (draw list, font, scales, modes, readers and their versions, the date,
//     the program's version) and a headline in words;
//   - the summary table: per scale, mode and reader the rows, measured characters, mean, p90, p99
//     and max drift, the document's size, an engine's distance from the SVG reader, and beside the
//     SVG reader's free and pinned rows t2_drift's figures for the same document;
//   - per scale and mode two charts (svg_chart.hpp): a histogram of per-character drift, counts
//     on a log scale, one series per reader; and the drift by cause, the share of each cause's
//     characters in each drift band, per reader; their labels measured with the run's font;
//   - the rows as compact data for the page's script (page/page.js): every row's figures (what
//     the table of all rows shows and sorts by), the worst rows of every scale, mode and reader
//     with every character's detail (the overlays), and where the detail of the other rows is.
//     The script draws the worst rows as overlays, the table of all rows (sorted, filtered, only
//     its visible part in the document) and one row under every mode side by side.
// The data (one JSON text):
//   {"readers": [names], "colours": [CSS colours], "modes": [names], "causes": [names],
//    "worst": 50, "missing": [the characters no font has, which the painter draws as a replacement
//    glyph: the page draws a box], "texts": [every distinct row text, in the order of their UTF-16
//    code units (as JavaScript compares strings): a text's index is its rank],
//    "scales": [{"scale": 1, "text": [index into texts, per row], "size": [per row],
//                "modes": [{"causes": [bit set per row, bit i = causes[i]],
//                           "max": [per reader: per row its largest drift in milli-px, -1 where
//                                   it measured no character],
//                           "top": [per reader: the rows of the worst rows view, worst first (the
//                                   largest "max", then the lower row), up to "worst" of them]}],
//                "detail": BLOCK (every row of any "top" list),
//                "chunks": [per detail file of the scale: its first row; a file holds the rows
//                           from there to the next file's first, but those in "detail" (a file
//                           ends with the row that brings it PAGE_DETAIL_CHARACTERS)]}]}
//   BLOCK = {"rows": [row indexes, ascending], "n": [characters per row],
//            "px": [painter x per character, the block's rows in a row: milli-px, each the step
//                   from the character before (a row's first from 10 px)],
//            "pw": [painter glyph width per character (right edge - x), milli-px],
//            "modes": [{"readers": [{"dx": [per character the drift in milli-px, negative where the
//                                           reader's x is left of the painter's; null where not
//                                           measured],
//                                    "xfix": [character index in the block, reader x - painter x
//                                             in milli-px, ...: only where that differs from dx],
//                                    "later": [character indexes in the block: later in a cluster],
//                                    "end": [reader end - painter end per row, milli-px]}]}]}
// A detail file, detail/S-K.js (S the scale's index, K the file's), is one call:
//   reportDetail(S, K, BLOCK);
// Every milli-px figure is rounded as drift.json rounds (the nearest thousandth, a tie to the even
// one), so the page shows drift.json's figures: a drift of 243.0625 px is 243062. The positions
// are rounded on their own, so in a tie the rounded positions can lie one thousandth further
// apart than the rounded drift says: painter 10.0625 (10062) and reader 10.1875 (10188) drift by
// 0.125 (125) but stand 126 apart, which "xfix" tells.
// Worked example: the row "AV" at 16 px, painter x 10 and 20.5 (widths 10.5 and 10.5), read at
// 10 and 19.9 -> px [0, 10500], pw [10500, 10500], dx [0, -600], xfix [], max 600.
// The data sits in a script element and the detail files are scripts: in every one, every "<" is
// written \u003c, and U+2028 and U+2029 as \u2028 and \u2029, so that no text can end the
// element early or change how the script reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text_export_explorer/explore_run.hpp"
#include "text_export_spike/font_data.hpp"

namespace text_export_spike {

// How many of the worst rows the page draws as overlays, per scale and mode.
inline constexpr std::size_t PAGE_WORST_ROWS = 50;

// About how many characters a detail file holds (a file ends with the row that reaches them).
inline constexpr std::size_t PAGE_DETAIL_CHARACTERS = 4096;

using ReportPageSettings = RunDescription;

// A file of the page beside it: its path relative to the page's folder, and its text.
struct PageFile {
  std::string path;  // "detail/0-12.js"
  std::string text;
};

struct ReportPage {
  std::string html;              // index.html
  std::vector<PageFile> detail;  // the detail files
  std::string error;             // only should the compiled-in template not match its slots

  bool ok() const noexcept { return error.empty(); }
};

// The page and its detail files, all in memory (for small runs and tests; write_report_page
// writes a large run's page without holding every detail file at once).
ReportPage report_page(const Exploration& exploration, const ReportPageSettings& settings);

// Writes the page into the folder `dir` (which must exist): dir/index.html, and the detail files
// under dir/detail/ (no such folder when the page holds every row's detail), made and written a
// few at a time on every core.
struct WrittenPage {
  std::uint64_t page_bytes = 0;
  std::uint64_t detail_bytes = 0;
  std::size_t detail_files = 0;
  std::string error;  // "cannot write {file}: {reason}", or the template's mismatch

  bool ok() const noexcept { return error.empty(); }
};
WrittenPage write_report_page(const Exploration& exploration, const ReportPageSettings& settings, const std::string& dir);

// The CSS colour of a reader in the page, by its name (unknown names get a grey).
std::string_view reader_colour(std::string_view reader);

// The histogram's bins of per-character drift, by their upper edges in px (the last bin is open):
// [0, 0.001), [0.001, 0.01), ... [64, inf).
inline constexpr double DRIFT_BIN_EDGES[] = {0.001, 0.01, 0.1, 0.5, 1, 2, 4, 8, 16, 32, 64};

}  // namespace text_export_spike
