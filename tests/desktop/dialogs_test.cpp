// The Qt dialog services: what the operator sees in a pick list and what comes back, the
// questions' answers, and the busy indicator's timing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "desktop/dialogs/qt_dialogs.hpp"
#include "desktop/host/login_dialog.hpp"
#include "desktop/host/waiting_transport.hpp"
#include "framework/remote/transport.hpp"
#include "framework/showavi.hpp"
#include "qt_env.hpp"

namespace {

namespace dlg = framework::dialogs;

// Three rows shared by the pick list tests. Each column gives a field name, a heading and a width
// in characters. The row numbers the tests expect count from 0, so `current = 1` is the row of
// code 02.
dlg::Table companies() {
  dlg::Table t;
  t.title = "Empresa";
  t.columns = {{"CDEMPRESA", "Código", 2}, {"NMEMPRESA", "Nome", 40}};
  t.rows = {{"01", "Comercial Andrade Ltda"},
            {"02", "Indústria Serra Azul S.A."},
            {"03", "Transportes Rio Claro Ltda"}};
  t.current = 1;
  return t;
}

// The text must match exactly, including any & that marks the shortcut letter. Returns null when
// no button has it, and the callers use the result without checking, so a changed caption crashes
// the test instead of failing it.
QPushButton* button(QWidget& w, const QString& text) {
  for (auto* b : w.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(QtPickLists, ColumnsWidthsAndTheChosenRow) {
  desktoptest::app();
  desktop::QtDialogs d;
  desktoptest::ModalAnswers answers;
  int codeWidth = 0, nameWidth = 0;
  QString title, header;
  // The answer has to be queued before `pickOne`, which returns only once the dialog is closed.
  // The values are copied out here because the checks after the call can't count on the dialog's
  // widgets still being there.
  answers.then([&](QWidget& w) {
    auto* table = w.findChild<QTableWidget*>("aux_rows");
    title = w.windowTitle();
    header = table->horizontalHeaderItem(1)->text();
    codeWidth = table->columnWidth(0);
    nameWidth = table->columnWidth(1);
    EXPECT_EQ(table->currentRow(), 1);  // the list opens on the current row
    // A row other than the one the list opened on, so that the result can't be the initial row
    // handed back.
    table->selectRow(2);
    button(w, "OK")->click();
  });
  // The result is the row's index in the table, not its key: 2 stands for the row of code 03.
  EXPECT_EQ(d.pickOne(companies()), std::optional<std::size_t>(2));
  EXPECT_EQ(title, "Empresa");
  EXPECT_EQ(header, "Nome");
  // Widths follow the characters given: the name column is far wider than the code's.
  EXPECT_EQ(nameWidth, desktop::columnPixels(40, 4));
  // 40 characters against 2 would be 20 times the width; asking for just over 4 times leaves room
  // for the fixed part of each column.
  EXPECT_GT(nameWidth, 4 * codeWidth);

  // Cancelling gives no value at all, which is distinct from index 0, the first row.
  answers.then([](QWidget& w) { button(w, "Cancelar")->click(); });
  EXPECT_EQ(d.pickOne(companies()), std::nullopt);
  EXPECT_TRUE(answers.unexpected().empty());
}

TEST(QtPickLists, MultiPickGivesTheTickedKeysInRowOrder) {
  desktoptest::app();
  desktop::QtDialogs d;
  desktoptest::ModalAnswers answers;
  dlg::MultiPick pick;
  pick.table = companies();
  pick.keyField = "CDEMPRESA";
  pick.keys = {"01", "02", "03"};
  // 03 is ticked from the start and 01 is added afterwards, so a result in order of ticking would
  // be 03, 01. The expected 01, 03 shows that the order comes from the rows.
  pick.selected = {"03"};
  answers.then([](QWidget& w) {
    auto* table = w.findChild<QTableWidget*>("aux_rows");
    EXPECT_EQ(table->item(2, 0)->checkState(), Qt::Checked);  // ticked when it opens
    table->item(0, 0)->setCheckState(Qt::Checked);
    button(w, "OK")->click();
  });
  auto keys = d.pickMany(pick);
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (std::vector<std::string>{"01", "03"}));
}

TEST(QtPickLists, RecordSearchFindsByTheBeginningWithoutCase) {
  desktoptest::app();
  desktop::QtDialogs d;
  desktoptest::ModalAnswers answers;
  answers.then([](QWidget& w) {
    auto* field = w.findChild<QComboBox*>("aux_field");
    // Index 1 selects the second search field, the name. The typed "trans" then matches
    // "Transportes Rio Claro Ltda" in row 2 despite the capital, while no code begins that way.
    field->setCurrentIndex(1);
    QTest::keyClicks(w.findChild<QLineEdit*>("aux_text"), "trans");
    button(w, "OK")->click();
  });
  EXPECT_EQ(d.searchRecord(companies()), std::optional<std::size_t>(2));
}

TEST(QtQuestions, OnlyYesGoesOnAndNoIsTheDefault) {
  desktoptest::app();
  desktop::QtDialogs d;
  desktoptest::ModalAnswers answers;
  answers.clickButton("&Sim");
  EXPECT_TRUE(d.askYesNo("Confirma?"));
  answers.clickButton("&Não");
  EXPECT_FALSE(d.askYesNo("Confirma?"));
  // Clicks whatever button is the default, so the false below also covers an operator who just
  // accepts the preselected answer.
  answers.then([](QWidget& w) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    box->defaultButton()->click();
  });
  EXPECT_FALSE(d.askYesNo("Confirma?"));
  answers.clickButton("OK");
  d.showError("Empresa não cadastrada.");
  EXPECT_EQ(answers.messages().back(), "Empresa não cadastrada.");
}

TEST(QtBusy, ShownOnlyAfterAMomentAndNeverLeftUp) {
  desktoptest::app();
  // The delay is 250 ms: the poll straight after `on` comes too early, and the 300 ms sleeps below
  // go past it. `msleep` runs no event loop, hence the explicit `poll` calls.
  desktop::BusyIndicator busy(250);
  busy.on();
  busy.poll();
  EXPECT_FALSE(busy.shown());  // a short call shows nothing
  busy.off();
  EXPECT_FALSE(busy.shown());

  // Two `on` calls make the depth 2. The single `off` further down brings it to 1, which keeps the
  // indicator up until `settle` clears the rest.
  busy.on();
  busy.on();
  QThread::msleep(300);
  busy.poll();
  EXPECT_TRUE(busy.shown());
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  busy.off();
  EXPECT_TRUE(busy.shown());  // nested: the outer call still runs
  // An error that skipped the last off: the action's end puts everything back.
  busy.settle();
  EXPECT_FALSE(busy.shown());
  EXPECT_EQ(busy.depth(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Hidden while a question is up, back afterwards if the call goes on.
  busy.on();
  QThread::msleep(300);
  busy.poll();
  ASSERT_TRUE(busy.shown());
  // Suspending hides the indicator without ending the call: `resume` shows it again with no new
  // `on`, and the one `off` that follows is enough to hide it.
  busy.suspend();
  EXPECT_FALSE(busy.shown());
  busy.resume();
  EXPECT_TRUE(busy.shown());
  busy.off();
  EXPECT_FALSE(busy.shown());
}

}  // namespace

namespace {

TEST(QtLogin, ARefusalStaysInTheDialogInPlainWords) {
  desktoptest::app();
  int attempts = 0;
  // Stands in for the server's check. Throwing `LoginError` keeps the dialog open with that text;
  // returning a context accepts it. A wrong password throws before the operator and branch are
  // compared, so those checks run only on the second attempt.
  desktop::LoginDialog d({"servidor", 8211}, [&](const desktop::LoginRequest& r) {
    ++attempts;
    if (r.senha != "certa") throw desktop::LoginError("Operador ou senha inválidos.");
    EXPECT_EQ(r.operador, "DEMO");  // typed in lower case, sent as the code it is
    EXPECT_EQ(r.filial, "0001");
    framework::LoginContext ctx;
    ctx.operador = r.operador;
    return ctx;
  });
  d.show();
  QTest::keyClicks(d.operatorEdit(), "demo");
  QTest::keyClicks(d.passwordEdit(), "errada");
  QTest::keyClicks(d.branchEdit(), "0001");
  // The dialog is shown without `exec`, so nothing blocks and the test can submit and inspect each
  // attempt in turn.
  d.tryLogin();
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(d.errorText(), "Operador ou senha inválidos.");
  EXPECT_EQ(d.result(), 0);
  EXPECT_TRUE(d.passwordEdit()->text().isEmpty());  // typed again, never kept
  EXPECT_EQ(d.passwordEdit()->echoMode(), QLineEdit::Password);
  // Only the password is typed again. The operator and branch must have survived the refusal, or
  // the comparisons in the callback would fail.
  QTest::keyClicks(d.passwordEdit(), "certa");
  d.tryLogin();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.context().operador, "DEMO");
  EXPECT_TRUE(d.passwordEdit()->text().isEmpty());
}

}  // namespace

namespace {

// A server that answers after a while, or not at all.
class SlowTransport : public framework::remote::Transport {
 public:
  SlowTransport(int ms, bool fail) : ms_(ms), fail_(fail) {}
  void post(const framework::remote::HttpRequest&,
            framework::remote::HttpResponse& response) override {
    // Sleeps on the calling thread, and before the failure is thrown, so a failed call lasts as
    // long as a successful one and gives the indicator time to appear.
    QThread::msleep(static_cast<unsigned long>(ms_));
    if (fail_) throw framework::remote::TransportError("Sem resposta do servidor.");
    response = {200, {}, "{}"};
  }

