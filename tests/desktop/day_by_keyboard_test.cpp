// A day's round in the real program by the keyboard alone: every step is keys pressed where the
// focus is (or into the dialog or menu in front); the widgets are only read to check. The
// program logs in to the test's own server with the demo data over loopback, as a department's
// server is reached, so that what the round stored is read back from that server.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "qt_env.hpp"
#include "server/demo/demo.hpp"
#include "server/http/http_server.hpp"
#include "tests/support/demo_server.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;
using toolkit::DataSetState;

// The demo data, its stored contracts included, served over HTTP on a loopback port.
class LoopbackDemo {
 public:
  LoopbackDemo()
      : demo_(server::storage::Dialect::Sqlite,
              [](server::storage::Db& db) { server::demo::load(db); }) {
    server::http::HttpOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.workers = 2;
    http_ = std::make_unique<server::http::HttpServer>(demo_.app(), o);
    if (!http_->bind()) throw std::runtime_error("no loopback port for the demo server");
    thread_ = std::thread([this] {
      http_->run();
      served_ = true;
    });
  }
  ~LoopbackDemo() {
    // A stop that comes before the loop listens does not reach it: asked until it returned.
    while (!served_) {
      http_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.join();
  }
  LoopbackDemo(const LoopbackDemo&) = delete;
  LoopbackDemo& operator=(const LoopbackDemo&) = delete;

  int port() const { return http_->port(); }
  server::storage::Result read(const std::string& sql, const server::storage::Params& p = {}) {
    return demo_.db().begin(server::storage::Mode::Read).query(sql, p);
  }

 private:
  testsupport::DemoServer demo_;
  std::unique_ptr<server::http::HttpServer> http_;
  std::thread thread_;
  std::atomic<bool> served_{false};
};

QWidget* mainWindow = nullptr;

// Where the operator's keys go: the open menu, else the widget with the focus. A dialog closed
// on the offscreen platform leaves no window active (no window manager gives the activation
// back to the window under it): the main window gets it back, as it does on a desktop.
QWidget* keyTarget() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (!QApplication::activeWindow() && !QApplication::activeModalWidget() && mainWindow) {
    mainWindow->activateWindow();
    waitFor([] { return QApplication::activeWindow() != nullptr; });
  }
  return QApplication::focusWidget();
}

// The named widget that has the focus (a grid's viewport or a drop-down's parts name their
// owner).
std::string focused() {
  keyTarget();
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
      return w->objectName().toStdString();
  return "(none)";
}

void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
  QWidget* at = keyTarget();
  ASSERT_NE(at, nullptr) << "no widget takes the keys";
  QTest::keyClick(at, k, mods);
}

void type(const QString& text) {
  QWidget* at = keyTarget();
  ASSERT_NE(at, nullptr) << "no widget takes the keys";
  QTest::keyClicks(at, text);
}

// Alt and a menu's letter, then an item's letter.
void menu(Qt::Key menuLetter, const char* itemLetter) {
  key(menuLetter, Qt::AltModifier);
  ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  type(itemLetter);
}

// In the field that has the focus (it must be `name`): the whole text replaced by `text`, then
// Tab.
void fill(const char* name, const QString& text) {
  ASSERT_EQ(focused(), name);
  key(Qt::Key_A, Qt::ControlModifier);
  type(text);
  key(Qt::Key_Tab);
}

// F4 in the field that has the focus (it must be `name`), Enter on the list's first row.
void pick(ModalAnswers& answers, const char* name) {
  ASSERT_EQ(focused(), name);
  answers.then([](QWidget&) { key(Qt::Key_Return); });
  key(Qt::Key_F4);
  ASSERT_EQ(answers.pending(), 0u) << "F4 opened no list in " << name;
}

