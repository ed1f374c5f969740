// The report page, index.html, as a browser shows it: t2_explore runs the world list with Chromium
// as a further reader, and the page is opened in headless Chromium with the same one-font setup as
// the browser check; everything is checked from the page's document, against drift.json (the
// detail of a row the page does not hold comes from its file in detail/ beside it). Small pages
// of hand-made runs check what the world page cannot show: hostile labels, 32 scales, exact
// halves, four readers in a narrow window, a wide font.
// Screenshots of parts of the page are kept under the build folder (artefacts/report_*.png).

#include <gtest/gtest.h>

#include <simdjson.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "browser_driver/engine.hpp"
#include "browser_driver/font_setup.hpp"
#include "browser_driver/process.hpp"
#include "browser_driver/temp_dir.hpp"
#include "given_reader.hpp"
#include "program_run.hpp"
#include "quillfern_paint/font.hpp"
#include "text_export_explorer/explore_run.hpp"
#include "text_export_report_page/report_page.hpp"

namespace {

namespace fs = std::filesystem;
namespace bd = browser_driver;

// A headless Chromium whose only font is the embedded Roboto, as in the browser check.
struct Browser {
  std::optional<bd::FontSetup> fonts;
  std::unique_ptr<bd::Engine> engine;
  std::string problem;  // why there is none
};

Browser start_browser() {
  Browser out;
  if (!bd::find_program("chromium")) {
    out.problem = "chromium is not installed (scripts/setup.sh)";
    return out;
  }
  bd::Result<bd::FontSetup> fonts = bd::FontSetup::create(quillfern_paint::ROBOTO, bd::Hinting::None);
  if (!fonts) {
    out.problem = fonts.diagnostic().message;
    return out;
  }
  out.fonts.emplace(std::move(*fonts));
  bd::LaunchOptions options;
  options.environment = out.fonts->environment();
  bd::Result<std::unique_ptr<bd::Engine>> engine = bd::launch(options);
  if (!engine) {
    out.problem = engine.diagnostic().message;
    return out;
  }
  out.engine = std::move(*engine);
  return out;
}

// One world run and one browser with the page open, shared by the tests.
struct Opened {
  std::optional<bd::TempDir> dir;
  Browser browser;
  bd::Engine* engine = nullptr;
  std::string drift_json;
  std::string problem;  // why there is no page
};

Opened& opened() {
  static Opened o = [] {
    Opened out;
    out.browser = start_browser();
    if (!out.browser.problem.empty()) {
      out.problem = out.browser.problem;
      return out;
    }
    out.engine = out.browser.engine.get();
    out.dir.emplace(test_support::temp_dir("report-page-test-"));
    const fs::path run = out.dir->path() / "out";
    // From the repository's top, so that the page names the draw list as a reader of the
    // repository would.
    const test_support::Outcome explored = test_support::run_program(
        T2_EXPLORE,
        {"--drawlist", "tools/tessellation-bench/drawlist_world.json", "--browsers", "chromium", "--out", run.string()},
        {.directory = QF_SOURCE_DIR});
    if (explored.status != 0) {
      out.problem = "t2_explore failed: " + explored.out + explored.err;
      return out;
    }
    out.drift_json = test_support::read_file(run / "drift.json");
    if (const bd::Status page = out.engine->open(run / "index.html"); !page) out.problem = page.diagnostic().message;
    return out;
  }();
  return o;
}

#define OPEN_PAGE()                                               \
  Opened& page = opened();                                        \
  ASSERT_TRUE(page.problem.empty()) << page.problem;              \
  simdjson::dom::parser drift_parser;                             \
  [[maybe_unused]] const simdjson::dom::element drift = drift_parser.parse(page.drift_json)

// Runs a script in the page (the world page unless told) and parses its JSON text.
simdjson::dom::element page_json(simdjson::dom::parser& parser, const std::string& script, bd::Engine* engine = nullptr) {
  const bd::Result<std::string> text = (engine != nullptr ? engine : opened().engine)->evaluate(script);
  EXPECT_TRUE(text.ok()) << text.diagnostic().message;
  simdjson::dom::element out;
  EXPECT_EQ(parser.parse(text.ok() ? *text : std::string("null")).get(out), simdjson::SUCCESS) << *text;
  return out;
}

std::string str(simdjson::dom::element e) { return std::string(std::string_view(e.get_string())); }

// A drift as the page shows it (and drift.json writes it): three decimals, "–" for null.
std::string px3(simdjson::dom::element e) {
  if (e.is_null()) return "–";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", double(e));
  return text;
}

// The start of a page script that waits until the page's first views are on the screen and every
// worst row is drawn (the first few are drawn at once, the others a few at a time after).
#define WHEN_DRAWN                                                                               \
  "while (!document.body.dataset.shownMs || document.getElementById('worst').dataset.complete " \
  "!== 'true') await new Promise(r => setTimeout(r, 20));\n"

// The page loads, runs its script and draws its first views: the worst rows and the table. How
// soon is a speed goal, timed by bench/report_page_load.sh, not by this test.
TEST(ReportPage, LoadsAndDrawsItsFirstViews) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto t = page_json(parser, "(async () => {" WHEN_DRAWN R"JS(
    return JSON.stringify({worst: document.querySelectorAll('#worst .worst-row svg.overlay').length,
                           rows: document.querySelectorAll('#rows-spacer .vrow').length,
                           count: document.getElementById('rows-count').textContent});
  })())JS");
  EXPECT_EQ(uint64_t(t["worst"]), 50u);
  EXPECT_GT(uint64_t(t["rows"]), 10u);
  EXPECT_NE(str(t["count"]).find(" rows"), std::string::npos);
}

