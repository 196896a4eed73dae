#pragma once
// What the operator takes out of a grid: its rows as they show (titles included, Brazilian
// formats) copied as tab-separated text, or saved as a CSV a Brazilian spreadsheet opens as it
// is (semicolons, decimal comma without thousands dots, UTF-8 with a byte-order mark); and the
// read-only grids of texts the desktop's own windows show.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTableView;
class QTableWidget;
class QWidget;
class QMenu;

namespace desktop {

// The grid's visible columns and rows: tab-separated (cells as shown) or CSV.
QString gridAsTabText(const QTableView& table);
QString gridAsCsv(const QTableView& table);
// Writes the CSV with its byte-order mark; false (and the reason) when the file cannot be written.
bool writeGridCsv(const QTableView& table, const QString& path, QString* error = nullptr);

// Gives the grid the context menu "Copiar" / "Exportar CSV…"; `extend`, when given, adds more
// items to it before it opens; the grid's own actions (QWidget::addAction) come last.
// `fileStem` names the CSV the save dialog proposes ("contas" gives contas.csv).
void installGridMenu(QTableView& table, const QString& fileStem,
                     const std::function<void(QMenu&)>& extend = {});

// A grid of texts the operator reads and selects by row but does not edit.
QTableWidget* readOnlyGrid(QWidget* parent, const char* name, const QStringList& titles);
// Adds a row of texts: the columns marked in `numeric` right-aligned, a total's row in bold.
void addGridRow(QTableWidget* table, const QStringList& cells,
                const std::vector<bool>& numeric = {}, bool bold = false);

}  // namespace desktop
