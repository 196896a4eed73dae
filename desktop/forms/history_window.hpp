#pragma once
// "Histórico": the writes the server recorded for a contract, newest first, one line each
// (when, in Brasília time; operator; branch; method; what was done) and, for the line chosen,
// every field it changed with its value before and after. It opens on the contract shown; a
// document number typed finds the history of the company's contracts of that number, deleted
// ones too. Both grids copy and export as the other grids do.

#include <QString>

class QWidget;

namespace pag16000 {
class TfrmEmprestimo;
}

namespace desktop {

// Runs the window modally over the screen's connection.
void runHistoryDialog(pag16000::TfrmEmprestimo& form, QWidget* parent);

// "2026-12-19T18:30:05Z" (UTC, as stored) as Brasília reads it: "19/12/2026 15:30:05".
QString brasiliaTime(const QString& utc);

}  // namespace desktop
