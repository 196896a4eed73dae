/*
 * Shows the recorded writes of a contract in an upper table and the field changes of the selected
 * write in a lower one. Opening the dialog queries the contract on screen; typing a document
 * number queries again and replaces everything shown. Both routes end in the same fill step, which
 * keeps the whole result in memory, so selecting a row only filters changes already fetched. Times
 * are converted from UTC when the upper table is filled.
 */
#include "desktop/forms/history_window.hpp"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>
#include <optional>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/grid_export.hpp"

namespace desktop {
namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// The row must exist in the packet, but the field need not: an absent field and a null value both
// give an empty text. Integers are formatted here, and other types are taken through the value's
// text.
QString cellText(const wire::Packet& p, std::size_t row, const char* field) {
  const int i = p.fieldIndex(field);
  if (i < 0) return {};
  const wire::Value& v = p.rows[row][static_cast<std::size_t>(i)];
  if (v.isNull()) return {};
  if (v.type() == wire::Type::Integer) return QString::number(v.integer());
  return q(std::string(v.text()));
}

// The history's grids: read-only, the last column taking what is left of the width.
QTableWidget* grid(QWidget* parent, const char* name, const QStringList& titles) {
  QTableWidget* t = readOnlyGrid(parent, name, titles);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// Lives for one modal run. The widgets are children of the dialog, which deletes them, while the
// form is only referenced and must outlive it.
class HistoryDialog : public QDialog {
 public:
  HistoryDialog(pag16000::TfrmEmprestimo& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName("dlgHistorico");
    setWindowTitle("Histórico");
    resize(920, 620);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName("aux_tituloHistorico");
    layout->addWidget(title_);

    auto* line = new QHBoxLayout;
    auto* label = new QLabel("Histórico do &documento nº:", this);
    document_ = new QLineEdit(this);
    document_->setObjectName("aux_documentoHistorico");
    document_->setMaxLength(20);
    document_->setMaximumWidth(160);
    label->setBuddy(document_);
    auto* find = new QPushButton("&Procurar", this);
    find->setObjectName("aux_procurarHistorico");
    // Return in the number field already searches through returnPressed; as an auto-default button
    // this one could be clicked by the same key and search twice.
    find->setAutoDefault(false);
    line->addWidget(label);
    line->addWidget(document_);
    line->addWidget(find);
    line->addStretch(1);
    layout->addLayout(line);

    records_ =
        grid(this, "aux_gradeHistorico",
             {"Data/hora (Brasília)", "Operador", "Filial", "Documento", "Método", "Descrição"});
    installGridMenu(*records_, "historico");
    layout->addWidget(records_, 3);
    detailTitle_ = new QLabel("Escolha uma linha para ver o que mudou.", this);
    detailTitle_->setObjectName("aux_detalheTituloHistorico");
    layout->addWidget(detailTitle_);
    changes_ = grid(this, "aux_detalheHistorico", {"Item", "Ação", "Campo", "Antes", "Depois"});
    installGridMenu(*changes_, "historico-alteracoes");
    layout->addWidget(changes_, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(find, &QPushButton::clicked, this, [this] { findDocument(); });
    connect(document_, &QLineEdit::returnPressed, this, [this] { findDocument(); });
    // Following the current cell, rather than clicks, also covers moving through the rows with the
    // keyboard.
    connect(records_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showChanges(row); });

    // The call runs inside a lambda, so its result comes out through this optional, which stays
    // empty when the call is refused or finds no contract.
    std::optional<pag16000::TfrmEmprestimo::Historico> h;
    // Through the form's entry point: a refusal of the server is shown there and ends only it.
    form_.run([&] { h = form_.HistoricoContrato(); });
    if (h) {
      title_->setText("Contrato " + q(form_.cdsEmpLeasing.fieldByName("DOCUMENTO").asString()) +
                      " — " + q(form_.cdsEmpLeasing.fieldByName("NMRAZSOCFORN").asString()));
      show(std::move(*h));
    } else {
      title_->setText("Nenhum contrato selecionado: informe o número do documento.");
    }
  }

 private:
  void findDocument() {
    const std::string typed = document_->text().trimmed().toStdString();
    // An empty or blank number sends no query and leaves the window as it is.
    if (typed.empty()) return;
    std::optional<pag16000::TfrmEmprestimo::Historico> h;
    form_.run([&] { h = form_.HistoricoDocumento(typed); });
    // Without a result the title and both tables keep the previous search, so they still belong
    // together.
    if (h) {
      title_->setText("Documento nº " + document_->text().trimmed());
      show(std::move(*h));
    }
  }

  // Replaces the whole result. This name hides QWidget::show inside the class, but exec() still
  // opens the window through the base class.
  void show(pag16000::TfrmEmprestimo::Historico h) {
    // The new result is stored before the tables are emptied, because clearing rows can move the
    // current cell and so call showChanges, which reads history_.
    history_ = std::move(h);
    records_->setRowCount(0);
    changes_->setRowCount(0);
    const wire::Packet& r = history_.registros;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
      const QString op = cellText(r, i, "CDOPERADOR"), name = cellText(r, i, "NMOPERADOR");
      // The cells follow the order of the titles given to the grid, and showChanges reads columns
      // 0 and 5 back by number. An operator 12 named Ana shows as "12 - Ana", and as "12" when the
      // name is empty.
      addGridRow(records_, {brasiliaTime(cellText(r, i, "DTHISTORICO")),
                            name.isEmpty() ? op : op + " - " + name, cellText(r, i, "CDFILIPROC"),
                            cellText(r, i, "NRDOCUMENTOEMP") + "/" + cellText(r, i, "CDSERIEENTR"),
                            cellText(r, i, "NMMETODO"), cellText(r, i, "DSHISTORICO")});
    }
    records_->resizeColumnsToContents();
    detailTitle_->setText(r.rows.empty() ? QString("Nenhuma alteração registrada.")
                                         : QString("Escolha uma linha para ver o que mudou."));
  }

  void showChanges(int row) {
    changes_->setRowCount(0);
    const wire::Packet& r = history_.registros;
    // The row is -1 when no cell is current, as after the table is emptied; the lower table then
    // just stays empty. The table's row is used directly as the packet's index, so sorting the
    // upper table would pair rows with the wrong changes.
    if (row < 0 || static_cast<std::size_t>(row) >= r.rows.size()) return;
    const QString number = cellText(r, static_cast<std::size_t>(row), "NRHISTORICO");
    const wire::Packet& c = history_.alteracoes;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      // Both sides pass through cellText, so the numbers match as text even if one packet carries
      // them as integers and the other as strings.
      if (cellText(c, i, "NRHISTORICO") != number) continue;
      addGridRow(changes_,
                 {cellText(c, i, "DSITEM"), cellText(c, i, "DSACAO"), cellText(c, i, "DSCAMPO"),
                  cellText(c, i, "DSANTES"), cellText(c, i, "DSDEPOIS")});
    }
    changes_->resizeColumnsToContents();
    detailTitle_->setText(QString("%1 — %2: %3 %4")
                              .arg(records_->item(row, 0)->text(), records_->item(row, 5)->text())
                              .arg(changes_->rowCount())
                              .arg(changes_->rowCount() == 1 ? "alteração" : "alterações"));
  }

