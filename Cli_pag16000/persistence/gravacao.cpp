// The save of a confirmed contract: the screen copied into the header and new-accounts
// packets, sent in one of three ways (a new contract; a changed header of a stored one; the
// credit and debit of a stored one), and the server's per-part result codes read back. Entries
// the server could not book go to the operator's accounting maintenance and are sent once more.
//
// The contract and its movements stay in edit until the server has them: a refused save leaves
// the screen as the operator typed it, the page and field of the refusal focused where it names
// one, so that the cause can be mended and the contract confirmed again.

#include <optional>
#include <string>
#include <string_view>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"
#include "framework/quivora.hpp"
#include "framework/remote/connection.hpp"
#include "framework/showavi.hpp"
#include "toolkit/core/abort.hpp"

namespace pag16000 {

using framework::Consiste::CheckResultServ;
using framework::Consiste::MensErro;
using framework::remote::byRef;
using toolkit::DataSetState;

namespace {

// Entries count as absent when there is no packet or it has no rows.
bool semLancamentos(const wire::Node& n) {
  return n.isNull() || (n.isPacket() && n.packet().rows.empty());
}

constexpr const char* kRespostaInvalida =
    "Resposta inválida do servidor de aplicação ao gravar o empréstimo.";

// The parts of a save result: [code, entries] pairs. A reply of any other shape cannot be
// read as saved or not, so it is refused as such rather than taken for success.
class Resultado {
 public:
  Resultado(wire::Node node, std::size_t parts) : node_(std::move(node)) {
    if (!node_.isArray() || node_.array().size() < 2 * parts) MensErro(kRespostaInvalida, true);
    for (std::size_t i = 0; i < parts; ++i) {
      const wire::Node& c = node_.array()[2 * i];
      if (!c.isValue() || c.value().type() != wire::Type::Text) MensErro(kRespostaInvalida, true);
    }
  }
  std::string codigo(std::size_t part) const {
    return node_.array()[2 * part].value().text().str();
  }
  wire::Node& lancamentos(std::size_t part) { return node_.array()[2 * part + 1]; }

