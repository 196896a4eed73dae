// The contract statement and the contract list as printed: rendered once, to PDF here, and read
// back as text with pdftotext, page by page: the title and the table's column titles on every
// page, the footer's "página x de y", and the totals the screen shows. Then the printing commands
// of the window: with no printer installed the print preview still opens, on a printer that
// writes PDF, and the printer set-up opens.

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/forms/contract_summary.hpp"
#include "desktop/forms/print_documents.hpp"
#include "desktop/forms/views.hpp"
#include "operator_window.hpp"
#include "toolkit/data/format.hpp"

namespace {

using desktoptest::ModalAnswers;

// The text of each page of a PDF (pdftotext puts a form feed after every page).
QStringList pdfPages(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-layout", path, "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

QString money(double v) {
  return QString::fromStdString(toolkit::formatNumber(v, "#,##0.00"));
}

class PrintedDocuments : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // The document written as PDF, and kept under PAG_PRINT_SAMPLES when that names a folder (to
  // look at its pages).
  QStringList written(const desktop::PrintedDocument& doc, const char* name) {
    const QString path = QString::fromStdString((out.path() / name).string());
    QString error;
    EXPECT_TRUE(desktop::writeDocumentPdf(doc, path, &error)) << error.toStdString();
    if (const char* keep = std::getenv("PAG_PRINT_SAMPLES"); keep && *keep)
      std::filesystem::copy_file(path.toStdString(), std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);
    return pdfPages(path);
  }
  // Every page: the table's titles at its top and "página i de n" in its footer.
  static void everyPageHasTitlesAndFooter(const QStringList& pages, const QStringList& titles) {
    for (int i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(i + 1);
      for (const QString& t : titles) EXPECT_TRUE(pages[i].contains(t)) << t.toStdString();
      EXPECT_TRUE(pages[i].contains(QString("página %1 de %2").arg(i + 1).arg(pages.size())));
      EXPECT_TRUE(pages[i].contains("Emitido em ")) << pages[i].toStdString();
    }
  }

  ModalAnswers answers;
  desktoptest::TempDir out;
};

TEST_F(PrintedDocuments, TheStatementOfThreeAndOf359AccountsOnEveryPage) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  includeWithAccounts(v);
  pag16000::TfrmEmprestimo& f = v.form();
  const QStringList titles{"Conta", "Parcela",      "Vencimento", "Valor",
                           "Juros", "Valor Boleto", "Situação"};

  QStringList pages =
      written(desktop::statementDocument(pag16000::ExtratoContrato(f)), "extrato-3-contas.pdf");
  ASSERT_EQ(pages.size(), 1);
  everyPageHasTitlesAndFooter(pages, titles);
  EXPECT_TRUE(pages[0].contains("Extrato de Empréstimo/Leasing"));
  EXPECT_TRUE(pages[0].contains("Em aberto"));
  // The totals row carries the sums of the screen's totals line.
  const pag16000::AccountTotals t = pag16000::TotaisContas(f);
  const QString totals = pages[0].section("Total", -1);
  for (double sum : {t.value, t.interest, t.net})
    EXPECT_TRUE(totals.contains(money(sum))) << money(sum).toStdString();
  EXPECT_TRUE(pages[0].contains("3.000,00"));

  // The same contract in 359 installments: many pages, each with its titles and footer, the
  // totals at the end.
  // 35.900,00 with 3.590,00 of interest: 100,00 and 10,00 on every account.
  for (auto [field, text] :
       {std::pair{"dbeQuant", "359"}, {"nedVrTotal", "35900"}, {"nedVrTotAjust", "3590"}}) {
    auto* edit = w<QLineEdit>(v, field);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  QTest::mouseClick(w<QTableView>(v, "dbgContas")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(f.cdsContasFormulario.recordCount(), 359);
  pages =
      written(desktop::statementDocument(pag16000::ExtratoContrato(f)), "extrato-359-contas.pdf");
  ASSERT_GT(pages.size(), 5);
  everyPageHasTitlesAndFooter(pages, titles);
  EXPECT_TRUE(pages.last().contains("359 contas"));
  EXPECT_TRUE(pages.last().contains("35.900,00"));
  const pag16000::AccountTotals t359 = pag16000::TotaisContas(f);
  for (double sum : {t359.value, t359.interest, t359.net})
    EXPECT_TRUE(pages.last().contains(money(sum))) << money(sum).toStdString();
  // Every account is printed once.
  int rows = 0;
  for (const QString& p : pages) rows += p.count("Em aberto") + p.count("Vencida");
  EXPECT_EQ(rows, 359);
  cancelEdit(v, answers);
}

TEST_F(PrintedDocuments, TheListWithItsCriteriaCountAndTotals) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  listAll(v, answers);
  pag16000::TfrmEmprestimo& f = v.form();
  const pag16000::Listagem l = pag16000::ListagemContratos(f);
  ASSERT_GT(l.linhas.size(), 10u);
  QStringList titles;
  for (const auto& c : l.colunas) titles << QString::fromStdString(c.titulo).section(' ', 0, 0);
  const QStringList pages =
      written(desktop::listDocument(l, "de 01/01/2020 a 31/12/2030"), "listagem.pdf");
  ASSERT_GE(pages.size(), 1);
  everyPageHasTitlesAndFooter(pages, titles);
  EXPECT_TRUE(pages[0].contains("Listagem de Empréstimos/Leasing"));
  EXPECT_TRUE(pages[0].contains("de 01/01/2020 a 31/12/2030"));
  const pag16000::ListTotals t = pag16000::TotaisLista(f.cdsEmpLeasing);
  EXPECT_TRUE(pages.last().contains(QString("%1 contratos").arg(t.contracts)));
  EXPECT_TRUE(pages.last().contains("Vr. Empréstimo " + money(t.loan)));
  EXPECT_TRUE(pages.last().contains("IOF " + money(t.iof)));
}

TEST_F(PrintedDocuments, TheListPrintsThePaymentsAheadAsTheProjectionWindowShowsThem) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  listAll(v, answers);
  auto* lista = w<QTableView>(v, "dbgPadrao");

