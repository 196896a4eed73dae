#pragma once
// What the binary form (binary.cpp) and the frames (frame.cpp) share of MessagePack, internal to
// the wire library: the readers, each checking one object's kind and giving its value or throwing
// DecodeError that says where (the reader's prefix, the frames' "frames: ", then the place the
// caller names), and the check of a packet's fields before they are written.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#define MSGPACK_NO_BOOST 1
#include <msgpack.hpp>

#include "wire/codec.hpp"
#include "wire/packet.hpp"

namespace wire::mp {

using Object = msgpack::object;

// The fields' limits of the JSON form (wire/codec.hpp), kept by both.
inline constexpr std::size_t kMaxFields = 1024;
inline constexpr std::uint64_t kMaxFieldSize = 1 << 20;
inline constexpr std::size_t kMaxNameLength = 256;

class Reader {
 public:
  explicit constexpr Reader(std::string_view prefix = {}) : prefix_(prefix) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw DecodeError(std::string(prefix_) + what);
  }

  std::string_view key(const msgpack::object_kv& kv, const std::string& where) const {
    if (kv.key.type != msgpack::type::STR) fail(where + ": a key is not a text");
    return {kv.key.via.str.ptr, kv.key.via.str.size};
  }

  // A text, checked to be UTF-8.
  std::string_view text(const Object& o, const std::string& where) const {
    if (o.type != msgpack::type::STR) fail(where + ": expected a text");
    std::string_view s(o.via.str.ptr, o.via.str.size);
    if (!simdjson::validate_utf8(s.data(), s.size())) fail(where + ": text is not UTF-8");
    return s;
  }

  // A count, a size or an index: a non-negative integer.
  std::uint64_t count(const Object& o, const std::string& where) const {
    if (o.type != msgpack::type::POSITIVE_INTEGER) fail(where + ": expected a count");
    return o.via.u64;
  }

  // A packet's fields, [[name, type, size], ...]: names unique and short, known types, sizes
  // within the limit.
  std::vector<FieldDef> fields(const Object& o, const std::string& where) const {
    if (o.type != msgpack::type::ARRAY) fail(where + ": not an array");
    if (o.via.array.size > kMaxFields) fail(where + ": more than 1024 fields");
    std::vector<FieldDef> out;
    out.reserve(o.via.array.size);
    std::set<std::string, std::less<>> names;
    for (std::uint32_t i = 0; i < o.via.array.size; ++i) {
      const Object& f = o.via.array.ptr[i];
      const std::string at = where + ": field " + std::to_string(i + 1);
      if (f.type != msgpack::type::ARRAY || f.via.array.size != 3)
        fail(at + ": not [name, type, size]");
      FieldDef d;
      d.name = std::string(text(f.via.array.ptr[0], at));
      if (d.name.empty() || d.name.size() > kMaxNameLength) fail(at + ": bad name");
      if (!names.insert(d.name).second) fail(at + ": repeated name " + d.name);
      const std::uint64_t type = count(f.via.array.ptr[1], at);
      if (type < 1 || type > 5) fail(at + ": unknown type");
      d.type = static_cast<Type>(type);
      const std::uint64_t size = count(f.via.array.ptr[2], at);
      if (size > kMaxFieldSize) fail(at + ": size out of range");
      d.size = static_cast<int>(size);
      out.push_back(std::move(d));
    }
    return out;
  }

 private:
  std::string_view prefix_;
};

// Before writing: unique, non-empty, short names, a type each, sizes within the limit.
inline void checkFields(const std::vector<FieldDef>& fields) {
  if (fields.size() > kMaxFields) throw EncodeError("a packet has at most 1024 fields");
  std::set<std::string_view> names;
  for (const auto& f : fields) {
    if (f.name.empty() || f.name.size() > kMaxNameLength || !names.insert(f.name).second)
      throw EncodeError("field names must be unique, non-empty and short: " + f.name);
    if (f.type == Type::Null) throw EncodeError("a field has no type: " + f.name);
    if (f.size < 0 || static_cast<std::uint64_t>(f.size) > kMaxFieldSize)
      throw EncodeError("a field's size is out of range: " + f.name);
  }
}

}  // namespace wire::mp
