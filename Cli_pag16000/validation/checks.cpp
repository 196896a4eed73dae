// The operator checks the commands run first, and the company check of the company panel.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"
#include "framework/dbgeral.hpp"
#include "framework/quivora.hpp"
#include "toolkit/core/abort.hpp"

namespace pag16000 {

using framework::Consiste::MensErro;

void TfrmEmprestimo::Verifica_Acesso_Sistema(wire::Date data) {
  if (framework::Dbgeral::DtProcBloq("Pag_", framework::Quivora::Operador(), data,
                                     cdsParamGeral.data()))
    MensErro(msgEmprestimo.Msg("Bloqueia_CT"), true);
}

void TfrmEmprestimo::Verifica_Status(const std::string& tipoConta, const std::string& acao) {
  const std::string tipo =
      tipoConta == "A" || tipoConta == "E" || tipoConta == "V" ? tipoConta : std::string(1, 'B');
  // The operator's permission is asked of the server for every action. Skipping the question
  // while no edit is open would let an operator barred from including accounts start an
  // inclusion, since the include command always asks with nothing open.
  auto reply = netEmprestimoLeas.call("GetBloq_Incluir", {framework::Quivora::Operador(), "PAG"});
  if (reply.fault) MensErro(*reply.fault, true);
  // An answer that is no yes or no must not pass for "not blocked".
  if (!reply.result.isValue() || reply.result.value().type() != wire::Type::Boolean)
    MensErro("Resposta inválida do servidor de aplicação (GetBloq_Incluir).", true);
  if (!reply.result.value().boolean()) return;

  std::string texto;
  if (tipo == "B")
    texto = framework::FormatMsg(msgEmprestimo.Msg("Oper_Bloq_Alt"), {msgEmprestimo.Msg(acao)});
  else
    texto = framework::FormatMsg(msgEmprestimo.Msg("Oper_Bloq"),
                                 {msgEmprestimo.Msg(acao), msgEmprestimo.Msg(tipo)});
  if (acao == "Alterar" || acao == "Incluir") {
    // The focus goes to the header's first field once the refusal is shown.
    MensErro(texto, false);
    medFilial.setFocus();
    toolkit::Abort();
  }
  MensErro(texto, true);
}

void TfrmEmprestimo::Vd_CdEmpresa() {
  auto refuse = [this](const char* key, bool reopen) {
    if (reopen) {
      panFiltro.setEnabled(true);
      medCdEmpresa.setEnabled(true);
    }
    medCdEmpresa.setFocus();
    MensErro(msgEmprestimo.Msg(key), true);
  };
  if (framework::Consiste::EmptyString(medCdEmpresa.text())) refuse("Emp_ni", true);
  const std::string codigo = framework::Consiste::Ajusta(medCdEmpresa.text(), 2);
  medCdEmpresa.setText(codigo);
  qryEmpresa.ParamByName("P_CDEMPRESA").AsString(codigo);
  qryEmpresa.Open();
  if (qryEmpresa.isEmpty()) refuse("Emp_nc", true);
  if (!framework::Dbgeral::AcessoOperEmpresa(framework::Quivora::Operador(), codigo))
    refuse("Emp_Nr", false);
  edtNmempresa.setText(qryEmpresa.fieldByName("NMEMPRESA").asString());
}

}  // namespace pag16000