TEST(ReportPage, TheSummaryShowsDriftJsonsFigures) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto rows = page_json(parser,
                              "JSON.stringify([...document.querySelectorAll('#summary tbody tr')].map(tr => ({key: "
                              "[tr.dataset.scale, tr.dataset.mode, tr.dataset.reader].join(' '), cells: "
                              "Object.fromEntries([...tr.querySelectorAll('td[data-key]')].map(td => [td.dataset.key, "
                              "td.textContent]))})))");
  std::map<std::string, simdjson::dom::object> shown;
  for (const auto row : rows.get_array()) shown[str(row["key"])] = row["cells"].get_object();
  std::size_t checked = 0;
  for (const auto scale : drift["scales"].get_array()) {
    char scale_text[16];
    std::snprintf(scale_text, sizeof scale_text, "%g", double(scale["scale"]));
    for (const auto mode : scale["modes"].get_array()) {
      for (const auto reader : mode["readers"].get_array()) {
        const std::string key = std::string(scale_text) + " " + str(mode["mode"]) + " " + str(reader["reader"]);
        ASSERT_EQ(shown.count(key), 1u) << key;
        const auto cells = shown[key];
        const auto overall = reader["overall"];
        EXPECT_EQ(str(cells["rows"]), std::to_string(uint64_t(overall["rows"]))) << key;
        EXPECT_EQ(str(cells["measured"]), std::to_string(uint64_t(overall["measured"]))) << key;
        for (const char* stat : {"mean", "p90", "p99", "max"}) {
          EXPECT_EQ(str(cells[stat]), px3(overall["px"][stat])) << key << " " << stat;
        }
        char megabytes[32];
        std::snprintf(megabytes, sizeof megabytes, "%.2f MB", double(uint64_t(mode["document_bytes"])) / 1e6);
        EXPECT_EQ(str(cells["document_bytes"]), megabytes) << key;
        const auto against = reader["against_svg_reader"];
        if (!against.error()) {
          EXPECT_EQ(str(cells["apart"]), px3(against["px"]["mean"]) + " / " + px3(against["px"]["max"])) << key;
        }
        const auto t2 = mode["t2_drift"];
        if (!t2.error() && str(reader["reader"]) == "svg_reader") {
          char mean[32];
          std::snprintf(mean, sizeof mean, "%.4f", double(t2["mean_px"]));
          EXPECT_EQ(str(cells["t2_glyphs"]), std::to_string(uint64_t(t2["glyphs"]))) << key;
          EXPECT_EQ(str(cells["t2_mean"]), mean) << key;
          EXPECT_EQ(str(cells["t2_max"]), px3(t2["max_px"])) << key;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(shown.size(), 3u * 3u * 2u);  // scales x modes x readers
  EXPECT_EQ(checked, 6u);                 // t2_drift's figures: free and pinned at every scale
}

// A page script's expression: what is wrong with the charts' labels, as a list of words: a text
// that reaches out of its chart (the chart would cut it) or over another text.
constexpr const char* CHART_LABEL_PROBLEMS = R"JS((() => {
  const problems = [];
  for (const svg of document.querySelectorAll('svg.chart')) {
    const box = svg.getBoundingClientRect();
    const texts = [...svg.querySelectorAll('text')].map(t => ({t: t.textContent, r: t.getBoundingClientRect()}));
    for (const {t, r} of texts) {
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) {
        problems.push(`cut: "${t}" at ${r.left.toFixed(1)}..${r.right.toFixed(1)} in ${box.left.toFixed(1)}..${box.right.toFixed(1)}`);
      }
    }
    for (let i = 0; i < texts.length; ++i) {
      for (let j = i + 1; j < texts.length; ++j) {
        const a = texts[i].r, b = texts[j].r;
        if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5) {
          problems.push(`overlap: "${texts[i].t}" and "${texts[j].t}"`);
        }
      }
    }
  }
  return problems;
})())JS";

TEST(ReportPage, EveryScaleAndModeHasItsHistogramAndCauseChart) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto figures = page_json(
      parser,
      "JSON.stringify([...document.querySelectorAll('figure.scale-mode')].map(f => ({key: f.dataset.scale + ' ' + "
      "f.dataset.mode, histogram: [...f.querySelectorAll('svg.bars rect.bar')].filter(r => r.getBBox().height > 0)"
      ".map(r => r.dataset.series), causes: [...f.querySelectorAll('svg.shares rect.bar')].filter(r => "
      "r.getBBox().width > 0).length, axes: f.querySelectorAll('svg.chart line').length, legend: "
      "f.querySelectorAll('svg.chart rect.swatch').length})))");
  simdjson::dom::parser problems_parser;
  const auto problems = page_json(problems_parser, std::string("JSON.stringify(") + CHART_LABEL_PROBLEMS + ")");
  for (const auto problem : problems.get_array()) ADD_FAILURE() << str(problem);
  std::set<std::string> keys;
  for (const auto f : figures.get_array()) {
    const std::string key = str(f["key"]);
    keys.insert(key);
    std::set<std::string> series;
    for (const auto s : f["histogram"].get_array()) series.insert(str(s));
    EXPECT_EQ(series, (std::set<std::string>{"svg_reader", "chromium"})) << key << ": every reader has bars";
    EXPECT_GT(int64_t(f["causes"]), 0) << key;
    EXPECT_GT(int64_t(f["axes"]), 10) << key;
    EXPECT_EQ(int64_t(f["legend"]), 2 + 6) << key << ": two readers, six drift bands";
  }
  std::set<std::string> expected;
  for (const auto scale : drift["scales"].get_array()) {
    char scale_text[16];
    std::snprintf(scale_text, sizeof scale_text, "%g", double(scale["scale"]));
    for (const auto mode : scale["modes"].get_array()) expected.insert(std::string(scale_text) + " " + str(mode["mode"]));
  }
  EXPECT_EQ(keys, expected);
}

