// The binary form of replies: what it carries must come back as the JSON form brings it, and
// what a peer could send wrong is refused as the JSON decoder refuses it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "wire/binary.hpp"
#include "wire/codec.hpp"

// Must stand before the include below, because msgpack reads it there to build without the Boost
// headers.
#define MSGPACK_NO_BOOST 1
#include <msgpack.hpp>

namespace wire {
namespace {

// Six rows that cover each field type. The first row comes back after a row of nulls, so equal
// values are split by a null in each column. The others hold escapes, a control character,
// multi-byte text, both ends of the 64-bit range, a date with a time of day and the empty date.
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

Packet delta() {
  Packet p = everyType();
  // The states and originals below must match the rows one for one, so the packet is cut to three.
  // The modified row is the one of nulls and carries the first row as its original; the other two
  // have an empty original.
  p.rows.resize(3);
  p.states = {RowState::Unchanged, RowState::Modified, RowState::Inserted};
  p.originals = {{}, p.rows[0], {}};
  return p;
}

TEST(BinaryReply, ComesBackAsTheJsonFormBringsIt) {
  Reply scalars;
  // One array holds each kind of scalar, a date with and without a time, the empty date, and a
  // packet and an empty array one level deeper.
  scalars.result = Node::Array{Node(),
                               Node(true),
                               Node("texto"),
                               Node(std::int64_t(-42)),
                               Node(3.0),
                               Node(Date::fromCivil(2024, 1, 31)),
                               Node(Date(Date::fromCivil(2024, 1, 31).serial() + 0.25)),
                               Node(Date()),
                               Node(Node::Array{Node(everyType()), Node(Node::Array{})})};
  Reply withByref;
  withByref.result = Node(delta());
  // Keys are argument positions and may leave gaps, here 0 and 25.
  withByref.byref = {{0, Node("S")}, {25, Node(everyType())}};
  Reply faultOnly;
  faultOnly.fault = "Operação bloqueada!";
  Reply faultAndResult = withByref;
  faultAndResult.fault = "ERRO";
  // Fields without rows: the columns exist but hold nothing.
  Packet empty;
  empty.fields = everyType().fields;
  Reply emptyPacket;
  emptyPacket.result = Node(empty);
  for (const Reply* r : {&scalars, &withByref, &faultOnly, &faultAndResult, &emptyPacket}) {
    // The expected value is what JSON brings back, not the reply that went in, because the trip
    // can change a value: an empty date in a packet returns as null.
    const Reply viaJson = decodeReply(encodeReply(*r));
    const std::string bytes = encodeReplyBinary(*r);
    const Reply viaBinary = decodeReplyBinary(bytes);
    EXPECT_EQ(viaBinary, viaJson);
    // Comparing the JSON text as well catches a difference in type that equality might let
    // through. Encoding the decoded reply again must then give the same bytes.
    EXPECT_EQ(encodeReply(viaBinary), encodeReply(viaJson));
    EXPECT_EQ(encodeReplyBinary(viaBinary), bytes);
  }
}

TEST(BinaryReply, ValuesThatRepeatDownAColumnTravelOnce) {
  Packet p;
  p.fields = {{"NMRAZSOCFORN", Type::Text, 60}, {"NRPARCELAPAG", Type::Text, 3}};
  // The names come in runs of ten, so rows 0 to 9 share group 0 and there are 100 different ones.
  // The second column counts 0 to 9 over and over, so its values repeat but two neighbouring rows
  // are never equal.
  for (int i = 0; i < 1000; ++i)
    p.rows.push_back({Value("FORNECEDOR DE DEMONSTRAÇÃO DO GRUPO " + std::to_string(i / 10)),
                      Value(std::to_string(i % 10))});
  const std::string bytes = encodePacketBinary(p);
  // The size bound shows the saving, and the equality after it shows that nothing was lost for it.
  EXPECT_LT(bytes.size(), encodePacket(p).size() / 5);
  EXPECT_EQ(decodePacketBinary(bytes), p);
}

TEST(BinaryReply, TheEncoderRefusesWhatHasNoWireForm) {
  // Each case starts from a fresh valid packet and makes one change, so the refusal can be put
  // down to that change.
  auto with = [](const std::function<void(Packet&)>& change) {
    Packet p = everyType();
    change(p);
    return p;
  };
  // In order: a number that is not finite, an integer in a number field, a row one value short,
  // text that is not UTF-8, a repeated field name, and one row state for six rows with no
  // originals.
  const Packet cases[] = {
      with([](Packet& p) { p.rows[0][1] = Value(std::nan("")); }),
      with([](Packet& p) { p.rows[0][1] = Value(std::int64_t(1)); }),
      with([](Packet& p) { p.rows[0].pop_back(); }),
      with([](Packet& p) { p.rows[0][0] = Value("\xff"); }),
      with([](Packet& p) { p.fields[1].name = "CDFILIAL"; }),
      with([](Packet& p) { p.states = {RowState::Inserted}; }),
  };
  for (const auto& p : cases) EXPECT_THROW(encodePacketBinary(p), EncodeError);
}

// Hand-made documents, each wrong in one way.
std::string doc(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write) {
  msgpack::sbuffer b;
  msgpack::packer<msgpack::sbuffer> pk(b);
  write(pk);
  // The length is passed because the bytes may include zeros, at which a plain C string would end.
  return std::string(b.data(), b.size());
}

using Pk = msgpack::packer<msgpack::sbuffer>;

void key(Pk& pk, const char* k) {
  pk.pack(std::string(k));
}

// A reply whose result is a packet of one text field and `rows` rows, its column written by
// `column`.
std::string onePacket(std::uint64_t rows, const std::function<void(Pk&)>& column,
                      const char* type = "\x01") {
  // The row count and the column are written independently, so a case can make them disagree. A
  // field is an array of name, type code and size. The default code stands for text; the cases
  // below pass \x02 for a number and \x05 for a date.
  return doc([&](Pk& pk) {
    pk.pack_map(1);
    key(pk, "result");
    pk.pack_map(3);
    key(pk, "fields");
    pk.pack_array(1);
    pk.pack_array(3);
    pk.pack(std::string("CDFILIAL"));
    pk.pack_uint8(static_cast<std::uint8_t>(type[0]));
    pk.pack_uint8(4);
    key(pk, "rows");
    pk.pack_uint64(rows);
    key(pk, "columns");
    pk.pack_array(1);
    column(pk);
  });
}

TEST(BinaryReply, TheDecoderRefusesWhatTheJsonOneRefuses) {
  // A column is a flat array of pairs, a value and how many rows it fills: "0001" with 2 fills
  // both rows. Decoding this document first proves the writer right, so the cases built with it
  // fail for their own fault and not for a shared one.
  const std::string good = onePacket(2, [](Pk& pk) {
    pk.pack_array(2);
    pk.pack(std::string("0001"));
    pk.pack_uint8(2);
  });
  ASSERT_EQ(decodeReplyBinary(good).result.packet().rows.size(), 2u);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 3)},
      {"data after the document", good + "\xc0"},
      {"not a map", doc([](Pk& pk) { pk.pack_array(0); })},
      {"neither result nor fault", doc([](Pk& pk) { pk.pack_map(0); })},
      {"unknown key", doc([](Pk& pk) {
         pk.pack_map(1);
         key(pk, "resultado");
         pk.pack_nil();
       })},
      {"repeated key", doc([](Pk& pk) {
         pk.pack_map(2);
         key(pk, "fault");
         pk.pack(std::string("a"));
         key(pk, "fault");
         pk.pack(std::string("b"));
       })},
      {"runs short of the rows", onePacket(3,
                                           [](Pk& pk) {
                                             // The run fills two rows of three, which leaves the
                                             // last without a value.
                                             pk.pack_array(2);
                                             pk.pack(std::string("0001"));
                                             pk.pack_uint8(2);
                                           })},
      {"runs beyond the rows", onePacket(1,
                                         [](Pk& pk) {
                                           pk.pack_array(2);
                                           pk.pack(std::string("0001"));
                                           pk.pack_uint8(2);
                                         })},
      {"an empty run", onePacket(0,
                                 [](Pk& pk) {
                                   // The total of zero agrees with the row count, so only the zero
                                   // length of the run can be refused.
                                   pk.pack_array(2);
                                   pk.pack(std::string("0001"));
                                   pk.pack_uint8(0);
                                 })},
      {"a value not of its field's type", onePacket(1,
                                                    [](Pk& pk) {
                                                      pk.pack_array(2);
                                                      pk.pack_int(1);
                                                      pk.pack_uint8(1);
                                                    })},
      {"text that is not UTF-8", onePacket(1,
                                           [](Pk& pk) {
                                             pk.pack_array(2);
                                             // The first byte opens a two-byte sequence, and the
                                             // bracket cannot continue it.
                                             pk.pack(std::string("\xc3("));
                                             pk.pack_uint8(1);
                                           })},
      {"a number that is not finite", onePacket(
                                          1,
                                          [](Pk& pk) {
                                            pk.pack_array(2);
                                            pk.pack_double(std::numeric_limits<double>::infinity());
                                            pk.pack_uint8(1);
                                          },
                                          "\x02")},
      {"a date outside the years 1 to 9999", onePacket(
                                                 1,
                                                 [](Pk& pk) {
                                                   pk.pack_array(2);
                                                   // Dates count in days, so this lies millions of
                                                   // years ahead.
                                                   pk.pack_double(1e9);
                                                   pk.pack_uint8(1);
                                                 },
                                                 "\x05")},
      {"an unknown field type", onePacket(
                                    0, [](Pk& pk) { pk.pack_array(0); }, "\x09")},
      {"a few bytes for billions of rows", onePacket(4000000000ULL,
                                                     [](Pk& pk) {
                                                       // The run and the row count agree, so matching them
                                                       // would let this pass. It has to be refused for its
                                                       // size, since building the rows would take
                                                       // gigabytes.
                                                       pk.pack_array(2);
                                                       pk.pack_nil();
                                                       pk.pack_uint64(4000000000ULL);
                                                     })},
      {"a byref key that is no argument index", doc([](Pk& pk) {
         pk.pack_map(1);
         key(pk, "byref");
         pk.pack_map(1);
         pk.pack_uint32(5000);
         pk.pack_nil();
       })},
      {"an array header claiming more elements than there are bytes",
       std::string("\x81\xa6result\xdd\xff\xff\xff\xff", 12)},
      {"nested beyond the limit", doc([](Pk& pk) {
         pk.pack_map(1);
         key(pk, "result");
         // Each level costs one byte, so a small document can nest deep enough to exhaust the
         // stack of a recursive decoder.
         for (int i = 0; i < 2000; ++i) pk.pack_array(1);
         pk.pack_nil();
       })},
  };
  // EXPECT goes on after a failure, and the label tells which case was accepted.
  for (const auto& c : cases) EXPECT_THROW(decodeReplyBinary(c.bytes), DecodeError) << c.what;
}

}  // namespace
}  // namespace wire
