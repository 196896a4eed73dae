// Locate over several fields, and index order.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "toolkit/data/record_set.hpp"

using toolkit::LocateOptions;
using toolkit::RecordSet;
using Strings = std::vector<std::string>;

namespace {

// Three accounts whose amounts 1, 2 and 3 are unique, so amount() tells which record the cursor is
// on.
class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    set.addField("CDFILIAL", wire::Type::Text, 4);
    set.addField("NRLANCTONF", wire::Type::Text, 10);
    set.addField("DSCONTAPAG", wire::Type::Text, 100);
    set.addField("VRATUAPAG", wire::Type::Number);
    set.createDataSet();
    set.appendRecord({"0001", "10", "Empréstimo", 1.0});
    set.appendRecord({"0001", "11", "EMPRÉSTIMO BANCO", 2.0});
    set.appendRecord({"0002", "10", "leasing", 3.0});
    set.mergeChangeLog();
    set.first();
  }
  double amount() { return set.fieldByName("VRATUAPAG").asFloat(); }
  RecordSet set{"cdsContasFormulario"};
};

TEST_F(Accounts, LocateMatchesEveryFieldWithTheOptions) {
  struct Case {
    const char* fields;
    std::vector<wire::Value> values;
    // The first flag ignores case, the second accepts a key that is only the beginning of the
    // text.
    LocateOptions options;
    double found;  // 0 = not found
  };
  const std::vector<Case> cases = {
      {"CDFILIAL;NRLANCTONF", {"0002", "10"}, {}, 3},
      {" CDFILIAL ; NRLANCTONF ", {"0001", "11"}, {}, 2},
      {"cdfilial;nrlanctonf", {"0001", "12"}, {}, 0},
      {"DSCONTAPAG", {"LEASING"}, {}, 0},
      {"DSCONTAPAG", {"LEASING"}, {true, false}, 3},
      {"DSCONTAPAG", {"empréstimo"}, {true, false}, 1},  // accented capitals fold too
      {"DSCONTAPAG", {"EMPRÉSTIMO"}, {false, true}, 2},
      {"DSCONTAPAG", {"empr"}, {true, true}, 1},
      {"DSCONTAPAG", {"Empréstimo banco x"}, {true, true}, 0},
      {"VRATUAPAG", {2.0}, {}, 2},
      {"VRATUAPAG", {"3"}, {}, 3},  // text key read as the field's type
      {"VRATUAPAG", {"abc"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Starting on the last record shows that the search covers the set from the top: "empr"
    // matches records 1 and 2, and record 1 is returned.
    set.last();
    const bool found = set.locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.found != 0);
    // A failed search must leave the cursor on the last record, whose amount is 3.
    EXPECT_EQ(amount(), found ? c.found : 3);  // not found: the cursor stays
  }
  // A wrong number of values or an unknown field is an error, unlike a key that matches nothing,
  // which returns false.
  EXPECT_THROW(set.locate("CDFILIAL;NRLANCTONF", {"0001"}), toolkit::DataError);
  EXPECT_THROW(set.locate("NOSUCH", {"0001"}), toolkit::DataError);
}

TEST_F(Accounts, LocateSearchesTheFilteredRecordsAndPostsFirst) {
  set.setFilter("CDFILIAL = '0001'");
  set.setFiltered(true);
  // The only "leasing" record belongs to branch 0002, which the filter hides.
  EXPECT_FALSE(set.locate("DSCONTAPAG", {"leasing"}));
  EXPECT_TRUE(set.locate("NRLANCTONF", {"10"}));
  EXPECT_EQ(amount(), 1);
  set.edit();
  set.fieldByName("VRATUAPAG").setAsFloat(7);
  // The pending amount of 7 is posted before the cursor leaves, which accounts for the one logged
  // change.
  EXPECT_TRUE(set.locate("NRLANCTONF", {"11"}));
  EXPECT_EQ(set.state(), toolkit::DataSetState::Browse);
  EXPECT_EQ(set.changeCount(), 1);
}

TEST(IndexOrder, TextOrderKeepsTheCurrentRecordAndPlacesPostedOnes) {
  RecordSet set("cdsParcelas");
  fixtures::defineInstallments(set);
  fixtures::fill(set,
                 {{"0001", "010", 1}, {"0001", "002", 2}, {"0001", "", 3}, {"0001", "001", 4}});
  set.setRecNo(2);  // "002"
  set.setIndexFieldNames("NRPARCELAPAG");
  // Setting the index moves the record from second to third place, and the cursor goes with it.
  EXPECT_EQ(set.fieldByName("NRPARCELAPAG").asString(), "002");
  EXPECT_EQ(fixtures::column(set, "NRPARCELAPAG"), (Strings{"", "001", "002", "010"}));

  set.append();
  set.fieldByName("NRPARCELAPAG").setAsString("003");
  set.post();
  // "003" lands between "002" and "010", so its number is 4 although it was appended.
  EXPECT_EQ(set.recNo(), 4);
  set.first();
  set.edit();
  set.fieldByName("NRPARCELAPAG").setAsString("011");
  set.post();
  // The empty key was first; as "011" it sorts last of five, and the cursor follows it there.
  EXPECT_EQ(set.recNo(), 5);
  EXPECT_EQ(fixtures::column(set, "NRPARCELAPAG"), (Strings{"001", "002", "003", "010", "011"}));

  // Two fields; ties keep the order in which records were added.
  set.setIndexFieldNames("VRATUAPAG;NRPARCELAPAG");
  // The appended record never got an amount: its null sorts before the numbers and reads as an
  // empty text.
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (Strings{"", "1", "2", "3", "4"}));
  set.setIndexFieldNames("");
  // Without an index the natural order returns. The edited record, now "011", is still third,
  // because sorting and key changes never moved it there.
  EXPECT_EQ(fixtures::column(set, "NRPARCELAPAG"), (Strings{"010", "002", "011", "001", "003"}));
  EXPECT_THROW(set.setIndexFieldNames("NOSUCH"), toolkit::DataError);
  // The refused name leaves the previous setting, here no index.
  EXPECT_EQ(set.indexFieldNames(), "");
}

}  // namespace
