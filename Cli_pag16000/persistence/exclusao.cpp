// The delete command.
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

void TfrmEmprestimo::sbtExcluirClick() {
  // Until the deletions are built nothing may vanish from the screen: the server keeps it.
  framework::Consiste::MensErro(
      "A exclusão ainda não está disponível nesta versão. Nada foi excluído.", true);
}

}  // namespace pag16000

namespace pag16000 {

void TfrmEmprestimo::wireDeletion() {}

}  // namespace pag16000
