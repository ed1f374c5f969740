#pragma once
// text_export_explorer: which glyphs move when the painter's text is exported, by how much and
// why, for any draw list, font and scales, and in several readers at once. It lays labels out
// with the measured system (text_export_spike), writes the export documents, has every reader
// place their characters (our SVG reader, browser engines through browser_driver), and measures
// each character against the painter:
//   explore_run.hpp      the run: layout, reading, measuring, stage by stage on every core
//   explore_model.hpp    what is measured: rows, per-character placements, causes, summaries
//   readers.hpp          the readers: DocumentReader, the SVG reader, browser engines
//   explore_json.hpp     drift.json
//   explore_text.hpp     the terminal's tables
//   browser_compare.hpp  the browser check: our reader's clusters against Chromium's
//   tasks.hpp            independent tasks on every core
// The report page (text_export_report_page) is built on top of it; the measured system never
// depends on it.

#include "text_export_explorer/browser_compare.hpp"
#include "text_export_explorer/explore_json.hpp"
#include "text_export_explorer/explore_model.hpp"
#include "text_export_explorer/explore_run.hpp"
#include "text_export_explorer/explore_text.hpp"
#include "text_export_explorer/readers.hpp"
