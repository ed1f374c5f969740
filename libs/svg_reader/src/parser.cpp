// parse(): XML to tree, with styles, transforms, shapes and images; text goes to the layout.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ascii.hpp"
#include "reader.hpp"
#include "text_base/utf8.hpp"
#include "values.hpp"

namespace svg_reader {

// Turns SVG text into a tree of groups, paths, images and texts, or into an Error with a line and
// column. parse() hands the text to a TreeBuilder, whose run() loads the XML, has check_root()
// settle the namespace prefix and scan() gather the style sheets, and only then computes styles
// and descends through build_children() and build_element(). A style computed before scan() ends
// could miss rules that stand later in the document. Transforms are multiplied on the way down, so
// groups, paths and images store the product from the root. The viewport that percentages refer to
// is shared state in ctx_.
std::string Error::to_string() const {
  switch (kind) {
    case Kind::MalformedXml:
      return fmt::format("malformed XML at line {}, column {}: {}", line, column, message);
    case Kind::NotSvg:
      return fmt::format("not an SVG document at line {}, column {}: {}", line, column, message);
    case Kind::TooDeep:
      return fmt::format("elements nested too deeply at line {}, column {}: {}", line, column,
                         message);
  }
  return message;
}

class TreeBuilder {
 public:
  TreeBuilder(const Options& options, std::string_view text) : ctx_(options, text) {}

  ParseResult run();

 private:
  std::optional<Error> check_root(pugi::xml_node root);
  Error error_at(Error::Kind kind, std::ptrdiff_t offset, std::string message) const;
  std::optional<Error> scan(pugi::xml_node root);
  void build_children(pugi::xml_node parent, const Style& style, const Transform& transform,
                      Group& out, int depth);
  std::optional<Node> build_element(pugi::xml_node node, std::string_view name,
                                    const Style& parent_style, const Transform& parent_transform,
                                    int depth);
  Group build_viewport(pugi::xml_node node, const Attrs& attrs, const Style& style, const Transform& transform,
                       int depth);
  Transform viewport_transform(const Attrs& attrs, double width, double height);

  // Refers to the caller's options and text without copying them, so both must outlive the
  // builder.
  Context ctx_;
};

namespace {

// build_children() skips these elements with their whole subtrees. A `style` element still takes
// effect, because scan() has read it before. The comparison is case-sensitive.
bool never_rendered(std::string_view name) {
  static constexpr std::string_view NAMES[] = {
      "defs",   "symbol",  "clipPath", "mask",     "marker",        "pattern",
      "linearGradient", "radialGradient", "filter", "title", "desc", "metadata",
      "style",  "script",  "foreignObject", "view", "cursor", "font", "font-face"};
  return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES);
}

constexpr std::string_view SVG_NAMESPACE = "http://www.w3.org/2000/svg";

// How many element children a node has: at most how many nodes a group built from it holds, so
// that its vector is allocated once instead of growing child by child.
std::size_t element_children(pugi::xml_node parent) {
  std::size_t elements = 0;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    elements += child.type() == pugi::node_element ? 1 : 0;
  }
  return elements;
}

}  // namespace

Error TreeBuilder::error_at(Error::Kind kind, std::ptrdiff_t offset, std::string message) const {
  const std::string_view text = ctx_.source;
  // A negative offset counts as 0 and one past the end as the text's size, so the loop below stays
  // inside the text.
  const std::size_t end = std::min(text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)));
  Error error{kind, 1, 1, std::move(message)};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++error.line;
      line_start = i + 1;
    }
  }
  error.column = 1 + text_base::utf8::count_scalars_lenient(text.substr(line_start, end - line_start));
  return error;
}

