// The storage layer on each back end: values in and out as they went, exact money, the
// transaction boundaries, read-only connections and the busy writer.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/storage/db.hpp"
#include "server/testing/test_db.hpp"

using namespace server::storage;
using server::testkit::TestDb;

namespace {

class StorageTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    t = std::make_unique<TestDb>(GetParam(), false);
    auto tx = t->db().begin(Mode::Write);
    tx.script(GetParam() == Dialect::Sqlite
                  ? "CREATE TABLE T (ID INTEGER PRIMARY KEY, DS TEXT, VR INTEGER, DT TEXT, "
                    "QT INTEGER, NR REAL)"
                  : "CREATE TABLE T (ID INTEGER PRIMARY KEY, DS VARCHAR(200), "
                    "VR NUMERIC(15,2), DT DATE, QT BIGINT, NR DOUBLE PRECISION)");
    tx.commit();
  }
  std::int64_t rows() {
    auto tx = t->db().begin(Mode::Read);
    return tx.query("SELECT COUNT(*) FROM T")[0].integer(0);
  }
  std::unique_ptr<TestDb> t;
};

TEST_P(StorageTest, ValuesComeBackAsTheyWent) {
  const std::string hostile = "O'Brien\"; DROP TABLE T; -- ? $1 :P_X \\ ção";
  wire::Date day = wire::Date::fromCivil(2024, 2, 29);
  {
    auto tx = t->db().begin(Mode::Write);
    tx.exec("INSERT INTO T (ID, DS, VR, DT, QT, NR) VALUES (?, ?, ?, ?, ?, ?)",
            {1, hostile, Money{-123456789012345}, day, std::int64_t{9007199254740993}, 0.1});
    tx.exec("INSERT INTO T (ID, DS, VR, DT, QT, NR) VALUES (?, ?, ?, ?, ?, ?)",
            {2, Param(), Param(), wire::Date(), Param(), Param()});
    tx.commit();
  }
  auto tx = t->db().begin(Mode::Read);
  auto r = tx.query("SELECT ID, DS, VR, DT, QT, NR FROM T WHERE DS = ? OR ID = ? ORDER BY ID",
                    {hostile, 2});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text("ds"), hostile);  // names match whatever case the back end reports
  EXPECT_EQ(r[0].money("VR"), -123456789012345);
  EXPECT_EQ(r[0].date("DT"), day);
  EXPECT_EQ(r[0].integer("QT"), 9007199254740993);
  EXPECT_EQ(r[0].number("NR"), 0.1);
  for (const char* c : {"DS", "VR", "DT", "QT", "NR"}) EXPECT_TRUE(r[1].isNull(c)) << c;
  EXPECT_TRUE(r[1].date("DT").empty());
  EXPECT_EQ(r[0].value(2, wire::Type::Number, true), wire::Value(-1234567890123.45));
  EXPECT_EQ(r[1].value(3, wire::Type::Date), wire::Value());
}

