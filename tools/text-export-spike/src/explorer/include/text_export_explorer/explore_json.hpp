#pragma once
// drift.json: an exploration written as one JSON text (tools/text-export-spike/docs/drift_json.md
// describes every field, with an example).

#include <functional>
#include <string>
#include <string_view>

#include "text_export_explorer/explore_run.hpp"

namespace text_export_spike {

// What the run was asked, as the settings object records it.
using DriftJsonSettings = RunDescription;

// The schema's name and version, the first member of every drift.json.
inline constexpr std::string_view DRIFT_JSON_FORMAT = "t2_explore drift 2";

// Positions and drifts are written with this many decimals (document units).
inline constexpr int DRIFT_JSON_DECIMALS = 3;

std::string drift_json(const Exploration& exploration, const DriftJsonSettings& settings);

// Takes the text piece by piece, in order; false stops the writing.
using JsonSink = std::function<bool(std::string_view)>;

// The same text handed to `sink` piece by piece, in order, so that a large run's text is never
// held whole: a scale's rows are made a few thousand at a time (side by side on every core) and
// handed on before the next are made. False when the sink stopped it.
bool write_drift_json(const Exploration& exploration, const DriftJsonSettings& settings, const JsonSink& sink);

}  // namespace text_export_spike
