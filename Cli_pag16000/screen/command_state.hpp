#pragma once
// Which commands, pages and tabs of the contract screen are open, as pure functions of the
// states of its record sets and of the page and tab shown. Controla_Botoes and Controla_Abas
// read the screen into a ScreenState, ask these functions and write the answers into the menu
// items, buttons and tab sheets; keeping the rules here lets them be checked case by case
// without a form.

#include <string>

#include "toolkit/data/field.hpp"

namespace pag16000 {

enum class Page { List, DataEntry, Credit };  // tshFolhaDados, tshFormulario, tshCredito
enum class Tab {
  Header,
  Installments,
  Adjustments
};  // tshDadosEmpLeasing, tshParcelas, tshAjustes

// What the rules need to know of one record set.
struct SetInfo {
  toolkit::DataSetState state = toolkit::DataSetState::Inactive;
  int records = 0;  // visible records; a record being inserted is not counted

  // Browsing means the browse state only: a closed set is not browsing.
  bool browsing() const { return state == toolkit::DataSetState::Browse; }
  bool editing() const {
    return state == toolkit::DataSetState::Edit || state == toolkit::DataSetState::Insert;
  }
  bool empty() const { return records == 0; }
};

struct ScreenState {
  SetInfo contract;      // cdsEmpLeasing
  SetInfo accounts;      // cdsContasFormulario
  SetInfo credit;        // cdsCredito
  SetInfo debit;         // cdsDebito
  SetInfo installments;  // cdsParcelas
  SetInfo adjustments;   // cdsAjustes
  Page page = Page::List;
  Tab tab = Tab::Header;
};

struct CommandStates {
  bool include = false, alter = false, remove = false, find = false, refresh = false;
  bool confirm = false, cancel = false, filter = false, accounting = false;
  bool operator==(const CommandStates&) const = default;
};

struct TabStates {
  bool list = false, dataEntry = false, credit = false;
  bool header = false, installments = false, adjustments = false;
  bool operator==(const TabStates&) const = default;
};

// `mask` is false only while the company panel has the focus: then everything but the list
// page is off.
CommandStates ComputeCommands(const ScreenState& s, bool mask);
TabStates ComputeTabs(const ScreenState& s, bool mask);

// Why each command that ComputeCommands turns off is off, in the operator's words; empty for
// the commands that are on. Same inputs, so that the reason never disagrees with the state.
struct CommandReasons {
  std::string include, alter, remove, find, refresh, confirm, cancel, filter, accounting;
};
CommandReasons ExplainCommands(const ScreenState& s, bool mask);

// The reasons shared by the commands outside Controla_Botoes (the windows beside the screen).
inline constexpr const char* kMotivoEmpresa = "Escolha a empresa (código e Enter) para começar.";
inline constexpr const char* kMotivoEdicao = "Confirme ou cancele a edição em andamento.";
inline constexpr const char* kMotivoListaVazia = "Nenhum contrato na lista.";

// An edit is in progress: what the Confirm command shows before the mask is applied.
bool EditInProgress(const ScreenState& s);

}  // namespace pag16000
