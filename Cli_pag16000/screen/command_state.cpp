#include "Cli_pag16000/screen/command_state.hpp"

namespace pag16000 {

bool EditInProgress(const ScreenState& s) {
  return s.contract.editing() || s.accounts.editing() || s.credit.editing() || s.debit.editing() ||
         s.installments.editing();
}

CommandStates ComputeCommands(const ScreenState& s, bool mask) {
  CommandStates c;
  const bool listOrData = s.page == Page::List || s.page == Page::DataEntry;
  c.confirm = EditInProgress(s);
  c.cancel = c.confirm;
  c.include = s.contract.browsing() && s.credit.browsing() && listOrData;
  if (listOrData)
    c.alter = s.contract.browsing() && s.accounts.browsing() && !s.contract.empty();
  else
    c.alter = s.credit.browsing() && s.debit.browsing() && !(s.credit.empty() && s.debit.empty());
  c.remove = c.alter && s.page != Page::Credit && !s.contract.empty();
  c.find = c.alter && s.page != Page::Credit;
  c.refresh = c.include;
  c.filter = s.page == Page::List && c.include;

  if (s.page == Page::DataEntry && s.tab == Tab::Installments) {
    c.include = false;
    c.alter = s.installments.browsing() && !s.installments.empty();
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
  c.accounting = c.alter;
  return c;
}

TabStates ComputeTabs(const ScreenState& s, bool mask) {
  auto row = [](bool list, bool data, bool credit, bool header, bool inst, bool adj) {
    return TabStates{list, data, credit, header, inst, adj};
  };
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
  if (s.installments.editing()) t = row(false, true, false, false, true, false);

  t.dataEntry = t.dataEntry && mask;
  t.credit = t.credit && mask;
  t.header = t.header && mask;
  t.installments = t.installments && mask;
  t.adjustments = t.adjustments && mask;
  return t;
}

}  // namespace pag16000
