// The streamed form of the list: what it carries must land cell for cell as the JSON form
// brings it, however the stream is cut into frames and into received pieces, and what a peer
// could send wrong is refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

// Must precede the include: it lets msgpack's headers do without Boost. The library is used here
// only to find blob offsets in sample().
#define MSGPACK_NO_BOOST 1
#include <msgpack.hpp>

namespace wire {
namespace {

// One column for each of five types, and rows chosen for their edges. sample() and the corruption
// cases count on this layout: six rows, so that a null map takes one byte, values in the first
// row, nulls throughout the second, and 0001 as the first text.
Packet everyType() {
  Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4},
              {"VRATUAPAG", Type::Number, 0},
              {"QTPARC", Type::Integer, 0},
              {"IDATIVO", Type::Boolean, 0},
              {"DTATUAVENPAG", Type::Date, 0}};
  p.rows = {
      {"0001", 1234.56, 12, true, Date::fromCivil(2024, 2, 29)},
      {Value(), Value(), Value(), Value(), Value()},
      {"0001", 1234.56, 12, true, Date::fromCivil(2024, 2, 29)},
      {"a \"q\" \\ \n\t\x01 ç ã € and a text longer than the inline ones", 3.0,
       std::numeric_limits<std::int64_t>::min(), false,
       Date(Date::fromCivil(2024, 1, 31).serial() + 0.5)},
      {"", -0.1, std::numeric_limits<std::int64_t>::max(), true, Date()},
      {"2024-01-31", 1e300, 0, false, Date::fromCivil(9999, 12, 31)},
  };
  return p;
}

// Accounts as the list sends them: a document's values repeated on each of its accounts,
// amounts in cents, nulls here and there, long texts, and the amounts at the edges of what a
// double holds (which are no longer whole cents).
Packet generated(std::size_t documents, unsigned seed, bool extremes) {
  // The data depends on the order and number of draws, so the same arguments give the same packet.
  // With extremes false the test for odd amounts stops before drawing, so the two settings diverge
  // from the first amount on.
  std::mt19937 rng(seed);
  Packet p;
  p.fields = {{"DOCUMENTO", Type::Text, 20},    {"VRNOTAFISC", Type::Number, 0},
              {"NMRAZSOCFORN", Type::Text, 60}, {"NRSEQVENPAG", Type::Text, 3},
              {"VRATUAPAG", Type::Number, 0},   {"DTATUAVENPAG", Type::Date, 0},
              {"NRPARC", Type::Integer, 0},     {"IDPAGO", Type::Boolean, 0},
              {"DSCONTAPAG", Type::Text, 0}};
  // 0.1 + 0.2 is 0.30000000000000004, which rounding to cents would change; 9.007199254740993e15
  // has no double of its own and is stored as 9007199254740992.
  const double odd[] = {-0.0,
                        0.1 + 0.2,
                        1e-300,
                        -1e300,
                        9.007199254740993e15,
                        123456789012.34,
                        -0.01,
                        std::numeric_limits<double>::max()};
  for (std::size_t d = 0; d < documents; ++d) {
    const std::string doc = "DOC" + std::to_string(d) + "/1";
    const std::string supplier = d % 7 == 0 ? std::string()
                                            : "Fornecedor de nome comprido número " +
                                                  std::to_string(rng() % 1000) + " Ltda.";
    const double value = static_cast<double>(rng() % 100000000) / 100.0;
    const std::size_t accounts = 1 + rng() % 12;
    for (std::size_t a = 0; a < accounts; ++a) {
      Row r;
      r.push_back(Value(doc));
      r.push_back(d % 5 == 3 ? Value() : Value(value));
      r.push_back(supplier.empty() ? Value() : Value(supplier));
      // A document has at most 12 accounts, so a ends at 11 and the text has three characters, the
      // size of the field: 7 gives 007, 11 gives 011.
      r.push_back(Value(std::string(a < 10 ? "00" : "0") + std::to_string(a)));
      // The draw is unsigned, so it is cast before the subtraction; otherwise a draw of 5 would
      // wrap instead of giving -9999.95.
      double amount =
          static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000) / 100.0;
      if (extremes && rng() % 9 == 0) amount = odd[rng() % std::size(odd)];
      r.push_back(a % 4 == 2 ? Value() : Value(amount));
      // Months run from 1 to 12 and days from 1 to 28, which exist in any month, so fromCivil does
      // not throw.
      r.push_back(a % 6 == 5 ? Value() : Value(Date::fromCivil(2024, 1 + a % 12, 1 + d % 28)));
      r.push_back(Value(static_cast<std::int64_t>(a) - 3));
      r.push_back(a % 3 == 1 ? Value() : Value(a % 2 == 0));
      r.push_back(rng() % 4 == 0 ? Value(std::string(200 + rng() % 3000, 'x') + "ção")
                                 : Value(std::string("parcela ") + std::to_string(a)));
      p.rows.push_back(std::move(r));
    }
  }
  return p;
}

