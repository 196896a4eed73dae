#pragma once
// TBtnPesquisa: the lookup button beside a code field. Pressing it runs OnBeforePesq (which
// prepares the rows), shows the rows of DataSource under Title (or EmptyError when there are
// none, and stops), and after the operator picked a row, which is then the current record of
// the data source, runs OnAfterPesq (which copies values back). Cancelling the list runs
// nothing further. A button with its own OnClick handler does only that: the handler shows
// its list itself.

#include <string>

#include "framework/pesquisa.hpp"
#include "toolkit/ui/controls.hpp"

namespace framework {

class TBtnPesquisa : public toolkit::SpeedButton {
 public:
  explicit TBtnPesquisa(std::string name);
  std::string_view className() const override { return "TBtnPesquisa"; }

  toolkit::Control* Associate = nullptr;
  std::string Title;
  toolkit::DataSource* DataSource = nullptr;
  std::string EmptyError;
  // The list's columns (field, caption, width); the visible fields when empty.
  Colunas Columns;

  // (button, in/out flag handed through unchanged)
  toolkit::Event<TBtnPesquisa&, bool&> OnBeforePesq;
  toolkit::Event<TBtnPesquisa&> OnAfterPesq;

  // The lookup as a press runs it; true when a row was picked.
  bool Pesquisar();

 protected:
  bool clickDefault() override;
};

}  // namespace framework
