#include "desktop/forms/contract_summary.hpp"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <map>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/forms/grid_export.hpp"
#include "toolkit/data/format.hpp"

namespace desktop {
namespace {

QString money(double v) {
  return QString::fromStdString(toolkit::formatNumber(v, "#,##0.00"));
}

// A label put right under a grid, in the grid's own layout cell row, spanning its columns.
QLabel* footerUnder(QTableView& grid, const char* name) {
  auto* label = new QLabel(grid.parentWidget());
  label->setObjectName(name);
  label->setTextFormat(Qt::RichText);
  auto* layout = qobject_cast<QGridLayout*>(grid.parentWidget()->layout());
  if (!layout) return label;
  int row = 0, column = 0, rows = 1, columns = 1;
  layout->getItemPosition(layout->indexOf(&grid), &row, &column, &rows, &columns);
  layout->addWidget(label, row + rows, column, 1, columns);
  return label;
}

// "Valor 1.000,00 = 1.000,00": a sum and what it must equal, in red with "≠" when they differ.
QString comparison(const char* what, double sum, double expected, bool differs) {
  const QString text =
      QString("%1 %2 %3 %4").arg(what, money(sum), differs ? "≠" : "=", money(expected));
  return differs ? "<span style='color:#b00000'><b>" + text.toHtmlEscaped() + "</b></span>"
                 : text.toHtmlEscaped();
}

void watchRows(QTableView* grid, ContractSummary* summary, const std::function<void()>& refresh) {
  if (!grid || !grid->model()) return;
  QAbstractItemModel* m = grid->model();
  QObject::connect(m, &QAbstractItemModel::modelReset, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::dataChanged, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::rowsInserted, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::rowsRemoved, summary, refresh);
  QObject::connect(m, &QAbstractItemModel::layoutChanged, summary, refresh);
}

bool hasAccounts(const pag16000::TfrmEmprestimo& f) {
  return f.cdsContasFormulario.active() && f.cdsContasFormulario.displayRowCount() > 0;
}

// The payoff's breakdown, as the payoff window shows it.
QString payoffHtml(const pag16000::Quitacao& q) {
  const auto esc = [](const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); };
  QString html = "<h2 style='font-size:11pt'>Quitação em " + esc(q.data) +
                 "</h2><p>Taxa: " + esc(q.taxa) +
                 "</p><table class='contas' cellspacing='0'><tr><th>Conta</th><th>Parcela</th>"
                 "<th>Vencimento</th><th>Valor</th><th>Dias</th><th>Desconto</th>"
                 "<th>Valor presente</th></tr>";
  const auto row = [&](const pag16000::Quitacao::Linha& l, bool bold) {
    const QString b = bold ? "<b>" : "", eb = bold ? "</b>" : "";
    return "<tr><td>" + b + esc(l.conta) + eb + "</td><td>" + b + esc(l.parcela) + eb +
           "</td><td>" + esc(l.vencimento) + "</td><td class='n'>" + b + esc(l.valor) + eb +
           "</td><td class='n'>" + esc(l.dias) + "</td><td class='n'>" + b + esc(l.desconto) + eb +
           "</td><td class='n'>" + b + esc(l.presente) + eb + "</td></tr>";
  };
  for (const auto& l : q.linhas) html += row(l, false);
  html += row(q.total, true);
  html += "</table><p><b>Valor para quitação em " + esc(q.data) + ": " + esc(q.total.presente) +
          "</b></p>";
  return html;
}

}  // namespace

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
    effectiveCost_->setToolTip(
        "Custo efetivo total: a taxa anual que iguala o crédito do empréstimo, menos o IOF, "
        "às contas a pagar, cada uma descontada pelos dias até o vencimento sobre 365.");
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
    return it == names.end() ? grid.objectName() : it->second;
  };
  for (QTableView* grid : view.findChildren<QTableView*>()) {
    if (grid == accounts) {
      installGridMenu(*grid, stem(*grid), [this](QMenu& menu) {
        menu.addSeparator();
        QAction* pdf = menu.addAction("Salvar extrato em PDF…", [this] { saveStatement(); });
        pdf->setEnabled(hasAccounts(form_));
      });
    } else {
      installGridMenu(*grid, stem(*grid));
    }
  }
  if (auto* reports = view.findChild<QMenu*>("mnuRelatorios")) {
    QAction* pdf = new QAction("Salvar extrato em PDF…", reports);
    pdf->setObjectName("aux_extratoPdf");
    reports->addSeparator();
    reports->addAction(pdf);
    connect(pdf, &QAction::triggered, this, [this] { saveStatement(); });
    connect(reports, &QMenu::aboutToShow, pdf,
            [this, pdf] { pdf->setEnabled(hasAccounts(form_)); });
    reports->setEnabled(true);
    if (QAction* menuAction = reports->menuAction()) menuAction->setEnabled(true);
  }
  refresh();
}

