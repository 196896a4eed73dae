/*
 * Keeps the figures under the contract list and the accounts grid up to date, and serves the
 * window's menus, PDF export and printing. Row signals from either grid's model pass through
 * watchRows and scheduleRefresh to refresh, which rewrites the labels from the form's datasets and
 * fields. Statement, list and printer set-up share one lazily made printer, while the PDF goes
 * straight to a file. The object is a child of the window but its destructor still calls the form,
 * so the form has to outlive it. Grids and their models must be in place before it is built.
 */
#include "desktop/forms/contract_summary.hpp"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QTimer>
#include <map>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/dialogs/file_dialog.hpp"
#include "desktop/forms/grid_export.hpp"
#include "desktop/forms/print_documents.hpp"
#include "desktop/forms/projection_chart.hpp"
#include "toolkit/data/format.hpp"

namespace desktop {
namespace {

QString money(double v) {
  return QString::fromStdString(toolkit::formatNumber(v, "#,##0.00"));
}

// A label put right under a grid, in the grid's own layout cell row, spanning its columns.
QLabel* footerUnder(QTableView& grid, const char* name) {
  // The grid's parent owns the label, so it lives as long as the grid's surroundings; without a
  // grid layout it is returned unplaced, and refresh can still write to it.
  auto* label = new QLabel(grid.parentWidget());
  label->setObjectName(name);
  label->setTextFormat(Qt::RichText);
  auto* layout = qobject_cast<QGridLayout*>(grid.parentWidget()->layout());
  if (!layout) return label;
  int row = 0, column = 0, rows = 1, columns = 1;
  // The row span counts: a grid at row 2 spanning 3 rows gets its label in row 5, as wide as the
  // grid.
  layout->getItemPosition(layout->indexOf(&grid), &row, &column, &rows, &columns);
  layout->addWidget(label, row + rows, column, 1, columns);
  return label;
}

// "Valor 1.000,00 = 1.000,00": a sum and what it must equal, in red with "≠" when they differ.
QString comparison(const char* what, double sum, double expected, bool differs) {
  // The caller decides `differs`; it is not taken from the printed text, where two sums less than
  // a cent apart can look the same. The text is escaped before the span goes around it, because
  // the label reads rich text and the span has to remain markup.
  const QString text =
      QString("%1 %2 %3 %4").arg(what, money(sum), differs ? "≠" : "=", money(expected));
  return differs ? "<span style='color:#b00000'><b>" + text.toHtmlEscaped() + "</b></span>"
                 : text.toHtmlEscaped();
}

// A grid that is absent or has no model yet is skipped, and a model set later is not followed. The
// summary is the context of the connections, so they end with it.
void watchRows(QTableView* grid, ContractSummary* summary, const std::function<void()>& refresh) {
  if (!grid || !grid->model()) return;
  QAbstractItemModel* m = grid->model();
  QObject::connect(m, &QAbstractItemModel::modelReset, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::dataChanged, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::rowsInserted, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::rowsRemoved, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::layoutChanged, summary, refresh);
}

// Default tip of the cost label; refresh puts it back whenever there is no reason to give for a
// lacking cost.
const char* const kCostTip =
    "Custo efetivo total: a taxa anual que iguala o crédito do empréstimo, menos o IOF, "
    "às contas a pagar, cada uma descontada pelos dias até o vencimento sobre 365.";

// Why the statement cannot be written.
constexpr const char* kNoAccounts = "O contrato mostrado não tem contas geradas.";

// An inactive dataset counts as having no accounts, and its rows are not asked for. The statement,
// its menu entries and the effective cost all depend on this test.
bool hasAccounts(const pag16000::TfrmEmprestimo& f) {
  return f.cdsContasFormulario.active() && f.cdsContasFormulario.displayRowCount() > 0;
}

}  // namespace

// Either grid may be missing: its label then stays null, which refresh checks. The labels come
// before the watchers and the first refresh, since both lead to code that writes to them.
ContractSummary::ContractSummary(pag16000::TfrmEmprestimo& form, QMainWindow& view)
    : QObject(&view), form_(form), view_(view) {
  auto* list = view.findChild<QTableView*>("dbgPadrao");
  auto* accounts = view.findChild<QTableView*>("dbgContas");
  if (list) listTotals_ = footerUnder(*list, "aux_totaisLista");
  if (accounts) {
    // The sums on the left, the effective cost on the right, under the accounts.
    auto* row = new QWidget(accounts->parentWidget());
    row->setObjectName("aux_rodapeContas");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    accountTotals_ = new QLabel(row);
    accountTotals_->setObjectName("aux_totaisContas");
    accountTotals_->setTextFormat(Qt::RichText);
    accountTotals_->setWordWrap(true);
    accountTotals_->setToolTip(
        "Somas das contas: valores = valor do empréstimo; ajustes = total de juros; "
        "valores dos boletos = empréstimo + juros. Em vermelho, com ≠, quando diferem.");
    effectiveCost_ = new QLabel(row);
    effectiveCost_->setObjectName("aux_cet");
    effectiveCost_->setToolTip(kCostTip);
    // The stretch of 1 gives the sums the spare width and leaves the cost at its own size on the
    // right.
    line->addWidget(accountTotals_, 1);
    line->addWidget(effectiveCost_);
    if (auto* layout = qobject_cast<QGridLayout*>(accounts->parentWidget()->layout())) {
      int r = 0, c = 0, rs = 1, cs = 1;
      layout->getItemPosition(layout->indexOf(accounts), &r, &c, &rs, &cs);
      layout->addWidget(row, r + rs, c, 1, cs);
    }
  }

  const auto refreshSoon = [this] { scheduleRefresh(); };
  watchRows(list, this, refreshSoon);
  watchRows(accounts, this, refreshSoon);

  // Every grid offers its rows; the accounts grid also the contract's statement.
  // The CSV a grid proposes is named after what it lists, not after the control.
  const auto stem = [](const QTableView& grid) {
    static const std::map<QString, QString> names{{"dbgPadrao", "contratos"},
                                                  {"dbgContas", "contas"},
                                                  {"dbgParcelas", "parcelas"},
                                                  {"dbgAjustes", "ajustes"}};
    auto it = names.find(grid.objectName());
    // A grid without an entry proposes its object name.
    return it == names.end() ? grid.objectName() : it->second;
  };
  for (QTableView* grid : view.findChildren<QTableView*>()) {
    if (grid == accounts) {
      // The entry's state is read from the accounts when this callback runs, not when the window
      // is built.
      installGridMenu(*grid, stem(*grid), [this](QMenu& menu) {
        menu.addSeparator();
        QAction* pdf = menu.addAction("Salvar extrato em PDF…", [this] { saveStatement(); });
        pdf->setEnabled(hasAccounts(form_));
        if (!pdf->isEnabled()) pdf->setToolTip(kNoAccounts);
      });
    } else if (grid == list) {
      // Copied or exported whole: the rest of a list still arriving first.
      installGridMenu(*grid, stem(*grid), [this](QMenu&) { form_.EsperaLista(); });
    } else {
      installGridMenu(*grid, stem(*grid));
    }
  }
  // The form calls back here for its three print commands. The lambda holds `this`, so the entry
  // has to be cleared before this object is gone.
  form.SetPrintEntry([this](pag16000::TfrmEmprestimo::Impressao what) {
    switch (what) {
      case pag16000::TfrmEmprestimo::Impressao::Extrato:
        printStatement();
        break;
      case pag16000::TfrmEmprestimo::Impressao::Listagem:
        printList();
        break;
      case pag16000::TfrmEmprestimo::Impressao::Impressora:
        setUpPrinter();
        break;
    }
  });
  if (auto* reports = view.findChild<QMenu*>("mnuRelatorios")) {
    // The toolbar's "Imprimir" in the menu too, as the same command.
    QAction* print = new QAction("&Imprimir extrato…", reports);
    print->setObjectName("aux_imprimirExtrato");
    // value(0) yields null for an empty menu, and insertAction then appends, so the entry comes
    // first either way.
    reports->insertAction(reports->actions().value(0), print);
    // Clicking the form's own button keeps one path for the toolbar and the menu.
    connect(print, &QAction::triggered, this, [this] { form_.click(form_.sbtImprimir); });
    // State and reason are read each time the menu opens, so no signal from the button is needed.
    // An empty text wipes the reason left by an earlier opening.
    connect(reports, &QMenu::aboutToShow, print, [this, print] {
      // As the toolbar's button: on or off, and why.
      print->setEnabled(form_.sbtImprimir.enabled());
      const QString why = form_.sbtImprimir.enabled()
                              ? QString()
                              : QString::fromStdString(form_.sbtImprimir.disabledHint());
      print->setToolTip(why);
      print->setStatusTip(why);
    });
    QAction* pdf = new QAction("Salvar extrato em PDF…", reports);
    pdf->setObjectName("aux_extratoPdf");
    reports->addSeparator();
    reports->addAction(pdf);
    connect(pdf, &QAction::triggered, this, [this] { saveStatement(); });
    connect(reports, &QMenu::aboutToShow, pdf, [this, pdf] {
      pdf->setEnabled(hasAccounts(form_));
      const QString why = pdf->isEnabled() ? QString() : QString(kNoAccounts);
      pdf->setToolTip(why);
      pdf->setStatusTip(why);
    });
    // The menu may have been disabled before; it holds commands now, so both it and its title
    // entry are turned on.
    reports->setEnabled(true);
    if (QAction* menuAction = reports->menuAction()) menuAction->setEnabled(true);
  }
  // Called directly so that the labels have text before any model signal arrives.
  refresh();
}

void ContractSummary::scheduleRefresh() {
  // Several model signals come from one change: one refresh once they are all in.
  if (pending_) return;
  // The timer of 0 ms fires once control is back in the event loop. The flag is cleared before
  // refresh, so a change signalled during the refresh queues another one instead of being lost.
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    refresh();
  });
}