Reply listReply(std::vector<Packet> packets) {
  Reply r;
  Node::Array a;
  for (auto& p : packets) a.emplace_back(std::move(p));
  r.result = Node(std::move(a));
  r.byref = {{1, Node("0001,0002")}, {16, Node("A")}};
  return r;
}

TEST(Frames, LandCellForCellAsTheJsonFormBringsThem) {
  Packet empty;
  empty.fields = everyType().fields;
  // A packet with fields and no rows sits between full ones, and the last reply is a list of no
  // packets: both must keep their shape.
  const Reply replies[] = {
      listReply({everyType(), empty, generated(300, 1, false), generated(150, 2, true)}),
      listReply({generated(1, 3, true)}),
      listReply({}),
  };
  for (const Reply& r : replies) {
    const Reply viaJson = decodeReply(encodeReply(r));
    // At 1 and 7 the larger packets are cut into many frames; 4096 exceeds the largest packet
    // possible here, 300 documents of 12 accounts, or 3600 rows.
    for (std::size_t perFrame : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
      const auto bytes = encodeReplyFrames(r, perFrame);
      ASSERT_TRUE(bytes);
      const Reply viaFrames = decodeReplyFrames(*bytes);
      EXPECT_EQ(viaFrames, viaJson) << perFrame;
      EXPECT_EQ(encodeReply(viaFrames), encodeReply(viaJson));
      EXPECT_EQ(decodeReplyBinary(encodeReplyBinary(r)), viaFrames);
    }
  }
}

TEST(Frames, AStreamReadInPiecesOfAnySizeLandsTheSame) {
  const Reply r = listReply({generated(200, 4, true), everyType()});
  const std::string bytes = *encodeReplyFrames(r, 64);
  const Reply whole = decodeReplyFrames(bytes);
  std::mt19937 rng(5);
  for (int round = 0; round < 3; ++round) {
    std::vector<Packet> packets;
    std::vector<std::unique_ptr<RowBlocks>> blocks;
    Reply tail;
    int frames = 0;
    FrameReader::Handler h;
    // Has to run before any rows: it makes a packet and a RowBlocks for each field list, and the
    // rows handler indexes both by f.packet(). unique_ptr keeps each RowBlocks at its address
    // while the vector grows.
    h.head = [&](const std::vector<std::vector<FieldDef>>& fields) {
      for (const auto& f : fields) {
        packets.emplace_back().fields = f;
        blocks.push_back(std::make_unique<RowBlocks>());
      }
    };
    h.rows = [&](const Frame& f) {
      ++frames;
      f.appendRows(packets[f.packet()].rows, *blocks[f.packet()]);
    };
    h.end = [&](Reply t) { tail = std::move(t); };
    int pages = 0;
    h.page = [&] { ++pages; };
    FrameReader reader(h);
    for (std::size_t at = 0; at < bytes.size();) {
      // Round 0 feeds single bytes, round 1 pieces of 1 to 50 bytes, round 2 up to 70000. The last
      // piece may ask for more than is left: substr clamps it, while at runs past the size, hence
      // the >= below.
      const std::size_t n = round == 0 ? 1 : 1 + rng() % (round == 1 ? 50 : 70000);
      reader.feed(std::string_view(bytes).substr(at, n));
      at += n;
      EXPECT_EQ(reader.ended(), at >= bytes.size());
    }
    reader.finish();
    EXPECT_GT(frames, 3);
    EXPECT_EQ(pages, 0);
    ASSERT_EQ(packets.size(), 2U);
    EXPECT_EQ(packets[0], whole.result.array()[0].packet());
    EXPECT_EQ(packets[1], whole.result.array()[1].packet());
    EXPECT_EQ(tail.byref, whole.byref);
  }
}

