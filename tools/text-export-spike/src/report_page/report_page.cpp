/*
 * Turns a finished exploration into one HTML page and the detail scripts beside it. make_page does
 * the shared work: it cuts the fonts first, because the charts are laid out by their advances and
 * the data lists the characters they lack, then plans each scale's rows, builds the words, table,
 * charts and data, and fills the template. report_page and write_report_page both start there and
 * make the detail scripts from the same plans, so the page's "chunks" and the files agree.
 * Parallel tasks each write to an element of their own, so the result does not depend on which
 * finishes first.
 */
#include "text_export_report_page/report_page.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base64/base64.hpp"
#include "font_subset/font_subset.hpp"
#include "text_base/utf8.hpp"
#include "text_export_spike/font_coverage.hpp"
#include "report_page_files.hpp"
#include "text_export_explorer/explore_json.hpp"
#include "text_export_explorer/explore_text.hpp"
#include "text_export_explorer/explore_verdict.hpp"
#include "text_export_spike/json_writer.hpp"
#include "text_export_spike/read_text_file.hpp"
#include "text_export_report_page/page_template.hpp"
#include "text_export_report_page/svg_chart.hpp"
#include "text_export_spike/text_forms.hpp"
#include "text_export_spike/version.hpp"
#include "text_export_explorer/tasks.hpp"