TEST(ReportPage, TheWorstRowsAreDrawnWithOneKindOfMarkPerReader) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto worst = page_json(
      parser,
      "(async () => {" WHEN_DRAWN "return JSON.stringify({titles: [...document.querySelectorAll('#worst .worst-row h3')]"
      ".map(h => h.textContent), "
      "overlays: [...document.querySelectorAll('#worst svg.overlay')].map(svg => ({boxes: "
      "svg.querySelectorAll('rect.pbox').length, text: svg.querySelector('text.ptext').textContent, notdef: "
      "svg.querySelectorAll('rect.notdef').length, marks: "
      "[...svg.querySelectorAll('g.marks')].map(g => ({reader: g.dataset.reader, mark: g.dataset.mark, shapes: "
      "g.querySelectorAll('path, circle, rect').length}))})), tables: document.querySelectorAll('#worst "
      "table.chars').length})})()");
  const auto titles = worst["titles"].get_array();
  ASSERT_EQ(titles.size(), 50u);
  EXPECT_EQ(worst["overlays"].get_array().size(), 50u);
  EXPECT_EQ(uint64_t(worst["tables"]), 50u);
  // The first is drift.json's worst row of scale 1, mode free, by the SVG reader.
  const auto first_worst = drift["scales"].at(0)["modes"].at(0)["readers"].at(0)["worst"].at(0);
  const auto row = drift["scales"].at(0)["rows"].at(uint64_t(first_worst["row"]));
  const std::string title = str(titles.at(0));
  EXPECT_EQ(title.rfind("#1 · " + px3(first_worst["px"]) + " px · " + str(row["text"]), 0), 0u) << title;

  for (const auto overlay : worst["overlays"].get_array()) {
    std::vector<std::string> readers;
    std::set<std::string> kinds;
    for (const auto m : overlay["marks"].get_array()) {
      readers.push_back(str(m["reader"]));
      kinds.insert(str(m["mark"]));
    }
    EXPECT_EQ(readers, (std::vector<std::string>{"svg_reader", "chromium"}));
    EXPECT_EQ(kinds.size(), 2u) << "one kind of mark per reader";
    EXPECT_GT(uint64_t(overlay["boxes"]), 0u);
  }
  // The worst row is Arabic, which the embedded font lacks: the painter drew replacement glyphs, and
  // the page draws a box for each, its text holding only the characters the font has (its space).
  const auto first = worst["overlays"].at(0);
  const std::string text = str(row["text"]);
  const auto scalars = [](const std::string& s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  EXPECT_EQ(str(first["text"]), " ");
  EXPECT_EQ(uint64_t(first["notdef"]), scalars(text) - 1);
  for (const auto m : first["marks"].get_array()) EXPECT_GT(uint64_t(m["shapes"]), 0u) << str(m["reader"]);
}

TEST(ReportPage, SortingAndFilteringChangeTheTableWhichDrawsOnlyWhatIsInView) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto t = page_json(parser, R"JS((async () => {
    const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    const view = () => [...document.querySelectorAll('#rows-spacer .vrow')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map(r => ({text: r.querySelector('.c-text').textContent, causes: r.querySelector('.c-causes').textContent,
                  drift: r.querySelector('.c-r').textContent, top: parseFloat(r.style.top)}));
    const count = () => document.getElementById('rows-count').textContent;
    const out = {byDrift: view(), count: count()};
    const rows = document.getElementById('rows');
    rows.scrollTop = 24000;
    await frame();
    out.scrolled = view();
    document.querySelector('#rows-head [data-sort="text"]').click();
    out.byText = view();
    const text = document.getElementById('filter-text');
    text.value = 'SEA';
    text.dispatchEvent(new Event('input'));
    out.filtered = view();
    out.filteredCount = count();
    text.value = '';
    text.dispatchEvent(new Event('input'));
    const cause = document.getElementById('filter-cause');
    cause.value = '0';
    cause.dispatchEvent(new Event('change'));
    out.missing = view();
    out.missingCount = count();
    cause.value = '-1';
    cause.dispatchEvent(new Event('change'));
    return JSON.stringify(out);
  })())JS");
  // All rows of every scale and mode are in the table, only some 20 of them in the document.
  std::size_t entries = 0, sea = 0, missing = 0;
  for (const auto scale : drift["scales"].get_array()) {
    const std::size_t modes = scale["modes"].get_array().size();
    for (const auto row : scale["rows"].get_array()) {
      entries += modes;
      std::string text = str(row["text"]);
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      sea += text.find("sea") != std::string::npos ? modes : 0;
      for (const auto mode : row["modes"].get_array()) {
        for (const auto c : mode["causes"].get_array()) missing += str(c) == "missing" ? 1 : 0;
      }
    }
  }
  const auto with_commas = [](std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out;
  };
  EXPECT_EQ(str(t["count"]), with_commas(entries) + " of " + with_commas(entries) + " rows");
  const auto by_drift = t["byDrift"].get_array();
  EXPECT_GT(by_drift.size(), 10u);
  EXPECT_LT(by_drift.size(), 40u);
  double before = 1e9;
  for (const auto r : by_drift) {
    EXPECT_LE(std::stod(str(r["drift"])), before) << "largest drift first";
    before = std::stod(str(r["drift"]));
  }
  // Scrolled: the rows in view are those around the new position, no others.
  const auto scrolled = t["scrolled"].get_array();
  ASSERT_GT(scrolled.size(), 0u);
  EXPECT_NEAR(double(scrolled.at(0)["top"]), 24000.0, 48.0);
  EXPECT_LT(scrolled.size(), 40u);
  // Sorted by text, a-z: other rows first.
  EXPECT_NE(str(t["byText"].at(0)["text"]), str(by_drift.at(0)["text"]));
  // Filtered by text and by cause: only matching rows, and as many as drift.json has.
  ASSERT_GT(sea, 0u);
  EXPECT_EQ(str(t["filteredCount"]), with_commas(sea) + " of " + with_commas(entries) + " rows");
  for (const auto r : t["filtered"].get_array()) {
    std::string text = str(r["text"]);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(text.find("sea"), std::string::npos) << text;
  }
  EXPECT_EQ(str(t["missingCount"]), with_commas(missing) + " of " + with_commas(entries) + " rows");
  for (const auto r : t["missing"].get_array()) EXPECT_NE(str(r["causes"]).find("missing"), std::string::npos);
}

