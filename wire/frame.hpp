#pragma once
// The streamed form of a reply whose result is an array of packets (the contract list): a
// sequence of messages, each a 4-byte big-endian length and a MessagePack map, that the server
// writes as it reads its statements and the client lands as they arrive.
//
//   head  {"t": "head", "fields": [[[name, type, size], ...], ...]}   one field list per packet
//   rows  {"t": "rows", "p": packet index, "n": rows, "c": [bin, ...]} one blob per column
//   page  {"t": "page"}   what came before is a whole first part (the list's first page: its
//                         contracts with their credits, debits and accounts); at most once
//   end   {"t": "end", "reply": bin}   the binary reply (wire/binary.hpp) of the by-reference
//                                      values and the fault; its result is nil
//
// A packet's rows come in any number of frames, in order; frames of different packets may
// alternate (the first page of the contract list carries its contracts with their credits,
// debits and accounts). A column's blob, little-endian:
//
//   u8   kind (1 text, 2 cents, 3 float64, 4 int64, 5 boolean, 6 date serial as float64)
//        | 0x10 when a null map follows | 0x20 when the column is written as runs
//   u32  entries: the rows, or the runs
//   runs:  u32 length of each run (adding up to the rows)
//   nulls: one bit an entry, low bit first (set: null); a null entry's value slot is zero
//   values: 8 bytes an entry (1 for a boolean); texts: u32 end offset of each entry, then the
//           bytes of all of them
//
// Amounts that are whole cents (all of the database's) travel as cents and become the double
// cents / 100.0 that the storage layer would give. The empty date travels as null. What the
// decoder accepts is checked as the other forms are (types, runs adding up, offsets, UTF-8,
// finite numbers, dates, at most 64 cells per input byte beyond the first million).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/call.hpp"
#include "wire/codec.hpp"

namespace wire {

inline constexpr std::string_view kFramesContentType = "application/x-pag-frames";

enum class ColumnKind : std::uint8_t {
  Text = 1,
  Cents = 2,
  Float = 3,
  Integer = 4,
  Boolean = 5,
  Date = 6,
};

// Builds the frames of one packet at a time into buffers kept from one frame (and, held by a
// worker, one call) to the next. Set each column of a row once, in any order, then endRow().
class FrameBuilder {
 public:
  // The packet's fields; `runs[c]` writes column c as runs (values repeated row after row go
  // once: an account's document fields). Keeps the buffers' memory.
  void start(const std::vector<FieldDef>& fields, const std::vector<bool>& runs = {});

  void null(std::size_t c);
  void text(std::size_t c, std::string_view s);
  void cents(std::size_t c, std::int64_t cents);  // a number field's amount in cents
  void number(std::size_t c, double d);           // throws EncodeError when not finite
  void integer(std::size_t c, std::int64_t v);
  void boolean(std::size_t c, bool b);
  void date(std::size_t c, double serial);  // 0, the empty date: null
  // A value of the field's type, or null; throws EncodeError for another type.
  void value(std::size_t c, const Value& v);
  void endRow() { ++rows_; }

  std::size_t rows() const { return rows_; }
  std::size_t bytes() const;  // what the frame would take, about
  std::size_t width() const { return cols_.size(); }

  // Appends the frame of the rows so far, as packet `packet` of the stream, and empties the
  // builder for the next frame of the same packet (nothing when there are no rows).
  void flush(std::string& out, unsigned packet);
  // Gives back the buffers' memory above about `bytes` (a worker keeps what its usual reply
  // needs, not the peak of its largest). Between frames only.
  void trim(std::size_t bytes);
  std::size_t capacity() const;

 private:
  struct Column {
    Type type = Type::Text;
    ColumnKind kind = ColumnKind::Text;
    bool runs = false;
    bool anyNull = false;
    std::uint32_t entries = 0;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> nulls;
    std::string fixed;
    std::vector<std::uint32_t> offsets;
    std::string bytes;
  };
  void nullIn(Column& col);
  void fixedIn(Column& col, const void* p, std::size_t n);
  void toFloat(Column& col);
  bool repeats(Column& col, bool null, const void* p, std::size_t n);

