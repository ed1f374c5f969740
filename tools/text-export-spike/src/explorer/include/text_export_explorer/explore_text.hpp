#pragma once
// The explorer's summary as text for a terminal: per scale and mode a table of the drift by cause
// and the worst row, then the modes side by side.

#include <string>

#include "text_export_explorer/explore_run.hpp"

namespace text_export_spike {

// Per scale, mode and reader:
//   scale 1, free, svg_reader: 5168 rows, 63716 characters: 63297 measured, 419 later in a
//   cluster (not measured), 0 not drawn; document 1.07 MB
//     cause        rows  with    chars   mean px    p50 px    p90 px    p99 px     max px   mean em    max em
//     missing       421   421     3335    12.720     6.885    32.010    74.178    112.000    1.2402   11.2500
//     ...
//     none            0     -        0       NaN       NaN       NaN       NaN        NaN       NaN       NaN
//     all          5168     -    63297     1.552     0.605     3.203    20.039    112.000    0.1358   11.2500
//     worst: "الدار البيضاء" at 10 px, char 12 "ء": 112.000 px (11.2000 em)
// "rows" counts each row under its first cause, "with" every row that has the cause, "chars" the
// measured characters; "worst" is the row with the largest drift ("none, no character drifts"
// when every drift is 0). A reader after the first (a browser engine) adds how far it is from the
// SVG reader:
//     against svg_reader: 63297 characters both measured, mean 0.006 px, p50 0.006, p90 0.012,
//     p99 0.015, max 0.026
// Then, per scale and reader, every mode's mean, p99 and max px and document size, and for an
// engine the same against the SVG reader ("vs svg_reader").
// Statistics over no character are written "-".
std::string explore_text(const Exploration& exploration);

// The run's fonts in fallback order, each with the characters of the labels it draws (the first
// font that has a character draws it), and those no font has:
//   fonts in fallback order, characters of the labels each draws (distinct):
//     Roboto (embedded)                            60312 (220)
//     Noto Sans Arabic (NotoSansArabic.ttf)         1234 (35)
//     no font                                         12 (3): "\u{200d}" "\u{fe0f}" "\t"
//   documents embed subsets of the fonts
std::string fonts_text(const Exploration& exploration, const RunDescription& run);

// The labels that were not exported, the first `limit` of them by their draw-list position (the
// operation's index in the list) and quoted text, then how many more:
//   not exported: 2 labels with characters an XML document cannot carry
//     drawlist[4]: "a\0b" holds U+0000
//     drawlist[17]: "\u{1b}[1mbold" holds U+001B
// Empty when every label was exported.
std::string not_exported_text(const Exploration& exploration, std::size_t limit);

// Where a label that was not exported stands: "drawlist[17]", or "label 250" when its operation
// is not known.
std::string label_position(const NotExported& label);

}  // namespace text_export_spike
