// Saving a contract in the real program: a contract of an account type without its ledger
// account, typed through the widgets and confirmed with the Confirm button; the server
// proposes the entries, the accounting maintenance window opens, the operator completes them
// and the contract is saved and listed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/waiting_transport.hpp"
#include "framework/remote/connection.hpp"
#include "lib00101/lib00101.hpp"
#include "lib00101/manut_integra.hpp"
#include "operator_window.hpp"
#include "server/storage/db.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;
using Lib00101::TfrmManutIntegra;

class SaveWindow : public desktoptest::OperatorWindow {};

// Walks one save from typing to storage. The contract's account type leaves ledger accounts blank
// in the proposed entries, so Confirm cannot finish until the maintenance window has been
// answered. The checks after the click cover the window, the screen's state and the new row in the
// list.
TEST_F(SaveWindow, ProposedEntriesOpenTheMaintenanceAndTheCompletedContractIsSaved) {
  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  // Taken before the save so that the final check is relative, listed + 1, and does not depend on
  // how many contracts the demo holds.
  const int listed = f.cdsEmpLeasing.recordCount();
  const std::string supplier = f.cdsEmpLeasing.fieldByName("NRINSJURFORN").asString();
  ASSERT_FALSE(supplier.empty());

  typeContract(v, {.supplier = supplier,
                   .document = "9900014",
                   .installments = "2",
                   .accountType = "000014",
                   .total = "2000",
                   .interest = "200"});
  // An ASSERT that fails inside a helper only returns from that helper, so the test has to look
  // for the failure itself before it goes on to Confirm.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // The operator fills every missing ledger account of the proposal, cell by cell, and OK.
  QString window;
  int lines = 0;
  // Queued before the click on Confirm, because the window is opened and closed within that click:
  // the checks right after it already expect no answer pending. The locals captured by reference
  // are still alive then.
  answers.then([&](QWidget& dialog) {
    window = dialog.objectName();
    ASSERT_NE(Lib00101::frmManutIntegra, nullptr);
    TfrmManutIntegra& m = *Lib00101::frmManutIntegra;
    auto* grid = dialog.findChild<QTableView*>("dbgLancamentos");
    ASSERT_NE(grid, nullptr);
    lines = m.cdsLancamentos.recordCount();
    for (int row = 0; row < lines; ++row) {
      // Record numbers start at 1 and grid rows at 0, so row 0 is record 1. The record must be
      // made current before its fields are read.
      m.cdsLancamentos.setRecNo(row + 1);
      // Both sides are read before anything is typed, so the decision for the credit cell does not
      // depend on what the edit of the debit cell does to the record.
      const bool debit = m.cdsLancamentos.fieldByName("CDCONTADEB").asString().empty();
      const bool credit = m.cdsLancamentos.fieldByName("CDCONTACRED").asString().empty();
      for (auto [missing, col] : {std::pair{debit, TfrmManutIntegra::kColContaDebito},
                                  std::pair{credit, TfrmManutIntegra::kColContaCredito}}) {
        if (!missing) continue;
        clickCell(grid, row, col);
        QTest::keyClicks(grid, "21201001");
        QTest::keyClick(grid, Qt::Key_Return);
      }
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  QTest::mouseClick(w<QToolButton>(v, "sbtConfirmar"), Qt::LeftButton);
  EXPECT_EQ(answers.pending(), 0u);
  EXPECT_EQ(window, "frmManutIntegra");
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());
  EXPECT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Browse);
  EXPECT_FALSE(w<QToolButton>(v, "sbtConfirmar")->isEnabled());
  EXPECT_EQ(f.cdsEmpLeasing.recordCount(), listed + 1);
  // The typed document 9900014 is listed with a suffix, as 9900014/1, so the lookup needs the
  // whole text.
  EXPECT_TRUE(f.cdsEmpLeasing.locate("DOCUMENTO", {wire::Value("9900014/1")}));
  // The global pointer is set while the window is up, as the handler asserts, and must be null
  // again once Confirm has returned.
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);
  for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
}

