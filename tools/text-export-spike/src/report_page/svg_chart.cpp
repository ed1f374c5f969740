#include "text_export_report_page/svg_chart.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "text_base/utf8.hpp"
#include "text_export_spike/text_forms.hpp"

namespace text_export_spike {
namespace {

constexpr double FONT_SIZE = 11.0;
constexpr double TITLE_SIZE = 12.5;
constexpr std::string_view AXIS_COLOUR = "#444";
constexpr std::string_view GRID_COLOUR = "#e4e4e4";
constexpr double SWATCH = 10.0;
constexpr double STAGGER = 13.0;  // the second line of alternating labels, below the first

// How wide a chart's texts are drawn: by its measure, bold text (titles, group labels) a tenth
// wider than regular, so that a synthesised or heavier bold still fits.
class Widths {
 public:
  explicit Widths(const TextMeasure& measure) : measure_(measure) {}
  double operator()(std::string_view text, double size = FONT_SIZE) const {
    return measure_ ? measure_(text, size) : estimated_text_width(text, size);
  }
  double bold(std::string_view text, double size = FONT_SIZE) const { return 1.1 * (*this)(text, size); }

 private:
  const TextMeasure& measure_;
};

// The x of a text of width w centred on `centre`, moved as little as needed to stay within
// [margin, width - margin].
double centred_within(double centre, double w, double width, double margin = 4.0) {
  return std::clamp(centre, margin + w / 2.0, std::max(margin + w / 2.0, width - margin - w / 2.0));
}

class Svg {
 public:
  Svg(double width, double height, std::string_view css_class, std::string_view title) {
    width = std::ceil(width);
    height = std::ceil(height);
    fmt::format_to(out(),
                   R"(<svg xmlns="http://www.w3.org/2000/svg" class="chart {}" width="{:.0f}" height="{:.0f}" )"
                   R"(viewBox="0 0 {:.0f} {:.0f}" role="img" aria-label="{}" font-size="{}">)",
                   css_class, width, height, width, height, escaped_attribute(title), FONT_SIZE);
  }
  std::back_insert_iterator<std::string> out() { return std::back_inserter(text_); }
  void text(double x, double y, std::string_view s, std::string_view anchor = "start", std::string_view extra = "") {
    fmt::format_to(out(), R"(<text x="{:.1f}" y="{:.1f}" text-anchor="{}"{}>{}</text>)", x, y, anchor, extra,
                   escaped_attribute(s));
  }
  void line(double x1, double y1, double x2, double y2, std::string_view colour) {
    fmt::format_to(out(), R"(<line x1="{:.1f}" y1="{:.1f}" x2="{:.1f}" y2="{:.1f}" stroke="{}"/>)", x1, y1, x2, y2,
                   colour);
  }
  void swatch(double x, double y, std::string_view colour) {
    fmt::format_to(out(), R"(<rect class="swatch" x="{:.1f}" y="{:.1f}" width="{}" height="{}" fill="{}"/>)", x, y,
                   SWATCH, SWATCH, colour);
  }
  std::string finish() {
    text_ += "</svg>";
    return std::move(text_);
  }

 private:
  std::string text_;
};

// Where a row of legend entries (a swatch, then its text) stands: per entry the x of its swatch and
// the baseline. Beside the title on its line, right-aligned to `right`, when they fit there with
// room between; else flowing from the left under the title, as many lines as it takes within the
// width.
struct LegendPlace {
  std::vector<std::pair<double, double>> at;
  double bottom = 14.0;  // the baseline of its last line
};
LegendPlace place_legend(const std::vector<double>& text_widths, double title_width, double right, double width) {
  constexpr double GAP = 12.0;
  LegendPlace place;
  double total = 0.0;
  for (const double w : text_widths) total += SWATCH + 4.0 + w + GAP;
  total -= text_widths.empty() ? 0.0 : GAP;
  if (4.0 + title_width + 2.0 * GAP + total <= right) {
    double x = right - total;
    for (const double w : text_widths) {
      place.at.emplace_back(x, 14.0);
      x += SWATCH + 4.0 + w + GAP;
    }
    return place;
  }
  double x = 4.0;
  double y = 14.0 + 16.0;
  for (const double w : text_widths) {
    const double entry = SWATCH + 4.0 + w;
    if (x > 4.0 && x + entry > width - 4.0) {
      x = 4.0;
      y += 15.0;
    }
    place.at.emplace_back(x, y);
    x += entry + GAP;
  }
  place.bottom = y;
  return place;
}

void legend(Svg& svg, const LegendPlace& place, const std::vector<std::string>& names, const std::vector<std::string>& colours) {
  for (std::size_t i = 0; i < names.size() && i < place.at.size(); ++i) {
    const auto [x, y] = place.at[i];
    svg.swatch(x, y - SWATCH + 1.0, i < colours.size() ? colours[i] : "#888");
    svg.text(x + SWATCH + 4.0, y, names[i]);
  }
}

}  // namespace

double estimated_text_width(std::string_view text, double size) {
  return 0.56 * size * static_cast<double>(text_base::utf8::count_scalars_lenient(text));
}

std::vector<double> linear_ticks(double max, int most) {
  if (!(max > 0.0)) return {0.0, 1.0};
  most = std::max(most, 1);
  const double rough = max / most;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10.0;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power * most >= max) {
      step = m * power;
      break;
    }
  }
  std::vector<double> ticks = {0.0};
  while (ticks.back() < max) ticks.push_back(ticks.size() * step);
  return ticks;
}

