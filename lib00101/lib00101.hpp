#pragma once
// Lib00101: the accounting-integration library. A screen hands it accounting entries in the
// server's entries packet (NRLANCTB, NRSEQITEM, CDEMPRESA, DTLANCTB, IDORIGEM, CDCONTADEB,
// CDCONTACRED, VRLANCTB, DSHISTORICO) and gets them shown or corrected by the operator.
//
// Both windows are headless forms shown through the current dialog service
// (framework::dialogs::current().runModal): the desktop registers their Qt views under the
// forms' names ("frmLancCont", "frmManutIntegra"); a test stands in for the operator by
// queueing an answer on framework::dialogs::ScriptedDialogs::modal, which receives the form
// (dynamic_cast it to TfrmLancCont or TfrmManutIntegra), types and clicks through its entry
// points, and returns form.modalResult():
//
//   ui.modal([](toolkit::Form& f) {
//     auto& m = dynamic_cast<Lib00101::TfrmManutIntegra&>(f);
//     m.editCell(m.dbgLancamentos, 0, m.colunaContaDebito(), "11209001");
//     m.click(m.btnOk);
//     return m.modalResult();
//   });

#include <memory>
#include <string>

#include "wire/call.hpp"

namespace framework::remote {
class Connection;
}

namespace Lib00101 {

class TfrmLancCont;
class TfrmManutIntegra;

// Shows the lines of accounting entry `lancamento` of company `empresa`, read through the
// caller's connection, and returns once the operator closed the window. An entry with no
// lines (an account that was never booked) is said so instead of showing an empty window. A
// fault of the server is shown and ends the event, as every checked reply does.
void GetLancCont(framework::remote::Connection& net, const std::string& empresa,
                 const std::string& lancamento);

// Lets the operator correct proposed entries (the ledger accounts, amounts and history of each
// line) and returns the corrected packet. A null packet comes back null without a window. The
// answer is null too when the operator abandons the correction: those entries cannot be
// posted. OK is refused while a line lacks an account or an amount, or while the lines do not
// add up to the amount the proposal books.
//
// The window stays alive afterwards in frmManutIntegra; the caller releases it
// (LiberaManutIntegra).
wire::Node CriaManutencao(const wire::Node& pacote);

// The maintenance window the last CriaManutencao left, or none.
extern std::unique_ptr<TfrmManutIntegra> frmManutIntegra;
// Releases that window and clears the reference (nothing when there is none).
void LiberaManutIntegra();

}  // namespace Lib00101