// Writes sent later (deferred, several in one round trip on PostgreSQL) are there for the
// statements that follow, in order, with what their RETURNING gave; prefetched reads answer the
// same read once; a deferred write that fails fails the statement after it or the commit, and
// nothing of the transaction stays.
TEST_P(StorageTest, DeferredWritesAndPrefetchedReads) {
  {
    auto tx = t->db().begin(Mode::Write);
    tx.defer("INSERT INTO T (ID, DS) VALUES (?, ?)", {1, "um"});
    auto two = tx.deferQuery("INSERT INTO T (ID, DS) VALUES (?, ?) RETURNING ID, DS", {2, "dois"});
    tx.defer("UPDATE T SET VR = ? WHERE ID = ?", {Money{150}, 1});
    auto r = tx.query("SELECT ID, DS, VR FROM T ORDER BY ID");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].money(2), 150);
    ASSERT_EQ(two->size(), 1u);
    EXPECT_EQ((*two)[0].text(1), "dois");
    tx.defer("INSERT INTO T (ID, DS) VALUES (?, ?)", {3, "três"});
    tx.commit();
  }
  EXPECT_EQ(rows(), 3);
  {
    auto tx = t->db().begin(Mode::Write);
    tx.prefetch({{"SELECT DS FROM T WHERE ID = ?", {1}}, {"SELECT DS FROM T WHERE ID = ?", {2}}});
    tx.exec("UPDATE T SET DS = 'mudado'");
    // Answered from the prefetch (as read before the update) where the back end prefetches; a
    // second identical read goes to the table.
    const std::string first = tx.query("SELECT DS FROM T WHERE ID = ?", {1})[0].text(0);
    EXPECT_TRUE(first == "um" || (GetParam() == Dialect::Sqlite && first == "mudado")) << first;
    EXPECT_EQ(tx.query("SELECT DS FROM T WHERE ID = ?", {1})[0].text(0), "mudado");
  }
  for (bool atCommit : {false, true}) {
    SCOPED_TRACE(atCommit ? "failure found at the commit" : "failure found by the next read");
    auto tx = t->db().begin(Mode::Write);
    tx.defer("INSERT INTO T (ID, DS) VALUES (?, ?)", {10, "dez"});
    try {
      tx.defer("INSERT INTO T (ID, DS) VALUES (?, ?)", {1, "repetido"});
      tx.defer("INSERT INTO T (ID, DS) VALUES (?, ?)", {11, "onze"});
      if (!atCommit) tx.query("SELECT COUNT(*) FROM T");
      tx.commit();
      ADD_FAILURE() << "a failed deferred write was committed";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), Error::Kind::Unique) << e.what();
    }
    EXPECT_THROW(tx.commit(), Error);
  }
  EXPECT_EQ(rows(), 3);
}

TEST_P(StorageTest, MoneySumsDoNotDrift) {
  {
    auto tx = t->db().begin(Mode::Write);
    for (int i = 0; i < 1000; ++i)
      tx.exec("INSERT INTO T (ID, VR) VALUES (?, ?)", {i, Money{centsFromDouble(0.1)}});
    tx.commit();
  }
  auto tx = t->db().begin(Mode::Read);
  EXPECT_EQ(tx.query("SELECT SUM(VR) FROM T")[0].money(0), 10000);
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM T WHERE VR = ?", {Money{10}})[0].integer(0), 1000);
}

// Rows handed over one at a time are the rows a whole read gives, even when the handler takes
// their cells; a handler that throws ends the read and the transaction cannot commit.
TEST_P(StorageTest, RowsReadOneAtATime) {
  {
    auto tx = t->db().begin(Mode::Write);
    for (int i = 0; i < 300; ++i)
      tx.exec("INSERT INTO T (ID, DS, VR, DT) VALUES (?, ?, ?, ?)",
              {i, i % 7 == 0 ? Param() : Param("texto longo o bastante " + std::to_string(i)),
               Money{i * 101 - 5000}, wire::Date::fromCivil(2024, 1, 1).addDays(i)});
    tx.commit();
  }
  const char* sql = "SELECT ID, DS, VR, DT FROM T WHERE ID >= ? ORDER BY ID";
  auto tx = t->db().begin(Mode::Read);
  const Result whole = tx.query(sql, {10});
  std::size_t n = 0;
  tx.each(sql, {10}, [&](Result& row) {
    ASSERT_LT(n, whole.size());
    EXPECT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].integer(0), whole[n].integer(0));
    EXPECT_EQ(row[0].money(2), whole[n].money(2));
    EXPECT_EQ(row[0].date(3), whole[n].date(3));
    EXPECT_EQ(row.take(0, 1), whole[n].cell(1));  // the next row is read in afresh
    EXPECT_TRUE(row[0].isNull(1));
    ++n;
  });
  EXPECT_EQ(n, whole.size());

  EXPECT_THROW(tx.each(sql, {0},
                       [&](Result& row) {
                         if (row[0].integer(0) == 5) throw std::runtime_error("stop");
                       }),
               std::runtime_error);
  EXPECT_THROW(tx.commit(), Error);
  auto again = t->db().begin(Mode::Read);
  n = 0;
  again.each(sql, {0}, [&](Result&) { ++n; });
  EXPECT_EQ(n, 300u);
}

