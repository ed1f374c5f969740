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
//   - x[i]: the left edge of character i's extent in document units, state Measured;
//   - state NotDrawn (x NOT_MEASURED) for a character it did not draw, ClusterLater for one it
//     cannot place apart from the character before it;
//   - end: the right edge of the element's text; clusters may stay empty.
// Or a one-line error, which ends the run. What it returns must follow from the document alone
// (the rows only tell what the elements hold): a document identical to an earlier scale's is not
// read again, its placements are taken over. A reader may keep state between documents (a browser
// session); read() is called from one thread at a time unless reads_concurrently() says
// otherwise.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_export_spike/explore_model.hpp"
#include "text_export_spike/font_data.hpp"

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

  bool ok() const noexcept { return error.empty(); }
};

class DocumentReader {
 public:
  virtual ~DocumentReader() = default;
  // The reader's name in the reports: "svg_reader", "chromium".
  virtual std::string_view name() const = 0;
  virtual ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) = 0;
  // True when read() may run for several documents at once, on different threads.
  virtual bool reads_concurrently() const { return false; }
};

// The SVG reader of this system, with the run's font as its only font: read_back(), then
// pair_svg_glyphs() per element. Its errors are read_back()'s.
class SvgDocumentReader final : public DocumentReader {
 public:
  explicit SvgDocumentReader(const FontData& font = FontData::embedded()) : font_(font) {}
  std::string_view name() const override { return "svg_reader"; }
  ReadResult read(const ExportDocument& document, std::span<const ExploreRow> rows) override;
  // Every read parses with options and a font database of its own.
  bool reads_concurrently() const override { return true; }

 private:
  FontData font_;
};

// The browser engines a run can ask for.
enum class Browser { Chromium, Firefox, Webkit };
inline constexpr std::size_t BROWSER_COUNT = 3;

// "chromium", "firefox", "webkit".
std::string_view browser_name(Browser browser);
std::optional<Browser> browser_from_name(std::string_view name);

// The reader of a browser engine, or why there is none. No engine is built in yet: every engine
// gives the error "the {name} engine is not built in".
struct BrowserReaderResult {
  std::unique_ptr<DocumentReader> reader;
  std::string error;
};
BrowserReaderResult browser_reader(Browser browser, const FontData& font);

}  // namespace text_export_spike