namespace text_export_spike {
namespace {

// One more than there are edges, for the open last bin: 11 edges make 12 bins.
constexpr std::size_t BINS = std::size(DRIFT_BIN_EDGES) + 1;

// The drift bands of the chart by cause, by their upper edges in px (the last is open).
constexpr std::array<double, 5> BAND_EDGES = {0.01, 0.1, 0.5, 2, 8};
// Sizes the names and colours below, which are read by the same index as the bands: a new edge
// needs a new entry in both, at the same place, or the last band is left with an empty name and
// colour.
constexpr std::size_t BANDS = BAND_EDGES.size() + 1;
constexpr std::array<std::string_view, BANDS> BAND_NAMES = {"< 0.01 px", "0.01–0.1", "0.1–0.5", "0.5–2", "2–8", "≥ 8 px"};
constexpr std::array<std::string_view, BANDS> BAND_COLOURS = {"#1a9850", "#91cf60", "#d9ef8b",
                                                              "#fee08b", "#fc8d59", "#d73027"};

// A drift with drift.json's three decimals, rounded as it rounds (a tie to the even digit):
// 1.5 -> "1.500", 0.3125 -> "0.312"; not measured -> "–".
std::string drift_text(float value) { return std::isnan(value) ? "–" : fixed_float(value, DRIFT_JSON_DECIMALS); }

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.2f} MB", static_cast<double>(bytes) / 1e6); }

// An array of integers.
void integers(JsonWriter& json, std::span<const std::int64_t> values) {
  json.begin_array();
  for (const std::int64_t v : values) json.number(v);
  json.end_array();
}

// The index of the first edge above the drift, so a drift equal to an edge goes to the bin that
// starts there: 0.5 px among DRIFT_BIN_EDGES has four edges at or below it and gets bin 4, [0.5,
// 1). A NaN compares false with every edge and would land in the open last bin, so callers must
// leave it out first.
std::size_t bin_of(float drift, std::span<const double> edges) {
  return static_cast<std::size_t>(std::upper_bound(edges.begin(), edges.end(), static_cast<double>(drift)) - edges.begin());
}

// Per reader: characters per histogram bin; per cause (then none) per reader: characters per band.
struct ModeCounts {
  std::vector<std::array<double, BINS>> bins;
  // Indexed [reader][cause][band]; the cause index CAUSE_COUNT holds the rows without a cause.
  std::vector<std::array<std::array<double, BANDS>, CAUSE_COUNT + 1>> bands;
};

// One pass over the scale's rows for mode m. A row's characters all go under its primary cause,
// even when the row has several, so for each reader the bands added over all causes give the same
// total as the bins. Characters that were not measured are in neither.
ModeCounts count_mode(const ScaleResult& scale, std::size_t m, std::size_t readers) {
  ModeCounts counts;
  counts.bins.assign(readers, {});
  counts.bands.assign(readers, {});
  for (const ExploreRow& row : scale.rows) {
    const ExploreRow::Mode& mode = row.modes[m];
    const std::optional<Cause> primary = mode.causes.primary();
    // The enum's value is used as the index, while cause_chart names group c by CAUSES[c] and
    // takes its figures from by_cause[c]: the three must keep one order.
    const std::size_t group = primary ? static_cast<std::size_t>(*primary) : CAUSE_COUNT;
    for (std::size_t r = 0; r < readers; ++r) {
      for (const float d : mode.readers[r].drift) {
        if (std::isnan(d)) continue;
        counts.bins[r][bin_of(d, DRIFT_BIN_EDGES)] += 1.0;
        counts.bands[r][group][bin_of(d, BAND_EDGES)] += 1.0;
      }
    }
  }
  return counts;
}

std::string histogram(const ModeCounts& counts, const std::vector<std::string>& readers, const TextMeasure& measure) {
  BarChart chart;
  chart.measure = measure;
  chart.title = "Characters by drift";
  chart.x_label = "drift of a character from the painter's position (px)";
  chart.y_label = "characters (log)";
  chart.unit = "characters";
  chart.log_scale = true;
  // The labels stand at the bins' edges, so there must be one more than there are bins: "0", the
  // 11 edges, and an empty one at the right of the open bin, 13 for 12 bins. The titles are built
  // from neighbouring labels: bin 0 is "0 to 0.001 px", the last "64 px and more".
  chart.edge_labels.push_back("0");
  for (const double edge : DRIFT_BIN_EDGES) chart.edge_labels.push_back(tick_label(edge));
  chart.edge_labels.push_back("");
  for (std::size_t b = 0; b < BINS; ++b) {
    chart.category_titles.push_back(b + 1 < BINS ? fmt::format("{} to {} px", chart.edge_labels[b], chart.edge_labels[b + 1])
                                                 : fmt::format("{} px and more", chart.edge_labels[b]));
  }
  for (std::size_t r = 0; r < readers.size(); ++r) {
    chart.series.push_back({readers[r], std::string(reader_colour(readers[r])),
                            std::vector<double>(counts.bins[r].begin(), counts.bins[r].end())});
  }
  return bar_chart_svg(chart);
}

// One group of bars per cause and a last one for the rows without a cause, hence the loop up to
// and including CAUSE_COUNT. The shares come from `counts`, the mean beside each bar from the
// run's own summary, so both must be of the same scale and mode.
std::string cause_chart(const ModeResult& mode, const ModeCounts& counts, const std::vector<std::string>& readers,
                        const TextMeasure& measure) {
  ShareChart chart;
  chart.measure = measure;
  chart.title = "Drift by cause";
  chart.x_label = "share of the characters of the rows counted under each cause";
  chart.unit = "characters";
  for (std::size_t b = 0; b < BANDS; ++b) {
    chart.bands.emplace_back(BAND_NAMES[b]);
    chart.band_colours.emplace_back(BAND_COLOURS[b]);
  }
  for (std::size_t c = 0; c <= CAUSE_COUNT; ++c) {
    // The first reader's count of rows stands for the whole group, in the label and in the choice
    // to draw bars. This needs at least one reader, as front() of an empty vector is undefined.
    const std::uint64_t rows = mode.readers.front().by_cause[c].rows;
    ShareGroup group;
    group.label = fmt::format("{} · {} row{}", c < CAUSE_COUNT ? cause_name(CAUSES[c]) : NO_CAUSE_NAME, rows,
                              rows == 1 ? "" : "s");
    if (rows > 0) {
      for (std::size_t r = 0; r < readers.size(); ++r) {
        const Summary& s = mode.readers[r].by_cause[c];
        group.bars.push_back({readers[r], fmt::format("mean {} px", drift_text(s.px.mean)),
                              std::vector<double>(counts.bands[r][c].begin(), counts.bands[r][c].end())});
      }
    }
    chart.groups.push_back(std::move(group));
  }
  return share_chart_svg(chart);
}

// The figures of every scale and mode, made side by side; their labels measured with `measure`.
std::string charts(const Exploration& exploration, const TextMeasure& measure) {
  std::vector<std::pair<std::size_t, std::size_t>> figures;  // (scale, mode)
  for (std::size_t s = 0; s < exploration.scales.size(); ++s) {
    for (std::size_t m = 0; m < exploration.scales[s].modes.size(); ++m) figures.emplace_back(s, m);
  }
  // Sized before the tasks start, so that each writes its own string without a lock and no growth
  // moves the strings under them. Joined in the order of `figures`: all modes of the first scale,
  // then those of the next.
  std::vector<std::string> made(figures.size());
  run_tasks(figures.size(), true, [&](std::size_t f) {
    const auto [s, m] = figures[f];
    const ScaleResult& scale = exploration.scales[s];
    const ModeResult& mode = scale.modes[m];
    const ModeCounts counts = count_mode(scale, m, exploration.readers.size());
    std::string& out = made[f];
    fmt::format_to(std::back_inserter(out),
                   R"(<figure class="scale-mode" data-scale="{}" data-mode="{}"><figcaption>scale {} · {}</figcaption>)",
                   plain_float(scale.scale), mode_name(mode.mode), plain_float(scale.scale), mode_name(mode.mode));
    out += histogram(counts, exploration.readers, measure);
    out += cause_chart(mode, counts, exploration.readers, measure);
    out += "</figure>\n";
  });
  std::string out;
  for (const std::string& figure : made) out += figure;
  return out;
}

// A table cell that shows `text` and carries the plain figure in data-value: a document of 2500000
// bytes shows "2.50 MB" with the value 2500000. Both are escaped here, so callers pass plain text.
// The key goes in as it is and must be a plain word.
std::string cell(std::string_view key, std::string_view text, std::string_view value) {
  return fmt::format(R"(<td data-key="{}" data-value="{}">{}</td>)", key, escaped_attribute(value),
                     escaped_attribute(text));
}

// A figure that was not measured shows a dash and has "null" as its value, so that it can be told
// from a drift of 0.
std::string stat_cell(std::string_view key, float value) {
  const std::string text = drift_text(value);
  return cell(key, text, std::isnan(value) ? "null" : text);
}

// The figures of one reader in one mode: the cells after the reader's name.
void summary_cells(std::string& out, const ModeResult& mode, std::size_t r, std::size_t readers) {
  const Summary& s = mode.readers[r].overall;
  out += cell("rows", fmt::format("{}", s.rows), fmt::format("{}", s.rows));
  out += cell("measured", fmt::format("{}", s.measured), fmt::format("{}", s.measured));
  out += stat_cell("mean", s.px.mean);
  out += stat_cell("p90", s.px.p90);
  out += stat_cell("p99", s.px.p99);
  out += stat_cell("max", s.px.max);
  out += cell("document_bytes", megabytes(mode.document_bytes), fmt::format("{}", mode.document_bytes));
  // The same condition adds the "apart from" head in summary_table; the two must change together.
  if (readers > 1) {
    const std::optional<Agreement>& a = mode.readers[r].against_svg_reader;
    // Shows the mean and the max but carries only the max as its value.
    out += a ? cell("apart", fmt::format("{} / {}", drift_text(a->px.mean), drift_text(a->px.max)), drift_text(a->px.max))
             : R"(<td data-key="apart"></td>)";
  }
  // t2_drift's figures belong to the mode's document, not to a reader, so they stand once, beside
  // the first reader. The other rows get three empty cells.
  if (r == 0 && mode.t2_drift) {
    const DriftSummary& t = *mode.t2_drift;
    out += cell("t2_glyphs", fmt::format("{}", t.glyphs), fmt::format("{}", t.glyphs));
    out += cell("t2_mean", fixed_float(t.mean(), 4), fixed_float(t.mean(), 4));
    out += cell("t2_max", fixed_float(t.max_drift, 3), fixed_float(t.max_drift, 3));
  } else {
    out += R"(<td class="t2"></td><td class="t2"></td><td class="t2"></td>)";
  }
}

// One tbody per scale, and in it one row per mode and reader, the readers innermost. The ten fixed
// heads are the scale, the mode, the reader and the first seven cells of summary_cells; the
// columns after them follow the number of readers and t2_drift.
std::string summary_table(const Exploration& exploration) {
  const std::size_t readers = exploration.readers.size();
  std::string out = R"(<table id="summary" class="summary"><thead><tr>)";
  for (const std::string_view head :
       {"scale", "mode", "reader", "rows", "characters measured", "mean px", "p90 px", "p99 px", "max px", "document"}) {
    fmt::format_to(std::back_inserter(out), "<th>{}</th>", head);
  }
  if (readers > 1) {
    fmt::format_to(std::back_inserter(out), "<th>apart from {}<br>mean / max px</th>",
                   escaped_attribute(exploration.readers[0]));
  }
  out += R"(<th class="t2">t2_drift: glyphs</th><th class="t2">t2_drift: mean px</th><th class="t2">t2_drift: max px</th>)";
  out += "</tr></thead>\n";
  for (const ScaleResult& scale : exploration.scales) {
    out += R"(<tbody class="scale-group">)";
    const std::string scale_text = plain_float(scale.scale);
    for (std::size_t m = 0; m < scale.modes.size(); ++m) {
      const ModeResult& mode = scale.modes[m];
      for (std::size_t r = 0; r < readers; ++r) {
        fmt::format_to(std::back_inserter(out),
                       R"(<tr data-scale="{}" data-mode="{}" data-reader="{}" class="mode-{}{}">)", scale_text,
                       mode_name(mode.mode), escaped_attribute(exploration.readers[r]), mode_name(mode.mode),
                       r == 0 ? " first-reader" : "");
        // The scale's cell is written only in the scale's first row and spans all of them, the
        // mode's cell only in the mode's first row. With 3 modes and 2 readers the scale spans 6
        // rows and each mode 2, and the rows between have neither cell.
        if (m == 0 && r == 0) {
          fmt::format_to(std::back_inserter(out), R"(<th class="scale" rowspan="{}">{}</th>)", scale.modes.size() * readers,
                         scale_text);
        }
        if (r == 0) fmt::format_to(std::back_inserter(out), R"(<th class="mode" rowspan="{}">{}</th>)", readers, mode_name(mode.mode));
        fmt::format_to(std::back_inserter(out),
                       R"(<td class="reader"><span class="dot" style="background:{}"></span>{}</td>)",
                       reader_colour(exploration.readers[r]), escaped_attribute(exploration.readers[r]));
        summary_cells(out, mode, r, readers);
        out += "</tr>\n";
      }
    }
    out += "</tbody>\n";
  }
  return out + "</table>";
}

// In words, per mode and reader: how far the mode moves characters, all scales together.
std::string headline(const Exploration& exploration) {
  if (exploration.scales.empty() || exploration.scales.front().modes.empty()) return "<p>No scale was run.</p>";
  std::string out = "<ul class=\"headline\">";
  // The modes are read from the first scale and every other scale is indexed by the same m, so all
  // scales must have the same modes in the same order.
  for (std::size_t m = 0; m < exploration.scales.front().modes.size(); ++m) {
    const Pin pin = exploration.scales.front().modes[m].mode;
    const std::string_view what = pin == Pin::Free     ? "text elements with their x only"
                                  : pin == Pin::Pinned ? "each element's width pinned with textLength"
                                                       : "every character's x given";
    fmt::format_to(std::back_inserter(out), "<li><b>{}</b> ({}):<ul>", mode_name(pin), what);
    for (std::size_t r = 0; r < exploration.readers.size(); ++r) {
      // Starting values that the first measured scale replaces whatever its figures are. They are
      // not printed: with nothing measured the sentence below says so instead.
      float mean_low = INFINITY, mean_high = -INFINITY, max = -INFINITY;
      std::uint64_t over_one = 0, measured = 0;
      for (const ScaleResult& scale : exploration.scales) {
        const Summary& s = scale.modes[m].readers[r].overall;
        // A scale in which the reader measured nothing has no mean to take part in the range.
        if (s.measured == 0) continue;
        mean_low = std::min(mean_low, s.px.mean);
        mean_high = std::max(mean_high, s.px.mean);
        max = std::max(max, s.px.max);
        measured += s.measured;
        for (const ExploreRow& row : scale.rows) {
          // Counted from the rows, as the summary has no such figure. A NaN is not greater than 1,
          // so characters that were not measured are not counted here, just as they are missing
          // from `measured`.
          for (const float d : row.modes[m].readers[r].drift) over_one += d > 1.0f ? 1 : 0;
        }
      }
      const std::string reader = escaped_attribute(exploration.readers[r]);
      // Also keeps the percentage below from dividing by zero.
      if (measured == 0) {
        fmt::format_to(std::back_inserter(out), "<li>{} measured no character.</li>", reader);
        continue;
      }
      // Compares the printed texts, not the floats: means of 0.1231 and 0.1234 both read "0.123",
      // so the sentence says "0.123 px" and not "0.123 to 0.123 px".
      const std::string means = drift_text(mean_low) == drift_text(mean_high) ? drift_text(mean_low) + " px"
                                                                : fmt::format("{} to {} px", drift_text(mean_low), drift_text(mean_high));
      fmt::format_to(std::back_inserter(out),
                     "<li>in {}, characters land {} from the painter's position on average, at most {} px; {:.1f}% "
                     "of them more than 1 px away.</li>",
                     reader, means, drift_text(max), 100.0 * static_cast<double>(over_one) / static_cast<double>(measured));
    }
    out += "</ul></li>";
  }
  return out + "</ul>";
}

// The labels that were left out, named by their position and quoted text (the first few).
std::string not_exported_note(const Exploration& exploration) {
  constexpr std::size_t SHOWN = 10;
  const std::vector<NotExported>& left_out = exploration.not_exported;
  if (left_out.empty()) return {};
  std::string out = fmt::format(R"( <span class="not-exported">{} label{} not exported: {} characters that an XML )"
                                "document cannot carry (",
                                left_out.size(), left_out.size() == 1 ? "" : "s", left_out.size() == 1 ? "it has" : "they have");
  // Names at most ten labels: of 12, ten are named and "; and 2 more" follows. The text is quoted
  // first and escaped for HTML after that, so the marks that quoting adds are escaped as well.
  for (std::size_t i = 0; i < left_out.size() && i < SHOWN; ++i) {
    fmt::format_to(std::back_inserter(out), "{}{} <code>{}</code> holds U+{:04X}", i > 0 ? "; " : "",
                   label_position(left_out[i]), escaped_attribute(text_export_spike::quoted(left_out[i].text)),
                   static_cast<std::uint32_t>(left_out[i].character));
  }
  if (left_out.size() > SHOWN) fmt::format_to(std::back_inserter(out), "; and {} more", left_out.size() - SHOWN);
  return out + ").</span>";
}

// The run's fonts in words: "font Roboto (embedded)", or per font of a chain its family, file and
// the characters it drew, and the characters no font has.
std::string fonts_said(const Exploration& exploration, const ReportPageSettings& settings) {
  // One branch is a temporary, so the expression makes a new FontChain in both cases, and the
  // reference keeps it alive to the end of the function. make_page chooses its fonts by the same
  // expression; if they differed, these words would describe other fonts than the page embeds.
  const FontChain& fonts = settings.settings != nullptr ? settings.settings->fonts : FontChain{FontData::embedded()};
  std::string out = fonts.size() == 1 ? "font " : "fonts in fallback order ";
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    // The list of files may be shorter than the chain; a font without an entry, or with an empty
    // one, is called embedded.
    const std::string file = f < settings.font_files.size() ? settings.font_files[f] : std::string();
    out += f > 0 ? ", " : "";
    out += escaped_attribute(fonts[f].family());
    out += file.empty() ? " (embedded)" : fmt::format(" (<code>{}</code>)", escaped_attribute(file));
    if (f < exploration.font_use.size() && fonts.size() > 1) {
      fmt::format_to(std::back_inserter(out), " drew {} characters", exploration.font_use[f].characters);
    }
  }
  if (exploration.no_font.characters > 0) {
    fmt::format_to(std::back_inserter(out), "; no font has {} characters ({} distinct), drawn as the first font's "
                   "replacement glyph (boxes below)", exploration.no_font.characters, exploration.no_font.distinct);
  }
  if (settings.settings != nullptr) {
    fmt::format_to(std::back_inserter(out), "; documents embed {}", settings.settings->embed == Embed::Subset
                                                                        ? "subsets of the fonts"
                                                                        : "the whole fonts");
  }
  return out;
}