  pag16000::TfrmEmprestimo& form_;
  // The result on screen: row i of records_ is registros.rows[i], and alteracoes holds the changes
  // of all those rows together.
  pag16000::TfrmEmprestimo::Historico history_;
  QLabel* title_ = nullptr;
  QLabel* detailTitle_ = nullptr;
  QLineEdit* document_ = nullptr;
  QTableWidget* records_ = nullptr;
  QTableWidget* changes_ = nullptr;
};

}  // namespace

// A text that is not an ISO date, an empty one included, comes back unchanged instead of as a
// blank.
QString brasiliaTime(const QString& utc) {
  QDateTime t = QDateTime::fromString(utc, Qt::ISODate);
  if (!t.isValid()) return utc;
  // Keeps the clock digits and marks them as UTC; a text without the final Z would otherwise count
  // as the computer's local time.
  t.setTimeZone(QTimeZone::utc());
  const QTimeZone brasilia("America/Sao_Paulo");
  // Brasília keeps UTC-3 all year; the zone's rules, when the system has them, also read the
  // summer times of records from before 2019.
  const QDateTime local =
      brasilia.isValid() ? t.toTimeZone(brasilia) : t.toOffsetFromUtc(-3 * 3600);
  // With the zone's rules "2018-12-19T18:30:05Z" gives 16:30:05, as summer time was in force; with
  // the fixed offset it gives 15:30:05.
  return local.toString("dd/MM/yyyy HH:mm:ss");
}

// The constructor already queries the server, so a refusal is shown before the window appears.
void runHistoryDialog(pag16000::TfrmEmprestimo& form, QWidget* parent) {
  HistoryDialog dialog(form, parent);
  dialog.exec();
}

}  // namespace desktop
