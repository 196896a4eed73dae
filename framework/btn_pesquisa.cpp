/*
 * Runs a lookup in fixed steps, from the first hook through the row check and the list to the
 * second hook, and leaves at the first step that fails.
 */
#include "framework/btn_pesquisa.hpp"

#include "framework/consiste.hpp"

namespace framework {

TBtnPesquisa::TBtnPesquisa(std::string name) : toolkit::SpeedButton(std::move(name)) {}

bool TBtnPesquisa::clickDefault() {
  if (!OnClick) Pesquisar();
  return true;
}

bool TBtnPesquisa::Pesquisar() {
  bool flag = true;
  OnBeforePesq(*this, flag);
  // Read only after OnBeforePesq, so a handler can still set DataSource or open its rows.
  toolkit::RecordSet* set = DataSource ? DataSource->dataSet() : nullptr;
  if (!set || !set->active() || set->isEmpty()) {
    if (!EmptyError.empty()) Consiste::MensErro(EmptyError, false);
    return false;
  }
  if (!Pesquisa::Pesquisar(*DataSource, Title, false, true, Columns)) return false;
  OnAfterPesq(*this);
  return true;
}

}  // namespace framework
