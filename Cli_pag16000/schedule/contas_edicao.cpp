// Editing the generated accounts of a new contract in dbgContas before it is confirmed: which
// cells can be written, that the grid neither adds nor deletes rows, and the checks and the net
// value of an edited row.

#include <optional>
#include <string_view>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"
#include "toolkit/core/abort.hpp"

namespace pag16000 {

using framework::Consiste::MensErro;

namespace {

double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

// The columns an operator may correct; the others are keys, the computed net value or the
// status.
bool writableColumn(const toolkit::Column* column) {
  if (!column) return false;
  const std::string& f = column->fieldName();
  return f == "DTATUAVENPAG" || f == "VRATUAPAG" || f == "DSCONTAPAG" || f == "VRAJUSTE";
}

}  // namespace

void TfrmEmprestimo::cdsContasFormularioBeforeInsert() {
  // Accounts exist only as generation made them: moving below the last row or pressing Insert
  // adds nothing, and says nothing.
  toolkit::Abort();
}

void TfrmEmprestimo::cdsContasFormularioBeforePost() {
  toolkit::RecordSet& s = cdsContasFormulario;
  toolkit::Field& vencimento = s.fieldByName("DTATUAVENPAG");
  toolkit::Field& principal = s.fieldByName("VRATUAPAG");
  toolkit::Field& descricao = s.fieldByName("DSCONTAPAG");
  toolkit::Field& ajuste = s.fieldByName("VRAJUSTE");

  // The row stays in edit with what was typed; the focus goes to the cell to correct.
  auto refuse = [this](const toolkit::Field& at, std::string_view key) {
    showPage(tshFormulario);
    if (activeControl() != &dbgContas) dbgContas.setFocus();
    if (toolkit::Column* column = dbgContas.columnByField(at.name())) {
      dbgContas.setSelectedIndex(column->index());
      dbgContasColEnter();
    }
    MensErro(msgEmprestimo.Msg(key), true);
  };

  const wire::Date due = vencimento.asDateTime();
  if (due.empty()) refuse(vencimento, "dtVenc_Info");
  // The first account is due on the first due date itself.
  const std::optional<wire::Date> first = wire::Date::parseBr(DtPrimVen.text());
  if (first && first->dayNumber() > due.dayNumber()) refuse(vencimento, "dtVenc>dtPrimVen");
  if (!(R(principal.asFloat()) > 0)) refuse(principal, "vrLiq_Info");
  if (framework::Consiste::EmptyString(descricao.asString())) refuse(descricao, "Desc_Info");
  if (!(R(ajuste.asFloat()) > 0)) refuse(ajuste, "vrAju_Info");

  s.fieldByName("VRLIQUIDO").setAsFloat(R(ajuste.asFloat() + principal.asFloat()));
}

void TfrmEmprestimo::cdsContasFormularioAfterOpen() {
  // Accounts loaded for a stored contract, or an empty set being prepared, follow what the
  // header shows until a header change says otherwise.
  contasGeradas = 1;
}

void TfrmEmprestimo::cdsContasFormularioDTATUAVENPAGSetText(toolkit::Field& field,
                                                            const std::string& text) {
  // What the operator typed into the cell, with the host's reading of dates. Text set from the
  // program, with no cell editor on the column, is taken as it is given.
  const bool typed = dbgContas.editorMode() && dbgContas.selectedField() == &field;
  framework::Consiste::DateSetText(field,
                                   typed ? framework::Consiste::GridText(dbgContas, field) : text);
}

void TfrmEmprestimo::dbgContasEnter() {
  dbgContasColEnter();
}

void TfrmEmprestimo::dbgContasColEnter() {
  dbgContas.setOption(toolkit::GridOption::Editing, writableColumn(dbgContas.selectedColumn()));
}

void TfrmEmprestimo::dbgContasKeyDown(toolkit::Key& key, toolkit::ShiftState shift) {
  // Rows are never deleted from the grid; a contract's accounts are removed only with it.
  if (key == toolkit::keys::Delete && shift.ctrl) key = 0;
}

}  // namespace pag16000
