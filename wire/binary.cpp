#include "wire/binary.hpp"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

#include "wire/msgpack_common.hpp"
#include "wire/reply_decoder.hpp"

namespace wire {
namespace {

// The limits of the JSON form (wire/codec.hpp).
constexpr std::size_t kMaxDocument = std::size_t(1) << 30;
constexpr std::uint64_t kMaxByrefIndex = 1023;
constexpr std::size_t kMaxDepth = 1024;
constexpr std::int8_t kDateExt = 1;

const double kFirstDay = Date::fromCivil(1, 1, 1).serial();
const double kEndDay = Date::fromCivil(9999, 12, 31).serial() + 1;

// ---- writing --------------------------------------------------------------------------------

// The packer's buffer: one growing string.
struct Buffer {
  std::string out;
  void write(const char* p, std::size_t n) { out.append(p, n); }
};
// The library packs a double that holds a whole number as an integer; numbers must stay
// numbers, so they are written as float64 here.
class Packer : public msgpack::packer<Buffer> {
 public:
  explicit Packer(Buffer& b) : msgpack::packer<Buffer>(b), buf_(b) {}
  void f64(double d) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    char c[9];
    c[0] = static_cast<char>(0xcb);
    for (int i = 0; i < 8; ++i) c[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    buf_.write(c, 9);
  }
  void raw(const std::string& bytes) { buf_.write(bytes.data(), bytes.size()); }

 private:
  Buffer& buf_;
};

void packKey(Packer& pk, std::string_view k) {
  pk.pack_str(static_cast<std::uint32_t>(k.size()));
  pk.pack_str_body(k.data(), static_cast<std::uint32_t>(k.size()));
}

void packText(Packer& pk, std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size())) throw EncodeError("text is not UTF-8");
  pk.pack_str(static_cast<std::uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
}

void checkNumber(double d) {
  if (!std::isfinite(d)) throw EncodeError("a number must be finite");
}

void checkDate(double serial) {
  if (!std::isfinite(serial) || serial < kFirstDay || serial >= kEndDay)
    throw EncodeError("a date must lie in the years 1 to 9999");
}

void packDateExt(Packer& pk, double serial) {
  checkDate(serial);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(serial);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(bits >> (56 - 8 * i));
  pk.pack_ext(8, kDateExt);
  pk.pack_ext_body(b, 8);
}

void packScalar(Packer& pk, const Value& v) {
  switch (v.type()) {
    case Type::Null:
      pk.pack_nil();
      break;
    case Type::Text:
      packText(pk, v.text());
      break;
    case Type::Number:
      checkNumber(v.number());
      pk.f64(v.number());
      break;
    case Type::Integer:
      pk.pack_int64(v.integer());
      break;
    case Type::Boolean:
      v.boolean() ? pk.pack_true() : pk.pack_false();
      break;
    case Type::Date:
      packDateExt(pk, v.date().serial());
      break;
  }
}

// A value of a packet field: of the field's type or null; the empty date as null.
void packCell(Packer& pk, const Value& v, Type t) {
  if (v.isNull() || (t == Type::Date && v.type() == Type::Date && v.date().empty())) {
    pk.pack_nil();
    return;
  }
  if (v.type() != t) throw EncodeError("a value is not of its field's type");
  if (t == Type::Date) {
    checkDate(v.date().serial());
    pk.f64(v.date().serial());
  } else {
    packScalar(pk, v);
  }
}

bool sameCell(const Value& a, const Value& b, Type t) {
  auto empty = [t](const Value& v) {
    return v.isNull() || (t == Type::Date && v.type() == Type::Date && v.date().empty());
  };
  if (empty(a) || empty(b)) return empty(a) && empty(b);
  return a == b;
}

void packRowValues(Packer& pk, const Packet& p, const Row& row) {
  if (row.size() != p.fields.size()) throw EncodeError("a row's width is not the field count");
  pk.pack_array(static_cast<std::uint32_t>(row.size()));
  for (std::size_t c = 0; c < row.size(); ++c) packCell(pk, row[c], p.fields[c].type);
}

void packPacket(Packer& pk, const Packet& p) {
  mp::checkFields(p.fields);
  for (const auto& row : p.rows)
    if (row.size() != p.fields.size()) throw EncodeError("a row's width is not the field count");
  const bool delta = p.isDelta() || !p.originals.empty();
  if (delta && (p.states.size() != p.rows.size() || p.originals.size() != p.rows.size()))
    throw EncodeError("a delta needs one state and one original per row");
  pk.pack_map(delta ? 5 : 3);
  packKey(pk, "fields");
  pk.pack_array(static_cast<std::uint32_t>(p.fields.size()));
  for (const auto& f : p.fields) {
    pk.pack_array(3);
    packText(pk, f.name);
    pk.pack_uint8(static_cast<std::uint8_t>(f.type));
    pk.pack_uint32(static_cast<std::uint32_t>(f.size));
  }
  packKey(pk, "rows");
  pk.pack_uint64(p.rows.size());
  packKey(pk, "columns");
  pk.pack_array(static_cast<std::uint32_t>(p.fields.size()));
  // One pass over the rows in their order, each column's runs written to a buffer of its own
  // as they end (reading the rows column by column would walk 100,000 rows 26 times).
  struct Column {
    Buffer buf;
    Packer pk{buf};
    const Value* value = nullptr;
    std::uint64_t count = 0, runs = 0;
  };
  std::vector<Column> cols(p.fields.size());
  auto flush = [&](Column& col, Type t) {
    packCell(col.pk, *col.value, t);
    col.pk.pack_uint64(col.count);
    ++col.runs;
  };
  for (const auto& row : p.rows)
    for (std::size_t c = 0; c < cols.size(); ++c) {
      Column& col = cols[c];
      const Type t = p.fields[c].type;
      if (col.value && sameCell(*col.value, row[c], t)) {
        ++col.count;
        continue;
      }
      if (col.value) flush(col, t);
      col.value = &row[c];
      col.count = 1;
    }
  for (std::size_t c = 0; c < cols.size(); ++c) {
    if (cols[c].value) flush(cols[c], p.fields[c].type);
    pk.pack_array(static_cast<std::uint32_t>(cols[c].runs * 2));
    pk.raw(cols[c].buf.out);
  }
  if (delta) {
    packKey(pk, "states");
    pk.pack_array(static_cast<std::uint32_t>(p.states.size()));
    for (auto s : p.states) pk.pack_uint8(static_cast<std::uint8_t>(s));
    packKey(pk, "originals");
    pk.pack_array(static_cast<std::uint32_t>(p.originals.size()));
    for (const auto& o : p.originals) {
      if (o.empty())
        pk.pack_array(0);
      else
        packRowValues(pk, p, o);
    }
  }
}

void packNode(Packer& pk, const Node& n, std::size_t depth) {
  if (depth > kMaxDepth) throw EncodeError("nodes nest too deep");
  if (n.isPacket()) {
    packPacket(pk, n.packet());
  } else if (n.isArray()) {
    pk.pack_array(static_cast<std::uint32_t>(n.array().size()));
    for (const auto& x : n.array()) packNode(pk, x, depth + 1);
  } else {
    packScalar(pk, n.value());
  }
}

// ---- reading --------------------------------------------------------------------------------

[[noreturn]] void fail(const std::string& what) {
  throw DecodeError(what);
}

using mp::Object;

constexpr mp::Reader kRead;

std::int64_t integerOf(const Object& o, const std::string& where) {
  if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail(where + ": integer beyond int64");
    return static_cast<std::int64_t>(o.via.u64);
  }
  fail(where + ": expected an integer");
}