TEST(Frames, OnlyPlainPacketListsHaveTheForm) {
  Reply fault;
  fault.fault = "Operação bloqueada!";
  Reply scalar;
  scalar.result = Node("x");
  Reply delta = listReply({everyType()});
  Packet& p = delta.result.array()[0].packet();
  p.states.assign(p.rows.size(), RowState::Unchanged);
  p.originals.assign(p.rows.size(), Row());
  for (const Reply* r : {&fault, &scalar, &delta}) EXPECT_FALSE(encodeReplyFrames(*r));

  // A fault at the end of a stream is the reply: what came before it is not a result.
  std::string out;
  appendFramesHead(out, {everyType().fields});
  FrameBuilder b;
  b.start(everyType().fields);
  for (std::size_t c = 0; c < 5; ++c) b.null(c);
  b.endRow();
  b.flush(out, 0);
  appendFramesEnd(out, fault);
  const Reply back = decodeReplyFrames(out);
  EXPECT_EQ(back.fault, fault.fault);
  EXPECT_TRUE(back.result.isNull());
}

TEST(Frames, TheBuilderRefusesWhatHasNoWireForm) {
  FrameBuilder b;
  b.start(everyType().fields);
  EXPECT_THROW(b.text(1, "x"), EncodeError);
  EXPECT_THROW(b.number(1, std::nan("")), EncodeError);
  EXPECT_THROW(b.number(1, INFINITY), EncodeError);
  EXPECT_THROW(b.date(4, Date::fromCivil(1, 1, 1).serial() - 1), EncodeError);
  EXPECT_THROW(b.value(0, Value(1.0)), EncodeError);
  // The refused calls above leave the builder usable: this row is taken, endRow does not throw,
  // and the four unset columns surface only at flush.
  b.text(0, "0001");
  b.endRow();  // the other columns left unset
  std::string out;
  EXPECT_THROW(b.flush(out, 0), EncodeError);
}

// A valid stream of one frame, and the byte offset of a column's blob in it, to corrupt.
struct Sample {
  std::string bytes;
  // Offsets and not pointers, since they still hold in a copy of bytes. They count from the start
  // of the stream and go stale once anything before them is inserted or erased.
  std::size_t column[5];
};

Sample sample() {
  Packet p = everyType();
  Sample s;
  appendFramesHead(s.bytes, {p.fields});
  FrameBuilder b;
  b.start(p.fields, {true, false, false, false, false});
  for (const auto& row : p.rows) {
    for (std::size_t c = 0; c < 5; ++c) b.value(c, row[c]);
    b.endRow();
  }
  b.flush(s.bytes, 0);
  appendFramesEnd(s.bytes, Reply{});
  // The blobs of the rows message, read in place.
  const std::size_t headLength =
      4 + ((static_cast<unsigned char>(s.bytes[2]) << 8) | static_cast<unsigned char>(s.bytes[3]));
  // Each message opens with a four-byte big-endian length. Only its low two bytes are read, which
  // holds while a message stays under 65536 bytes: 00 00 01 2c gives 300, and the next message
  // starts 304 bytes on. The casts keep bytes from 0x80 up from turning negative.
  const char* rows = s.bytes.data() + headLength + 4;
  const std::size_t rowsLength = (static_cast<unsigned char>(s.bytes[headLength + 2]) << 8) |
                                 static_cast<unsigned char>(s.bytes[headLength + 3]);
  msgpack::zone zone;
  std::size_t off = 0;
  bool referenced = false;
  // The callback returns true so that strings and blobs refer to the input and are not copied into
  // the zone. The pointer subtraction below depends on it. The zone holds the unpacked map and
  // arrays, so it has to outlive the use of root.
  const msgpack::object root =
      msgpack::unpack(zone, rows, rowsLength, off, referenced,
                      [](msgpack::type::object_type, std::size_t, void*) { return true; });
  for (std::uint32_t i = 0; i < root.via.map.size; ++i) {
    const auto& kv = root.via.map.ptr[i];
    if (std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) != "c") continue;
    for (std::size_t c = 0; c < 5; ++c)
      s.column[c] = static_cast<std::size_t>(kv.val.via.array.ptr[c].via.bin.ptr - s.bytes.data());
  }
  return s;
}

