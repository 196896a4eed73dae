/*
 * Turns a table view into text for the clipboard or for a semicolon-separated file, and puts both
 * behind a context menu. The two text builders share one list of columns and read titles and cells
 * through the view's model with the display role, so what leaves is the formatted text and not the
 * stored value. The file route runs from the menu through the save dialog to the writer, whose
 * error text comes back to the menu's handler to be shown. Two more helpers build and fill plain
 * text tables that can be given the same menu.
 */
#include "desktop/forms/grid_export.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>

#include "desktop/binder/grid_model.hpp"
#include "desktop/dialogs/file_dialog.hpp"

namespace desktop {
namespace {

// The model columns the operator sees, in their visual order.
std::vector<int> visibleColumns(const QTableView& table) {
  std::vector<int> columns;
  const QHeaderView* header = table.horizontalHeader();
  // The header is walked by position on screen and each position mapped back to its model column:
  // with three columns, the third dragged to the front and the first hidden, the result is {2, 1}.
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (!table.isColumnHidden(logical)) columns.push_back(logical);
  }
  return columns;
}

// Whether the grid column shows a number: its field is a number or an integer.
bool numericColumn(const QTableView& table, int modelColumn) {
  const auto* model = qobject_cast<const GridModel*>(table.model());
  // A view on another model, such as the tables of readOnlyGrid, has no numeric column here, so
  // its cells are exported exactly as shown.
  if (!model) return false;
  const toolkit::DBGrid& grid = model->grid();
  const int gridColumn = model->gridColumn(modelColumn);
  const toolkit::Field* field = gridColumn >= 0 ? grid.column(gridColumn).field() : nullptr;
  return field && (field->type() == wire::Type::Number || field->type() == wire::Type::Integer);
}

QString cellText(const QTableView& table, int row, int column) {
  return table.model()->index(row, column).data(Qt::DisplayRole).toString();
}

QString titleText(const QTableView& table, int column) {
  return table.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString csvField(QString text) {
  if (text.contains(';') || text.contains('"') || text.contains('\n') || text.contains('\r')) {
    // Inner quotes are doubled before the outer ones go on: the text a;"b" becomes "a;""b""". A
    // comma alone needs no quotes, since the separator is the semicolon.
    text.replace('"', "\"\"");
    return '"' + text + '"';
  }
  return text;
}

}  // namespace

QString gridAsTabText(const QTableView& table) {
  const std::vector<int> columns = visibleColumns(table);
  QStringList lines, cells;
  // simplified() turns tabs and line breaks inside a text into single spaces; without it one cell
  // could split into several columns or rows when pasted.
  for (int c : columns) cells << titleText(table, c).simplified();
  lines << cells.join('\t');
  for (int row = 0; row < table.model()->rowCount(); ++row) {
    cells.clear();
    for (int c : columns) cells << cellText(table, row, c).simplified();
    lines << cells.join('\t');
  }
  return lines.join('\n') + '\n';
}

QString gridAsCsv(const QTableView& table) {
  const std::vector<int> columns = visibleColumns(table);
  std::vector<bool> numeric;
  // Whether a column is numeric depends on the column alone, so it is worked out once, in step
  // with `columns`, and not again for each row.
  for (int c : columns) numeric.push_back(numericColumn(table, c));
  QStringList lines, cells;
  for (int c : columns) cells << csvField(titleText(table, c));
  lines << cells.join(';');
  for (int row = 0; row < table.model()->rowCount(); ++row) {
    cells.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      QString text = cellText(table, row, columns[i]);
      // "1.234,56" would be read as text or as another number: the thousands dots go.
      if (numeric[i]) text.remove('.');
      cells << csvField(text);
    }
    lines << cells.join(';');
  }
  return lines.join("\r\n") + "\r\n";
}

bool writeGridCsv(const QTableView& table, const QString& path, QString* error) {
  QFile file(path);
  // Opening truncates, so an existing file has lost its old content even if the write below fails.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (error) *error = file.errorString();
    return false;
  }
  QByteArray bytes("\xEF\xBB\xBF");
  bytes += gridAsCsv(table).toUtf8();
  // write() may only fill QFile's buffer; flushing here lets a failure such as a full disk be
  // reported while the error text can still be read.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

void installGridMenu(QTableView& table, const QString& fileStem,
                     const std::function<void(QMenu&)>& extend) {
  table.setContextMenuPolicy(Qt::CustomContextMenu);
  // The table is also the connection's context object, so the handler goes away with the table it
  // refers to. The file stem and `extend` are copied, because the caller's own may be gone when
  // the menu opens.
  QObject::connect(
      &table, &QWidget::customContextMenuRequested, &table,
      [&table, fileStem, extend](const QPoint& at) {
        QMenu menu(&table);
        menu.setObjectName("aux_gridMenu");
        // A command that is off says why in its tip.
        menu.setToolTipsVisible(true);
        menu.addAction("Copiar",
                       [&table] { QApplication::clipboard()->setText(gridAsTabText(table)); });
        menu.addAction("Exportar CSV…", [&table, fileStem] {
          const QString path =
              askFileToSave(&table, "Exportar CSV", fileStem + ".csv", "Planilha CSV (*.csv)");
          if (path.isEmpty()) return;
          QString error;
          if (!writeGridCsv(table, path, &error)) {
            QMessageBox::critical(&table, "Exportar CSV",
                                  "Não foi possível gravar " + path + ": " + error);
            return;
          }
          // The operator learns where the rows went.
          if (auto* main = qobject_cast<QMainWindow*>(table.window()))
            main->statusBar()->showMessage(QStringLiteral("Exportado para %1").arg(path), 15000);
        });
        // The default argument is an empty std::function, and calling one throws.
        if (extend) extend(menu);
        // Commands given to the grid itself (QWidget::addAction) follow.
        if (!table.actions().isEmpty()) {
          menu.addSeparator();
          menu.addActions(table.actions());
        }
        menu.exec(table.viewport()->mapToGlobal(at));
      });
}

QTableWidget* readOnlyGrid(QWidget* parent, const char* name, const QStringList& titles) {
  auto* t = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(titles);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  t->verticalHeader()->setVisible(false);
  return t;
}

void addGridRow(QTableWidget* table, const QStringList& cells, const std::vector<bool>& numeric,
                bool bold) {
  const int row = table->rowCount();
  table->insertRow(row);
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    // `numeric` may be shorter than the row, or empty: columns beyond its end stay left-aligned.
    if (c < static_cast<int>(numeric.size()) && numeric[static_cast<std::size_t>(c)])
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
    }
    table->setItem(row, c, item);
  }
}

}  // namespace desktop
