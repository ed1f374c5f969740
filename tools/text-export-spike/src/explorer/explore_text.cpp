/*
 * Renders an exploration as plain text for a terminal or log, appending every table to one growing
 * string. The main report prints a table for each scale, mode and reader, then a summary that puts
 * the modes next to each other. Reader 0 is the SVG reader, which the later readers are compared
 * with. A statistic over no character arrives as NaN and prints as a dash, so it can't be mistaken
 * for a drift of zero. Separate functions list the labels left out of the export and the fonts
 * that drew the characters.
 */
#include "text_export_explorer/explore_text.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "text_export_spike/text_forms.hpp"
#include "text_base/utf8.hpp"

namespace text_export_spike {
namespace {

// Decimal megabytes, not 1024-based: 1234567 bytes print as "1.23 MB".
std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.2f} MB", static_cast<double>(bytes) / 1e6); }

// A statistic with `decimals` places, or "-" for one over no character.
std::string stat(float value, int decimals) { return std::isnan(value) ? "-" : fixed_float(value, decimals); }

// The column widths repeat those of the heading in reader_table, so change both together. `with`
// comes in as text because some rows put a dash there instead of a count.
void table_line(std::string& out, std::string_view name, const Summary& s, std::string_view with) {
  fmt::format_to(std::back_inserter(out), "  {:<10} {:>6} {:>5} {:>8} {:>9} {:>9} {:>9} {:>9} {:>10} {:>9} {:>9}\n", name,
                 s.rows, with, s.measured, stat(s.px.mean, 3), stat(s.px.p50, 3), stat(s.px.p90, 3),
                 stat(s.px.p99, 3), stat(s.px.max, 3), stat(s.em.mean, 4), stat(s.em.max, 4));
}

// The quoted character `index` of the text: "\"é\"".
std::string quoted_char(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  // `index` counts characters, not bytes, and decode_valid moves `at` past one character per turn.
  // For "aéb" and index 1, `start` is 1 and `at` becomes 3, so the two bytes of "é" are quoted.
  for (std::size_t i = 0; at < text.size(); ++i) {
    const std::size_t start = at;
    text_base::utf8::decode_valid(text, at);
    if (i == index) return quoted(text.substr(start, at - start));
  }
  // An index past the last character gives an empty pair of quotes.
  return "\"\"";
}

}  // namespace

// Empty when nothing was left out, so a caller can print the result as it is. `limit` cuts the
// lines, not the count in the heading: five labels with a limit of 3 give "5 labels", three lines
// and "and 2 more".
std::string not_exported_text(const Exploration& exploration, std::size_t limit) {
  const std::vector<NotExported>& left_out = exploration.not_exported;
  if (left_out.empty()) return {};
  std::string out = fmt::format("not exported: {} label{} with characters an XML document cannot carry\n",
                                left_out.size(), left_out.size() == 1 ? "" : "s");
  for (std::size_t i = 0; i < left_out.size() && i < limit; ++i) {
    const NotExported& label = left_out[i];
    fmt::format_to(std::back_inserter(out), "  {}: {} holds U+{:04X}\n", label_position(label), quoted(label.text),
                   static_cast<std::uint32_t>(label.character));
  }
  if (left_out.size() > limit) fmt::format_to(std::back_inserter(out), "  and {} more\n", left_out.size() - limit);
  return out;
}

std::string fonts_text(const Exploration& exploration, const RunDescription& run) {
  if (run.settings == nullptr) return {};
  const FontChain& fonts = run.settings->fonts;
  std::vector<std::pair<std::string, const FontUse*>> lines;
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    // The file names run parallel to the font chain but may be fewer; a font without a name there
    // is shown as embedded.
    const std::string file = f < run.font_files.size() ? run.font_files[f] : std::string();
    lines.emplace_back(fmt::format("{} ({})", fonts[f].family(), file.empty() ? "embedded" : file),
                       f < exploration.font_use.size() ? &exploration.font_use[f] : nullptr);
  }
  std::size_t width = 0;
  // Measured in characters, since a byte count would make names with non-ASCII letters look wider
  // than they print.
  for (const auto& line : lines) width = std::max(width, text_base::utf8::count_scalars(line.first));
  std::string out = fmt::format("font{} in fallback order, characters of the labels each draws (distinct):\n",
                                fonts.size() == 1 ? "" : "s");
  const auto line = [&](std::string_view name, const FontUse& use) {
    // "no font" took no part in finding `width` and can be longer than it, for example when the
    // chain is empty and `width` is 0. The min then gives a pad of 0 where the unsigned
    // subtraction would wrap around.
    const std::size_t pad = width - std::min(width, text_base::utf8::count_scalars(name));
    fmt::format_to(std::back_inserter(out), "  {}{} {:>9} ({})", name, std::string(pad, ' '), use.characters, use.distinct);
  };
  for (const auto& [name, use] : lines) {
    // A font beyond the end of font_use still gets its line, filled from a default FontUse.
    line(name, use != nullptr ? *use : FontUse{});
    out += '\n';
  }
  if (exploration.no_font.characters > 0) {
    line("no font", exploration.no_font);
    out += ":";
    for (const char32_t c : exploration.no_font.first) {
      std::string text;
      text_base::utf8::append(text, c);
      out += " " + quoted(text);
    }
    // `first` may hold only some of the distinct characters: with 12 distinct and 8 listed, the
    // dots stand for the other 4.
    if (exploration.no_font.distinct > exploration.no_font.first.size()) out += " ...";
    out += '\n';
  }
  fmt::format_to(std::back_inserter(out), "documents embed {}\n",
                 run.settings->embed == Embed::Subset ? "subsets of the fonts" : "the whole fonts");
  return out;
}

