// The change log: change count, delta, merge and undo.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "toolkit/data/record_set.hpp"

using toolkit::RecordSet;
using wire::RowState;
using Strings = std::vector<std::string>;

namespace {

// Each test starts from three loaded records that count as unchanged, with amounts 10, 20 and 30.
class ChangeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::defineInstallments(set);
    fixtures::fill(set, {{"0001", "001", 10}, {"0001", "002", 20}, {"0001", "003", 30}});
  }
  // Record numbers start at 1. The cursor stays on the edited record, which a following
  // deleteRecord relies on.
  void setAmount(int recNo, double v) {
    set.setRecNo(recNo);
    set.edit();
    set.fieldByName("VRATUAPAG").setAsFloat(v);
    set.post();
  }
  RecordSet set;
};

TEST_F(ChangeLog, DeltaCarriesInsertedModifiedAndDeletedRecordsWithTheirOriginals) {
  EXPECT_EQ(set.changeCount(), 0);
  setAmount(1, 11);
  setAmount(1, 12);  // a second change of the same record is still one change
  setAmount(2, 21);
  set.deleteRecord();  // deletes the modified "002"
  set.last();
  set.deleteRecord();  // deletes the untouched "003"
  set.appendRecord({"0001", "004", 40.0});
  set.appendRecord({"0001", "005", 50.0});
  set.deleteRecord();  // inserted and deleted: no change at all
  // One modified, two deleted and one inserted: "001", "002", "003" and "004".
  EXPECT_EQ(set.changeCount(), 4);

  const wire::Packet d = set.delta();
  ASSERT_TRUE(d.isDelta());
  EXPECT_EQ(d.fields, set.fieldDefs());
  ASSERT_EQ(d.rows.size(), 4u);
  EXPECT_EQ(d.states, (std::vector<RowState>{RowState::Modified, RowState::Deleted,
                                             RowState::Deleted, RowState::Inserted}));
  EXPECT_EQ(d.rows[0][2], wire::Value(12.0));
  EXPECT_EQ(d.originals[0][2], wire::Value(10.0));
  // A record modified and then deleted carries its last amount, 21, while its original is the
  // loaded 20, not a value in between.
  EXPECT_EQ(d.rows[1][2], wire::Value(21.0));
  EXPECT_EQ(d.originals[1][2], wire::Value(20.0));
  EXPECT_EQ(d.originals[2][1], wire::Value("003"));
  EXPECT_EQ(d.rows[3][1], wire::Value("004"));
  // An inserted record has no earlier state, so its originals entry is empty, but the entry exists
  // to keep the indexes in step with the rows.
  EXPECT_TRUE(d.originals[3].empty());

  set.setRecNo(1);
  EXPECT_EQ(set.fieldByName("VRATUAPAG").oldValue(), wire::Value(10.0));
  EXPECT_EQ(set.updateStatus(), RowState::Modified);
}

TEST_F(ChangeLog, MergeKeepsTheChangesAndCancelUpdatesUndoesThem) {
  setAmount(1, 11);
  set.setRecNo(3);
  set.deleteRecord();
  set.appendRecord({"0001", "009", 90.0});
  // Undoes three kinds of change at once: the amount returns to 10, the deleted "003" comes back
  // in its place and the appended "009" goes.
  set.cancelUpdates();
  EXPECT_EQ(set.changeCount(), 0);
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (Strings{"10", "20", "30"}));

  setAmount(1, 11);
  set.setRecNo(3);
  set.deleteRecord();
  set.mergeChangeLog();
  EXPECT_EQ(set.changeCount(), 0);
  // With no changes left, delta() gives a packet that is not marked as a delta.
  EXPECT_FALSE(set.delta().isDelta());
  set.cancelUpdates();  // nothing left to undo
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (Strings{"11", "20"}));
  set.setRecNo(1);
  // Merging moves the baseline too: the old value is now 11, no longer the loaded 10.
  EXPECT_EQ(set.fieldByName("VRATUAPAG").oldValue(), wire::Value(11.0));
}

TEST_F(ChangeLog, LoadingDataAndEmptyingStartANewLog) {
  setAmount(1, 11);
  // Reloading the set's own data keeps the edited 11 but makes it the starting point, so the count
  // drops to zero.
  set.setData(set.data());
  EXPECT_EQ(set.changeCount(), 0);
  EXPECT_EQ(set.fieldByName("VRATUAPAG").asFloat(), 11);
  set.emptyDataSet();
  EXPECT_EQ(set.changeCount(), 0);
  EXPECT_TRUE(set.isEmpty());
}

}  // namespace
