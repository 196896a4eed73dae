// The demo contracts: stored through the save routine, in every state the screen treats
// differently, and consistent with what the methods read back.

#include <cstdlib>

#include "server/demo/contracts.hpp"
#include "server/demo/demo.hpp"
#include "server/testing/test_db.hpp"

#include <gtest/gtest.h>

namespace {

using server::storage::Dialect;
using server::storage::Mode;

class DemoContractsTest : public ::testing::TestWithParam<Dialect> {};
INSTANTIATE_TEST_SUITE_P(Db, DemoContractsTest, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

TEST_P(DemoContractsTest, FiftyContractsInEveryState) {
  ::setenv("PAG16000_DEMO_PASSWORD", "senha-dos-testes-de-metodos", 1);
  server::testkit::TestDb t(GetParam());
  server::app::DemoOptions options;
  options.scaleContracts = 3;
  ASSERT_TRUE(server::demo::load(t.db(), options));
  auto tx = t.db().begin(Mode::Read);
  auto count = [&](const char* sql) { return tx.query(sql).at(0).integer(0); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPRESTIMO"), 50 + 3);
  for (const char* schedule : {"O", "S", "P"})
    EXPECT_GT(tx.query("SELECT COUNT(*) FROM EMPRESTIMO WHERE IDTIPOEMP = ?", {schedule})
                  .at(0)
                  .integer(0),
              5);
  for (const char* company : {"01", "02", "03"})
    EXPECT_GT(
        tx.query("SELECT COUNT(*) FROM EMPRESTIMO WHERE CDEMPRESA = ?", {company}).at(0).integer(0),
        5);
  EXPECT_GT(count("SELECT COUNT(*) FROM CONTAPAGAR WHERE IDSTATPAG = 'B'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM CONTAPAGAR WHERE IDSTATPAG = 'V'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM CONTAPAGAR WHERE IDPARCELADA = 'S'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM CONTAPAGAR WHERE NRLANCANTECIPA IS NOT NULL"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM BOLETOPAG WHERE IDBPAGREAL = 'S'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM BOLETOPAG WHERE IDSITUCNABP = '02'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM BOLETOREC"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM MOVBANCO WHERE IDCONCILIADO = 'S'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM AJUSTEBOLPAG WHERE IDORIGAJBPAG <> '4'"), 0);
  // With and without each movement.
  EXPECT_GT(count("SELECT COUNT(*) FROM CREDITOEMP"), 20);
  EXPECT_LT(count("SELECT COUNT(*) FROM CREDITOEMP"), 53);
  EXPECT_GT(count("SELECT COUNT(*) FROM DEBITOEMP"), 20);
  EXPECT_LT(count("SELECT COUNT(*) FROM DEBITOEMP"), 53);
  // Every contract's accounts add up to its loan, every bill to its account and adjustments.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM EMPRESTIMO E WHERE E.VRTOTALEMP <> (SELECT SUM(C.VRATUAPAG) "
            "FROM CONTAPAGAR C WHERE C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF)"),
      0);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM EMPRESTIMO E WHERE E.VRTOTALAJUSTEMP <> (SELECT SUM(C.VRAJUSTE) "
            "FROM CONTAPAGAR C WHERE C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF)"),
      0);
  // Every bill but the last of a "PRICE" contract, which is the constant installment whatever
  // remainder of the principal its account took on.
  EXPECT_EQ(count("SELECT COUNT(*) FROM BOLETOPAG B JOIN CONTAPAGAR C ON C.CDFILIBPAG = "
                  "B.CDFILIBPAG AND C.NRLANBOLPAG = B.NRLANBOLPAG JOIN EMPRESTIMO E ON "
                  "E.CDFILIPROC = C.CDFILIAL AND E.NRLANCTONF = C.NRLANCTONF "
                  "WHERE B.VRFINALBPAG <> B.VRBOLETO + "
                  "COALESCE((SELECT SUM(A.VRAJBOLPAG) FROM AJUSTEBOLPAG A WHERE A.CDFILIAL = "
                  "B.CDFILIBPAG AND A.NRLANBOLPAG = B.NRLANBOLPAG), 0) AND (E.IDTIPOEMP <> 'P' "
                  "OR C.NRSEQVENPAG <> (SELECT MAX(L.NRSEQVENPAG) FROM CONTAPAGAR L WHERE "
                  "L.CDFILIAL = C.CDFILIAL AND L.NRLANCTONF = C.NRLANCTONF))"),
            0);
  // The list reads each account's bill from the copy on the account.
  EXPECT_EQ(count("SELECT COUNT(*) FROM CONTAPAGAR C JOIN BOLETOPAG B ON B.CDFILIBPAG = "
                  "C.CDFILIBPAG AND B.NRLANBOLPAG = C.NRLANBOLPAG WHERE C.VRFINALBPAG IS NULL "
                  "OR C.VRFINALBPAG <> B.VRFINALBPAG"),
            0);
  // Every contract's history starts with its inclusion by DEMO, with the fields it was stored
  // with; the re-scheduled ones have that write recorded after it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPRESTIMO E WHERE NOT EXISTS (SELECT 1 FROM "
                  "HISTEMPRESTIMO H WHERE H.CDFILIPROC = E.CDFILIPROC AND H.NRSEQUENCIALEMP = "
                  "E.NRSEQUENCIALEMP AND H.CDEMPRESA = E.CDEMPRESA AND H.NMMETODO = 'GeraContas' "
                  "AND H.DSHISTORICO = 'Inclusão do contrato' AND H.CDOPERADOR = 'DEMO' AND "
                  "EXISTS (SELECT 1 FROM HISTEMPRESTIMOITEM I WHERE I.NRHISTORICO = "
                  "H.NRHISTORICO AND I.DSITEM = 'Contrato' AND I.NMCAMPO = 'VRTOTALEMP' AND "
                  "I.DSDEPOIS IS NOT NULL))"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM HISTEMPRESTIMO WHERE NMMETODO = 'GeraContas'"), 50 + 3);
  EXPECT_GT(count("SELECT COUNT(*) FROM HISTEMPRESTIMO WHERE NMMETODO = 'SetParcelamento'"), 0);
  // A second load leaves a database with data alone.
  tx.rollback();
  EXPECT_FALSE(server::demo::load(t.db(), options));
}

}  // namespace