void ContractSummary::refresh() {
  if (listTotals_ && form_.ListaCarregando()) {
    // The totals are of the whole list: told once it has landed.
    listTotals_->setText(QStringLiteral("Totais ao fim da carga da lista…"));
    // Polls while the list loads: after 200 ms the flag is cleared and a refresh scheduled, which
    // lands here again if loading goes on. The flag keeps row signals arriving meanwhile from
    // starting further timers.
    if (!totalsLater_) {
      totalsLater_ = true;
      QTimer::singleShot(200, this, [this] {
        totalsLater_ = false;
        scheduleRefresh();
      });
    }
  } else if (listTotals_) {
    const pag16000::ListTotals t = pag16000::TotaisLista(form_.cdsEmpLeasing);
    listTotals_->setText(QString("%1 %2 · Vr. Empréstimo %3 · Juros %4 · IOF %5")
                             .arg(t.contracts)
                             .arg(t.contracts == 1 ? "contrato" : "contratos")
                             .arg(money(t.loan), money(t.interest), money(t.iof))
                             .toHtmlEscaped());
  }
  if (accountTotals_) {
    // Three cases, in this order: no accounts, due dates deleted, and the full set. Deletions must
    // be tested before the comparisons: with 2 of 12 accounts of 100,00 deleted, 1.000,00 against
    // 1.200,00 is expected and should not turn red.
    const pag16000::AccountTotals t = pag16000::TotaisContas(form_);
    if (t.accounts == 0) {
      accountTotals_->setText("Nenhuma conta.");
    } else if (t.removed > 0) {
      // Due dates deleted: the accounts are what remains payable of the loan as contracted.
      accountTotals_->setText(QString("A pagar %1 de %2 contratados (%3) · Juros %4 · Líquido %5")
                                  .arg(money(t.value), money(t.loan),
                                       QString::fromStdString(pag16000::TextoExcluidos(t)),
                                       money(t.interest), money(t.net))
                                  .toHtmlEscaped());
    } else {
      // The third part has two forms. A rounding of 0,02 gives the plain note as long as
      // netDiffers() is false; once it is true the red comparison appears, rounding or not.
      accountTotals_->setText(
          comparison("Valor", t.value, t.loan, t.valueDiffers()) + " · " +
          comparison("Juros", t.interest, t.totalInterest, t.interestDiffers()) + " · " +
          (t.rounding != 0 && !t.netDiffers()
               // The constant installment's remainder is a plain note, not a difference.
               ? QString("Líquido %1 = %2 + %3")
                     .arg(money(t.net), money(t.loanPlusInterest),
                          QString::fromStdString(pag16000::TextoArredondamento(t)))
                     .toHtmlEscaped()
               : comparison("Líquido", t.net, t.loanPlusInterest, t.netDiffers())));
    }
  }
  if (effectiveCost_) {
    QString cost;
    if (hasAccounts(form_)) {
      cost = QString::fromStdString(pag16000::TextoCustoEfetivo(pag16000::CustoEfetivo(form_)));
      // Under "Outros" the rate field holds the interest over the whole term, not a monthly
      // rate: named for what it is, beside the monthly cost.
      if (form_.cbbAmortiza.itemIndex() <= 0 && form_.nedVRTXJUROSEMP.value() > 0)
        cost += " · juros no período: " +
                QString::fromStdString(
                    toolkit::formatNumber(form_.nedVRTXJUROSEMP.value(), "#,##0.00")) +
                " %";
    }
    effectiveCost_->setText(cost);
    // A reason for having no cost replaces the explanation of the figure. Without accounts the
    // label is empty and keeps the usual tip.
    const std::string why = hasAccounts(form_) ? pag16000::MotivoSemCusto(form_) : std::string();
    effectiveCost_->setToolTip(why.empty() ? kCostTip : QString::fromStdString(why));
  }
}

