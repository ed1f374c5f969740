#pragma once
// The explorer's summary as text for a terminal: per scale and mode a table of the drift by cause
// and the worst row, then the modes side by side.

#include <string>

#include "text_export_spike/explore_run.hpp"

namespace text_export_spike {

// Per scale, mode and reader:
//   scale 1, free, svg_reader: 5168 rows, 63502 characters: 63049 measured, 394 later in a
//   cluster (not measured), 59 not drawn; document 1.01 MB
//     cause        rows  with    chars   mean px    p50 px    p90 px    p99 px     max px   mean em    max em
//     missing        59    59     1270    15.012 ...
//     ...
//     none            3     -       12     0.000 ...
//     all          5168     -    63049     1.563 ...
//     worst: "Die Welt ..." at 15 px, char 66: 114.227 px (7.6151 em)
// "rows" counts each row under its first cause, "with" every row that has the cause, "chars" the
// measured characters. Then, per scale, every mode's mean, p99 and max px and document size.
std::string explore_text(const Exploration& exploration);

}  // namespace text_export_spike
