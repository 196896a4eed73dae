// The header of a new contract in the real window, typed and tabbed through as the operator
// does: each name appears in its field as the code is left, a code that cannot be used comes
// back as the error dialog with the caret in the field again, and the generated accounts are
// described by the account type's name.

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "operator_window.hpp"
#include "server/storage/db.hpp"

namespace {

using desktoptest::ModalAnswers;
using desktoptest::waitFor;

class HeaderChecksWindow : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  QLineEdit* edit(const char* name) { return w<QLineEdit>(open(), name); }
  // Types into the field that has the caret and tabs on.
  void typeAndTab(const char* field, const QString& text) {
    QLineEdit* e = edit(field);
    ASSERT_TRUE(e->hasFocus()) << field << " has no caret";
    if (!text.isEmpty()) QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
  }

  // A demo supplier's registration number, read from the program's own database.
  static QString supplierNumber(const std::string& trade) {
    server::storage::Options o;
    o.poolSize = 1;
    o.readOnly = true;
    auto db =
        server::storage::Db::open("sqlite:" + application().embedded()->databaseFile().string(), o);
    auto tx = db->begin(server::storage::Mode::Read);
    auto r = tx.query("SELECT NRINSJURFORN FROM FORNECEDOR WHERE NMFANTFORN = ?",
                      {server::storage::Param(trade)});
    return r.empty() ? QString() : QString::fromStdString(r[0].text(0));
  }

  ModalAnswers answers;
};

TEST_F(HeaderChecksWindow, NamesFillInAsEachCodeIsLeft) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  const QString supplier = supplierNumber("Banco Horizonte");
  ASSERT_FALSE(supplier.isEmpty());

  QTest::mouseClick(w<QToolButton>(v, "sbtIncluir"), Qt::LeftButton);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  ASSERT_TRUE(waitFor([&] { return edit("medFilial")->hasFocus(); }));

  typeAndTab("medFilial", "2");
  EXPECT_EQ(edit("medFilial")->text(), "0002");
  EXPECT_EQ(edit("edtNmfilial")->text(), "Filial Campinas");
  typeAndTab("medInscForn", supplier);
  EXPECT_EQ(edit("edtNmFornecedor")->text(), "Banco Horizonte S.A.");
  // Its usual write-off type, none being chosen yet.
  EXPECT_EQ(edit("dbeTpBaixa")->text(), "03");
  EXPECT_EQ(edit("dbeDsBaixa")->text(), "Pagamento de boleto bancário");
  typeAndTab("medTipoOper", "1");
  EXPECT_EQ(edit("medTipoOper")->text(), "01");
  EXPECT_EQ(edit("edtNmTipoOper")->text(), "Entrada de empréstimo");
  // Left empty, the document takes the server's next number, nine digits for this branch.
  typeAndTab("medDocumento", "");
  EXPECT_EQ(edit("medDocumento")->text().size(), 9);
  typeAndTab("edtSerie", "e");
  EXPECT_EQ(edit("edtSerie")->text(), "E");
  typeAndTab("DtPrimVen", "");
  typeAndTab("dbeQuant", "3");
  typeAndTab("depDtContrato", "");
  typeAndTab("medTipoConta", "10");
  EXPECT_EQ(edit("medTipoConta")->text(), "000010");
  EXPECT_EQ(edit("edtDsTipoConta")->text(), "Empréstimo bancário");
  typeAndTab("nedVrTotal", "3000");
  typeAndTab("medTipoGarantia", "2");
  EXPECT_EQ(edit("edtDsTipoGarantia")->text(), "Alienação fiduciária");
  EXPECT_TRUE(answers.messages().empty()) << answers.messages().front();

  // Out of the header to the accounts below it: they carry the account type's name.
  auto* contas = w<QTableView>(v, "dbgContas");
  clickCell(contas, 0, 0);
  ASSERT_EQ(contas->model()->rowCount(), 3) << f.reportedErrors().size();
  const int descricao = column(contas, f, "dbgContas", "DSCONTAPAG");
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(contas->model()->index(row, descricao).data().toString(),
              QString("Empréstimo bancário %1/003").arg(row + 1, 3, 10, QChar('0')));
  EXPECT_TRUE(answers.messages().empty()) << answers.messages().front();
}

TEST_F(HeaderChecksWindow, ARefusedCodeIsTheErrorDialogWithTheCaretBackInTheField) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  QTest::mouseClick(w<QToolButton>(v, "sbtIncluir"), Qt::LeftButton);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  ASSERT_TRUE(waitFor([&] { return edit("medFilial")->hasFocus(); }));

  struct Case {
    const char* field;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"medFilial", "9", "Filial de origem não cadastrada."},
      {"medTipoConta", "1", "Tipo de conta do tipo empréstimo não cadastrado."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    QLineEdit* e = edit(c.field);
    QTest::mouseClick(e, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return e->hasFocus(); }));
    const auto shown = answers.messages().size();
    answers.clickButton("OK");
    typeAndTab(c.field, c.typed);
    ASSERT_TRUE(waitFor([&] { return answers.messages().size() == shown + 1; }));
    EXPECT_EQ(answers.messages().back(), c.message);
    EXPECT_TRUE(waitFor([&] { return e->hasFocus(); }));
    EXPECT_EQ(f.activeControl()->name(), c.field);
    // Typed over with a good code, it goes on.
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text().trimmed(), "");
    typeAndTab(c.field, std::string(c.field) == "medFilial" ? "1" : "11");
    EXPECT_EQ(answers.messages().size(), shown + 1);
    EXPECT_FALSE(e->hasFocus());
  }
  EXPECT_EQ(edit("edtNmfilial")->text(), "Matriz São Paulo");
  EXPECT_EQ(edit("edtDsTipoConta")->text(), "Leasing financeiro");
}

}  // namespace