  // The month table of the projection window, every cell as shown.
  QList<QStringList> shown;
  answers.then([&](QWidget& dialog) {
    auto* months = dialog.findChild<QTableWidget*>("aux_gradeProjecao");
    ASSERT_NE(months, nullptr);
    for (int r = 0; r < months->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < months->columnCount(); ++c)
        cells << (months->item(r, c) ? months->item(r, c)->text() : QString());
      shown << cells;
    }
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  QTest::keyClick(lista, Qt::Key_J, Qt::ControlModifier);
  ASSERT_EQ(answers.pending(), 0u) << "the projection window never came";
  ASSERT_EQ(shown.size(), 25);
  ASSERT_EQ(shown.last().first(), "Total");
  ASSERT_NE(shown.last().at(1), "0") << "the demo list has no account ahead";

  // What "Listagem" prints: the list, then on a page of its own the chart and the same table.
  const QStringList pages = written(v.summary().printedList(), "listagem-projecao.pdf");
  ASSERT_GE(pages.size(), 2);
  int first = 0;
  while (first < pages.size() && !pages[first].contains("Projeção de pagamentos")) ++first;
  ASSERT_LT(first, pages.size()) << "no projection printed";
  ASSERT_GT(first, 0);
  const pag16000::ListTotals t = pag16000::TotaisLista(v.form().cdsEmpLeasing);
  EXPECT_TRUE(pages[first - 1].contains(QString("%1 contratos").arg(t.contracts)));
  EXPECT_FALSE(pages[first].contains(QString("%1 contratos").arg(t.contracts)));
  const QString projection = QStringList(pages.mid(first)).join('\n');
  for (const QStringList& row : shown) {
    QStringList cells;
    for (const QString& c : row) cells << QRegularExpression::escape(c);
    const QRegularExpression line("(^|\\s)" + cells.join("\\s+") + "(\\s|$)",
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(projection).hasMatch()) << row.join(" | ").toStdString();
  }
  // The chart goes as a picture.
  QProcess images;
  images.start("pdfimages",
               {"-list", QString::fromStdString((out.path() / "listagem-projecao.pdf").string())});
  ASSERT_TRUE(images.waitForFinished(30000));
  // A title, a rule, then one line per picture.
  EXPECT_GE(QString::fromUtf8(images.readAllStandardOutput()).trimmed().split('\n').size(), 3);
}

TEST_F(PrintedDocuments, PrintAndPrinterSetUpOpenWithoutAPrinter) {
  desktop::EmprestimoView& v = open();
  chooseCompany(v);
  pag16000::TfrmEmprestimo& f = v.form();
  // The list is there: "Listagem" and the set-up are on; a statement needs accounts.
  EXPECT_TRUE(f.mnuListagem.enabled());
  EXPECT_TRUE(f.mnuConfigImpressora.enabled());
  EXPECT_EQ(v.summary().printer().outputFormat(), QPrinter::PdfFormat);

  QStringList opened;
  const auto closeIt = [&opened](QWidget& w) {
    opened << w.objectName();
    if (auto* d = qobject_cast<QDialog*>(&w)) d->reject();
  };
  answers.then(closeIt);
  f.chooseMenu(f.mnuListagem);
  answers.then(closeIt);
  f.chooseMenu(f.mnuConfigImpressora);
  includeWithAccounts(v);
  auto* imprimir = w<QToolButton>(v, "sbtImprimir");
  ASSERT_TRUE(imprimir->isEnabled());
  answers.then(closeIt);
  QTest::mouseClick(imprimir, Qt::LeftButton);
  EXPECT_EQ(opened, (QStringList{"aux_previewImpressao", "aux_configurarImpressora",
                                 "aux_previewImpressao"}));
  EXPECT_EQ(answers.pending(), 0u);
  cancelEdit(v, answers);
}

}  // namespace
