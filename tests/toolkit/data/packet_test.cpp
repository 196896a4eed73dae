// Data to and from packets: round trip, layouts, refused packets.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "toolkit/data/record_set.hpp"
#include "wire/codec.hpp"

using toolkit::RecordSet;
using wire::Type;
using wire::Value;

namespace {

// One field of each type, in the column order that the packets below address by number.
void defineAllTypes(RecordSet& set) {
  set.addField("CDFILIAL", Type::Text, 4);
  set.addField("VRATUAPAG", Type::Number);
  set.addField("QTPARCELA", Type::Integer);
  set.addField("IDREAL", Type::Boolean);
  set.addField("DTATUAVENPAG", Type::Date);
}

TEST(Packet, EveryTypeAndNullSurviveTheRoundTripThroughJson) {
  RecordSet set("cdsTempContas");
  defineAllTypes(set);
  set.createDataSet();
  const auto jan31 = wire::Date::fromCivil(2024, 1, 31);
  set.appendRecord({"0001", 1234.56, std::int64_t{3}, true, jan31});
  // Nulls in every type must come back as null, not as zero, false or empty text.
  set.appendRecord({Value(), Value(), Value(), Value(), Value()});
  // Quotes, an accent, negative numbers and a date value with a fraction are what a text encoding
  // could easily damage.
  set.appendRecord({"D'Á\"", -0.01, std::int64_t{-7}, false, wire::Date(45322.5)});

  const wire::Packet out = set.data();
  EXPECT_EQ(out.fields, (std::vector<wire::FieldDef>{{"CDFILIAL", Type::Text, 4},
                                                     {"VRATUAPAG", Type::Number, 0},
                                                     {"QTPARCELA", Type::Integer, 0},
                                                     {"IDREAL", Type::Boolean, 0},
                                                     {"DTATUAVENPAG", Type::Date, 0}}));
  // No fields are defined here, so the layout has to come from the decoded packet as well.
  RecordSet back;
  back.setData(wire::decodePacket(wire::encodePacket(out)));
  EXPECT_EQ(back.fieldDefs(), out.fields);
  EXPECT_EQ(back.data(), out);
  back.setRecNo(2);
  for (int f = 0; f < back.fieldCount(); ++f) EXPECT_TRUE(back.field(f).isNull()) << f;
  back.first();
  EXPECT_EQ(back.fieldByName("DTATUAVENPAG").asDateTime(), jan31);
}

// Each case spoils a copy of a good packet in one way. The refusal must come before anything is
// replaced: state, cursor and data are compared afterwards.
TEST(Packet, ARefusedPacketLeavesTheSetAsItWas) {
  RecordSet set("cdsParcelas");
  defineAllTypes(set);
  set.createDataSet();
  set.appendRecord({"0001", 1.0});
  set.appendRecord({"0002", 2.0});
  // Off the first record, so that a reload that resets the cursor would be noticed.
  set.setRecNo(2);
  const wire::Packet good = set.data();

  struct Case {
    const char* what;
    std::function<void(wire::Packet&)> spoil;
  };
  const std::vector<Case> cases = {
      {"field missing", [](wire::Packet& p) { p.fields.pop_back(), p.rows = {}; }},
      {"field added",
       [](wire::Packet& p) {
         // The rows are dropped too, so the extra field itself is the reason for the refusal and
         // not the width of the rows.
         p.fields.push_back({"EXTRA", Type::Text, 1}), p.rows = {};
       }},
      {"field renamed", [](wire::Packet& p) { p.fields[0].name = "CDFILIALX"; }},
      {"type differs", [](wire::Packet& p) { p.fields[1].type = Type::Text; }},
      {"short row", [](wire::Packet& p) { p.rows[1].pop_back(); }},
      {"text in a number", [](wire::Packet& p) { p.rows[0][1] = Value("1,5"); }},
      {"number in a text", [](wire::Packet& p) { p.rows[0][0] = Value(1.0); }},
      {"fraction in an integer", [](wire::Packet& p) { p.rows[0][2] = Value(1.5); }},
      {"delta",
       [](wire::Packet& p) {
         // Row states and originals, one per row, make the packet a change log, which cannot be
         // loaded as data.
         p.states.assign(p.rows.size(), wire::RowState::Inserted);
         p.originals.assign(p.rows.size(), {});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy each time, since `good` is also the reference for the comparison.
    wire::Packet bad = good;
    c.spoil(bad);
    EXPECT_THROW(set.setData(std::move(bad)), toolkit::DataError);
    EXPECT_EQ(set.state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(set.recNo(), 2);
    EXPECT_EQ(set.data(), good);
  }
  // Another field order is the same layout; a whole number fits a number field.
  wire::Packet swapped = good;
  std::swap(swapped.fields[0], swapped.fields[1]);
  // Values move together with their field definitions; the set matches columns by name.
  for (auto& row : swapped.rows) std::swap(row[0], row[1]);
  swapped.rows[0][0] = Value(std::int64_t{5});
  set.setData(std::move(swapped));
  EXPECT_EQ(set.fieldByName("CDFILIAL").asString(), "0001");
  // The integer 5 was converted on loading: the field holds the number 5.0.
  EXPECT_EQ(set.fieldByName("VRATUAPAG").value(), Value(5.0));
}

TEST(Packet, ASetWithoutDefinedFieldsTakesEachPacketsLayout) {
  RecordSet set("cdsLancCont");
  wire::Packet a;
  a.fields = {{"NRLANCTBDOC", Type::Text, 12}, {"VRLANC", Type::Number, 0}};
  a.rows = {{"1", 1.0}};
  set.setData(a);
  // Compared by address: loading the same layout again must keep the very same field object.
  toolkit::Field* kept = &set.fieldByName("VRLANC");
  set.setData(a);
  EXPECT_EQ(&set.fieldByName("VRLANC"), kept);  // same layout: controls keep their fields

  wire::Packet b;
  b.fields = {{"CDCONTA", Type::Text, 20}};
  b.rows = {{"x"}, {"y"}};
  set.setData(b);
  // A different layout replaces the old fields, so `kept` must not be used from here on.
  EXPECT_EQ(set.fieldCount(), 1);
  EXPECT_EQ(set.recordCount(), 2);
  EXPECT_EQ(set.findField("VRLANC"), nullptr);

  wire::Packet empty;
  // A packet without fields describes no layout. It is refused and the two rows of `b` remain.
  EXPECT_THROW(set.setData(empty), toolkit::DataError);
  EXPECT_EQ(set.recordCount(), 2);
}

TEST(Packet, FilterAndOrderGivenBeforeTheLayoutApplyToTheLoadedRows) {
  RecordSet set;
  // There are no fields yet, so the names in the filter and index can only be checked when a
  // packet arrives.
  set.setFilter("CDFILIAL = '0001'");
  set.setFiltered(true);
  set.setIndexFieldNames("NRPARCELAPAG");
  wire::Packet p;
  p.fields = {{"NRPARCELAPAG", Type::Text, 3}, {"CDFILIAL", Type::Text, 4}};
  p.rows = {{"010", "0001"}, {"002", "0001"}, {"001", "0002"}};
  set.setData(p);
  // "001" belongs to branch 0002 and is filtered out; the other two come sorted, not in packet
  // order.
  EXPECT_EQ(fixtures::column(set, "NRPARCELAPAG"), (std::vector<std::string>{"002", "010"}));

  wire::Packet other;
  other.fields = {{"NRPARCELAPAG", Type::Text, 3}};
  other.rows = {{"1"}};
  // Although the set takes its layout from packets, the active filter still needs CDFILIAL, so the
  // load fails and the earlier rows stay.
  EXPECT_THROW(set.setData(other), toolkit::DataError);  // the filter names a missing field
  EXPECT_EQ(set.recordCount(), 2);
}

TEST(Packet, DataHoldsEveryRecordWhateverTheFilterAndOrder) {
  RecordSet set;
  fixtures::defineInstallments(set);
  fixtures::fill(set, {{"0001", "002", 1}, {"0002", "001", 2}});
  set.setIndexFieldNames("NRPARCELAPAG");
  set.setFilter("CDFILIAL = '0002'");
  set.setFiltered(true);
  // The filter leaves only the 0002 record visible, so this edits the second row in natural order.
  set.edit();
  set.fieldByName("VRATUAPAG").setAsFloat(3);
  const wire::Packet p = set.data();  // posts the edit first
  ASSERT_EQ(p.rows.size(), 2u);
  // The hidden record comes first, as it was added, although the index would put "001" before it.
  EXPECT_EQ(p.rows[0][1], Value("002"));
  EXPECT_EQ(p.rows[1][2], Value(3.0));
}

}  // namespace