std::string tick_label(double value) {
  const auto shortest = [](double v) {
    std::string s = fmt::format("{:.3f}", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  };
  if (std::fabs(value) >= 1e6) return shortest(value / 1e6) + "M";
  if (std::fabs(value) >= 1e3) return shortest(value / 1e3) + "k";
  return shortest(value);
}

namespace {

// A bar chart's layout: its width, the plot area, the value axis (linear, or log with decades as
// ticks), where the legend stands and whether the edge labels alternate on two lines.
struct BarPlot {
  double width = 0.0, height = 0.0;
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  bool log_scale = false;
  double lowest = 0.0;  // log scale: the axis starts half a decade below 1, so that a 1 shows
  double highest = 1.0;
  std::vector<double> ticks;
  std::size_t groups = 0;
  bool staggered = false;  // the labels under the axis alternate between two lines
  LegendPlace legend;

  BarPlot(const BarChart& chart, const Widths& widths) : log_scale(chart.log_scale) {
    double max = 0.0;
    for (const ChartSeries& s : chart.series) {
      for (const double v : s.values) max = std::max(max, v);
    }
    if (log_scale) {
      const int decades = std::max(1, static_cast<int>(std::ceil(std::log10(std::max(max, 1.0)) - 1e-9)));
      for (int d = 0; d <= decades; ++d) ticks.push_back(std::pow(10.0, d));
      lowest = -0.5;
      highest = decades;
    } else {
      ticks = linear_ticks(max, 5);
      highest = ticks.back();
    }
    groups = std::max(chart.categories.size(), chart.edge_labels.empty() ? 0 : chart.edge_labels.size() - 1);
    const bool edges = chart.edge_labels.size() == groups + 1 && groups > 0;
    const std::vector<std::string>& under = edges ? chart.edge_labels : chart.categories;

    // Left: the y label (rotated, some 12 px), the tick labels and 5 px; right: 10 px, or half
    // the last edge label.
    double tick_width = 0.0;
    for (const double t : ticks) tick_width = std::max(tick_width, widths(tick_label(t)));
    x0 = std::max(52.0, 26.0 + tick_width);
    const double right = edges ? std::max(10.0, widths(under.back()) / 2.0 + 3.0) : 10.0;
    // The width: as asked, or what the title, a legend entry, the x label or a readable plot needs.
    const double title_width = widths.bold(chart.title, TITLE_SIZE);
    std::vector<double> names;
    double widest_entry = 0.0;
    for (const ChartSeries& s : chart.series) {
      names.push_back(widths(s.name));
      widest_entry = std::max(widest_entry, SWATCH + 4.0 + names.back());
    }
    double widest_under = 0.0;
    for (const std::string& label : under) widest_under = std::max(widest_under, widths(label));
    const double least_plot = static_cast<double>(groups) * std::max(12.0, (widest_under + 4.0) / 2.0);
    width = std::max({chart.width, title_width + 8.0, widest_entry + 8.0, widths(chart.x_label) + 8.0, x0 + least_plot + right});
    x1 = width - right;
    legend = place_legend(names, title_width, x1, width);
    y0 = legend.bottom + 16.0;
    const double group_width = groups > 0 ? (x1 - x0) / static_cast<double>(groups) : x1 - x0;
    staggered = widest_under + 4.0 > group_width;
    // The height: as asked, grown by what the legend's lines, a second line of edge labels and
    // the y label take.
    const double foot = staggered ? 38.0 + STAGGER : 38.0;
    height = std::max(chart.height + (y0 - 30.0) + (foot - 38.0), y0 + widths(chart.y_label) + 8.0 + foot);
    y1 = height - foot;
  }

  // The y of a value.
  double y_of(double v) const {
    const double at = log_scale ? (v > 0.0 ? std::log10(v) : lowest) : v;
    return y1 - (std::clamp(at, lowest, highest) - lowest) / (highest - lowest) * (y1 - y0);
  }
};

// Title, legend, value ticks, both axes and their labels.
void bar_frame(Svg& svg, const BarChart& chart, const BarPlot& plot, const Widths& widths) {
  svg.text(4.0, 14.0, chart.title, "start", fmt::format(R"( class="title" font-size="{}" font-weight="600")", TITLE_SIZE));
  std::vector<std::string> names, colours;
  for (const ChartSeries& s : chart.series) {
    names.push_back(s.name);
    colours.push_back(s.colour);
  }
  legend(svg, plot.legend, names, colours);
  for (const double t : plot.ticks) {
    const double y = plot.y_of(t);
    svg.line(plot.x0, y, plot.x1, y, GRID_COLOUR);
    svg.text(plot.x0 - 5.0, y + 3.5, tick_label(t), "end");
  }
  svg.line(plot.x0, plot.y0, plot.x0, plot.y1, AXIS_COLOUR);
  svg.line(plot.x0, plot.y1, plot.x1, plot.y1, AXIS_COLOUR);
  const double middle = (plot.y0 + plot.y1) / 2.0;
  fmt::format_to(svg.out(), R"svg(<text x="12" y="{:.1f}" text-anchor="middle" transform="rotate(-90 12 {:.1f})">{}</text>)svg",
                 middle, middle, escaped_attribute(chart.y_label));
  svg.text(centred_within((plot.x0 + plot.x1) / 2.0, widths(chart.x_label), plot.width), plot.height - 4.0, chart.x_label,
           "middle");
}

// The categories under the axis: the edges between groups when there is one label more than
// groups, else a label under each group; on two alternating lines when they are too wide.
void bar_categories(Svg& svg, const BarChart& chart, const BarPlot& plot, double group_width) {
  const auto line = [&](std::size_t i) { return plot.y1 + 15.0 + (plot.staggered && i % 2 == 1 ? STAGGER : 0.0); };
  if (chart.edge_labels.size() == plot.groups + 1) {
    for (std::size_t g = 0; g <= plot.groups; ++g) {
      const double x = plot.x0 + group_width * static_cast<double>(g);
      svg.line(x, plot.y1, x, plot.y1 + 4.0, AXIS_COLOUR);
      svg.text(x, line(g), chart.edge_labels[g], "middle");
    }
    return;
  }
  for (std::size_t g = 0; g < chart.categories.size(); ++g) {
    svg.text(plot.x0 + group_width * (static_cast<double>(g) + 0.5), line(g), chart.categories[g], "middle");
  }
}

// Every series' bars, side by side in each group; a value at the axis's foot draws none.
void bars(Svg& svg, const BarChart& chart, const BarPlot& plot, double group_width) {
  const double bar_width = group_width * 0.8 / static_cast<double>(std::max<std::size_t>(chart.series.size(), 1));
  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    const ChartSeries& series = chart.series[s];
    for (std::size_t g = 0; g < plot.groups && g < series.values.size(); ++g) {
      const double v = series.values[g];
      const double y = plot.y_of(v);
      if (!(y < plot.y1 - 0.05)) continue;
      const double x = plot.x0 + group_width * (static_cast<double>(g) + 0.1) + bar_width * static_cast<double>(s);
      const std::string what = g < chart.category_titles.size() ? chart.category_titles[g] : std::string();
      fmt::format_to(svg.out(),
                     R"(<rect class="bar" data-series="{}" data-category="{}" data-value="{}" x="{:.1f}" y="{:.1f}" )"
                     R"(width="{:.1f}" height="{:.1f}" fill="{}"><title>{}: {} {}{}</title></rect>)",
                     escaped_attribute(series.name), g, v, x, y, std::max(bar_width - 1.0, 1.0), plot.y1 - y,
                     series.colour, escaped_attribute(series.name), v, escaped_attribute(chart.unit),
                     what.empty() ? "" : ", " + escaped_attribute(what));
    }
  }
}

// A share chart's layout: its width, the plot's horizontal extent between the bars' labels and
// their notes, and where the legend stands.
struct ShareLayout {
  double width = 0.0;
  double x0 = 112.0;  // after the labels
  double x1 = 0.0;    // before the notes
  LegendPlace legend;
  static constexpr double BAR_HEIGHT = 12.0;
  static constexpr double BAR_STEP = 16.0;
  static constexpr double GROUP_STEP = 16.0;
  static constexpr double LEAST_PLOT = 160.0;

  ShareLayout(const ShareChart& chart, const Widths& widths) {
    double label = 0.0, note = 0.0, group = 0.0;
    for (const ShareGroup& g : chart.groups) {
      group = std::max(group, widths.bold(g.label));
      for (const ShareBar& bar : g.bars) {
        label = std::max(label, widths(bar.label));
        note = std::max(note, widths(bar.note));
      }
    }
    std::vector<double> bands;
    double widest_entry = 0.0;
    for (const std::string& band : chart.bands) {
      bands.push_back(widths(band));
      widest_entry = std::max(widest_entry, SWATCH + 4.0 + bands.back());
    }
    x0 = std::max(112.0, label + 12.0);
    const double right = std::max(96.0, note + 12.0);
    width = std::max({chart.width, x0 + LEAST_PLOT + right, widths.bold(chart.title, TITLE_SIZE) + 8.0, group + 8.0,
                      widest_entry + 8.0, widths(chart.x_label) + 8.0});
    x1 = width - right;
    // Under the title, always: the bands are many.
    legend = place_legend(bands, width, width, width);
  }
};

// One bar: the label, its parts as shares of the whole width, the note.
void share_bar(Svg& svg, const ShareChart& chart, const ShareLayout& layout, const ShareGroup& group,
               const ShareBar& bar, double y) {
  svg.text(layout.x0 - 6.0, y + 10.0, bar.label, "end");
  double total = 0.0;
  for (const double p : bar.parts) total += p;
  double at = layout.x0;
  for (std::size_t b = 0; b < bar.parts.size() && total > 0.0; ++b) {
    const double w = (layout.x1 - layout.x0) * bar.parts[b] / total;
    if (w <= 0.0) continue;
    const std::string band = b < chart.bands.size() ? chart.bands[b] : std::string();
    fmt::format_to(svg.out(),
                   R"(<rect class="bar" data-series="{}" data-category="{}" data-value="{}" x="{:.2f}" y="{:.1f}" )"
                   R"(width="{:.2f}" height="{}" fill="{}"><title>{} {}: {} {} ({:.1f}%)</title></rect>)",
                   escaped_attribute(group.label), b, bar.parts[b], at, y, w, ShareLayout::BAR_HEIGHT,
                   b < chart.band_colours.size() ? chart.band_colours[b] : "#888", escaped_attribute(group.label),
                   escaped_attribute(bar.label), bar.parts[b],
                   escaped_attribute(chart.unit) + (band.empty() ? "" : ", " + escaped_attribute(band)),
                   100.0 * bar.parts[b] / total);
    at += w;
  }
  svg.text(layout.x1 + 6.0, y + 10.0, bar.note);
}

}  // namespace

