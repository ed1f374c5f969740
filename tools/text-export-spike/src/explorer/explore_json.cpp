/*
 * Writes the result of an exploration as one JSON text, passed to a sink piece by piece so that
 * the rows of a large run need not all be in memory as text. write_drift_json first builds
 * everything but the scales, cuts off the closing brackets and sends that; write_scale then does
 * the same for each scale, with its rows made by parallel tasks and sent in order. The pieces make
 * valid JSON only when joined in the order sent, and a sink that returns false ends the writing
 * with the text incomplete. Readers, modes, fonts and causes are matched by their index in
 * parallel lists, so their order must agree with the run that filled them.
 */
#include "text_export_explorer/explore_json.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text_base/utf8.hpp"
#include "text_export_explorer/explore_verdict.hpp"
#include "text_export_explorer/tasks.hpp"
#include "text_export_spike/json_writer.hpp"

namespace text_export_spike {
namespace {

// Also written as "decimals" in the settings object. The em figures are set relative to it, so a
// change here moves the precision of both units.
constexpr int D = DRIFT_JSON_DECIMALS;

// The px statistics with DRIFT_JSON_DECIMALS places; the em statistics get three more: a drift
// of 0.001 px is 0.0001 em at 10 px.
void stats(JsonWriter& json, const DriftStats& s, int decimals) {
  json.begin_object();
  json.field("mean", s.mean, decimals);
  json.field("p50", s.p50, decimals);
  json.field("p90", s.p90, decimals);
  json.field("p99", s.p99, decimals);
  json.field("max", s.max, decimals);
  json.end_object();
}

// `with_rows_with` is true just for the groups of a real cause, as summarise() counts rows_with
// for those alone. A row counts in "rows" of its primary cause's group but in "rows_with" of each
// cause it has. The three counts measured, cluster_later and not_drawn add up to characters.
void summary(JsonWriter& json, const Summary& s, bool with_rows_with) {
  json.begin_object();
  json.field("rows", s.rows);
  if (with_rows_with) json.field("rows_with", s.rows_with);
  json.field("characters", s.characters);
  json.field("measured", s.measured);
  json.field("cluster_later", s.cluster_later);
  json.field("not_drawn", s.not_drawn);
  json.key("px");
  stats(json, s.px, D);
  json.key("em");
  stats(json, s.em, D + 3);
  json.end_object();
}

void floats(JsonWriter& json, const std::vector<float>& values) { json.numbers(values, D); }

// The indexes of the characters in `state`, omitted when there are none.
void indexes_in_state(JsonWriter& json, std::string_view key, const std::vector<CharState>& states, CharState state) {
  // The key and bracket wait for the first match, so a list without one leaves no trace. States
  // Measured, ClusterLater, Measured, ClusterLater with the key "later" give "later":[1,3].
  bool open = false;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i] != state) continue;
    if (!open) {
      json.key(key);
      json.begin_array();
      open = true;
    }
    json.number(std::uint64_t{i});
  }
  if (open) json.end_array();
}

