// Confirming a re-scheduling: the list checked once more, the rows from the last installment on
// sent with SetParcelamento, the account read back on success and the list back in edit on a
// refusal; and the whole road against the real server on each database.

#include <gtest/gtest.h>

#include <algorithm>

#include "reschedule_fixture.hpp"
#include "server/testing/test_db.hpp"

namespace {

using namespace reschedtest;
using server::storage::Dialect;
using toolkit::DataSetState;
using toolkit::Outcome;

wire::Reply text(const std::string& t) {
  wire::Reply r;
  r.result = wire::Node(t);
  return r;
}

// Splits the last installment: its own new value, then one new row per further value.
void split(Rescheduling& r, const std::vector<std::string>& values) {
  ASSERT_EQ(r.alter(), Outcome::Done) << print(r.errors());
  auto& s = r.parcelas();
  ASSERT_EQ(r.type(s.displayRow(), "VRATUAPAG", values.at(0)), Outcome::Done) << print(r.errors());
  ASSERT_EQ(r.type(s.displayRow(), "CDMOTIPARC", "1"), Outcome::Done) << print(r.errors());
  for (std::size_t i = 1; i < values.size(); ++i) {
    ASSERT_EQ(r.insert(), Outcome::Done) << print(r.errors());
    const int row = s.displayRow();
    ASSERT_EQ(r.type(row, "DTATUAVENPAG", "10/0" + std::to_string(i + 1) + "/2027"), Outcome::Done)
        << print(r.errors());
    ASSERT_EQ(r.type(row, "VRATUAPAG", values[i]), Outcome::Done) << print(r.errors());
    ASSERT_EQ(r.type(row, "CDMOTIPARC", "2"), Outcome::Done) << print(r.errors());
  }
  ASSERT_TRUE(r.errors().empty()) << print(r.errors());
}

TEST(ConfirmRescheduling, OneRowLeftIsRefusedAndTheListIsBackInEdit) {
  Rescheduling r;
  r.open();
  auto& f = r.form();
  ASSERT_EQ(r.alter(), Outcome::Done);
  EXPECT_EQ(f.click(f.sbtConfirmar), Outcome::Aborted);
  EXPECT_EQ(r.errors(), std::vector<std::string>{
                            "Operação bloqueada! Número de parcelas deve ser superior a 1."});
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
  EXPECT_EQ(r.env.calls("SetParcelamento"), 0);
  EXPECT_EQ(r.env.ui.busyDepth(), 0);
  // The list's state handler is back: the panel stays closed, the commands as they were.
  EXPECT_TRUE(static_cast<bool>(f.dtsParcelas.OnStateChange));
  EXPECT_TRUE(f.mnuConfirmar.enabled());

  // A remainder still to carry is refused before anything is sent.
  r.env.ui.clearLog();
  ASSERT_EQ(r.type(0, "VRATUAPAG", "400"), Outcome::Done);
  ASSERT_EQ(r.type(0, "CDMOTIPARC", "1"), Outcome::Done);
  ASSERT_EQ(r.insert(), Outcome::Done);
  ASSERT_EQ(r.type(r.parcelas().displayRow(), "VRATUAPAG", "500"), Outcome::Done);
  ASSERT_EQ(r.type(r.parcelas().displayRow(), "CDMOTIPARC", "1"), Outcome::Done);
  EXPECT_EQ(f.click(f.sbtConfirmar), Outcome::Aborted);
  EXPECT_EQ(r.errors(),
            std::vector<std::string>{"Soma das parcelas deve ser igual ao valor da conta."});
  EXPECT_EQ(r.env.calls("SetParcelamento"), 0);
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
}

TEST(ConfirmRescheduling, ARefusalOfTheServerLeavesTheNamedInstallmentInEdit) {
  struct Case {
    const char* reply;
    const char* shown;
    const char* current;  // installment in edit afterwards
  };
  const Case cases[] = {
      {"ORCFIN_03",
       "Operação bloqueada! Conta não pode ser incluída por ter superado valor orçado.", "03"},
      // No installment 09: the current row stays.
      {"ORCFIN_09",
       "Operação bloqueada! Conta não pode ser incluída por ter superado valor orçado.", "02"},
      {"Operação bloqueada! Conta foi parcelada.", "Operação bloqueada! Conta foi parcelada.",
       "02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Rescheduling r;
    r.open();
    auto& f = r.form();
    split(r, {"400", "300", "300"});
    ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
    ASSERT_EQ(f.selectCell(f.dbgParcelas, 1, col(f, "VRATUAPAG")), Outcome::Done)
        << print(r.errors());
    ASSERT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "02");
    r.env.replyNext("SetParcelamento", text(c.reply));
    EXPECT_EQ(f.click(f.sbtConfirmar), Outcome::Aborted);
    EXPECT_EQ(r.errors(), std::vector<std::string>{c.shown});
    EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
    EXPECT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), c.current);
    EXPECT_EQ(r.env.calls("GetContasParcelas"), 0);
    EXPECT_EQ(r.env.ui.busyDepth(), 0);
    // Corrected and confirmed again, the account is saved.
    r.env.ui.clearLog();
    ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << print(r.errors());
    EXPECT_EQ(f.cdsParcelas.recordCount(), 3);
  }
}