// The server turns the save away twice (a busy database: 503, Retry-After 1): the program
// sends it again by itself, under its same idempotency key, with the busy note up while it
// waits; the operator sees no message and the contract is stored once.
TEST_F(SaveWindow, ASaveTheServerTurnsAwayIsSentAgainWhileTheProgramWaitsAndStoredOnce) {
  namespace remote = framework::remote;
  // Stands between the program and the real transport. With refuse at 2, the first GeraContas gets
  // a 503 and leaves 1, the second gets a 503 and leaves 0, and the third reaches the server.
  // Requests without that name in their body pass straight through and do not use up a refusal.
  struct TurnAway : remote::Transport {
    std::shared_ptr<remote::Transport> inner;
    int refuse = 2;
    std::vector<std::string> keys;  // of every GeraContas sent
    void post(const remote::HttpRequest& request, remote::HttpResponse& response) override {
      if (request.body.find("\"GeraContas\"") != std::string::npos) {
        const std::string* key = request.header("Idempotency-Key");
        // A missing header is recorded as an empty key, so the number of sends stays right and the
        // check on the first key still catches it.
        keys.push_back(key ? *key : "");
        if (refuse > 0) {
          --refuse;
          response = {503, {{"Retry-After", "1"}}, "Banco de dados ocupado; tente novamente.\n"};
          return;
        }
      }
      inner->post(request, response);
    }
    void postFrames(const remote::HttpRequest& request, remote::HttpResponse& response,
                    const remote::BodySink& onFrames) override {
      inner->postFrames(request, response, onFrames);
    }
  };
  // Shared by every transport the factory makes, so the refusal count and the keys carry over if
  // the program opens more than one connection. The test also reads the keys from it at the end.
  auto turnAway = std::make_shared<TurnAway>();
  desktop::BusyIndicator& busy = application().dialogs().busy();
  // Declared after turnAway and busy, which its lambda captures by reference, so it is destroyed
  // before them. It is in place before the window is opened and the contract is typed.
  remote::TransportFactoryScope scope([&](const std::string& host, int port) {
    turnAway->inner = remote::makeHttpTransport(host, port);
    // The waiting layer goes outside the refusing one so that it receives the 503 answers. The
    // other way round, the refusals would never pass through the code under test.
    return desktop::makeWaitingTransport(turnAway, &busy);
  });
  bool seen = false;
  QTimer probe;
  // The busy note is down again by the end, so it has to be sampled during the wait. The flag
  // latches on the first tick that finds both the note shown and a call waiting, and ticks arrive
  // only while events are being processed.
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { seen = seen || (busy.shown() && desktop::callWaiting()); });
  probe.start(10);

  ModalAnswers answers;
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  typeContract(v, {.supplier = "65925925000199",
                   .document = "9900032",
                   .installments = "3",
                   .accountType = "000010",
                   .total = "3000",
                   .interest = "300"});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  QTest::mouseClick(w<QToolButton>(v, "sbtConfirmar"), Qt::LeftButton);
  // Two refusals with Retry-After 1 ask for about two seconds of waiting before the save can
  // succeed, hence the long limit of 20 seconds.
  ASSERT_TRUE(
      waitFor([&] { return f.cdsEmpLeasing.state() == toolkit::DataSetState::Browse; }, 20000));
  probe.stop();
  // The streamed front() is evaluated only when the check fails, which is when there is a message
  // to show.
  EXPECT_TRUE(answers.messages().empty()) << answers.messages().front();
  EXPECT_TRUE(answers.unexpected().empty());
  // Two refused sends and one accepted make three. Equal keys on all of them are what let the
  // server treat them as one save.
  ASSERT_EQ(turnAway->keys.size(), 3u);
  EXPECT_FALSE(turnAway->keys[0].empty());
  EXPECT_EQ(turnAway->keys[1], turnAway->keys[0]);
  EXPECT_EQ(turnAway->keys[2], turnAway->keys[0]);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(busy.shown());
  // Counts in the database file itself, not on the screen, so a contract stored twice would show.
  // The number is stored padded to ten digits, 9900032 as 0009900032, and the three installments
  // still give one row.
  auto db =
      server::storage::Db::open("sqlite:" + application().embedded()->databaseFile().string());
  auto tx = db->begin(server::storage::Mode::Read);
  EXPECT_EQ(
      tx.query("SELECT COUNT(*) FROM DOCUMENTOPAG WHERE NRDOCUMENTO = '0009900032'")[0].integer(0),
      1);
}

}  // namespace
