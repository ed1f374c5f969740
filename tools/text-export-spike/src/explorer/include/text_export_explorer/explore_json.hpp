#pragma once
// drift.json: an exploration written as one JSON text (tools/text-export-spike/docs/drift_json.md
// describes every field, with an example).

#include <string>
#include <vector>

#include "text_export_explorer/explore_run.hpp"

namespace text_export_spike {

// What the run was asked, as the settings object records it.
using DriftJsonSettings = RunDescription;

// The schema's name and version, the first member of every drift.json.
inline constexpr std::string_view DRIFT_JSON_FORMAT = "t2_explore drift 2";

// Positions and drifts are written with this many decimals (document units).
inline constexpr int DRIFT_JSON_DECIMALS = 3;

std::string drift_json(const Exploration& exploration, const DriftJsonSettings& settings);

// The same text in pieces, to be written one after the other: the pieces of a large run are
// written side by side and never joined.
std::vector<std::string> drift_json_pieces(const Exploration& exploration, const DriftJsonSettings& settings);

}  // namespace text_export_spike