void ContractSummary::scheduleRefresh() {
  // Several model signals come from one change: one refresh once they are all in.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    refresh();
  });
}

void ContractSummary::refresh() {
  if (listTotals_) {
    const pag16000::ListTotals t = pag16000::TotaisLista(form_.cdsEmpLeasing);
    listTotals_->setText(QString("%1 %2 · Vr. Empréstimo %3 · Juros %4 · IOF %5")
                             .arg(t.contracts)
                             .arg(t.contracts == 1 ? "contrato" : "contratos")
                             .arg(money(t.loan), money(t.interest), money(t.iof))
                             .toHtmlEscaped());
  }
  if (accountTotals_) {
    const pag16000::AccountTotals t = pag16000::TotaisContas(form_);
    if (t.accounts == 0) {
      accountTotals_->setText("Nenhuma conta.");
    } else {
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
    effectiveCost_->setText(hasAccounts(form_) ? QString::fromStdString(pag16000::TextoCustoEfetivo(
                                                     pag16000::CustoEfetivo(form_)))
                                               : QString());
  }
}

void ContractSummary::saveStatement() {
  if (!hasAccounts(form_)) return;
  const QString suggested =
      "extrato-" + QString::fromStdString(form_.medDocumento.text()).trimmed() + ".pdf";
  const QString path = QFileDialog::getSaveFileName(&view_, "Salvar extrato em PDF", suggested,
                                                    "Documento PDF (*.pdf)");
  if (path.isEmpty()) return;
  QString error;
  if (!writeStatementPdf(pag16000::ExtratoContrato(form_), path, &error))
    QMessageBox::critical(&view_, "Salvar extrato em PDF",
                          "Não foi possível gravar " + path + ": " + error);
}

QString statementHtml(const pag16000::Extrato& e, const pag16000::Quitacao* payoff) {
  const auto esc = [](const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); };
  QString html =
      "<html><head><meta charset='utf-8'><style>"
      "body{font-family:'DejaVu Sans',sans-serif;font-size:9pt}"
      "h1{font-size:14pt;margin-bottom:4pt}"
      "table.contas{border-collapse:collapse;width:100%}"
      "table.contas th{background:#e4e4e4;border:1px solid #999;padding:2pt 4pt}"
      "table.contas td{border:1px solid #bbb;padding:1pt 4pt}"
      "td.n{text-align:right}"
      "</style></head><body><h1>Extrato de Empréstimo/Leasing</h1><table>";
  for (const auto& item : e.cabecalho)
    html += "<tr><td><b>" + esc(item.label) + "</b></td><td>" + esc(item.value) + "</td></tr>";
  html +=
      "</table><br><table class='contas' cellspacing='0'><tr><th>Conta</th><th>Parcela</th>"
      "<th>Vencimento</th><th>Valor</th><th>Juros</th><th>Líquido</th></tr>";
  const auto row = [&](const pag16000::Extrato::Conta& c, bool bold) {
    const QString b = bold ? "<b>" : "", eb = bold ? "</b>" : "";
    return "<tr><td>" + b + esc(c.conta) + eb + "</td><td>" + b + esc(c.parcela) + eb +
           "</td><td>" + esc(c.vencimento) + "</td><td class='n'>" + b + esc(c.valor) + eb +
           "</td><td class='n'>" + b + esc(c.juros) + eb + "</td><td class='n'>" + b +
           esc(c.liquido) + eb + "</td></tr>";
  };
  for (const auto& c : e.contas) html += row(c, false);
  html += row(e.total, true);
  html += "</table>";
  if (payoff) html += payoffHtml(*payoff);
  html += "</body></html>";
  return html;
}

bool writeStatementPdf(const pag16000::Extrato& statement, const QString& path, QString* error,
                       const pag16000::Quitacao* payoff) {
  {
    // QPdfWriter says nothing when it cannot open its file: find out first.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      if (error) *error = probe.errorString();
      return false;
    }
  }
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(300);
  writer.setTitle("Extrato de Empréstimo/Leasing");
  writer.setCreator("pag16000");
  QTextDocument doc;
  doc.setHtml(statementHtml(statement, payoff));
  doc.print(&writer);
  return true;
}

}  // namespace desktop
