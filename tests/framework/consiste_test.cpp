#include "framework/consiste.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using framework::Consiste::RoundDec;

struct RoundCase {
  double value;
  int decimals;
  double expected;
};

TEST(ConsisteRoundDec, RoundsTheIntendedDecimalHalfAwayFromZero) {
  const RoundCase cases[] = {
      {2.675, 2, 2.68},       {1.005, 2, 1.01},         {-2.675, 2, -2.68},
      {-1.005, 2, -1.01},     {0.125, 2, 0.13},         {0.124999, 2, 0.12},
      {2.5, 0, 3.0},          {-2.5, 0, -3.0},          {0.5, 0, 1.0},
      {9.995, 2, 10.0},       {99999.995, 2, 100000.0}, {1234567.895, 2, 1234567.9},
      {0.1 + 0.2, 2, 0.3},    {1.15 * 3, 2, 3.45},      {0.00001, 5, 0.00001},
      {1.123455, 5, 1.12346}, {0.004, 2, 0.0},          {0.005, 2, 0.01},
      {-0.004, 2, 0.0},       {12.3, 2, 12.3},          {1e-20, 2, 0.0},
      {1e20, 2, 1e20},        {123.456, -1, 120.0},     {155.0, -1, 160.0},
      {5.0, -1, 10.0},        {4.0, -1, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundDec(c.value, c.decimals), c.expected)
        << c.value << " to " << c.decimals << " places";
  }
}

TEST(ConsisteRoundDec, ZeroIsNeverNegativeAndNonFiniteStays) {
  EXPECT_FALSE(std::signbit(RoundDec(-0.001, 2)));
  EXPECT_FALSE(std::signbit(RoundDec(-0.0, 2)));
  EXPECT_TRUE(std::isnan(RoundDec(std::numeric_limits<double>::quiet_NaN(), 2)));
  EXPECT_EQ(RoundDec(std::numeric_limits<double>::infinity(), 2),
            std::numeric_limits<double>::infinity());
}

}  // namespace
