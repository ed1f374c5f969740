// Feeds arbitrary bytes to the draw-list reader, the way drawlist_check does after reading a
// file: only well-formed UTF-8 reaches the reader. A diagnostic must always carry its position,
// and a successful read must leave no diagnostic. Visiting only the texts, which checks the
// points of the other operations without keeping them, must give the same diagnostic and the
// list's text operations.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "json_reader/reader.hpp"
#include "quillfern_paint/record.hpp"
#include "text_base/utf8.hpp"

namespace {
bool is_text(const quillfern_paint::DrawOp& op) {
  namespace o = quillfern_paint::op;
  return std::holds_alternative<o::Text>(op) || std::holds_alternative<o::RotatedText>(op) ||
         std::holds_alternative<o::TextWrapped>(op);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!text_base::utf8::is_valid(text)) return 0;
  const auto result = quillfern_paint::read_draw_list(text);
  if (!result.ok() && (!result.ops.empty() || result.error.find(" at line ") == std::string::npos)) std::abort();

  std::size_t texts = 0;
  bool texts_match = true;
  const std::string texts_error = quillfern_paint::visit_draw_list_texts(text, [&](const quillfern_paint::DrawOp& op) {
    while (texts < result.ops.size() && !is_text(result.ops[texts])) ++texts;
    texts_match = texts_match && texts < result.ops.size() && result.ops[texts] == op;
    ++texts;
  });
  if (texts_error != result.error || (result.ok() && !texts_match)) std::abort();

  // The generic walk over the same bytes must agree with itself and never crash either.
  json_reader::Reader r(text);
  const bool valid = r.skip_value() && r.finish();
  if (result.ok() && !valid) std::abort();
  return 0;
}
