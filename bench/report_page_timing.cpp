// How soon a report page (index.html) is ready in headless Chromium: for each of RUNS openings,
// each in a fresh browser whose only font is the embedded Roboto, the load event, the script's
// first views drawn and the first frame with them on the screen, in ms from the start of the
// navigation, and when the page's script began (where the page tells: body's data-start-ms); then
// the median of each.
//
//   report_page_timing PAGE [RUNS]
//
// bench/report_page_load.sh makes a world run's page and times it with this program.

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

struct Opening {
  double script = 0.0;  // the page's script began (0: the page does not tell)
  double load = 0.0;
  double ready = 0.0;
  double shown = 0.0;
};

constexpr const char* TIMES = R"JS((async () => {
  while (!document.body.dataset.shownMs) await new Promise(r => setTimeout(r, 20));
  const nav = performance.getEntriesByType('navigation')[0];
  return JSON.stringify({load: nav.loadEventEnd, ready: +document.body.dataset.readyMs, shown: +document.body.dataset.shownMs,
                         script: +(document.body.dataset.startMs || 0)});
})())JS";

// One opening in a fresh browser; a failure ends the program.
Opening open_once(const std::string& page, const bd::FontSetup& fonts) {
  bd::LaunchOptions options;
  options.environment = fonts.environment();
  bd::Result<std::unique_ptr<bd::Engine>> engine = bd::launch(options);
  if (!engine) {
    fmt::print(stderr, "report_page_timing: {}\n", engine.diagnostic().message);
    std::exit(1);
  }
  const bd::Status opened = (*engine)->open(page);
  const bd::Result<std::string> times = opened.ok() ? (*engine)->evaluate(TIMES) : bd::Result<std::string>(opened.diagnostic());
  if (!times) {
    fmt::print(stderr, "report_page_timing: {}\n", times.diagnostic().message);
    std::exit(1);
  }
  simdjson::dom::parser parser;
  const simdjson::dom::element t = parser.parse(*times);
  return {double(t["script"]), double(t["load"]), double(t["ready"]), double(t["shown"])};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fmt::print(stderr, "usage: report_page_timing PAGE [RUNS]\n");
    return 2;
  }
  const std::string page = argv[1];
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  bd::Result<bd::FontSetup> fonts = bd::FontSetup::create(quillfern_paint::ROBOTO, bd::Hinting::None);
  if (!fonts) {
    fmt::print(stderr, "report_page_timing: {}\n", fonts.diagnostic().message);
    return 1;
  }
  std::vector<double> scripts, loads, readies, shows;
  for (int r = 0; r < runs; ++r) {
    const Opening o = open_once(page, *fonts);
    scripts.push_back(o.script);
    loads.push_back(o.load);
    readies.push_back(o.ready);
    shows.push_back(o.shown);
  }
  fmt::print("{} openings: script began {:.0f} ms, load event {:.0f} ms, first views drawn {:.0f} ms, on the screen "
             "{:.0f} ms (medians)\n",
             runs, median(scripts), median(loads), median(readies), median(shows));
  return 0;
}
