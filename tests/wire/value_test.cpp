#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "wire/value.hpp"

namespace wire {
namespace {

// Texts either side of the inline limit, so that both storages are exercised.
const std::string kTexts[] = {"",
                              "A",
                              std::string(14, 'x'),
                              std::string(15, 'y'),
                              "CAPITAL DE GIRO 01/10 — ç",
                              std::string(1000, 'z')};

TEST(Value, TextsSurviveCopyMoveAndAssignment) {
  for (const std::string& s : kTexts) {
    SCOPED_TRACE(s.size());
    Value v(s);
    EXPECT_EQ(v.type(), Type::Text);
    EXPECT_EQ(v.text(), s);
    EXPECT_EQ(std::string(v.text().c_str()), s);  // NUL-terminated in both storages

    Value copy(v);
    Value moved(std::move(v));
    EXPECT_TRUE(v.isNull());  // NOLINT(bugprone-use-after-move): moved-from is null
    EXPECT_EQ(copy, moved);
    EXPECT_EQ(moved.text(), s);

    Value target(kTexts[5]);
    target = copy;  // heap over heap, inline over heap, ...
    EXPECT_EQ(target.text(), s);
    const Value& same = target;
    target = same;  // self-assignment keeps the text
    EXPECT_EQ(target.text(), s);
    target = Value(3.5);
    EXPECT_EQ(target.number(), 3.5);
    target = std::move(copy);
    EXPECT_EQ(target.text(), s);
  }
  // A vector that grows moves its values; their texts must come along.
  std::vector<Value> values;
  for (int i = 0; i < 100; ++i) values.emplace_back(kTexts[i % 6]);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(values[i].text(), kTexts[i % 6]);
}

// Copies of a long text share its block: each lives on after the others are gone, on whichever
// thread they go.
TEST(Value, CopiesOfALongTextShareItAndOutliveEachOther) {
  std::vector<Value> copies;
  {
    Value original(kTexts[4]);
    for (int i = 0; i < 1000; ++i) copies.push_back(original);
    EXPECT_EQ(copies.back().text().data(), original.text().data());
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&copies, t] {
      for (int i = t; i < 999; i += 4) copies[static_cast<std::size_t>(i)] = Value();
    });
  Value kept = copies[999];  // the last copy, which no thread touches, taken while they drop theirs
  for (auto& th : threads) th.join();
  EXPECT_EQ(kept.text(), kTexts[4]);
}

TEST(Value, EqualityAndStrictAccessors) {
  EXPECT_EQ(Value(), Value::null());
  EXPECT_EQ(Value(std::string(20, 'a')), Value(std::string(20, 'a')));
  EXPECT_NE(Value(std::string(20, 'a')), Value(std::string(21, 'a')));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value(1), Value(1.0));  // integer and number are distinct kinds
  EXPECT_NE(Value(45000.0), Value(Date(45000)));
  EXPECT_EQ(Value(Date(45000.5)), Value(Date(45000.5)));
  EXPECT_NE(Value(true), Value(false));
  EXPECT_NE(Value(), Value(""));

  EXPECT_THROW(Value(1).text(), TypeError);
  EXPECT_THROW(Value("1").integer(), TypeError);
  EXPECT_THROW(Value(1).number(), TypeError);
  EXPECT_THROW(Value().boolean(), TypeError);
  EXPECT_THROW(Value(1.0).date(), TypeError);
  EXPECT_EQ(Value(std::int64_t{-5}).integer(), -5);
  EXPECT_TRUE(Value(true).boolean());
  EXPECT_EQ(Value(Date(45000.25)).date().serial(), 45000.25);
}

TEST(Value, TextConvertsWhereAStringIsExpected) {
  const Value v("0001");
  const std::string& ref = v.text();  // a string of its own, kept alive by the reference
  std::string owned = v.text();
  EXPECT_EQ(ref, "0001");
  EXPECT_EQ("x" + v.text() + "y", "x0001y");
  EXPECT_EQ(v.text().substr(2), std::string("01"));
  EXPECT_EQ(v.isNull() ? std::string() : v.text(), owned);
  EXPECT_EQ(debugString(Value(Date::fromCivil(2024, 1, 31))), "2024-01-31");
  EXPECT_EQ(debugString(Value()), "null");
}

}  // namespace
}  // namespace wire
