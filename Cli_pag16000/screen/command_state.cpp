/*
 * Decides which commands and tabs are open from a snapshot of record set states, and says in words
 * why a command is off. ComputeCommands starts from rules for the page shown, lets the inner tabs
 * of the data-entry page overwrite them, and applies the mask last. ExplainCommands calls it and
 * then retraces the same conditions for each command that came out off, so a rule changed in one
 * must be changed in the other. ComputeTabs works separately, each later rule replacing the whole
 * row of flags. Nothing is kept between calls.
 */
#include "Cli_pag16000/screen/command_state.hpp"

namespace pag16000 {

bool EditInProgress(const ScreenState& s) {
  // The adjustments set is left out, so its state has no effect on Confirm or Cancel.
  return s.contract.editing() || s.accounts.editing() || s.credit.editing() || s.debit.editing() ||
         s.installments.editing();
}

CommandStates ComputeCommands(const ScreenState& s, bool mask) {
  CommandStates c;
  const bool listOrData = s.page == Page::List || s.page == Page::DataEntry;
  c.confirm = EditInProgress(s);
  c.cancel = c.confirm;
  c.include = s.contract.browsing() && s.credit.browsing() && listOrData;
  // On the credit page one movement is enough: with one credit record and no debit record, both
  // sets browsing, alter is on.
  if (listOrData)
    c.alter = s.contract.browsing() && s.accounts.browsing() && !s.contract.empty();
  else
    c.alter = s.credit.browsing() && s.debit.browsing() && !(s.credit.empty() && s.debit.empty());
  c.remove = c.alter && s.page != Page::Credit && !s.contract.empty();
  c.find = c.alter && s.page != Page::Credit;
  c.refresh = c.include;
  c.filter = s.page == Page::List && c.include;

  // These tab rules must follow the page rules, whose results they overwrite. Confirm and cancel
  // keep their values, so an installment being edited can still be confirmed.
  if (s.page == Page::DataEntry && s.tab == Tab::Installments) {
    c.include = false;
    c.alter = s.installments.browsing() && !s.installments.empty();
    // Removal needs a second installment: with one record alter is on and remove is off, with two
    // both are on.
    c.remove = s.installments.browsing() && s.installments.records > 1;
    c.find = c.alter;
    c.refresh = s.installments.browsing();
  } else if (s.page == Page::DataEntry && s.tab == Tab::Adjustments) {
    c.include = c.alter = c.remove = false;
    c.find = s.adjustments.browsing() && !s.adjustments.empty();
    c.refresh = s.adjustments.browsing();
  }

  c.include = c.include && mask;
  c.alter = c.alter && mask;
  c.remove = c.remove && mask;
  c.find = c.find && mask;
  c.refresh = c.refresh && mask;
  c.confirm = c.confirm && mask;
  c.cancel = c.cancel && mask;
  c.filter = c.filter && mask;
  // Copied after the tab rules and the mask, so accounting follows alter in every case.
  c.accounting = c.alter;
  return c;
}

CommandReasons ExplainCommands(const ScreenState& s, bool mask) {
  const CommandStates on = ComputeCommands(s, mask);
  const bool editing = EditInProgress(s);
  // A record set that is not browsing: an edit holds it, or nothing was read yet.
  const auto notBrowsing = [&]() -> std::string {
    // The edit is tested first because it may be in another set than the one that is not browsing.
    if (editing) return kMotivoEdicao;
    if (s.contract.state == toolkit::DataSetState::Inactive) return kMotivoEmpresa;
    return "Os dados do contrato ainda não foram lidos.";
  };
  const char* const creditPage = "Na página Crédito só se alteram o crédito e o débito de IOF.";
  const char* const adjustmentsOnly = "Os ajustes do contrato são só para consulta.";
  const bool installments = s.page == Page::DataEntry && s.tab == Tab::Installments;
  const bool adjustments = s.page == Page::DataEntry && s.tab == Tab::Adjustments;

  CommandReasons r;
  // The company panel holds the focus: every command waits for the company.
  const auto explain = [&](bool isOn, std::string& out, const auto& why) {
    // With the mask on, a command is off only through its own rules, so the reason functions need
    // not consider the mask.
    if (isOn) return;
    out = mask ? std::string(why()) : std::string(kMotivoEmpresa);
  };
  const auto includeWhy = [&]() -> std::string {
    if (s.page == Page::Credit) return creditPage;
    if (installments) return "Na aba Parcelas não se inclui contrato.";
    if (adjustments) return adjustmentsOnly;
    return notBrowsing();
  };
  const auto alterWhy = [&]() -> std::string {
    if (adjustments) return adjustmentsOnly;
    if (installments) {
      if (!s.installments.browsing()) return notBrowsing();
      return "O contrato não tem parcelas.";
    }
    if (s.page == Page::Credit) {
      if (!s.credit.browsing() || !s.debit.browsing()) return notBrowsing();
      return "O contrato não tem crédito nem débito de IOF.";
    }
    if (!s.contract.browsing() || !s.accounts.browsing()) return notBrowsing();
    // Both sets are browsing here, so an empty contract list is the only condition left that turns
    // alter off.
    return kMotivoListaVazia;
  };
  explain(on.include, r.include, includeWhy);
  explain(on.alter, r.alter, alterWhy);
  explain(on.remove, r.remove, [&]() -> std::string {
    if (s.page == Page::Credit) return creditPage;
    if (adjustments) return adjustmentsOnly;
    if (installments) {
      if (!s.installments.browsing()) return notBrowsing();
      if (s.installments.empty()) return "O contrato não tem parcelas.";
      return "Com uma parcela só não há última parcela a excluir.";
    }
    return alterWhy();
  });
  explain(on.find, r.find, [&]() -> std::string {
    if (s.page == Page::Credit) return creditPage;
    if (adjustments) {
      if (!s.adjustments.browsing()) return notBrowsing();
      return "O contrato não tem ajustes.";
    }
    return alterWhy();
  });
  explain(on.refresh, r.refresh, [&]() -> std::string {
    if (s.page == Page::Credit) return creditPage;
    if (installments || adjustments) return notBrowsing();
    return includeWhy();
  });
  explain(on.filter, r.filter, [&]() -> std::string {
    if (s.page != Page::List) return "Filtrar é usado na Folha de Dados (a lista de contratos).";
    return includeWhy();
  });
  explain(on.accounting, r.accounting, alterWhy);
  // Nothing to confirm or cancel unless an edit is under way, whatever has the focus.
  const char* const nothing = "Não há inclusão nem alteração em andamento.";
  // An edit turns confirm on unless the mask is off, so an edit with confirm off means the company
  // is awaited.
  if (!on.confirm) r.confirm = editing ? kMotivoEmpresa : nothing;
  if (!on.cancel) r.cancel = r.confirm;
  return r;
}

TabStates ComputeTabs(const ScreenState& s, bool mask) {
  // The argument order must match the member order of TabStates; swapped flags would still
  // compile.
  auto row = [](bool list, bool data, bool credit, bool header, bool inst, bool adj) {
    return TabStates{list, data, credit, header, inst, adj};
  };
  // A record being inserted is not counted, so a first contract starts from the list-only row and
  // gets its pages from the editing rules below.
  TabStates t = s.contract.empty() ? row(true, false, false, false, false, false)
                                   : row(true, true, true, true, true, true);
  const bool contract = s.contract.editing();
  const bool credit = s.credit.editing();
  const bool debit = s.debit.editing();
  if (contract && !credit && !debit) t = row(false, true, false, true, false, false);
  // A contract being edited together with one or both movements: the list is closed because
  // the contract is being edited, and the "Crédito" page is open because a movement is. This
  // is what picking only the credit (or only the debit) type during an inclusion leads to.
  if (contract && (credit || debit)) t = row(false, true, true, true, false, false);
  if (!contract && (credit || debit)) t = row(false, false, true, false, false, false);
  // Tested last, so an installment edit overrides the rows chosen above.
  if (s.installments.editing()) t = row(false, true, false, false, true, false);

  // The list flag is not masked, but it stays false if an edit closed it.
  t.dataEntry = t.dataEntry && mask;
  t.credit = t.credit && mask;
  t.header = t.header && mask;
  t.installments = t.installments && mask;
  t.adjustments = t.adjustments && mask;
  return t;
}

}  // namespace pag16000
