/*
 * Writes and reads replies as a stream of length-prefixed MessagePack messages: a head with the
 * packets' field definitions, frames of rows stored column by column, an optional page mark, and
 * an end with the by-reference values or the fault. FrameBuilder gathers cells in per-column
 * buffers until flush turns them into a message and empties them. FrameReader cuts incoming bytes
 * into messages, checks them and calls the handler, passing rows as a Frame that points into its
 * buffer. The column layout is spelled out in both flush and FrameReader::message, so the two must
 * change together.
 */
#include "wire/frame.hpp"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>

#include "wire/binary.hpp"
#include "wire/msgpack_common.hpp"

namespace wire {

static_assert(std::endian::native == std::endian::little,
              "the frames' columns are written as the machine holds them");

namespace {

constexpr std::size_t kMaxMessage = std::size_t(1) << 30;
// Flags in a column's first byte, whose low four bits hold the ColumnKind. The first says that a
// bitmap of nulls follows, the second that each entry stands for a run of equal rows and has its
// length stored.
constexpr std::uint8_t kNullsFlag = 0x10;
constexpr std::uint8_t kRunsFlag = 0x20;

// Serials -693593 and 2958466. The second is the day after 9999-12-31 and is tested with >=, so
// that a time of day on the last day still fits.
const double kFirstDay = Date::fromCivil(1, 1, 1).serial();
const double kEndDay = Date::fromCivil(9999, 12, 31).serial() + 1;

[[noreturn]] void fail(const std::string& what) {
  throw DecodeError("frames: " + what);
}

struct Buffer {
  std::string* out;
  void write(const char* p, std::size_t n) { out->append(p, n); }
};
using Packer = msgpack::packer<Buffer>;

void packKey(Packer& pk, std::string_view k) {
  pk.pack_str(static_cast<std::uint32_t>(k.size()));
  pk.pack_str_body(k.data(), static_cast<std::uint32_t>(k.size()));
}

void packText(Packer& pk, std::string_view s) {
  if (!simdjson::validate_utf8(s.data(), s.size())) throw EncodeError("text is not UTF-8");
  pk.pack_str(static_cast<std::uint32_t>(s.size()));
  pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
}

// A message: its length in front, written when the message is.
class Message {
 public:
  // Only the offset is kept, since out_ may move its bytes as it grows. The destructor fills in
  // the four zero bytes.
  explicit Message(std::string& out) : out_(out), at_(out.size()) { out_.append(4, '\0'); }
  ~Message() {
    // Big-endian and without the four length bytes themselves: a message of 300 bytes gets 00 00
    // 01 2C. feed reads it back the same way.
    const std::size_t n = out_.size() - at_ - 4;
    for (int i = 0; i < 4; ++i) out_[at_ + i] = static_cast<char>(n >> (24 - 8 * i));
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

 private:
  std::string& out_;
  std::size_t at_;
};

// Number is the one type with two kinds, and the reader must take either. Null fits none, so
// message refuses a column for a field of that type.
bool kindFits(ColumnKind k, Type t) {
  switch (t) {
    case Type::Text:
      return k == ColumnKind::Text;
    case Type::Number:
      return k == ColumnKind::Cents || k == ColumnKind::Float;
    case Type::Integer:
      return k == ColumnKind::Integer;
    case Type::Boolean:
      return k == ColumnKind::Boolean;
    case Type::Date:
      return k == ColumnKind::Date;
    case Type::Null:
      break;
  }
  return false;
}

ColumnKind firstKind(Type t) {
  switch (t) {
    case Type::Number:
      // Numbers start out as cents; number() turns the column to Float at the first value that
      // needs it.
      return ColumnKind::Cents;
    case Type::Integer:
      return ColumnKind::Integer;
    case Type::Boolean:
      return ColumnKind::Boolean;
    case Type::Date:
      return ColumnKind::Date;
    default:
      return ColumnKind::Text;
  }
}

std::size_t slotSize(ColumnKind k) {
  return k == ColumnKind::Boolean ? 1 : k == ColumnKind::Text ? 0 : 8;
}

// Cents that give back exactly this double (the sign of a zero included), or nothing.
std::optional<std::int64_t> exactCents(double d) {
  // Written as a negation so that NaN, which compares false, leaves here too. The bound keeps the
  // cast below in range: 9.0e15 * 100 is 9.0e17, and an int64 reaches about 9.2e18.
  if (!(std::fabs(d) < 9.0e15)) return std::nullopt;
  const double scaled = std::nearbyint(d * 100.0);
  const auto c = static_cast<std::int64_t>(scaled);
  const double back = static_cast<double>(c) / 100.0;
  // Bits and not ==, which takes 0.0 and -0.0 for equal. 12.34 gives 1234 and comes back the same;
  // 0.125 scales to 12.5, rounds to 12, comes back as 0.12 and is refused.
  if (std::bit_cast<std::uint64_t>(back) != std::bit_cast<std::uint64_t>(d)) return std::nullopt;
  return c;
}

template <class T>
T load(const unsigned char* p) {
  // The parts of a column follow each other without padding, so p may be unaligned for T; copying
  // the bytes is allowed where reading through a cast pointer is not.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// ---- building -------------------------------------------------------------------------------

void FrameBuilder::start(const std::vector<FieldDef>& fields, const std::vector<bool>& runs) {
  // The columns are reused: clear() drops the contents but keeps the memory for the next packet.
  // runs may be shorter than fields; columns past its end store one entry a row.
  cols_.resize(fields.size());
  for (std::size_t c = 0; c < fields.size(); ++c) {
    Column& col = cols_[c];
    col.type = fields[c].type;
    col.kind = firstKind(col.type);
    col.runs = c < runs.size() && runs[c];
    col.anyNull = false;
    col.entries = 0;
    col.lengths.clear();
    col.nulls.clear();
    col.fixed.clear();
    col.offsets.clear();
    col.bytes.clear();
  }
  rows_ = 0;
}

// For a column of runs, whether the entry equals the last one (then the run grows instead).
bool FrameBuilder::repeats(Column& col, bool null, const void* p, std::size_t n) {
  if (!col.runs) return false;
  if (col.entries == 0 || col.lengths.size() != col.entries) return false;
  const std::uint32_t last = col.entries - 1;
  const bool lastNull = col.anyNull && (col.nulls[last / 8] >> (last % 8) & 1);
  bool same;
  // Nulls are settled before any bytes are compared: a null arrives without data, and its zeroed
  // slot would otherwise look like a real 0.
  if (null || lastNull) {
    same = null && lastNull;
  } else if (col.kind == ColumnKind::Text) {
    // offsets holds where each text ends, so the last text starts at the end of the one before it,
    // or at 0 if it is the first.
    const std::uint32_t from = last ? col.offsets[last - 1] : 0;
    same = col.offsets[last] - from == n && std::memcmp(col.bytes.data() + from, p, n) == 0;
  } else {
    // The last n bytes of fixed are the last entry's slot. Comparing bytes keeps 0.0 and -0.0 in
    // separate runs.
    same = std::memcmp(col.fixed.data() + col.fixed.size() - n, p, n) == 0;
  }
  if (!same) return false;
  ++col.lengths.back();
  return true;
}

// The bookkeeping of a new entry, used by text() as well as null(): a bitmap byte for each group
// of eight entries, a run of length 1 where the column has runs, and the count. The null bit
// itself stays clear.
void FrameBuilder::nullIn(Column& col) {
  if (col.entries % 8 == 0) col.nulls.push_back(0);
  if (col.runs) col.lengths.push_back(1);
  ++col.entries;
}

void FrameBuilder::fixedIn(Column& col, const void* p, std::size_t n) {
  if (col.entries % 8 == 0) col.nulls.push_back(0);
  if (col.runs) col.lengths.push_back(1);
  col.fixed.append(static_cast<const char*>(p), n);
  ++col.entries;
}

void FrameBuilder::null(std::size_t c) {
  Column& col = cols_[c];
  if (repeats(col, true, nullptr, 0)) return;
  // Read before nullIn moves the count on. Entry 10, for example, is bit 2 of byte 1.
  const std::uint32_t e = col.entries;
  nullIn(col);
  col.nulls[e / 8] = static_cast<std::uint8_t>(col.nulls[e / 8] | (1u << (e % 8)));
  col.anyNull = true;
  // A null still takes a place, so that an entry can be found by its index: an empty text here, a
  // zeroed slot below. message refuses a null that holds anything else.
  if (col.kind == ColumnKind::Text) {
    col.offsets.push_back(static_cast<std::uint32_t>(col.bytes.size()));
  } else {
    col.fixed.append(slotSize(col.kind), '\0');
  }
}

void FrameBuilder::text(std::size_t c, std::string_view s) {
  Column& col = cols_[c];
  if (col.kind != ColumnKind::Text) throw EncodeError("a value is not of its field's type");
  if (repeats(col, false, s.data(), s.size())) return;
  // Offsets are 32 bits wide. The test comes before nullIn, so a refused text leaves the column as
  // it was.
  if (col.bytes.size() + s.size() > std::numeric_limits<std::uint32_t>::max())
    throw EncodeError("a frame's texts are too long");
  nullIn(col);
  col.bytes.append(s);
  col.offsets.push_back(static_cast<std::uint32_t>(col.bytes.size()));
}

// Rewrites the cents gathered so far as doubles, in place, since both take 8 bytes. The division
// is the one Frame::entry does, so the reader gets the same values either way, and a null's slot
// stays all zero bits. Entry count, runs and bitmap need no change.
void FrameBuilder::toFloat(Column& col) {
  for (std::size_t i = 0; i + 8 <= col.fixed.size(); i += 8) {
    const double d =
        static_cast<double>(load<std::int64_t>(reinterpret_cast<unsigned char*>(&col.fixed[i]))) /
        100.0;
    std::memcpy(&col.fixed[i], &d, 8);
  }
  col.kind = ColumnKind::Float;
}

void FrameBuilder::cents(std::size_t c, std::int64_t cents) {
  Column& col = cols_[c];
  if (col.type != Type::Number) throw EncodeError("a value is not of its field's type");
  // The column has already turned to Float in this frame, and one column can't mix the two kinds.
  if (col.kind == ColumnKind::Float) {
    const double d = static_cast<double>(cents) / 100.0;
    if (!repeats(col, false, &d, 8)) fixedIn(col, &d, 8);
    return;
  }
  if (!repeats(col, false, &cents, 8)) fixedIn(col, &cents, 8);
}

void FrameBuilder::number(std::size_t c, double d) {
  Column& col = cols_[c];
  if (col.type != Type::Number) throw EncodeError("a value is not of its field's type");
  if (!std::isfinite(d)) throw EncodeError("a number must be finite");
  // With 1.5 and 2.0 stored as 150 and 200, a 0.125 has no exact cents: toFloat makes doubles of
  // the two and 0.125 follows them. The column then stays Float until it is flushed.
  if (col.kind == ColumnKind::Cents) {
    if (auto exact = exactCents(d)) {
      cents(c, *exact);
      return;
    }
    toFloat(col);
  }
  if (!repeats(col, false, &d, 8)) fixedIn(col, &d, 8);
}

void FrameBuilder::integer(std::size_t c, std::int64_t v) {
  Column& col = cols_[c];
  if (col.kind != ColumnKind::Integer) throw EncodeError("a value is not of its field's type");
  if (!repeats(col, false, &v, 8)) fixedIn(col, &v, 8);
}

void FrameBuilder::boolean(std::size_t c, bool b) {
  Column& col = cols_[c];
  if (col.kind != ColumnKind::Boolean) throw EncodeError("a value is not of its field's type");
  const std::uint8_t v = b ? 1 : 0;
  if (!repeats(col, false, &v, 1)) fixedIn(col, &v, 1);
}

void FrameBuilder::date(std::size_t c, double serial) {
  Column& col = cols_[c];
  if (col.kind != ColumnKind::Date) throw EncodeError("a value is not of its field's type");
  // The empty date travels as a null; message refuses a 0 in a date slot that is not marked null.
  if (serial == 0) {
    null(c);
    return;
  }
  if (!std::isfinite(serial) || serial < kFirstDay || serial >= kEndDay)
    throw EncodeError("a date must lie in the years 1 to 9999");
  if (!repeats(col, false, &serial, 8)) fixedIn(col, &serial, 8);
}

void FrameBuilder::value(std::size_t c, const Value& v) {
  const Type t = cols_.at(c).type;
  // A null goes into a field of any type. Other values must match exactly: an integer in a Number
  // field is refused, not converted.
  if (v.isNull()) return null(c);
  if (v.type() != t) throw EncodeError("a value is not of its field's type");
  switch (t) {
    case Type::Text:
      return text(c, v.text());
    case Type::Number:
      return number(c, v.number());
    case Type::Integer:
      return integer(c, v.integer());
    case Type::Boolean:
      return boolean(c, v.boolean());
    case Type::Date:
      return date(c, v.date().serial());
    case Type::Null:
      break;
  }
  throw EncodeError("a field has no type");
}

// Roughly the size of the frame that flush would write now. The column heads are left out, and the
// bitmaps are counted although flush drops them for columns without nulls.
std::size_t FrameBuilder::bytes() const {
  std::size_t n = 0;
  for (const auto& col : cols_)
    n += col.fixed.size() + col.bytes.size() + 4 * (col.offsets.size() + col.lengths.size()) +
         col.nulls.size();
  return n;
}

std::size_t FrameBuilder::capacity() const {
  std::size_t n = scratch_.capacity();
  for (const auto& col : cols_)
    n += col.fixed.capacity() + col.bytes.capacity() +
         4 * (col.offsets.capacity() + col.lengths.capacity()) + col.nulls.capacity();
  return n;
}

// For use after flush: rows still gathered would lose their bytes while the counts stay. It frees
// all the buffers or, within the limit, none.
void FrameBuilder::trim(std::size_t bytes) {
  if (capacity() <= bytes) return;
  // Swapped with empty ones: assigning an empty value keeps the capacity.
  for (auto& col : cols_) {
    std::string().swap(col.fixed);
    std::string().swap(col.bytes);
    std::vector<std::uint32_t>().swap(col.offsets);
    std::vector<std::uint32_t>().swap(col.lengths);
    std::vector<std::uint8_t>().swap(col.nulls);
  }
  std::string().swap(scratch_);
}

void FrameBuilder::flush(std::string& out, unsigned packet) {
  // message refuses a frame without rows, so none is written.
  if (rows_ == 0) return;
  Message m(out);
  Buffer buf{&out};
  Packer pk(buf);
  pk.pack_map(4);
  packKey(pk, "t");
  packKey(pk, "rows");
  packKey(pk, "p");
  pk.pack_uint32(packet);
  packKey(pk, "n");
  pk.pack_uint64(rows_);
  packKey(pk, "c");
  pk.pack_array(static_cast<std::uint32_t>(cols_.size()));
  for (auto& col : cols_) {
    if (col.runs ? std::uint64_t(std::accumulate(col.lengths.begin(), col.lengths.end(),
                                                 std::uint64_t(0))) != rows_
                 : col.entries != rows_)
      throw EncodeError("a row left a column unset or set it twice");
    const bool nulls = col.anyNull;
    // The blob's header carries its length, so the size is worked out before any of its bytes go
    // out. A text column of "ab", "" and "c" without nulls or runs takes 1 + 4 + 3 * 4 + 3 = 20
    // bytes.
    std::size_t size =
        1 + 4 + (col.runs ? 4 * col.lengths.size() : 0) + (nulls ? col.nulls.size() : 0);
    size +=
        col.kind == ColumnKind::Text ? 4 * col.offsets.size() + col.bytes.size() : col.fixed.size();
    pk.pack_bin(static_cast<std::uint32_t>(size));
    // The order of the parts is fixed: first byte, entry count, run lengths, bitmap, then offsets
    // and texts or the slots. message takes them in the same order.
    scratch_.clear();
    scratch_.push_back(static_cast<char>(static_cast<std::uint8_t>(col.kind) |
                                         (nulls ? kNullsFlag : 0) | (col.runs ? kRunsFlag : 0)));
    scratch_.append(reinterpret_cast<const char*>(&col.entries), 4);
    if (col.runs)
      scratch_.append(reinterpret_cast<const char*>(col.lengths.data()), 4 * col.lengths.size());
    if (nulls) scratch_.append(reinterpret_cast<const char*>(col.nulls.data()), col.nulls.size());
    out.append(scratch_);
    if (col.kind == ColumnKind::Text) {
      out.append(reinterpret_cast<const char*>(col.offsets.data()), 4 * col.offsets.size());
      out.append(col.bytes);
    } else {
      out.append(col.fixed);
    }
    // Back to the first kind, so a value such as 0.125 costs only its own frame the Float form.
    // type and runs stay until the next start.
    col.kind = firstKind(col.type);
    col.anyNull = false;
    col.entries = 0;
    col.lengths.clear();
    col.nulls.clear();
    col.fixed.clear();
    col.offsets.clear();
    col.bytes.clear();
  }
  rows_ = 0;
}

// Has to go out first, as message refuses the other kinds before a head. Rows later name their
// packet by its index in this list.
void appendFramesHead(std::string& out, const std::vector<std::vector<FieldDef>>& packets) {
  Message m(out);
  Buffer buf{&out};
  Packer pk(buf);
  pk.pack_map(2);
  packKey(pk, "t");
  packKey(pk, "head");
  packKey(pk, "fields");
  pk.pack_array(static_cast<std::uint32_t>(packets.size()));
  for (const auto& fields : packets) {
    mp::checkFields(fields);
    pk.pack_array(static_cast<std::uint32_t>(fields.size()));
    for (const auto& f : fields) {
      pk.pack_array(3);
      packText(pk, f.name);
      pk.pack_uint8(static_cast<std::uint8_t>(f.type));
      pk.pack_uint32(static_cast<std::uint32_t>(f.size));
    }
  }
}

// A mark without content, which message accepts once, anywhere between head and end.
void appendFramesPage(std::string& out) {
  Message m(out);
  Buffer buf{&out};
  Packer pk(buf);
  pk.pack_map(1);
  packKey(pk, "t");
  packKey(pk, "page");
}

void appendFramesEnd(std::string& out, const Reply& tail) {
  // The result is left out because it has travelled as rows, and message refuses an end that
  // carries one. Encoding comes before the Message is opened, so if it throws, out is as it was.
  Reply r;
  r.byref = tail.byref;
  r.fault = tail.fault;
  const std::string body = encodeReplyBinary(r);
  Message m(out);
  Buffer buf{&out};
  Packer pk(buf);
  pk.pack_map(2);
  packKey(pk, "t");
  packKey(pk, "end");
  packKey(pk, "reply");
  pk.pack_bin(static_cast<std::uint32_t>(body.size()));
  pk.pack_bin_body(body.data(), static_cast<std::uint32_t>(body.size()));
}

// ---- reading --------------------------------------------------------------------------------

Value Frame::entry(const Column& col, std::size_t e) const {
  if (col.nulls && (col.nulls[e / 8] >> (e % 8) & 1)) return Value();
  switch (col.kind) {
    case ColumnKind::Text: {
      // With the texts "ab", "" and "c" the offsets are 2, 2 and 3: entry 1 is empty and entry 2
      // runs from 2 to 3.
      const std::uint32_t from = e ? load<std::uint32_t>(col.offsets + 4 * (e - 1)) : 0;
      const std::uint32_t to = load<std::uint32_t>(col.offsets + 4 * e);
      return Value(std::string_view(col.bytes + from, to - from));
    }
    case ColumnKind::Cents:
      return Value(static_cast<double>(load<std::int64_t>(col.values + 8 * e)) / 100.0);
    case ColumnKind::Float:
      return Value(load<double>(col.values + 8 * e));
    case ColumnKind::Integer:
      return Value(load<std::int64_t>(col.values + 8 * e));
    case ColumnKind::Boolean:
      return Value(col.values[e] != 0);
    case ColumnKind::Date:
      return Value(Date(load<double>(col.values + 8 * e)));
  }
  return Value();
}

void Frame::appendRows(std::vector<Row>& out, RowBlocks& blocks) const {
  const std::size_t first = out.size();
  out.reserve(first + rows_);
  // All rows are made before the first is filled: the columns are walked one after another, and
  // the pointer below goes stale if out grows.
  for (std::size_t r = 0; r < rows_; ++r) out.push_back(blocks.make(cols_.size()));
  Row* rows = out.data() + first;
  for (std::size_t c = 0; c < cols_.size(); ++c)
    eachValue(c, [&](std::size_t r, Value&& v) { rows[r][c] = std::move(v); });
}

namespace {

using mp::kMaxFieldSize;
using mp::Object;

constexpr mp::Reader kRead{"frames: "};

std::string_view binOf(const Object& o, const std::string& where) {
  if (o.type != msgpack::type::BIN) fail(where + ": expected a blob");
  return {o.via.bin.ptr, o.via.bin.size};
}

// UTF-8 bytes after a character's first have the form 10xxxxxx. A text that starts with one was
// cut inside a character, which validating a column's bytes as a whole does not show: C3 A9 is one
// character, and an offset between the two bytes splits it.
bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

// Takes chunks cut at any point: whole messages are handled at once, a partial one waits in
// pending_ for the next call. After an exception, one thrown by a handler included, the reader
// refuses further input.
void FrameReader::feed(std::string_view bytes) {
  if (failed_) fail("the stream failed before");
  pending_.append(bytes);
  std::size_t at = 0;
  try {
    while (pending_.size() - at >= 4) {
      const auto* p = reinterpret_cast<const unsigned char*>(pending_.data() + at);
      const std::size_t n = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) |
                            (std::size_t(p[2]) << 8) | std::size_t(p[3]);
      // Tested as soon as the four length bytes are there, so an oversized message fails before
      // its body is collected.
      if (n > kMaxMessage) fail("a message larger than 1 GiB");
      if (pending_.size() - at - 4 < n) break;
      if (ended_) fail("data after the end");
      message(std::string_view(pending_.data() + at + 4, n));
      at += 4 + n;
    }
  } catch (...) {
    failed_ = true;
    throw;
  }
  // Erased only now, in one go, because the message and the Frame given to the handler point into
  // pending_. For the same reason a handler must not call feed.
  pending_.erase(0, at);
}

// Call it after the last feed. Without it, a stream cut off between two messages would go
// unnoticed.
void FrameReader::finish() const {
  if (failed_) fail("the stream failed");
  if (!ended_ || !pending_.empty()) fail("the stream ended before its end message");
}

void FrameReader::message(std::string_view m) {
  msgpack::zone zone;
  Object root;
  try {
    std::size_t off = 0;
    bool referenced = false;
    const std::size_t n = m.size();
    // The limits follow from the message's length: an array element takes at least one byte and a
    // map entry two. Nesting stops at 8.
    const msgpack::unpack_limit limit(n, n / 2, n, n, n, 8);
    // The callback answers true, so texts and blobs point into m and are not copied to the zone.
    root = msgpack::unpack(
        zone, m.data(), m.size(), off, referenced,
        [](msgpack::type::object_type, std::size_t, void*) { return true; }, nullptr, limit);
    if (off != m.size()) fail("data after a message");
  } catch (const DecodeError&) {
    // Passed on as it is: DecodeError is a std::exception too and would get a second prefix below.
    throw;
  } catch (const std::exception& e) {
    fail(std::string("malformed message: ") + e.what());
  }
  if (root.type != msgpack::type::MAP) fail("a message is not a map");
  const Object* t = nullptr;
  const Object* slots[5] = {};  // fields, p, n, c, reply
  static constexpr std::string_view kKeys[5] = {"fields", "p", "n", "c", "reply"};
  for (std::uint32_t i = 0; i < root.via.map.size; ++i) {
    const auto& kv = root.via.map.ptr[i];
    const std::string_view k = kRead.key(kv, "message");
    const Object** slot = nullptr;
    if (k == "t") slot = &t;
    for (int s = 0; s < 5 && !slot; ++s)
      if (k == kKeys[s]) slot = &slots[s];
    if (!slot) fail("unknown key \"" + std::string(k) + "\"");
    if (*slot) fail("repeated key \"" + std::string(k) + "\"");
    *slot = &kv.val;
  }
  if (!t) fail("a message without its kind");
  const std::string_view kind = kRead.text(*t, "kind");
  // The numbers are positions in kKeys. A missing key fails, and so does one that belongs to
  // another kind of message.
  auto only = [&](std::initializer_list<int> allowed) {
    for (int s = 0; s < 5; ++s) {
      const bool wanted = std::find(allowed.begin(), allowed.end(), s) != allowed.end();
      if (wanted != (slots[s] != nullptr)) fail(std::string(kind) + ": needs exactly its keys");
    }
  };
  if (kind == "head") {
    only({0});
    if (headSeen_) fail("a second head");
    const Object& list = *slots[0];
    if (list.type != msgpack::type::ARRAY) fail("head: \"fields\" is not an array");
    if (list.via.array.size > 64) fail("head: too many packets");
    std::vector<std::vector<FieldDef>> packets;
    for (std::uint32_t i = 0; i < list.via.array.size; ++i)
      packets.push_back(kRead.fields(list.via.array.ptr[i], "head: packet " + std::to_string(i)));
    fields_ = std::move(packets);
    headSeen_ = true;
    if (handler_.head) handler_.head(fields_);
    return;
  }
  if (!headSeen_) fail("a message before the head");
  if (kind == "end") {
    only({4});
    Reply tail = decodeReplyBinary(binOf(*slots[4], "end"));
    if (!tail.result.isNull()) fail("end: a result");
    ended_ = true;
    if (handler_.end) handler_.end(std::move(tail));
    return;
  }
  if (kind == "page") {
    only({});
    if (pageSeen_) fail("a second page mark");
    pageSeen_ = true;
    if (handler_.page) handler_.page();
    return;
  }
  if (kind != "rows") fail("unknown message \"" + std::string(kind) + "\"");
  only({1, 2, 3});
  const std::uint64_t packet = kRead.count(*slots[1], "rows: packet");
  if (packet >= fields_.size()) fail("rows: no such packet");
  const std::vector<FieldDef>& fields = fields_[packet];
  const std::uint64_t n = kRead.count(*slots[2], "rows: count");
  // Runs let a few bytes stand for a great many rows, so the cells are limited before anyone makes
  // room for them. A message of 1000 bytes has a budget of 1048576 cells, which with 10 fields
  // allows 104857 rows. Dividing avoids an overflow in n * fields.
  const std::uint64_t cellBudget = std::max<std::uint64_t>(std::uint64_t(1) << 20, 64 * m.size());
  if (n == 0 || n > std::numeric_limits<std::uint32_t>::max() ||
      (!fields.empty() && n > cellBudget / fields.size()))
    fail("rows: a count out of range for the input");
  if (fields.empty()) fail("rows: a packet without fields");
  const Object& cols = *slots[3];
  if (cols.type != msgpack::type::ARRAY || cols.via.array.size != fields.size())
    fail("rows: one column per field");
  Frame f;
  f.packet_ = static_cast<unsigned>(packet);
  f.rows_ = static_cast<std::size_t>(n);
  f.cols_.resize(fields.size());
  for (std::size_t c = 0; c < fields.size(); ++c) {
    const std::string at = "rows: column " + fields[c].name;
    const std::string_view blob = binOf(cols.via.array.ptr[c], at);
    const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t size = blob.size();
    if (size < 5) fail(at + ": too short");
    Frame::Column& col = f.cols_[c];
    const std::uint8_t head = b[0];
    if (head & ~(kNullsFlag | kRunsFlag | 0x0F)) fail(at + ": unknown flags");
    const std::uint8_t k = head & 0x0F;
    if (k < 1 || k > 6) fail(at + ": unknown kind");
    col.kind = static_cast<ColumnKind>(k);
    if (!kindFits(col.kind, fields[c].type)) fail(at + ": not of its field's type");
    col.runs = head & kRunsFlag;
    col.entries = load<std::uint32_t>(b + 1);
    std::size_t pos = 5;
    // Hands out the next part of the blob. pos never passes size, so size - pos cannot wrap,
    // whereas pos + bytes might.
    auto take = [&](std::size_t bytes) {
      if (bytes > size - pos) fail(at + ": shorter than it says");
      const unsigned char* p = b + pos;
      pos += bytes;
      return p;
    };
    const std::size_t entries = col.entries;
    if (col.runs) {
      if (entries == 0 || entries > n) fail(at + ": runs do not add up to the rows");
      col.lengths = take(4 * entries);
      std::uint64_t sum = 0;
      // Each run covers at least one row and together they must give n, so that the expanded
      // column is as long as the others. The sum has 64 bits to keep it from wrapping round to n.
      for (std::size_t e = 0; e < entries; ++e) {
        const std::uint32_t len = load<std::uint32_t>(col.lengths + 4 * e);
        if (len == 0) fail(at + ": an empty run");
        sum += len;
      }
      if (sum != n) fail(at + ": runs do not add up to the rows");
    } else if (entries != n) {
      fail(at + ": not one entry a row");
    }
    // One bit for each entry, not each row: 9 entries take 2 bytes.
    if (head & kNullsFlag) col.nulls = take((entries + 7) / 8);
    auto isNull = [&](std::size_t e) { return col.nulls && (col.nulls[e / 8] >> (e % 8) & 1); };
    if (col.kind == ColumnKind::Text) {
      col.offsets = take(4 * entries);
      // The last offset is where the last text ends, and so the length of all the texts together.
      const std::uint32_t total =
          entries ? load<std::uint32_t>(col.offsets + 4 * (entries - 1)) : 0;
      col.bytes = reinterpret_cast<const char*>(take(total));
      if (pos != size) fail(at + ": longer than it says");
      if (!simdjson::validate_utf8(col.bytes, total)) fail(at + ": text is not UTF-8");
      std::uint32_t prev = 0;
      for (std::size_t e = 0; e < entries; ++e) {
        const std::uint32_t end = load<std::uint32_t>(col.offsets + 4 * e);
        if (end < prev) fail(at + ": offsets go back");
        if (isNull(e) && end != prev) fail(at + ": a null with a text");
        if (end - prev > kMaxFieldSize * 4) fail(at + ": a text too long");
        if (end != prev && continuation(static_cast<unsigned char>(col.bytes[prev])))
          fail(at + ": text is not UTF-8");
        prev = end;
      }
    } else {
      col.values = take(slotSize(col.kind) * entries);
      if (pos != size) fail(at + ": longer than it says");
      for (std::size_t e = 0; e < entries; ++e) {
        // A null must have the form null() gives it, a slot of zero bytes, so that it has just one
        // encoding.
        if (isNull(e)) {
          for (std::size_t i = 0; i < slotSize(col.kind); ++i)
            if (col.values[slotSize(col.kind) * e + i]) fail(at + ": a null with a value");
          continue;
        }
        if (col.kind == ColumnKind::Boolean) {
          if (col.values[e] > 1) fail(at + ": a boolean that is neither");
        } else if (col.kind == ColumnKind::Float) {
          if (!std::isfinite(load<double>(col.values + 8 * e)))
            fail(at + ": a number must be finite");
        } else if (col.kind == ColumnKind::Date) {
          const double serial = load<double>(col.values + 8 * e);
          if (serial == 0 || !std::isfinite(serial) || serial < kFirstDay || serial >= kEndDay)
            fail(at + ": a date outside the years 1 to 9999");
          // A time of day can lack a wire form even within the range, so it is encoded once as a
          // trial and the text thrown away. Whole days skip that cost.
          if (serial != std::floor(serial)) {
            try {
              (void)encodeNode(Node(Value(Date(serial))));
            } catch (const EncodeError&) {
              fail(at + ": an instant without a wire form");
            }
          }
        } else if (col.kind == ColumnKind::Cents) {
          const auto cents = load<std::int64_t>(col.values + 8 * e);
          // The cents a double can hold exactly, and no more.
          if (cents > (std::int64_t(1) << 53) || cents < -(std::int64_t(1) << 53))
            fail(at + ": an amount out of range");
        }
      }
    }
  }
  // f points into the message, so a handler must take what it needs during this call, as
  // appendRows does.
  if (handler_.rows) handler_.rows(f);
}

// ---- whole replies --------------------------------------------------------------------------

std::optional<std::string> encodeReplyFrames(const Reply& r, std::size_t rowsPerFrame) {
  // nullopt is not an error: it tells the caller that the reply has no form in frames, which carry
  // a list of packets without delta or originals.
  if (r.fault || !r.result.isArray()) return std::nullopt;
  const auto& items = r.result.array();
  std::vector<std::vector<FieldDef>> fields;
  for (const auto& item : items) {
    if (!item.isPacket() || item.packet().isDelta() || !item.packet().originals.empty())
      return std::nullopt;
    fields.push_back(item.packet().fields);
  }
  if (rowsPerFrame == 0) rowsPerFrame = 1;
  std::string out;
  appendFramesHead(out, fields);
  FrameBuilder b;
  for (std::size_t p = 0; p < items.size(); ++p) {
    const Packet& pk = items[p].packet();
    const std::size_t width = pk.fields.size();
    // Comes before the loops below, which index each row up to width.
    for (const auto& row : pk.rows)
      if (row.size() != width) throw EncodeError("a row's width is not the field count");
    // A column goes as runs when it repeats on at least half of its rows.
    std::vector<bool> runs(width, false);
    for (std::size_t c = 0; c < width; ++c) {
      std::size_t same = 0;
      for (std::size_t i = 1; i < pk.rows.size(); ++i) same += pk.rows[i][c] == pk.rows[i - 1][c];
      // The rows A, A, A, B have 2 repeats, and 2 * 2 >= 4 picks runs: two entries with the
      // lengths 3 and 1.
      runs[c] = pk.rows.size() > 1 && 2 * same >= pk.rows.size();
    }
    b.start(pk.fields, runs);
    for (const auto& row : pk.rows) {
      for (std::size_t c = 0; c < width; ++c) b.value(c, row[c]);
      b.endRow();
      if (b.rows() >= rowsPerFrame) b.flush(out, static_cast<unsigned>(p));
    }
    // Writes the remainder: 5 rows at 2 a frame go as 2, 2 and 1. With nothing left it writes
    // nothing, so a packet without rows appears in the head alone.
    b.flush(out, static_cast<unsigned>(p));
  }
  appendFramesEnd(out, r);
  return out;
}

Reply decodeReplyFrames(std::string_view data) {
  Node::Array packets;
  std::vector<RowBlocks> blocks;
  Reply tail;
  FrameReader::Handler h;
  // Makes an empty packet for each field list, in the head's order, so that f.packet() below
  // indexes packets and blocks alike.
  h.head = [&](const std::vector<std::vector<FieldDef>>& fields) {
    blocks = std::vector<RowBlocks>(fields.size());
    for (const auto& f : fields) {
      Packet p;
      p.fields = f;
      packets.emplace_back(std::move(p));
    }
  };
  h.rows = [&](const Frame& f) {
    f.appendRows(packets[f.packet()].packet().rows, blocks[f.packet()]);
  };
  h.end = [&](Reply t) { tail = std::move(t); };
  // No page handler is set, so a page mark is checked and passed over.
  FrameReader reader(h);
  reader.feed(data);
  reader.finish();
  Reply r;
  r.byref = std::move(tail.byref);
  // A fault takes the place of the result: rows that came before it are dropped, while the
  // by-reference values are kept.
  if (tail.fault) {
    r.fault = std::move(tail.fault);
    return r;
  }
  r.result = Node(std::move(packets));
  return r;
}

}  // namespace wire
