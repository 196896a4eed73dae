// A list landed frame by frame as it streams in: the same records as the whole packet, the
// cursor left on its record, the filter and the index kept, a frame of other fields refused.

#include <gtest/gtest.h>

#include <functional>

#include "toolkit/data/record_set.hpp"
#include "wire/frame.hpp"

using toolkit::RecordSet;
using wire::Type;
using wire::Value;

namespace {

wire::Packet accounts(int documents) {
  wire::Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4},     {"NRPARCELAPAG", Type::Text, 3},
              {"VRATUAPAG", Type::Number, 0},  {"QTDIAS", Type::Integer, 0},
              {"IDPAGO", Type::Boolean, 0},    {"DTATUAVENPAG", Type::Date, 0},
              {"NMRAZSOCFORN", Type::Text, 60}};
  for (int d = 0; d < documents; ++d)
    for (int a = 9; a >= 0; --a) {
      wire::Row r;
      r.push_back(Value(d % 2 ? "0002" : "0001"));
      r.push_back(Value("00" + std::to_string(a)));
      r.push_back(a == 3 ? Value() : Value(1000.0 * d + a + 0.25));
      r.push_back(Value(std::int64_t{a - 5}));
      r.push_back(a % 3 ? Value(a % 2 == 0) : Value());
      r.push_back(a == 7 ? Value() : Value(wire::Date::fromCivil(2025, 1 + a, 10)));
      r.push_back(Value("Fornecedor de nome bem mais comprido que os curtos " + std::to_string(d)));
      p.rows.push_back(std::move(r));
    }
  return p;
}

// Lands the stream of `p` into `set` as the filter does: an empty packet of the stream's
// fields, then each frame as it is read; `after` runs after each frame.
void land(RecordSet& set, const wire::Packet& p, std::size_t perFrame,
          const std::function<void(int)>& after = {}) {
  wire::Reply r;
  r.result = wire::Node(wire::Node::Array{wire::Node(p)});
  const std::string bytes = *wire::encodeReplyFrames(r, perFrame);
  int frames = 0;
  wire::FrameReader::Handler h;
  h.head = [&](const std::vector<std::vector<wire::FieldDef>>& fields) {
    wire::Packet empty;
    empty.fields = fields.at(0);
    set.setData(std::move(empty));
  };
  h.rows = [&](const wire::Frame& f) {
    set.appendFrame(f);
    if (after) after(++frames);
  };
  wire::FrameReader reader(h);
  reader.feed(bytes);
  reader.finish();
}

TEST(FrameLanding, FramesLandTheRecordsTheWholePacketLoads) {
  const wire::Packet p = accounts(30);
  RecordSet whole, framed, defined;
  whole.setData(p);
  land(framed, p, 7);
  EXPECT_EQ(framed.data(), whole.data());
  EXPECT_EQ(framed.recordCount(), 300);
  EXPECT_EQ(framed.recNo(), 1);
  // Fields defined beforehand in another order take their columns by name.
  for (int k = static_cast<int>(p.fields.size()) - 1; k >= 0; --k)
    defined.addField(p.fields[k].name, p.fields[k].type, p.fields[k].size);
  defined.createDataSet();
  RecordSet definedWhole;
  for (int k = static_cast<int>(p.fields.size()) - 1; k >= 0; --k)
    definedWhole.addField(p.fields[k].name, p.fields[k].type, p.fields[k].size);
  definedWhole.createDataSet();
  definedWhole.setData(p);
  land(defined, p, 64);
  EXPECT_EQ(defined.data(), definedWhole.data());
}

TEST(FrameLanding, TheCursorStaysOnItsRecordAndTheFilterAndIndexHold) {
  RecordSet set;
  set.setIndexFieldNames("NRPARCELAPAG");
  set.setFilter("CDFILIAL = '0002'");
  set.setFiltered(true);
  const wire::Packet p = accounts(6);
  std::string held;
  land(set, p, 10, [&](int frame) {
    if (frame == 2) {  // the first document of branch 0002: its ten accounts, in index order
      ASSERT_EQ(set.recordCount(), 10);
      set.setRecNo(5);
      held = set.fieldByName("NRPARCELAPAG").asString() + "/" +
             set.fieldByName("NMRAZSOCFORN").asString();
    }
  });
  EXPECT_EQ(set.recordCount(), 30);
  EXPECT_EQ(
      set.fieldByName("NRPARCELAPAG").asString() + "/" + set.fieldByName("NMRAZSOCFORN").asString(),
      held);
  set.first();
  std::string last;
  for (; !set.eof(); set.next()) {
    EXPECT_EQ(set.fieldByName("CDFILIAL").asString(), "0002");
    EXPECT_LE(last, set.fieldByName("NRPARCELAPAG").asString());
    last = set.fieldByName("NRPARCELAPAG").asString();
  }
}

TEST(FrameLanding, AFrameOfOtherFieldsOrIntoAnEditIsRefused) {
  RecordSet other, editing;
  wire::Packet branches;
  branches.fields = {{"CDFILIAL", Type::Text, 4}};
  other.setData(branches);
  const wire::Packet p = accounts(1);
  wire::Packet first = p;
  first.rows.resize(1);
  editing.setData(first);
  editing.edit();
  wire::Reply r;
  r.result = wire::Node(wire::Node::Array{wire::Node(p)});
  int refused = 0;
  wire::FrameReader::Handler h;
  h.rows = [&](const wire::Frame& f) {
    for (RecordSet* set : {&other, &editing}) {
      try {
        set->appendFrame(f);
      } catch (const std::exception&) {
        ++refused;
      }
    }
  };
  wire::FrameReader reader(h);
  reader.feed(*wire::encodeReplyFrames(r));
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(other.recordCount(), 0);
  EXPECT_EQ(editing.recordCount(), 1);
}

}  // namespace