// The paragraph on how the run was made, as HTML. The parts are escaped at different places: the
// readers piece by piece as they are joined, the modes, date and draw list in the final format
// call. The texts from fonts_said and not_exported_note hold tags and are escaped already, so
// escaping them again would show the tags as text.
std::string made_with(const Exploration& exploration, const ReportPageSettings& settings) {
  std::string scales;
  for (const ScaleResult& scale : exploration.scales) scales += (scales.empty() ? "" : ", ") + plain_float(scale.scale);
  std::string modes;
  if (!exploration.scales.empty()) {
    for (const ModeResult& mode : exploration.scales.front().modes) modes += (modes.empty() ? "" : ", ") + std::string(mode_name(mode.mode));
  }
  std::string readers;
  for (std::size_t r = 0; r < exploration.readers.size(); ++r) {
    readers += (readers.empty() ? "" : ", ") + escaped_attribute(exploration.readers[r]);
    if (r < exploration.reader_versions.size() && !exploration.reader_versions[r].empty()) {
      readers += " (" + escaped_attribute(exploration.reader_versions[r]) + ")";
    }
  }
  const std::string font = fonts_said(exploration, settings);
  // The min keeps the unsigned subtraction from wrapping: 100 labels with 80 of the draw list
  // leave 20 samples, while 50 labels with 80 leave 0 and not a huge number.
  const std::size_t samples = settings.labels - std::min(settings.labels, settings.drawlist_labels);
  const std::string labels = samples == 0 ? fmt::format("{} labels", settings.labels)
                                          : fmt::format("{} labels: {} of the draw list, {} samples", settings.labels,
                                                        settings.drawlist_labels, samples);
  return fmt::format(
      "Made by t2_explore {} on {} from the draw list <code>{}</code> ({}); {}; scales {}; modes {}; "
      "readers {}. Its data: <code>drift.json</code> beside this page (and the detail of the rows it does not "
      "hold, which it loads when one is opened, in <code>detail/</code>).{}",
      VERSION, escaped_attribute(settings.date), escaped_attribute(settings.drawlist), labels, font, scales,
      escaped_attribute(modes), readers, not_exported_note(exploration));
}

