/*
 * Turns an Exploration and the settings it ran with into one JSON document. Small helpers each
 * append one object or array to the JsonWriter they are given, so their calls have to come in
 * document order and leave every bracket they open closed. Each scale is built by scale_json in a
 * writer of its own, which lets the scales be written concurrently. drift_json_pieces writes the
 * settings around an empty scales array, then returns the head, the scale objects and the closing
 * brackets as separate strings. drift_json joins those strings for callers that want a single one.
 */
#include "text_export_spike/explore_json.hpp"

#include "tasks.hpp"
#include "text_export_spike/json_writer.hpp"

namespace text_export_spike {
namespace {

// Decimals of the pixel values. Finer values are written with D plus an offset, and D itself goes
// into the settings as "decimals", so a change here also changes what the document states about
// itself.
constexpr int D = DRIFT_JSON_DECIMALS;

void stats(JsonWriter& json, const DriftStats& s) {
  json.begin_object();
  json.key("mean");
  json.number(s.mean, D);
  json.key("p50");
  json.number(s.p50, D);
  json.key("p90");
  json.number(s.p90, D);
  json.key("p99");
  json.number(s.p99, D);
  json.key("max");
  json.number(s.max, D);
  json.end_object();
}

// The em statistics get three more decimals: a drift of 0.001 px is 0.0001 em at 10 px.
void em_stats(JsonWriter& json, const DriftStats& s) {
  json.begin_object();
  json.key("mean");
  json.number(s.mean, D + 3);
  json.key("p50");
  json.number(s.p50, D + 3);
  json.key("p90");
  json.number(s.p90, D + 3);
  json.key("p99");
  json.number(s.p99, D + 3);
  json.key("max");
  json.number(s.max, D + 3);
  json.end_object();
}

// with_rows_with is true just for the entries of real causes. The overall summary and the entry
// without a cause leave "rows_with" out, so a consumer must treat that key as optional.
void summary(JsonWriter& json, const Summary& s, bool with_rows_with) {
  json.begin_object();
  json.key("rows");
  json.number(s.rows);
  if (with_rows_with) {
    json.key("rows_with");
    json.number(s.rows_with);
  }
  json.key("characters");
  json.number(s.characters);
  json.key("measured");
  json.number(s.measured);
  json.key("cluster_later");
  json.number(s.cluster_later);
  json.key("not_drawn");
  json.number(s.not_drawn);
  json.key("px");
  stats(json, s.px);
  json.key("em");
  em_stats(json, s.em);
  json.end_object();
}

void floats(JsonWriter& json, const std::vector<float>& values) { json.numbers(values, D); }

// The indexes of the characters in `state`, omitted when there are none.
void indexes_in_state(JsonWriter& json, std::string_view key, const std::vector<CharState>& states, CharState state) {
  // The key is written at the first match, as a key cannot be taken back once it is in the writer.
  // Matches at characters 2 and 5 give [2,5]; without a match neither key nor brackets appear,
  // which is why the array is closed only if it was opened.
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

// Modes and readers carry no names here. They are linked by position: explore fills row.modes in
// the order of settings.modes and each mode's readers in the order of exploration.readers, so
// skipping an entry would shift the meaning of those after it.
void row_json(JsonWriter& json, const ExploreRow& row) {
  json.begin_object();
  json.key("text");
  json.string(row.text);
  json.key("size");
  json.number(row.size);
  json.key("painter_x");
  floats(json, row.painter_x);
  json.key("painter_end");
  json.number(row.painter_end, D);
  json.key("modes");
  json.begin_array();
  for (const ExploreRow::Mode& mode : row.modes) {
    json.begin_object();
    json.key("causes");
    json.begin_array();
    for (const Cause cause : CAUSES) {
      // Tested in the order of CAUSES, so the names come out in the same order as in the settings'
      // list of causes, and a row without a cause gets an empty array.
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
      json.key("end");
      json.number(measured.placed.end, D);
      // These indexes count from 0 in the row's characters, the same positions that painter_x and
      // x use.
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

// One scale's object.
std::string scale_json(const ScaleResult& scale, const std::vector<std::string>& readers) {
  JsonWriter json;
  // Some 8 bytes per number: the painter x of every character, and x and drift per mode.
  std::size_t characters = 0;
  // A row of 10 characters in 2 modes counts 10 * (1 + 2 * 2) = 50 numbers, or 400 bytes. One
  // reader per mode is assumed, so this is an estimate and not an upper bound; the added 64 KiB
  // leaves room for keys and summaries.
  for (const ExploreRow& row : scale.rows) characters += row.painter_x.size() * (1 + 2 * row.modes.size());
  json.reserve(characters * 8 + (1 << 16));
  json.begin_object();
  json.key("scale");
  json.number(scale.scale);
  json.key("modes");
  json.begin_array();
  for (const ModeResult& mode : scale.modes) {
    json.begin_object();
    json.key("mode");
    json.string(mode_name(mode.mode));
    json.key("document");
    json.string("documents/" + mode.document);
    json.key("document_bytes");
    json.number(mode.document_bytes);
    // Optional: explore does not set t2_drift itself, and without a value the whole key is left
    // out instead of being written as null.
    if (mode.t2_drift) {
      const DriftSummary& t = *mode.t2_drift;
      json.key("t2_drift");
      json.begin_object();
      json.key("rows");
      json.number(std::uint64_t{t.rows});
      json.key("glyphs");
      json.number(t.glyphs);
      json.key("max_px");
      json.number(t.max_drift, D);
      json.key("max_em");
      json.number(t.max_drift_em, D + 1);
      json.key("mean_px");
      json.number(t.mean(), D + 1);
      json.key("ligature_clusters");
      json.number(t.ligature_clusters);
      json.key("unmatched_rows");
      json.number(t.unmatched_rows);
      json.end_object();
    }
    json.key("readers");
    json.begin_array();
    for (std::size_t r = 0; r < mode.readers.size(); ++r) {
      const ReaderSummary& reader = mode.readers[r];
      json.begin_object();
      json.key("reader");
      // A summary beyond the list of names still gets its object, with an empty name, so the
      // positions of the readers stay intact.
      json.string(r < readers.size() ? readers[r] : std::string());
      json.key("overall");
      summary(json, reader.overall, false);
      json.key("by_cause");
      json.begin_object();
      for (std::size_t c = 0; c < reader.by_cause.size(); ++c) {
        // Entries follow the order of CAUSES, and one at CAUSE_COUNT or beyond holds the rows
        // without a cause. More than one such entry would repeat the same key within the object.
        json.key(c < CAUSE_COUNT ? cause_name(CAUSES[c]) : NO_CAUSE_NAME);
        summary(json, reader.by_cause[c], c < CAUSE_COUNT);
      }
      json.end_object();
      if (reader.against_svg_reader) {
        json.key("against_svg_reader");
        json.begin_object();
        json.key("characters");
        json.number(reader.against_svg_reader->characters);
        json.key("px");
        stats(json, reader.against_svg_reader->px);
        json.end_object();
      }
      json.key("worst");
      json.begin_array();
      for (const WorstRow& worst : reader.worst) {
        json.begin_object();
        json.key("row");
        json.number(std::uint64_t{worst.row});
        json.key("char");
        json.number(std::uint64_t{worst.character});
        json.key("px");
        json.number(worst.px, D);
        json.key("em");
        json.number(worst.em, D + 3);
        json.end_object();
      }
      json.end_array();
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.key("rows");
  json.begin_array();
  for (const ExploreRow& row : scale.rows) row_json(json, row);
  json.end_array();
  json.end_object();
  return json.take();
}

}  // namespace

// The pieces form valid JSON only when joined in order with nothing between them. A caller can
// write them out one by one and so avoid holding a second copy of the text. settings.font and
// settings.explore may be null; the family is then empty and the bytes 0, or the list of modes is
// empty.
std::vector<std::string> drift_json_pieces(const Exploration& exploration, const DriftJsonSettings& settings) {
  JsonWriter json;
  json.begin_object();
  json.key("format");
  json.string(DRIFT_JSON_FORMAT);

  json.key("settings");
  json.begin_object();
  json.key("drawlist");
  json.string(settings.drawlist);
  json.key("labels");
  json.number(std::uint64_t{settings.labels});
  json.key("font");
  json.begin_object();
  json.key("file");
  if (settings.font_file.empty()) {
    json.null();
  } else {
    json.string(settings.font_file);
  }
  json.key("family");
  json.string(settings.font != nullptr ? settings.font->family() : std::string());
  json.key("bytes");
  json.number(std::uint64_t{settings.font != nullptr ? settings.font->bytes().size() : 0});
  json.end_object();
  json.key("scales");
  json.begin_array();
  for (const ScaleResult& scale : exploration.scales) json.number(scale.scale);
  json.end_array();
  json.key("modes");
  json.begin_array();
  if (settings.explore != nullptr) {
    for (const Pin mode : settings.explore->modes) json.string(mode_name(mode));
  }
  json.end_array();
  json.key("readers");
  json.begin_array();
  for (const std::string& reader : exploration.readers) json.string(reader);
  json.end_array();
  json.key("reader_versions");
  json.begin_array();
  for (const std::string& version : exploration.reader_versions) json.string(version);
  json.end_array();
  json.key("causes");
  json.begin_array();
  for (const Cause cause : CAUSES) json.string(cause_name(cause));
  json.end_array();
  json.key("decimals");
  json.number(std::uint64_t{D});
  json.end_object();

  // This must stay the last key of the outer object: the head is cut two characters before its
  // end, and anything written after the array would put that cut in the wrong place.
  json.key("scales");
  json.begin_array();
  // The scales' objects are written side by side, then put in order.
  std::vector<std::string> scales(exploration.scales.size());
  // Each task writes only its own slot of a vector that is already at full size, and the
  // exploration is just read, so the tasks need no lock and their finishing order does not matter.
  run_tasks(scales.size(), true,
            [&](std::size_t s) { scales[s] = scale_json(exploration.scales[s], exploration.readers); });
  json.end_array();
  json.end_object();
  std::string head = json.take();
  // head ends in "[]}": the scales go between the brackets.
  std::vector<std::string> pieces;
  // Two scales give head, object, comma, object and tail: 5 pieces, or 2 * 2 + 1. Without scales
  // only head and tail remain, which join to an empty array, so the reserve covers both cases.
  pieces.reserve(2 * scales.size() + 2);
  pieces.push_back(head.substr(0, head.size() - 2));
  for (std::size_t s = 0; s < scales.size(); ++s) {
    if (s > 0) pieces.emplace_back(",");
    pieces.push_back(std::move(scales[s]));
  }
  pieces.emplace_back("]}");
  return pieces;
}

// The sizes are summed first so that the result is allocated once. The pieces live until the
// return, so the text is held twice for a while; drift_json_pieces avoids that.
std::string drift_json(const Exploration& exploration, const DriftJsonSettings& settings) {
  std::vector<std::string> pieces = drift_json_pieces(exploration, settings);
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const std::string& piece : pieces) out += piece;
  return out;
}

}  // namespace text_export_spike
