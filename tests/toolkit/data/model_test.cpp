// Random sequences of changes, filters and orders against a plain list of rows: what the set
// shows, what data() holds and what the change log counts must agree with the list throughout.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "toolkit/data/record_set.hpp"

using toolkit::RecordSet;

namespace {

struct Row {
  std::string key;
  double amount;
  bool operator==(const Row&) const = default;
};

// Each step applies one random operation to both the set and the list, then compares them in full.
TEST(RecordSetModel, RandomChangesAgreeWithAPlainList) {
  RecordSet set;
  set.addField("NRPARCELAPAG", wire::Type::Text, 3);
  set.addField("VRATUAPAG", wire::Type::Number);
  set.createDataSet();

  std::vector<Row> rows, base;  // natural order; base = as at the last load or merge
  std::string filterKey;        // empty: not filtered
  bool indexed = false;
  // The fixed seed repeats the same sequence, so the step number in a failure can be reached
  // again.
  std::mt19937 rng(20240131);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Only four keys, "001" to "004", so filters often match and the index has many ties.
  auto anyKey = [&] { return "00" + std::to_string(1 + pick(4)); };

  auto visible = [&] {
    // Holds positions in `rows`, not copies, so a visible record can be traced back to its natural
    // place.
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (filterKey.empty() || rows[i].key == filterKey) v.push_back(i);
    // The sort must be stable: records with equal keys stay in natural order, as in the set.
    if (indexed)
      std::stable_sort(v.begin(), v.end(),
                       [&](std::size_t a, std::size_t b) { return rows[a].key < rows[b].key; });
    return v;
  };

  for (int step = 0; step < 3000; ++step) {
    // Taken before the operation. Record numbers start at 1, so record at + 1 is rows[vis[at]].
    const auto vis = visible();
    const int op = pick(12);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
    // The row joins the end of the list even when the current filter hides it.
    if (op <= 2) {
      const Row r{anyKey(), double(step)};
      set.appendRecord({r.key, r.amount});
      rows.push_back(r);
    } else if (op <= 4 && !vis.empty()) {
      const int at = pick(int(vis.size()));
      set.setRecNo(at + 1);
      set.edit();
      // The reference stays valid because `rows` does not grow or shrink before the post. A new
      // key may hide the record or move it in the index, but its natural place is unchanged.
      Row& r = rows[vis[std::size_t(at)]];
      if (pick(2)) r.key = anyKey();
      r.amount = -step;
      set.fieldByName("NRPARCELAPAG").setAsString(r.key);
      set.fieldByName("VRATUAPAG").setAsFloat(r.amount);
      set.post();
    } else if (op == 5 && !vis.empty()) {
      const int at = pick(int(vis.size()));
      set.setRecNo(at + 1);
      set.deleteRecord();
      rows.erase(rows.begin() + std::ptrdiff_t(vis[std::size_t(at)]));
    } else if (op == 6) {
      // One time in three the filter is removed.
      filterKey = pick(3) ? anyKey() : "";
      set.setFilter(filterKey.empty() ? "" : "NRPARCELAPAG = '" + filterKey + "'");
      set.setFiltered(!filterKey.empty());
    } else if (op == 7) {
      indexed = !indexed;
      set.setIndexFieldNames(indexed ? "NRPARCELAPAG" : "");
    } else if (op == 8) {
      set.mergeChangeLog();
      // What cancelUpdates() must bring back from now on.
      base = rows;
    } else if (op == 9 && pick(4) == 0) {
      set.cancelUpdates();
      // Only the rows go back; the filter and index stay in force.
      rows = base;
    } else if (op == 10 && !vis.empty()) {
      // A new record before the current one.
      const int at = pick(int(vis.size()));
      set.setRecNo(at + 1);
      set.insert();
      const Row r{anyKey(), 1000.0 + step};
      set.fieldByName("NRPARCELAPAG").setAsString(r.key);
      set.fieldByName("VRATUAPAG").setAsFloat(r.amount);
      set.post();
      // The new row goes before the current record in natural order, even if the index shows it
      // elsewhere.
      rows.insert(rows.begin() + std::ptrdiff_t(vis[std::size_t(at)]), r);
    } else if (op == 11 && !vis.empty()) {
      set.setRecNo(pick(int(vis.size())) + 1);
      set.edit();
      // The list is left alone, so a -1 that survives cancel() shows as a difference.
      set.fieldByName("VRATUAPAG").setAsFloat(-1);
      set.cancel();
    }

    std::vector<Row> shown, expected;
    // visible() runs again because the operation may have changed the rows, filter or index.
    for (std::size_t i : visible()) expected.push_back(rows[i]);
    set.first();
    for (; !set.eof(); set.next())
      shown.push_back(
          {set.fieldByName("NRPARCELAPAG").asString(), set.fieldByName("VRATUAPAG").asFloat()});
    ASSERT_EQ(shown, expected);
    ASSERT_EQ(set.recordCount(), int(expected.size()));

    const wire::Packet data = set.data();
    ASSERT_EQ(data.rows.size(), rows.size());
    // data() ignores the filter and index, so its rows line up with the list one to one.
    for (std::size_t i = 0; i < rows.size(); ++i)
      ASSERT_EQ(data.rows[i][0], wire::Value(rows[i].key)) << i;
    ASSERT_EQ(set.changeCount(), int(set.delta().rows.size()));
  }
}

}  // namespace