// A label is located by its own index when its operation is SAMPLE_LABEL, otherwise by the index
// of the drawlist operation.
std::string label_position(const NotExported& label) {
  return label.operation == SAMPLE_LABEL ? fmt::format("label {}", label.label)
                                         : fmt::format("drawlist[{}]", label.operation);
}

namespace {

// One reader's table of one mode at one scale, its distance from the SVG reader, its worst row.
void reader_table(std::string& out, const Exploration& exploration, const ScaleResult& scale, const ModeResult& mode,
                  std::size_t r) {
  const ReaderSummary& reader = mode.readers[r];
  const Summary& all = reader.overall;
  fmt::format_to(std::back_inserter(out),
                 "scale {}, {}, {}: {} rows, {} characters: {} measured, {} later in a cluster (not measured), "
                 "{} not drawn; document {}\n",
                 plain_float(scale.scale), mode_name(mode.mode), exploration.readers[r], all.rows, all.characters,
                 all.measured, all.cluster_later, all.not_drawn, megabytes(mode.document_bytes));
  fmt::format_to(std::back_inserter(out), "  {:<10} {:>6} {:>5} {:>8} {:>9} {:>9} {:>9} {:>9} {:>10} {:>9} {:>9}\n",
                 "cause", "rows", "with", "chars", "mean px", "p50 px", "p90 px", "p99 px", "max px", "mean em",
                 "max em");
  for (std::size_t c = 0; c < reader.by_cause.size(); ++c) {
    const Summary& s = reader.by_cause[c];
    // by_cause follows the order of CAUSES, and the slot after them holds the rows without a
    // cause. That slot and the total have no count of rows with the cause, hence the dash.
    if (c < CAUSE_COUNT) {
      table_line(out, cause_name(CAUSES[c]), s, fmt::format("{}", s.rows_with));
    } else {
      table_line(out, NO_CAUSE_NAME, s, "-");
    }
  }
  table_line(out, "all", all, "-");
  if (reader.against_svg_reader) {
    const Agreement& a = *reader.against_svg_reader;
    fmt::format_to(std::back_inserter(out),
                   "  against {}: {} characters both measured, mean {} px, p50 {}, p90 {}, p99 {}, max {}\n",
                   exploration.readers[0], a.characters, stat(a.px.mean, 3), stat(a.px.p50, 3), stat(a.px.p90, 3),
                   stat(a.px.p99, 3), stat(a.px.max, 3));
  }
  // Written as a negated comparison so that a NaN drift also ends here, as a zero drift does.
  if (reader.worst.empty() || !(reader.worst.front().px > 0.0f)) {
    out += "  worst: none, no character drifts\n";
    return;
  }
  const WorstRow& worst = reader.worst.front();
  // worst.row indexes the rows of this same scale, so the two must be passed in together.
  const ExploreRow& row = scale.rows[worst.row];
  fmt::format_to(std::back_inserter(out), "  worst: {} at {} px, char {} {}: {} px ({})\n", quoted(row.text),
                 plain_float(row.size), worst.character, quoted_char(row.text, worst.character), fixed_float(worst.px, 3),
                 std::isnan(worst.em) ? std::string("no em at this size") : fixed_float(worst.em, 4) + " em");
}

// Per scale and reader, every mode's mean, p99 and max px and document size, and for an engine
// the same against the SVG reader.
void side_by_side(std::string& out, const Exploration& exploration) {
  out += "side by side, per reader: mean / p99 / max px, document size\n";
  for (const ScaleResult& scale : exploration.scales) {
    for (std::size_t r = 0; r < exploration.readers.size(); ++r) {
      fmt::format_to(std::back_inserter(out), "  scale {:<4} {:<10}", plain_float(scale.scale), exploration.readers[r]);
      for (const ModeResult& mode : scale.modes) {
        // Each mode must hold its readers in the order of exploration.readers, as `r` indexes
        // both.
        const DriftStats& px = mode.readers[r].overall.px;
        fmt::format_to(std::back_inserter(out), "  {}: {} / {} / {} px, {}", mode_name(mode.mode), stat(px.mean, 3),
                       stat(px.p99, 3), stat(px.max, 3), megabytes(mode.document_bytes));
      }
      out += '\n';
      // The first reader is the one compared against, so it gets no second line.
      if (r == 0) continue;
      // The blank column is ten wide because "scale " takes six characters and the number is
      // padded to four, which puts the two lines of a reader under each other.
      fmt::format_to(std::back_inserter(out), "  {:<10} {:<10}", "", fmt::format("vs {}", exploration.readers[0]));
      for (const ModeResult& mode : scale.modes) {
        // Relies on every reader after the first carrying its comparison in every mode.
        const DriftStats& px = mode.readers[r].against_svg_reader->px;
        fmt::format_to(std::back_inserter(out), "  {}: {} / {} / {} px", mode_name(mode.mode), stat(px.mean, 3),
                       stat(px.p99, 3), stat(px.max, 3));
      }
      out += '\n';
    }
  }
}

}  // namespace

std::string explore_text(const Exploration& exploration) {
  std::string out;
  for (const ScaleResult& scale : exploration.scales) {
    for (const ModeResult& mode : scale.modes) {
      for (std::size_t r = 0; r < mode.readers.size(); ++r) reader_table(out, exploration, scale, mode, r);
    }
  }
  // Without a mode in the first scale the summary would be a heading over empty lines, so it is
  // left out.
  if (!exploration.scales.empty() && !exploration.scales.front().modes.empty()) side_by_side(out, exploration);
  return out;
}

}  // namespace text_export_spike
