/*
 * Opens the payoff, payment projection and history windows of the contract screen. ContractTools
 * hangs its callbacks on the form's commands and adds the window's existing actions to the grids;
 * its destructor takes the callbacks back, so the form has to outlive it. The payoff window
 * computes again for each date asked, and its PDF uses the last result. The projection window
 * takes its figures once, on opening, and feeds chart, month table and account list from that
 * copy. There the row number ties the three together: bar index, table row and month index must
 * agree.
 */
#include "desktop/forms/contract_tools.hpp"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/dialogs/file_dialog.hpp"
#include "desktop/forms/contract_summary.hpp"
#include "desktop/forms/grid_export.hpp"
#include "desktop/forms/history_window.hpp"
#include "desktop/forms/print_documents.hpp"
#include "desktop/forms/projection_chart.hpp"
#include "toolkit/data/format.hpp"

namespace desktop {
namespace {

QString money(double v) {
  return QString::fromStdString(toolkit::formatNumber(v, "#,##0.00"));
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// --- Quitação -------------------------------------------------------------------------------

class PayoffDialog : public QDialog {
 public:
  // Ends with recompute, so the window opens already showing the payoff for the default date. The
  // field, labels and grid that recompute writes to must exist by then.
  PayoffDialog(pag16000::TfrmEmprestimo& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName("dlgQuitacao");
    setWindowTitle("Quitação");
    resize(760, 460);
    auto* layout = new QVBoxLayout(this);
    auto* contract = new QLabel(this);
    contract->setObjectName("aux_contratoQuitacao");
    const auto& emp = form.cdsEmpLeasing;
    contract->setText("Contrato " + q(emp.fieldByName("DOCUMENTO").asString()) + " — " +
                      q(emp.fieldByName("NMRAZSOCFORN").asString()));
    layout->addWidget(contract);

    auto* line = new QHBoxLayout;
    auto* label = new QLabel("Data da quitação:", this);
    date_ = new QLineEdit(this);
    date_->setObjectName("aux_dataQuitacao");
    // A 0 in the mask admits a digit without requiring it, so an incomplete date can still be
    // submitted; recompute is where it gets rejected.
    date_->setInputMask("00/00/0000;_");
    date_->setText(q(pag16000::DataQuitacaoPadrao().br()));
    date_->setMaximumWidth(110);
    label->setBuddy(date_);
    auto* compute = new QPushButton("&Calcular", this);
    compute->setObjectName("aux_calcularQuitacao");
    // Enter in the date field already recomputes through returnPressed; as an auto-default button
    // this one could be clicked by the same key.
    compute->setAutoDefault(false);
    rate_ = new QLabel(this);
    rate_->setObjectName("aux_taxaQuitacao");
    line->addWidget(label);
    line->addWidget(date_);
    line->addWidget(compute);
    line->addSpacing(16);
    line->addWidget(rate_, 1);
    layout->addLayout(line);

    grid_ = readOnlyGrid(
        this, "aux_gradeQuitacao",
        {"Conta", "Parc.", "Vencimento", "Valor", "Dias", "Desconto", "Valor presente"});
    installGridMenu(*grid_, "quitacao");
    layout->addWidget(grid_, 1);
    amount_ = new QLabel(this);
    amount_->setObjectName("aux_valorQuitacao");
    QFont big = amount_->font();
    big.setBold(true);
    // Relative to the label's own font: 10 points become 12.
    big.setPointSizeF(big.pointSizeF() * 1.2);
    amount_->setFont(big);
    layout->addWidget(amount_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role does not close the dialog, so a statement can be saved and another date
    // tried afterwards.
    auto* pdf =
        buttons->addButton("Salvar extrato com quitação em PDF…", QDialogButtonBox::ActionRole);
    pdf->setObjectName("aux_pdfQuitacao");
    pdf->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(compute, &QPushButton::clicked, this, [this] { recompute(); });
    connect(date_, &QLineEdit::returnPressed, this, [this] { recompute(); });
    connect(pdf, &QPushButton::clicked, this, [this] { savePdf(); });
    recompute();
  }

 private:
  void recompute() {
    // Grid and result are emptied before anything can fail. A bad date therefore leaves no old
    // rows on screen and nothing for savePdf to write.
    grid_->setRowCount(0);
    result_.reset();
    const std::optional<wire::Date> date = wire::Date::parseBr(date_->text().toStdString());
    if (!date) {
      rate_->clear();
      amount_->setText("Data inválida: " + date_->text() + ".");
      return;
    }
    // The result is kept as a member because savePdf needs it later; an empty one is reported as
    // no contract recorded.
    result_ = pag16000::QuitacaoContrato(form_, *date);
    if (!result_) {
      amount_->setText("Nenhum contrato gravado.");
      return;
    }
    rate_->setText("Taxa: " + q(result_->taxa));
    // One flag per column, in the order of the grid's titles: account, installment and due date
    // are text, the other four numeric. The cells added below must keep that order too.
    const std::vector<bool> numeric{false, false, false, true, true, true, true};
    for (const auto& l : result_->linhas)
      addGridRow(grid_,
                 {q(l.conta), q(l.parcela), q(l.vencimento), q(l.valor), q(l.dias), q(l.desconto),
                  q(l.presente)},
                 numeric);
    const auto& t = result_->total;
    // The total has the same fields as a line and goes in last; the final `true` sets it apart
    // from the lines above.
    addGridRow(grid_,
               {q(t.conta), q(t.parcela), q(t.vencimento), q(t.valor), q(t.dias), q(t.desconto),
                q(t.presente)},
               numeric, true);
    grid_->resizeColumnsToContents();
    // The date comes from the result, not from the field, so the sentence names the day that was
    // computed.
    amount_->setText("Valor para quitação em " + q(result_->data) + ": " + q(t.presente));
  }

  void savePdf() {
    // Without a valid result there is nothing to save.
    if (!result_) return;
    const QString suggested = "quitacao-" + q(form_.medDocumento.text()).trimmed() + ".pdf";
    const QString path =
        askFileToSave(this, "Salvar extrato com quitação", suggested, "Documento PDF (*.pdf)");
    if (path.isEmpty()) return;
    QString error;
    // Writes the payoff shown in the grid: a date typed but not yet calculated has no effect on
    // the PDF. The statement itself is built from the form at this moment.
    if (!writeDocumentPdf(statementDocument(pag16000::ExtratoContrato(form_), &*result_), path,
                          &error))
      QMessageBox::critical(this, "Salvar extrato com quitação",
                            "Não foi possível gravar " + path + ": " + error);
  }

  pag16000::TfrmEmprestimo& form_;
  QLineEdit* date_ = nullptr;
  QLabel* rate_ = nullptr;
  QLabel* amount_ = nullptr;
  QTableWidget* grid_ = nullptr;
  // Empty whenever the last computation gave no payoff; set again by recompute alone.
  std::optional<pag16000::Quitacao> result_;
};

// --- Projeção de pagamentos ------------------------------------------------------------------

class ProjectionDialog : public QDialog {
 public:
  // The projection is taken here and kept as a copy, so the open window does not follow later
  // changes in the form.
  ProjectionDialog(const pag16000::TfrmEmprestimo& form, QWidget* parent)
      : QDialog(parent), projection_(listProjection(form)) {
    setObjectName("dlgProjecao");
    setWindowTitle("Projeção de pagamentos");
    resize(980, 760);
    auto* layout = new QVBoxLayout(this);

    QChart* chart = projectionChart(projection_);
    // The view takes ownership of the chart; the local pointer stays usable below for connecting
    // the bars.
    chart_ = new QChartView(chart, this);
    chart_->setObjectName("aux_graficoProjecao");
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumHeight(300);
    layout->addWidget(chart_, 3);

    auto* overdue = new QLabel(this);
    overdue->setObjectName("aux_vencidasProjecao");
    overdue->setText(projectionOverdue(projection_));
    layout->addWidget(overdue);

    months_ = readOnlyGrid(this, "aux_gradeProjecao", projectionTitles());
    installGridMenu(*months_, "projecao");
    const std::vector<bool> numeric{false, true, true, true, true};
    const QList<QStringList> rows = projectionTable(projection_);
    // The last row is marked like the payoff's total: with 13 rows that is r = 12. The rows before
    // it must follow the order of projection_.meses, since showMonth uses the row as an index into
    // it.
    for (int r = 0; r < rows.size(); ++r)
      addGridRow(months_, rows[r], numeric, r + 1 == rows.size());
    months_->resizeColumnsToContents();
    layout->addWidget(months_, 2);

    monthTitle_ = new QLabel("Clique em um mês para ver as suas contas.", this);
    monthTitle_->setObjectName("aux_mesProjecao");
    layout->addWidget(monthTitle_);
    accounts_ = readOnlyGrid(
        this, "aux_contasMes",
        {"Documento", "Fornecedor", "Conta", "Parc.", "Vencimento", "Principal", "Juros", "Total"});
    installGridMenu(*accounts_, "contas-do-mes");
    layout->addWidget(accounts_, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* png = buttons->addButton("Salvar gráfico em PNG…", QDialogButtonBox::ActionRole);
    png->setObjectName("aux_pngProjecao");
    png->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(png, &QPushButton::clicked, this, [this] { savePng(); });
    // Connected after the table is filled, so adding rows does not call showMonth, and after the
    // label and grid it writes to exist. The signal also follows the keyboard, not just clicks.
    connect(months_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showMonth(row); });
    // A click on a bar selects the table row of the same index; that moves the current cell, and
    // showMonth runs through the connection above. The chart's months must therefore be in the
    // table's order.
    const auto clicked = [this](int index) { months_->selectRow(index); };
    // Every bar set of a stacked series is connected, so any segment of a month's bar leads to its
    // row.
    for (QAbstractSeries* series : chart->series())
      if (auto* bars = qobject_cast<QStackedBarSeries*>(series))
        for (QBarSet* set : bars->barSets()) connect(set, &QBarSet::clicked, this, clicked);
  }

 private:
  void showMonth(int row) {
    accounts_->setRowCount(0);
    // Row -1 means no current cell, and rows past the months, such as the total, have no accounts.
    // With 12 months, rows 0 to 11 list accounts and row 12 brings the prompt back.
    if (row < 0 || row >= static_cast<int>(projection_.meses.size())) {
      monthTitle_->setText("Clique em um mês para ver as suas contas.");
      return;
    }
    const auto& m = projection_.meses[static_cast<std::size_t>(row)];
    monthTitle_->setText(QString("Contas de %1: %2").arg(q(m.rotulo)).arg(m.contas.size()));
    const std::vector<bool> numeric{false, false, false, false, false, true, true, true};
    // The last column is added up here: principal 100,00 and interest 5,00 show 105,00.
    for (const auto& c : m.contas)
      addGridRow(accounts_,
                 {q(c.documento), q(c.fornecedor), q(c.conta), q(c.parcela), q(c.vencimento.br()),
                  money(c.principal), money(c.juros), money(c.principal + c.juros)},
                 numeric);
    accounts_->resizeColumnsToContents();
  }

  void savePng() {
    const QString path =
        askFileToSave(this, "Salvar gráfico em PNG", "projecao.png", "Imagem PNG (*.png)");
    if (path.isEmpty()) return;
    // The picture is the chart view as drawn on screen, so its size in pixels follows the
    // window's.
    if (!chart_->grab().save(path, "PNG"))
      QMessageBox::critical(this, "Salvar gráfico em PNG", "Não foi possível gravar " + path + ".");
  }

  pag16000::Projecao projection_;
  QChartView* chart_ = nullptr;
  QTableWidget* months_ = nullptr;
  QTableWidget* accounts_ = nullptr;
  QLabel* monthTitle_ = nullptr;
};

}  // namespace

// The callbacks capture `this` and stay on the form until the destructor removes them.
ContractTools::ContractTools(pag16000::TfrmEmprestimo& form, QMainWindow& view)
    : QObject(&view), form_(form), view_(view) {
  // The commands are the screen's (mnuQuitacao, mnuProjecao: menu, shortcut, hint); the list's
  // and the accounts' context menus offer them too.
  form.OnQuitacao = [this] { showPayoff(); };
  form.OnProjecao = [this] { showProjection(); };
  // The history asks the server from its window: it opens once the command's event has ended,
  // so that the window's own calls run (and report a refusal) through the form's entry point.
  form.OnHistorico = [this] {
    // With this object as context, the delayed opening is dropped if it is destroyed first.
    QTimer::singleShot(0, this, [this] { runHistoryDialog(form_, &view_); });
  };
  // Any of the three may be null when the window lacks it, hence the tests below. The grids get
  // the same action objects as the menu, so text, shortcut and enabled state stay shared.
  auto* history = view.findChild<QAction*>("mnuHistorico");
  auto* payoff = view.findChild<QAction*>("mnuQuitacao");
  auto* projection = view.findChild<QAction*>("mnuProjecao");
  if (auto* list = view.findChild<QTableView*>("dbgPadrao")) {
    if (history) list->addAction(history);
    if (payoff) list->addAction(payoff);
    if (projection) list->addAction(projection);
  }
  // No projection here: it is drawn from the contract list, while history and payoff are offered
  // on both grids.
  if (auto* accounts = view.findChild<QTableView*>("dbgContas")) {
    if (history) accounts->addAction(history);
    if (payoff) accounts->addAction(payoff);
  }
}

ContractTools::~ContractTools() {
  form_.OnQuitacao = nullptr;
  form_.OnProjecao = nullptr;
  form_.OnHistorico = nullptr;
}

void ContractTools::showPayoff() {
  // A new dialog each time, so the date starts from the default again; exec returns when it
  // closes, and the form is referenced only in between.
  PayoffDialog dialog(form_, &view_);
  dialog.exec();
}

void ContractTools::showProjection() {
  // Being built on each call, the window shows a projection taken afresh at every opening.
  ProjectionDialog dialog(form_, &view_);
  dialog.exec();
}

}  // namespace desktop
