// Every input of the contract's header and of the "Crédito" page says what it takes in its tip,
// and the fields' colours have a legend: under each coloured field's tip, in the status bar the
// first time coloured fields come up (once), and in the help.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/binder.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/help/help_window.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/main_window.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;

class FieldTips : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  static QString tipOf(desktop::EmprestimoView& v, const char* name) {
    auto* widget = v.findChild<QWidget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget ? widget->toolTip() : QString();
  }
  ModalAnswers answers;
};

TEST_F(FieldTips, EveryHeaderAndCreditInputSaysWhatItTakes) {
  desktop::EmprestimoView& v = open();
  // What each tip must name: the form of the value, or that F4 lists the choices.
  const std::pair<const char*, const char*> inputs[] = {
      {"medFilial", "F4"},
      {"medInscForn", "CNPJ ou CPF"},
      {"medTipoOper", "F4"},
      {"medDocumento", "algarismos"},
      {"edtSerie", "F4"},
      {"DtPrimVen", "(dd/mm/aaaa)"},
      {"dbeQuant", "parcelas"},
      {"depDtContrato", "Data do contrato (dd/mm/aaaa)"},
      {"medTipoConta", "F4"},
      {"cbbTpConta", "Real"},
      {"nedVrTotal", "1.234,56"},
      {"medTipoGarantia", "pode ficar vazio"},
      {"cbbAmortiza", "PRICE"},
      {"nedVrTotAjust", "1.234,56"},
      {"nedVRTXJUROSEMP", "% ao mês"},
      {"dbeCdTpAjuste", "F4"},
      {"dbeTpBaixa", "F4"},
      {"dbrObs", "100 caracteres"},
      {"chbCreditoConta", "crédito"},
      {"chbDebitoIOF", "IOF"},
      {"medCdRedu", "F4"},
      {"depDataMov", "(dd/mm/aaaa)"},
      {"medTpLanc", "F4"},
      {"edtDocumento", "pode ficar vazio"},
      {"edtDsLancamento", "40 caracteres"},
      {"nedValorCre", "empréstimo"},
      {"dbeCdCCor", "F4"},
      {"depDataMovDeb", "(dd/mm/aaaa)"},
      {"medTpLancDeb", "F4"},
      {"dbeDocDeb", "pode ficar vazio"},
      {"dbeDsLancDeb", "40 caracteres"},
      {"nedValorDeb", "1.234,56"},
  };
  for (auto [name, names] : inputs)
    EXPECT_TRUE(tipOf(v, name).contains(QString::fromUtf8(names)))
        << name << ": " << tipOf(v, name).toStdString();

  // And no input there is left without one: a field added later gets its tip too.
  for (const char* area : {"panInfoEmp", "tshCredito"}) {
    auto* box = v.findChild<QWidget*>(area);
    ASSERT_NE(box, nullptr) << area;
    for (QWidget* input : box->findChildren<QWidget*>()) {
      auto* line = qobject_cast<QLineEdit*>(input);
      // A read-only companion (a name beside its code) shows its text as its tip instead.
      if (line && line->isReadOnly() && line->focusPolicy() == Qt::NoFocus) continue;
      if (!line && !qobject_cast<QPlainTextEdit*>(input) && !qobject_cast<QComboBox*>(input) &&
          !qobject_cast<QCheckBox*>(input))
        continue;
      if (input->objectName().startsWith("qt_")) continue;
      EXPECT_FALSE(input->toolTip().isEmpty()) << input->objectName().toStdString();
    }
  }
}

TEST_F(FieldTips, TheColoursHaveALegendShownOnceInTheStatusBarAndInEachFieldsTip) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  QStatusBar* bar = application().window().statusBar();
  chooseCompany(v);
  // The list: no coloured input in sight yet, so no legend.
  EXPECT_NE(bar->currentMessage(), desktop::colourLegend());

  // Enter on a contract: its header in grey, shown and not typed into.
  QTest::keyClick(w<QTableView>(v, "dbgPadrao"), Qt::Key_Return);
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(bar->currentMessage(), desktop::colourLegend());
  EXPECT_TRUE(tipOf(v, "depDtContrato").endsWith("\nCinza: fechado, só para consulta."))
      << tipOf(v, "depDtContrato").toStdString();
  EXPECT_TRUE(tipOf(v, "medTipoGarantia").endsWith("\nAzul: opcional."))
      << tipOf(v, "medTipoGarantia").toStdString();

  // Ctrl+I: the required fields turn yellow and say so; the legend does not come again.
  bar->clearMessage();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  EXPECT_TRUE(tipOf(v, "depDtContrato")
                  .startsWith("Data do contrato (dd/mm/aaaa)\nAmarelo: preenchimento obrigatório."))
      << tipOf(v, "depDtContrato").toStdString();
  EXPECT_NE(bar->currentMessage(), desktop::colourLegend());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_NE(bar->currentMessage(), desktop::colourLegend());

  // The help tells of the colours too.
  const QString help = desktop::HelpWindow::text();
  for (const char* colour : {"amarelo", "azul", "branco", "cinza"})
    EXPECT_TRUE(help.contains(QString::fromUtf8(colour))) << colour;
}

}  // namespace