TEST(Frames, TheDecoderRefusesWhatIsOutOfForm) {
  const Sample good = sample();
  // Without this, a sample broken from the start would let the cases below pass for the wrong
  // reason.
  ASSERT_NO_THROW(decodeReplyFrames(good.bytes));
  struct Case {
    const char* what;
    std::function<void(std::string&, const Sample&)> spoil;
  };
  auto at = [](std::string& b, std::size_t i, unsigned char v) { b[i] = static_cast<char>(v); };
  // The cases that overwrite bytes use offsets or contents of the good stream; those that change
  // the length do not use its column offsets. In the columns without runs the values start at +6:
  // one byte of kind, four of entries, one of null map. The null with a value is the second row's
  // integer, at 6 + 8 = 14, whose bytes must stay zero.
  const Case cases[] = {
      {"a kind not of the field's type",
       [&](std::string& b, const Sample& s) { at(b, s.column[2], 0x10 | 1); }},
      {"an unknown kind", [&](std::string& b, const Sample& s) { at(b, s.column[3], 9); }},
      {"unknown flags", [&](std::string& b, const Sample& s) { at(b, s.column[3], 0x45); }},
      {"entries that are not the rows",
       [&](std::string& b, const Sample& s) { at(b, s.column[2] + 1, 5); }},
      {"runs that do not add up",
       [&](std::string& b, const Sample& s) { at(b, s.column[0] + 5, 9); }},
      {"an empty run", [&](std::string& b, const Sample& s) { at(b, s.column[0] + 5, 0); }},
      {"a boolean that is neither",
       [&](std::string& b, const Sample& s) {
         // after kind, entries and the null map (6 rows: one byte)
         at(b, s.column[3] + 6, 7);
       }},
      {"a null with a value",
       [&](std::string& b, const Sample& s) { at(b, s.column[2] + 6 + 8, 1); }},
      {"a number that is not finite",
       [&](std::string& b, const Sample& s) {
         const double inf = INFINITY;
         // memcpy, because nothing aligns the blob for a double. It replaces the first row's
         // number, which is not null.
         std::memcpy(&b[s.column[1] + 6], &inf, 8);
       }},
      {"a date out of range",
       [&](std::string& b, const Sample& s) {
         const double d = 1e12;
         std::memcpy(&b[s.column[4] + 6], &d, 8);
       }},
      {"text that is not UTF-8",
       [&](std::string& b, const Sample& s) {
         const std::size_t text = b.find("0001", s.column[0]);
         at(b, text, 0xff);
       }},
      {"a stream cut short", [](std::string& b, const Sample&) { b.resize(b.size() - 3); }},
      {"data after the end",
       [](std::string& b, const Sample&) { b += std::string("\0\0\0\1\xc0", 5); }},
      {"no head",
       [](std::string& b, const Sample&) {
         const std::size_t n =
             (static_cast<unsigned char>(b[2]) << 8) | static_cast<unsigned char>(b[3]);
         b.erase(0, 4 + n);
       }},
      {"a message of no known kind",
       [](std::string& b, const Sample&) {
         const std::size_t k = b.find("rows");
         b[k] = 'x';
       }},
      {"a length beyond the limit",
       [](std::string& b, const Sample&) { b.insert(0, "\x7f\0\0\0", 4); }},
  };
  for (const Case& c : cases) {
    std::string bytes = good.bytes;
    c.spoil(bytes, good);
    EXPECT_THROW(decodeReplyFrames(bytes), DecodeError) << c.what;
  }
  // A reader that failed stays failed.
  FrameReader reader(FrameReader::Handler{});
  // A length of 1 and then a msgpack nil, with no head before it. The explicit 5 is needed because
  // the literal begins with NUL bytes.
  EXPECT_THROW(reader.feed(std::string("\0\0\0\1\xc0", 5)), DecodeError);
  EXPECT_THROW(reader.feed(good.bytes), DecodeError);
}

TEST(Frames, ABuilderKeepsItsBuffersUpToWhatItIsTold) {
  FrameBuilder b;
  const Packet p = generated(2000, 7, false);
  b.start(p.fields);
  for (const auto& row : p.rows) {
    for (std::size_t c = 0; c < p.fields.size(); ++c) b.value(c, row[c]);
    b.endRow();
  }
  std::string out;
  b.flush(out, 0);
  // Taken after the flush, so it shows that flushing does not give the memory back. A trim to that
  // size changes nothing; one to 1024 must bring the capacity below it.
  const std::size_t peak = b.capacity();
  EXPECT_GT(peak, out.size() / 2);
  b.trim(peak);
  EXPECT_EQ(b.capacity(), peak);
  b.trim(1024);
  EXPECT_LT(b.capacity(), 1024U);
}

}  // namespace
}  // namespace wire