// A row that is not among any worst rows: its detail is not in the page but in a detail file
// beside it, which the page loads when the row is opened; what it then shows is drift.json's.
TEST(ReportPage, ARowNotAmongTheWorstGetsItsDetailFromBesideThePage) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto t = page_json(parser, "(async () => {" WHEN_DRAWN R"JS(
    const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    const files = () => [...document.scripts].map(s => s.getAttribute('src')).filter(Boolean);
    const before = files();
    const rows = document.getElementById('rows');
    rows.scrollTop = Math.floor(rows.scrollHeight / 2 / 24) * 24;
    await frame();
    const row = document.querySelectorAll('#rows-spacer .vrow')[2];
    const loading = [];
    const observer = new MutationObserver(() => loading.push(document.querySelector('#compare p')?.textContent ?? ''));
    observer.observe(document.getElementById('compare'), {childList: true});
    row.click();
    for (let i = 0; i < 500 && !document.querySelector('#compare svg.overlay'); ++i) await new Promise(r => setTimeout(r, 20));
    observer.disconnect();
    const out = {before, after: files(), loading, scale: +row.dataset.scale, row: +row.dataset.row,
                 text: row.querySelector('.c-text').textContent, title: document.querySelector('#compare h3 bdi')?.textContent,
                 overlays: [...document.querySelectorAll('#compare svg.overlay')].map(o => [+o.dataset.scale, +o.dataset.mode, +o.dataset.row]),
                 cells: [...document.querySelectorAll('#compare table.chars')].map(table => [...table.rows].slice(1).map(
                   tr => [...tr.cells].slice(1).map(td => td.textContent)))};
    rows.scrollTop = 0;
    window.scrollTo(0, 0);
    return JSON.stringify(out);
  })())JS");
  EXPECT_EQ(t["before"].get_array().size(), 0u) << "the page loads no detail file before a row is opened";
  ASSERT_EQ(t["after"].get_array().size(), 1u);
  EXPECT_EQ(str(t["after"].at(0)).rfind("detail/" + std::to_string(uint64_t(t["scale"])) + "-", 0), 0u) << str(t["after"].at(0));
  EXPECT_TRUE(fs::is_regular_file(page.dir->path() / "out" / str(t["after"].at(0))));
  ASSERT_GE(t["loading"].get_array().size(), 1u);
  EXPECT_NE(str(t["loading"].at(0)).find("Loading"), std::string::npos) << "it says that it loads";
  EXPECT_EQ(str(t["title"]), str(t["text"]));
  // Every mode's overlay and drifts are the row's, as drift.json has them.
  const uint64_t s = uint64_t(t["scale"]), r = uint64_t(t["row"]);
  const auto row = drift["scales"].at(s)["rows"].at(r);
  EXPECT_EQ(str(row["text"]), str(t["text"]));
  const auto modes = row["modes"].get_array();
  ASSERT_EQ(t["overlays"].get_array().size(), modes.size());
  ASSERT_EQ(t["cells"].get_array().size(), modes.size());
  for (std::size_t m = 0; m < modes.size(); ++m) {
    EXPECT_EQ(uint64_t(t["overlays"].at(m).at(0)), s);
    EXPECT_EQ(uint64_t(t["overlays"].at(m).at(1)), m);
    EXPECT_EQ(uint64_t(t["overlays"].at(m).at(2)), r);
    const auto readers = modes.at(m)["readers"].get_array();
    ASSERT_EQ(t["cells"].at(m).get_array().size(), readers.size());
    for (std::size_t k = 0; k < readers.size(); ++k) {
      const auto reader = readers.at(k);
      std::set<uint64_t> later;
      if (const auto l = reader["later"]; !l.error()) {
        for (const auto i : l.get_array()) later.insert(uint64_t(i));
      }
      std::vector<std::string> expected;
      uint64_t i = 0;
      for (const auto d : reader["drift"].get_array()) {
        expected.push_back(d.is_null() ? (later.count(i) ? "·" : "–") : px3(d));
        ++i;
      }
      std::vector<std::string> shown;
      for (const auto c : t["cells"].at(m).at(k).get_array()) shown.push_back(str(c));
      EXPECT_EQ(shown, expected) << "mode " << m << ", reader " << k;
    }
  }
}

// The table's headings sort from the keyboard (Enter, Space), its rows are reached with the arrow
// keys and open with Enter, which takes the focus to the row under every mode.
TEST(ReportPage, TheKeyboardSortsTheTableAndOpensItsRows) {
  OPEN_PAGE();
  simdjson::dom::parser parser;
  const auto t = page_json(parser, "(async () => {" WHEN_DRAWN R"JS(
    const head = (k) => document.querySelector(`#rows-head [data-sort="${k}"]`);
    const key = (element, k) => element.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true, cancelable: true}));
    const view = () => [...document.querySelectorAll('#rows-spacer .vrow')].sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
    const out = {roles: [document.getElementById('rows').getAttribute('role'), head('size').getAttribute('role'),
                         view()[0].getAttribute('role')]};
    head('size').focus();
    out.headingFocused = document.activeElement === head('size');
    key(head('size'), 'Enter');
    out.afterEnter = [head('size').getAttribute('aria-sort'), head('r0').getAttribute('aria-sort')];
    out.stillFocused = document.activeElement === head('size');
    key(head('size'), ' ');
    out.afterSpace = head('size').getAttribute('aria-sort');
    out.sizes = view().map(r => +r.querySelector('.c-size').textContent);
    const first = document.querySelector('#rows-spacer .vrow[tabindex="0"]');
    out.firstIndex = first.dataset.index;
    first.focus();
    key(first, 'ArrowDown');
    key(document.activeElement, 'ArrowDown');
    key(document.activeElement, 'ArrowUp');
    key(document.activeElement, 'ArrowDown');
    out.focusedIndex = document.activeElement.dataset.index;
    const chosen = document.activeElement;
    out.text = chosen.querySelector('.c-text').textContent;
    key(chosen, 'End');
    out.endIndex = document.activeElement.dataset.index;
    out.rowCount = document.getElementById('rows').getAttribute('aria-rowcount');
    key(document.activeElement, 'Home');
    key(document.activeElement, 'ArrowDown');
    key(document.activeElement, 'ArrowDown');
    key(document.activeElement, 'Enter');
    for (let i = 0; i < 500 && !document.querySelector('#compare svg.overlay'); ++i) await new Promise(r => setTimeout(r, 20));
    out.opened = document.querySelector('#compare h3 bdi')?.textContent;
    out.compareFocused = document.activeElement === document.querySelector('#compare h3');
    head('r0').click();  // the table as it was: by the first reader's drift, largest first
    out.restored = head('r0').getAttribute('aria-sort');
    window.scrollTo(0, 0);
    return JSON.stringify(out);
  })())JS");
  EXPECT_EQ(str(t["roles"].at(0)), "table");
  EXPECT_EQ(str(t["roles"].at(1)), "columnheader");
  EXPECT_EQ(str(t["roles"].at(2)), "row");
  EXPECT_TRUE(bool(t["headingFocused"]));
  EXPECT_EQ(str(t["afterEnter"].at(0)), "descending");
  EXPECT_EQ(str(t["afterEnter"].at(1)), "none");
  EXPECT_TRUE(bool(t["stillFocused"]));
  EXPECT_EQ(str(t["afterSpace"]), "ascending");
  std::vector<double> sizes;
  for (const auto v : t["sizes"].get_array()) sizes.push_back(double(v));
  ASSERT_GT(sizes.size(), 10u);
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
  EXPECT_EQ(str(t["firstIndex"]), "0");
  EXPECT_EQ(str(t["focusedIndex"]), "2");
  const uint64_t rows = std::stoull(str(t["rowCount"]));
  EXPECT_EQ(str(t["endIndex"]), std::to_string(rows - 2)) << "the last row (the heading is row 1)";
  EXPECT_EQ(str(t["opened"]), str(t["text"])) << "Enter opens the focused row";
  EXPECT_TRUE(bool(t["compareFocused"]));
  EXPECT_EQ(str(t["restored"]), "descending");
}

