// The state machine of record sets and the order of their events.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "toolkit/core/abort.hpp"
#include "toolkit/data/record_set.hpp"

using toolkit::DataSetState;
using toolkit::RecordSet;
using Trace = std::vector<std::string>;

namespace {

// Three installments of 10, 20 and 30, with the cursor on the first and no logged changes.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::defineInstallments(set);
    fixtures::fill(set, {{"0001", "001", 10}, {"0001", "002", 20}, {"0001", "003", 30}});
  }
  Trace run(const std::function<void()>& action) {
    // Drops events from the setup and earlier steps, filling the set included, so the result
    // covers this action alone.
    rec.trace.clear();
    action();
    return rec.trace;
  }
  RecordSet set{"cdsParcelas"};
  // Declared after `set`, because members are built in that order and the recorder hooks into a
  // finished set.
  fixtures::Recorder rec{set};
};

TEST_F(StateTest, EventsRunInTheOrderDatasetsRunThem) {
  auto& amount = set.fieldByName("VRATUAPAG");
  // Replaces the recorder's own hook for this event, so the handler has to add the name to the
  // trace itself.
  set.OnNewRecord = [&](RecordSet& s) {
    rec.trace.emplace_back("OnNewRecord");
    s.fieldByName("CDFILIAL").setAsString("0001");
  };
  EXPECT_EQ(run([&] { set.edit(); }), (Trace{"BeforeEdit", "AfterEdit"}));
  EXPECT_EQ(set.state(), DataSetState::Edit);
  amount.setAsFloat(11);
  EXPECT_EQ(run([&] { set.post(); }), (Trace{"BeforePost", "AfterPost"}));
  EXPECT_EQ(set.state(), DataSetState::Browse);
  // BeforeScroll comes after BeforeInsert since the cursor leaves its record, and the defaults are
  // set before AfterInsert runs.
  EXPECT_EQ(run([&] { set.append(); }),
            (Trace{"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}));
  EXPECT_EQ(set.state(), DataSetState::Insert);
  EXPECT_EQ(set.fieldByName("CDFILIAL").asString(), "0001");
  // Cancelling the new record raises no scroll events, though append() did.
  EXPECT_EQ(run([&] { set.cancel(); }), (Trace{"BeforeCancel", "AfterCancel"}));
  EXPECT_EQ(set.recordCount(), 3);
  EXPECT_EQ(run([&] { set.next(); }), (Trace{"BeforeScroll", "AfterScroll"}));
  // A delete also counts as a scroll, and its scroll events interleave with the delete events.
  EXPECT_EQ(run([&] { set.deleteRecord(); }),
            (Trace{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_EQ(run([&] { set.close(); }), (Trace{"BeforeClose", "AfterClose"}));
  EXPECT_EQ(set.state(), DataSetState::Inactive);
  set.OnNewRecord = nullptr;
  wire::Packet packet;
  // The definitions survive close(), so the packet fits the set's layout.
  packet.fields = set.fieldDefs();
  packet.rows = {{"0002", "001", 1.0, {}}};
  // Loading a closed set opens it. There is no record to leave, so AfterScroll comes without
  // BeforeScroll.
  EXPECT_EQ(run([&] { set.setData(packet); }), (Trace{"BeforeOpen", "AfterOpen", "AfterScroll"}));
}

TEST_F(StateTest, MovingWhileEditingPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  set.edit();
  set.fieldByName("VRATUAPAG").setAsFloat(99);
  // The post is complete before the scroll starts, so a refused post can stop the move.
  EXPECT_EQ(run([&] { set.next(); }),
            (Trace{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
  set.prior();
  EXPECT_EQ(set.fieldByName("VRATUAPAG").asFloat(), 99);

  // Defaults set by OnNewRecord are no modification: the empty new record goes away.
  set.OnNewRecord = [](RecordSet& s) { s.fieldByName("CDFILIAL").setAsString("0009"); };
  set.append();
  // Had the default counted as a change, this would post a fourth record instead of cancelling.
  EXPECT_EQ(run([&] { set.first(); }),
            (Trace{"BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}));
  EXPECT_EQ(set.recordCount(), 3);
}

TEST_F(StateTest, AbortInABeforeEventLeavesStateAndDataAsTheyWere) {
  struct Case {
    const char* event;
    std::function<void(RecordSet&)> action;
    // The state before the action, and also the one expected after the abort.
    DataSetState from;
  };
  // insert() aborted in BeforeScroll has already passed BeforeInsert, and last() aborted in
  // BeforePost fails inside the implicit post; both must still leave everything as it was.
  const std::vector<Case> cases = {
      {"BeforeEdit", [](RecordSet& s) { s.edit(); }, DataSetState::Browse},
      {"BeforeInsert", [](RecordSet& s) { s.append(); }, DataSetState::Browse},
      {"BeforeScroll", [](RecordSet& s) { s.insert(); }, DataSetState::Browse},
      {"BeforeScroll", [](RecordSet& s) { s.next(); }, DataSetState::Browse},
      {"BeforeDelete", [](RecordSet& s) { s.deleteRecord(); }, DataSetState::Browse},
      {"BeforePost", [](RecordSet& s) { s.post(); }, DataSetState::Edit},
      {"BeforePost", [](RecordSet& s) { s.last(); }, DataSetState::Edit},
      {"BeforeCancel", [](RecordSet& s) { s.cancel(); }, DataSetState::Edit},
      {"BeforeClose", [](RecordSet& s) { s.close(); }, DataSetState::Browse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event));
    set.first();
    if (c.from == DataSetState::Edit) {
      set.edit();
      set.fieldByName("VRATUAPAG").setAsFloat(55);
    }
    const int recNo = set.recNo();
    // Set only now, so that the preparation above cannot trigger the abort.
    rec.abortOn = c.event;
    EXPECT_THROW(c.action(set), toolkit::AbortException);
    // Cleared before the cancel() below, which would otherwise abort again in the BeforeCancel
    // case.
    rec.abortOn.clear();
    EXPECT_EQ(set.state(), c.from);
    EXPECT_EQ(set.recNo(), recNo);
    EXPECT_EQ(set.recordCount(), 3);
    // A pending edit keeps its unposted 55; in Browse the first record still reads 10.
    EXPECT_EQ(set.fieldByName("VRATUAPAG").asFloat(), c.from == DataSetState::Edit ? 55 : 10);
    // Ends the pending edit so the next case starts from the same rows. In Browse it changes
    // nothing.
    set.cancel();
    EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(set.changeCount(), 0);
  }
}

TEST_F(StateTest, FailingNewRecordDefaultsLeaveNoHalfMadeRecord) {
  // An ordinary exception, not an abort, thrown when the new record is already being set up;
  // append() must take that record back and pass the error on.
  set.OnNewRecord = [](RecordSet&) { throw std::runtime_error("no operator"); };
  EXPECT_THROW(set.append(), std::runtime_error);
  EXPECT_EQ(set.state(), DataSetState::Browse);
  EXPECT_EQ(set.recordCount(), 3);
}

TEST(RecordSetState, EditingAnEmptySetStartsAnInsert) {
  RecordSet set;
  fixtures::defineInstallments(set);
  set.createDataSet();
  fixtures::Recorder rec(set);
  // With no record to edit, the insert events run instead of the edit ones.
  set.edit();
  EXPECT_EQ(set.state(), DataSetState::Insert);
  EXPECT_EQ(rec.trace.front(), "BeforeInsert");
  set.fieldByName("NRPARCELAPAG").setAsString("001");
  set.post();
  EXPECT_EQ(set.recordCount(), 1);
  EXPECT_EQ(set.recNo(), 1);
}

TEST_F(StateTest, NavigationFlagsAndPositions) {
  EXPECT_TRUE(set.bof());
  EXPECT_FALSE(set.eof());
  set.last();
  EXPECT_TRUE(set.eof());
  EXPECT_EQ(set.recNo(), 3);
  set.first();
  // moveBy() returns the distance really covered: from record 1 of 3, asking for 5 moves 2 and
  // sets eof.
  EXPECT_EQ(set.moveBy(5), 2);
  EXPECT_TRUE(set.eof());
  EXPECT_EQ(set.moveBy(-5), -2);
  EXPECT_TRUE(set.bof());
  // Scroll events run even when the cursor cannot move.
  EXPECT_EQ(run([&] { set.prior(); }), (Trace{"BeforeScroll", "AfterScroll"}));

  // insert() puts the new record before the current one; append() at the end.
  set.setRecNo(2);
  set.insert();
  // The new record takes number 2 and pushes "002" to 3.
  EXPECT_EQ(set.recNo(), 2);
  set.fieldByName("NRPARCELAPAG").setAsString("015");
  set.post();
  set.append();
  set.fieldByName("NRPARCELAPAG").setAsString("099");
  set.post();
  EXPECT_EQ(fixtures::column(set, "NRPARCELAPAG"),
            (std::vector<std::string>{"001", "015", "002", "003", "099"}));

  // A bookmark finds its record again after other rows came and went.
  set.setRecNo(3);
  // Marks "002", now third. Deleting the first record makes it second, so the mark must follow the
  // record and not its position.
  const auto mark = set.bookmark();
  set.first();
  set.deleteRecord();
  EXPECT_TRUE(set.gotoBookmark(mark));
  EXPECT_EQ(set.fieldByName("NRPARCELAPAG").asString(), "002");
  // This removes the marked record itself; the mark turns invalid and going to it returns false
  // instead of throwing.
  set.deleteRecord();
  EXPECT_FALSE(set.bookmarkValid(mark));
  EXPECT_FALSE(set.gotoBookmark(mark));
}

TEST_F(StateTest, OperationsTheStateDoesNotAllowAreClearErrors) {
  EXPECT_THROW(set.post(), toolkit::DataError);  // browse: nothing to post
  // Fields take values only during an edit or insert.
  EXPECT_THROW(set.fieldByName("VRATUAPAG").setAsFloat(1), toolkit::DataError);
  // The structure is fixed while the set is active, so neither a new field nor a second creation
  // is accepted.
  EXPECT_THROW(set.addField("X", wire::Type::Text, 1), toolkit::DataError);
  EXPECT_THROW(set.createDataSet(), toolkit::DataError);
  set.emptyDataSet();
  EXPECT_TRUE(set.isEmpty());
  // Deleting needs a current record, and an empty set has none.
  EXPECT_THROW(set.deleteRecord(), toolkit::DataError);
  set.close();
  EXPECT_THROW(set.first(), toolkit::DataError);
  EXPECT_THROW(set.edit(), toolkit::DataError);
  // The field object outlives close() and reads as null instead of throwing.
  EXPECT_TRUE(set.fieldByName("VRATUAPAG").isNull());
}

TEST_F(StateTest, RequiredFieldRefusesThePostAndKeepsTheEdit) {
  set.fieldByName("NRPARCELAPAG").setRequired(true);
  // The message must name the field by this label, so the label differs from the field name.
  set.fieldByName("NRPARCELAPAG").setDisplayLabel("Parc.");
  set.append();
  set.fieldByName("VRATUAPAG").setAsFloat(5);
  // A plain try block, because the text of the error is examined as well as its type.
  try {
    set.post();
    FAIL() << "post went through";
  } catch (const toolkit::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Parc."), std::string::npos) << e.what();
  }
  // The record is still being inserted with its amount, so the missing value can be filled in and
  // posted again.
  EXPECT_EQ(set.state(), DataSetState::Insert);
  EXPECT_EQ(set.fieldByName("VRATUAPAG").asFloat(), 5);
}

}  // namespace