 private:
  wire::Node node_;
};

}  // namespace

// "OK" passes; a plain refusal raises its message; any other code is an error text of its own.
// Before the message the field the refusal concerns gets the focus: the document taken, the
// accounts over the budget or already paid, the date of an entry in a closed period.
void TfrmEmprestimo::aceitaCodigo(Parte parte, const std::string& codigo) {
  if (codigo == "OK") return;
  const bool periodo = codigo.find("fora do período contábil") != std::string::npos;
  toolkit::Control* campo = nullptr;
  switch (parte) {
    case Parte::Contrato:
      if (codigo == "ERRO1")
        campo = &medDocumento;
      else if (periodo)
        campo = &depDtContrato;
      else if (codigo == "ERRO2" || codigo == "ERRO3" || codigo == "ERRO4")
        campo = &dbgContas;
      break;
    case Parte::Credito:
      campo = periodo ? static_cast<toolkit::Control*>(&depDataMov) : &medTpLanc;
      break;
    case Parte::Debito:
      campo = periodo ? static_cast<toolkit::Control*>(&depDataMovDeb) : &medTpLancDeb;
      break;
  }
  focaRecusa(campo);
  for (const char* key : {"ERRO1", "ERRO2", "ERRO4", "ERRO3", "ERRO3C", "ERRO5"})
    if (codigo == key) MensErro(msgEmprestimo.Msg(key), true);
  MensErro(codigo, true);
}

void TfrmEmprestimo::focaRecusa(toolkit::Control* campo) {
  if (!campo) return;
  // A closed field (a stored movement's date) cannot take the focus: its page is shown.
  for (toolkit::Control* c = campo; c; c = c->parent())
    if (auto* page = dynamic_cast<toolkit::TabSheet*>(c)) {
      if (&page->pageControl() == &pgcPadrao)
        showPage(*page);
      else
        page->pageControl().setActivePage(page);
    }
  if (!campo->enabled()) return;
  recusaFocou_ = true;
  try {
    campo->setFocus();
  } catch (const toolkit::AbortException&) {
    // The field left refused with its own message; the server's refusal follows.
  }
}

void TfrmEmprestimo::Confirmar() {
  // Stands for "no entries" in the first call of each movement.
  const wire::Node semEntradas{wire::Packet{}};

  for (toolkit::TabSheet* page : {&tshFolhaDados, &tshFormulario, &tshCredito})
    page->setEnabled(true);
  // A stored contract in edit sends its header alone, changed or not.
  const bool cabecalho = cdsEmpLeasing.changeCount() > 0 || editing(cdsEmpLeasing);
  emptyPacket(cdsTempContas);
  emptyPacket(cdsTempEmprestimo);

  // The new accounts, in the accounts' order. While a new contract (or a changed schedule) is
  // saved the accounts show only the new ones, so the header takes its entry number from one
  // of them; the filter they had comes back once the save went through.
  if (editing(cdsContasFormulario)) cdsContasFormulario.post();
  std::string idTipoEmp;
  switch (cbbAmortiza.itemIndex()) {
    case 0:
      idTipoEmp = "O";
      break;
    case 1:
      idTipoEmp = "S";
      break;
    default:
      idTipoEmp = "P";
      break;
  }
  {
    toolkit::DisableControlsGuard detached(cdsContasFormulario);
    if (cdsContasFormulario.active()) {
      cdsContasFormulario.first();
      for (; !cdsContasFormulario.eof(); cdsContasFormulario.next()) {
        if (cdsContasFormulario.fieldByName("IDCONTANOVA").asString() != "*") continue;
        cdsTempContas.append();
        for (int i = 0; i < cdsTempContas.fieldCount(); ++i) {
          toolkit::Field& to = cdsTempContas.field(i);
          to.setValue(cdsContasFormulario.fieldByName(to.name()).value());
        }
        cdsTempContas.fieldByName("IDMOVFLUXO").setAsString("E");
        cdsTempContas.post();
      }
      filtroContasGuardado_.clear();
      contaGuardada_ = cdsContasFormulario.bookmark();
      filtradoGuardado_ = cdsContasFormulario.filtered();
      if (boInsert || cdsContasFormulario.changeCount() > 0) {
        filtroContasGuardado_ = cdsContasFormulario.filter();
        cdsContasFormulario.setFiltered(false);
        cdsContasFormulario.setFilter("IDCONTANOVA = '*'");
        cdsContasFormulario.setFiltered(true);
      } else {
        filtroContasGuardado_ = cdsContasFormulario.filter();
        cdsContasFormulario.setFiltered(true);
      }
    }
  }

  VerificaFilial();

  {
    auto set = [&](std::string_view field, std::string_view value) {
      cdsTempEmprestimo.fieldByName(field).setAsString(value);
    };
    auto number = [&](std::string_view field, double value) {
      cdsTempEmprestimo.fieldByName(field).setAsFloat(value);
    };
    auto date = [&](std::string_view field, wire::Date value) {
      cdsTempEmprestimo.fieldByName(field).setAsDateTime(value);
    };
    const std::string& filiProc = framework::Quivora::FiliProc();
    cdsTempEmprestimo.append();
    set("NRLANCTONF", lookupValue(cdsContasFormulario, "NRLANCTONF"));
    set("CDEMPRESA", medCdEmpresa.text());
    set("CDFILIPROC", filiProc);
    set("CDTPCTPAGAR", lookupValue(qryNmTipoCont, "CDTPCTPAGAR"));
    set("CDFORNECED", lookupValue(qryFornecedor, "CDFORNECED"));
    set("CDTIPOOPER", lookupValue(qryTipoOper, "CDTIPOOPER"));
    set("CDFILIAL", lookupValue(cdsFilial, "CDFILIAL"));
    set("CDOPERADOR", framework::Quivora::Operador());
    date("DATA", framework::Quivora::DataProc(filiProc));
    set("CDSERIEENTR", lookupValue(qrySerie, "CDSERIEENTR"));
    set("CDCLASSFINA", lookupValue(qryNmTipoCont, "CDCLASSFINA"));
    number("VALORTOTAL", nedVrTotal.value());
    number("VRTOTALEMP", nedVrTotal.value());
    set("IDCTBLCTPAG", lookupValue(qryNmTipoCont, "IDCTBLCTPAG"));
    set("CDINSCESTA", lookupValue(cdsFilial, "CDINSCESTA"));
    set("IDTPIJURFORN", lookupValue(qryFornecedor, "IDTPIJURFORN"));
    set("CDINSCMUNI", lookupValue(cdsFilial, "CDINSCMUNI"));
    set("DSTPCTPAGAR", lookupValue(qryNmTipoCont, "DSTPCTPAGAR"));
    set("NRINSJURFORN", lookupValue(qryFornecedor, "NRINSJURFORN"));
    set("CDTPBAIXAPAG", dbeTpBaixa.text());
    set("DOCUMENTO", documentoTela());
    date("DTPRIVENCEMP", shownDateOrEmpty(DtPrimVen));
    set("NRSEQUENCIALEMP", cdsEmpLeasing.fieldByName("NRSEQUENCIALEMP").asString());
    cdsTempEmprestimo.fieldByName("QTPARCELAEMP").setText(dbeQuant.text());
    set("IDTXJUROSEMP", "M");
    number("VRTXJUROSEMP", nedVRTXJUROSEMP.value());
    set("CDAJUCTPAG", dbeCdTpAjuste.text());
    number("VRTOTALAJUSTEMP", nedVrTotAjust.value());
    set("DSAJUSTEEMP", dbrObs.text());
    date("DTCONTRATOEMP", shownDateOrEmpty(depDtContrato));
    set("CDOPERACTPG", cdsEmpLeasing.fieldByName("CDOPERACTPG").asString());
    set("CDTPGARANTIAEMP", cdsEmpLeasing.fieldByName("CDTPGARANTIAEMP").asString());
    set("IDTIPOEMP", idTipoEmp);
    cdsTempEmprestimo.post();
  }

  // Whatever ends the save, the accounts show again what they showed before it.
  struct RestauraContas {
    TfrmEmprestimo& f;
    ~RestauraContas() {
      toolkit::RecordSet& contas = f.cdsContasFormulario;
      if (!contas.active()) return;
      try {
        contas.setFiltered(false);
        contas.setFilter(f.filtroContasGuardado_);
        contas.setFiltered(f.filtradoGuardado_);
        if (contas.bookmarkValid(f.contaGuardada_)) contas.gotoBookmark(f.contaGuardada_);
      } catch (...) {
        // A destructor cannot pass it on; the filter was the one the accounts had.
      }
    }
  } restaura{*this};

  {
    framework::Showavi::Guard busy;
    std::string flagCredito = ticked(chbCreditoConta) ? "S" : "N";
    std::string flagDebito = ticked(chbDebitoIOF) ? "S" : "N";
    auto packet = [](toolkit::RecordSet& s) {
      if (!s.active()) s.createDataSet();
      return wire::Node(s.data());
    };
    const wire::Node header = packet(cdsTempEmprestimo);
    const wire::Node contas = packet(cdsTempContas);
    const wire::Node credito = packet(cdsLancCredito);
    const wire::Node debito = packet(cdsLancDebito);

    if (boInsert) {
      Resultado r(CheckResultServ(
                      netEmprestimoLeas.call("GeraContas", {header, contas, credito, wire::Node(),
                                                            wire::Node(), wire::Node(), debito,
                                                            byRef(flagCredito), byRef(flagDebito)}),
                      true, 0),
                  3);
      static const char* const kContabeis[] = {"ERRO3", "ERRO3C", "ERRO5"};
      bool contabil = false;
      for (std::size_t part = 0; part < 3; ++part)
        contabil = contabil || r.codigo(part) == kContabeis[part];
      if (contabil) {
        for (std::size_t part = 0; part < 3; ++part)
          r.lancamentos(part) = corrigeLancamentos(r.lancamentos(part));
        // Of the failing parts, the last one decides whether the corrections go back.
        std::optional<std::size_t> primeira, ultima;
        for (std::size_t part = 0; part < 3; ++part)
          if (r.codigo(part) == kContabeis[part]) {
            if (!primeira) primeira = part;
            ultima = part;
          }
        if (semLancamentos(r.lancamentos(*ultima)))
          aceitaCodigo(static_cast<Parte>(*primeira), kContabeis[*primeira]);
        wire::Node lancConta = r.lancamentos(0), lancCredito = r.lancamentos(1),
                   lancDebito = r.lancamentos(2);
        // The resend is read like the first answer, but for a second round of corrections:
        // a code that says nothing was stored must not pass for a save.
        Resultado again(
            CheckResultServ(
                netEmprestimoLeas.call("GeraContas", {header, contas, credito, byRef(lancConta),
                                                      byRef(lancCredito), byRef(lancDebito), debito,
                                                      byRef(flagCredito), byRef(flagDebito)}),
                true, 0),
            3);
        for (std::size_t part = 0; part < 3; ++part)
          aceitaCodigo(static_cast<Parte>(part), again.codigo(part));
      } else {
        for (std::size_t part = 0; part < 3; ++part)
          aceitaCodigo(static_cast<Parte>(part), r.codigo(part));
      }
    } else if (cabecalho) {
      // A changed header is saved alone.
      CheckResultServ(netEmprestimoLeas.call("SetUpdEmprestimo", {header}), true, 0);
    } else {
      // Both movements are sent before either answer is looked at.
      // A movement still in edit holds the operator's changes.
      const bool enviaCredito =
          cdsCredito.active() && (cdsCredito.changeCount() > 0 || editing(cdsCredito));
      const bool enviaDebito =
          cdsDebito.active() && (cdsDebito.changeCount() > 0 || editing(cdsDebito));
      std::optional<wire::Reply> c, d;
      if (enviaCredito)
        c = netEmprestimoLeas.call("UpdCredito", {header, credito, false, semEntradas});
      if (enviaDebito)
        d = netEmprestimoLeas.call("UpdDebito", {header, debito, false, semEntradas});
      struct Mov {
        std::optional<wire::Reply>& reply;
        const char* method;
        const char* contabil;
        const wire::Node& packet;
        Parte parte;
      };
      for (const Mov& m : {Mov{c, "UpdCredito", "ERRO3C", credito, Parte::Credito},
                           Mov{d, "UpdDebito", "ERRO5", debito, Parte::Debito}}) {
        if (!m.reply) continue;
        Resultado r(CheckResultServ(std::move(*m.reply), true, 0), 1);
        if (r.codigo(0) == m.contabil) {
          wire::Node lanc = corrigeLancamentos(r.lancamentos(0));
          if (semLancamentos(lanc)) aceitaCodigo(m.parte, m.contabil);
          Resultado again(CheckResultServ(netEmprestimoLeas.call(
                                              m.method, {header, m.packet, false, byRef(lanc)}),
                                          true, 0),
                          1);
          aceitaCodigo(m.parte, again.codigo(0));
        } else {
          aceitaCodigo(m.parte, r.codigo(0));
        }
      }
    }
  }

  // The server has it all: the edits end; the list read next replaces them.
  for (toolkit::RecordSet* s : {&cdsCredito, &cdsDebito, &cdsEmpLeasing})
    if (editing(*s)) s->post();
}

}  // namespace pag16000

namespace pag16000 {

std::string TfrmEmprestimo::documentoTela() const {
  return NrDocumento();
}

wire::Node TfrmEmprestimo::corrigeLancamentos(const wire::Node& lancamentos) {
  if (semLancamentos(lancamentos)) return {};
  return ManutencaoContabil(lancamentos);
}

}  // namespace pag16000