TEST(DayByKeyboard, ARoundOfTheDayByKeysAloneIsStored) {
  desktoptest::app();
  LoopbackDemo demo;
  ModalAnswers answers;

  // The login dialog: operator, password, branch, Enter.
  answers.then([](QWidget&) {
    type("DEMO");
    key(Qt::Key_Tab);
    type(testsupport::kDemoPassword);
    key(Qt::Key_Tab);
    type("1");
    key(Qt::Key_Return);
  });
  desktop::StartOptions o;
  o.server = "127.0.0.1:" + std::to_string(demo.port());
  o.useSettings = false;
  auto app = desktop::Application::start(o);
  ASSERT_NE(app, nullptr);
  mainWindow = &app->window();
  app->window().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
  ASSERT_NE(app->window().emprestimoView(), nullptr);
  desktop::EmprestimoView& v = *app->window().emprestimoView();
  pag16000::TfrmEmprestimo& f = v.form();
  auto* lista = v.findChild<QTableView*>("dbgPadrao");
  ASSERT_NE(lista, nullptr);

  // 1. The company, Enter: the list has the focus.
  ASSERT_EQ(focused(), "medCdEmpresa");
  type("1");
  key(Qt::Key_Return);
  ASSERT_EQ(focused(), "dbgPadrao");
  ASSERT_FALSE(f.edtNmempresa.text().empty());
  const int ofTheDay = lista->model()->rowCount();

  // 2. The filter: it opens on its first criterion; Tab to the contract dates, 2020 to 2030,
  // Enter confirms.
  std::string firstCriterion;
  answers.then([&](QWidget&) {
    firstCriterion = focused();
    for (int i = 0; i < 20 && focused() != "depContratoIni"; ++i) key(Qt::Key_Tab);
    fill("depContratoIni", "01012020");
    ASSERT_EQ(focused(), "depContratoFin");
    type("31122030");
    key(Qt::Key_Return);
  });
  key(Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u);
  EXPECT_EQ(firstCriterion, "rbtTodosTipoCont");
  ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() > ofTheDay + 10; }));
  ASSERT_EQ(focused(), "dbgPadrao");

  // 3. The second contract of the list, Enter: its page, the focus on it.
  key(Qt::Key_Down);
  const std::string chosen = f.cdsEmpLeasing.fieldByName("NRDOCUMENTOEMP").asString();
  key(Qt::Key_Return);
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(f.medDocumento.text(), chosen);
  auto on = [&](const toolkit::TabSheet& page) {
    return f.activeControl() && page.contains(*f.activeControl());
  };
  EXPECT_TRUE(on(f.tshFormulario)) << focused();

  // 4. Its tabs: Ctrl+Tab, Ctrl+PgDn, and Ctrl+PgDn round to the first again.
  const std::pair<Qt::Key, toolkit::TabSheet*> tabs[] = {{Qt::Key_Tab, &f.tshParcelas},
                                                         {Qt::Key_PageDown, &f.tshAjustes},
                                                         {Qt::Key_PageDown, &f.tshDadosEmpLeasing}};
  for (auto [k, page] : tabs) {
    key(k, Qt::ControlModifier);
    EXPECT_EQ(f.pgcDadosEmp.activePage(), page);
    EXPECT_TRUE(on(*page)) << focused();
  }

  // 5. Back to the list: "Exibir › Folha de Dados".
  menu(Qt::Key_X, "d");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFolhaDados);
  ASSERT_EQ(focused(), "dbgPadrao");
  const int listed = lista->model()->rowCount();

  // 6. Incluir: a PRICE loan of 12.000,00 in 4 at 1,5% a month; the supplier from its list
  // (F4); leaving the header generates the accounts.
  key(Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(f.cdsEmpLeasing.state(), DataSetState::Insert);
  fill("medFilial", "0001");
  pick(answers, "medInscForn");
  EXPECT_FALSE(f.medInscForn.text().empty());
  fill("medTipoOper", "01");
  fill("medDocumento", "9900051");
  fill("edtSerie", "1");
  fill("DtPrimVen", "14012027");
  fill("dbeQuant", "4");
  fill("depDtContrato", "14122026");
  fill("medTipoConta", "000010");
  fill("nedVrTotal", "12000");
  ASSERT_EQ(focused(), "medTipoGarantia");
  key(Qt::Key_Tab);
  // The drop-down: P chooses "PRICE".
  ASSERT_EQ(focused(), "cbbAmortiza");
  type("P");
  EXPECT_EQ(f.cbbAmortiza.text(), "PRICE");
  key(Qt::Key_Tab);
  fill("nedVRTXJUROSEMP", "1,5");
  fill("dbeCdTpAjuste", "0001");
  ASSERT_EQ(focused(), "dbeTpBaixa");
  key(Qt::Key_Tab);
  ASSERT_EQ(focused(), "dbrObs");
  key(Qt::Key_Tab);
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), 4)
      << ::testing::PrintToString(f.reportedErrors()) << " "
      << ::testing::PrintToString(answers.messages());
  EXPECT_EQ(focused(), "dbgContas");

  // 7. "Exibir › Crédito": the credit's type, the bank account (which the IOF debit and the
  // credit share) and the debit's type picked with F4, the IOF typed.
  menu(Qt::Key_X, "c");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshCredito);
  ASSERT_EQ(focused(), "depDataMov");
  key(Qt::Key_Tab);
  pick(answers, "medTpLanc");
  // A type fills the description, where the focus goes.
  ASSERT_EQ(focused(), "edtDsLancamento");
  key(Qt::Key_Tab);
  pick(answers, "dbeCdCCor");
  ASSERT_EQ(focused(), "depDataMovDeb");
  key(Qt::Key_Tab);
  pick(answers, "medTpLancDeb");
  ASSERT_EQ(focused(), "dbeDsLancDeb");
  key(Qt::Key_Tab);
  fill("nedValorDeb", "45,5");
  const std::string account = f.dbeCdCCor.text();
  EXPECT_FALSE(account.empty());
  EXPECT_EQ(f.medCdRedu.text(), account);
  ASSERT_TRUE(f.reportedErrors().empty()) << ::testing::PrintToString(f.reportedErrors());

  // 8. Confirmar.
  key(Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return f.cdsEmpLeasing.state() == DataSetState::Browse; }));
  ASSERT_TRUE(answers.messages().empty()) << ::testing::PrintToString(answers.messages());
  EXPECT_EQ(f.medDocumento.text(), "9900051");
  EXPECT_EQ(lista->model()->rowCount(), listed + 1);
  const auto stored = demo.read(
      "SELECT E.IDTIPOEMP, E.QTPARCELAEMP, E.VRTOTALEMP, C.CDREDUCONT, C.VRMOVICRED, "
      "D.CDREDUCONT, D.VRMOVIDEBI, E.NRLANCTONF FROM EMPRESTIMO E "
      "JOIN CREDITOEMP C ON C.CDFILIPROC = E.CDFILIPROC AND C.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP "
      "JOIN DEBITOEMP D ON D.CDFILIPROC = E.CDFILIPROC AND D.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP "
      "WHERE E.NRDOCUMENTOEMP = '9900051'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].text(0), "P");
  EXPECT_EQ(stored[0].integer(1), 4);
  EXPECT_EQ(stored[0].money(2), 1200000);
  EXPECT_EQ(stored[0].text(3), account);
  EXPECT_EQ(stored[0].money(4), 1200000);
  EXPECT_EQ(stored[0].text(5), account);
  EXPECT_EQ(stored[0].money(6), 4550);
  const std::string entry = stored[0].text(7);
  auto installments = [&] {
    return demo.read(
        "SELECT NRSEQVENPAG, VRATUAPAG FROM CONTAPAGAR WHERE NRLANCTONF = ? "
        "ORDER BY NRSEQVENPAG, NRPARCELAPAG",
        {server::storage::Param(entry)});
  };
  const auto generated = installments();
  ASSERT_EQ(generated.size(), 4u);
  std::int64_t principal = 0;
  for (const auto& r : generated) principal += r.money(1);
  EXPECT_EQ(principal, 1200000);
  const std::int64_t last = generated[3].money(1);

  // 9. The last account's installment re-scheduled on "Parcelas": the contract's page, Tab to
  // the accounts, Ctrl+End to the last, Ctrl+Tab; Ctrl+T, 1.000,00 typed in its value, a
  // motive with F4, Enter; Insert a new installment with the rest, its motive, Enter;
  // Confirmar.
  menu(Qt::Key_X, "f");
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  for (int i = 0; i < 5 && focused() != "dbgContas"; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(focused(), "dbgContas");
  key(Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(f.cdsContasFormulario.recNo(), 4);
  key(Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(f.pgcDadosEmp.activePage(), &f.tshParcelas);
  ASSERT_EQ(focused(), "dbgParcelas");
  ASSERT_EQ(f.cdsParcelas.recordCount(), 1);
  key(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(f.sbtConfirmar.enabled());
  auto column = [&] { return f.dbgParcelas.selectedField()->name(); };
  for (int i = 0; i < 5 && column() != "VRATUAPAG"; ++i) key(Qt::Key_Right);
  ASSERT_EQ(column(), "VRATUAPAG");
  type("1000");
  key(Qt::Key_Tab);
  ASSERT_EQ(column(), "CDMOTIPARC");
  pick(answers, "dbgParcelas");
  key(Qt::Key_Return);
  ASSERT_EQ(f.cdsParcelas.state(), DataSetState::Browse)
      << ::testing::PrintToString(answers.messages());
  key(Qt::Key_Insert);
  ASSERT_EQ(f.cdsParcelas.state(), DataSetState::Insert);
  ASSERT_EQ(column(), "CDMOTIPARC");
  pick(answers, "dbgParcelas");
  key(Qt::Key_Return);
  ASSERT_EQ(f.cdsParcelas.state(), DataSetState::Browse)
      << ::testing::PrintToString(answers.messages());
  ASSERT_EQ(f.cdsParcelas.recordCount(), 2);
  key(Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !f.sbtConfirmar.enabled(); }));
  ASSERT_TRUE(answers.messages().empty()) << ::testing::PrintToString(answers.messages());
  const auto split = installments();
  ASSERT_EQ(split.size(), 5u);
  EXPECT_EQ(split[3].text(0), "04");
  EXPECT_EQ(split[3].money(1), 100000);
  EXPECT_EQ(split[4].text(0), "04");
  EXPECT_EQ(split[4].money(1), last - 100000);

  // 10. Excluir on "Parcelas": the last installment; the question answered with S ("Sim").
  EXPECT_EQ(focused(), "dbgParcelas");
  std::string question;
  answers.then([&](QWidget& box) {
    question = answers.messages().back();
    type("s");
    waitFor([&] { return !box.isVisible(); });
  });
  key(Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(
      waitFor([&] { return answers.pending() == 0 && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(question, "Confirma exclusão da última parcela?");
  ASSERT_TRUE(waitFor([&] { return f.cdsParcelas.recordCount() == 1; }));
  // Stored: the last account whole again.
  const auto after = installments();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3].money(1), last);

  EXPECT_EQ(answers.messages().size(), 1u) << ::testing::PrintToString(answers.messages());
  for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  mainWindow = nullptr;
}

}  // namespace
