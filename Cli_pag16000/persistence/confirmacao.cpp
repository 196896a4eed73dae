// The confirm command and the contract confirmation: the header checked again in a fixed
// order, the schedule of a new contract rebuilt when stale and totalled, the movements
// checked, the movement packets built, the save, and the contract list read again.

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "Cli_pag16000/contract/records.hpp"
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"
#include "framework/messages.hpp"
#include "framework/showavi.hpp"

namespace pag16000 {

using framework::Consiste::CheckResultServ;
using framework::Consiste::EmptyString;
using framework::Consiste::MensErro;
using toolkit::DataSetState;

namespace {

double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

// Text typed into a movement's inputs and not yet stored in its record.
void gravaDigitado(const toolkit::Control& grupo) {
  for (const auto& c : grupo.children())
    if (auto* e = dynamic_cast<toolkit::DBEdit*>(c.get())) e->updateRecord();
}

// A stored movement that the checks put into edit only to write back the values it already
// holds has nothing to send.
bool semAlteracao(const toolkit::RecordSet& s) {
  if (s.state() != DataSetState::Edit) return false;
  for (int i = 0; i < s.fieldCount(); ++i)
    if (!(s.field(i).value() == s.field(i).oldValue())) return false;
  return true;
}

// A code or number without the blanks around it.
std::string aparado(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// The installment count as typed ("0" and "00" are 0); nothing for a text that is no number.
std::optional<long> countOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  long n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

void TfrmEmprestimo::sbtConfirmarClick() {
  if (pgcPadrao.activePage() == &tshFormulario && pgcDadosEmp.activePage() == &tshParcelas)
    ConfirmaParcelamento();
  else
    ConfirmaContrato();
}

void TfrmEmprestimo::recusaCabecalho(toolkit::Control& control, const char* key) {
  showPage(tshFormulario);
  control.setFocus();
  MensErro(msgEmprestimo.Msg(key), true);
}

void TfrmEmprestimo::Vd_TotaisContas() {
  try {
    double contas = 0, juros = 0;
    if (cdsContasFormulario.active()) {
      cdsContasFormulario.first();
      for (; !cdsContasFormulario.eof(); cdsContasFormulario.next()) {
        // Each value is rounded before it is added, as each account is stored.
        contas += R(cdsContasFormulario.fieldByName("VRATUAPAG").asFloat());
        juros += R(cdsContasFormulario.fieldByName("VRAJUSTE").asFloat());
      }
    }
    if (R(contas) != R(nedVrTotal.value()))
      MensErro(msgEmprestimo.Msg("VRTOT_CONT_DIF"), true);
    else if (R(juros) != R(nedVrTotAjust.value()))
      MensErro(msgEmprestimo.Msg("VRTOT_AJU_DIF"), true);
  } catch (...) {
    if (pgcPadrao.activePage() != &tshFormulario) showPage(tshFormulario);
    pgcPadraoChange();
    dbgContas.setFocus();
    throw;
  }
}

// The exit checks again, as if each field had just been left.
void TfrmEmprestimo::validaSaidas() {
  medFilialExit();
  medInscFornExit();
  medTipoOperExit();
  medDocumentoExit();
  DtPrimVenExit(DtPrimVen);
  medTipoContaExit();
  medCdReduExit();
  edtSerieExit();
}

bool TfrmEmprestimo::RelerContratos(const Posicao& onde) {
  panFiltro.setEnabled(true);
  framework::Consiste::SetChildEnabled(panFiltro, true);
  bool achou = false;
  {
    framework::Showavi::Guard busy;
    achou = RelerLista(onde);
  }
  if (!cdsEmpLeasing.active() || cdsEmpLeasing.isEmpty()) showPage(tshFolhaDados);
  Controla_Abas(true);
  Controla_Botoes(true);
  return achou;
}

void TfrmEmprestimo::ConfirmaContrato() {
  const bool inserindo = cdsEmpLeasing.state() == DataSetState::Insert;
  toolkit::Control* const foco = activeControl();
  // The movement checks show the "Crédito" page on their way; the operator comes back to the
  // page and tab the confirmation was given on.
  toolkit::TabSheet* const pagina = pgcPadrao.activePage();
  toolkit::TabSheet* const aba = pgcDadosEmp.activePage();

  // What the operator changed of a stored movement, before the checks below write the type's
  // name and the account back into it: a movement left alone stays as stored and is not sent.
  gravaDigitado(grbCredito);
  gravaDigitado(grbDebito);
  struct Intocado {
    toolkit::RecordSet& record;
    bool alterado;
    bool editando;
  };
  auto alterado = [](const toolkit::RecordSet& m) {
    return m.state() == DataSetState::Insert ||
           (m.state() == DataSetState::Edit && !semAlteracao(m));
  };
  Intocado intocados[] = {
      {cdsCredito, alterado(cdsCredito), cdsCredito.state() == DataSetState::Edit},
      {cdsDebito, alterado(cdsDebito), cdsDebito.state() == DataSetState::Edit}};
  // Back to the stored values; `manter` keeps a movement that was being edited in edit.
  auto restauraIntocados = [&](bool manter) {
    for (const Intocado& m : intocados) {
      if (m.alterado || m.record.state() != DataSetState::Edit) continue;
      m.record.cancel();
      if (manter && m.editando) m.record.edit();
    }
  };

  try {
    VerificaContrato(inserindo);
  } catch (...) {
    restauraIntocados(true);
    throw;
  }
  restauraIntocados(false);

  boInsert = inserindo;
  // A movement still edited here was changed by the operator, or is a new contract's; its
  // packet is filled, and it stays in edit until the server has it.
  struct Mov {
    toolkit::RecordSet& record;
    toolkit::RecordSet& packet;
    const toolkit::Control& group;
    void (TfrmEmprestimo::*fill)();
  };
  for (const Mov& m :
       {Mov{cdsCredito, cdsLancCredito, grbCredito, &TfrmEmprestimo::Monta_LancCredito},
        Mov{cdsDebito, cdsLancDebito, grbDebito, &TfrmEmprestimo::Monta_LancDebito}}) {
    if (!editing(m.record)) continue;
    gravaDigitado(m.group);
    if (semAlteracao(m.record)) {
      emptyPacket(m.packet);
      m.record.cancel();
      continue;
    }
    (this->*m.fill)();
  }
  if (editing(cdsContasFormulario)) cdsContasFormulario.post();

  Posicao onde = posicaoAtual();
  const bool pendente = cdsEmpLeasing.changeCount() > 0 || cdsContasFormulario.changeCount() > 0 ||
                        (cdsCredito.active() && cdsCredito.changeCount() > 0) ||
                        (cdsDebito.active() && cdsDebito.changeCount() > 0) ||
                        editing(cdsEmpLeasing) || editing(cdsCredito) || editing(cdsDebito);
  if (pendente) {
    recusaFocou_ = false;
    try {
      Confirmar();
      if (inserindo) {
        // The new contract is found again by what makes its document unique.
        onde = Posicao{};
        onde.filial = lookupValue(cdsTempEmprestimo, "CDFILIPROC");
        onde.fornecedor = lookupValue(cdsTempEmprestimo, "CDFORNECED");
        onde.documento = lookupValue(cdsTempEmprestimo, "DOCUMENTO");
        onde.serie = lookupValue(cdsTempEmprestimo, "CDSERIEENTR");
        onde.rotulo = aparado(onde.documento) + "/" + aparado(onde.serie);
      }
    } catch (...) {
      // Refused: the contract stays in the edit exactly as typed, for the operator to mend
      // what the server named and confirm again; a refusal that names no field leaves the
      // operator where the confirmation found them.
      Controla_Abas(true);
      Controla_Botoes(true);
      if (!recusaFocou_) focaRecusa(foco);
      throw;
    }
  }
  if (RelerContratos(onde) && pagina && aba && pagina->enabled()) {
    showPage(*pagina);
    pgcDadosEmp.setActivePage(aba);
  }
  boAltDescDeb = false;
  boAltDescCred = false;
  if (!pendente)
    MostraStatus(msgEmprestimo.Msg("Status_NadaGravar"));
  else
    MostraStatus(framework::FormatMsg(msgEmprestimo.Msg("Status_Gravado"), {onde.rotulo}));
}

void TfrmEmprestimo::VerificaContrato(bool inserindo) {
  // 1. The header, in the order the operator reads it.
  if (editing(cdsEmpLeasing)) {
    if (EmptyString(medFilial.text())) recusaCabecalho(medFilial, "medFilial_inf");
    if (EmptyString(medInscForn.text())) recusaCabecalho(medInscForn, "medInscForn_inf");
    if (EmptyString(medTipoOper.text())) recusaCabecalho(medTipoOper, "medTipoOper_inf");
    if (EmptyString(medDocumento.text())) recusaCabecalho(medDocumento, "medDocumento_inf");
    if (EmptyString(edtSerie.text())) recusaCabecalho(edtSerie, "edtSerie_inf");
    Vd_Serie(true);
    if (auto d = shownDate(depDtContrato); d && d->empty())
      recusaCabecalho(depDtContrato, "DtContrato_inf");
    showPage(tshFormulario);
    checkDate(depDtContrato);
    checkDate(DtPrimVen);
    const wire::Date contrato = shownDate(depDtContrato).value_or(wire::Date());
    const wire::Date primeiro = shownDate(DtPrimVen).value_or(wire::Date());
    if (contrato > primeiro) recusaCabecalho(DtPrimVen, "DtPrimVen_inf");
    if (EmptyString(dbeQuant.text())) recusaCabecalho(dbeQuant, "dbeQuant_inf");
    if (EmptyString(medTipoConta.text())) recusaCabecalho(medTipoConta, "medTipoConta_inf");
    if (!(R(nedVrTotal.value()) > 0)) recusaCabecalho(nedVrTotal, "dbeVrTotal_inf");
    if (countOf(dbeQuant.text()) == 0L) recusaCabecalho(dbeQuant, "Quant_Parc_Maior_0");
    if (inserindo) {
      const wire::Node livre =
          CheckResultServ(netEmprestimoLeas.call(
                              "GetVerifNotaCad",
                              {wire::Node(qryFornecedor.active() && !qryFornecedor.isEmpty() &&
                                                  qryFornecedor.findField("CDFORNECED")
                                              ? qryFornecedor.fieldByName("CDFORNECED").asString()
                                              : std::string()),
                               wire::Node(edtSerie.text()),
                               wire::Node(framework::Consiste::Ajusta(medDocumento.text(), 10))}),
                          true, 0);
      // Only a plain false means the document is taken; any other answer passes.
      if (livre.isValue() && livre.value() == wire::Value(false))
        recusaCabecalho(medDocumento, "NF_JA_CAD");
    }
    if (R(nedVrTotAjust.value()) > 0) Vd_CdAjuctPag(true);
  }

  // 2. A new contract's schedule, rebuilt when a figure changed, and its totals.
  if (inserindo) {
    Calc_Vencimentos();
    Vd_TotaisContas();
  }

  // 3. and 4. The movements, then every field check again as if the field had just been left.
  Vd_CreditoDebito(true);
  validaSaidas();

  // 5. The credit type typed is the lookup's current row for the credit packet.
  qryLancCred.Close();
  qryLancCred.ParamByName("P_TIPO").AsString(medTpLanc.text());
  qryLancCred.Open();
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