// Installments before the last one never reach the server; the last one and the new ones do,
// with the processing branch, the contract and the single-installment flag.
TEST(ConfirmRescheduling, SendsTheRowsFromTheLastInstallmentOn) {
  Rescheduling r(Contract{.installments = 3, .total = 90000, .interest = 0});
  r.open();
  auto& f = r.form();
  split(r, {"100", "200"});
  ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << print(r.errors());
  const auto& args = r.env.lastArgs("SetParcelamento");
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].value().text().str(), "0001");
  EXPECT_EQ(args[1].value().text().str(), r.stored.sequence);
  EXPECT_FALSE(args[2].value().boolean());
  const wire::Packet& sent = args[3].packet();
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < sent.rows.size(); ++i) {
    const wire::Value& entry = sent.at(i, "NRLANCTONF");
    rows.push_back(sent.at(i, "NRPARCELAPAG").text().str() + "|" +
                   (entry.isNull() ? std::string("new") : std::string("stored")) + "|" +
                   sent.at(i, "NRULTPARC").text().str());
  }
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"003|stored|03", "04|new|03"}));
  EXPECT_EQ(f.cdsParcelas.recordCount(), 4);
}

// A SAC account holds one installment numbered "00": the flag says so, and the new rows follow.
TEST(ConfirmRescheduling, ASingleInstallmentIsSplitWithItsFlag) {
  Rescheduling r(Contract{.installments = 2, .total = 100000, .interest = 0, .schedule = 'S'});
  r.open();
  auto& f = r.form();
  ASSERT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "00");
  EXPECT_EQ(f.ultimaParcela(), 0);
  const std::string value = screentest::cur(f.cdsParcelas, "VRATUAPAG");
  split(r, {"100", "50"});
  ASSERT_EQ(r.insert(), Outcome::Done);
  ASSERT_EQ(r.type(r.parcelas().displayRow(), "CDMOTIPARC", "1"), Outcome::Done);
  ASSERT_EQ(r.post(), Outcome::Done) << print(r.errors());
  EXPECT_TRUE(f.estadoParcelamento().boParcUnica);
  // The middle new row goes: the last one is renumbered after "00" and takes the remainder.
  ASSERT_EQ(f.selectCell(f.dbgParcelas, 1, col(f, "VRATUAPAG")), Outcome::Done);
  ASSERT_EQ(r.key(toolkit::keys::Delete, toolkit::kCtrl), Outcome::Done) << print(r.errors());
  EXPECT_EQ(screentest::cur(f.cdsParcelas, "NRPARCELAPAG"), "01");
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Edit);
  ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << print(r.errors());
  EXPECT_TRUE(r.env.lastArgs("SetParcelamento")[2].value().boolean());
  EXPECT_EQ(f.cdsParcelas.recordCount(), 2);
  (void)value;
}

