#pragma once
// The painter's glyph runs of the nine samples, as text to keep under review: any change of the
// engine's output shows as a change of this text.

#include <string>

namespace text_export_spike {

// For the scales 1 and 8 and every sample (each wrapped sample at its own width), one line per
// glyph: "{scale} {sample} {row} {character} {left} {right}", the character quoted as in the
// report, the positions in the shortest float form. A header line per scale and sample names the
// sample's text.
std::string golden_glyph_runs();

}  // namespace text_export_spike
