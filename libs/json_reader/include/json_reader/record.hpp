#pragma once
// Building blocks of typed record readers on top of the pull reader: records with named fields
// (object or array shape), fixed-length arrays, and externally tagged enumeration values. They
// produce the record-level diagnostics:
//   "missing field `{}`", "duplicate field `{}`", "invalid length {}, expected {}",
//   "invalid type: {}, expected {}", "unknown variant `{}`, expected one of `A`, `B`, ...".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "json_reader/reader.hpp"

namespace json_reader {

// A record with named fields: the name its diagnostics expect and its fields in declaration
// order. The array form's expectation text follows from the two: a Pos2 {"struct Pos2", {"x", "y"}}
// expects "struct Pos2 with 2 elements" (and a record of one field "... with 1 element").
struct StructShape {
  std::string_view name;  // e.g. "struct Pos2", "struct variant DrawOp::Text"
  std::span<const std::string_view> fields;
};

bool fail_missing_field(Reader& r, std::string_view field);
bool fail_duplicate_field(Reader& r, std::string_view field);
bool fail_invalid_length(Reader& r, std::size_t found, std::string_view expected);
// "invalid length {found}, expected {name} with {field count} elements".
bool fail_too_few_fields(Reader& r, std::size_t found, const StructShape& shape);
bool fail_unknown_variant(Reader& r, std::size_t name_end, std::string_view found,
                          std::span<const std::string_view> names);

// Reads a record in either shape, calling read_field(i) (returning bool) for the value of
// field i:
// - object: keys in any order; a key met twice fails at once with "duplicate field" (placed at
//   the key), before its value is read; unknown keys are skipped whatever their value; when the
//   object closes, the first absent field in declaration order fails with "missing field".
//   {"x": 1} as Pos2 -> "missing field `y`"; {} -> "missing field `x`".
// - array: the values in declaration order, exactly one per field; too few fail with
//   "invalid length {found}, expected {name} with {field count} elements" at the closing
//   bracket ([1] as Pos2 -> "invalid length 1, expected struct Pos2 with 2 elements"), one more
//   fails with the reader's "expected `]`".
// - anything else: "invalid type: {found}, expected {name}".
template <class ReadField>
bool read_struct(Reader& r, const StructShape& shape, ReadField&& read_field) {
  const std::size_t count = shape.fields.size();
  const Kind kind = r.peek();
  if (kind == Kind::Object) {
    r.begin_object();
    std::uint32_t seen = 0;
    std::string_view key;
    while (r.next_key(key)) {
      std::size_t i = 0;
      while (i != count && shape.fields[i] != key) ++i;
      if (i == count) {
        if (!r.skip_value()) return false;
        continue;
      }
      if (seen & (std::uint32_t{1} << i)) return fail_duplicate_field(r, shape.fields[i]);
      seen |= std::uint32_t{1} << i;
      if (!read_field(i)) return false;
    }
    if (r.failed()) return false;
    for (std::size_t i = 0; i != count; ++i) {
      if (!(seen & (std::uint32_t{1} << i))) return fail_missing_field(r, shape.fields[i]);
    }
    return true;
  }
  if (kind == Kind::Array) {
    r.begin_array();
    for (std::size_t i = 0; i != count; ++i) {
      if (!r.next_element()) return r.failed() ? false : fail_too_few_fields(r, i, shape);
      if (!read_field(i)) return false;
    }
    return r.end_array();
  }
  if (kind == Kind::Failed) return false;
  return r.fail_invalid_type(shape.name);
}

// Reads an array of exactly `count` values, calling read_element(i) for each. Fewer fail with
// "invalid length {found}, expected {expected}", one more with the reader's "expected `]`",
// another kind of value with "invalid type: {found}, expected {expected}".
template <class ReadElement>
bool read_fixed_array(Reader& r, std::size_t count, std::string_view expected, ReadElement&& read_element) {
  const Kind kind = r.peek();
  if (kind != Kind::Array) return kind == Kind::Failed ? false : r.fail_invalid_type(expected);
  r.begin_array();
  for (std::size_t i = 0; i != count; ++i) {
    if (!r.next_element()) return r.failed() ? false : fail_invalid_length(r, i, expected);
    if (!read_element(i)) return false;
  }
  return r.end_array();
}

// Reads an array of any length, calling read_element() once per value; another kind of value
// fails with "invalid type: {found}, expected {expected}".
template <class ReadElement>
bool read_array(Reader& r, std::string_view expected, ReadElement&& read_element) {
  const Kind kind = r.peek();
  if (kind != Kind::Array) return kind == Kind::Failed ? false : r.fail_invalid_type(expected);
  r.begin_array();
  while (r.next_element()) {
    if (!read_element()) return false;
  }
  return !r.failed();
}

// The tag of an externally tagged enumeration value: either the string "Name" (no body) or the
// object {"Name": body}. index: the name's place in the list of valid names.
struct Variant {
  std::size_t index = 0;
  bool has_body = false;
};

// Reads the tag: a string, or '{', the one key and ':', leaving the reader at the body. A name
// not in the list fails with "unknown variant `{}`, expected one of ..." placed at the name;
// {} fails with "expected a variant name"; any other value with
// "expected a string or an object with one key".
bool begin_variant(Reader& r, std::span<const std::string_view> names, Variant& out);

// After the body of the object form, the object must close.
inline bool end_variant(Reader& r, const Variant& variant) { return !variant.has_body || r.end_object(); }

// The body of a data-less value in object form must be null:
// {"Monospace": 0} -> "invalid type: integer `0`, expected unit".
bool read_unit_body(Reader& r);

}  // namespace json_reader
