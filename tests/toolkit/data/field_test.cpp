// Fields: the host's conversions, texts through formats and hooks, refused writes.

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/core/abort.hpp"
#include "toolkit/data/record_set.hpp"

using toolkit::DataError;
using toolkit::Field;
using toolkit::RecordSet;
using wire::Type;
using wire::Value;

namespace {

// One field of each type under test, on a set left inserting its first record: every field starts
// null and can be written without calling edit().
class Fields : public ::testing::Test {
 protected:
  void SetUp() override {
    set.addField("DSCONTAPAG", Type::Text, 10);
    set.addField("VRATUAPAG", Type::Number).setDisplayFormat("#,##0.00");
    set.addField("QTPARCELA", Type::Integer);
    set.addField("IDREAL", Type::Boolean);
    set.addField("DTATUAVENPAG", Type::Date);
    set.createDataSet();
    set.append();
  }
  Field& f(const char* name) { return set.fieldByName(name); }
  RecordSet set{"cdsContasFormulario"};
};

TEST_F(Fields, NullReadsAsTheHostsEmptyValues) {
  for (int i = 0; i < set.fieldCount(); ++i) {
    Field& x = set.field(i);
    SCOPED_TRACE(x.name());
    EXPECT_TRUE(x.isNull());
    EXPECT_EQ(x.asString(), "");
    EXPECT_EQ(x.text(), "");
  }
  EXPECT_EQ(f("VRATUAPAG").asFloat(), 0);
  EXPECT_EQ(f("QTPARCELA").asInteger(), 0);
  // The default Date stands for no date. Writing it back stores null, as TextsInAndOut checks.
  EXPECT_EQ(f("DTATUAVENPAG").asDateTime(), wire::Date());
  EXPECT_FALSE(f("IDREAL").asBoolean());
}

TEST_F(Fields, TextsInAndOut) {
  struct Case {
    const char* field;
    const char* typed;
    const char* asString;
    const char* displayText;
  };
  // asString keeps the stored value and displayText applies the format: -0,005 stays as it is in
  // the first and rounds away from zero to -0,01 in the second. A time is shown with seconds when
  // the date has one. "EMPRÉSTIMO" fills the ten characters although it takes eleven bytes, so the
  // cut counts characters.
  const Case cases[] = {
      {"VRATUAPAG", "1.234,5", "1234,5", "1.234,50"},
      {"VRATUAPAG", "-0,005", "-0,005", "-0,01"},
      {"VRATUAPAG", "", "", ""},
      {"QTPARCELA", "12", "12", "12"},
      {"DTATUAVENPAG", "29/02/2024", "29/02/2024", "29/02/2024"},
      {"DTATUAVENPAG", "31/01/2024 13:30", "31/01/2024 13:30:00", "31/01/2024 13:30:00"},
      {"IDREAL", "S", "True", "True"},
      {"IDREAL", "false", "False", "False"},
      {"DSCONTAPAG", "EMPRÉSTIMO 001/003", "EMPRÉSTIMO", "EMPRÉSTIMO"},  // cut to 10 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    f(c.field).setText(c.typed);
    EXPECT_EQ(f(c.field).asString(), c.asString);
    EXPECT_EQ(f(c.field).displayText(), c.displayText);
  }
  f("VRATUAPAG").setEditFormat("0.00");
  f("VRATUAPAG").setAsFloat(1234.5);
  // text() is what an editor shows and follows the edit format, so there is no thousands separator
  // here, unlike the display format.
  EXPECT_EQ(f("VRATUAPAG").text(), "1234,50");
  f("QTPARCELA").setAsFloat(2.5);
  // A half rounds up to 3, not to the even 2. setAsFloat accepts the fraction, whereas setValue
  // with 1.5 is refused in the next test.
  EXPECT_EQ(f("QTPARCELA").asInteger(), 3);
  f("DSCONTAPAG").setAsString("12,5");
  // A text field reads as a number when its text parses with a decimal comma; "abc" throws
  // instead.
  EXPECT_EQ(f("DSCONTAPAG").asFloat(), 12.5);
  f("DTATUAVENPAG").setAsDateTime(wire::Date());
  EXPECT_TRUE(f("DTATUAVENPAG").isNull());
  f("DSCONTAPAG").setText("");
  EXPECT_TRUE(f("DSCONTAPAG").isNull());
}

TEST_F(Fields, RefusedWritesChangeNothing) {
  f("VRATUAPAG").setAsFloat(10);
  f("DTATUAVENPAG").setText("31/01/2024");
  f("DSCONTAPAG").setAsString("abc");
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  // setValue does not convert between types, so even the text "10" is refused by a number field.
  // In setText the dot groups thousands, so "1.5" is not one and a half but an error.
  const std::vector<Case> cases = {
      {"text into a number", [&] { f("VRATUAPAG").setValue(Value("10")); }},
      {"unparseable number", [&] { f("VRATUAPAG").setText("1.5"); }},
      {"not a number", [&] { f("VRATUAPAG").setText("abc"); }},
      {"NaN", [&] { f("VRATUAPAG").setAsFloat(std::nan("")); }},
      {"date that does not exist", [&] { f("DTATUAVENPAG").setText("31/02/2024"); }},
      {"date into a text", [&] { f("DSCONTAPAG").setValue(Value(wire::Date(45000))); }},
      {"boolean into a date", [&] { f("DTATUAVENPAG").setAsBoolean(true); }},
      {"fraction into an integer", [&] { f("QTPARCELA").setValue(Value(1.5)); }},
      {"reading a text as a number", [&] { (void)f("DSCONTAPAG").asFloat(); }},
  };
  // Three fields are read again after each refusal, so a write that stored something before
  // throwing, or touched a neighbour, would fail here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.write(), DataError);
    EXPECT_EQ(f("VRATUAPAG").asFloat(), 10);
    EXPECT_EQ(f("DTATUAVENPAG").asString(), "31/01/2024");
    EXPECT_EQ(f("DSCONTAPAG").asString(), "abc");
  }
  f("DSCONTAPAG").setReadOnly(true);
  EXPECT_THROW(f("DSCONTAPAG").setAsString("x"), DataError);
  EXPECT_EQ(f("DSCONTAPAG").asString(), "abc");
}

