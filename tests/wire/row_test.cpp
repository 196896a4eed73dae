#include "wire/row.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wire/codec.hpp"

namespace {

using wire::Row;
using wire::RowBlocks;
using wire::Value;

const std::string kLong = "a text longer than fits inside a value";

// Rows made from one set of blocks keep their values after the blocks' maker and every other
// row of the block are gone, and whichever row goes last frees the block (on another thread too).
TEST(RowBlocksTest, RowsOutliveTheirMakerAndEachOther) {
  std::vector<Row> kept;
  std::optional<Row> other;
  {
    RowBlocks blocks(512);  // a few rows a block, so that the rows below span several
    for (int i = 0; i < 40; ++i) {
      Row r = blocks.make(3);
      r[0] = Value(i);
      r[1] = Value(kLong + std::to_string(i));
      EXPECT_TRUE(r.inBlock());
      if (i == 7)
        other = std::move(r);
      else
        kept.push_back(std::move(r));
    }
  }
  kept.erase(kept.begin(), kept.begin() + 20);
  std::thread([&] { kept.resize(10); }).join();
  ASSERT_EQ(kept.size(), 10U);
  EXPECT_EQ(kept[0][0], Value(21));
  EXPECT_EQ(std::string(kept[9][1].text()), kLong + "30");
  EXPECT_TRUE(kept[9][2].isNull());
  EXPECT_EQ(std::string((*other)[1].text()), kLong + "7");
}

// What a packet, a record set or a test does with a row behaves as with a vector, whether the
// row lives in a block or in an array of its own.
TEST(RowBlocksTest, BehavesAsAVectorInABlockAndOnItsOwn) {
  RowBlocks blocks;
  for (bool inBlock : {true, false}) {
    SCOPED_TRACE(inBlock ? "in a block" : "on its own");
    Row r = inBlock ? blocks.make(2) : Row(2);
    r[0] = Value(kLong);
    r[1] = Value(2.5);
    const Row before = r;  // a copy has an array of its own
    EXPECT_FALSE(before.inBlock());
    EXPECT_EQ(before, r);

    r.push_back(r[0]);  // past its place in the block: the values move out first
    EXPECT_FALSE(r.inBlock());
    EXPECT_EQ(r, (Row{Value(kLong), Value(2.5), Value(kLong)}));
    r.resize(5);
    EXPECT_TRUE(r[4].isNull());
    r.erase(r.begin());
    EXPECT_EQ(r.size(), 4U);
    EXPECT_EQ(r[0], Value(2.5));
    r.assign(3, r[1]);
    EXPECT_EQ(r, (Row{Value(kLong), Value(kLong), Value(kLong)}));
    EXPECT_THROW((void)r.at(3), std::out_of_range);
    r.clear();
    EXPECT_TRUE(r.empty());
    EXPECT_NE(r, before);

    Row copy = blocks.copy(before);
    EXPECT_TRUE(copy.inBlock());
    EXPECT_EQ(copy, before);
    copy = Row{Value(1)};
    EXPECT_EQ(copy.size(), 1U);
  }
}

// Decoded packets take their rows from blocks, and a row moved out of one stays sound once the
// packet is gone.
TEST(RowBlocksTest, DecodedRowsComeFromBlocks) {
  wire::Packet p;
  p.fields = {{"A", wire::Type::Text, 60}, {"B", wire::Type::Integer, 0}};
  for (int i = 0; i < 1000; ++i) p.rows.push_back(Row{Value(kLong), Value(i)});
  Row last;
  {
    wire::Packet back = wire::decodePacket(wire::encodePacket(p));
    ASSERT_EQ(back, p);
    EXPECT_TRUE(back.rows.front().inBlock());
    last = std::move(back.rows.back());
  }
  EXPECT_EQ(last, p.rows.back());
}

}  // namespace
