// What the window tells the operator: the status bar's company, contract count and filter (an
// empty list names the filter command), figures' titles over their figures, names cut by a
// column and the status lights explained in tips, the bank account fields labelled.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <ctime>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;

class Orientation : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    cancelEdit(open(), answers);
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  QString status() { return application().window().statusText(); }
  ModalAnswers answers;
};

TEST_F(Orientation, TheStatusBarNamesTheCompanyTheContractsAndTheFilter) {
  desktop::EmprestimoView& v = open();
  const pag16000::TfrmEmprestimo& f = v.form();
  EXPECT_TRUE(status().startsWith("Informe a empresa")) << status().toStdString();
  chooseCompany(v);
  const int n = f.cdsEmpLeasing.recordCount();
  ASSERT_GT(n, 0);
  const QString today = QString::fromStdString(
      application().embedded()->processingDate(application().login().filiProc).br());
  EXPECT_TRUE(status().contains(QStringLiteral("Empresa 01 - %1")
                                    .arg(QString::fromStdString(f.edtNmempresa.text()).trimmed())))
      << status().toStdString();
  EXPECT_TRUE(status().contains(
      (n == 1 ? QStringLiteral("1 contrato") : QStringLiteral("%1 contratos").arg(n)) + " de " +
      today))
      << status().toStdString();
  // Widened: the count and the filter's text follow.
  listAll(v, answers);
  EXPECT_TRUE(status().contains(
      QStringLiteral("%1 contratos de 01/01/2020 a 31/12/2030").arg(f.cdsEmpLeasing.recordCount())))
      << status().toStdString();
}

TEST_F(Orientation, AnEmptyListSaysSoAndNamesTheFilterCommand) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v, "2");
  ASSERT_EQ(v.form().cdsEmpLeasing.recordCount(), 0);
  EXPECT_TRUE(status().contains("Nenhum contrato de ") &&
              status().contains(": use Filtrar (Ctrl+L) para escolher outros"))
      << status().toStdString();
}

TEST_F(Orientation, TitlesTipsAndLabels) {
  desktop::EmprestimoView& v = open();
  const pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  QAbstractItemModel* m = lista->model();
  // Figures' titles on the right, like the figures; texts' titles on the left.
  for (const char* field : {"VRTOTALEMP", "QTPARCELAEMP", "VRMOVIDEBI"}) {
    const int c = column(lista, f, "dbgPadrao", field);
    EXPECT_TRUE(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight)
        << field;
  }
  const int nome = column(lista, f, "dbgPadrao", "NMRAZSOCFORN");
  EXPECT_TRUE(m->headerData(nome, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignLeft);
  // A name shows whole in its tip, however narrow the column.
  for (int r = 0; r < m->rowCount(); ++r)
    EXPECT_EQ(m->index(r, nome).data(Qt::ToolTipRole), m->index(r, nome).data());

  // A contract's accounts: each light says what its colour means.
  doubleClickCell(lista, 0, nome);
  auto* contas = w<QTableView>(v, "dbgContas");
  ASSERT_GT(contas->model()->rowCount(), 0);
  const int status = column(contas, f, "dbgContas", "IDSTATPAG");
  for (int r = 0; r < contas->model()->rowCount(); ++r) {
    const QString tip = contas->model()->index(r, status).data(Qt::ToolTipRole).toString();
    const QString light = contas->model()->index(r, status).data(desktop::kPictureRole).toString();
    EXPECT_EQ(tip, desktop::pictureMeaning(light.toStdString())) << r;
    EXPECT_FALSE(tip.isEmpty()) << r;
  }
  // And so do the lights of the legend.
  for (const char* name : {"imgAmarelo", "imgVermelho", "imgCinza"})
    EXPECT_FALSE(w<QLabel>(v, name)->toolTip().isEmpty()) << name;

  // The bank, agency and account of each bank movement have their labels.
  for (const char* group : {"grbCredito", "grbDebito"}) {
    QStringList labels;
    for (QLabel* l : w<QGroupBox>(v, group)->findChildren<QLabel*>()) labels << l->text();
    for (const char* want : {"Banco", "Agência", "Conta"})
      EXPECT_TRUE(labels.contains(QString::fromUtf8(want))) << group << " " << want;
  }
}

TEST_F(Orientation, FindOffersTheFieldsByTheirLabelsAndShowsTheMatch) {
  desktop::EmprestimoView& v = open();
  const pag16000::TfrmEmprestimo& f = v.form();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");
  const int nome = column(lista, f, "dbgPadrao", "NMRAZSOCFORN");
  const int last = lista->model()->rowCount() - 1;
  const QString wanted = lista->model()->index(last, nome).data().toString();
  QStringList fields;
  QString chosen;
  bool matchShown = false;
  int matchColumn = -1;
  answers.then([&](QWidget& dialog) {
    auto* field = dialog.findChild<QComboBox*>("aux_field");
    for (int i = 0; i < field->count(); ++i) fields << field->itemText(i);
    chosen = field->currentText();
    QTest::keyClicks(dialog.findChild<QLineEdit*>("aux_text"), wanted.left(8).toLower());
    auto* rows = dialog.findChild<QTableWidget*>("aux_rows");
    matchColumn = rows->currentColumn();
    const QRect cell = rows->visualItemRect(rows->currentItem());
    matchShown = rows->viewport()->rect().contains(cell.center());
    dialog.findChild<QDialogButtonBox*>("aux_buttons")->button(QDialogButtonBox::Ok)->click();
  });
  QTest::mouseClick(w<QToolButton>(v, "sbtProcurar"), Qt::LeftButton);
  EXPECT_EQ(answers.pending(), 0u);
  // Labels, not the database's names; the supplier first, as operators look for one.
  EXPECT_TRUE(fields.contains("Fornecedor")) << fields.join(",").toStdString();
  for (const QString& name : fields)
    EXPECT_FALSE(QRegularExpression("^[A-Z]{5,}$").match(name).hasMatch()) << name.toStdString();
  EXPECT_EQ(chosen, "Fornecedor");
  EXPECT_TRUE(matchShown);
  EXPECT_EQ(matchColumn, static_cast<int>(fields.indexOf("Fornecedor")));
  // The list went to the contract found (the first of that supplier).
  EXPECT_EQ(lista->model()->index(lista->currentIndex().row(), nome).data().toString(), wanted);
}

}  // namespace