double numberOf(const Object& o, const std::string& where) {
  // Peers may write a whole number as an integer, as in JSON.
  if (o.type == msgpack::type::POSITIVE_INTEGER) return static_cast<double>(o.via.u64);
  if (o.type == msgpack::type::NEGATIVE_INTEGER) return static_cast<double>(o.via.i64);
  if (o.type != msgpack::type::FLOAT64) fail(where + ": expected a number");
  if (!std::isfinite(o.via.f64)) fail(where + ": a number must be finite");
  return o.via.f64;
}

Date dateOf(double serial, const std::string& where) {
  if (!std::isfinite(serial) || serial < kFirstDay || serial >= kEndDay)
    fail(where + ": a date outside the years 1 to 9999");
  Date d(serial);
  // A time of day must have a JSON form too; whole days always have one.
  if (serial != std::floor(serial)) {
    try {
      (void)encodeNode(Node(Value(d)));
    } catch (const EncodeError&) {
      fail(where + ": an instant without a wire form");
    }
  }
  return d;
}

Value scalarOf(const Object& o, const std::string& where) {
  switch (o.type) {
    case msgpack::type::NIL:
      return Value();
    case msgpack::type::BOOLEAN:
      return Value(o.via.boolean);
    case msgpack::type::STR:
      return Value(kRead.text(o, where));
    case msgpack::type::POSITIVE_INTEGER:
    case msgpack::type::NEGATIVE_INTEGER:
      return Value(integerOf(o, where));
    case msgpack::type::FLOAT64:
      return Value(numberOf(o, where));
    case msgpack::type::EXT: {
      if (o.via.ext.type() != kDateExt || o.via.ext.size != 8) fail(where + ": unknown extension");
      const auto* b = reinterpret_cast<const unsigned char*>(o.via.ext.data());
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | b[i];
      const double serial = std::bit_cast<double>(bits);
      if (serial == 0) return Value(Date());
      return Value(dateOf(serial, where));
    }
    default:
      fail(where + ": not a value");
  }
}