TEST_P(StorageTest, UncommittedWorkIsRolledBack) {
  {
    auto tx = t->db().begin(Mode::Write);
    tx.exec("INSERT INTO T (ID) VALUES (1)");
  }  // destroyed without commit
  {
    auto tx = t->db().begin(Mode::Write);
    tx.exec("INSERT INTO T (ID) VALUES (2)");
    tx.rollback();
  }
  EXPECT_EQ(rows(), 0);
  auto tx = t->db().begin(Mode::Write);
  tx.exec("INSERT INTO T (ID) VALUES (3)");
  try {
    tx.exec("INSERT INTO T (ID) VALUES (3)");
    FAIL() << "a duplicate key was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::Unique);
  }
}

TEST_P(StorageTest, ReadTransactionsCannotWrite) {
  auto tx = t->db().begin(Mode::Read);
  try {
    tx.exec("INSERT INTO T (ID) VALUES (1)");
    FAIL() << "a read-only transaction wrote";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::ReadOnly) << e.what();
  }
  tx.rollback();
  EXPECT_EQ(rows(), 0);
}

TEST_P(StorageTest, MisusedStatementsFailWithoutRunning) {
  {
    auto tx = t->db().begin(Mode::Write);
    EXPECT_THROW(tx.exec("INSERT INTO T (ID, DS) VALUES (?, ?)", {1}), Error);
  }
  {
    // Only the first statement would run in SQLite if the rest were not refused.
    auto tx = t->db().begin(Mode::Write);
    EXPECT_THROW(tx.exec("INSERT INTO T (ID) VALUES (1); INSERT INTO T (ID) VALUES (2)"), Error);
  }
  {
    // A failed statement cannot be stepped over: committing the rest would report half a call
    // as done (PostgreSQL would even answer the COMMIT with a silent rollback).
    auto tx = t->db().begin(Mode::Write);
    tx.exec("INSERT INTO T (ID) VALUES (1)");
    EXPECT_THROW(tx.exec("INSERT INTO T (ID) VALUES (1)"), Error);
    EXPECT_THROW(tx.commit(), Error);
    EXPECT_FALSE(tx.active());
  }
  EXPECT_EQ(rows(), 0);
}

