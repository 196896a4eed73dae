// The delete command: the last installment of an account on the "Parcelas" tab; elsewhere,
// through the pop-up pmnExcluir, the whole document of the contract or one of its due dates.
// Each deletion runs its checks, asks the operator, and only the server's empty answer counts
// as done; whatever the server refuses is shown and the stored data stay as they were.

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "framework/consiste.hpp"
#include "framework/messages.hpp"
#include "framework/popup.hpp"
#include "framework/quivora.hpp"
#include "framework/showavi.hpp"

namespace pag16000 {

using framework::Consiste::CheckResultServ;
using framework::Consiste::MensErro;
using framework::remote::byRef;

namespace {

std::string fieldText(const toolkit::RecordSet& s, const char* field) {
  if (!s.active() || s.isEmpty()) return {};
  return s.fieldByName(field).asString();
}

wire::Date fieldDate(const toolkit::RecordSet& s, const char* field) {
  if (!s.active() || s.isEmpty()) return {};
  return s.fieldByName(field).asDateTime();
}

double fieldNumber(const toolkit::RecordSet& s, const char* field) {
  if (!s.active() || s.isEmpty()) return 0;
  return s.fieldByName(field).asFloat();
}

// A movement whose box is unticked leaves the deletion: its record is opened if need be and
// emptied. The set holds the movements of every listed contract behind the contract filter;
// only the current contract's rows go, so that a refusal later does not blank the movements
// of the other contracts on the screen.
void esvazia(toolkit::RecordSet& s) {
  if (!s.active()) s.createDataSet();
  if (s.state() != toolkit::DataSetState::Browse) s.cancel();
  while (!s.isEmpty()) {
    s.first();
    s.deleteRecord();
  }
}

// The answer of a method that replies with a text: empty means done. A fault or an answer
// that is no text is never taken for success.
std::string respostaTexto(wire::Reply reply, const char* metodo) {
  if (reply.fault) MensErro(*reply.fault, true);
  if (reply.result.isNull()) return {};
  if (!reply.result.isValue() || reply.result.value().type() != wire::Type::Text)
    MensErro(std::string("Resposta inválida do servidor de aplicação (") + metodo + ").", true);
  return reply.result.value().text().str();
}

// What follows the first "_" of a reply: the message key it names.
std::string chaveDe(const std::string& resposta) {
  const auto p = resposta.find('_');
  return p == std::string::npos ? std::string() : resposta.substr(p + 1);
}

// Two codes alike, ignoring case and leading zeros: the server names an installment with two
// digits ("02") where the list may keep it wider ("002").
bool mesmoCodigo(std::string_view a, std::string_view b) {
  auto semZeros = [](std::string_view s) {
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    return s;
  };
  a = semZeros(a);
  b = semZeros(b);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Puts the accounts on the installment of that due date; stays put when the list lacks it.
void posicionaConta(toolkit::RecordSet& contas, const std::string& conta,
                    const std::string& parcela) {
  if (!contas.active() || contas.isEmpty()) return;
  const toolkit::Bookmark antes = contas.bookmark();
  {
    toolkit::DisableControlsGuard quiet(contas);
    for (contas.first(); !contas.eof(); contas.next())
      if (mesmoCodigo(contas.fieldByName("NRSEQVENPAG").asString(), conta) &&
          mesmoCodigo(contas.fieldByName("NRPARCELAPAG").asString(), parcela))
        return;
    contas.gotoBookmark(antes);
  }
}

}  // namespace

std::string TfrmEmprestimo::textoDaChave(const std::string& chave) const {
  // The table gives an absent key back as itself; a reply must then be shown as the server
  // wrote it, never as a bare key.
  return msgEmprestimo.Has(chave) ? msgEmprestimo.Msg(chave) : std::string();
}

void TfrmEmprestimo::sbtExcluirClick() {
  EsperaLista();
  Verifica_Acesso_Sistema(framework::Quivora::DataProc(framework::Quivora::FiliProc()));
  if (activePage() == Page::DataEntry && activeTab() == Tab::Installments) {
    ExcluiUltimaParcela();
    return;
  }
  if (!Vd_PeriodoContabil(fieldText(cdsContasFormulario, "NRLANCTBDOC"),
                          fieldDate(cdsEmpLeasing, "DTCONTRATOEMP")))
    MensErro(msgEmprestimo.Msg("Lanc_ForaPeri"), true);
  // The view opens the menu just under the button: its left edge, below its bottom edge.
  framework::AbrePopup(pmnExcluir, &sbtExcluir);
}

void TfrmEmprestimo::ExcluiUltimaParcela() {
  if (msgEmprestimo.ShowMsg("Excl_UltParc", framework::MsgDlgType::Confirmation,
                            framework::mbYes | framework::mbNo) != framework::dialogs::mrYes)
    return;
  std::string resposta;
  {
    framework::Showavi::Guard busy;
    resposta = respostaTexto(
        netEmprestimoLeas.call("SetExcluiUltParcela",
                               {cdsParcelas.data(), fieldText(cdsEmpLeasing, "CDAJUCTPAG"),
                                framework::Quivora::FiliProc()}),
        "SetExcluiUltParcela");
  }
  if (!resposta.empty()) {
    if (resposta.find("ERRO_") != std::string::npos) {
      const std::string texto = textoDaChave(chaveDe(resposta));
      MensErro(texto.empty() ? resposta : texto, true);
    }
    MensErro(resposta, true);
  }
  const std::string vencimento = fieldText(cdsContasFormulario, "NRSEQVENPAG");
  getContasParcelas();
  Controla_Abas(true);
  Controla_Botoes(true);
  MostraStatus(framework::FormatMsg(msgEmprestimo.Msg("Status_UltParcExcluida"),
                                    {vencimento, fieldText(cdsEmpLeasing, "DOCUMENTO")}));
}

void TfrmEmprestimo::mnuExcluirDocumentoClick() {
  Vd_Status();
  DeletaDocumento();
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::mnuExcluirVencimentoClick() {
  Verifica_Status(fieldText(cdsContasFormulario, "IDSTATPAG"), "Excluir");
  DeletaVencimento();
  Controla_Abas(true);
  Controla_Botoes(true);
}

void TfrmEmprestimo::Vd_ContasDocumento(std::string filial, std::string lancto) {
  const std::string resposta =
      respostaTexto(netEmprestimoLeas.call("GetVdContasDocumento", {byRef(filial), byRef(lancto)}),
                    "GetVdContasDocumento");
  if (resposta.empty()) return;
  // "DDPP_KEY": the due date and installment in the way, then the key of its reason.
  const std::string chave = chaveDe(resposta);
  const std::string texto = textoDaChave(chave);
  if (chave == "DOC_EXC") {
    // Deleted by another station: the list read again no longer shows it.
    RelerLista(posicaoAtual());
    Controla_Abas(true);
    Controla_Botoes(true);
    MensErro(texto.empty() ? resposta : texto, true);
  }
  if (texto.empty()) MensErro(resposta, true);
  if (resposta.size() >= 4)
    posicionaConta(cdsContasFormulario, resposta.substr(0, 2), resposta.substr(2, 2));
  MensErro(texto, true);
}

void TfrmEmprestimo::Monta_LancExclusao() {
  struct Movimento {
    toolkit::RecordSet& pacote;
    toolkit::RecordSet& origem;
    const toolkit::CheckBox& caixa;
    const char* data;
    const char* valor;
    const char* numero;
    const char* lancamento;
    std::initializer_list<const char*> vazios;
  };
  const Movimento movimentos[] = {
      {cdsLancCredito,
       cdsCredito,
       chbCreditoConta,
       "DTMOVICRED",
       "VRMOVICRED",
       "NRMOVICRED",
       "NRLCTBMCRED",
       {"CDHISTPADR", "NRDOCMBANC", "IDTIPOCCORR", "IDCTBLCRBANC", "CDTPCREDBANC", "CDCLASSFINA",
        "DSMOVICRED", "DSHISMBANC", "CDCONTCTBL", "DSTPCREDBANC", "NRSEQUENCIALEMP"}},
      {cdsLancDebito,
       cdsDebito,
       chbDebitoIOF,
       "DTMOVIDEBI",
       "VRMOVIDEBI",
       "NRMOVIDEBI",
       "NRLCTBMDEB",
       {"CDHISTPADR", "NRDOCMBANC", "IDTIPOCCORR", "IDCTBLDBBANC", "CDTPDEBIBANC", "CDCLASSFINA",
        "DSMOVIDEBI", "DSHISMBANC", "CDCONTCTBL", "DSTPDEBIBANC", "NRSEQUENCIALEMP"}},
  };
  for (const Movimento& m : movimentos) {
    emptyPacket(m.pacote);
    if (!ticked(m.caixa)) continue;
    // The server finds the stored movements by the contract; the row names the movement
    // being undone, its bank movement and its accounting entry.
    m.pacote.append();
    m.pacote.fieldByName("CDREDUCONT").setAsString(fieldText(m.origem, "CDREDUCONT"));
    m.pacote.fieldByName(m.data).setAsDateTime(fieldDate(m.origem, m.data));
    m.pacote.fieldByName(m.valor).setAsFloat(fieldNumber(m.origem, m.valor));
    m.pacote.fieldByName("NRMOVBANC").setAsString(fieldText(m.origem, "NRMOVBANC"));
    m.pacote.fieldByName(m.numero).setAsString(fieldText(m.origem, m.numero));
    m.pacote.fieldByName(m.lancamento).setAsString(fieldText(m.origem, m.lancamento));
    for (const char* f : {"NRSEQMOVREBA", "CDSEQUEXBA"})
      m.pacote.fieldByName(f).setAsString(fieldText(m.origem, f));
    for (const char* f : m.vazios) m.pacote.fieldByName(f).setAsString("");
    m.pacote.post();
  }
}

void TfrmEmprestimo::DeletaDocumento() {
  const Posicao onde = posicaoAtual();
  bool excluido = false;
  if (activePage() != Page::Credit) {
    Vd_ContasDocumento(fieldText(cdsContasFormulario, "CDFILIAL"),
                       fieldText(cdsContasFormulario, "NRLANCTONF"));
    if (fieldText(cdsContasFormulario, "IDBPAGREAL") == "S")
      MensErro(msgEmprestimo.Msg("BOL_REAL"), true);

    cdsVeri_Bol.setData(CheckResultServ(netEmprestimoLeas.call(
                                            "GetVeri_Bol", {fieldText(cdsCredito, "CDREDUCONT"),
                                                            fieldText(cdsCredito, "NRMOVICRED")}))
                            .packet());
    if (!cdsVeri_Bol.isEmpty()) MensErro(msgEmprestimo.Msg("Oper_blo"), true);

    if (ticked(chbDebitoIOF)) {
      if (!Vd_PeriodoContabil(fieldText(cdsDebito, "LANCCONT"), fieldDate(cdsDebito, "DTMOVIDEBI")))
        MensErro(msgEmprestimo.Msg("Lanc_ForaPeri_Deb"), true);
    } else {
      esvazia(cdsDebito);
    }
    if (ticked(chbCreditoConta)) {
      if (!Vd_PeriodoContabil(fieldText(cdsCredito, "LANCCONT"),
                              fieldDate(cdsCredito, "DTMOVICRED")))
        MensErro(msgEmprestimo.Msg("Lanc_ForaPeri_Cred"), true);
    } else {
      esvazia(cdsCredito);
    }
    Monta_LancExclusao();

    if (msgEmprestimo.ShowMsg("Excl_Documento", framework::MsgDlgType::Confirmation,
                              framework::mbYes | framework::mbNo) == framework::dialogs::mrYes) {
      const toolkit::RecordSet& conta = cdsContasFormulario;
      std::string resposta;
      {
        framework::Showavi::Guard busy;
        resposta = respostaTexto(
            netEmprestimoLeas.call(
                "SetExcluir",
                {"D",
                 wire::Node::Array{fieldText(conta, "CDFILIAL"), fieldText(conta, "NRLANCTONF")},
                 framework::Quivora::FiliProc(), fieldText(conta, "CDFIMOVFLPAG"),
                 fieldDate(conta, "DTATUAVENPAG"), fieldText(conta, "CDEMPRESA"),
                 framework::Quivora::NomeOperador(), fieldText(conta, "CDFILIAL"),
                 fieldText(conta, "NRSEQUENCIALEMP"), cdsLancCredito.data(), cdsLancDebito.data()}),
            "SetExcluir");
      }
      if (resposta == "Excl_Nao_Permitida") MensErro(msgEmprestimo.Msg(resposta), true);
      if (!resposta.empty()) MensErro(resposta, true);
      excluido = true;
    }
  }
  RelerLista(onde);
  if (excluido)
    MostraStatus(framework::FormatMsg(msgEmprestimo.Msg("Status_DocExcluido"), {onde.rotulo}));
}

void TfrmEmprestimo::DeletaVencimento() {
  const Posicao onde = posicaoAtual();
  bool excluido = false;
  if (activePage() != Page::Credit) {
    toolkit::RecordSet& contas = cdsContasFormulario;
    Veri_CntAlterada(fieldText(contas, "NRPARCELAPAG"), fieldText(contas, "IDSTATPAG"),
                     fieldText(contas, "CDFILIAL"), fieldText(contas, "NRLANCTONF"),
                     fieldText(contas, "NRSEQVENPAG"), fieldNumber(contas, "VRATUAPAG"),
                     fieldDate(contas, "DTATUAVENPAG"));
    if (contas.recordCount() == 1) MensErro(msgEmprestimo.Msg("ULTIMOVEN"), true);
    if (fieldText(contas, "IDBPAGREAL") == "S") MensErro(msgEmprestimo.Msg("BOL_REAL"), true);
    if (ticked(chbCreditoConta)) {
      if (!Vd_PeriodoContabil(fieldText(cdsCredito, "LANCCONT"),
                              fieldDate(cdsCredito, "DTMOVICRED")))
        MensErro(msgEmprestimo.Msg("Lanc_ForaPeri_Cred"), true);
    } else {
      esvazia(cdsCredito);
    }

    if (msgEmprestimo.ShowMsg("Excl_Venc", framework::MsgDlgType::Confirmation,
                              framework::mbYes | framework::mbNo) == framework::dialogs::mrYes) {
      const std::vector<wire::Value> chave{
          fieldText(contas, "CDFILIAL"), fieldText(contas, "NRLANCTONF"),
          fieldText(contas, "NRSEQVENPAG"), fieldText(contas, "NRPARCELAPAG")};
      std::string resposta;
      try {
        framework::Showavi::Guard busy;
        // The deleted row travels in the change packet; the values beside it are those of the
        // account that became current, the same contract and company.
        contas.deleteRecord();
        resposta = respostaTexto(
            netEmprestimoLeas.call(
                "SetExcluir", {"V", contas.delta(), framework::Quivora::FiliProc(),
                               fieldText(contas, "CDFIMOVFLPAG"), fieldDate(contas, "DTATUAVENPAG"),
                               fieldText(contas, "CDEMPRESA"), framework::Quivora::NomeOperador(),
                               fieldText(contas, "CDFILIAL"), fieldText(contas, "NRSEQUENCIALEMP"),
                               wire::Node(), wire::Node()}),
            "SetExcluir");
      } catch (...) {
        RestauraVencimento(chave);
        throw;
      }
      if (!resposta.empty()) {
        // Refused: the account is still stored, so the list must show it again.
        RestauraVencimento(chave);
        MensErro(resposta, true);
      }
      excluido = true;
    }
  }
  RelerLista(onde);
  if (excluido)
    MostraStatus(framework::FormatMsg(msgEmprestimo.Msg("Status_VencExcluido"),
                                      {onde.vencimento, onde.rotulo}));
}

void TfrmEmprestimo::RestauraVencimento(const std::vector<wire::Value>& chave) {
  cdsContasFormulario.cancelUpdates();
  cdsContasFormulario.locate("CDFILIAL;NRLANCTONF;NRSEQVENPAG;NRPARCELAPAG", chave,
                             {.caseInsensitive = true});
}

}  // namespace pag16000

namespace pag16000 {

void TfrmEmprestimo::wireDeletion() {
  mnuExcluirDocumento.setCaption("Excluir &Documento");
  mnuExcluirVencimento.setCaption("Excluir &Vencimento");
  mnuExcluirDocumento.OnClick = [this](toolkit::Control&) { mnuExcluirDocumentoClick(); };
  mnuExcluirVencimento.OnClick = [this](toolkit::Control&) { mnuExcluirVencimentoClick(); };
}

}  // namespace pag16000
