// How quickly a report page (index.html) answers in headless Chromium once it is on the screen:
// a scroll step of the table of all rows, sorting the table by a heading, changing the scale or
// the mode of the worst rows, and opening a row in the compare view. Each action is timed from
// just before it to the first frame after the page shows its result (the table's rows at the new
// place, the heading marked and rows drawn, the worst rows of the new scale or mode, the row under
// every mode), in a browser whose only font is the embedded Roboto; the medians of each, against
// the goals: a scroll step within 50 ms, a sort within 200 ms, a new scale or mode of the worst
// rows within 100 ms.
//
//   report_page_interaction PAGE [ROUNDS]
//
// bench/report_page_interaction.sh makes the pages and runs this program on them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <simdjson.h>

#include "browser_driver/engine.hpp"
#include "browser_driver/font_setup.hpp"
#include "quillfern_paint/font.hpp"

namespace bd = browser_driver;

namespace {

// Runs in the page: ROUNDS rounds of every action, each timed to the first frame (a
// requestAnimationFrame, then a task after it: the frame has been drawn) at which its result is
// in the document. The selectors are those of the page before and after the rework, so that both
// can be timed.
constexpr const char* SCRIPT = R"JS((async (rounds) => {
  while (!document.body.dataset.shownMs) await new Promise(r => setTimeout(r, 20));
  const frame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
  const $ = (id) => document.getElementById(id);
  // Times an action until done() holds at a frame's end (at most 10 s).
  const timed = async (action, done) => {
    await frame();
    const t0 = performance.now();
    action();
    do { await frame(); } while (!done() && performance.now() - t0 < 10000);
    return performance.now() - t0;
  };
  const out = {scroll: [], sort: [], worst: [], open: [], rows: 0};
  const rows = $('rows');
  const firstTop = () => Math.min(...[...document.querySelectorAll('#rows-spacer .vrow')].map(r => parseFloat(r.style.top)));
  const count = $('rows-count').textContent;
  out.rows = +(count.split(' of ')[1] || '0').replace(/[^0-9]/g, '');
  for (let round = 0; round < rounds; ++round) {
    // Scroll steps: a wheel's worth (120 px) and a page (480 px), down the table and back.
    for (const step of [120, 480, 120, 480, 2400, -480, -120]) {
      const to = Math.max(0, rows.scrollTop + step);
      out.scroll.push(await timed(() => { rows.scrollTop = to; }, () => Math.abs(firstTop() - to) <= 48));
    }
    rows.scrollTop = 0;
    // Sorting by each kind of key, each way.
    for (const key of ['text', 'size', 'r0', 'text', 'scale', 'r0']) {
      const head = document.querySelector(`#rows-head [data-sort="${key}"]`);
      const before = head.className;
      out.sort.push(await timed(() => head.click(), () => {
        const h = document.querySelector(`#rows-head [data-sort="${key}"]`);
        return h.className !== before && document.querySelectorAll('#rows-spacer .vrow').length > 0;
      }));
    }
    // The worst rows: every scale, then every mode, then back.
    const changes = [];
    const scales = $('worst-scale').options.length, modes = $('worst-mode').options.length;
    for (let s = 1; s < scales; ++s) changes.push(['worst-scale', s]);
    for (let m = 1; m < modes; ++m) changes.push(['worst-mode', m]);
    changes.push(['worst-scale', 0], ['worst-mode', 0]);
    for (const [id, value] of changes) {
      out.worst.push(await timed(() => {
        $(id).value = String(value);
        $(id).dispatchEvent(new Event('change'));
      }, () => {
        // The page tells what it shows (#worst's data-scale and data-mode, since the rework: the
        // rows, or one sentence when nothing drifts); before, the first overlay told.
        const box = $('worst'), svg = box.querySelector('.worst-row svg.overlay');
        const shows = box.dataset.scale !== undefined ? box.dataset : svg ? svg.dataset : {};
        return !!box.firstElementChild && shows.scale === $('worst-scale').value && shows.mode === $('worst-mode').value;
      }));
    }
    // Opening a row of the table that is not among the worst: the sorted table's rows around its
    // middle.
    document.querySelector('#rows-head [data-sort="text"]').click();
    rows.scrollTop = rows.scrollHeight / 2 + round * 9600;
    await frame(); await frame();
    const row = [...document.querySelectorAll('#rows-spacer .vrow')][3];
    const text = row.querySelector('.c-text').textContent;
    out.open.push(await timed(() => row.click(), () => {
      const h = document.querySelector('#compare h3 bdi');
      return !!h && h.textContent === text && document.querySelectorAll('#compare svg.overlay').length > 0;
    }));
    rows.scrollTop = 0;
    window.scrollTo(0, 0);
  }
  return JSON.stringify(out);
}))JS";

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<double> numbers(simdjson::dom::element array) {
  std::vector<double> out;
  for (const auto v : array.get_array()) out.push_back(double(v));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fmt::print(stderr, "usage: report_page_interaction PAGE [ROUNDS]\n");
    return 2;
  }
  const std::string page = argv[1];
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  bd::Result<bd::FontSetup> fonts = bd::FontSetup::create(quillfern_paint::ROBOTO, bd::Hinting::None);
  if (!fonts) {
    fmt::print(stderr, "report_page_interaction: {}\n", fonts.diagnostic().message);
    return 1;
  }
  bd::LaunchOptions options;
  options.environment = fonts->environment();
  bd::Result<std::unique_ptr<bd::Engine>> engine = bd::launch(options);
  if (!engine) {
    fmt::print(stderr, "report_page_interaction: {}\n", engine.diagnostic().message);
    return 1;
  }
  if (const bd::Status viewport = (*engine)->set_viewport(1280, 900); !viewport) {
    fmt::print(stderr, "report_page_interaction: {}\n", viewport.diagnostic().message);
    return 1;
  }
  const bd::Status opened = (*engine)->open(page);
  const bd::Result<std::string> times =
      opened.ok() ? (*engine)->evaluate(fmt::format("{}({})", SCRIPT, rounds)) : bd::Result<std::string>(opened.diagnostic());
  if (!times) {
    fmt::print(stderr, "report_page_interaction: {}\n", times.diagnostic().message);
    return 1;
  }
  simdjson::dom::parser parser;
  const simdjson::dom::element t = parser.parse(*times);
  const std::vector<double> scroll = numbers(t["scroll"]), sort = numbers(t["sort"]), worst = numbers(t["worst"]),
                            open = numbers(t["open"]);
  const auto verdict = [](double ms, double goal) {
    return fmt::format("{:.0f} ms (goal < {:.0f} ms: {})", ms, goal, ms < goal ? "met" : "not met");
  };
  fmt::print("{} table rows, {} rounds, medians (max): scroll step {} ({:.0f}), sort {} ({:.0f}), worst rows' scale or "
             "mode {} ({:.0f}), open a row {:.0f} ms ({:.0f})\n",
             uint64_t(t["rows"]), rounds, verdict(median(scroll), 50), *std::max_element(scroll.begin(), scroll.end()),
             verdict(median(sort), 200), *std::max_element(sort.begin(), sort.end()), verdict(median(worst), 100),
             *std::max_element(worst.begin(), worst.end()), median(open), *std::max_element(open.begin(), open.end()));
  return 0;
}