// A length in px as whole thousandths, rounded as drift.json rounds (a tie to the even
// thousandth): the product is exact, so nearbyint rounds the float's own value.
std::int64_t thousandths(float px) { return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(px) * 1000.0)); }

// JSON text made safe inside a script element, whatever its strings hold: every "<" is written
// \u003c, so that no "</script", "<!--" or "<script" in a label can end the element or switch
// the HTML parser into another state, and U+2028 and U+2029 as \u2028 and \u2029. The JSON
// text's own syntax has neither, so only strings change, and they read back the same.
void make_script_safe(std::string& json) {
  std::string out;
  out.reserve(json.size() + json.size() / 64);
  std::size_t plain = 0;  // the start of the bytes not yet copied
  // Stops at each "<" and at each byte E2, the first of the three that U+2028 (E2 80 A8) and
  // U+2029 (E2 80 A9) take in UTF-8. Other characters begin with E2 too, such as the dash U+2013
  // (E2 80 93); they are passed over and copied with the plain bytes around them.
  for (std::size_t at = json.find_first_of("<\xE2"); at != std::string::npos; at = json.find_first_of("<\xE2", at + 1)) {
    std::string_view escape;
    std::size_t length = 1;
    if (json[at] == '<') {
      escape = "\\u003c";
    } else if (json.compare(at, 3, "\u2028") == 0 || json.compare(at, 3, "\u2029") == 0) {
      // The two differ only in their third byte.
      escape = json[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      length = 3;
    } else {
      continue;
    }
    out.append(json, plain, at - plain);
    out += escape;
    plain = at + length;
  }
  out.append(json, plain);
  json = std::move(out);
}

// What the page's data says of a scale's rows beyond their detail: per mode and reader each row's
// largest drift and the worst rows; which rows the page holds the detail of; where the detail
// files begin.
struct ScalePlan {
  std::vector<std::vector<std::vector<std::int64_t>>> max;  // [mode][reader][row], -1: none measured
  std::vector<std::vector<std::vector<std::size_t>>> top;   // [mode][reader]: the worst rows
  std::vector<std::size_t> in_page;                         // the rows of every top list, ascending
  std::vector<std::size_t> chunks;                          // per detail file its first row
  std::vector<std::vector<std::size_t>> chunk_rows;         // per detail file the rows it holds
};

// Ranks the rows for each mode and reader, marks the union of the top lists for the page, and
// deals the other rows out to detail files. Every row ends up either in `in_page` or in exactly
// one file, in ascending order in both, and chunks[k] is the first row of chunk_rows[k]. The page
// finds a row's file from this, so the rule must hold.
ScalePlan plan_scale(const ScaleResult& scale, std::size_t readers) {
  ScalePlan plan;
  const std::size_t rows = scale.rows.size();
  const std::size_t modes = scale.modes.size();
  plan.max.assign(modes, std::vector<std::vector<std::int64_t>>(readers, std::vector<std::int64_t>(rows, -1)));
  plan.top.assign(modes, std::vector<std::vector<std::size_t>>(readers));
  std::vector<bool> in_page(rows, false);
  std::vector<std::size_t> order(rows);
  for (std::size_t m = 0; m < modes; ++m) {
    for (std::size_t r = 0; r < readers; ++r) {
      std::vector<std::int64_t>& max = plan.max[m][r];
      for (std::size_t row = 0; row < rows; ++row) {
        for (const float d : scale.rows[row].modes[m].readers[r].drift) {
          // Rounded before it is compared, so the ranking uses the very figures the page gets: two
          // rows whose drifts round to the same thousandth are a tie. The starting -1 lies below
          // the 0 of a row that was measured but did not drift.
          if (!std::isnan(d)) max[row] = std::max(max[row], thousandths(d));
        }
      }
      // The worst rows as the page ranks them: the largest drift, then the lower row.
      for (std::size_t row = 0; row < rows; ++row) order[row] = row;
      // A scale of 50 rows or fewer gets all its rows into the first list, so it has no detail
      // files.
      const std::size_t n = std::min(PAGE_WORST_ROWS, rows);
      // Only the first n places need to be in order, which is cheaper than sorting every row for
      // each mode and reader. The row number settles ties, so no two rows compare as equal and the
      // result is the same on every run.
      std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                        [&](std::size_t a, std::size_t b) { return max[a] != max[b] ? max[a] > max[b] : a < b; });
      plan.top[m][r].assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n));
      // A flag per row merges the lists: a row that is among the worst in several modes is held
      // once, and the scan below finds the rows in ascending order.
      for (const std::size_t row : plan.top[m][r]) in_page[row] = true;
    }
  }
  std::size_t characters = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    if (in_page[row]) {
      plan.in_page.push_back(row);
    } else {
      // Tested before the row is added, so a file closes only after the row that reached the limit
      // and no row is split. Rows of 3000, 2000 and 500 characters: the second joins the first, as
      // 3000 is under 4096, and the third opens a new file at 5000. Rows held in the page in
      // between neither count nor close a file.
      if (plan.chunks.empty() || characters >= PAGE_DETAIL_CHARACTERS) {
        plan.chunks.push_back(row);
        plan.chunk_rows.emplace_back();
        characters = 0;
      }
      plan.chunk_rows.back().push_back(row);
      characters += scale.rows[row].painter_x.size();
    }
  }
  return plan;
}

