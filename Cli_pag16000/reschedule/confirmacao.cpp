// The re-scheduling confirmation of the "Parcelas" tab.
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

void TfrmEmprestimo::ConfirmaParcelamento() {
  // Until the re-scheduling is built the command must not look done.
  framework::Consiste::MensErro(
      "O reparcelamento ainda não está disponível nesta versão. Nada foi gravado.", true);
}

}  // namespace pag16000

namespace pag16000 {

void TfrmEmprestimo::wireReschedule() {}

}  // namespace pag16000
