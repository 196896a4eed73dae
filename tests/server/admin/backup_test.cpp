// Backups of a SQLite database while the server works, and their restore.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/admin/backup.hpp"
#include "server/admin/error.hpp"
#include "server/storage/db.hpp"
#include "server/storage/migrate.hpp"
#include "tests/support/demo_server.hpp"

namespace {

using namespace server::admin;
using server::storage::Mode;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pag-backup-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::int64_t scalar(server::storage::Db& db, const std::string& sql) {
  auto tx = db.begin(Mode::Read);
  return tx.query(sql)[0].integer(0);
}

// What a whole copy holds: every contract with its document, every document with its
// installments adding up to its value, every installment with its bill, every credit with its
// bank movement.
void expectWhole(server::storage::Db& db) {
  EXPECT_EQ(scalar(db,
                   "SELECT COUNT(*) FROM EMPRESTIMO E WHERE NOT EXISTS (SELECT 1 FROM "
                   "DOCUMENTOPAG D WHERE D.CDFILIAL = E.CDFILIPROC AND D.NRLANCTONF = "
                   "E.NRLANCTONF)"),
            0);
  EXPECT_EQ(scalar(db,
                   "SELECT COUNT(*) FROM DOCUMENTOPAG D WHERE D.VRNOTAFISC <> (SELECT "
                   "COALESCE(SUM(C.VRORIGPAG), 0) FROM CONTAPAGAR C WHERE C.CDFILIAL = "
                   "D.CDFILIAL AND C.NRLANCTONF = D.NRLANCTONF)"),
            0);
  EXPECT_EQ(scalar(db,
                   "SELECT COUNT(*) FROM CONTAPAGAR C WHERE C.NRLANBOLPAG IS NOT NULL AND "
                   "NOT EXISTS (SELECT 1 FROM BOLETOPAG B WHERE B.CDFILIBPAG = C.CDFILIBPAG "
                   "AND B.NRLANBOLPAG = C.NRLANBOLPAG)"),
            0);
  EXPECT_EQ(scalar(db,
                   "SELECT COUNT(*) FROM CREDITOEMP C WHERE NOT EXISTS (SELECT 1 FROM "
                   "MOVBANCO M WHERE M.NRMOVBANC = C.NRMOVBANC)"),
            0);
  // Every contract's inclusion is in its history, written in the save's own transaction.
  EXPECT_EQ(scalar(db,
                   "SELECT COUNT(*) FROM EMPRESTIMO E WHERE NOT EXISTS (SELECT 1 FROM "
                   "HISTEMPRESTIMO H WHERE H.CDFILIPROC = E.CDFILIPROC AND H.NRSEQUENCIALEMP = "
                   "E.NRSEQUENCIALEMP)"),
            0);
  EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM HISTEMPRESTIMO"),
            scalar(db, "SELECT COUNT(*) FROM EMPRESTIMO"));
}