void ContractSummary::saveStatement() {
  // Checked again here because the method is public and can be called without passing through the
  // menu entries that are disabled in this case.
  if (!hasAccounts(form_)) return;
  // Just the document number is trimmed: " 0123 " proposes "extrato-0123.pdf".
  const QString suggested =
      "extrato-" + QString::fromStdString(form_.medDocumento.text()).trimmed() + ".pdf";
  const QString path =
      askFileToSave(&view_, "Salvar extrato em PDF", suggested, "Documento PDF (*.pdf)");
  // An empty path means that no file was chosen, which ends the command without a message.
  if (path.isEmpty()) return;
  QString error;
  if (!writeDocumentPdf(statementDocument(pag16000::ExtratoContrato(form_)), path, &error))
    QMessageBox::critical(&view_, "Salvar extrato em PDF",
                          "Não foi possível gravar " + path + ": " + error);
}

ContractSummary::~ContractSummary() {
  // The screen outlives its view: no print entry may point here any more.
  form_.SetPrintEntry({});
}

QPrinter& ContractSummary::printer() {
  // Made on first use and then kept. Whether a printer is installed is looked up at this moment
  // only, so one added later does not change the output format by itself.
  if (!printer_) {
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setPageSize(QPageSize(QPageSize::A4));
    // Left, top and right margins are 15 mm, the bottom one 12 mm.
    printer_->setPageMargins(QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter);
    // With no printer installed the printer writes PDF: the preview still opens, and its print
    // goes to a file.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
      printer_->setOutputFormat(QPrinter::PdfFormat);
      // The name is fixed, so a second print replaces the file of the first unless the name is
      // changed in between.
      printer_->setOutputFileName(QDir::home().filePath("pag16000.pdf"));
    }
  }
  return *printer_;
}

void ContractSummary::printStatement() {
  if (!hasAccounts(form_)) return;
  previewDocument(statementDocument(pag16000::ExtratoContrato(form_)), printer(), &view_);
}

// Takes the list as it stands and does not wait for one still loading: printList waits first, and
// another caller needing the whole list must do the same.
PrintedDocument ContractSummary::printedList() const {
  const pag16000::Projecao projection = listProjection(form_);
  return listDocument(pag16000::ListagemContratos(form_), criteria(), &projection);
}

void ContractSummary::printList() {
  form_.EsperaLista();
  previewDocument(printedList(), printer(), &view_);
}

// The dialog works on the shared printer itself, so accepted settings hold for later previews and
// a cancelled dialog leaves them as they were; the result of exec needs no check.
void ContractSummary::setUpPrinter() {
  QPageSetupDialog dialog(&printer(), &view_);
  dialog.setObjectName("aux_configurarImpressora");
  dialog.setWindowTitle("Configurar Impressora");
  dialog.exec();
}

}  // namespace desktop
