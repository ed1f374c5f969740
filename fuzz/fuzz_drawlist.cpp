// Feeds arbitrary bytes to the draw-list reader, the way drawlist_check does after reading a
// file: only well-formed UTF-8 reaches the reader. A diagnostic must always carry its position,
// and a successful read must leave no diagnostic.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_reader/reader.hpp"
#include "quillfern_paint/record.hpp"
#include "text_base/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!text_base::utf8::is_valid(text)) return 0;
  const auto result = quillfern_paint::read_draw_list(text);
  if (!result.ok() && (!result.ops.empty() || result.error.find(" at line ") == std::string::npos)) std::abort();

  // The generic walk over the same bytes must agree with itself and never crash either.
  json_reader::Reader r(text);
  const bool valid = r.skip_value() && r.finish();
  if (result.ok() && !valid) std::abort();
  return 0;
}