TEST_F(Fields, HooksValidateChangeAndText) {
  std::vector<std::string> seen;
  // The hook already reads the new value through the field. Aborting puts the old one back:
  // writing -1 records "validate -1", OnChange does not run and the amount stays 5.
  f("VRATUAPAG").OnValidate = [&](Field& x) {
    seen.push_back("validate " + x.asString());
    if (x.asFloat() < 0) toolkit::Abort();
  };
  f("VRATUAPAG").OnChange = [&](Field& x) { seen.push_back("change " + x.asString()); };
  f("VRATUAPAG").setAsFloat(5);
  EXPECT_THROW(f("VRATUAPAG").setAsFloat(-1), toolkit::AbortException);
  EXPECT_EQ(f("VRATUAPAG").asFloat(), 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"validate 5", "change 5", "validate -1"}));

  // Display texts through a code table; a null value shows nothing.
  f("DSCONTAPAG").OnGetText = [](Field& x, std::string& text, bool display) {
    // The flag tells display from editing: the stored "D" shows as "Desconto D" but is edited as
    // plain "D".
    if (!x.isNull()) text = (display ? "Desconto " : "") + x.asString();
  };
  EXPECT_EQ(f("DSCONTAPAG").displayText(), "");
  f("DSCONTAPAG").setAsString("D");
  EXPECT_EQ(f("DSCONTAPAG").displayText(), "Desconto D");
  EXPECT_EQ(f("DSCONTAPAG").text(), "D");

  // A set-text hook stores the value itself; nothing goes through the default conversion.
  f("DTATUAVENPAG").OnSetText = [](Field& x, const std::string& typed) {
    // The typed text is just a day of January 2024. "15" is no date by itself, so getting
    // 15/01/2024 shows that the default conversion was skipped.
    x.setAsDateTime(wire::Date::fromCivil(2024, 1, std::stoi(typed)));
  };
  f("DTATUAVENPAG").setText("15");
  EXPECT_EQ(f("DTATUAVENPAG").asString(), "15/01/2024");
}

TEST_F(Fields, GridsReadOtherRowsThroughTheSameHooks) {
  f("DSCONTAPAG").OnGetText = [](Field& x, std::string& text, bool) {
    // The hook must read the field it is given: for other rows that field answers with their
    // values, not the current record's.
    text = "<" + x.asString() + ">";
  };
  f("DSCONTAPAG").setAsString("a");
  set.post();
  set.appendRecord({"b"});
  set.append();  // a third row, being inserted, shows as well
  f("DSCONTAPAG").setAsString("c");
  ASSERT_EQ(set.displayRowCount(), 3);
  // Display rows count from 0, so the row being inserted is row 2. It is displayed but not yet
  // posted, which is why recordCount() below is still 2.
  EXPECT_EQ(set.displayRow(), 2);
  EXPECT_EQ(set.displayText(0, 0), "<a>");
  EXPECT_EQ(set.displayText(1, 0), "<b>");
  EXPECT_EQ(set.displayText(2, 0), "<c>");
  // displayValue returns the stored value without the hook's brackets.
  EXPECT_EQ(set.displayValue(1, 0), Value("b"));
  EXPECT_EQ(f("DSCONTAPAG").asString(), "c");  // the current record is untouched
  EXPECT_EQ(set.recordCount(), 2);
}

}  // namespace
