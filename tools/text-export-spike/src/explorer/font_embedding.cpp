/*
 * Decides which fonts a document embeds and produces their bytes. In whole mode that is the entire
 * chain; otherwise each font is cut down to the text of the rows it helps to draw. Cut fonts are
 * kept in a cache guarded by a lock, so rows that give the same text reuse them.
 */
#include "text_export_explorer/font_embedding.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <fmt/format.h>

#include "font_subset/font_subset.hpp"
#include "text_base/handle.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {

std::string_view embed_name(Embed embed) { return embed == Embed::Subset ? "subset" : "whole"; }

// Goes through embed_name, so each spelling is kept in one place; an unknown name gives nullopt.
std::optional<Embed> embed_from_name(std::string_view name) {
  for (const Embed embed : {Embed::Subset, Embed::Whole}) {
    if (embed_name(embed) == name) return embed;
  }
  return std::nullopt;
}

// True when every variation axis is a weight with default 400 or a width with default 100, and so
// also for a font without axes. One other axis, or a weight defaulting to 300, makes it false.
bool takes_default_instance(const FontData& font) {
  const std::span<const std::uint8_t> bytes = font.bytes();
  // HarfBuzz reads the bytes in place without copying them, so `font` must outlive the blob and
  // the face.
  const text_base::Handle<hb_blob_t, hb_blob_destroy> blob(
      hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                     HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  const text_base::Handle<hb_face_t, hb_face_destroy> face(hb_face_create(blob.get(), 0));
  const unsigned count = hb_ot_var_get_axis_count(face.get());
  std::vector<hb_ot_var_axis_info_t> axes(count);
  unsigned got = count;
  hb_ot_var_get_axis_infos(face.get(), 0, &got, axes.data());
  for (unsigned i = 0; i < got; ++i) {
    const hb_ot_var_axis_info_t& axis = axes[i];
    if (axis.tag == HB_TAG('w', 'g', 'h', 't') && axis.default_value == 400.0f) continue;
    if (axis.tag == HB_TAG('w', 'd', 't', 'h') && axis.default_value == 100.0f) continue;
    return false;
  }
  return true;
}

FontEmbedder::FontEmbedder(std::span<const FontData> chain, Embed embed) : chain_(chain.begin(), chain.end()), embed_(embed) {
  // Kept parallel to chain_, so fonts_for can look up both by the same index.
  for (const FontData& font : chain_) pin_.push_back(takes_default_instance(font));
}

FontEmbedder::Fonts FontEmbedder::fonts_for(std::span<const KeptRow> rows, const FontCoverage& coverage) {
  Fonts out;
  if (embed_ == Embed::Whole) {
    out.fonts = chain_;
    return out;
  }
  // Per font, the rows it draws a character of, joined by line breaks; a character no font has
  // is drawn with the first font's replacement glyph.
  std::vector<std::string> texts(chain_.size());
  for (const KeptRow& kept : rows) {
    const std::string_view text = visible_text(kept.row);
    std::vector<bool> draws(chain_.size(), false);
    for (std::size_t at = 0; at < text.size();) {
      const std::optional<std::size_t> font = coverage.font_of(text_base::utf8::decode_valid(text, at));
      draws[font.value_or(0)] = true;
    }
    // The whole row goes to every font that draws part of it, so a font's text can include
    // characters another font draws.
    for (std::size_t f = 0; f < chain_.size(); ++f) {
      if (!draws[f]) continue;
      texts[f].append(text);
      texts[f].push_back('\n');
    }
  }
  for (std::size_t f = 0; f < chain_.size(); ++f) {
    // A font that draws nothing is skipped, so positions in the result need not match the chain.
    if (texts[f].empty()) continue;
    std::pair<std::size_t, std::string> key{f, std::move(texts[f])};
    {
      // The lock covers only the lookup, and cutting runs outside it. Two threads may therefore
      // cut the same font at once, and the later emplace leaves the first entry in place.
      const std::lock_guard guard(lock_);
      if (const auto found = cache_.find(key); found != cache_.end()) {
        out.fonts.push_back(found->second);
        continue;
      }
    }
    font_subset::Options options;
    options.pin_axes_to_default = pin_[f];
    font_subset::Result cut = font_subset::subset(chain_[f].bytes(), 0, key.second, options);
    // A failure returns the error with no fonts at all, dropping those already gathered.
    if (!cut.ok()) return {{}, fmt::format("font_subset {}: {}", chain_[f].family(), cut.error)};
    FontData::Result font = FontData::from_bytes(std::move(cut.bytes));
    if (!font.ok()) return {{}, fmt::format("font_subset {}: {}", chain_[f].family(), font.error)};
    // Copied into the result first, because the cache then takes the font by move.
    out.fonts.push_back(*font.font);
    const std::lock_guard guard(lock_);
    cache_.emplace(std::move(key), std::move(*font.font));
  }
  return out;
}

}  // namespace text_export_spike