TEST(Backup, TakenWhileFourClientsSaveAndRestoredWhole) {
  testsupport::DemoServer server;  // SQLite
  TempDir dir;
  const std::string url = server.db().describe();
  ASSERT_EQ(url.rfind("sqlite:", 0), 0U) << url;

  std::atomic<bool> stop{false};
  std::atomic<int> saved{0}, failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      // At most 400 contracts of 4.000,00 over four months: within company 01's budget.
      for (int n = 0; !stop && n < 100; ++n) {
        server::demo::ContractSpec spec;
        spec.document = std::to_string(7000000 + c * 1000 + n);
        spec.contractDate = testsupport::date(2026, 12, 14);
        spec.installments = 4;
        spec.total = 400000 + n * 100;
        spec.interest = 1200;
        spec.credit = server::demo::MovementSpec{};
        try {
          server.save(spec);
          ++saved;
        } catch (const std::exception&) {
          ++failed;
          return;
        }
      }
    });
  }
  // Wait until the saves are going, then copy while they go on.
  while (saved < 8 && failed == 0) std::this_thread::yield();
  const std::int64_t before = scalar(server.db(), "SELECT COUNT(*) FROM EMPRESTIMO");
  const auto file = dir.path() / "copia.db";
  auto info = backupSqlite(url, file);
  const std::int64_t after = scalar(server.db(), "SELECT COUNT(*) FROM EMPRESTIMO");
  stop = true;
  for (auto& t : clients) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_GT(info.schemaVersion, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "copia.db.parcial"));

  // Restored into a place of its own, it is a database of its own, whole.
  const std::string restoredUrl = "sqlite:" + (dir.path() / "restaurado" / "pag.db").string();
  restoreSqlite(restoredUrl, file);
  auto restored = server::storage::Db::open(restoredUrl);
  const std::int64_t copied = scalar(*restored, "SELECT COUNT(*) FROM EMPRESTIMO");
  EXPECT_GE(copied, before);
  EXPECT_LE(copied, after);
  expectWhole(*restored);
  EXPECT_EQ(scalar(*restored, "SELECT COUNT(*) FROM OPERADOR"), 3);

  // A database some server has open is not replaced: the restored one is, right now.
  EXPECT_THROW(restoreSqlite(restoredUrl, file), Error);
  EXPECT_THROW(restoreSqlite(url, file), Error);
  // Restored again over itself once it has a record more, it is the copy again, history
  // included: the whole file is replaced, so the history that refuses deletes is no obstacle,
  // and it still refuses them afterwards.
  {
    auto tx = restored->begin(Mode::Write);
    tx.exec(
        "INSERT INTO HISTEMPRESTIMO (CDEMPRESA, CDFILIPROC, NRSEQUENCIALEMP, DTHISTORICO, "
        "CDOPERADOR, NMMETODO, DSHISTORICO) VALUES ('01', '0001', '1', '2026-12-19T12:00:00Z', "
        "'DEMO', 'SetUpdEmprestimo', 'Alteração do cabeçalho')");
    tx.commit();
  }
  restored.reset();
  EXPECT_NO_THROW(restoreSqlite(restoredUrl, file));
  restored = server::storage::Db::open(restoredUrl);
  EXPECT_EQ(scalar(*restored, "SELECT COUNT(*) FROM HISTEMPRESTIMO"), copied);
  auto tx = restored->begin(Mode::Write);
  EXPECT_ANY_THROW(tx.exec("DELETE FROM HISTEMPRESTIMO"));
}

TEST(Backup, ARestoreChecksTheCopyFirst) {
  TempDir dir;
  const std::string url = "sqlite:" + (dir.path() / "pag.db").string();
  {
    auto db = server::storage::Db::open(url);
    server::storage::migrate(*db);
    auto tx = db->begin(Mode::Write);
    tx.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Empresa')");
    tx.commit();
  }
  const auto good = dir.path() / "boa.db";
  backupSqlite(url, good);

  // Not a database at all.
  const auto junk = dir.path() / "lixo.db";
  std::ofstream(junk) << "isto não é um banco";
  // A database of something else.
  const auto other = dir.path() / "outro.db";
  {
    auto db = server::storage::Db::open("sqlite:" + other.string());
    auto tx = db->begin(Mode::Write);
    tx.script("CREATE TABLE X (A INTEGER)");
    tx.commit();
  }
  // A copy made by a newer program.
  const auto newer = dir.path() / "nova.db";
  std::filesystem::copy_file(good, newer);
  {
    auto db = server::storage::Db::open("sqlite:" + newer.string());
    auto tx = db->begin(Mode::Write);
    tx.exec("INSERT INTO SCHEMA_VERSAO (NRVERSAO, NMMIGRACAO, DTAPLICACAO) VALUES (9999, 'x', 0)");
    tx.commit();
  }
  // A copy cut short.
  const auto cut = dir.path() / "cortada.db";
  {
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  for (const auto& bad : {junk, other, newer, cut, dir.path() / "nenhum.db"}) {
    EXPECT_THROW(restoreSqlite(url, bad), Error) << bad;
    auto db = server::storage::Db::open(url);
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM EMPRESA"), 1) << bad;
  }
  EXPECT_NO_THROW(restoreSqlite(url, good));
  EXPECT_THROW(backupSqlite("postgresql://localhost/x", good), Error);
}

}  // namespace
