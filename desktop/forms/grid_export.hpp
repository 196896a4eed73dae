#pragma once
// What the operator takes out of a grid: its rows as they show (titles included, Brazilian
// formats) copied as tab-separated text, or saved as a CSV a Brazilian spreadsheet opens as it
// is (semicolons, decimal comma without thousands dots, UTF-8 with a byte-order mark).

#include <QString>
#include <functional>

class QTableView;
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

}  // namespace desktop
