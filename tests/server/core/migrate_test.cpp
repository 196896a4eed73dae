// Migrations: applied once, in order, each whole or not at all.

#include <gtest/gtest.h>

#include <thread>

#include "server/storage/migrate.hpp"
#include "server/testing/test_db.hpp"

using namespace server::storage;
using server::testkit::TestDb;

namespace {

// Runs migrate() on a new database for each dialect and checks the version, rows and tables it
// leaves. Each test opens its own TestDb at version 0 and migrates it itself, with the embedded
// list or with a short one whose last entry decides the outcome.
class MigrateTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(MigrateTest, RunningAgainChangesNothing) {
  TestDb t(GetParam(), false);
  EXPECT_EQ(schemaVersion(t.db()), 0);
  int v = migrate(t.db());
  EXPECT_EQ(v, embeddedMigrations().back().number);
  {
    auto tx = t.db().begin(Mode::Write);
    tx.exec("INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH) VALUES ('X', 'X', 'h')");
    tx.commit();
  }
  // A restart, and two servers starting together.
  t.reopen();
  auto second = Db::open(t.url());
  // Uses its own Db on the same URL, so the two migrate calls can overlap; the join comes before
  // the counts so that both have finished.
  std::thread other([&] { migrate(*second); });
  EXPECT_EQ(migrate(t.db()), v);
  other.join();
  auto tx = t.db().begin(Mode::Read);
  // One row per migration: a step recorded twice by the two servers would make the count too high.
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM SCHEMA_VERSAO")[0].integer(0),
            static_cast<std::int64_t>(embeddedMigrations().size()));
  // The row inserted before the reopening must survive, which a recreated table would not allow.
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM OPERADOR")[0].integer(0), 1);
}

TEST_P(MigrateTest, AFailingMigrationLeavesNothingOfItself) {
  TestDb t(GetParam(), false);
  const std::vector<Migration> good = {
      {1, "0001_a", "CREATE TABLE A (X INTEGER)", "CREATE TABLE A (X INTEGER)"}};
  auto bad = good;
  // B is created first and A already exists from 0001_a, so the failure comes after a statement
  // that worked.
  bad.push_back({2, "0002_b", "CREATE TABLE B (X INTEGER); CREATE TABLE A (X INTEGER);",
                 "CREATE TABLE B (X INTEGER); CREATE TABLE A (X INTEGER);"});
  EXPECT_EQ(migrate(t.db(), good), 1);
  EXPECT_THROW(migrate(t.db(), bad), Error);
  EXPECT_EQ(schemaVersion(t.db()), 1);
  auto tx = t.db().begin(Mode::Write);
  tx.script("CREATE TABLE B (X INTEGER)");  // B was rolled back with its migration
}

TEST_P(MigrateTest, RefusesADatabaseNewerThanTheProgram) {
  TestDb t(GetParam(), false);
  const std::vector<Migration> two = {
      {1, "0001_a", "CREATE TABLE A (X INTEGER)", "CREATE TABLE A (X INTEGER)"},
      {2, "0002_b", "CREATE TABLE B (X INTEGER)", "CREATE TABLE B (X INTEGER)"}};
  migrate(t.db(), two);
  // The database is at 2 and this list ends at 1.
  EXPECT_THROW(migrate(t.db(), {two[0]}), Error);
}

INSTANTIATE_TEST_SUITE_P(Db, MigrateTest, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