// A database restart kills the pooled connections while they sit idle: the next calls get fresh
// ones instead of failing one by one.
TEST_P(StorageTest, DeadIdleConnectionsAreReplaced) {
  if (GetParam() != Dialect::Postgresql) GTEST_SKIP() << "SQLite has no server to lose";
  std::vector<std::int64_t> pids;
  {
    auto a = t->db().begin(Mode::Read);
    auto b = t->db().begin(Mode::Read);
    auto w = t->db().begin(Mode::Write);
    for (auto* tx : {&a, &b, &w})
      pids.push_back(tx->query("SELECT pg_backend_pid()")[0].integer(0));
  }
  // Only this pool's own backends: other tests share the cluster.
  auto other = Db::open(t->url());
  {
    auto tx = other->begin(Mode::Write);
    // Waits until each backend is gone.
    for (auto pid : pids) tx.query("SELECT pg_terminate_backend(CAST(? AS INTEGER), 5000)", {pid});
    tx.commit();
  }
  for (Mode m : {Mode::Read, Mode::Read, Mode::Write}) {
    auto tx = t->db().begin(m);
    EXPECT_EQ(tx.query("SELECT 1")[0].integer(0), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Db, StorageTest, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

// A second server (another pool on the same file) holding the write lock: the writer gets a
// clean, retryable Busy after the timeout instead of a failed upgrade halfway through a call.
TEST(SqliteBusy, SecondWriterGetsRetryableBusy) {
  TestDb t(Dialect::Sqlite, false);
  Options quick;
  quick.busyTimeout = std::chrono::milliseconds(100);
  auto other = Db::open(t.url(), quick);
  {
    auto tx = t.db().begin(Mode::Write);
    tx.script("CREATE TABLE T (ID INTEGER)");
    tx.commit();
  }
  auto holder = t.db().begin(Mode::Write);
  holder.exec("INSERT INTO T (ID) VALUES (1)");
  try {
    auto tx = other->begin(Mode::Write);
    FAIL() << "two writers at once";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), Error::Kind::Busy);
    EXPECT_TRUE(e.transient());
  }
  // Readers go on meanwhile and see the last committed state.
  {
    auto r = other->begin(Mode::Read);
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM T")[0].integer(0), 0);
  }
  holder.commit();
  auto tx = other->begin(Mode::Write);
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM T")[0].integer(0), 1);
}

// A closed database is one file again: its write-ahead log folded back in, whichever kind of
// connection was used last.
TEST(SqliteClose, LeavesOnlyTheDatabaseFile) {
  std::random_device rd;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("pag-close-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  {
    auto db = Db::open("sqlite:" + (dir / "close.db").string());
    auto w = db->begin(Mode::Write);
    w.script("CREATE TABLE T (ID INTEGER)");
    w.exec("INSERT INTO T (ID) VALUES (1)");
    w.commit();
    auto r = db->begin(Mode::Read);
    EXPECT_EQ(r.query("SELECT COUNT(*) FROM T")[0].integer(0), 1);
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    left.push_back(e.path().filename().string());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  EXPECT_EQ(left, std::vector<std::string>{"close.db"});
}

TEST(Money, ClientAmountsRoundToCentsAtTheBoundary) {
  struct Case {
    double in;
    std::int64_t cents;
  } cases[] = {
      {0, 0},          {1.005, 101},          {2.675, 268}, {-1.005, -101},
      {0.1 + 0.2, 30}, {1234.564999, 123456}, {-0.004, 0},  {9999999999999.99, 999999999999999},
      {0.015, 2},      {100, 10000},          {1e-300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(centsFromDouble(c.in), c.cents) << c.in;
  for (double bad : {1e13, -1e13, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_THROW(centsFromDouble(bad), std::out_of_range) << bad;
}

TEST(Money, DecimalTextConvertsExactly) {
  struct Case {
    const char* text;
    std::int64_t cents;
  } cases[] = {{"0", 0},
               {"12", 1200},
               {"-0.05", -5},
               {"1234.5", 123450},
               {"1234.56", 123456},
               {"+1.10", 110},
               {"41.1500000000", 4115},
               {"0.125", 13}};
  for (const auto& c : cases) EXPECT_EQ(centsFromDecimal(c.text), c.cents) << c.text;
  for (const char* bad : {"", "-", ".", "1,5", "1.2.3", "abc", "1e5"})
    EXPECT_THROW(centsFromDecimal(bad), std::invalid_argument) << bad;
  EXPECT_EQ(centsToDecimal(-123456), "-1234.56");
  EXPECT_EQ(centsToDecimal(5), "0.05");
}

TEST(Placeholders, RewrittenOutsideQuotesAndComments) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT ? , ?", "SELECT $1 , $2"},
      {"SELECT '?', \"a?\", ? -- ?\n, ? /* ? */", "SELECT '?', \"a?\", $1 -- ?\n, $2 /* ? */"},
      {"SELECT ?2, ?1, ?2", "SELECT $2, $1, $2"},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1"},
  };
  for (const auto& c : cases) EXPECT_EQ(toPostgresPlaceholders(c.in), c.out) << c.in;
}

TEST(Placeholders, NamedParametersKeepOneNumberPerName) {
  auto n = resolveNamedParams(
      "SELECT X::TEXT FROM T WHERE A = COALESCE(:P_A, A) AND (:p_b IS NULL OR B = :P_B) "
      "AND C = ':P_C' AND D = :P_A");
  EXPECT_EQ(n.sql,
            "SELECT X::TEXT FROM T WHERE A = COALESCE(?1, A) AND (?2 IS NULL OR B = ?2) "
            "AND C = ':P_C' AND D = ?1");
  EXPECT_EQ(n.names, (std::vector<std::string>{"P_A", "p_b"}));
}

}  // namespace