// Where even the worst row does not drift (mode glyphs puts every character where the painter
// did), the worst rows' view says so in one sentence instead of listing rows at 0.000 px.
TEST(ReportPage, WhereNothingDriftsOneSentenceSaysSo) {
  OPEN_PAGE();
  const auto glyphs = drift["scales"].at(0)["modes"].at(2);
  ASSERT_EQ(str(glyphs["mode"]), "glyphs");
  ASSERT_LT(double(glyphs["readers"].at(0)["overall"]["px"]["max"]), 0.0005);
  simdjson::dom::parser parser;
  const auto t = page_json(parser, "(async () => {" WHEN_DRAWN R"JS(
    const mode = document.getElementById('worst-mode');
    mode.value = '2';
    mode.dispatchEvent(new Event('change'));
    const out = {said: document.querySelector('#worst .nothing-drifts')?.textContent ?? '',
                 rows: document.querySelectorAll('#worst .worst-row').length};
    mode.value = '0';
    mode.dispatchEvent(new Event('change'));
    out.back = document.querySelectorAll('#worst .worst-row').length;
    return JSON.stringify(out);
  })())JS");
  EXPECT_EQ(uint64_t(t["rows"]), 0u);
  const std::string said = str(t["said"]);
  char rows[32];
  std::snprintf(rows, sizeof rows, "%zu", drift["scales"].at(0)["rows"].get_array().size());
  std::string rows_text = rows;
  if (rows_text.size() > 3) rows_text.insert(rows_text.size() - 3, ",");
  EXPECT_EQ(said, "Nothing drifts at scale 1 in mode glyphs: svg_reader puts every measured character of all " + rows_text +
                      " rows where the painter put it (0.000 px at three decimals).");
  EXPECT_GT(uint64_t(t["back"]), 0u);
}

// The size and the distinct colours of a PNG file of 8-bit RGB or RGBA pixels, not interlaced
// (what the browser writes); nothing for anything else.
struct PngLook {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t colours = 0;
};
std::optional<PngLook> look_at_png(const std::vector<std::uint8_t>& png) {
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  if (png.size() < 33 || std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return std::nullopt;
  PngLook look{be32(16), be32(20), 0};
  const int depth = png[24], type = png[25], interlace = png[28];
  if (depth != 8 || (type != 2 && type != 6) || interlace != 0) return std::nullopt;
  const std::size_t channels = type == 6 ? 4 : 3;
  std::vector<std::uint8_t> packed;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = be32(at);
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) packed.insert(packed.end(), &png[at + 8], &png[at + 8 + length]);
    at += 12 + length;
  }
  const std::size_t stride = look.width * channels;
  std::vector<std::uint8_t> raw((stride + 1) * look.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, packed.data(), packed.size()) != Z_OK || raw_size != raw.size()) return std::nullopt;
  // Undo each scanline's filter (none, sub, up, average, Paeth), then count the colours.
  std::vector<std::uint8_t> pixels(stride * look.height);
  for (std::size_t y = 0; y < look.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &pixels[y * stride];
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= channels ? row[i - channels] : 0, b = up ? up[i] : 0, c = up && i >= channels ? up[i - channels] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                            : filter == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
      row[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + channels <= pixels.size() && colours.size() < 1000; i += channels) {
    colours.insert(std::uint32_t{pixels[i]} << 16 | std::uint32_t{pixels[i + 1]} << 8 | pixels[i + 2]);
  }
  look.colours = colours.size();
  return look;
}

