// Browsing: the current contract's movements and accounts narrowed from what the list load
// brought, installments and adjustments fetched per account, Find, Refresh, and the status
// lights of the account and installment grids.

#include <algorithm>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "framework/consiste.hpp"
#include "framework/pesquisa.hpp"
#include "framework/quivora.hpp"
#include "framework/showavi.hpp"

namespace pag16000 {

using framework::Consiste::CheckResultServ;
using framework::remote::byRef;
using toolkit::DataSetState;

namespace {

// Embedded apostrophes are doubled so that a value cannot end the literal early: O'Neil becomes
// 'O''Neil'. An empty value gives ''.
std::string quoted(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// "NAME" padded with blanks to 16 characters, then "= ", as the filters are written.
std::string term(std::string name, std::string_view value) {
  // CDFILIPROC has 10 characters and gets 6 blanks, NRSEQUENCIALEMP has 15 and gets one. A name of
  // 16 or more is kept whole, with "= " straight after it.
  if (name.size() < 16) name.append(16 - name.size(), ' ');
  return name + "= " + quoted(value);
}

// An empty set yields an empty string only in Browse. In the other states the field is still read,
// because a record being inserted has values before the set has any rows.
std::string fieldText(const toolkit::RecordSet& s, const char* field) {
  if (!s.active() || (s.isEmpty() && s.state() == DataSetState::Browse)) return {};
  return s.fieldByName(field).asString();
}

// Unlike fieldText, this returns 0 for an empty set in every state, even while a record is being
// inserted.
double fieldNumber(const toolkit::RecordSet& s, const char* field) {
  if (!s.active() || s.isEmpty()) return 0;
  return s.fieldByName(field).asFloat();
}

}  // namespace

// The caller names the branch column of the set being filtered, but the value comes from the
// contract's CDFILIPROC. For branch 0001 and sequence 25, with CDFILIAL as the column, the result
// is CDFILIAL padded to 16, then = '0001' AND NRSEQUENCIALEMP = '25'. Without a current contract
// both values are ''.
std::string TfrmEmprestimo::filterText(const std::string& branchField) const {
  return term(branchField, fieldText(cdsEmpLeasing, "CDFILIPROC")) + " AND " +
         term("NRSEQUENCIALEMP", fieldText(cdsEmpLeasing, "NRSEQUENCIALEMP"));
}

void TfrmEmprestimo::applyFilter(toolkit::RecordSet& set, const std::string& branchField) {
  if (!set.active()) return;
  {
    // Only the last step lands on the contract's own first record; the steps before it would
    // scroll through another contract's rows (and load their details) for nothing.
    toolkit::DetachGuard<toolkit::RecordSet&> scroll(set.AfterScroll);
    set.setFiltered(false);
    set.setFilter(filterText(branchField));
  }
  // The guard's scope has ended, so this step runs with AfterScroll attached and the details
  // follow the row it lands on.
  set.setFiltered(true);
}

void TfrmEmprestimo::cdsEmpLeasingAfterScroll() {
  // Outside Browse the filters and the edit boxes are left alone, so a contract being entered or
  // altered does not lose what is on screen. The two calls at the end run in any state.
  if (cdsEmpLeasing.state() == DataSetState::Browse) {
    applyFilter(cdsCredito, "CDFILIPROC");
    applyFilter(cdsDebito, "CDFILIPROC");
    applyFilter(cdsContasFormulario, "CDFILIAL");
    boAltDescCred = false;
    boAltDescDeb = false;

    std::string inscricao = fieldText(cdsEmpLeasing, "NRINSJURFORN");
    // The mask is worked out from an adjusted copy, while the box shows the number as the field
    // holds it.
    std::string normalised = inscricao;
    medInscForn.setEditMask(
        framework::Consiste::PictPess(framework::Consiste::Ajusta_Inscricao(normalised)));
    medInscForn.setText(inscricao);

    nedVrTotal.setValue(fieldNumber(cdsEmpLeasing, "VRTOTALEMP"));
    nedVrTotAjust.setValue(fieldNumber(cdsEmpLeasing, "VRTOTALAJUSTEMP"));
    nedVRTXJUROSEMP.setValue(fieldNumber(cdsEmpLeasing, "VRTXJUROSEMP"));
    // These two must be read after the filters above are applied: only then do the sets stand on
    // this contract's own movements. A contract without any shows 0.
    nedValorDeb.setValue(fieldNumber(cdsDebito, "VRMOVIDEBI"));
    nedValorCre.setValue(fieldNumber(cdsCredito, "VRMOVICRED"));
    dbeDsBaixa.setText(fieldText(cdsEmpLeasing, "NMTPBAIXAPAG"));

    const std::string tipo = fieldText(cdsEmpLeasing, "IDTIPOEMP");
    // "S" selects item 1 and "P" item 2; any other type, an empty one included, falls to item 0.
    cbbAmortiza.setItemIndex(tipo == "S" ? 1 : tipo == "P" ? 2 : 0);
  }
  HabilitaCreditoDebito();
  Controla_Botoes(true);
}

void TfrmEmprestimo::cdsContasFormularioAfterScroll() {
  // Details are fetched only while nothing awaits confirmation and the data page is showing. On
  // the Header tab, moving through accounts costs no server call; pgcDadosEmpChange fetches once a
  // detail tab is opened.
  if (confirmEnabled() || activePage() != Page::DataEntry) return;
  switch (activeTab()) {
    case Tab::Installments:
      getParcelas(fieldText(cdsContasFormulario, "CDFILIAL"),
                  fieldText(cdsContasFormulario, "NRLANCTONF"),
                  fieldText(cdsContasFormulario, "NRSEQVENPAG"));
      break;
    case Tab::Adjustments:
      // Adjustments are keyed by CDFILIBPAG and NRLANBOLPAG, not by the three-part key that
      // installments use.
      getAjustes(fieldText(cdsContasFormulario, "CDFILIBPAG"),
                 fieldText(cdsContasFormulario, "NRLANBOLPAG"));
      break;
    case Tab::Header:
      break;
  }
}

void TfrmEmprestimo::pgcDadosEmpChange() {
  // Same conditions as cdsContasFormularioAfterScroll, for the case where the tab changes and the
  // account does not. The buttons are updated whether or not anything was fetched.
  if (!confirmEnabled() && activePage() == Page::DataEntry) {
    if (activeTab() == Tab::Installments)
      getParcelas(fieldText(cdsContasFormulario, "CDFILIAL"),
                  fieldText(cdsContasFormulario, "NRLANCTONF"),
                  fieldText(cdsContasFormulario, "NRSEQVENPAG"));
    else if (activeTab() == Tab::Adjustments)
      getAjustes(fieldText(cdsContasFormulario, "CDFILIBPAG"),
                 fieldText(cdsContasFormulario, "NRLANBOLPAG"));
  }
  Controla_Botoes(true);
}

// --- loaders -------------------------------------------------------------------------------
// Each shows the busy animation for its call and hides it on every way out. A fault of the
// server is shown once by CheckResultServ and ends the event before anything is loaded, so
// the set keeps what it held.

void TfrmEmprestimo::getParcelas(std::string filial, std::string lancto, std::string conta) {
  // The parameters are taken by value because they go out through byRef: whatever the call writes
  // back stays in these copies.
  framework::Showavi::Guard busy;
  auto reply = netEmprestimoLeas.call("GetParcelas", {byRef(filial), byRef(lancto), byRef(conta)});
  cdsParcelas.setData(CheckResultServ(std::move(reply)).packet());
}

void TfrmEmprestimo::getAjustes(std::string filial, std::string boleto) {
  framework::Showavi::Guard busy;
  auto reply = netEmprestimoLeas.call("GetAjustes", {byRef(filial), byRef(boleto)});
  cdsAjustes.setData(CheckResultServ(std::move(reply)).packet());
}

// Reads accounts and installments again in one call, then returns to the account that was current.
void TfrmEmprestimo::getContasParcelas() {
  std::string filial = fieldText(cdsContasFormulario, "CDFILIAL");
  std::string lancto = fieldText(cdsContasFormulario, "NRLANCTONF");
  std::string conta = fieldText(cdsContasFormulario, "NRSEQVENPAG");
  const std::string parcela = fieldText(cdsContasFormulario, "NRPARCELAPAG");
  // The key is copied before the call, since the three variables passed by reference may come back
  // changed and locate needs the original values.
  const std::string filialConta = filial, lanctoConta = lancto, contaConta = conta;

  // Detached for the whole method. Otherwise replacing the data, filtering and locating could each
  // trigger getParcelas, although the installments arrive in this same reply.
  toolkit::DetachGuard<toolkit::RecordSet&> scroll(cdsContasFormulario.AfterScroll);
  framework::Showavi::Guard busy;
  auto reply = netEmprestimoLeas.call(
      "GetContasParcelas", {cdsEmpLeasing.data(), byRef(filial), byRef(lancto), byRef(conta)});
  wire::Node result = CheckResultServ(std::move(reply));
  cdsContasFormulario.setData(result.array().at(0).packet());
  cdsParcelas.setData(result.array().at(1).packet());
  // Narrowed before the locate, so that the search runs among the current contract's accounts.
  applyFilter(cdsContasFormulario, "CDFILIAL");
  cdsContasFormulario.locate("CDFILIAL;NRLANCTONF;NRSEQVENPAG;NRPARCELAPAG",
                             {filialConta, lanctoConta, contaConta, parcela},
                             {.caseInsensitive = true});
}

// --- commands -------------------------------------------------------------------------------

void TfrmEmprestimo::sbtFiltroClick() {
  // The load comes first: if it throws, the page, the menu mark and the tabs stay as they were.
  CriaFiltroLancContPagar(medCdEmpresa.text(), kBotaoFiltro);
  pgcPadrao.setActivePage(tshFolhaDados);
  mnuFolhaDados.setChecked(true);
  Controla_Abas(true);
}

void TfrmEmprestimo::sbtProcurarClick() {
  // Called before the set is chosen and tested, just as RelerLista calls it before touching the
  // list.
  EsperaLista();
  toolkit::RecordSet* set = &cdsEmpLeasing;
  if (activePage() != Page::List) {
    switch (activeTab()) {
      case Tab::Header:
        // On the data page the Header tab searches the accounts; contracts are searched only from
        // the list page.
        set = &cdsContasFormulario;
        break;
      case Tab::Installments:
        set = &cdsParcelas;
        break;
      case Tab::Adjustments:
        set = &cdsAjustes;
        break;
    }
  }
  if (set->active()) framework::Procurar::Procura(*set);
}

void TfrmEmprestimo::sbtVerificarClick() {
  // The tab decides how much is read again: accounts with installments, adjustments alone, or,
  // from Header, the whole list.
  switch (activeTab()) {
    case Tab::Installments:
      getContasParcelas();
      return;
    case Tab::Adjustments:
      getAjustes(fieldText(cdsContasFormulario, "CDFILIBPAG"),
                 fieldText(cdsContasFormulario, "NRLANBOLPAG"));
      return;
    case Tab::Header:
      break;
  }
  try {
    framework::Showavi::Guard busy;
    CriaFiltroLancContPagar(medCdEmpresa.text(), kEscondeFiltro);
  } catch (...) {
    // Tabs and buttons are restored on failure too, and the exception goes on to the caller. The
    // busy animation has ended by then, as its guard lives inside the try block.
    Controla_Abas(true);
    Controla_Botoes(true);
    throw;
  }
  Controla_Abas(true);
  Controla_Botoes(true);
}

// --- grid painting ---------------------------------------------------------------------------

StatusLight StatusLightFor(std::string_view status, wire::Date dueDate, wire::Date processingDate) {
  // Status "B" is tested before the dates, so such a row is grey even when its due date has
  // passed.
  if (status == "B") return StatusLight::Grey;
  // Strictly later: due on day 100, a row is still yellow when processed on day 100 and turns red
  // on day 101.
  if (processingDate.dayNumber() > dueDate.dayNumber()) return StatusLight::Red;
  return StatusLight::Yellow;
}

void TfrmEmprestimo::statusPicture(const toolkit::CellInfo& cell,
                                   toolkit::CellAppearance& look) const {
  const wire::Value& status = cell.value("IDSTATPAG");
  const wire::Value& due = cell.value("DTATUAVENPAG");
  // Both values are checked for type before being read. A status that is not text counts as an
  // empty code, and a due date that is not a date becomes a default wire::Date.
  const std::string code = status.type() == wire::Type::Text ? status.text().str() : std::string();
  const wire::Date dueDate = due.type() == wire::Type::Date ? due.date() : wire::Date();
  const auto light =
      StatusLightFor(code, dueDate, framework::Quivora::DataProc(framework::Quivora::FiliProc()));
  look.picture = light == StatusLight::Grey  ? &imgCinza
                 : light == StatusLight::Red ? &imgVermelho
                                             : &imgAmarelo;
  // The text is switched off and cleared so that the status code is not drawn along with the
  // light.
  look.showText = false;
  look.text.clear();
  look.pictureLeft = 4;
  look.pictureTop = 0;
}

void TfrmEmprestimo::dbgContasDrawColumnCell(toolkit::DBGrid& grid, const toolkit::CellInfo& cell,
                                             toolkit::CellAppearance& look) {
  toolkit::RecordSet* set = grid.dataSet();
  // Without a column or a row there is no value to judge, so the cell keeps the look it came with.
  if (!cell.col || !set || !set->active() || set->isEmpty()) return;
  if (cell.col->fieldName() == "IDSTATPAG") statusPicture(cell, look);
}

void TfrmEmprestimo::dbgParcelasDrawColumnCell(toolkit::DBGrid& grid, const toolkit::CellInfo& cell,
                                               toolkit::CellAppearance& look) {
  toolkit::RecordSet* set = grid.dataSet();
  if (!cell.col || !set || !set->active() || set->isEmpty()) return;
  if (cell.col->fieldName() == "IDSTATPAG") {
    statusPicture(cell, look);
  } else if (cell.col->fieldName() == "CDMOTIPARC") {
    // The code is what the cell editor works on; everywhere else the motive reads as its
    // description.
    const bool showCode =
        (set->state() == DataSetState::Edit || set->state() == DataSetState::Insert) &&
        grid.editorMode() && cell.selected && !cell.focused;
    // The text may come from a field other than the column's own, so the description appears in
    // the code's column.
    look.text = cell.displayText(showCode ? "CDMOTIPARC" : "DSMOTIPARC");
    look.showText = true;
  }
}

}  // namespace pag16000

// --- the place in the list across a re-read ---------------------------------------------------

namespace pag16000 {

namespace {

// locate pairs names and values by position, so this order must match the one in which
// posicaoAtual fills conta.
constexpr const char* kChaveConta = "CDFILIAL;NRLANCTONF;NRSEQVENPAG;NRPARCELAPAG";

// Trims blanks at both ends only: "  A 1 " becomes "A 1", and a text of blanks becomes empty.
std::string semBrancos(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

TfrmEmprestimo::Posicao TfrmEmprestimo::posicaoAtual() const {
  Posicao p;
  const toolkit::RecordSet& e = cdsEmpLeasing;
  // With no row, or during an insert, a default Posicao is returned. The document, series and
  // supplier are never filled here; a caller looking for a new contract must set them.
  if (!e.active() || e.isEmpty() || e.state() == DataSetState::Insert) return p;
  p.filial = fieldText(e, "CDFILIPROC");
  p.sequencial = fieldText(e, "NRSEQUENCIALEMP");
  p.rotulo = fieldText(e, "DOCUMENTO");
  p.linha = e.recNo();
  const toolkit::RecordSet& c = cdsContasFormulario;
  if (c.active() && !c.isEmpty()) {
    for (const char* f : {"CDFILIAL", "NRLANCTONF", "NRSEQVENPAG", "NRPARCELAPAG"})
      p.conta.emplace_back(fieldText(c, f));
    p.vencimento = fieldText(c, "NRSEQVENPAG");
    p.linhaConta = c.recNo();
  }
  return p;
}

// The position must be taken before this call, because the load replaces the list. False means
// that the contract was not found again, not that the load failed.
bool TfrmEmprestimo::RelerLista(const Posicao& onde) {
  CriaFiltroLancContPagar(medCdEmpresa.text(), kEscondeFiltro);
  EsperaLista();
  return Reposiciona(onde);
}

// The list comes back on its first contract; the next Alter or Delete must not reach another
// contract than the one the operator just worked on.
bool TfrmEmprestimo::Reposiciona(const Posicao& onde) {
  toolkit::RecordSet& e = cdsEmpLeasing;
  if (!e.active() || e.isEmpty() || e.state() != DataSetState::Browse) return false;
  bool achou = false;
  if (!onde.sequencial.empty()) {
    achou = e.locate("CDFILIPROC;NRSEQUENCIALEMP", {onde.filial, onde.sequencial},
                     {.caseInsensitive = true});
  } else if (!onde.documento.empty()) {
    // A new contract: the supplier's document and series are unique.
    const std::string doc = semBrancos(onde.documento), serie = semBrancos(onde.serie);
    const std::string filial = semBrancos(onde.filial), forn = semBrancos(onde.fornecedor);
    int linha = 0;
    {
      // The scan runs detached and with controls disabled, so the rows it passes neither refilter
      // the accounts nor flicker on screen.
      toolkit::DetachGuard<toolkit::RecordSet&> quiet(e.AfterScroll);
      toolkit::DisableControlsGuard still(e);
      const toolkit::Bookmark antes = e.bookmark();
      // Stops at the first row where all four fields agree. Padding is ignored on both sides, but
      // case counts here, unlike in the locate above.
      for (e.first(); !e.eof(); e.next())
        if (semBrancos(fieldText(e, "NRDOCUMENTOEMP")) == doc &&
            semBrancos(fieldText(e, "CDSERIEENTR")) == serie &&
            semBrancos(fieldText(e, "CDFORNECED")) == forn &&
            semBrancos(fieldText(e, "CDFILIPROC")) == filial) {
          linha = e.recNo();
          break;
        }
      // Back to the starting row while still detached, so that the move to the match below happens
      // with AfterScroll attached.
      e.gotoBookmark(antes);
    }
    if (linha > 0) {
      e.setRecNo(linha);
      achou = true;
    }
  }
  if (!achou) {
    // Gone (deleted here or by another station): the contract that took its row.
    if (onde.linha > 0) e.setRecNo(std::min(onde.linha, e.recordCount()));
    // False even though the cursor may have moved: with row 7 remembered and 6 left, min(7, 6)
    // puts it on row 6. The account is not sought, as it belonged to the other contract.
    return false;
  }
  toolkit::RecordSet& c = cdsContasFormulario;
  if (onde.conta.empty() || !c.active() || c.isEmpty()) return true;
  // If the account is gone, the row number is used in the same clamped way. The result stays true,
  // since it speaks for the contract only.
  if (!c.locate(kChaveConta, onde.conta, {.caseInsensitive = true}) && onde.linhaConta > 0)
    c.setRecNo(std::min(onde.linhaConta, c.recordCount()));
  return true;
}

}  // namespace pag16000
