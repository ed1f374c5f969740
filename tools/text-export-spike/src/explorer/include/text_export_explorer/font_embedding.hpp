#pragma once
// The fonts an export document carries. With Embed::Subset (the default) each font of the run's
// chain is cut down to what the document's rows need from it (font_subset): the text of every row
// in which the font draws a character, so that the subset lays those rows out as the whole font
// does, and it is left out where it draws nothing. A variable font whose axes a reader sets only
// to their defaults (weight 400 and width 100, the instance the painter, our SVG reader and the
// browsers' `font-weight: normal` all take) is pinned to that instance, which drops its variation
// tables. With Embed::Whole every font of the chain is embedded as it is.
//
//   FontEmbedder embedder(chain, Embed::Subset);
//   FontEmbedder::Fonts fonts = embedder.fonts_for(rows, coverage);   // thread-safe, cached by text
//   if (!fonts.ok()) fail(fonts.error);
//   std::string document = export_document(rows, mode, fonts.fonts);

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/drift.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "text_export_spike/font_data.hpp"

namespace text_export_spike {

enum class Embed { Subset, Whole };

// "subset", "whole"; and back.
std::string_view embed_name(Embed embed);
std::optional<Embed> embed_from_name(std::string_view name);

// Whether a font's variation axes are only weight and width, with the defaults 400 and 100, so
// that every reader lays it out at its default instance; true for a font without axes.
bool takes_default_instance(const FontData& font);

class FontEmbedder {
 public:
  FontEmbedder(std::span<const FontData> chain, Embed embed);

  struct Fonts {
    FontChain fonts;  // in the chain's order; with Subset, only those that draw in the rows
    std::string error;  // "font_subset {family}: {reason}"
    bool ok() const noexcept { return error.empty(); }
  };

  // The fonts a document of these rows embeds; `coverage` is the chain's.
  Fonts fonts_for(std::span<const KeptRow> rows, const FontCoverage& coverage);

 private:
  FontChain chain_;
  Embed embed_;
  std::vector<bool> pin_;  // per font: pinned to its default instance
  std::mutex lock_;
  std::map<std::pair<std::size_t, std::string>, FontData> cache_;  // (font, text) -> subset
};

}  // namespace text_export_spike