std::string bar_chart_svg(const BarChart& chart) {
  const Widths widths(chart.measure);
  const BarPlot plot(chart, widths);
  Svg svg(plot.width, plot.height, "bars", chart.title);
  bar_frame(svg, chart, plot, widths);
  if (plot.groups == 0) return svg.finish();
  const double group_width = (plot.x1 - plot.x0) / static_cast<double>(plot.groups);
  bar_categories(svg, chart, plot, group_width);
  bars(svg, chart, plot, group_width);
  return svg.finish();
}

std::string share_chart_svg(const ShareChart& chart) {
  const Widths widths(chart.measure);
  const ShareLayout layout(chart, widths);
  const double top = layout.legend.bottom + 12.0;
  std::size_t bar_count = 0;
  for (const ShareGroup& group : chart.groups) bar_count += group.bars.size();
  const double plot_bottom = top + ShareLayout::GROUP_STEP * static_cast<double>(chart.groups.size()) +
                             ShareLayout::BAR_STEP * static_cast<double>(bar_count);
  const double height = plot_bottom + 34.0;

  Svg svg(layout.width, height, "shares", chart.title);
  svg.text(4.0, 14.0, chart.title, "start", fmt::format(R"( class="title" font-size="{}" font-weight="600")", TITLE_SIZE));
  legend(svg, layout.legend, chart.bands, chart.band_colours);
  for (int t = 0; t <= 4; ++t) {
    const double tx = layout.x0 + (layout.x1 - layout.x0) * t / 4.0;
    svg.line(tx, top, tx, plot_bottom, t == 0 ? AXIS_COLOUR : GRID_COLOUR);
    svg.line(tx, plot_bottom, tx, plot_bottom + 4.0, AXIS_COLOUR);
    svg.text(tx, plot_bottom + 15.0, fmt::format("{}%", t * 25), "middle");
  }
  svg.line(layout.x0, plot_bottom, layout.x1, plot_bottom, AXIS_COLOUR);
  svg.text(centred_within((layout.x0 + layout.x1) / 2.0, widths(chart.x_label), layout.width), height - 4.0,
           chart.x_label, "middle");

  double y = top;
  for (const ShareGroup& group : chart.groups) {
    svg.text(4.0, y + 12.0, group.label, "start", group.bars.empty() ? R"( fill="#888")" : R"( font-weight="600")");
    y += ShareLayout::GROUP_STEP;
    for (const ShareBar& bar : group.bars) {
      share_bar(svg, chart, layout, group, bar, y);
      y += ShareLayout::BAR_STEP;
    }
  }
  return svg.finish();
}

}  // namespace text_export_spike