// One pass over all elements, without recursion: checks the nesting depth and gathers the style
// sheets, which apply to the whole document wherever they stand.
std::optional<Error> TreeBuilder::scan(pugi::xml_node root) {
  // The root is level 1, as in run()'s call of build_children(), so both count levels alike.
  int depth = 1;
  pugi::xml_node node = root;
  for (;;) {
    if (svg_name(ctx_, node) == "style") {
      Attrs attrs;
      // Only `type` is wanted here, so the null argument drops the presentation attributes.
      read_attrs(node, attrs, nullptr);
      // A missing or empty `type` counts as CSS.
      if (attrs.type.empty() || equal_ignoring_ascii_case(trim(attrs.type), "text/css")) {
        ctx_.sheet.add(element_text(ctx_, node));
      }
    }
    pugi::xml_node child = node.first_child();
    while (child && child.type() != pugi::node_element) child = child.next_sibling();
    if (child) {
      if (++depth > MAX_DEPTH) {
        return error_at(Error::Kind::TooDeep, child.offset_debug(),
                        fmt::format("more than {} levels", MAX_DEPTH));
      }
      node = child;
      continue;
    }
    // No child is left to enter: climb through the parents until one has a next sibling element.
    // The root is tested first, so the walk never leaves its subtree, and each step up undoes one
    // ++depth.
    for (;;) {
      if (node == root) return std::nullopt;
      pugi::xml_node next = node.next_sibling();
      while (next && next.type() != pugi::node_element) next = next.next_sibling();
      if (next) {
        node = next;
        break;
      }
      node = node.parent();
      --depth;
    }
  }
}

// The transform of a `viewBox` with `preserveAspectRatio` into a viewport of the given size.
Transform TreeBuilder::viewport_transform(const Attrs& attrs, double width, double height) {
  const std::optional<std::array<double, 4>> box = parse_view_box(attrs.view_box);
  if (!box) return {};
  const auto [vx, vy, vw, vh] = *box;
  double sx = width / vw;
  double sy = height / vh;
  std::string_view aspect = trim(attrs.aspect);
  if (aspect.substr(0, 5) == "defer") aspect = trim(aspect.substr(5));
  const std::string_view align = aspect.substr(0, aspect.find(' '));
  // Each axis is scaled by itself, so the box fills the viewport and no alignment is needed.
  if (align == "none") return Transform::scale(sx, sy) * Transform::translate(-vx, -vy);
  const bool slice = aspect.find("slice") != std::string_view::npos;
  // `slice` takes the larger scale, so the box covers the viewport; otherwise the smaller one
  // makes it fit inside. A 50 by 50 box in a 200 by 100 viewport has sx 4 and sy 2: it is scaled
  // by 2, or by 4 with `slice`.
  const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
  double fx = 0.5, fy = 0.5;  // xMidYMid
  // Eight characters is the length of a value like xMinYMax, with the two words at 1 and 5. Values
  // of other lengths, an empty one included, stay centred.
  if (align.size() == 8) {
    const std::string_view ax = align.substr(1, 3), ay = align.substr(5, 3);
    fx = ax == "Min" ? 0 : ax == "Max" ? 1 : 0.5;
    fy = ay == "Min" ? 0 : ay == "Max" ? 1 : 0.5;
  }
  // The share of the spare width that goes to the left. In a 200 by 100 viewport, a 50 by 50 box
  // scaled by 2 leaves 100, so centring gives tx 50 and ty 0. With `slice` the spare space is zero
  // or negative and the box overhangs.
  const double tx = (width - vw * s) * fx;
  const double ty = (height - vh * s) * fy;
  // Applied from right to left: the box's corner moves to the origin, then the box is scaled, then
  // aligned.
  return Transform::translate(tx, ty) * Transform::scale(s, s) * Transform::translate(-vx, -vy);
}