// Kept for a look: the top of the page, the worst row's overlay with its table, the charts of
// the first scale and mode, the table of rows holding "sea", and the first of them under every
// mode. Each picture is of the area asked for and shows more than a blank page would.
TEST(ReportPage, ScreenshotsOfTheTopAnOverlayAChartAndOneRowInEveryMode) {
  OPEN_PAGE();
  bd::Engine& engine = *page.engine;
  ASSERT_TRUE(engine.set_viewport(1280, 900).ok());
  simdjson::dom::parser parser;
  const auto boxes = page_json(parser, R"JS((async () => {
    const text = document.getElementById('filter-text');
    text.value = 'sea';
    text.dispatchEvent(new Event('input'));
    document.querySelector('#rows-spacer .vrow').click();
    // The row's detail may come from its file: the view is drawn once it is there.
    for (let i = 0; i < 500 && !document.querySelector('#compare svg.overlay'); ++i) await new Promise(r => setTimeout(r, 20));
    const box = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return [r.left + scrollX, r.top + scrollY, r.width, r.height];
    };
    return JSON.stringify([box('#worst .worst-row'), box('figure.scale-mode'), box('#compare-section'),
                           box('#rows-section')]);
  })())JS");
  const auto area = [&](std::size_t i) {
    const auto b = boxes.at(i);
    return bd::PageArea{double(b.at(0)), double(b.at(1)), double(b.at(2)), std::min(double(b.at(3)), 900.0)};
  };
  const fs::path dir = QF_ARTEFACT_DIR;
  fs::create_directories(dir);
  const struct {
    const char* name;
    bd::PageArea area;
  } shots[] = {{"report_top.png", {0, 0, 1240, 790}},
               {"report_overlay.png", area(0)},
               {"report_charts.png", area(1)},
               {"report_compare.png", area(2)},
               {"report_rows.png", area(3)}};
  for (const auto& shot : shots) {
    const bd::Result<std::vector<std::uint8_t>> png = engine.screenshot_png(shot.area);
    ASSERT_TRUE(png.ok()) << shot.name << ": " << png.diagnostic().message;
    std::ofstream(dir / shot.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    const std::optional<PngLook> look = look_at_png(*png);
    ASSERT_TRUE(look.has_value()) << shot.name << ": not an 8-bit RGB(A) PNG";
    EXPECT_NEAR(double(look->width), shot.area.width, 1.0) << shot.name;
    EXPECT_NEAR(double(look->height), shot.area.height, 1.0) << shot.name;
    EXPECT_GE(look->colours, 8u) << shot.name << ": hardly anything drawn";
  }
}

// Small pages of hand-made runs, opened one after the other in a browser of their own.
struct SmallPages {
  std::optional<bd::TempDir> dir;
  Browser browser;
  bd::Engine* engine = nullptr;
  std::string problem;
};

SmallPages& small_pages() {
  static SmallPages p = [] {
    SmallPages out;
    out.browser = start_browser();
    out.problem = out.browser.problem;
    out.engine = out.browser.engine.get();
    out.dir.emplace(test_support::temp_dir("report-page-small-"));
    return out;
  }();
  return p;
}

// Runs t2_explore on a draw list of the texts (JSON string contents) at 16 pt with the arguments,
// and opens its page; empty on success, else what went wrong.
std::string explore_and_open(const std::string& name, const std::vector<std::string>& texts,
                             const std::vector<std::string>& arguments) {
  SmallPages& pages = small_pages();
  if (!pages.problem.empty()) return pages.problem;
  const fs::path drawlist = pages.dir->path() / (name + ".json");
  test_support::write_file(drawlist, test_support::drawlist_of(texts));
  const fs::path out = pages.dir->path() / name;
  std::vector<std::string> all = {"--drawlist", drawlist.string(), "--out", out.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const test_support::Outcome run = test_support::run_program(T2_EXPLORE, all);
  if (run.status != 0) return "t2_explore failed: " + run.out + run.err;
  const bd::Status page = pages.engine->open(out / "index.html");
  return page.ok() ? std::string() : page.diagnostic().message;
}

// What the open small page's script drew: whether it ran, the worst rows' titles, the table's
// texts and count, and the compare view after a click on the first row of the table.
constexpr const char* DRAWN = R"JS((async () => {
  const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  await frame();
  const ran = !!document.body.dataset.readyMs;
  for (let wait = 0; ran && document.getElementById('worst').dataset.complete !== 'true' && wait < 500; ++wait) {
    await new Promise(r => setTimeout(r, 20));
  }
  const texts = [...document.querySelectorAll('#rows-spacer .vrow .c-text')].map(e => e.textContent);
  const worst = [...document.querySelectorAll('#worst .worst-row h3 bdi')].map(e => e.textContent);
  const first = document.querySelector('#rows-spacer .vrow');
  if (first) first.click();
  return JSON.stringify({ran, texts, worst, count: document.getElementById('rows-count').textContent,
                         compare: document.querySelectorAll('#compare svg.overlay').length,
                         foreign: document.querySelectorAll('img, iframe').length + document.scripts.length - 2});
})())JS";

// Labels that would end or change a script element, or break the page's markup, are data like any
// other: the page's script runs, its views are filled and show every text as it is.
TEST(ReportPage, NoLabelCanSwitchThePagesScriptOff) {
  // As the page must show them, and as JSON strings in the draw list. In this order: the end tag
  // first (it would end the data early), then the two that together would put the parser into
  // a state where no later end tag closes the data (a following "</script>" would undo them).
  const std::vector<std::string> shown_texts = {
      "</script><b>bold</b>", "note <!-- x", "use <script> here", "]]> end of data", "line\u2028and\u2029para",
      "<img src=x onload=\"document.title='owned'\">", "&amp; &lt; &#60; entities", "\"quotes\" and 'single'"};
  const std::vector<std::string> texts = {
      "</script><b>bold</b>", "note <!-- x", "use <script> here", "]]> end of data", "line\\u2028and\\u2029para",
      "<img src=x onload=\\\"document.title='owned'\\\">", "&amp; &lt; &#60; entities", "\\\"quotes\\\" and 'single'"};
  const std::string problem = explore_and_open("hostile", texts, {"--scales", "1,4"});
  ASSERT_TRUE(problem.empty()) << problem;
  simdjson::dom::parser parser;
  const auto drawn = page_json(parser, DRAWN, small_pages().engine);
  EXPECT_TRUE(bool(drawn["ran"]));
  EXPECT_EQ(str(drawn["count"]), "48 of 48 rows");  // 8 texts x 2 scales x 3 modes
  EXPECT_EQ(drawn["worst"].get_array().size(), 8u);
  EXPECT_EQ(uint64_t(drawn["compare"]), 3u);
  EXPECT_EQ(uint64_t(drawn["foreign"]), 0u);
  std::set<std::string> shown;
  for (const auto t : drawn["texts"].get_array()) shown.insert(str(t));
  for (const std::string& text : shown_texts) EXPECT_EQ(shown.count(text), 1u) << text;
  const bd::Result<std::string> title = small_pages().engine->evaluate("document.title");
  ASSERT_TRUE(title.ok());
  EXPECT_EQ(title->rfind("Glyph drift", 0), 0u) << *title;
}

