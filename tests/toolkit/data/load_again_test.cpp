// A set loaded again lets go of its previous records: a large load is destroyed on the
// disposer's thread, a small one in place, and nothing of the set reaches the old records any
// more (the address sanitizer sees a read of a freed one once the disposer is drained).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "toolkit/core/disposer.hpp"
#include "toolkit/data/record_set.hpp"

using toolkit::RecordSet;
using wire::Type;
using wire::Value;

namespace {

constexpr std::size_t kLarge = 20000;

// Installments over five branches, with a history text too long to live inside its value.
wire::Packet installments(std::size_t rows, const std::string& tag) {
  wire::Packet p;
  p.fields = {{"CDFILIAL", Type::Text, 4},
              {"NRPARCELAPAG", Type::Text, 5},
              {"DSHISTORICO", Type::Text, 60},
              {"VRATUAPAG", Type::Number, 0}};
  p.rows.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i)
    p.rows.push_back({Value("000" + std::to_string(i % 5 + 1)), Value(std::to_string(i)),
                      Value(tag + ": histórico da parcela " + std::to_string(i)),
                      Value(static_cast<double>(i))});
  return p;
}

std::string history(RecordSet& set) {
  return set.fieldByName("DSHISTORICO").asString();
}

TEST(LoadAgain, ALargeLoadGoesToTheDisposerAndASmallOneIsFreedInPlace) {
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<RecordSet>&)> letGo;
  };
  const Case cases[] = {
      {"setData", [](auto& s) { s->setData(installments(3, "nova")); }},
      {"emptyDataSet", [](auto& s) { s->emptyDataSet(); }},
      {"close", [](auto& s) { s->close(); }},
      {"destroyed", [](auto& s) { s.reset(); }},  // a screen closed with its list loaded
  };
  for (const Case& c : cases) {
    for (std::size_t rows : {std::size_t{10}, kLarge}) {
      auto set = std::make_unique<RecordSet>("cdsParcelas");
      set->setData(installments(rows, "velha"));
      const auto before = toolkit::disposerCounts();
      c.letGo(set);
      EXPECT_EQ(toolkit::disposerCounts().handedOver - before.handedOver, rows == kLarge ? 1u : 0u)
          << c.what << ", " << rows << " rows";
    }
  }
  toolkit::drainDisposer();
  const auto after = toolkit::disposerCounts();
  EXPECT_EQ(after.destroyed, after.handedOver);
}

// Each round loads over the previous one with the filter on (hash table built), a bookmark
// taken and an edit under way: either the previous records are freed at once (drained), so that
// any pointer left into them is a use after free, or the worker is freeing them while the next
// load runs.
TEST(LoadAgain, ASetLoadedAgainWhileItsPreviousLoadIsFreedBehaves) {
  RecordSet set("cdsParcelas");
  set.setData(installments(kLarge, "carga 0"));
  set.setFilter("CDFILIAL = '0003'");
  set.setFiltered(true);
  set.setIndexFieldNames("VRATUAPAG");
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    set.last();
    const toolkit::Bookmark old = set.bookmark();
    set.edit();
    set.fieldByName("VRATUAPAG").setAsFloat(-1);

    const std::string tag = "carga " + std::to_string(round);
    set.setData(installments(kLarge, tag));
    if (round % 2)
      toolkit::drainDisposer();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(80));  // past the worker's pause

    EXPECT_EQ(set.state(), toolkit::DataSetState::Browse);
    EXPECT_EQ(set.changeCount(), 0);
    EXPECT_EQ(set.recordCount(), static_cast<int>(kLarge / 5));
    EXPECT_EQ(set.recNo(), 1);
    EXPECT_EQ(history(set), tag + ": histórico da parcela 2");
    EXPECT_FALSE(set.bookmarkValid(old));
    EXPECT_FALSE(set.gotoBookmark(old));
    // The filter's table is the new load's: another branch, then back.
    set.setFilter("CDFILIAL = '0005'");
    EXPECT_EQ(history(set), tag + ": histórico da parcela 4");
    set.setFilter("CDFILIAL = '0003'");
    set.last();
    EXPECT_EQ(set.fieldByName("NRPARCELAPAG").asString(), std::to_string(kLarge - 3));
    set.edit();
    set.fieldByName("VRATUAPAG").setAsFloat(0.5);
    set.post();
    const wire::Packet delta = set.delta();
    ASSERT_EQ(delta.rows.size(), 1u);
    EXPECT_EQ(delta.rows[0][2],
              Value(tag + ": histórico da parcela " + std::to_string(kLarge - 3)));
  }
  toolkit::drainDisposer();
}

// A grid draws a row through the field's OnGetText, and the handler loads the set again: the row
// it was drawing is gone, and the field reads the new load's current record, not the old row.
TEST(LoadAgain, AFieldReadWhileARowIsDrawnAfterTheSetWasLoadedAgainReadsTheNewLoad) {
  RecordSet set("cdsParcelas");
  set.setData(installments(kLarge, "velha"));
  toolkit::Field& h = set.fieldByName("DSHISTORICO");
  bool reloaded = false;
  h.OnGetText = [&](toolkit::Field& f, std::string& text, bool) {
    if (!reloaded) {
      reloaded = true;
      set.setData(installments(kLarge, "nova"));
      toolkit::drainDisposer();
    }
    text = f.asString();
  };
  EXPECT_EQ(set.displayText(7, h.index()), "nova: histórico da parcela 0");
  EXPECT_EQ(set.displayText(7, h.index()), "nova: histórico da parcela 7");
}

}  // namespace
