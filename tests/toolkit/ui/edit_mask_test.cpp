// Edit masks: what each picture accepts, how typed keys land, and how values go in and out.

#include "toolkit/ui/edit_mask.hpp"

#include <gtest/gtest.h>

#include "toolkit/ui/utf8.hpp"

namespace toolkit {
namespace {

struct ParseCase {
  const char* mask;
  int width;
  bool saveLiterals;
  char32_t blank;
};

TEST(EditMask, ReadsPictureSaveFlagAndBlank) {
  const ParseCase cases[] = {
      {">aaaa;0; ", 4, false, U' '},
      {"99;0; ", 2, false, U' '},
      {"99/99/9999;1; ", 10, true, U' '},
      {"999.999.999-99;0;_", 14, false, U'_'},
      {"99.999.999/9999-99;0;_", 18, false, U'_'},
      {"000", 3, true, U'_'},        // no options: literals saved, "_" blank
      {"\\;99;1;*", 3, true, U'*'},  // an escaped separator is a literal
      {"<>aa", 2, true, U'_'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EditMask m(c.mask);
    EXPECT_EQ(m.width(), c.width);
    EXPECT_EQ(m.saveLiterals(), c.saveLiterals);
    EXPECT_EQ(m.blank(), c.blank);
  }
}

struct AcceptCase {
  const char* mask;
  int pos;
  const char* chars;  // UTF-8
  bool accepted;
};

TEST(EditMask, AcceptsByPositionKind) {
  const AcceptCase cases[] = {
      {"a", 0, "aZ9çÃ", true}, {"a", 0, "-./_", false},  {"A", 0, "x1", true},
      {"A", 0, " ", false},  // a required position takes no blank
      {"9", 0, "09 ", true},   {"9", 0, "a-", false},    {"0", 0, "5", true},
      {"0", 0, " a", false},   {"L", 0, "xÉ", true},     {"l", 0, "1", false},
      {"C", 0, "-/ç", true},   {"#", 0, "7+-", true},    {"#", 0, "x", false},
      {"99/99", 2, "/", true}, {"99/99", 2, "1", false},
  };
  for (const auto& c : cases) {
    for (char32_t ch : utf8::decode(c.chars)) {
      SCOPED_TRACE(std::string(c.mask) + " @" + std::to_string(c.pos) + " '" + utf8::encode(ch) +
                   "'");
      EXPECT_EQ(EditMask(c.mask).accepts(c.pos, ch), c.accepted);
    }
  }
}

// Keys typed into an empty edit, one by one, as the edit does it.
struct TypeCase {
  const char* mask;
  const char* keys;
  const char* display;
  const char* value;
};

TEST(EditMask, TypedKeysGiveDisplayAndStoredValue) {
  const TypeCase cases[] = {
      {">aaaa;0; ", "ab1", "AB1 ", "AB1"},
      {">aaaa;0; ", "a-b", "AB  ", "AB"},  // the refused "-" changes nothing
      {">aaa;0; ", "xyzw", "XYZ", "XYZ"},  // no room for the fourth
      {"99;0; ", "1", "1 ", "1"},
      {"99;0; ", "a7", "7 ", "7"},
      {"9999;0; ", "2024", "2024", "2024"},
      {"99/99/9999;1; ", "31012024", "31/01/2024", "31/01/2024"},
      {"99/99/9999;1; ", "31/01/2024", "31/01/2024", "31/01/2024"},  // typed slashes step over
      {"99/99/9999;1; ", "3101", "31/01/    ", "31/01/"},
      {"99/99/9999;1; ", "", "  /  /    ", ""},  // nothing typed stores nothing
      {"999.999.999-99;0;_", "12345678901", "123.456.789-01", "12345678901"},
      {"999.999.999-99;0;_", "123", "123.___.___-__", "123"},
      {"99.999.999/9999-99;0;_", "12345678000195", "12.345.678/0001-95", "12345678000195"},
      {"<LLL", "ABC", "abc", "abc"},
      {">a<a<>a", "xYz", "Xyz", "Xyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " <- " + c.keys);
    EditMask m(c.mask);
    std::u32string d = utf8::decode(m.emptyDisplay());
    int caret = 0;
    for (char32_t ch : utf8::decode(c.keys)) m.typeChar(d, caret, ch);
    EXPECT_EQ(utf8::encode(d), c.display);
    EXPECT_EQ(m.value(utf8::encode(d)), c.value);
  }
}

// A stored value shown through the picture (what setting an edit's text does).
struct DisplayCase {
  const char* mask;
  const char* value;
  const char* display;
};

TEST(EditMask, StoredValueShownThroughPicture) {
  const DisplayCase cases[] = {
      {">aaaa;0; ", "ab", "AB  "},
      {"99;0; ", "01", "01"},
      {"99/99/9999;1; ", "31/01/2024", "31/01/2024"},
      {"99/99/9999;1; ", "31012024", "31/01/2024"},  // missing literals are put in
      {"999.999.999-99;0;_", "12345678901", "123.456.789-01"},
      {"999.999.999-99;0;_", "123.456.789-01", "123.456.789-01"},  // literals in the value
      {"999.999.999-99;0;_", "", "___.___.___-__"},
      {"99;0; ", "1x", "1 "},  // a character the position refuses leaves it blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " <- " + c.value);
    EXPECT_EQ(EditMask(c.mask).display(c.value), c.display);
  }
}

TEST(EditMask, FormatMaskTextShowsEmptyPositionsAsBlanks) {
  EXPECT_EQ(formatMaskText("999.999.999-99;0;_", "12345678901"), "123.456.789-01");
  EXPECT_EQ(formatMaskText("99.999.999/9999-99;0;_", "12345678000195"), "12.345.678/0001-95");
  EXPECT_EQ(formatMaskText("999.999.999-99;0;_", "1234"), "123.4  .   -  ");
  EXPECT_EQ(formatMaskText("", "as is"), "as is");
}

TEST(EditMask, RequiredPositionsMakeCompleteness) {
  EditMask m("000-00;0;_");
  EXPECT_FALSE(m.complete(m.display("123")));
  EXPECT_TRUE(m.complete(m.display("12345")));
  EXPECT_TRUE(EditMask("99;0; ").complete(EditMask("99;0; ").emptyDisplay()));
}

}  // namespace
}  // namespace toolkit