// The page holds any number of scales the command line takes: each at its limit is its own.
TEST(ReportPage, EveryScaleUpToTheLimitHasItsRows) {
  std::string scales;
  for (int s = 1; s <= 32; ++s) scales += (s > 1 ? "," : "") + std::to_string(s);
  const std::string problem = explore_and_open("scales", {"Hi"}, {"--scales", scales});
  ASSERT_TRUE(problem.empty()) << problem;
  simdjson::dom::parser parser;
  const auto t = page_json(parser, R"JS((async () => {
    const select = document.getElementById('filter-scale');
    const out = {options: select.options.length, shown: {}};
    for (const index of [0, 15, 16, 17, 31]) {
      select.value = String(index);
      select.dispatchEvent(new Event('change'));
      out.shown[index] = [...document.querySelectorAll('#rows-spacer .vrow .c-scale')].map(e => e.textContent);
    }
    return JSON.stringify(out);
  })())JS", small_pages().engine);
  EXPECT_EQ(uint64_t(t["options"]), 33u);  // "all" and every scale
  for (const int index : {0, 15, 16, 17, 31}) {
    std::set<std::string> shown;
    for (const auto e : t["shown"][std::to_string(index)].get_array()) shown.insert(str(e));
    const std::string scale = std::to_string(index + 1);
    EXPECT_EQ(shown, (std::set<std::string>{scale + " · free", scale + " · pinned", scale + " · glyphs"})) << index;
  }
}

// The page shows the figures drift.json holds: exact halves of a thousandth to the even one.
TEST(ReportPage, ExactHalvesShowAsDriftJsonRoundsThem) {
  SmallPages& pages = small_pages();
  ASSERT_TRUE(pages.problem.empty()) << pages.problem;
  namespace tes = text_export_spike;
  tes::SvgDocumentReader svg;
  test_support::GivenReader given = test_support::halves_reader();
  tes::DocumentReader* readers[] = {&svg, &given};
  tes::ExploreSettings settings;
  settings.scales = {1};
  settings.modes = {tes::Pin::Glyphs};
  const tes::ExploreResult run = tes::explore(test_support::HALVES_LABELS, settings, readers);
  ASSERT_TRUE(run.ok()) << run.error;
  const tes::ReportPage page = tes::report_page(run.exploration, {"halves.json", 3, 3, {}, nullptr, "today"});
  ASSERT_TRUE(page.ok()) << page.error;
  const fs::path file = pages.dir->path() / "halves.html";
  test_support::write_file(file, page.html);
  const bd::Status opened_page = pages.engine->open(file);
  ASSERT_TRUE(opened_page.ok()) << opened_page.diagnostic().message;
  simdjson::dom::parser parser;
  const auto t = page_json(parser, R"JS((async () => {
    const reader = document.getElementById('worst-reader');
    reader.value = '1';
    reader.dispatchEvent(new Event('change'));
    return JSON.stringify({
      titles: [...document.querySelectorAll('#worst .worst-row h3')].map(h => h.textContent.split(' · ').slice(0, 2).join(' · ')),
      cells: [...document.querySelectorAll('#worst table.chars tr:last-child td')].map(td => td.textContent),
      tips: [...document.querySelectorAll('#worst rect.pbox title')].map(t => t.textContent),
      summary: [...document.querySelectorAll('#summary tr[data-reader="given"] td[data-key]')].map(td => td.textContent)});
  })())JS", pages.engine);
  std::vector<std::string> titles, cells, tips, summary;
  for (const auto e : t["titles"].get_array()) titles.push_back(str(e));
  for (const auto e : t["cells"].get_array()) cells.push_back(str(e));
  for (const auto e : t["tips"].get_array()) tips.push_back(str(e));
  for (const auto e : t["summary"].get_array()) summary.push_back(str(e));
  EXPECT_EQ(titles, (std::vector<std::string>{"#1 · 243.062 px", "#2 · 68.812 px", "#3 · 0.312 px"}));
  EXPECT_EQ(cells, (std::vector<std::string>{"243.062", "68.812", "0.312"}));
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_NE(tips[0].find("given 253.062 (drift 243.062)"), std::string::npos) << tips[0];
  EXPECT_NE(tips[1].find("given -58.812 (drift 68.812)"), std::string::npos) << tips[1];
  EXPECT_NE(tips[2].find("given 10.312 (drift 0.312)"), std::string::npos) << tips[2];
  // rows, measured, mean, p90, p99, max, document, apart
  ASSERT_GE(summary.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(summary.begin() + 2, summary.begin() + 6),
            (std::vector<std::string>{"104.062", "243.062", "243.062", "243.062"}));
}