// The detail of some rows of a scale (report_page.hpp: BLOCK).
std::string detail_block(const ScaleResult& scale, std::span<const std::size_t> rows, std::size_t readers) {
  std::size_t characters = 0;
  for (const std::size_t row : rows) characters += scale.rows[row].painter_x.size();
  JsonWriter json;
  // A rough size to avoid regrowth: per character two numbers of the painter and one per mode and
  // reader, about six bytes each, then some bytes per row. 1000 characters in 3 modes and 2
  // readers reserve 48000 bytes for them. A wrong guess costs only time.
  json.reserve(characters * (2 + scale.modes.size() * readers) * 6 + rows.size() * 24 + 256);
  json.begin_object();
  std::vector<std::int64_t> values;
  values.reserve(std::max(characters, rows.size()));
  // From here on the arrays run over the same rows in the same order, and those per character are
  // flat over the whole block: "n" is what tells where one row ends and the next begins.
  for (const std::size_t row : rows) values.push_back(static_cast<std::int64_t>(row));
  json.key("rows");
  integers(json, values);
  values.clear();
  for (const std::size_t row : rows) values.push_back(static_cast<std::int64_t>(scale.rows[row].painter_x.size()));
  json.key("n");
  integers(json, values);
  // The painter's x as steps from the character before (a row's first from ELEMENT_X), and each
  // glyph's width.
  values.clear();
  for (const std::size_t row : rows) {
    // The steps are taken between rounded positions, so adding them up gives each rounded position
    // again and no error builds up. Painter x 10, 10.3334 and 10.6668 are 10000, 10333 and 10667
    // and give 0, 333, 334; rounding the steps themselves would give 333 twice and end one short.
    std::int64_t before = thousandths(ELEMENT_X);
    for (const float x : scale.rows[row].painter_x) {
      const std::int64_t now = thousandths(x);
      values.push_back(now - before);
      before = now;
    }
  }
  json.key("px");
  integers(json, values);
  values.clear();
  for (const std::size_t row : rows) {
    const ExploreRow& r = scale.rows[row];
    // Likewise a difference of rounded edges, so that x plus width is the rounded right edge.
    // painter_right must be as long as painter_x.
    for (std::size_t i = 0; i < r.painter_x.size(); ++i) values.push_back(thousandths(r.painter_right[i]) - thousandths(r.painter_x[i]));
  }
  json.key("pw");
  integers(json, values);
  json.key("modes");
  json.begin_array();
  for (std::size_t m = 0; m < scale.modes.size(); ++m) {
    json.begin_object();
    json.key("readers");
    json.begin_array();
    for (std::size_t r = 0; r < readers; ++r) {
      std::vector<std::int64_t> later;
      std::vector<std::int64_t> x_fixes;  // character index, then position apart
      json.begin_object();
      json.key("dx");
      json.begin_array();
      // The character's index in the block, which "xfix" and "later" use. It is not reset from row
      // to row and moves on for characters that were not measured too: after a row of 3
      // characters, the third of the next row is 5.
      std::int64_t flat = 0;
      for (const std::size_t row : rows) {
        const ExploreRow& explored = scale.rows[row];
        const MeasuredRow& measured = explored.modes[m].readers[r];
        const ReaderRow& placed = measured.placed;
        for (std::size_t i = 0; i < explored.painter_x.size(); ++i, ++flat) {
          // The null keeps "dx" at one entry per character, so that its positions match "px".
          // Since every unmeasured character gives the same null, "later" lists which of them are
          // later in a cluster.
          if (placed.state[i] != CharState::Measured) {
            json.null();
            if (placed.state[i] == CharState::ClusterLater) later.push_back(flat);
            continue;
          }
          // The drift as drift.json rounds it, signed by the side the reader's x is on; where the
          // rounded positions are further apart or closer than that, the position's own.
          const std::int64_t drift = thousandths(measured.drift[i]);
          // The side is taken from the unrounded positions, so a drift that rounds to 0 has no
          // side left to tell.
          const std::int64_t dx = placed.x[i] < explored.painter_x[i] ? -drift : drift;
          json.number(dx);
          const std::int64_t apart = thousandths(placed.x[i]) - thousandths(explored.painter_x[i]);
          // Rounding can also bring the two closer: painter 10.1875 (10188) and reader 10.3125
          // (10312) drift by 0.125 (125) but stand 124 apart, so this adds the index and 124.
          // Without an entry the reader's place is the painter's plus dx.
          if (apart != dx) x_fixes.insert(x_fixes.end(), {flat, apart});
        }
      }
      json.end_array();
      json.key("xfix");
      integers(json, x_fixes);
      json.key("later");
      integers(json, later);
      json.key("end");
      json.begin_array();
      for (const std::size_t row : rows) {
        const ExploreRow& explored = scale.rows[row];
        const float end = explored.modes[m].readers[r].placed.end;
        // A reader without an end for the row gives null, which keeps one entry per row.
        if (std::isnan(end)) {
          json.null();
        } else {
          json.number(thousandths(end) - thousandths(explored.painter_end));
        }
      }
      json.end_array();
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  return json.take();
}

// One scale's object of the page's data.
std::string scale_data(const ScaleResult& scale, const ScalePlan& plan, std::size_t readers,
                       const std::unordered_map<std::string_view, std::size_t>& text_index) {
  JsonWriter json;
  json.reserve(scale.rows.size() * (12 + scale.modes.size() * (3 + 6 * readers)) + 256);
  json.begin_object();
  json.field("scale", scale.scale);
  std::vector<std::int64_t> values;
  values.reserve(scale.rows.size());
  // `at` throws for an unknown text, so the index must cover every row of every scale; data_json
  // builds it from just those rows before it calls this.
  for (const ExploreRow& row : scale.rows) values.push_back(static_cast<std::int64_t>(text_index.at(row.text)));
  json.key("text");
  integers(json, values);
  json.key("size");
  json.begin_array();
  for (const ExploreRow& row : scale.rows) json.number(row.size);
  json.end_array();
  json.key("modes");
  json.begin_array();
  for (std::size_t m = 0; m < scale.modes.size(); ++m) {
    values.clear();
    for (const ExploreRow& row : scale.rows) {
      std::int64_t bits = 0;
      // Bit c stands for CAUSES[c], the order in which data_json writes the names: a row with the
      // causes 0 and 2 gives 1 + 4 = 5. The shift is on an int, so the causes must stay fewer than
      // 31.
      for (std::size_t c = 0; c < CAUSE_COUNT; ++c) bits |= row.modes[m].causes.has(CAUSES[c]) ? (1 << c) : 0;
      values.push_back(bits);
    }
    json.begin_object();
    json.key("causes");
    integers(json, values);
    json.key("max");
    json.begin_array();
    for (std::size_t r = 0; r < readers; ++r) integers(json, plan.max[m][r]);
    json.end_array();
    json.key("top");
    json.begin_array();
    for (std::size_t r = 0; r < readers; ++r) {
      values.assign(plan.top[m][r].begin(), plan.top[m][r].end());
      integers(json, values);
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.key("detail");
  // The block is JSON text already and goes in as it stands, not as a string.
  json.raw_value(detail_block(scale, plan.in_page, readers));
  json.key("chunks");
  values.assign(plan.chunks.begin(), plan.chunks.end());
  integers(json, values);
  json.end_object();
  return json.take();
}

// A code point's place in the order of UTF-16 code units: the BMP below the surrogates, then the
// supplementary planes (their lead surrogates), then the rest of the BMP.
std::uint32_t utf16_rank(char32_t c) {
  // Moving U+E000 and above past the last code point, 0x10FFFF, puts them after the supplementary
  // planes. U+FF21 gets 0x11FF21 and so follows U+1F600, whose first code unit is D83D. Comparing
  // the UTF-8 bytes (EF against F0) would order them the other way round.
  const auto u = static_cast<std::uint32_t>(c);
  return u < 0xD800 || u >= 0x10000 ? u : u + 0x110000;
}

// Whether valid UTF-8 text a comes before b in the order of their UTF-16 code units (as
// JavaScript compares strings).
bool utf16_less(std::string_view a, std::string_view b) {
  // The number of leading bytes the two texts share.
  const std::size_t common = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
  // One text begins with the other, or they are equal: the shorter comes first. Equal texts give
  // false, as std::sort demands of its comparison.
  if (common == a.size() || common == b.size()) return a.size() < b.size();
  std::size_t at = common;
  while (at > 0 && (static_cast<unsigned char>(a[at]) & 0xC0) == 0x80) --at;
  // The bytes up to the difference are shared, so the character begins at the same offset in both
  // texts. Each decoding needs an offset of its own because it moves it on. For "é" (C3 A9) and
  // "è" (C3 A8) the difference is at the second byte and both are decoded from C3.
  std::size_t at_b = at;
  return utf16_rank(text_base::utf8::decode_valid(a, at)) < utf16_rank(text_base::utf8::decode_valid(b, at_b));
}

// The page's data (report_page.hpp) with its scales' plans.
std::string data_json(const Exploration& exploration, const std::vector<std::string>& missing,
                      const std::vector<ScalePlan>& plans) {
  JsonWriter head;
  head.begin_object();
  head.key("readers");
  head.begin_array();
  for (const std::string& reader : exploration.readers) head.string(reader);
  head.end_array();
  head.key("colours");
  head.begin_array();
  for (const std::string& reader : exploration.readers) head.string(reader_colour(reader));
  head.end_array();
  head.key("modes");
  head.begin_array();
  if (!exploration.scales.empty()) {
    for (const ModeResult& mode : exploration.scales.front().modes) head.string(mode_name(mode.mode));
  }
  head.end_array();
  head.key("causes");
  head.begin_array();
  for (const Cause cause : CAUSES) head.string(cause_name(cause));
  head.end_array();
  head.field("worst", std::uint64_t{PAGE_WORST_ROWS});
  head.key("missing");
  head.begin_array();
  for (const std::string& c : missing) head.string(c);
  head.end_array();
  // The distinct texts, each written once, in JavaScript's order of strings.
  std::vector<std::string_view> texts;
  {
    // Views into the rows' own texts, nothing copied: the exploration must stay unchanged while
    // `texts` and `text_index` are in use.
    std::unordered_set<std::string_view> seen;
    for (const ScaleResult& scale : exploration.scales) {
      for (const ExploreRow& row : scale.rows) {
        if (seen.insert(row.text).second) texts.push_back(row.text);
      }
    }
  }
  std::sort(texts.begin(), texts.end(), utf16_less);
  std::unordered_map<std::string_view, std::size_t> text_index;
  text_index.reserve(texts.size());
  head.key("texts");
  head.begin_array();
  for (const std::string_view text : texts) {
    // The size is read before the new entry goes in, so the first text gets 0 and the index is the
    // text's place in the sorted order.
    text_index.emplace(text, text_index.size());
    head.string(text);
  }
  head.end_array();
  // The scales' objects, made side by side.
  std::vector<std::string> scales(exploration.scales.size());
  // The tasks only read text_index, which is complete by now, and each fills its own scale's
  // string from the plan with the same index.
  run_tasks(scales.size(), true, [&](std::size_t s) {
    scales[s] = scale_data(exploration.scales[s], plans[s], exploration.readers.size(), text_index);
  });
  head.key("scales");
  head.begin_array();
  for (std::string& scale : scales) {
    head.raw_value(scale);
    // Frees each scale's text as soon as it is copied; clear() would keep the memory, and the data
    // of all scales would be held twice until the end.
    std::string().swap(scale);
  }
  head.end_array();
  head.end_object();
  std::string out = head.take();
  // Run once over the finished text, so it covers the names and the scales' parts alike.
  make_script_safe(out);
  return out;
}

// A detail file: where it goes and its script.
struct DetailFile {
  std::size_t scale = 0;
  std::size_t chunk = 0;
};

// Relative to the page's folder. The scale and file numbers are the same two that detail_script
// passes to reportDetail, so a loaded script can be matched to the file asked for.
std::string detail_path(const DetailFile& file) { return fmt::format("detail/{}-{}.js", file.scale, file.chunk); }

// Made on demand from the plan, so a caller need not hold more than one script at a time. It is
// escaped by the same function as the page's data, although it stands in a file of its own.
std::string detail_script(const Exploration& exploration, const std::vector<ScalePlan>& plans, const DetailFile& file) {
  std::string out = fmt::format("reportDetail({},{},", file.scale, file.chunk);
  out += detail_block(exploration.scales[file.scale], plans[file.scale].chunk_rows[file.chunk], exploration.readers.size());
  out += ");\n";
  make_script_safe(out);
  return out;
}

std::vector<DetailFile> detail_files(const std::vector<ScalePlan>& plans) {
  std::vector<DetailFile> files;
  for (std::size_t s = 0; s < plans.size(); ++s) {
    for (std::size_t k = 0; k < plans[s].chunks.size(); ++k) files.push_back({s, k});
  }
  return files;
}

}  // namespace

// Exact names only, upper and lower case apart. The colours are string literals, so the returned
// view stays valid for as long as the program runs.
std::string_view reader_colour(std::string_view reader) {
  if (reader == "svg_reader") return "#1f6fb4";
  if (reader == "chromium") return "#e0590b";
  if (reader == "firefox") return "#2a9d3a";
  if (reader == "webkit") return "#8e44ad";
  return "#777777";
}

namespace {

// The characters of the page's own words beyond ASCII (the charts' bands, the separators).
constexpr std::u32string_view PAGE_CHARACTERS = U"\u00B7\u00D7\u2013\u2014\u2019\u2026\u2265";

// The page's @font-face rules: every font of the chain under the one family "RunFont", cut down
// to the rows it draws in, each with the unicode-range of the characters it draws, so that the
// page draws every character with the font the painter drew it with. The fonts that have them
// also take the printable ASCII characters and the page's own characters, for the page's own
// words, which the charts measure with the same fonts' advances (PageFonts::measure).
struct PageFonts {
  std::string rules;
  std::vector<std::string> missing;  // the characters no font has, each once
  // The advances in em of the page's own characters, as the page's fonts draw them (0: no font
  // has it).
  std::unordered_map<char32_t, double> advances;
  // Set when a font could not be cut; `rules` may then lack fonts and must not be used.
  std::string error;

  // How wide a chart's text is drawn at a font size: its characters' advances, and for a character
  // no font has, 0.6 em (some other font draws it).
  double measure(std::string_view text, double size) const {
    double em = 0.0;
    for (std::size_t at = 0; at < text.size();) {
      // Decoding moves `at` to the next character. The map has only the page's own characters, so
      // in a text with others each of those counts 0.6 em: two characters of 0.5 em and one
      // unknown at 12 px are (0.5 + 0.5 + 0.6) * 12 = 19.2 px.
      const auto it = advances.find(text_base::utf8::decode(text, at));
      em += it != advances.end() && it->second > 0.0 ? it->second : 0.6;
    }
    return em * size;
  }
};

// "U+41,U+43-45" for the sorted characters.
std::string unicode_range(const std::vector<char32_t>& sorted) {
  std::string out;
  for (std::size_t i = 0; i < sorted.size();) {
    // Extends the run while the code points follow one another without a gap. This needs ascending
    // input without repeats, which the caller's std::set gives.
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    fmt::format_to(std::back_inserter(out), "{}U+{:X}", out.empty() ? "" : ",", static_cast<std::uint32_t>(sorted[i]));
    if (j > i) fmt::format_to(std::back_inserter(out), "-{:X}", static_cast<std::uint32_t>(sorted[j]));
    i = j + 1;
  }
  return out;
}

// Gathers two things per font: in `texts` what the subset must be able to draw, and in `drawn` the
// characters the font is to be used for, which become its unicode-range. The page's own characters
// go in first, then each distinct row text. After that every font with something to draw is cut
// and written into its rule as base64.
PageFonts page_font_faces(const Exploration& exploration, const FontChain& fonts) {
  const FontCoverage coverage(fonts);
  std::vector<std::string> texts(fonts.size());
  std::vector<std::set<char32_t>> drawn(fonts.size());
  PageFonts out;
  // The page's own characters: the first font takes the printable ASCII ones (as it always did),
  // every font the others it has.
  std::u32string own;
  for (char32_t c = 0x20; c < 0x7F; ++c) own += c;
  own += PAGE_CHARACTERS;
  for (const char32_t c : own) {
    // Printable ASCII goes to the first font without asking whether it has the character; the
    // advance on the next line does ask, and the 0 it stores for a character no font has makes
    // `measure` fall back to its estimate.
    const std::optional<std::size_t> font = c < 0x7F ? std::optional<std::size_t>(0) : coverage.font_of(c);
    out.advances[c] = coverage.font_of(c) ? coverage.advance_em(c) : 0.0;
    if (!font) continue;
    drawn[*font].insert(c);
    text_base::utf8::append(texts[*font], c);
  }
  for (std::string& text : texts) text += "\n";
  std::set<char32_t> missing;
  std::unordered_set<std::string_view> seen;
  for (const ScaleResult& scale : exploration.scales) {
    for (const ExploreRow& row : scale.rows) {
      // A text met before, in another row or scale, would add nothing to the sets or the subsets.
      if (!seen.insert(row.text).second) continue;
      std::vector<bool> draws(fonts.size(), false);
      for (std::size_t at = 0; at < row.text.size();) {
        const char32_t c = text_base::utf8::decode_valid(row.text, at);
        const std::optional<std::size_t> font = coverage.font_of(c);
        if (!font) {
          // The set keeps each character to one entry, while the list keeps the order in which
          // they were met.
          if (missing.insert(c).second) text_base::utf8::append(out.missing.emplace_back(), c);
          continue;
        }
        draws[*font] = true;
        drawn[*font].insert(c);
      }
      for (std::size_t f = 0; f < fonts.size(); ++f) {
        // A font gets the whole row when it draws any of it, not just its own characters. What the
        // browser uses the font for is still limited to `drawn`.
        if (draws[f]) texts[f] += row.text + "\n";
      }
    }
  }
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    // A font that draws nothing gets no rule. The first font always has the ASCII characters, so
    // it is always embedded.
    if (drawn[f].empty()) continue;
    font_subset::Options options;
    options.pin_axes_to_default = takes_default_instance(fonts[f]);
    const font_subset::Result cut = font_subset::subset(fonts[f].bytes(), 0, texts[f], options);
    if (!cut.ok()) {
      out.error = fmt::format("font_subset {}: {}", fonts[f].family(), cut.error);
      return out;
    }
    fmt::format_to(std::back_inserter(out.rules),
                   "@font-face {{ font-family: \"RunFont\"; src: url(data:{};base64,{}); unicode-range: {}; }}\n",
                   fonts[f].media_type(), base64::encode(cut.bytes),
                   unicode_range(std::vector<char32_t>(drawn[f].begin(), drawn[f].end())));
  }
  return out;
}

// The page itself (index.html) and its scales' plans.
struct MadePage {
  std::string html;
  std::vector<ScalePlan> plans;
  std::string error;
};

// The order matters in two places: the fonts come before the charts and the data, which need their
// advances and missing characters, and the plans come before the data. On failure only `error` is
// of use; callers must test it before they take the html or the plans.
MadePage make_page(const Exploration& exploration, const ReportPageSettings& settings) {
  const FontChain& fonts = settings.settings != nullptr ? settings.settings->fonts : FontChain{FontData::embedded()};
  MadePage made;
  const PageFonts page_fonts = page_font_faces(exploration, fonts);
  if (!page_fonts.error.empty()) {
    made.error = page_fonts.error;
    return made;
  }
  std::string title = "Glyph drift";
  if (!settings.drawlist.empty()) {
    const std::size_t slash = settings.drawlist.find_last_of('/');
    title += " · " + settings.drawlist.substr(slash == std::string::npos ? 0 : slash + 1);
  }
  made.plans.resize(exploration.scales.size());
  // The plans are resized first, so each task assigns an element that is already there.
  run_tasks(made.plans.size(), true, [&](std::size_t s) {
    made.plans[s] = plan_scale(exploration.scales[s], exploration.readers.size());
  });
  const std::string made_words = made_with(exploration, settings);
  const std::string lead = headline(exploration);
  const std::string table = summary_table(exploration);
  const std::string chart_figures =
      charts(exploration, [&page_fonts](std::string_view text, double size) { return page_fonts.measure(text, size); });
  const std::string data = data_json(exploration, page_fonts.missing, made.plans);
  const std::string escaped_title = escaped_attribute(title);
  const std::string verdict_words = escaped_attribute(verdict_sentence(verdict(exploration, settings.tolerance))) + ".";
  // The slots hold views only, which is why the texts above are named strings that outlive the
  // filling. The array's size must equal the number of entries: one left over would have an empty
  // name, match no placeholder and fail the whole page.
  const std::array<TemplateSlot, 10> slots = {{
      {"title", escaped_title},
      {"verdict", verdict_words},
      {"font_faces", page_fonts.rules},
      {"style", report_page_files::page_css()},
      {"made_with", made_words},
      {"headline", lead},
      {"summary_table", table},
      {"charts", chart_figures},
      {"data", data},
      {"script", report_page_files::page_js()},
  }};
  FilledTemplate page = fill_template(report_page_files::page_html(), slots);
  if (!page.ok()) {
    made.error = fmt::format("page/page.html: {}", page.error);
    return made;
  }
  made.html = std::move(page.text);
  return made;
}

}  // namespace

// Makes the detail files one after another and keeps all their texts, in the order of
// detail_files: by scale, then by file.
ReportPage report_page(const Exploration& exploration, const ReportPageSettings& settings) {
  MadePage made = make_page(exploration, settings);
  if (!made.error.empty()) return {{}, {}, made.error};
  ReportPage page{std::move(made.html), {}, {}};
  for (const DetailFile& file : detail_files(made.plans)) {
    page.detail.push_back({detail_path(file), detail_script(exploration, made.plans, file)});
  }
  return page;
}

WrittenPage write_report_page(const Exploration& exploration, const ReportPageSettings& settings, const std::string& dir) {
  WrittenPage written;
  MadePage made = make_page(exploration, settings);
  if (!made.error.empty()) {
    written.error = made.error;
    return written;
  }
  const std::filesystem::path folder(dir);
  const std::string page_path = (folder / "index.html").string();
  // The page goes first, so when it cannot be written no detail folder is made.
  if (const std::string error = write_whole_file(page_path, made.html); !error.empty()) {
    written.error = fmt::format("cannot write {}: {}", page_path, error);
    return written;
  }
  written.page_bytes = made.html.size();
  // Gives the page's memory back before the detail files are made; from here on only the plans are
  // needed.
  std::string().swap(made.html);
  const std::vector<DetailFile> files = detail_files(made.plans);
  if (files.empty()) return written;
  // create_directory also returns false, without an error, when the folder is there already. That
  // counts as a failure too, so new detail files do not mix with those of an earlier page.
  // index.html has been written by then.
  if (std::error_code error; !std::filesystem::create_directory(folder / "detail", error)) {
    written.error = fmt::format("cannot create {}: {}", (folder / "detail").string(), error ? error.message() : "it exists");
    return written;
  }
  // One place per file for its error and its size, so the tasks share nothing they write to.
  std::vector<std::string> errors(files.size());
  std::vector<std::uint64_t> bytes(files.size(), 0);
  // Each script is made, written and dropped inside its task, so only the files being worked on
  // are in memory. A file that cannot be written does not stop the others.
  run_tasks(files.size(), true, [&](std::size_t k) {
    const std::string text = detail_script(exploration, made.plans, files[k]);
    const std::string path = (folder / detail_path(files[k])).string();
    if (const std::string error = write_whole_file(path, text); !error.empty()) {
      errors[k] = fmt::format("cannot write {}: {}", path, error);
    }
    bytes[k] = text.size();
  });
  // Looks through the files in their order, so with several failures the error returned is the
  // first file's and not that of whichever task failed first. `detail_files` stays 0 unless every
  // file was written.
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!errors[k].empty()) {
      written.error = errors[k];
      return written;
    }
    written.detail_bytes += bytes[k];
  }
  written.detail_files = files.size();
  return written;
}

}  // namespace text_export_spike