Value cellOf(const Object& o, Type t, const std::string& where) {
  if (o.type == msgpack::type::NIL) return Value();
  switch (t) {
    case Type::Text:
      return Value(kRead.text(o, where));
    case Type::Number:
      return Value(numberOf(o, where));
    case Type::Integer:
      return Value(integerOf(o, where));
    case Type::Boolean:
      if (o.type != msgpack::type::BOOLEAN) fail(where + ": expected a boolean");
      return Value(o.via.boolean);
    case Type::Date: {
      const double serial = numberOf(o, where);
      if (serial == 0) return Value();
      return Value(dateOf(serial, where));
    }
    case Type::Null:
      break;
  }
  fail(where + ": a field without a type");
}

const Object& arrayItem(const Object& o, std::size_t i) {
  return o.via.array.ptr[i];
}

Packet packetOf(const Object& o, std::size_t inputSize, const std::string& where) {
  const Object* fields = nullptr;
  const Object* rows = nullptr;
  const Object* columns = nullptr;
  const Object* states = nullptr;
  const Object* originals = nullptr;
  for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
    const auto& kv = o.via.map.ptr[i];
    const std::string_view k = kRead.key(kv, where);
    const Object** slot = k == "fields"      ? &fields
                          : k == "rows"      ? &rows
                          : k == "columns"   ? &columns
                          : k == "states"    ? &states
                          : k == "originals" ? &originals
                                             : nullptr;
    if (!slot) fail(where + ": unknown key \"" + std::string(k) + "\"");
    if (*slot) fail(where + ": repeated key \"" + std::string(k) + "\"");
    *slot = &kv.val;
  }
  if (!fields || !rows || !columns) fail(where + ": needs \"fields\", \"rows\" and \"columns\"");
  if (!states != !originals) fail(where + ": a delta needs both \"states\" and \"originals\"");
  Packet p;
  p.fields = kRead.fields(*fields, where + ": \"fields\"");
  const std::uint64_t n = kRead.count(*rows, where + ": \"rows\"");
  // Runs let a short input stand for many rows: bound the cells by the input's size, as a JSON
  // document is bounded by its bytes.
  const std::uint64_t cellBudget = std::max<std::uint64_t>(std::uint64_t(1) << 20, 64 * inputSize);
  if (n > kMaxDocument || (!p.fields.empty() && n > cellBudget / p.fields.size()))
    fail(where + ": too many rows for the input");
  if (p.fields.empty() && n > 0) fail(where + ": rows without fields");
  if (columns->type != msgpack::type::ARRAY || columns->via.array.size != p.fields.size())
    fail(where + ": one column per field");
  // Each column's runs checked first, then the rows filled in their order, every column
  // taking its current run's value (a run's last row takes it over instead of a copy).
  const std::size_t width = p.fields.size();
  struct Cursor {
    const Object* runs = nullptr;
    std::uint32_t next = 0;  // index of the next run's value
    std::uint64_t left = 0;  // rows still to take the current value
    Value value;
  };
  std::vector<Cursor> cur(width);
  for (std::size_t c = 0; c < width; ++c) {
    const Object& col = arrayItem(*columns, static_cast<std::uint32_t>(c));
    const std::string at = where + ": column " + p.fields[c].name;
    if (col.type != msgpack::type::ARRAY || col.via.array.size % 2)
      fail(at + ": not runs of [value, count]");
    std::uint64_t filled = 0;
    for (std::uint32_t i = 0; i < col.via.array.size; i += 2) {
      const std::uint64_t count = kRead.count(arrayItem(col, i + 1), at);
      if (count == 0 || count > n - filled) fail(at + ": runs do not add up to the rows");
      filled += count;
    }
    if (filled != n) fail(at + ": runs do not add up to the rows");
    cur[c].runs = &col;
  }
  RowBlocks blocks;
  p.rows.reserve(static_cast<std::size_t>(n));
  for (std::size_t r = 0; r < n; ++r) {
    Row& row = p.rows.emplace_back(blocks.make(width));
    for (std::size_t c = 0; c < width; ++c) {
      Cursor& k = cur[c];
      if (k.left == 0) {
        // Where it failed is spelt out only when it did: a run is read per row of a column
        // whose values all differ.
        static const std::string here;
        try {
          k.value = cellOf(arrayItem(*k.runs, k.next), p.fields[c].type, here);
        } catch (const DecodeError& e) {
          fail(where + ": column " + p.fields[c].name + ", row " + std::to_string(r + 1) +
               e.what());
        }
        k.left = arrayItem(*k.runs, k.next + 1).via.u64;
        k.next += 2;
      }
      if (--k.left == 0)
        row[c] = std::move(k.value);
      else
        row[c] = k.value;
    }
  }
  if (states) {
    if (states->type != msgpack::type::ARRAY || states->via.array.size != n)
      fail(where + ": one state per row");
    if (originals->type != msgpack::type::ARRAY || originals->via.array.size != n)
      fail(where + ": one original per row");
    if (n == 0) fail(where + ": a delta without rows");
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint64_t s = kRead.count(arrayItem(*states, i), where + ": state");
      if (s > 3) fail(where + ": unknown row state");
      p.states.push_back(static_cast<RowState>(s));
      const Object& o2 = arrayItem(*originals, i);
      const std::string at = where + ": original " + std::to_string(i + 1);
      if (o2.type != msgpack::type::ARRAY) fail(at + ": not a row");
      Row row;
      if (o2.via.array.size) {
        if (o2.via.array.size != p.fields.size()) fail(at + ": width is not the field count");
        row = blocks.make(p.fields.size());
        for (std::uint32_t c = 0; c < o2.via.array.size; ++c)
          row[c] = cellOf(arrayItem(o2, c), p.fields[c].type, at);
      }
      p.originals.push_back(std::move(row));
    }
  }
  return p;
}

