#pragma once
// text_export_spike: the measured system. The painter's text laid out and exported as SVG text
// elements, read back by our SVG reader, and every glyph measured against the painter:
//   labels.hpp        the texts to lay out: a draw list's text operations and the samples
//   layouter.hpp      the painter's text layout engine, one row per laid-out line
//   svg_writer.hpp    rows as SVG text elements, and the self-contained document
//   read_back.hpp     the document read back into glyph rows by the SVG reader
//   drift.hpp         the kept rows, the export document, and each glyph's drift
//   drift_run.hpp     t2_drift's run over its scales and modes, and its report
// and the pieces they share: font_data.hpp (the run's font), font_coverage.hpp (which
// characters it has), text_forms.hpp (number and string forms), json_writer.hpp,
// read_text_file.hpp, export_json.hpp and glyph_runs.hpp (t2_export's and glyph_runs' files).
// The explorer (text_export_explorer) and the report page build on it.

#include "text_export_spike/drift.hpp"
#include "text_export_spike/drift_run.hpp"
#include "text_export_spike/labels.hpp"
#include "text_export_spike/layouter.hpp"
#include "text_export_spike/read_back.hpp"
#include "text_export_spike/svg_writer.hpp"