std::optional<Node> TreeBuilder::build_element(pugi::xml_node node, std::string_view name,
                                               const Style& parent_style,
                                               const Transform& parent_transform, int depth) {
  // Must live until the children are built: it keeps this element on ctx_.path for their
  // selectors, and attrs and style refer into it.
  const ElementScope element(ctx_, node, name, parent_style);
  const Attrs& attrs = element.attrs();
  const Style& style = element.style();
  // The children are not visited either, so the whole subtree disappears.
  if (style.display_none) return std::nullopt;
  const Transform transform = parent_transform * style.transform;
  if (name == "g" || name == "a" || name == "switch") {
    Group group{std::string(attrs.id), transform, {}};
    build_children(node, style, transform, group, depth);
    // Keeps the first child that yielded a node, which need not be the first child element: hidden
    // or unknown ones before it have left nothing in the group.
    if (name == "switch" && group.nodes.size() > 1) group.nodes.resize(1);
    return Node{std::move(group)};
  }
  if (name == "svg") return Node{build_viewport(node, attrs, style, transform, depth)};
  if (name == "text") return Node{layout_text(ctx_, node, style, attrs, transform, depth)};
  const ElementLengths lengths{style.font_size, ctx_.viewport_width, ctx_.viewport_height};
  if (name == "image") {
    return Node{Image{std::string(attrs.id), transform, lengths.x(attrs.x), lengths.y(attrs.y),
                      lengths.x(attrs.width), lengths.y(attrs.height), std::string(attrs.href)}};
  }
  // Any element not handled above ends here; one that is no shape gives nullopt and is dropped
  // with its children.
  std::optional<std::vector<PathSegment>> segments = shape_segments(name, attrs, lengths);
  // A single segment draws nothing: the path data "M 10 10" yields just a move.
  if (!segments || segments->size() < 2) return std::nullopt;
  return Node{Path{std::string(attrs.id), transform, std::move(*segments)}};
}

// A nested `svg` element: a group in a viewport of its own, whose size is what percentages of
// its content refer to.
Group TreeBuilder::build_viewport(pugi::xml_node node, const Attrs& attrs, const Style& style,
                                  const Transform& transform, int depth) {
  // The element's own position and size refer to the enclosing viewport, so they are resolved
  // before ctx_ gets the new one.
  const ElementLengths lengths{style.font_size, ctx_.viewport_width, ctx_.viewport_height};
  const double x = lengths.x(attrs.x), y = lengths.y(attrs.y);
  const double width = lengths.x(attrs.width, ctx_.viewport_width);
  const double height = lengths.y(attrs.height, ctx_.viewport_height);
  const Transform inner = transform * Transform::translate(x, y) * viewport_transform(attrs, width, height);
  Group group{std::string(attrs.id), inner, {}};
  const double saved_w = ctx_.viewport_width, saved_h = ctx_.viewport_height;
  // Content is measured in `viewBox` units, so percentages are too. With a 50 by 50 box in a 200
  // by 200 viewport, a width of 50% is 25 units, which the scale of 4 turns into 100, half the
  // viewport.
  if (auto box = parse_view_box(attrs.view_box)) {
    ctx_.viewport_width = (*box)[2], ctx_.viewport_height = (*box)[3];
  } else {
    ctx_.viewport_width = width, ctx_.viewport_height = height;
  }
  build_children(node, style, inner, group, depth);
  // Siblings that follow are measured against the outer viewport again.
  ctx_.viewport_width = saved_w, ctx_.viewport_height = saved_h;
  return group;
}

void TreeBuilder::build_children(pugi::xml_node parent, const Style& style,
                                 const Transform& transform, Group& out, int depth) {
  // Loses nothing: scan() has already refused any document with elements below this level.
  if (depth >= MAX_DEPTH) return;
  out.nodes.reserve(element_children(parent));
  for (pugi::xml_node child : parent.children()) {
    const std::string_view name = svg_name(ctx_, child);
    // The name is empty for text, comments and elements outside the SVG namespace.
    if (name.empty() || never_rendered(name)) continue;
    if (std::optional<Node> node = build_element(child, name, style, transform, depth + 1)) {
      out.nodes.push_back(std::move(*node));
    }
  }
}