Node nodeOf(const Object& o, std::size_t inputSize, const std::string& where, std::size_t depth) {
  if (depth > kMaxDepth) fail(where + ": nested too deep");
  if (o.type == msgpack::type::MAP) return Node(packetOf(o, inputSize, where + ": packet"));
  if (o.type == msgpack::type::ARRAY) {
    Node::Array a;
    a.reserve(o.via.array.size);
    for (std::uint32_t i = 0; i < o.via.array.size; ++i)
      a.push_back(
          nodeOf(arrayItem(o, i), inputSize, where + "[" + std::to_string(i) + "]", depth + 1));
    return Node(std::move(a));
  }
  return Node(scalarOf(o, where));
}

// The whole input must be one document, read into `zone`; its texts are read in place, not
// copied.
template <class F>
auto readIn(msgpack::zone& zone, std::string_view data, F&& f) {
  if (data.size() > kMaxDocument) fail("document larger than 1 GiB");
  try {
    std::size_t off = 0;
    bool referenced = false;
    // Every element takes at least a byte of the input: a header that claims more cannot be
    // true, and the library would otherwise allocate for it before reading on.
    const std::size_t n = data.size();
    const msgpack::unpack_limit limit(n, n / 2, n, n, n, kMaxDepth + 4);
    const msgpack::object root = msgpack::unpack(
        zone, data.data(), data.size(), off, referenced,
        [](msgpack::type::object_type, std::size_t, void*) { return true; }, nullptr, limit);
    if (off != data.size()) fail("data after the document");
    return f(root);
  } catch (const DecodeError&) {
    throw;
  } catch (const std::exception& e) {
    fail(std::string("malformed binary document: ") + e.what());
  }
}

// The free decoders' zone: one of its own per document, freed when it is decoded.
template <class F>
auto withDocument(std::string_view data, F&& f) {
  msgpack::zone zone;
  return readIn(zone, data, std::forward<F>(f));
}

