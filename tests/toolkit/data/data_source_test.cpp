// Data sources and the links of data-aware controls.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "toolkit/data/data_source.hpp"

using toolkit::DataLink;
using toolkit::DataSetState;
using toolkit::DataSource;
using toolkit::Field;
using toolkit::RecordSet;
using Trace = std::vector<std::string>;

namespace {

// A control bound to one field: records what it hears and writes its pending text on request.
class EditLink : public DataLink {
 public:
  Trace heard;
  std::string pending;  // typed, not yet stored

 protected:
  void activeChanged() override { heard.push_back(active() ? "active" : "inactive"); }
  void editingChanged() override { heard.push_back(editing() ? "editing" : "browsing"); }
  void recordChanged(Field* f) override { heard.push_back("record " + (f ? f->name() : "*")); }
  void dataSetChanged() override { heard.push_back("content"); }
  void dataSetScrolled(int d) override { heard.push_back("scroll " + std::to_string(d)); }
  // Called when the set needs text still held by the control, before a post stores the record.
  void updateData() override {
    heard.push_back("update");
    // The exchange empties the pending text before setText runs, so another request finds nothing
    // left to write.
    if (!pending.empty()) dataSet()->fieldByName("VRATUAPAG").setText(std::exchange(pending, ""));
  }
};

// Wires set, source and link before filling, then clears both traces so that the tests see just
// their own notifications.
class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::defineInstallments(set);
    source.setDataSet(&set);
    link.setDataSource(&source);
    source.OnStateChange = [this](DataSource& s) { states.push_back(static_cast<int>(s.state())); };
    fixtures::fill(set, {{"0001", "001", 1}, {"0001", "002", 2}});
    link.heard.clear();
    states.clear();
  }
  RecordSet set{"cdsParcelas"};
  DataSource source{"dtsParcelas"};
  EditLink link;
  std::vector<int> states;
};

TEST_F(Links, HearStateFieldAndScroll) {
  EXPECT_TRUE(link.active());
  EXPECT_TRUE(link.edit());  // typing puts the set into edit
  set.fieldByName("VRATUAPAG").setAsFloat(5);
  set.next();
  // The first two entries come from edit(), the third from the field write. next() then posts
  // before it moves: it asks for pending text, returns to browse, reports the content and finally
  // scrolls by one.
  EXPECT_EQ(link.heard, (Trace{"editing", "record *", "record VRATUAPAG", "update", "browsing",
                               "content", "scroll 1"}));
  EXPECT_EQ(states, (std::vector<int>{static_cast<int>(DataSetState::Edit),
                                      static_cast<int>(DataSetState::Browse)}));
  // Without automatic edit the link may not start an edit, so edit() reports false.
  source.setAutoEdit(false);
  EXPECT_FALSE(link.edit());
}

TEST_F(Links, PendingTextIsWrittenBeforeThePostChecks) {
  double seenByBeforePost = 0;
  set.BeforePost = [&](RecordSet& s) { seenByBeforePost = s.fieldByName("VRATUAPAG").asFloat(); };
  link.edit();
  // Dots group thousands and the comma marks decimals, so this is 1234.5. BeforePost must already
  // see it, or its checks would judge the old amount.
  link.pending = "1.234,5";
  set.post();
  EXPECT_EQ(seenByBeforePost, 1234.5);
  EXPECT_EQ(set.fieldByName("VRATUAPAG").asFloat(), 1234.5);

  // Typed text alone makes the record worth posting when the cursor moves.
  link.edit();
  link.pending = "7";
  // No field was written since edit(), so next() has to collect the pending text before deciding
  // whether to post. Going back shows that the 7 was stored.
  set.next();
  set.prior();
  EXPECT_EQ(set.fieldByName("VRATUAPAG").asFloat(), 7);
}

TEST_F(Links, DisabledControlsHearNothingThenOneRefresh) {
  int dataChanges = 0;
  source.OnDataChange = [&](DataSource&, Field*) { ++dataChanges; };
  {
    // Disabling is counted: the guard makes one, the nested call two. The enableControls below
    // brings it back to one, so notifications stay held until the guard's scope ends.
    toolkit::DisableControlsGuard quiet(set);
    set.disableControls();  // nested
    set.emptyDataSet();
    for (int i = 0; i < 300; ++i) set.appendRecord({"0001", "001", double(i)});
    set.edit();
    set.enableControls();
    EXPECT_TRUE(set.controlsDisabled());
    set.fieldByName("VRATUAPAG").setAsFloat(1);
    set.post();
    set.first();
  }
  EXPECT_FALSE(set.controlsDisabled());
  // The emptying, 300 appends, edit and post collapse into one content notice.
  EXPECT_EQ(link.heard, Trace{"content"});
  EXPECT_TRUE(states.empty());  // browse before and after
  EXPECT_EQ(dataChanges, 1);

  set.disableControls();
  set.edit();
  set.enableControls();
  // The first "content" is left from the block above. Here the state differs once controls are
  // enabled again, so the link hears "editing" before the refresh.
  EXPECT_EQ(link.heard, (Trace{"content", "editing", "content"}));
}

TEST_F(Links, DisabledSourceAndChangedSets) {
  source.setEnabled(false);
  // A disabled source reports inactive although its set is still open, and the link does not hear
  // the scroll from next().
  EXPECT_EQ(source.state(), DataSetState::Inactive);
  set.next();
  EXPECT_EQ(link.heard, Trace{"inactive"});
  source.setEnabled(true);

  RecordSet other;
  fixtures::defineInstallments(other);
  source.setDataSet(&other);  // closed set
  EXPECT_FALSE(link.active());
  {
    RecordSet shortLived;
    fixtures::defineInstallments(shortLived);
    shortLived.createDataSet();
    source.setDataSet(&shortLived);
    EXPECT_TRUE(link.active());
  }
  // The source must not keep a pointer to the destroyed set, or the next access through a link
  // would read freed memory.
  EXPECT_EQ(source.dataSet(), nullptr);  // the set told its source it was going
  EXPECT_FALSE(link.active());
  {
    EditLink transient;
    transient.setDataSource(&source);
  }
  // The transient link removed itself from the source when destroyed, leaving the fixture's link.
  EXPECT_EQ(source.links().size(), 1u);
}

}  // namespace
