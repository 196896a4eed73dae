#pragma once
// The loan filter dialog in a client session against the in-process server (tests/support): two
// stored contracts of company 01 (dated 01/12/2026 and 05/12/2026), and four bare record sets
// standing in for the contract screen's.
//
//   FiltroEnv env;                          // "today" is 01/12/2026
//   env.silencioso();                       // ESCONDE_FILTRO
//   env.modal([&](auto& d) { env.dlg().click(d.sbtConfirma); });   // BOTAO_FILTRO

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"
#include "tests/support/client_session.hpp"

namespace filtrotest {

using testsupport::date;
inline const wire::Date kHoje = wire::Date::fromCivil(2026, 12, 1);

// The arguments of a call as texts (wire::debugString; the empty date is "").
std::vector<std::string> textos(const std::vector<wire::Node>& args);
// The 26 arguments a query with the initial criteria sends for company 01.
std::vector<std::string> argumentosIniciais();

// The client session with the two contracts stored, without any screen: what every test of the
// module's client side needs. The session's `ui`, `calls`, `replyNext` and `emptyQuery` are the
// test's too.
class Servidor : public testsupport::ClientSession {
 public:
  Servidor();

  // The arguments of the last GetFiltroEmprestimo, as texts.
  std::vector<std::string> ultimos() const { return textos(lastArgs("GetFiltroEmprestimo")); }
};

class FiltroEnv : public Servidor {
 public:
  // `tamanhoDocumento`: NRTAMNUMNFUTDFE of the parameters the dialog is created with; a
  // negative value leaves it null.
  explicit FiltroEnv(double tamanhoDocumento = -1);
  ~FiltroEnv() override;

  pag16000::TfrmFiltroLancContPagar& dlg() { return *dialogo; }

  // ESCONDE_FILTRO, caught as the screen's command would be by its entry point.
  toolkit::Outcome silencioso();
  // BOTAO_FILTRO: the dialog is shown and `operador` acts on it; then the dialog's modal result.
  int modal(const std::function<void(pag16000::TfrmFiltroLancContPagar&)>& operador);

  toolkit::RecordSet cdsEmpLeasing{"cdsEmpLeasing"}, cdsCredito{"cdsCredito"},
      cdsDebito{"cdsDebito"}, cdsContasFormulario{"cdsContasFormulario"},
      cdsGeralPag{"cdsGeralPag"};
  int afterScrolls = 0;
  // Stands in for the contract screen, whose commands run the entry inside their own entry
  // points; its failures are shown as the screen shows them.
  toolkit::Form tela{"frmEmprestimo"};
  // The connection the dialog queries through (its forms of reply may be chosen).
  framework::remote::Connection& net() { return net_; }

 private:
  framework::remote::Connection net_{"pag16000.rdmEmprestimo"};

 public:
  std::unique_ptr<pag16000::TfrmFiltroLancContPagar> dialogo;
};

// BOTAO_FILTRO answered by the operator's actions on the dialog: shows and activates it, runs
// `operador`, and closes it with its close box when it is still shown.
void respondeModal(framework::dialogs::ScriptedDialogs& ui,
                   const std::function<void(pag16000::TfrmFiltroLancContPagar&)>& operador);

// The contract documents (NRDOCUMENTOEMP) a record set holds, in order.
std::vector<std::string> documentos(toolkit::RecordSet& set);

}  // namespace filtrotest