Reply readReply(const Object& o, std::size_t inputSize) {
  if (o.type != msgpack::type::MAP) fail("reply: not a map");
  Reply r;
  bool seen[3] = {false, false, false};
  for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
    const auto& kv = o.via.map.ptr[i];
    const std::string_view k = kRead.key(kv, "reply");
    const int slot = k == "result" ? 0 : k == "byref" ? 1 : k == "fault" ? 2 : -1;
    if (slot < 0) fail("reply: unknown key \"" + std::string(k) + "\"");
    if (seen[slot]) fail("reply: repeated key \"" + std::string(k) + "\"");
    seen[slot] = true;
    if (slot == 0) {
      r.result = nodeOf(kv.val, inputSize, "result", 0);
    } else if (slot == 2) {
      r.fault = std::string(kRead.text(kv.val, "reply: \"fault\""));
    } else {
      if (kv.val.type != msgpack::type::MAP) fail("reply: \"byref\" is not a map");
      for (std::uint32_t j = 0; j < kv.val.via.map.size; ++j) {
        const auto& b = kv.val.via.map.ptr[j];
        if (b.key.type != msgpack::type::POSITIVE_INTEGER || b.key.via.u64 > kMaxByrefIndex)
          fail("reply: a byref key is not an argument index");
        const int index = static_cast<int>(b.key.via.u64);
        if (r.byref.count(index)) fail("reply: repeated byref key");
        r.byref.emplace(index, nodeOf(b.val, inputSize, "byref[" + std::to_string(index) + "]", 0));
      }
    }
  }
  if (!seen[0] && !seen[2]) fail("reply: has neither \"result\" nor \"fault\"");
  return r;
}

}  // namespace

std::string encodeReplyBinary(const Reply& r) {
  Buffer b;
  Packer pk(b);
  const bool result = !r.fault || !r.result.isNull();
  pk.pack_map(static_cast<std::uint32_t>(result + !r.byref.empty() + r.fault.has_value()));
  if (result) {
    packKey(pk, "result");
    packNode(pk, r.result, 0);
  }
  if (!r.byref.empty()) {
    packKey(pk, "byref");
    pk.pack_map(static_cast<std::uint32_t>(r.byref.size()));
    for (const auto& [i, n] : r.byref) {
      if (i < 0 || static_cast<std::uint64_t>(i) > kMaxByrefIndex)
        throw EncodeError("a byref index out of range");
      pk.pack_uint32(static_cast<std::uint32_t>(i));
      packNode(pk, n, 0);
    }
  }
  if (r.fault) {
    packKey(pk, "fault");
    packText(pk, *r.fault);
  }
  return std::move(b.out);
}

Reply decodeReplyBinary(std::string_view data) {
  return withDocument(data, [&](const Object& o) { return readReply(o, data.size()); });
}

std::string encodePacketBinary(const Packet& p) {
  Buffer b;
  Packer pk(b);
  packPacket(pk, p);
  return std::move(b.out);
}

Packet decodePacketBinary(std::string_view data) {
  return withDocument(data, [&](const Object& o) {
    if (o.type != msgpack::type::MAP) fail("packet: not a map");
    return packetOf(o, data.size(), "packet");
  });
}

// ---------------------------------------------------------------------------------------------
// The kept reader of a client session

// The zone's first block is the one its clear() keeps. It is sized by the largest reply so far,
// first at 8 bytes of objects per byte of input (a packet by column takes about 5; the pages a
// reply does not use are never touched), and twice as large after a reply that did not fit in
// it: what a reply needs beyond the block comes in further blocks, fresh pages given back after
// the reply.
constexpr std::size_t kZonePerInputByte = 8;
constexpr std::size_t kMinZoneBlock = 8192;
constexpr std::size_t kMaxZoneBlock = std::size_t(1) << 30;

struct ReplyDecoder::Binary {
  explicit Binary(std::size_t bytes) : block(bytes), zone(bytes) {}
  std::size_t block;
  std::size_t wanted = 0;  // set by a reply that overflowed the block
  msgpack::zone zone;
};

void ReplyDecoder::Free::operator()(Binary* p) const noexcept {
  delete p;
}

Reply ReplyDecoder::decodeBinary(std::string_view data) {
  std::size_t want =
      std::clamp(std::min(data.size(), kMaxZoneBlock / kZonePerInputByte) * kZonePerInputByte,
                 kMinZoneBlock, kMaxZoneBlock);
  if (binary_) want = std::max(want, binary_->wanted);
  if (!binary_ || binary_->block < want) {
    binary_.reset();  // the smaller block goes before the larger one is taken
    binary_.reset(new Binary(want));
  }
  struct After {
    Binary& b;
    // Where the zone allocates next: after clear(), the start of the kept block.
    std::uintptr_t next() const {
      return reinterpret_cast<std::uintptr_t>(b.zone.allocate_no_align(0));
    }
    const std::uintptr_t start = next();
    ~After() {
      const std::uintptr_t end = next();
      if (end < start || end - start > b.block) b.wanted = std::min(2 * b.block, kMaxZoneBlock);
      b.zone.clear();  // this reply's objects are of no use after it
    }
  } after{*binary_};
  return readIn(binary_->zone, data, [&](const Object& o) { return readReply(o, data.size()); });
}

std::size_t ReplyDecoder::binaryBlock() const {
  return binary_ ? binary_->block : 0;
}

}  // namespace wire