// Runs on several threads at once, each with a writer of its own, and must go on reading the row
// without changing it. The modes and readers carry no names here: they stand in the order of the
// "modes" and "readers" lists of the settings object.
void row_json(JsonWriter& json, const ExploreRow& row) {
  json.begin_object();
  json.field("text", row.text);
  json.field("size", row.size);
  json.key("painter_x");
  floats(json, row.painter_x);
  json.field("painter_end", row.painter_end, D);
  json.key("modes");
  json.begin_array();
  for (const ExploreRow::Mode& mode : row.modes) {
    json.begin_object();
    json.key("causes");
    json.begin_array();
    // A row can have several causes. They are written in the order of CAUSES, so the first one is
    // the primary cause, under which the row is counted in "by_cause".
    for (const Cause cause : CAUSES) {
      if (mode.causes.has(cause)) json.string(cause_name(cause));
    }
    json.end_array();
    json.key("readers");
    json.begin_array();
    for (const MeasuredRow& measured : mode.readers) {
      json.begin_object();
      json.key("x");
      floats(json, measured.placed.x);
      json.key("drift");
      floats(json, measured.drift);
      json.field("end", measured.placed.end, D);
      // The drift of a character in either of these states is NOT_MEASURED; the two lists tell
      // which of the two cases it is.
      indexes_in_state(json, "later", measured.placed.state, CharState::ClusterLater);
      indexes_in_state(json, "not_drawn", measured.placed.state, CharState::NotDrawn);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

// t2_drift's figures of a document.
void t2_drift_json(JsonWriter& json, const DriftSummary& t) {
  json.begin_object();
  json.field("rows", std::uint64_t{t.rows});
  json.field("glyphs", t.glyphs);
  json.field("max_px", t.max_drift, D);
  json.field("max_em", t.max_drift_em, D + 1);
  json.field("mean_px", t.mean(), D + 1);
  json.field("ligature_clusters", t.ligature_clusters);
  json.field("unmatched_rows", t.unmatched_rows);
  json.end_object();
}

// One reader's summaries in one mode.
void reader_json(JsonWriter& json, const ReaderSummary& reader, std::string_view name) {
  json.begin_object();
  json.field("reader", name);
  json.key("overall");
  summary(json, reader.overall, false);
  json.key("by_cause");
  json.begin_object();
  for (std::size_t c = 0; c < reader.by_cause.size(); ++c) {
    // by_cause has CAUSE_COUNT + 1 entries, the last for rows without a cause. summarise() picks
    // the entry by the enum's number while the name comes from CAUSES[c], so CAUSES must list the
    // causes in enum order or the figures get the wrong names.
    json.key(c < CAUSE_COUNT ? cause_name(CAUSES[c]) : NO_CAUSE_NAME);
    summary(json, reader.by_cause[c], c < CAUSE_COUNT);
  }
  json.end_object();
  // Absent for the first reader, which is the one the others are compared with. Just the
  // characters that both readers measured count here.
  if (reader.against_svg_reader) {
    json.key("against_svg_reader");
    json.begin_object();
    json.field("characters", reader.against_svg_reader->characters);
    json.key("px");
    stats(json, reader.against_svg_reader->px, D);
    json.end_object();
  }
  json.key("worst");
  json.begin_array();
  // At most one entry per row, largest drift first, and at most WORST_ROWS of them. "row" is an
  // index into this scale's "rows" and "char" the first character of the row with that drift.
  for (const WorstRow& worst : reader.worst) {
    json.begin_object();
    json.field("row", std::uint64_t{worst.row});
    json.field("char", std::uint64_t{worst.character});
    json.field("px", worst.px, D);
    // The em drift is NaN when the row's size is not a finite number above 0, as there is nothing
    // to divide by; the field is then left out.
    if (!std::isnan(worst.em)) json.field("em", worst.em, D + 3);
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

// One mode's object of a scale: its document, t2_drift's figures and every reader's summaries.
void mode_json(JsonWriter& json, const ModeResult& mode, const std::vector<std::string>& readers) {
  json.begin_object();
  json.field("mode", mode_name(mode.mode));
  json.field("document", "documents/" + mode.document);
  json.field("document_bytes", mode.document_bytes);
  json.field("font_bytes", mode.font_bytes);
  // Taken for free and pinned documents; a glyphs document has none.
  if (mode.t2_drift) {
    json.key("t2_drift");
    t2_drift_json(json, *mode.t2_drift);
  }
  json.key("readers");
  json.begin_array();
  for (std::size_t r = 0; r < mode.readers.size(); ++r) {
    // A result with no name at its index gets an empty name instead of a read past the end of the
    // list.
    reader_json(json, mode.readers[r], r < readers.size() ? std::string_view(readers[r]) : std::string_view());
  }
  json.end_array();
  json.end_object();
}

// Rows made per task, and tasks per batch: a scale's rows are made a batch at a time, the batch's
// tasks side by side, and handed on in order before the next batch is made.
constexpr std::size_t ROWS_PER_TASK = 256;
// Bounds the row text waiting for the sink to about 16 x 256 = 4096 rows, however many the scale
// has.
constexpr std::size_t TASKS_PER_BATCH = 16;

// Hands one scale's object to the sink: its head, then its rows a batch at a time. False as soon
// as the sink says so.
bool write_scale(const ScaleResult& scale, const std::vector<std::string>& readers, const JsonSink& sink) {
  JsonWriter head;
  head.begin_object();
  head.field("scale", scale.scale);
  head.key("modes");
  head.begin_array();
  for (const ModeResult& mode : scale.modes) mode_json(head, mode, readers);
  head.end_array();
  // Must stay the last field. Writing it as an empty array lets the writer place the comma, key
  // and brackets, and cutting the last two characters then leaves the text open at "rows":[ for
  // the rows to follow.
  head.key("rows");
  head.begin_array();
  head.end_array();
  head.end_object();
  // The head ends in "[]}": the rows go between the brackets.
  const std::string& head_text = head.text();
  if (!sink(std::string_view(head_text).substr(0, head_text.size() - 2))) return false;
  const std::size_t rows = scale.rows.size();
  // Rounded up: 600 rows give (600 + 255) / 256 = 3 tasks, of 256, 256 and 88 rows. No rows give
  // no tasks, and the array is closed at once.
  const std::size_t tasks = (rows + ROWS_PER_TASK - 1) / ROWS_PER_TASK;
  std::vector<std::string> made(std::min(tasks, TASKS_PER_BATCH));
  for (std::size_t first_task = 0; first_task < tasks; first_task += TASKS_PER_BATCH) {
    const std::size_t batch = std::min(TASKS_PER_BATCH, tasks - first_task);
    // Each task writes its own slot of `made`, so the tasks need no lock. The sink is called after
    // the batch, outside the tasks, which keeps the rows in order. A batch of one task does not
    // ask for threads.
    run_tasks(batch, batch > 1, [&](std::size_t t) {
      const std::size_t begin = (first_task + t) * ROWS_PER_TASK;
      const std::size_t end = std::min(rows, begin + ROWS_PER_TASK);
      JsonWriter json;
      // Some 8 bytes per number: the painter x of every character, and x and drift per mode.
      std::size_t characters = 0;
      for (std::size_t r = begin; r < end; ++r) {
        // An estimate for the reserve, without effect on the text: a row of 10 characters in 3
        // modes counts as 10 x (1 + 6) = 70 numbers.
        characters += scale.rows[r].painter_x.size() * (1 + 2 * scale.rows[r].modes.size());
      }
      json.reserve(characters * 8 + 1024);
      // An array of the task's rows, whose brackets are left out below.
      json.begin_array();
      for (std::size_t r = begin; r < end; ++r) row_json(json, scale.rows[r]);
      json.end_array();
      made[t] = json.take();
    });
    for (std::size_t t = 0; t < batch; ++t) {
      // Without its brackets, [{..},{..}] becomes {..},{..}, which can follow another task's rows
      // after a comma. Each task has at least one row, so the piece is not empty.
      const std::string_view rows_text = std::string_view(made[t]).substr(1, made[t].size() - 2);
      // The comma depends on the task's number within the scale, not within the batch: the second
      // batch starts at task 16 with t = 0 and still needs one before it.
      if ((first_task + t > 0 && !sink(",")) || !sink(rows_text)) return false;
    }
  }
  return sink("]}");
}

// How much a font drew: {"characters": 60123, "distinct": 220, "first": ["A", ...]}.
void font_use_json(JsonWriter& json, const FontUse& use) {
  json.begin_object();
  json.field("characters", use.characters);
  json.field("distinct", use.distinct);
  json.key("first");
  json.begin_array();
  // The first distinct characters in the order the labels use them. count_font_use stops
  // collecting at 12, so "distinct" can be larger than this list is long.
  for (const char32_t c : use.first) {
    std::string text;
    text_base::utf8::append(text, c);
    json.string(text);
  }
  json.end_array();
  json.end_object();
}

// The fonts of the run, in fallback order, each with what it drew.
void fonts_json(JsonWriter& json, const Exploration& exploration, const DriftJsonSettings& settings) {
  json.begin_array();
  // The settings pointer may be null; the list of fonts is then empty.
  const std::size_t count = settings.settings != nullptr ? settings.settings->fonts.size() : 0;
  for (std::size_t f = 0; f < count; ++f) {
    const FontData& font = settings.settings->fonts[f];
    json.begin_object();
    json.key("file");
    if (f >= settings.font_files.size() || settings.font_files[f].empty()) {
      json.null();
    } else {
      json.string(settings.font_files[f]);
    }
    json.field("face", std::uint64_t{font.source_face()});
    json.field("family", font.family());
    json.field("bytes", std::uint64_t{font.bytes().size()});
    json.key("drew");
    // font_use has the order of the font chain, one entry per font; a font without an entry is
    // written with an empty use.
    font_use_json(json, f < exploration.font_use.size() ? exploration.font_use[f] : FontUse{});
    json.end_object();
  }
  json.end_array();
}

// The verdict: the recommended export (null when none keeps every character within the
// tolerance), and per mode its largest document and per reader its figures.
void verdict_json(JsonWriter& json, const Verdict& verdict, const Exploration& exploration) {
  json.begin_object();
  json.field("tolerance", verdict.tolerance);
  json.field("sentence", verdict_sentence(verdict));
  json.key("recommended");
  // `recommended` and `closest` are indexes into verdict.modes, not modes themselves.
  if (verdict.recommended) {
    json.string(mode_name(verdict.modes[*verdict.recommended].mode));
  } else {
    json.null();
  }
  json.key("closest");
  if (verdict.closest) {
    json.string(mode_name(verdict.modes[*verdict.closest].mode));
  } else {
    json.null();
  }
  json.key("main_cause");
  if (verdict.main_cause) {
    // An index into the cause groups of a summary, where CAUSE_COUNT stands for the rows without a
    // cause.
    json.string(*verdict.main_cause < CAUSE_COUNT ? cause_name(CAUSES[*verdict.main_cause]) : NO_CAUSE_NAME);
  } else {
    json.null();
  }
  json.key("modes");
  json.begin_array();
  for (const ModeVerdict& mode : verdict.modes) {
    json.begin_object();
    json.field("mode", mode_name(mode.mode));
    json.field("document_bytes", mode.document_bytes);
    json.field("over_tolerance", mode.over);
    json.key("readers");
    json.begin_array();
    for (const ReaderVerdict& reader : mode.readers) {
      json.begin_object();
      json.field("reader", reader.reader);
      json.field("measured", reader.measured);
      json.field("p99", reader.p99, D);
      json.field("max", reader.max, D);
      json.field("over_tolerance", reader.over);
      if (reader.worst) {
        json.key("worst");
        json.begin_object();
        // The index is turned into the scale's factor and is not checked, so the verdict must have
        // been taken from this same exploration.
        json.field("scale", exploration.scales[reader.worst->scale].scale);
        json.field("row", std::uint64_t{reader.worst->row});
        json.field("char", std::uint64_t{reader.worst->character});
        json.end_object();
      }
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
}

// The settings object: what the run was asked.
void settings_json(JsonWriter& json, const Exploration& exploration, const DriftJsonSettings& settings) {
  json.begin_object();
  json.field("drawlist", settings.drawlist);
  json.field("labels", std::uint64_t{settings.labels});
  json.field("drawlist_labels", std::uint64_t{settings.drawlist_labels});
  // The smaller of the two is subtracted because the counts are unsigned: 100 labels with 80 from
  // the draw list give 20, while 50 with 80 give 0 instead of wrapping round.
  json.field("sample_labels", std::uint64_t{settings.labels - std::min(settings.labels, settings.drawlist_labels)});
  json.key("fonts");
  fonts_json(json, exploration, settings);
  json.key("no_font");
  font_use_json(json, exploration.no_font);
  json.field("embed", settings.settings != nullptr ? embed_name(settings.settings->embed) : std::string_view());
  json.key("scales");
  json.begin_array();
  for (const ScaleResult& scale : exploration.scales) json.number(scale.scale);
  json.end_array();
  json.key("modes");
  json.begin_array();
  // The modes come from the run's settings, which may be null; the scales and readers come from
  // the exploration and are written either way.
  if (settings.settings != nullptr) {
    for (const Pin mode : settings.settings->modes) json.string(mode_name(mode));
  }
  json.end_array();
  json.key("readers");
  json.begin_array();
  for (const std::string& reader : exploration.readers) json.string(reader);
  json.end_array();
  // Parallel to "readers": explore() adds one version per reader in the same order.
  json.key("reader_versions");
  json.begin_array();
  for (const std::string& version : exploration.reader_versions) json.string(version);
  json.end_array();
  json.key("causes");
  json.begin_array();
  for (const Cause cause : CAUSES) json.string(cause_name(cause));
  json.end_array();
  json.field("decimals", std::uint64_t{D});
  json.end_object();
}

// The labels that were not exported.
void not_exported_json(JsonWriter& json, const Exploration& exploration) {
  json.begin_array();
  for (const NotExported& label : exploration.not_exported) {
    json.begin_object();
    // An index into all the labels given to the run, counted before any were left out.
    json.field("label", std::uint64_t{label.label});
    json.key("operation");
    // SAMPLE_LABEL marks a label that has no draw list operation to point to.
    if (label.operation == SAMPLE_LABEL) {
      json.null();
    } else {
      json.number(std::uint64_t{label.operation});
    }
    json.field("text", label.text);
    // At least four hex digits, more when needed: 0x1 gives U+0001 and 0x1F600 gives U+1F600. The
    // cast hands fmt an integer, since it does not format char32_t in a char string.
    json.field("character", fmt::format("U+{:04X}", static_cast<std::uint32_t>(label.character)));
    json.end_object();
  }
  json.end_array();
}

}  // namespace

bool write_drift_json(const Exploration& exploration, const DriftJsonSettings& settings, const JsonSink& sink) {
  JsonWriter json;
  json.begin_object();
  json.field("format", DRIFT_JSON_FORMAT);
  json.key("verdict");
  // The verdict is worked out here from the exploration and the tolerance, so another tolerance
  // needs no new run.
  verdict_json(json, verdict(exploration, settings.tolerance), exploration);
  json.key("settings");
  settings_json(json, exploration, settings);
  json.key("not_exported");
  not_exported_json(json, exploration);
  // Must stay the last field, for the same reason as "rows" in write_scale: the cut below relies
  // on the text ending with this empty array and the closing brace.
  json.key("scales");
  json.begin_array();
  json.end_array();
  json.end_object();
  // The head ends in "[]}": the scales go between the brackets.
  const std::string& head = json.text();
  if (!sink(std::string_view(head).substr(0, head.size() - 2))) return false;
  for (std::size_t s = 0; s < exploration.scales.size(); ++s) {
    if ((s > 0 && !sink(",")) || !write_scale(exploration.scales[s], exploration.readers, sink)) return false;
  }
  return sink("]}");
}

// Holds the whole text in memory, unlike write_drift_json with a sink that passes the pieces on.
// The sink here accepts every piece, so the returned bool has nothing to tell.
std::string drift_json(const Exploration& exploration, const DriftJsonSettings& settings) {
  std::string out;
  write_drift_json(exploration, settings, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

}  // namespace text_export_spike
