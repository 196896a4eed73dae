// The confirm command and the contract confirmation.
#include "Cli_pag16000/contract/records.hpp"
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

void TfrmEmprestimo::sbtConfirmarClick() {
  if (pgcPadrao.activePage() == &tshFormulario && pgcDadosEmp.activePage() == &tshParcelas)
    ConfirmaParcelamento();
  else
    ConfirmaContrato();
}

void TfrmEmprestimo::ConfirmaContrato() {
  // Until the save is built the command must not look done: nothing is posted on the screen.
  framework::Consiste::MensErro(
      "A gravação de contratos ainda não está disponível nesta versão. Nada foi gravado.", true);
}

}  // namespace pag16000

namespace pag16000 {

void TfrmEmprestimo::wireConfirmation() {
  records::DefineTempEmprestimo(cdsTempEmprestimo);
  records::DefineTempContas(cdsTempContas);
  records::DefineLancCredito(cdsLancCredito);
  records::DefineLancDebito(cdsLancDebito);
}

}  // namespace pag16000
