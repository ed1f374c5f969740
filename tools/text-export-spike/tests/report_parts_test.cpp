// The report page's parts: the template filler and the chart module.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_export_report_page/page_template.hpp"
#include "text_export_report_page/svg_chart.hpp"

namespace text_export_spike {
namespace {

TEST(PageTemplate, FillsEveryPlaceholderOrNamesTheFirstMismatch) {
  const std::vector<TemplateSlot> slots = {{"title", "Drift"}, {"body", "<p>{{title}}</p>"}};
  struct Case {
    const char* name;
    std::string page;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"filled, a value never scanned", "<h1>{{title}}</h1>\n{{body}}{{title}}", "<h1>Drift</h1>\n<p>{{title}}</p>Drift", ""},
      {"a brace of CSS or script stays", "a { b: {c} } {{body}}{{title}}", "a { b: {c} } <p>{{title}}</p>Drift", ""},
      {"an unknown placeholder", "{{title}}\n{{body}}\n{{tilte}}", "", "line 3: unknown placeholder {{tilte}}"},
      {"an unclosed placeholder", "{{title}}{{body}}\n{{title", "", "line 2: unclosed placeholder"},
      {"a name of other characters", "{{title}}{{body}}{{Title}}", "", "line 1: unclosed placeholder"},
      {"a slot never used", "{{title}}", "", "no placeholder {{body}}"},
  };
  for (const Case& c : cases) {
    const FilledTemplate filled = fill_template(c.page, slots);
    EXPECT_EQ(filled.text, c.text) << c.name;
    EXPECT_EQ(filled.error, c.error) << c.name;
    // Piece by piece: the same text, and nothing handed on from a template that does not match.
    std::string streamed;
    const std::string error = fill_template_to(c.page, slots, [&](std::string_view piece) {
      streamed += piece;
      return true;
    });
    EXPECT_EQ(streamed, c.text) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// A slot may write its value piece by piece: the same text as a value held whole.
TEST(PageTemplate, ASlotWrittenInPiecesFillsItsPlaceholder) {
  const std::vector<TemplateSlot> slots = {
      {"title", "Drift"},
      {"data", {}, [](const TextSink& sink) { return sink("[1,") && sink("2]"); }},
  };
  const std::string page = "<h1>{{title}}</h1><script>{{data}}</script>";
  EXPECT_EQ(fill_template(page, slots).text, "<h1>Drift</h1><script>[1,2]</script>");
  std::string streamed;
  EXPECT_EQ(fill_template_to(page, slots, [&](std::string_view piece) {
              streamed += piece;
              return true;
            }),
            "");
  EXPECT_EQ(streamed, "<h1>Drift</h1><script>[1,2]</script>");
  // A sink that says stop gets nothing more.
  std::size_t taken = 0;
  fill_template_to(page, slots, [&](std::string_view) { return ++taken < 3; });
  EXPECT_EQ(taken, 3u);
}

TEST(SvgChart, TicksAndTheirLabels) {
  const std::vector<std::pair<double, std::vector<double>>> ticks = {
      {7, {0, 2, 4, 6, 8}}, {130, {0, 50, 100, 150}}, {0, {0, 1}}, {1, {0, 0.2, 0.4, 0.6, 0.8, 1}}, {50, {0, 10, 20, 30, 40, 50}}};
  for (const auto& [max, expected] : ticks) {
    const std::vector<double> got = linear_ticks(max, 5);
    ASSERT_EQ(got.size(), expected.size()) << max;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << max;
  }
  const std::vector<std::pair<double, std::string>> labels = {
      {0, "0"}, {0.25, "0.25"}, {0.001, "0.001"}, {64, "64"}, {1000, "1k"}, {1500, "1.5k"}, {20000, "20k"}, {1e6, "1M"}};
  for (const auto& [value, label] : labels) EXPECT_EQ(tick_label(value), label) << value;
}

// The attribute `name` of every element with the class "bar", in document order.
std::vector<double> bar_attributes(const std::string& svg, const std::string& name) {
  std::vector<double> out;
  const std::string bar = "<rect class=\"bar\"";
  for (std::size_t at = svg.find(bar); at != std::string::npos; at = svg.find(bar, at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    const std::size_t value = element.find(" " + name + "=\"");
    if (value != std::string::npos) out.push_back(std::stod(element.substr(value + name.size() + 3)));
  }
  return out;
}

TEST(SvgChart, BarsOnALogScaleLeaveNoValueOutButZeros) {
  BarChart chart;
  chart.title = "Characters <by> drift";
  chart.edge_labels = {"0", "0.1", "1", ""};
  chart.series = {{"ours", "#1f6fb4", {1000, 10, 0}}, {"theirs & co", "#e0590b", {100, 1, 1}}};
  chart.log_scale = true;
  const std::string svg = bar_chart_svg(chart);
  EXPECT_NE(svg.find("aria-label=\"Characters &lt;by&gt; drift\""), std::string::npos);
  EXPECT_NE(svg.find(">theirs &amp; co</text>"), std::string::npos) << "the legend";
  EXPECT_EQ(bar_attributes(svg, "data-value"), (std::vector<double>{1000, 10, 100, 1, 1}));
  // Heights grow with the decades from half a decade below 1: 1 -> 0.5, 10 -> 1.5, ... 1000 -> 3.5.
  const std::vector<double> heights = bar_attributes(svg, "height");
  ASSERT_EQ(heights.size(), 5u);
  const double decade = heights[0] / 3.5;
  EXPECT_NEAR(heights[1], 1.5 * decade, 0.2);
  EXPECT_NEAR(heights[2], 2.5 * decade, 0.2);
  EXPECT_NEAR(heights[3], 0.5 * decade, 0.2);
  for (const char* tick : {">1<", ">10<", ">100<", ">1k<"}) EXPECT_NE(svg.find(tick), std::string::npos) << tick;
}

TEST(SvgChart, ShareBarsSplitEachBarByItsParts) {
  ShareChart chart;
  chart.title = "Drift by cause";
  chart.bands = {"small", "large"};
  chart.band_colours = {"#1a9850", "#d73027"};
  chart.groups = {{"kerning · 3 rows", {{"ours", "mean 1 px", {30, 10}}, {"theirs", "mean 2 px", {0, 5}}}},
                  {"rtl · 0 rows", {}}};
  chart.width = 400.0;  // bars from 112 to 304: 192 wide
  const std::string svg = share_chart_svg(chart);
  EXPECT_EQ(bar_attributes(svg, "data-value"), (std::vector<double>{30, 10, 5}));
  const std::vector<double> widths = bar_attributes(svg, "width");
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_NEAR(widths[0], 144.0, 0.01);
  EXPECT_NEAR(widths[1], 48.0, 0.01);
  EXPECT_NEAR(widths[2], 192.0, 0.01);
  EXPECT_NE(svg.find(">rtl · 0 rows</text>"), std::string::npos);
  EXPECT_NE(svg.find(">mean 2 px</text>"), std::string::npos);
  EXPECT_NE(svg.find(">100%</text>"), std::string::npos);
}

// The x and text of every <text> element of a chart, in document order.
std::vector<std::pair<double, std::string>> texts_of(const std::string& svg) {
  std::vector<std::pair<double, std::string>> out;
  for (std::size_t at = svg.find("<text x=\""); at != std::string::npos; at = svg.find("<text x=\"", at + 1)) {
    const std::size_t open_end = svg.find('>', at);
    out.emplace_back(std::stod(svg.substr(at + 9)), svg.substr(open_end + 1, svg.find("</text>", open_end) - open_end - 1));
  }
  return out;
}

double svg_width(const std::string& svg) { return std::stod(svg.substr(svg.find(" width=\"") + 8)); }

// Labels are laid out by their measured widths: with a font twice as wide as the estimate, the
// notes right of the bars end inside the chart, the bars' labels start inside it, a legend that
// no longer fits beside the title goes under it, and where the asked width is too little the
// chart grows.
TEST(SvgChart, LabelsTakeTheRoomTheirMeasuredWidthsNeed) {
  const TextMeasure wide = [](std::string_view text, double size) { return 2.0 * estimated_text_width(text, size); };
  ShareChart shares;
  shares.title = "Drift by cause";
  shares.bands = {"small", "large"};
  shares.band_colours = {"#1a9850", "#d73027"};
  shares.groups = {{"kerning · 3 rows", {{"svg_reader", "mean 112.000 px", {30, 10}}, {"chromium", "mean 2.000 px", {0, 5}}}}};
  shares.measure = wide;
  const std::string svg = share_chart_svg(shares);
  const double width = svg_width(svg);
  EXPECT_GE(width, 460.0);
  for (const auto& [x, text] : texts_of(svg)) {
    if (text.rfind("mean ", 0) == 0) {
      EXPECT_LE(x + wide(text, 11.0), width - 3.9) << text << " ends inside";
    }
  }
  // The bars' labels end at the bars, right-aligned: they start inside.
  const std::size_t label = svg.find(">svg_reader</text>");
  ASSERT_NE(label, std::string::npos);
  const double label_end = std::stod(svg.substr(svg.rfind("<text x=\"", label) + 9));
  EXPECT_GE(label_end - wide("svg_reader", 11.0), 0.0);

  BarChart bars;
  bars.title = "Characters by drift";
  bars.edge_labels = {"0", "0.001", "0.01", "0.1", "1", ""};
  bars.series = {{"svg_reader", "#1f6fb4", {1, 2, 3, 4, 5}}, {"chromium", "#e0590b", {1, 2, 3, 4, 5}},
                 {"firefox", "#2a9d3a", {1, 2, 3, 4, 5}}, {"webkit", "#8e44ad", {1, 2, 3, 4, 5}}};
  bars.x_label = "drift of a character from the painter's position (px)";
  bars.measure = wide;
  const std::string histogram = bar_chart_svg(bars);
  const double histogram_width = svg_width(histogram);
  for (const auto& [x, text] : texts_of(histogram)) {
    if (text == "webkit") {
      EXPECT_LE(x + wide(text, 11.0), histogram_width) << "the legend's last entry ends inside";
    }
    if (text == "svg_reader") {
      EXPECT_EQ(x, 4.0 + 10.0 + 4.0) << "the legend starts a line of its own under the title";
    }
  }
  EXPECT_GE(histogram_width, wide(bars.x_label, 11.0) + 8.0) << "the x label fits";
}

}  // namespace
}  // namespace text_export_spike
