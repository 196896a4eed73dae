/*
 * Checks the JSON form of packets, nodes, calls, replies and queries in both directions. Valid
 * values are encoded, decoded, compared, and often encoded again to show that the text is stable.
 * A few exact texts pin the format itself. Tables of malformed documents go through the decoders,
 * which must throw DecodeError with a message that names the place. The last test does the same
 * for the encoders and EncodeError, so that what a decoder would refuse is stopped before it is
 * sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wire/codec.hpp"

namespace wire {
namespace {

// No row holds the empty date, since that would come back as null and break the comparison with
// the original. The fourth row has a third of a day, which no whole number of milliseconds can
// hold exactly to the last bit of the serial, so the time must be written finely enough to return
// the same double.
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
      {"a \"q\" \\ \n\t\x01 ç ã €", 3.0, std::numeric_limits<std::int64_t>::min(), false,
       Date(Date::fromCivil(2024, 1, 31).serial() + 0.5)},
      {"", -0.1, std::numeric_limits<std::int64_t>::max(), true,
       Date(Date::fromCivil(1, 1, 1).serial() + 1.0 / 3)},
      {"2024-01-31", 1e300, 0, false, Date::fromCivil(9999, 12, 31)},
  };
  return p;
}

TEST(PacketCodec, RoundTripsEveryTypeAndNull) {
  const Packet p = everyType();
  const std::string json = encodePacket(p);
  const Packet back = decodePacket(json);
  EXPECT_EQ(back, p);
  // Types survive, not only values: 3.0 stays a number, a text that looks like a date a text.
  EXPECT_EQ(back.rows[2][1].type(), Type::Number);
  EXPECT_EQ(back.rows[4][0].type(), Type::Text);
  // Encoding again must give the same text, which catches a change that equality would not show.
  EXPECT_EQ(encodePacket(back), json);
}

TEST(PacketCodec, HasTheDocumentedShape) {
  Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4}, {"DTMOVFLUXO", Type::Date, 0}, {"VR", Type::Number, 0}};
  p.rows = {{"0001", Date::fromCivil(2024, 1, 31), 2.0}, {"0002", Date(), 2.5}};
  // The whole text is compared, so the order of keys, the absence of spaces and the ".0" of a
  // whole number are all part of the format. The size is written for CDFILIAL, which has 4, and
  // left out for the two fields with 0.
  EXPECT_EQ(encodePacket(p),
            R"({"fields":[{"name":"CDFILIAL","type":"text","size":4},)"
            R"({"name":"DTMOVFLUXO","type":"date"},{"name":"VR","type":"number"}],)"
            R"("rows":[["0001","2024-01-31",2.0],["0002",null,2.5]]})");
  // The empty date travels as null and comes back as a null value, also when a peer spells
  // day 0 out.
  EXPECT_TRUE(decodePacket(encodePacket(p)).rows[1][1].isNull());
  EXPECT_TRUE(decodePacket(R"({"fields":[{"name":"D","type":"date"}],"rows":[["1899-12-30"]]})")
                  .rows[0][0]
                  .isNull());
  // Outside a packet no field declares the type, so a date travels in a tagged object, and the
  // empty one comes back as a date rather than as null.
  EXPECT_EQ(decodeNode(R"({"date":"1899-12-30"})"), Node(Date()));
  // Peers may write whole amounts without a decimal point.
  const Packet q = decodePacket(
      R"({"fields":[{"name":"VR","type":"number"}],"rows":[[3],[18446744073709551615]]})");
  EXPECT_EQ(q.rows[0][0], Value(3.0));
  // The value is 2^64 - 1, too large for a signed 64-bit integer, yet a number field takes it as a
  // double. The same digits as a bare node are refused as out of range further down.
  EXPECT_EQ(q.rows[1][0].type(), Type::Number);
}

TEST(PacketCodec, DeltaRoundTrips) {
  Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4}, {"VRATUAPAG", Type::Number, 0}};
  p.rows = {{"0001", 10.0}, {"0002", 20.0}, {"0003", 30.0}, {"0004", 40.0}};
  p.states = {RowState::Unchanged, RowState::Inserted, RowState::Modified, RowState::Deleted};
  // One original per row: empty for the unchanged and the inserted row, the old values for the
  // modified one (35.0 against 30.0 now), and the row itself for the deleted one.
  p.originals = {{}, {}, {"0003", 35.0}, {"0004", 40.0}};
  const std::string json = encodePacket(p);
  EXPECT_NE(json.find(R"("states":["unchanged","inserted","modified","deleted"])"),
            std::string::npos);
  const Packet back = decodePacket(json);
  EXPECT_TRUE(back.isDelta());
  EXPECT_EQ(back, p);

  // With no rows, states or originals the packet must come back as a plain one.
  Packet empty;
  empty.fields = p.fields;
  EXPECT_EQ(decodePacket(encodePacket(empty)), empty);
}

TEST(NodeCodec, ScalarsKeepTheirType) {
  // A node has no field to name its type, so the text alone must tell the kinds apart. The pairs
  // to watch are 3 and 3.0, a text that looks like a date and a real date, and a text that spells
  // out a tagged date.
  const Node cases[] = {
      Node(),
      Node(true),
      Node(false),
      Node("texto"),
      Node(""),
      Node("2024-01-31"),
      Node(R"({"date":"2024-01-31"})"),
      Node(std::int64_t{3}),
      Node(-7),
      Node(3.0),
      Node(-0.0),
      Node(0.1),
      Node(1e300),
      Node(5e-324),
      Node(Date()),
      Node(Date::fromCivil(2024, 1, 31)),
      Node(Date(45000.25)),
      Node(Date(-1.75)),
      Node(Node::Array{}),
      Node(Node::Array{Node(1), Node(Node::Array{Node("x"), Node(everyType())})}),
  };
  for (const Node& n : cases) {
    const std::string json = encodeNode(n);
    SCOPED_TRACE(json);
    const Node back = decodeNode(json);
    EXPECT_EQ(back, n);
    // Arrays and packets hold no single value whose type could be asked for.
    if (n.isValue()) {
      EXPECT_EQ(back.value().type(), n.value().type());
    }
    EXPECT_EQ(encodeNode(back), json);
  }
  // The decimal point is all that separates a number from an integer here.
  EXPECT_EQ(encodeNode(Node(3.0)), "3.0");
  EXPECT_EQ(encodeNode(Node(3)), "3");
  EXPECT_EQ(encodeNode(Node(Date::fromCivil(2024, 1, 31))), R"({"date":"2024-01-31"})");
  // The fraction of the serial is the time of day: 0.75 of 24 hours is 18:00.
  EXPECT_EQ(encodeNode(Node(Date(Date::fromCivil(2024, 1, 31).serial() + 0.75))),
            R"({"date":"2024-01-31T18:00:00"})");
  EXPECT_EQ(encodeNode(Node(Date())), R"({"date":null})");
}

TEST(CallCodec, CallsRepliesAndQueriesRoundTrip) {
  // The arguments mix a packet, texts with leading zeros that must not turn into numbers, and a
  // null.
  const Call c{"pag16000.rdmEmprestimo",
               "GetContasParcelas",
               {Node(everyType()), Node("0001"), Node("0000001234"), Node(Value())}};
  EXPECT_EQ(decodeCall(encodeCall(c)), c);
  EXPECT_EQ(encodeCall(Call{"m", "GetPrxNFPag", {}}),
            R"({"module":"m","method":"GetPrxNFPag","args":[]})");

  Reply r;
  r.result = Node(Node::Array{Node(everyType()), Node(everyType())});
  // The keys are argument positions written as JSON object keys, with one and with two digits.
  r.byref = {{1, Node("0002")}, {12, Node(Date::fromCivil(2024, 3, 1))}};
  EXPECT_EQ(decodeReply(encodeReply(r)), r);
  // An empty reply still writes its result as null, whereas a reply with a fault alone, below,
  // leaves the result out. A decoder can then demand that at least one of the two is there.
  EXPECT_EQ(encodeReply(Reply{}), R"({"result":null})");

  Reply fault;
  fault.fault = "Conta já baixada";
  EXPECT_EQ(encodeReply(fault), R"({"fault":"Conta já baixada"})");
  EXPECT_EQ(decodeReply(encodeReply(fault)), fault);

  // One parameter of each type. They carry no declared type, so each must be recognised from its
  // JSON form.
  Query q{"qryFornecedor",
          {{"CDEMPRESA", "01"},
           {"DTREF", Date::fromCivil(2024, 1, 31)},
           {"NRMAX", 10},
           {"VRMIN", 0.5},
           {"ATIVO", true},
           {"NADA", Value()}}};
  EXPECT_EQ(decodeQuery(encodeQuery(q)), q);
}

struct Bad {
  const char* json;
  const char* message;  // expected part of the error text
};

// The table runs from broken syntax through wrong keys, field declarations, cells and dates to the
// parts of a delta. Messages count fields and rows from 1: the bad date in the third row is
// reported as "row 3". One case ends in a byte that is not UTF-8, which counts as malformed JSON
// even inside a key.
const Bad kBadPackets[] = {
    {"", "malformed JSON"},
    {"{", "malformed JSON"},
    {R"({"fields":[],"rows":[]} x)", "malformed JSON"},
    {R"({"fields":[],"rows":[]}{})", "malformed JSON"},
    {"[]", "a data packet must be an object"},
    {R"({"rows":[]})", "\"fields\" is missing"},
    {R"({"fields":[]})", "\"rows\" is missing"},
    {R"({"fields":[],"rows":[],"extra":1})", "unknown key \"extra\""},
    {R"({"fields":[],"rows":[],"rows":[]})", "repeated key \"rows\""},
    {R"({"fields":[{"name":"A"}],"rows":[]})", "field 1: \"type\" is missing"},
    {R"({"fields":[{"name":"A","type":"money"}],"rows":[]})", "field 1: unknown type \"money\""},
    {R"({"fields":[{"name":"A","type":"null"}],"rows":[]})", "unknown type \"null\""},
    {R"({"fields":[{"name":"","type":"text"}],"rows":[]})", "\"name\" is empty"},
    {R"({"fields":[{"name":"A","type":"text","size":-1}],"rows":[]})", "\"size\" must be"},
    {R"({"fields":[{"name":"A","type":"text","size":1e9}],"rows":[]})", "\"size\" must be"},
    {R"({"fields":[{"name":"A","type":"text"},{"name":"A","type":"text"}],"rows":[]})",
     "field 2: repeated name A"},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x","y"]]})",
     "row 1 has 2 values, the packet has 1 fields"},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x"],[]]})", "row 2 has 0 values"},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x"],"y"]})", "row 2 must be an array"},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[[1]]})",
     "row 1, field A: expected a text, got 1"},
    {R"({"fields":[{"name":"N","type":"number"}],"rows":[["1.5"]]})",
     "row 1, field N: expected a number, got \"1.5\""},
    {R"({"fields":[{"name":"I","type":"integer"}],"rows":[[1.5]]})", "expected an integer"},
    {R"({"fields":[{"name":"I","type":"integer"}],"rows":[[9223372036854775808]]})",
     "out of range"},
    {R"({"fields":[{"name":"B","type":"boolean"}],"rows":[["S"]]})", "expected a boolean"},
    {R"({"fields":[{"name":"A","type":"text"},{"name":"DTATUAVENPAG","type":"date"}],)"
     R"("rows":[["x","2024-01-01"],["x","2024-02-01"],["x","31/02/2024"]]})",
     R"(row 3, field DTATUAVENPAG: expected a date, got "31/02/2024")"},
    {R"({"fields":[{"name":"D","type":"date"}],"rows":[["2023-02-29"]]})", "expected a date"},
    {R"({"fields":[{"name":"D","type":"date"}],"rows":[["2024-01-31T24:00:00"]]})",
     "expected a date"},
    {R"({"fields":[{"name":"D","type":"date"}],"rows":[["2024-01-31 10:00:00"]]})",
     "expected a date"},
    {R"({"fields":[{"name":"D","type":"date"}],"rows":[["2024-01-31T10:00:00."]]})",
     "expected a date"},
    {R"({"fields":[{"name":"D","type":"date"}],"rows":[[45000]]})", "expected a date"},
    {R"({"fields":[],"rows":[],"states":[]})", "needs both \"states\" and \"originals\""},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x"]],"states":["changed"],)"
     R"("originals":[[]]})",
     "states: row 1: unknown row state \"changed\""},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x"]],"states":[],"originals":[]})",
     "0 row states for 1 rows"},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x"]],"states":["modified"],)"
     R"("originals":[[1]]})",
     "originals: row 1, field A: expected a text"},
    {R"({"fields":[{"name":"A","type":"text"}],"rows":[["x"]],"states":["modified"],)"
     R"("originals":[]})",
     "0 original rows for 1 rows"},
    {"{\"fields\":[],\"rows\":[],\"x\xff\":1}", "malformed JSON"},
};

TEST(PacketCodec, MalformedInputIsAClearError) {
  for (const Bad& b : kBadPackets) {
    SCOPED_TRACE(b.json);
    try {
      decodePacket(b.json);
      // Reached when nothing was thrown. ADD_FAILURE records it and lets the remaining cases run,
      // where FAIL would end the test.
      ADD_FAILURE() << "accepted";
    } catch (const DecodeError& e) {
      // Only a part of the message is looked for, so the text around it may change. An exception
      // of another type is not caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

TEST(PacketCodec, SyntaxErrorsSayWhere) {
  try {
    decodePacket(R"({"fields":[],"rows":[[1,]]})");
    FAIL();
  } catch (const DecodeError& e) {
    // Counted from one, byte 25 is the bracket right after the comma, where a value should stand.
    EXPECT_NE(std::string(e.what()).find("at byte 25"), std::string::npos) << e.what();
  }
}

TEST(CallCodec, MalformedInputIsAClearError) {
  using Decoder = void (*)(std::string_view);
  // The decoders return different types. These lambdas drop the result and capture nothing, so
  // they all convert to the one function pointer type that the table holds.
  const Decoder call = [](std::string_view j) { decodeCall(j); };
  const Decoder reply = [](std::string_view j) { decodeReply(j); };
  const Decoder query = [](std::string_view j) { decodeQuery(j); };
  const Decoder node = [](std::string_view j) { decodeNode(j); };
  // The path in a message counts arguments and array elements from 0, unlike rows and fields. In
  // [[1,[2,{"a":1}]]] the object is reached through args[0], then [1], then [1]. A byref key must
  // be written the one plain way, so "01", "-1" and "99999" are refused, and so is a key that
  // comes twice.
  const struct {
    Decoder decode;
    const char* json;
    const char* message;
  } cases[] = {
      {call, R"({"module":"m","method":"x"})", "\"args\" is missing"},
      {call, R"({"module":"m","method":"","args":[]})", "\"method\" is empty"},
      {call, R"({"module":"m","method":"x","args":{}})", "\"args\" must be an array"},
      {call, R"({"module":"m","method":"x","args":[],"token":"t"})", "unknown key \"token\""},
      {call, R"({"module":"m","method":"x","args":[1,{"date":"31/01/2024"}]})",
       R"(args[1]: expected a date, got "31/01/2024")"},
      {call, R"({"module":"m","method":"x","args":[{"fields":[],"rows":[[1]]}]})",
       "args[0]: packet: row 1 has 1 values"},
      {call, R"({"module":"m","method":"x","args":[[1,[2,{"a":1}]]]})",
       "args[0]: [1]: [1]: an object must be a data packet or a tagged date"},
      {reply, R"({})", "neither \"result\" nor \"fault\""},
      {reply, R"({"result":1,"byref":{"x":1}})", "byref key \"x\" is not an argument index"},
      {reply, R"({"result":1,"byref":{"01":1}})", "byref key \"01\""},
      {reply, R"({"result":1,"byref":{"-1":1}})", "byref key \"-1\""},
      {reply, R"({"result":1,"byref":{"99999":1}})", "byref key \"99999\""},
      {reply, R"({"result":1,"byref":{"2":1,"2":2}})", "repeated byref key \"2\""},
      {reply, R"({"fault":3})", "\"fault\" must be a string"},
      {reply, R"({"result":[{"fields":[{"name":"D","type":"date"}],"rows":[["x"]]}]})",
       "result: [0]: packet: row 1, field D: expected a date"},
      {query, R"({"name":"q"})", "\"params\" is missing"},
      {query, R"({"name":"q","params":{"A":[1]}})", "must be a single value"},
      {query, R"({"name":"q","params":{"A":1,"A":2}})", "repeated parameter \"A\""},
      {node, R"({"date":5})", "a tagged date must hold a string or null"},
      {node, R"({"date":"2024-01-31","x":1})", "an object must be a data packet"},
      {node, R"(18446744073709551615)", "out of range"},
      {node, R"([1] [2])", "malformed JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      c.decode(c.json);
      ADD_FAILURE() << "accepted";
    } catch (const DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Codec, ValuesWithoutAWireFormAreRefusedWhenEncoding) {
  Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4}, {"VRATUAPAG", Type::Number, 0}};
  // Puts the given row in place of all others, so each check below has one row under the same two
  // fields.
  const auto encodeRow = [&](Row row) {
    p.rows = {std::move(row)};
    return encodePacket(p);
  };
  EXPECT_THROW(encodeRow({"0001", std::nan("")}), EncodeError);
  // Infinity has no JSON form either.
  EXPECT_THROW(encodeRow({"0001", HUGE_VAL}), EncodeError);
  EXPECT_THROW(encodeRow({"0001", 3}), EncodeError);  // integer in a number field
  // One value for two fields.
  EXPECT_THROW(encodeRow({"0001"}), EncodeError);
  // Returns the error text, or "encoded" when nothing was thrown, so a missing refusal shows as a
  // plain mismatch of two strings.
  const auto message = [](auto&& encode) {
    try {
      encode();
    } catch (const EncodeError& e) {
      return std::string(e.what());
    }
    return std::string("encoded");
  };
  // 0xff cannot occur anywhere in UTF-8. The message must name the row and the field, not just the
  // packet.
  EXPECT_EQ(message([&] {
              encodeRow({"\xff\xfe", 1.0});
            }),
            "packet: row 1, field CDFILIAL: text is not valid UTF-8");
  // The lone byte opens a two-byte sequence that never ends. It sits in the first element of the
  // second argument, which the path gives as args[1] and [0].
  EXPECT_EQ(message([&] {
              encodeCall(Call{"m", "x", {Node(1), Node(Node::Array{"\xc3"})}});
            }),
            "call: args[1]: [0]: text is not valid UTF-8");
  try {
    // A text is not converted to suit a number field, whatever it looks like.
    encodeRow({"0001", "1,5"});
    FAIL();
  } catch (const EncodeError& e) {
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(e.what(), "row 1, field VRATUAPAG: number field holds a text value");
  }
  // The row is made valid again, so that the states without originals are the only reason left to
  // refuse.
  p.rows = {{"0001", 1.0}};
  p.states = {RowState::Modified};
  EXPECT_THROW(encodePacket(p), EncodeError);  // no originals
  // What a decoder would refuse is refused when encoding, not sent.
  Packet twice;
  twice.fields = {{"A", Type::Text, 1}, {"A", Type::Text, 1}};
  // The check is on the fields alone: this packet has no rows at all.
  EXPECT_EQ(message([&] { encodePacket(twice); }), "field 2 (A): repeated name");
  twice.fields = {{"", Type::Text, 1}};
  EXPECT_THROW(encodePacket(twice), EncodeError);
  twice.fields = {{"A", Type::Text, -1}};
  EXPECT_THROW(encodePacket(twice), EncodeError);
  EXPECT_THROW(encodeCall(Call{"m", "", {}}), EncodeError);
  EXPECT_THROW(encodeQuery(Query{"q", {{"", 1}}}), EncodeError);
  // A trillion days lies far beyond the year 9999, the last one that the date form can write.
  EXPECT_THROW(encodeNode(Node(Date(1e12))), EncodeError);
  EXPECT_THROW(encodeNode(Node(Date(std::nan("")))), EncodeError);
  // The check for finite numbers also reaches a bare argument, outside any packet.
  EXPECT_THROW(encodeCall(Call{"m", "x", {Node(std::nan(""))}}), EncodeError);
}

}  // namespace
}  // namespace wire