  std::vector<Column> cols_;
  std::size_t rows_ = 0;
  std::string scratch_;
};

// The messages of a stream written one by one.
void appendFramesHead(std::string& out, const std::vector<std::vector<FieldDef>>& packets);
void appendFramesPage(std::string& out);
// `tail` holds the by-reference values and the fault; its result is not sent.
void appendFramesEnd(std::string& out, const Reply& tail);

// One decoded rows message: views into the message, checked against the packet's fields.
class Frame {
 public:
  unsigned packet() const { return packet_; }
  std::size_t rows() const { return rows_; }
  std::size_t width() const { return cols_.size(); }
  ColumnKind kind(std::size_t c) const { return cols_[c].kind; }
  // Appends the frame's rows (from `blocks`) to `out`.
  void appendRows(std::vector<Row>& out, RowBlocks& blocks) const;
  // Calls put(row, Value&&) for each row of column c, in order: the value of a run is copied
  // into its rows (a long text shared, not copied) and moved into its last.
  template <class Put>
  void eachValue(std::size_t c, Put&& put) const {
    const Column& col = cols_[c];
    if (!col.runs) {
      for (std::size_t r = 0; r < rows_; ++r) put(r, entry(col, r));
      return;
    }
    std::size_t r = 0;
    for (std::size_t e = 0; e < col.entries; ++e) {
      std::uint32_t n;
      std::memcpy(&n, col.lengths + 4 * e, sizeof n);
      Value v = entry(col, e);
      for (std::uint32_t k = 1; k < n; ++k) put(r++, Value(v));
      put(r++, std::move(v));
    }
  }

 private:
  friend class FrameReader;
  struct Column {
    ColumnKind kind = ColumnKind::Text;
    bool runs = false;
    std::uint32_t entries = 0;
    const unsigned char* lengths = nullptr;
    const unsigned char* nulls = nullptr;
    const unsigned char* values = nullptr;
    const unsigned char* offsets = nullptr;
    const char* bytes = nullptr;
  };
  Value entry(const Column& col, std::size_t e) const;
  unsigned packet_ = 0;
  std::size_t rows_ = 0;
  std::vector<Column> cols_;
};

// Reads a stream as its bytes arrive, in pieces of any size, and hands each message on as
// soon as it is whole. Throws DecodeError for anything out of form (and stays failed).
class FrameReader {
 public:
  struct Handler {
    std::function<void(const std::vector<std::vector<FieldDef>>& packets)> head;
    std::function<void(const Frame& frame)> rows;  // the frame's views last until it returns
    std::function<void(Reply tail)> end;
    std::function<void()> page;
  };
  explicit FrameReader(Handler handler) : handler_(std::move(handler)) {}

  void feed(std::string_view bytes);
  // Throws DecodeError when the stream did not end with its end message.
  void finish() const;
  bool ended() const { return ended_; }
  const std::vector<std::vector<FieldDef>>& fields() const { return fields_; }

 private:
  void message(std::string_view m);
  Handler handler_;
  std::string pending_;
  std::vector<std::vector<FieldDef>> fields_;
  bool headSeen_ = false;
  bool pageSeen_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

// The whole reply in frames: nothing when its result is not an array of packets (or one of them
// is a delta) or it carries a fault. `rowsPerFrame` rows of a packet go in each frame.
std::optional<std::string> encodeReplyFrames(const Reply& r, std::size_t rowsPerFrame = 4096);
// A whole stream back into a reply: the packets in order, the by-reference values; with a fault,
// only the fault (as the other forms answer a fault).
Reply decodeReplyFrames(std::string_view data);

}  // namespace wire