// The SVG reader under another name: a page with as many readers as a run with browsers, without
// browsers.
class RenamedSvgReader final : public text_export_spike::DocumentReader {
 public:
  explicit RenamedSvgReader(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  text_export_spike::ReadResult read(const text_export_spike::ExportDocument& document,
                                     std::span<const text_export_spike::ExploreRow> rows) override {
    return inner_.read(document, rows);
  }

 private:
  text_export_spike::SvgDocumentReader inner_;
  std::string name_;
};

// In a window 1,024 px wide, four readers' columns make the table wider than its box: the headings
// scroll sideways with the rows, each over its own column. A long row under every mode is drawn
// at its full size, each mode in a box that scrolls sideways, the boxes together; no chart label
// is cut or drawn over another with four readers in the legends.
TEST(ReportPage, FourReadersInANarrowWindow) {
  SmallPages& pages = small_pages();
  ASSERT_TRUE(pages.problem.empty()) << pages.problem;
  namespace tes = text_export_spike;
  RenamedSvgReader chromium("chromium"), firefox("firefox"), webkit("webkit");
  tes::SvgDocumentReader svg;
  tes::DocumentReader* readers[] = {&svg, &chromium, &firefox, &webkit};
  const std::vector<tes::Label> labels = {
      {"Hello", 16.0f, std::nullopt},
      {"office", 16.0f, std::nullopt},
      {"The quick brown fox jumps over the lazy dog, then keeps on running well past the right edge of the view",
       16.0f, std::nullopt}};
  tes::ExploreSettings settings;
  settings.scales = {1};
  const tes::ExploreResult run = tes::explore(labels, settings, readers);
  ASSERT_TRUE(run.ok()) << run.error;
  const fs::path dir = pages.dir->path() / "four";
  fs::create_directories(dir);
  const tes::WrittenPage written = tes::write_report_page(run.exploration, {"four.json", 3, 3, {}, nullptr, "today"}, dir.string());
  ASSERT_TRUE(written.ok()) << written.error;
  EXPECT_EQ(written.detail_files, 0u) << "every row is among the worst: the page holds them all";
  EXPECT_FALSE(fs::exists(dir / "detail"));
  ASSERT_TRUE(pages.engine->open(dir / "index.html").ok());
  ASSERT_TRUE(pages.engine->set_viewport(1024, 900).ok());
  simdjson::dom::parser parser;
  const auto t = page_json(parser, std::string("(async () => {" WHEN_DRAWN) + R"JS(
    const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
    await frame();
    const rows = document.getElementById('rows');
    const out = {width: rows.clientWidth, scrollWidth: rows.scrollWidth};
    rows.scrollLeft = 400;
    await frame();
    out.scrolled = rows.scrollLeft;
    out.columns = [...document.querySelectorAll('#rows-head [role="columnheader"]')].map((head, i) => {
      const a = head.getBoundingClientRect(), b = document.querySelector('#rows-spacer .vrow').children[i].getBoundingClientRect();
      return [a.left - b.left, a.right - b.right];
    });
    const text = document.getElementById('filter-text');
    text.value = 'quick';
    text.dispatchEvent(new Event('input'));
    document.querySelector('#rows-spacer .vrow').click();
    const boxes = [...document.querySelectorAll('#compare .overlay-scroll')];
    out.overlays = boxes.map((box) => {
      const svg = box.querySelector('svg.overlay');
      return {drawn: svg.getBoundingClientRect().width, own: +svg.getAttribute('width'), box: box.clientWidth,
              scroll: box.scrollWidth, marks: [...svg.querySelectorAll('g.marks')].map(
                g => g.querySelector('path, circle, rect').getBoundingClientRect().width)};
    });
    boxes[0].scrollLeft = 300;
    await frame();
    out.together = boxes.map((box) => box.scrollLeft);
    out.chartProblems = )JS" + CHART_LABEL_PROBLEMS + R"JS(;
    return JSON.stringify(out);
  })())JS", pages.engine);
  EXPECT_GT(double(t["scrollWidth"]), double(t["width"]) + 100.0) << "four readers' columns are wider than the box";
  EXPECT_GT(double(t["scrolled"]), 100.0);
  ASSERT_EQ(t["columns"].get_array().size(), 8u);  // scale · mode, text, size, causes and four readers
  for (const auto column : t["columns"].get_array()) {
    EXPECT_NEAR(double(column.at(0)), 0.0, 1.0) << "a heading over its column";
    EXPECT_NEAR(double(column.at(1)), 0.0, 1.0) << "a heading over its column";
  }
  ASSERT_EQ(t["overlays"].get_array().size(), 3u);
  for (const auto overlay : t["overlays"].get_array()) {
    EXPECT_NEAR(double(overlay["drawn"]), double(overlay["own"]), 1.0) << "drawn at its full size";
    EXPECT_GT(double(overlay["scroll"]), double(overlay["box"]) + 100.0) << "wider than its box, which scrolls";
    ASSERT_EQ(overlay["marks"].get_array().size(), 4u);
    for (const auto mark : overlay["marks"].get_array()) EXPECT_GE(double(mark), 6.0) << "a reader's mark at its size";
  }
  for (const auto left : t["together"].get_array()) EXPECT_NEAR(double(left), 300.0, 1.0) << "the boxes scroll together";
  for (const auto problem : t["chartProblems"].get_array()) ADD_FAILURE() << str(problem);
}

// With a font wider than Roboto, every chart label is laid out with that font's advances: none is
// cut at the chart's edge ("mean 102.375 px" whole, not "mean 102.375 p") or drawn over another.
TEST(ReportPage, ChartLabelsFitInAWideFont) {
  const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::is_regular_file(font)) GTEST_SKIP() << font << " is not installed (fonts-dejavu-core)";
  // The font lacks the Japanese characters: their row drifts by some 100 px on average in mode
  // free, a note of the widest kind ("mean 102.375 px"), which the old layout cut by 8 px.
  const std::string problem =
      explore_and_open("wide", {"Hello", "office", "WAVE AVE", "東京都の天気予報と週間予報と世界の天気と東京都の天気予報と週間予報"},
                       {"--font", font.string(), "--scales", "1,4"});
  ASSERT_TRUE(problem.empty()) << problem;
  simdjson::dom::parser parser;
  const auto t = page_json(parser, std::string("(async () => {") + R"JS(
    await document.fonts.ready;
    const notes = [...document.querySelectorAll('svg.shares text')].map(e => e.textContent).filter(s => s.startsWith('mean '));
    return JSON.stringify({notes, problems: )JS" + CHART_LABEL_PROBLEMS + R"JS(,
                           font: getComputedStyle(document.querySelector('svg.chart text')).fontFamily,
                           fonts: [...document.fonts].filter(f => f.status === 'loaded').length});
  })())JS", small_pages().engine);
  EXPECT_NE(str(t["font"]).find("RunFont"), std::string::npos);
  EXPECT_GT(uint64_t(t["fonts"]), 0u) << "the run's font is loaded";
  ASSERT_GT(t["notes"].get_array().size(), 0u);
  for (const auto note : t["notes"].get_array()) EXPECT_EQ(str(note).substr(str(note).size() - 3), " px") << str(note);
  for (const auto p : t["problems"].get_array()) ADD_FAILURE() << str(p);
}

}  // namespace
