/*
 * Gives record readers shared failure messages and the first steps of reading a variant. The
 * failure helpers return the result of the Reader's fail call, so a caller can return theirs
 * directly. begin_variant accepts a bare string or an object's first key as the name and turns it
 * into an index into names; has_body then tells the caller whether a value follows. read_unit_body
 * takes null as that value.
 */
#include "json_reader/record.hpp"

#include <string>

#include <fmt/format.h>

namespace json_reader {

bool fail_missing_field(Reader& r, std::string_view field) {
  return r.fail(fmt::format("missing field `{}`", field));
}

bool fail_duplicate_field(Reader& r, std::string_view field) {
  return r.fail_at(r.key_end(), fmt::format("duplicate field `{}`", field));
}

bool fail_invalid_length(Reader& r, std::size_t found, std::string_view expected) {
  return r.fail(fmt::format("invalid length {}, expected {}", found, expected));
}

bool fail_too_few_fields(Reader& r, std::size_t found, const StructShape& shape) {
  const std::size_t count = shape.fields.size();
  return r.fail(fmt::format("invalid length {}, expected {} with {} element{}", found, shape.name, count,
                            count == 1 ? "" : "s"));
}

bool fail_unknown_variant(Reader& r, std::size_t name_end, std::string_view found,
                          std::span<const std::string_view> names) {
  std::string message = fmt::format("unknown variant `{}`, expected one of ", found);
  for (std::size_t i = 0; i != names.size(); ++i) {
    if (i != 0) message += ", ";
    message += '`';
    message += names[i];
    message += '`';
  }
  return r.fail_at(name_end, message);
}

bool begin_variant(Reader& r, std::span<const std::string_view> names, Variant& out) {
  std::string_view name;
  std::size_t name_end = 0;
  switch (r.peek()) {
    case Kind::Failed:
      return false;
    case Kind::String:
      if (!r.read_string(name)) return false;
      // The name's end is kept now so that an unknown name is reported there, not wherever reading
      // has got to later.
      name_end = r.offset();
      out.has_body = false;
      break;
    case Kind::Object:
      r.begin_object();
      // next_key returns false both on failure and for an empty object; only `{}` gets the new
      // message, as a failed reader already has one.
      if (!r.next_key(name)) return r.failed() ? false : r.fail("expected a variant name");
      name_end = r.key_end();
      out.has_body = true;
      break;
    default:
      // Placed at the value's first character, like the reader's own syntax errors.
      return r.fail_at(r.offset() + 1, "expected a string or an object with one key");
  }
  // The first match wins, so out.index follows the order of names.
  std::size_t i = 0;
  while (i != names.size() && names[i] != name) ++i;
  if (i == names.size()) return fail_unknown_variant(r, name_end, name, names);
  out.index = i;
  return true;
}

bool read_unit_body(Reader& r) {
  const Kind kind = r.peek();
  if (kind == Kind::Null) return r.read_null();
  // A failed peek has already set the diagnostic, so nothing is added to it.
  return kind == Kind::Failed ? false : r.fail_invalid_type(UNIT);
}

}  // namespace json_reader
