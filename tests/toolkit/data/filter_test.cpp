// The text filter: parsing, and what a filtered set shows.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "toolkit/data/filter.hpp"
#include "toolkit/data/record_set.hpp"

using toolkit::FilterTerm;
using toolkit::RecordSet;
using Strings = std::vector<std::string>;

namespace {

TEST(FilterParse, AcceptedTexts) {
  struct Case {
    const char* text;
    std::vector<FilterTerm> terms;
  };
  // The flag in each term tells whether the literal was quoted. In '''' the outer quotes delimit
  // and the inner pair is one quote. An "and" or "=" inside quotes is plain text, and the keyword
  // is accepted in lower case.
  const Case cases[] = {
      {"CDFILIAL        = '0001' AND NRSEQUENCIALEMP = '0000000001'",
       {{"CDFILIAL", "0001", true}, {"NRSEQUENCIALEMP", "0000000001", true}}},
      {"DSCONTAPAG = 'D''AVILA'", {{"DSCONTAPAG", "D'AVILA", true}}},
      {"A = ''''", {{"A", "'", true}}},
      {"A = ''", {{"A", "", true}}},
      {"A='x and y' and B='='", {{"A", "x and y", true}, {"B", "=", true}}},
      {"  QTPARCELAEMP = 3  ", {{"QTPARCELAEMP", "3", false}}},
      {"V = -1.5", {{"V", "-1.5", false}}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::parseFilter(c.text), c.terms) << c.text;

  // Quoting must survive parsing for values that hold quotes or look like conditions. "a' OR B =
  // 'b" becomes 'a'' OR B = ''b', a single literal; if it leaked out, the text would be refused or
  // give other terms.
  for (const char* value : {"D'AVILA", "'", "''x", "a' OR B = 'b"}) {
    const auto terms =
        toolkit::parseFilter("A = " + toolkit::quoteFilterValue(value) + " AND B = 'z'");
    ASSERT_EQ(terms.size(), 2u) << value;
    EXPECT_EQ(terms[0].literal, value);
  }
}

// A text outside the grammar throws rather than being read in part, which would show the wrong
// records.
TEST(FilterParse, RefusedTexts) {
  for (const char* text : {
           "CDFILIAL",                   // no comparison
           "CDFILIAL = '0001",           // unterminated quote
           "CDFILIAL = 'a''",            // the doubled quote leaves it open
           "CDFILIAL <> '0001'",         // only equality
           "CDFILIAL = '1' OR B = '2'",  // only AND
           "CDFILIAL = '1' AND",         // dangling AND
           "CDFILIAL = '1' B = '2'",     // missing AND
           "CDFILIAL = abc",             // unquoted text
           "= '1'",                      // no field
           "CDFILIAL = '1' ANDB = '2'",  // AND glued to a name
       }) {
    EXPECT_THROW(toolkit::parseFilter(text), toolkit::DataError) << text;
  }
}

// Amounts 1 to 5 are unique and follow the loading order, so a column of amounts identifies which
// records a filter shows.
class FilteredSet : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::defineInstallments(set);
    fixtures::fill(set, {{"0001", "001", 1},
                         {"0002", "001", 2},
                         {"0001", "002", 3},
                         {"D'AV", "001", 4},
                         {"0001", "003", 5}});
  }
  RecordSet set{"cdsContasFormulario"};
};