ParseResult TreeBuilder::run() {
  // Lives only as long as this call, while ctx_.svg_prefix may point into it, so a builder serves
  // one run(). The tree outlives it and therefore holds its ids and hrefs as strings of its own.
  pugi::xml_document document;
  // parse_embed_pcdata: the character data that comes before an element's first child is kept in
  // the element's value instead of a node of its own (element_text and the text layout read it
  // there first). Speed only: it spares the parser a node for the text of every <text> element,
  // and the scan and the layout a step to walk to it.
  const pugi::xml_parse_result parsed =
      document.load_buffer(ctx_.source.data(), ctx_.source.size(),
                           pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata,
                           pugi::encoding_utf8);
  if (!parsed) {
    return ParseResult(error_at(Error::Kind::MalformedXml, parsed.offset, parsed.description()));
  }
  // Never null here, since pugixml reports a document without an element as a parse failure.
  const pugi::xml_node root = document.document_element();
  if (std::optional<Error> error = check_root(root)) return ParseResult(std::move(*error));

  const Options& options = ctx_.options;
  // NaN and infinities become 12 before the clamp, which would let NaN through.
  ctx_.initial.font_size = std::isfinite(options.font_size)
                               ? std::clamp(options.font_size, 0.0, MAX_FONT_SIZE)
                               : 12.0;
  ctx_.initial.font_family = options.font_family;

  const ElementScope element(ctx_, root, "svg", ctx_.initial);
  const Attrs& attrs = element.attrs();
  const Style& style = element.style();
  const std::optional<std::array<double, 4>> box = parse_view_box(attrs.view_box);
  // A missing, unreadable, relative (percent) or negative size falls back to the `viewBox` size,
  // or to 100 without one. With the box "0 0 24 24", both no width and a width of "50%" give 24.
  const auto size = [&](std::string_view text, double box_size) {
    std::optional<Length> value = parse_length(text);
    if (!value || value->unit == Unit::Percent || value->value < 0) {
      return box ? box_size : 100.0;
    }
    return to_user_units(*value, {style.font_size, 100});
  };
  Tree tree;
  tree.width_ = size(attrs.width, box ? (*box)[2] : 100);
  tree.height_ = size(attrs.height, box ? (*box)[3] : 100);
  ctx_.viewport_width = box ? (*box)[2] : tree.width_;
  ctx_.viewport_height = box ? (*box)[3] : tree.height_;
  tree.root_.id = std::string(attrs.id);
  tree.root_.transform = viewport_transform(attrs, tree.width_, tree.height_) * style.transform;
  // A hidden root still yields a tree with its size, but without nodes.
  if (!style.display_none) build_children(root, style, tree.root_.transform, tree.root_, 1);
  return ParseResult(std::move(tree));
}

// Finds the prefix the document gives the SVG namespace, if any, then checks that the root is an
// `svg` element and scans the document (scan).
std::optional<Error> TreeBuilder::check_root(pugi::xml_node root) {
  const std::string_view root_name = root.name();
  if (const std::size_t colon = root_name.find(':'); colon != std::string_view::npos) {
    const std::string declaration = fmt::format("xmlns:{}", root_name.substr(0, colon));
    // For <s:svg> this looks up `xmlns:s`. A missing attribute reads as an empty value and does
    // not match, so the prefix stays unset.
    if (std::string_view(root.attribute(declaration.c_str()).value()) == SVG_NAMESPACE) {
      ctx_.svg_prefix = root_name.substr(0, colon);
    }
  }
  // Needs the prefix stored above, since svg_name() goes by the context.
  if (svg_name(ctx_, root) != "svg") {
    return error_at(Error::Kind::NotSvg, root.offset_debug(), fmt::format("the root element is <{}>", root_name));
  }
  return scan(root);
}

ParseResult parse(std::string_view text, const Options& options) {
  try {
    TreeBuilder builder(options, text);
    return builder.run();
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the document, so it goes on to the caller. This
    // handler must precede the next, which would catch it too.
    throw;
  } catch (const std::exception& e) {
    // An exception carries no offset, so the position is given as the start of the text.
    return ParseResult(Error{Error::Kind::MalformedXml, 1, 1, e.what()});
  }
}

}  // namespace svg_reader
