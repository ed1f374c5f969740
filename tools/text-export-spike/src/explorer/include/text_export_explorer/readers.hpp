#pragma once
// Readers of export documents. A reader lays a document out its own way and tells, for every text
// element, where it placed each character and where the element's text ends; the explorer
// measures every reader against the painter the same way. The SVG reader of this system is
// reader #0 (the causes are computed from its layout); browser engines are further readers.
//
// Adding a reader: derive from DocumentReader and implement read(). It gets the document's text
// and the file it was written to, and the rows in element order (row i is the i-th text element,
// its characters are row.text's Unicode scalar values); it returns one ReaderRow per element with
// exactly row.painter_x.size() entries in x and state:
//   - x[i]: the left edge of character i's share of its cluster in document units, state
//     Measured, for the first character of each grapheme cluster (row.groups; see
//     pair_svg_glyphs() for the one definition every reader of this system follows);
//   - state NotDrawn (x NOT_MEASURED) for a character it did not draw, ClusterLater for a later
//     character of a grapheme cluster (a mark, a joiner), placed with the grapheme's first;
//   - end: the right edge of the element's text; clusters may stay empty.
// Or a one-line error, which ends the run. The SVG reader also hands over its glyph rows. What it returns must follow from the document alone
// (the rows only tell what the elements hold): a document identical to an earlier scale's is not
// read again, its placements are taken over. A reader may keep state between documents (a browser
// session); read() is called from one thread at a time unless reads_concurrently() says
// otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_explorer/explore_model.hpp"
#include "text_export_spike/font_data.hpp"
#include "text_export_spike/svg_glyph.hpp"

namespace browser_driver {
struct CharExtent;
enum class EngineKind : std::uint8_t;
}

namespace text_export_spike {

// An export document as readers get it.
struct ExportDocument {
  std::string name;       // its file name, "scale1_free.svg"
  std::string_view text;  // the whole document
  std::string file;       // where it was written; empty when it was not
};

struct ReadResult {
  std::vector<ReaderRow> rows;
  std::string error;
  // The SVG reader's glyphs, one row per element (the SVG reader only): what t2_drift's measure()
  // takes, so that the run can give t2_drift's figures for the same document.
  std::vector<GlyphRow> glyph_rows;

  bool ok() const noexcept { return error.empty(); }
  static ReadResult failure(std::string error) {
    ReadResult result;
    result.error = std::move(error);
    return result;
  }
};

class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  // The reader's name in the reports: "svg_reader", "chromium".
  virtual std::string_view name() const = 0;
  virtual ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) = 0;
  // True when read() may run for several documents at once, on different threads.
  virtual bool reads_concurrently() const { return false; }
  // The reader's own version where it has one to tell ("Chrome/156.0.8078.149" once the browser
  // has started, and after it quit); empty otherwise.
  virtual std::string version() const { return {}; }
  // The run will need this reader soon: one with a slow start (a browser) begins it in the
  // background, and its first read() waits for it. The run calls it while the reader before is
  // still reading, so that the two overlap.
  virtual void prepare() {}
  // The run has no more documents for this reader: a browser quits here, so that the run does not
  // hold several browsers at once. A read() after it starts over.
  virtual void finish() {}
};

// The SVG reader of this system, with the run's fonts as its only fonts (the whole fonts, whatever
// a document embeds): read_back(), then pair_svg_glyphs() per element. Its errors are
// read_back()'s.
class SvgDocumentReader final : public DocumentReader {
 public:
  explicit SvgDocumentReader(const FontData& font = FontData::embedded()) : fonts_{font} {}
  explicit SvgDocumentReader(std::span<const FontData> fonts) : fonts_(fonts.begin(), fonts.end()) {}
  std::string_view name() const override { return "svg_reader"; }
  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override;
  // Every read parses with options and a font database of its own.
  bool reads_concurrently() const override { return true; }

 private:
  FontChain fonts_;
};

// Pairs a browser's extents of one text element (browser_driver::measure_text: one entry per
// UTF-16 code unit of its addressable characters) with the characters (Unicode scalar values) of
// the element's text, grouped by `groups` (the text's). A browser reports no clusters, only each
// unit's extent, and that extent is the character's share as the browser sees it: Chromium
// spreads a ligature's width evenly over its grapheme clusters and gives every unit of a grapheme
// (a base and its marks, a surrogate pair) the grapheme's whole share. So each grapheme cluster's
// first character is Measured at the left edge of its first unit's extent, or NotDrawn when the
// browser did not measure that unit; its later characters are ClusterLater, or NotDrawn with it.
// Their own extents are not looked at: where an engine puts a mark apart from its base
// (WebKitGTK in mode glyphs reverses a right-to-left row's x list), the base is measured where
// the engine put the base. An engine that gives every character of a ligature the whole
// ligature's extent (Firefox) is measured as it is. The row ends at the largest right edge
// (x + width) of the measured units. The document holds the text as XML reads it, where "\r\n"
// is one line feed: its "\n" has no unit of its own and goes with the "\r", its grapheme's
// first. When the browser has another number of code units than the text, or `groups` another
// number of characters, no character can be paired and all are NotDrawn.
//   "a\U0001F600b" with extents {10, w 5}, {15, w 9}, {15, w 9}, {24, w 4} ->
//   x {10, 15, 24}, all Measured, end 28
//   lam-alef "\u0644\u0627" (right to left) with extents {14, w 4}, {10, w 4} (Chromium) ->
//   x {14, 10}; with {10, w 8}, {10, w 8} (Firefox) -> x {10, 10}
ReaderRow pair_browser_extents(std::span<const browser_driver::CharExtent> units, std::string_view text,
                               const CharGroups& groups);

// What a browser reader is doing, for a progress line: always "{engine key}: {step}", the steps
// "starting", "loading its font", "ready", "loading scale1_free.svg", "measuring scale1_free.svg",
// "measured scale1_free.svg", "closed". Called from read(), finish() and the thread that
// prepare() started: while one reader reads, the next may be starting.
using ReaderSteps = std::function<void(std::string_view)>;

// The reader of a browser engine (browser_driver: Chromium, Firefox or WebKitGTK). The engine
// starts at prepare() (on a thread of its own) or else at the first read(), with a private font
// setup whose only fonts are `fonts`, hinting none (browser_driver::FontSetup: the browser's
// advances unhinted, like the SVG reader's), and first opens a small document of its own with the
// same fonts. Before a document whose style sheet (its @font-face rules) differs from the one
// loaded last, it opens a small document with that style sheet: WebKitGTK loads a large document
// in minutes while its web font is still loading, in seconds once the face is in its cache. Then
// it opens each document from its file (documents given without one are written to a temporary
// folder of the reader's first), loads its faces and measures every text element
// (pair_browser_extents). It stays up until finish() or until the reader goes away. Its errors
// read "{document}: {reason}": "scale1_free.svg: its font face Roboto did not load (error)"; one
// that cannot start names the program: "scale1_free.svg: no program `firefox-esr` on PATH".
// Its name is the engine's key (browser_driver::engine_key): "chromium", "firefox", "webkit".
std::unique_ptr<DocumentReader> browser_reader(browser_driver::EngineKind engine, std::span<const FontData> fonts,
                                               ReaderSteps steps = {});

}  // namespace text_export_spike