TEST_F(FilteredSet, ShowsOnlyMatchingRecordsAndMovesToTheFirst) {
  int scrolls = 0;
  set.AfterScroll = [&](RecordSet&) { ++scrolls; };
  set.last();
  set.setFilter("CDFILIAL        = '0001' AND NRPARCELAPAG    = '002'");
  EXPECT_EQ(set.recordCount(), 5);  // text set, filtering still off
  // Turning filtering on applies the text set earlier. The cursor was on the fifth record, which
  // does not match.
  set.setFiltered(true);
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), Strings{"3"});
  set.setFilter("CDFILIAL = '0001'");
  // Record numbers count within the filtered view, and changing the filter returns to its first
  // record.
  EXPECT_EQ(set.recNo(), 1);
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (Strings{"1", "3", "5"}));
  set.setFilter("CDFILIAL = 'D''AV'");
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), Strings{"4"});
  set.setFilter("CDFILIAL = '9999'");
  EXPECT_TRUE(set.isEmpty());
  EXPECT_TRUE(set.eof());
  set.setFiltered(false);
  EXPECT_EQ(set.recordCount(), 5);
  // Turning filtering on, three new texts and turning it off make five; last() may add its own
  // scroll, hence the lower bound.
  EXPECT_GE(scrolls, 5);  // the screens reload details from the scroll after each filter change
}

// Three kinds of refusal: a text that does not parse, an unknown field, and a literal that does
// not convert to the field's type. Each must fail before the active filter is replaced, so both
// text and view stay as they were.
TEST_F(FilteredSet, BadFilterIsAnErrorAndKeepsThePreviousOne) {
  set.setFilter("CDFILIAL = '0002'");
  set.setFiltered(true);
  EXPECT_THROW(set.setFilter("CDFILIAL = '0001"), toolkit::DataError);
  EXPECT_THROW(set.setFilter("NOSUCHFIELD = '1'"), toolkit::DataError);
  EXPECT_THROW(set.setFilter("VRATUAPAG = 'abc'"), toolkit::DataError);
  EXPECT_EQ(set.filter(), "CDFILIAL = '0002'");
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), Strings{"2"});
}

TEST_F(FilteredSet, TypedLiteralsAndPostedRecords) {
  // The literal is converted to the field's type, so '3' in quotes matches the number 3, just as
  // the unquoted 4 does below.
  set.setFilter("VRATUAPAG = '3'");
  set.setFiltered(true);
  EXPECT_EQ(fixtures::column(set, "NRPARCELAPAG"), Strings{"002"});
  set.setFilter("VRATUAPAG = 4");
  EXPECT_EQ(fixtures::column(set, "CDFILIAL"), Strings{"D'AV"});

  // A record edited out of the filter leaves the view on post; a new matching one joins it.
  set.setFilter("CDFILIAL = '0001'");
  // The new filter left the cursor on its first match, the record with amount 1, so that is the
  // one moved to "0003".
  set.edit();
  set.fieldByName("CDFILIAL").setAsString("0003");
  set.post();
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (Strings{"3", "5"}));
  set.append();
  set.fieldByName("CDFILIAL").setAsString("0001");
  set.fieldByName("VRATUAPAG").setAsFloat(6);
  set.post();
  set.append();
  set.fieldByName("CDFILIAL").setAsString("0002");
  set.post();
  // The 6 joined the view on post, while the record posted with "0002" is stored but stays hidden.
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), (Strings{"3", "5", "6"}));
  // The filter index follows the changes.
  set.setFilter("CDFILIAL = '0003'");
  // Finds the edited record under its new branch, which an index still built on the old values
  // would miss.
  EXPECT_EQ(fixtures::column(set, "VRATUAPAG"), Strings{"1"});
  set.setFiltered(false);
  // Five loaded records and two appended; the edit added none.
  EXPECT_EQ(set.recordCount(), 7);
}

TEST(Filter, NullTextMatchesTheEmptyLiteral) {
  RecordSet set;
  fixtures::defineInstallments(set);
  // This record holds an empty text and the next one a null. Both must match '', so the count is
  // 2.
  fixtures::fill(set, {{"0001", "", 1}});
  set.append();
  set.fieldByName("VRATUAPAG").setAsFloat(2);
  set.post();  // CDFILIAL and NRPARCELAPAG left null
  set.setFilter("NRPARCELAPAG = ''");
  set.setFiltered(true);
  EXPECT_EQ(set.recordCount(), 2);
}

}  // namespace