 private:
  int ms_;
  bool fail_;
};

TEST(QtBusy, OnlyALongCallShowsItAndAFailedOneLeavesNothingUp) {
  desktoptest::app();
  desktop::QtDialogs d;
  framework::dialogs::ServiceScope scope(d);
  bool seen = false;
  QTimer probe;
  // Looks every 10 ms and remembers a sighting, since the indicator is down again once the call
  // returns. The timer fires only if events are processed during the wait, so a sighting also
  // proves that the window was kept alive.
  QObject::connect(&probe, &QTimer::timeout, [&] { seen = seen || d.busy().shown(); });
  probe.start(10);
  auto call = [&](int ms, bool fail) {
    seen = false;
    auto t = desktop::makeWaitingTransport(std::make_shared<SlowTransport>(ms, fail), &d.busy());
    // Released on leaving the lambda, by an exception too, which is how the depth gets back to 0
    // after the failed call.
    framework::Showavi::Guard busy;
    framework::remote::HttpResponse response;
    t->post({}, response);
  };

  call(20, false);
  EXPECT_FALSE(seen);
  call(700, false);
  EXPECT_TRUE(seen);  // the window kept painting while it waited
  EXPECT_FALSE(d.busy().shown());
  EXPECT_THROW(call(700, true), framework::remote::TransportError);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(d.busy().shown());
  EXPECT_EQ(d.busy().depth(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