// A sum of money read from the database, in cents, whatever the column's type there.
std::int64_t cents(testsupport::DemoServer& server, const std::string& sql,
                   const server::storage::Params& params) {
  auto tx = server.db().begin(server::storage::Mode::Read);
  return tx.query(sql, params)[0].money(0);
}

class RoundTrip : public ::testing::TestWithParam<Dialect> {};

// The last installment of a stored contract split into three, confirmed, read back from the
// database: installments and bills add up to what it was, and the screen shows them.
TEST_P(RoundTrip, SplitIntoThreeAndReadBack) {
  Rescheduling r(Contract{.installments = 3, .total = 100000, .interest = 10000},
                 screentest::Options{.dialect = GetParam()});
  r.open();
  auto& f = r.form();
  ASSERT_EQ(f.cdsParcelas.recordCount(), 3);
  ASSERT_EQ(r.row(2), "003|10/03/2027|333,34|33,34|366,68|333,34|");
  split(r, {"100", "100", "133,34"});
  const std::string due = f.cdsContasFormulario.fieldByName("NRSEQVENPAG").asString();
  ASSERT_EQ(f.click(f.sbtConfirmar), Outcome::Done) << print(r.errors());
  EXPECT_TRUE(r.errors().empty()) << print(r.errors());
  // Still on the contract and the account re-scheduled, and the status line says so.
  EXPECT_EQ(f.cdsEmpLeasing.fieldByName("NRSEQUENCIALEMP").asString(), r.stored.sequence);
  EXPECT_EQ(f.cdsContasFormulario.fieldByName("NRSEQVENPAG").asString(), due);
  EXPECT_EQ(f.TextoStatus(),
            "Parcelamento do vencimento " + due + " do contrato 0000777/1 gravado.");

  auto& db = r.env.server;
  const server::storage::Params doc{r.stored.branch, r.stored.entry};
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?", doc),
            5);
  EXPECT_EQ(cents(db,
                  "SELECT SUM(VRATUAPAG) FROM CONTAPAGAR "
                  "WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                  doc),
            100000);
  EXPECT_EQ(cents(db,
                  "SELECT SUM(VRAJUSTE) FROM CONTAPAGAR "
                  "WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                  doc),
            10000);
  // Each installment has a bill of its own carrying its value and interest.
  EXPECT_EQ(db.count("SELECT COUNT(DISTINCT B.NRLANBOLPAG) FROM CONTAPAGAR C JOIN BOLETOPAG B "
                     "ON B.CDFILIBPAG = C.CDFILIBPAG AND B.NRLANBOLPAG = C.NRLANBOLPAG "
                     "WHERE C.CDFILIAL = ? AND C.NRLANCTONF = ?",
                     doc),
            5);
  EXPECT_EQ(cents(db,
                  "SELECT SUM(B.VRFINALBPAG) FROM CONTAPAGAR C "
                  "JOIN BOLETOPAG B ON B.CDFILIBPAG = C.CDFILIBPAG AND "
                  "B.NRLANBOLPAG = C.NRLANBOLPAG WHERE C.CDFILIAL = ? AND C.NRLANCTONF = ?",
                  doc),
            110000);

  // The screen reads the account back: the split rows, browsing, the re-scheduling closed.
  EXPECT_EQ(r.rows(), (std::vector<std::string>{
                          "001|10/01/2027|333,33|33,33|366,66|333,33|",
                          "002|10/02/2027|333,33|33,33|366,66|333,33|",
                          "003|10/03/2027|100,00|10,00|110,00|333,34|01",
                          "004|10/02/2027|100,00|10,00|110,00|100,00|02",
                          "005|10/03/2027|133,34|13,34|146,68|133,34|02",
                      }));
  EXPECT_EQ(f.cdsParcelas.state(), DataSetState::Browse);
  EXPECT_FALSE(f.mnuConfirmar.enabled());
  EXPECT_TRUE(f.medCdEmpresa.enabled());
  EXPECT_EQ(r.env.ui.busyDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, RoundTrip, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

}  // namespace
