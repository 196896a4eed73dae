// The period, change and status checks the delete commands run, and the branch the save
// reads its registrations from.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/consiste.hpp"
#include "framework/showavi.hpp"

namespace pag16000 {

using framework::Consiste::CheckResultServ;
using framework::Consiste::MensErro;

bool TfrmEmprestimo::Vd_PeriodoContabil(const std::string& lancamento, wire::Date data) {
  wire::Node answer;
  {
    // The guard takes the animation away on every path: a fault is shown by the result check
    // and ends the caller's event with the animation already gone.
    framework::Showavi::Guard busy;
    answer = CheckResultServ(
        netEmprestimoLeas.call("GetVdPeriodoContabil", {medCdEmpresa.text(), lancamento, data}));
  }
  // A reply that is no yes or no must not let an entry of a closed period be undone.
  if (!answer.isValue() || answer.value().type() != wire::Type::Boolean)
    MensErro("Resposta inválida do servidor de aplicação (GetVdPeriodoContabil).", true);
  return answer.value().boolean();
}

void TfrmEmprestimo::Veri_CntAlterada(const std::string& parcela, const std::string& status,
                                      const std::string& filial, const std::string& lancto,
                                      const std::string& conta, double valor,
                                      wire::Date vencimento) {
  // The server takes the account's key first, then what the screen saw of it.
  auto reply = netEmprestimoLeas.call("GetCntAlterada",
                                      {filial, lancto, conta, parcela, status, valor, vencimento});
  if (reply.fault) MensErro(*reply.fault, true);
  // An answer that is no text cannot say the account is unchanged.
  if (!reply.result.isValue() || reply.result.value().type() != wire::Type::Text)
    MensErro("Resposta inválida do servidor de aplicação (GetCntAlterada).", true);
  const std::string chave = reply.result.value().text().str();
  if (chave.empty()) return;
  MensErro(msgEmprestimo.Msg(chave), true);
}

void TfrmEmprestimo::Vd_Status() {
  // The grid does not follow the pass; it shows the row the pass stopped on.
  toolkit::DisableControlsGuard quiet(cdsContasFormulario);
  cdsContasFormulario.first();
  while (!cdsContasFormulario.eof()) {
    if (cdsContasFormulario.fieldByName("IDSTATPAG").asString() != "A")
      MensErro(msgEmprestimo.Msg("CONTABAIXADA"), true);
    cdsContasFormulario.next();
  }
  cdsContasFormulario.last();
}

void TfrmEmprestimo::VerificaFilial() {
  cdsFilial.setData(
      CheckResultServ(netEmprestimoLeas.call(
                          "GetFilial", {medCdEmpresa.text(),
                                        cdsEmpLeasing.fieldByName("CDFILIORIGEM").asString()}))
          .packet());
}

}  // namespace pag16000
