#pragma once
// A small chart module: bar charts as inline SVG for the HTML report, with axes, ticks, labels,
// a title and a legend. Values in, one <svg> element out, no script; the text takes the page's
// font (the element sets none of its own) and the page's style sheet may restyle the classes.
//
//   BarChart chart;
//   chart.title = "Characters by drift";
//   chart.edge_labels = {"0", "0.1", "1", "more"};          // three bins, labelled at their edges
//   chart.series = {{"svg_reader", "#1f6fb4", {5000, 120, 3}}};
//   chart.log_scale = true;
//   const std::string svg = bar_chart_svg(chart);
//
// Every bar is a <rect class="bar"> with data-series, data-category (the bar's index) and
// data-value (the value as given), holding a <title> for the pointer; a bar of no height (a value
// of 0, or below 1 on a log scale) is left out. Texts are escaped for XML.
//
// No label is ever cut: the charts lay their labels out by their widths (`measure`: the page
// measures them with its font's own advances), give the labels the room they need (the plot
// shrinks, a legend that does not fit beside the title goes under it, edge labels too wide for
// their groups alternate on two lines), and where that is not enough the chart grows wider than
// asked (its viewBox with it, so that a page may scale it down to its column).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace text_export_spike {

// How wide a text is drawn at a font size (px), in px, in the font the chart's text takes. Bold
// text (titles) is measured as regular and given a tenth more.
using TextMeasure = std::function<double(std::string_view text, double size)>;

// The estimate charts take without a measure: 0.56 em a character, a proportional font's average.
double estimated_text_width(std::string_view text, double size);

struct ChartSeries {
  std::string name;
  std::string colour;          // a CSS colour
  std::vector<double> values;  // one per category
};

// Vertical bars: one group per category, one bar per series in each group.
struct BarChart {
  std::string title;  // above the plot, left; the legend (one entry per series) goes right of it
  std::string x_label;
  std::string y_label;
  // Either one label per category, under its group, or one more than there are categories: the
  // edges between the groups, as a histogram's bins are labelled.
  std::vector<std::string> categories;
  std::vector<std::string> edge_labels;
  // Per category, what a bar's title says it counts: "0.1 to 1 px".
  std::vector<std::string> category_titles;
  std::string unit;  // what the values count, for the bars' titles: "characters"
  std::vector<ChartSeries> series;
  // Values on decades from 1 (ticks 1, 10, 100, 1k, ...) instead of from 0 in steps of 1, 2 or 5
  // times a power of ten.
  bool log_scale = false;
  double width = 460.0;  // at least: more when the labels need it
  double height = 230.0;
  TextMeasure measure;  // empty: estimated_text_width
};
std::string bar_chart_svg(const BarChart& chart);

// Horizontal bars of shares: each bar is split into its parts (one per band, drawn in the band's
// colour, as shares of the bar's total), with a label left of it and a note right of it. Bars come
// in groups, each under a label of its own; a group without bars is its label alone, in grey.
struct ShareBar {
  std::string label;
  std::string note;
  std::vector<double> parts;  // one per band: counts
};
struct ShareGroup {
  std::string label;
  std::vector<ShareBar> bars;
};
struct ShareChart {
  std::string title;    // above the plot; the legend (one entry per band) goes under it
  std::string x_label;  // under the axis of shares (0 to 100 %)
  std::vector<std::string> bands;
  std::vector<std::string> band_colours;
  std::string unit;  // what the parts count, for the parts' titles
  std::vector<ShareGroup> groups;
  double width = 460.0;  // at least: more when the labels need it
  TextMeasure measure;   // empty: estimated_text_width
};
std::string share_chart_svg(const ShareChart& chart);

// Ticks of a value axis from 0 to at least `max`: 0 and multiples of the step (1, 2 or 5 times a
// power of ten) that gives at most `most` intervals, up to the first at or above max.
//   max 7, most 5 -> 0 2 4 6 8;  max 130, most 5 -> 0 50 100 150;  max 0 -> 0 1
std::vector<double> linear_ticks(double max, int most);

// A tick's label: whole numbers as they are, thousands and millions shortened (1k, 20k, 1.5M),
// fractions with up to three decimals: 0.25 -> "0.25", 1500 -> "1.5k", 1000000 -> "1M".
std::string tick_label(double value);

}  // namespace text_export_spike
