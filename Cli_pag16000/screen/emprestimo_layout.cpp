// The controls of the contract screen: names, captions, masks, limits, tab order and starting
// states, and the wiring of their events to the screen's handlers.

#include "Cli_pag16000/contract/records.hpp"
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/services/messages.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {
namespace {

using toolkit::Control;

// Builds the label inside the given parent and returns a reference to it, like the other helpers
// here, so the constructor can build a control and keep hold of it in one initialiser. The parent
// must therefore exist before the call.
toolkit::Label& label(Control& parent, std::string name, std::string_view caption) {
  auto& l = parent.add<toolkit::Label>(std::move(name));
  l.setCaption(caption);
  return l;
}

// A data-aware edit; `order` < 0 leaves it out of the Tab key's way (read-only companions).
toolkit::DBEdit& dbEdit(Control& parent, std::string name, toolkit::DataSource& source,
                        std::string field, int order = -1) {
  // The source needs no record set yet: the constructor attaches the sets in its body, after these
  // edits are built.
  auto& e = parent.add<toolkit::DBEdit>(std::move(name));
  e.setDataSource(source);
  e.setDataField(std::move(field));
  // Zero is a real position, so the test is >= 0: medFilial has order 0 and is the first Tab stop
  // of the header, while edtNmfilial takes the default -1 and becomes a read-only companion.
  if (order >= 0) {
    e.setTabStop(true);
    e.setTabOrder(order);
  } else {
    e.setReadOnly(true);
    e.setTabStop(false);
  }
  return e;
}

// Goes through dbEdit and then adds the date mask. The order has no default here, because a
// negative one would make the date read-only, as dbEdit does.
toolkit::DBEdit& dateEdit(Control& parent, std::string name, toolkit::DataSource& source,
                          std::string field, int order) {
  auto& e = dbEdit(parent, std::move(name), source, std::move(field), order);
  e.setEditMask(framework::Consiste::DateMask());
  return e;
}

// Unlike dbEdit, this binds no data source or field, so the number typed does not reach a record
// by itself; code has to carry it over. A negative order takes the input off the Tab path but does
// not make it read-only, which is why the constructor does that separately for nedValorCre.
toolkit::NumberEdit& numberEdit(Control& parent, std::string name, int decimals, std::string format,
                                int order) {
  auto& e = parent.add<toolkit::NumberEdit>(std::move(name));
  e.setDecimals(decimals);
  e.setDisplayFormat(std::move(format));
  e.setTabStop(order >= 0);
  if (order >= 0) e.setTabOrder(order);
  // The starting zero is set before wireEvents attaches the OnChange handlers, so it does not set
  // off nedVrTotalChange or the interest handlers during construction.
  e.setValue(0);
  return e;
}

// The button keeps the address of its associate, so the input must be built before the button and
// must live as long as the button uses it. Title and EmptyError may stay empty, as for
// btnTipoGarantia and btpTpAjuste. The source and columns are not set here.
framework::TBtnPesquisa& lookup(Control& parent, std::string name, Control& associate,
                                std::string title = {}, std::string emptyError = {}) {
  auto& b = parent.add<framework::TBtnPesquisa>(std::move(name));
  b.Associate = &associate;
  b.Title = std::move(title);
  b.EmptyError = std::move(emptyError);
  return b;
}

// The order counts among the controls of the same parent, not over the whole page:
// grbInfAdicionais is 11 in panInfoEmp, and inside it grbAjBol is 0, grbBxBol is 1 and the memo
// dbrObs is 2.
toolkit::GroupBox& group(Control& parent, std::string name, std::string_view caption, int order) {
  auto& g = parent.add<toolkit::GroupBox>(std::move(name));
  g.setCaption(caption);
  g.setTabOrder(order);
  return g;
}

toolkit::MenuItem& menuItem(Control& parent, std::string name, std::string_view caption,
                            std::string shortcut = {}) {
  auto& m = parent.add<toolkit::MenuItem>(std::move(name));
  m.setCaption(caption);
  // An item without a shortcut, such as mnuCredito, leaves the default in place instead of being
  // given an empty text.
  if (!shortcut.empty()) m.setShortcut(std::move(shortcut));
  return m;
}

toolkit::SpeedButton& toolButton(Control& parent, std::string name, std::string hint) {
  auto& b = parent.add<toolkit::SpeedButton>(std::move(name));
  b.setHint(std::move(hint));
  // The buttons start off because no command state has been computed yet. Controla_Botoes later
  // copies the state and the disabled hint of mnuFiltrar and mnuContab to sbtFiltro and sbtContab.
  b.setEnabled(false);
  return b;
}

toolkit::Image& light(Control& parent, std::string name, std::string picture) {
  auto& i = parent.add<toolkit::Image>(std::move(name));
  i.setPicture(std::move(picture));
  i.setSize(17, 17);
  // Olive is the background colour of the picture and is not painted, so the panel shows through
  // around the light.
  i.setTransparentColor(toolkit::Color::Olive);
  // The three lights are built in the same panel and start hidden, so none of them states anything
  // before a company has been looked at.
  i.setVisible(false);
  return i;
}

toolkit::CheckBox& tickBox(Control& parent, std::string name, std::string_view caption) {
  auto& c = parent.add<toolkit::CheckBox>(std::move(name));
  c.setCaption(caption);
  c.setAllowGrayed(true);
  // Grayed is a third state beside ticked and cleared, so the box starts with no answer given
  // instead of looking like a "no".
  c.setState(toolkit::CheckState::Grayed);
  c.setTabStop(false);
  return c;
}

// The grid has no columns yet. They are added with column() in the constructor body, and the order
// of those calls is the order of the columns.
toolkit::DBGrid& grid(Control& parent, std::string name, toolkit::DataSource& source) {
  auto& g = parent.add<toolkit::DBGrid>(std::move(name));
  g.setDataSource(source);
  g.setColor(toolkit::Color::InfoBackground);
  g.setTabStop(true);
  return g;
}

// Returns the new column so that a call can be chained, as the amount columns do to align their
// titles to the right. The defaults give an editable column 64 wide with an empty title.
toolkit::Column& column(toolkit::DBGrid& g, std::string field, int width = 64,
                        bool readOnly = false, std::string title = {}) {
  auto& c = g.addColumn(std::move(field), std::move(title), width);
  c.setReadOnly(readOnly);
  return c;
}

}  // namespace

// The initialisers build the control tree and the body then defines the record layouts, attaches
// the sets, sets limits and starting states, and finally wires the events. C++ initialises members
// in the order the class declares them, not in the order of this list. A parent must therefore be
// declared before its children, and an input before the lookup that points to it: panInfoEmp, then
// medFilial, then btpFilial. Moving a declaration in the header can make a helper use a control
// that does not exist yet.
TfrmEmprestimo::TfrmEmprestimo()
    : framework::TfrmPadrao("frmEmprestimo", "Empréstimos/Leasing"),
      msgEmprestimo(EmprestimoMessages()),
      mnuFiltrar(menuItem(mnuRegistro, "mnuFiltrar", "&Filtrar", "Ctrl+L")),
      mnuContab(menuItem(mnuRegistro, "mnuContab", "&Contabilização", "Ctrl+B")),
      mnuCredito(menuItem(mnuExibir, "mnuCredito", "&Crédito")),
      sbtFiltro(toolButton(panBotoes, "sbtFiltro", "Filtrar")),
      sbtContab(toolButton(panBotoes, "sbtContab", "Contabilizar Conta")),
      ppmContabiliza(add<toolkit::PopupMenu>("ppmContabiliza")),
      itDebito(menuItem(ppmContabiliza, "itDebito", "Débito")),
      itCredito(menuItem(ppmContabiliza, "itCredito", "Crédito")),
      // company panel
      panFiltro(add<toolkit::Panel>("panFiltro")),
      lblEmpresa(label(panFiltro, "lblEmpresa", "Empresa")),
      medCdEmpresa(panFiltro.add<toolkit::MaskEdit>("medCdEmpresa")),
      btpEmpresa(
          lookup(panFiltro, "btpEmpresa", medCdEmpresa, "Empresa", "Não há empresa cadastrada.")),
      edtNmempresa(panFiltro.add<toolkit::Edit>("edtNmempresa")),
      imgAmarelo(light(panFiltro, "imgAmarelo", "status-amarelo")),
      imgCinza(light(panFiltro, "imgCinza", "status-cinza")),
      imgVermelho(light(panFiltro, "imgVermelho", "status-vermelho")),
      // inner tabs of the data-entry page
      pgcDadosEmp(tshFormulario.add<toolkit::PageControl>("pgcDadosEmp")),
      tshDadosEmpLeasing(pgcDadosEmp.add<toolkit::TabSheet>("tshDadosEmpLeasing")),
      tshParcelas(pgcDadosEmp.add<toolkit::TabSheet>("tshParcelas")),
      tshAjustes(pgcDadosEmp.add<toolkit::TabSheet>("tshAjustes")),
      // header panel, in tab order
      panInfoEmp(tshDadosEmpLeasing.add<toolkit::Panel>("panInfoEmp")),
      lblFiliOrig(label(panInfoEmp, "lblFiliOrig", "Filial de Origem")),
      medFilial(dbEdit(panInfoEmp, "medFilial", dtsPadrao, "CDFILIORIGEM", 0)),
      btpFilial(lookup(panInfoEmp, "btpFilial", medFilial, "Filial",
                       "Não há filial cadastrada para a empresa informada.")),
      edtNmfilial(dbEdit(panInfoEmp, "edtNmfilial", dtsPadrao, "NMFILIAL")),
      Label7(label(panInfoEmp, "Label7", "Fornecedor")),
      medInscForn(panInfoEmp.add<toolkit::MaskEdit>("medInscForn")),
      btpFornecedor(lookup(panInfoEmp, "btpFornecedor", medInscForn, "Fornecedor",
                           "Não há fornecedor cadastrado.")),
      edtNmFornecedor(dbEdit(panInfoEmp, "edtNmFornecedor", dtsPadrao, "NMRAZSOCFORN")),
      lblOperacao(label(panInfoEmp, "lblOperacao", "Operação")),
      medTipoOper(dbEdit(panInfoEmp, "medTipoOper", dtsPadrao, "CDTIPOOPER", 2)),
      btpTipoOper(lookup(panInfoEmp, "btpTipoOper", medTipoOper, "Tipo de Operação",
                         "Não há tipo de operação cadastrado.")),
      edtNmTipoOper(dbEdit(panInfoEmp, "edtNmTipoOper", dtsPadrao, "NMTIPOOPER")),
      lblDocSerie(label(panInfoEmp, "lblDocSerie", "Doc/Série")),
      medDocumento(dbEdit(panInfoEmp, "medDocumento", dtsPadrao, "NRDOCUMENTOEMP", 3)),
      edtSerie(dbEdit(panInfoEmp, "edtSerie", dtsPadrao, "CDSERIEENTR", 4)),
      btpSerie(lookup(panInfoEmp, "btpSerie", edtSerie, "Série de Documentos de Entrada",
                      "Não há série cadastrada.")),
      lblPrimVenc(label(panInfoEmp, "lblPrimVenc", "Primeiro Venc.")),
      DtPrimVen(dateEdit(panInfoEmp, "DtPrimVen", dtsPadrao, "DTPRIVENCEMP", 5)),
      lblNumParc(label(panInfoEmp, "lblNumParc", "Nº parcelas")),
      dbeQuant(dbEdit(panInfoEmp, "dbeQuant", dtsPadrao, "QTPARCELAEMP", 6)),
      lblDtContrato(label(panInfoEmp, "lblDtContrato", "Dt. Contrato")),
      depDtContrato(dateEdit(panInfoEmp, "depDtContrato", dtsPadrao, "DTCONTRATOEMP", 7)),
      lblTipoConta(label(panInfoEmp, "lblTipoConta", "Tipo de Conta")),
      medTipoConta(dbEdit(panInfoEmp, "medTipoConta", dtsPadrao, "CDTPCTPAGAR", 8)),
      btnTipoConta(lookup(panInfoEmp, "btnTipoConta", medTipoConta, "Tipo de Conta a Pagar",
                          "Não há tipo de conta a pagar do tipo empréstimo cadastrado.")),
      edtDsTipoConta(dbEdit(panInfoEmp, "edtDsTipoConta", dtsPadrao, "DSTPCTPAGAR")),
      lblTpConta(label(panInfoEmp, "lblTpConta", "Tipo")),
      cbbTpConta(panInfoEmp.add<toolkit::ComboBox>("cbbTpConta")),
      lblVrNotaFisc(label(panInfoEmp, "lblVrNotaFisc", "Vr. Empréstimo")),
      nedVrTotal(numberEdit(panInfoEmp, "nedVrTotal", 2, records::kMoneyFormat, 9)),
      lblTipoGarantia(label(panInfoEmp, "lblTipoGarantia", "Tipo de Garantia")),
      medTipoGarantia(dbEdit(panInfoEmp, "medTipoGarantia", dtsPadrao, "CDTPGARANTIAEMP", 10)),
      btnTipoGarantia(lookup(panInfoEmp, "btnTipoGarantia", medTipoGarantia)),
      edtDsTipoGarantia(dbEdit(panInfoEmp, "edtDsTipoGarantia", dtsPadrao, "DSTPGARANTIAEMP")),
      grbInfAdicionais(group(panInfoEmp, "grbInfAdicionais", "Informações Adicionais", 11)),
      grbAjBol(group(grbInfAdicionais, "grbAjBol", "Ajustes boleto", 0)),
      lblAmortiza(label(grbAjBol, "lblAmortiza", "Amortização")),
      cbbAmortiza(grbAjBol.add<toolkit::ComboBox>("cbbAmortiza")),
      lblVrTotJur(label(grbAjBol, "lblVrTotJur", "Juros (Vr.Total)")),
      nedVrTotAjust(numberEdit(grbAjBol, "nedVrTotAjust", 2, records::kMoneyFormat, 1)),
      lblTxJuros(label(grbAjBol, "lblTxJuros", "Taxa de Juros ")),
      nedVRTXJUROSEMP(numberEdit(grbAjBol, "nedVRTXJUROSEMP", 5, "#,#####0.00000", 2)),
      lblAoMes(label(grbAjBol, "lblAoMes", "% ao mês")),
      lblTpAjuste(label(grbAjBol, "lblTpAjuste", "Tp. de Ajuste")),
      dbeCdTpAjuste(dbEdit(grbAjBol, "dbeCdTpAjuste", dtsPadrao, "CDAJUCTPAG", 3)),
      btpTpAjuste(lookup(grbAjBol, "btpTpAjuste", dbeCdTpAjuste)),
      dbeDsTpAjuste(dbEdit(grbAjBol, "dbeDsTpAjuste", dtsPadrao, "DSAJUCTPAG")),
      grbBxBol(group(grbInfAdicionais, "grbBxBol", "Baixa Boleto", 1)),
      lblTpBaixa(label(grbBxBol, "lblTpBaixa", "Tp. de Baixa")),
      dbeTpBaixa(dbEdit(grbBxBol, "dbeTpBaixa", dtsPadrao, "CDTPBAIXAPAG", 0)),
      btnTpBaixa(lookup(grbBxBol, "btnTpBaixa", dbeTpBaixa, "Tipo de Baixa",
                        "Não há tipo de baixa cadastrado.")),
      dbeDsBaixa(dbEdit(grbBxBol, "dbeDsBaixa", dtsPadrao, "NMTPBAIXAPAG")),
      lblObs(label(grbInfAdicionais, "lblObs", "Observação")),
      dbrObs(grbInfAdicionais.add<toolkit::DBMemo>("dbrObs")),
      dbgContas(grid(tshDadosEmpLeasing, "dbgContas", dtsFiltroContas)),
      dbgParcelas(grid(tshParcelas, "dbgParcelas", dtsParcelas)),
      dbgAjustes(grid(tshAjustes, "dbgAjustes", dtsAjustes)),
      // "Crédito" page
      tshCredito(pgcPadrao.add<toolkit::TabSheet>("tshCredito")),
      chbCreditoConta(tickBox(tshCredito, "chbCreditoConta", "Gera Crédito em Conta")),
      chbDebitoIOF(tickBox(tshCredito, "chbDebitoIOF", "Gera Débito de IOF")),
      grbCredito(group(tshCredito, "grbCredito", "Crédito", 0)),
      lblCdRedu(label(grbCredito, "lblCdRedu", "Conta Corrente")),
      medCdRedu(dbEdit(grbCredito, "medCdRedu", dtsCredito, "CDREDUCONT", 0)),
      sbtCdRedu(lookup(grbCredito, "sbtCdRedu", medCdRedu, "Conta Corrente",
                       "Não há conta corrente cadastrada para a empresa informada.")),
      edtCdBanco(dbEdit(grbCredito, "edtCdBanco", dtsCredito, "CDBANCO")),
      medCdAgencia(dbEdit(grbCredito, "medCdAgencia", dtsCredito, "CDAGENCIA")),
      edtConta(dbEdit(grbCredito, "edtConta", dtsCredito, "CDCONTCORR")),
      edtNmConta(dbEdit(grbCredito, "edtNmConta", dtsCredito, "DSCONTCORR")),
      lblDataMov(label(grbCredito, "lblDataMov", "Data")),
      depDataMov(dateEdit(grbCredito, "depDataMov", dtsCredito, "DTMOVICRED", 1)),
      lblTpLanc(label(grbCredito, "lblTpLanc", "Tipo")),
      medTpLanc(dbEdit(grbCredito, "medTpLanc", dtsCredito, "CDTPCREDBANC", 2)),
      btnPesqTipoCre(lookup(grbCredito, "btnPesqTipoCre", medTpLanc, "Tipo de Crédito Bancário",
                            "Não há Tipo de Crédito cadastrado.")),
      edtDsTipoLanc(dbEdit(grbCredito, "edtDsTipoLanc", dtsCredito, "DSTPCREDBANC")),
      lblDocumento(label(grbCredito, "lblDocumento", "Documento")),
      edtDocumento(dbEdit(grbCredito, "edtDocumento", dtsCredito, "NRDOCMBANC", 3)),
      lblDsLancamento(label(grbCredito, "lblDsLancamento", "Descrição")),
      edtDsLancamento(dbEdit(grbCredito, "edtDsLancamento", dtsCredito, "DSMOVICRED", 4)),
      lblValorCre(label(grbCredito, "lblValorCre", "Valor")),
      nedValorCre(numberEdit(grbCredito, "nedValorCre", 2, records::kMoneyFormat, -1)),
      grbDebito(group(tshCredito, "grbDebito", "Débito IOF", 1)),
      lblCdCCor(label(grbDebito, "lblCdCCor", "Conta Corrente")),
      dbeCdCCor(dbEdit(grbDebito, "dbeCdCCor", dtsDebito, "CDREDUCONT", 0)),
      btpCCor(lookup(grbDebito, "btpCCor", dbeCdCCor, "Conta Corrente",
                     "Não há conta corrente cadastrada para a empresa informada.")),
      dbeCdBanc(dbEdit(grbDebito, "dbeCdBanc", dtsDebito, "CDBANCO")),
      dbeCdAgen(dbEdit(grbDebito, "dbeCdAgen", dtsDebito, "CDAGENCIA")),
      dbeCCor(dbEdit(grbDebito, "dbeCCor", dtsDebito, "CDCONTCORR")),
      dbeNmCCor(dbEdit(grbDebito, "dbeNmCCor", dtsDebito, "DSCONTCORR")),
      lblDataMovDeb(label(grbDebito, "lblDataMovDeb", "Data")),
      depDataMovDeb(dateEdit(grbDebito, "depDataMovDeb", dtsDebito, "DTMOVIDEBI", 1)),
      lblTpLancDeb(label(grbDebito, "lblTpLancDeb", "Tipo")),
      medTpLancDeb(dbEdit(grbDebito, "medTpLancDeb", dtsDebito, "CDTPDEBIBANC", 2)),
      btpPesqTipoDeb(lookup(grbDebito, "btpPesqTipoDeb", medTpLancDeb, "Tipo de Débito Bancário",
                            "Não há Tipo de Débito cadastrado.")),
      dbeDsTipoLancDeb(dbEdit(grbDebito, "dbeDsTipoLancDeb", dtsDebito, "DSTPDEBIBANC")),
      lblDocDeb(label(grbDebito, "lblDocDeb", "Documento")),
      dbeDocDeb(dbEdit(grbDebito, "dbeDocDeb", dtsDebito, "NRDOCMBANC", 3)),
      lblDsLancDeb(label(grbDebito, "lblDsLancDeb", "Descrição")),
      dbeDsLancDeb(dbEdit(grbDebito, "dbeDsLancDeb", dtsDebito, "DSMOVIDEBI", 4)),
      lblValorDeb(label(grbDebito, "lblValorDeb", "Valor")),
      nedValorDeb(numberEdit(grbDebito, "nedValorDeb", 2, records::kMoneyFormat, 5)) {
  // Record layouts.
  records::DefineEmpLeasing(cdsEmpLeasing);
  // The layouts have to come before the wiring, because wireEvents asks for fields by name, such
  // as IDAJUCTPAG in cdsAjustes and DTATUAVENPAG in cdsContasFormulario. FormCreate relies on them
  // as well when it sets the date masks.
  records::DefineGeralPag(cdsGeralPag);
  records::DefineParamGeral(cdsParamGeral);
  records::DefineFilial(cdsFilial);
  records::DefineContasFormulario(cdsContasFormulario);
  records::DefineParcelas(cdsParcelas);
  records::DefineAjustes(cdsAjustes);
  records::DefineCredito(cdsCredito);
  records::DefineDebito(cdsDebito);
  records::DefineTipoGarantia(cdsTipoGarantia);
  records::DefineVeri_Bol(cdsVeri_Bol);

  // The header inputs were bound to dtsPadrao in the initialisers, so this one line makes them
  // show the current contract. The state handlers of the account, credit, debit and installment
  // sources are assigned later, in wireEvents, so attaching their sets here runs none of them.
  dtsPadrao.setDataSet(&cdsEmpLeasing);
  dtsFiltroContas.setDataSet(&cdsContasFormulario);
  dtsCredito.setDataSet(&cdsCredito);
  dtsDebito.setDataSet(&cdsDebito);
  dtsParcelas.setDataSet(&cdsParcelas);
  dtsAjustes.setDataSet(&cdsAjustes);
  // From here on the sources serve lookups instead of the contract's own records; dtsEmpresa, for
  // example, is handed to btpEmpresa further down.
  dtsEmpresa.setDataSet(&qryEmpresa);
  dtsFilial.setDataSet(&cdsFilial);
  dtsFornecedor.setDataSet(&qryFornecedor);
  dtsNmTipoCont.setDataSet(&qryNmTipoCont);
  dtsTipoOper.setDataSet(&qryTipoOper);
  dtsSerie.setDataSet(&qrySerie);
  dtsConta.setDataSet(&qryConta);
  dtsLancCred.setDataSet(&qryLancCred);
  dtsLancDeb.setDataSet(&qryLancDeb);
  dtsTipoAjPagar.setDataSet(&qryTipoAjPagar);
  dtsPesqTbBaixa.setDataSet(&qryPesqTbBaixa);
  dtsTipoGarantia.setDataSet(&cdsTipoGarantia);

  // The outer pages: the list, the data entry and the bank movements.
  tshCredito.setCaption("Crédito");
  tshDadosEmpLeasing.setCaption("Dados do Empréstimo/Leasing");
  tshParcelas.setCaption("Parcelas");
  tshAjustes.setCaption("Ajustes");
  mnuCredito.setRadioItem(true);
  // Sharing the group index of mnuFolhaDados makes the item part of the same radio choice.
  // showPage still sets the three page checks itself, and pgcPadraoChange sets this one again when
  // the page changes.
  mnuCredito.setGroupIndex(mnuFolhaDados.groupIndex());
  // Both stay off until FormCreate calls Controla_Botoes, which sets them from the state of the
  // record sets.
  for (toolkit::MenuItem* m : {&mnuFiltrar, &mnuContab}) m->setEnabled(false);

  // Company panel.
  medCdEmpresa.setEditMask("99;0; ");
  // The company code is off the Tab path, so FormActivate puts the focus here itself the first
  // time the form is activated.
  medCdEmpresa.setTabStop(false);
  // The name is filled in by code, not typed. The OnChange handler of medCdEmpresa empties it as
  // soon as the code changes.
  edtNmempresa.setReadOnly(true);
  edtNmempresa.setTabStop(false);
  // This lookup gets its source and columns here, because lookup() sets neither.
  btpEmpresa.DataSource = &dtsEmpresa;
  btpEmpresa.Columns = {{"CDEMPRESA", "Código", 2}, {"NMEMPRESA", "Nome", 40}};

  // Header inputs that are not data-aware, and the fixed lists.
  Label7.setTabOrder(1);
  // The supplier code is not bound to the contract record, so a new record does not empty it;
  // sbtIncluirClick clears it after the insert.
  medInscForn.setMaxLength(20);
  medInscForn.setTabStop(true);
  // Position 1 fills the gap the bound edits leave between medFilial at 0 and medTipoOper at 2.
  // Tab order in this panel is numbered by hand, so a new input means renumbering those after it.
  medInscForn.setTabOrder(1);
  medDocumento.setMaxLength(7);
  // A series typed as "a" is taken as "A", so the same series is not entered in two spellings.
  edtSerie.setCharCase(toolkit::CharCase::Upper);
  // Three characters hold the number of installments to 999 at most.
  dbeQuant.setMaxLength(3);
  // Habilita does not recolour this input, though it enables and disables it, so the highlight set
  // here stays in both modes. The required inputs, in contrast, turn to the button face colour
  // when they are closed.
  medTipoGarantia.setColor(toolkit::kHighlightColor);
  // FormCreate selects by index, so the order matters: 0 is "Real ". That text ends in a blank,
  // which counts in any comparison by text.
  cbbTpConta.setItems({"Real ", "Previsto"});
  // Habilita leaves this list and its label out, so starting a new contract does not open them and
  // the choice stays at index 0 from FormCreate.
  cbbTpConta.setEnabled(false);
  lblTpConta.setEnabled(false);
  // The index stands for the choice, with 0 for Outros, 1 for SAC and 2 for PRICE, and FormCreate
  // starts at 0. Reordering the texts would change what a stored or compared index means. SAC
  // repays equal parts of the principal, while PRICE keeps the installment equal.
  cbbAmortiza.setItems({"Outros", "SAC", "PRICE"});
  cbbAmortiza.setTabStop(true);
  cbbAmortiza.setTabOrder(0);
  dbrObs.setDataSource(dtsPadrao);
  dbrObs.setDataField("DSAJUSTEEMP");
  dbrObs.setMaxLength(100);
  dbrObs.setTabStop(true);
  dbrObs.setTabOrder(2);
  // The credit amount is shown, not typed. Its order of -1 in the initialisers only took it off
  // the Tab path, so typing has to be blocked here.
  nedValorCre.setReadOnly(true);
  // Takes the header's lookup buttons off the Tab path, so that Tab goes from input to input, for
  // example from medFilial to medInscForn without stopping at btpFilial.
  for (Control* c : {static_cast<Control*>(&btpFilial), static_cast<Control*>(&btpFornecedor),
                     static_cast<Control*>(&btpTipoOper), static_cast<Control*>(&btpSerie),
                     static_cast<Control*>(&btnTipoConta), static_cast<Control*>(&btnTipoGarantia),
                     static_cast<Control*>(&btpTpAjuste), static_cast<Control*>(&btnTpBaixa)})
    c->setTabStop(false);

  // Grids.
  // The contract inserted by Include is the screen's, not the list grid's: leaving the grid
  // for the header fields must not cancel it.
  dbgPadrao.setOption(toolkit::GridOption::CancelOnExit, false);
  column(dbgPadrao, "DTCONTRATOEMP", 80);
  column(dbgPadrao, "NMRAZSOCFORN", 179);
  column(dbgPadrao, "DOCUMENTO", 84);
  column(dbgPadrao, "QTPARCELAEMP", 45);
  column(dbgPadrao, "VRTOTALEMP", 83);
  column(dbgPadrao, "VRTOTALAJUSTEMP", 69);
  column(dbgPadrao, "VRMOVIDEBI", 63);

  // Of these columns only NRPARCELAPAG starts open for typing. Habilita(false) finds VRATUAPAG,
  // DTATUAVENPAG, VRAJUSTE and DSCONTAPAG by field name to lock them again, and it skips a name it
  // does not find. A field renamed here must be renamed there too, or its column would stay
  // unlocked without notice.
  column(dbgContas, "NRSEQVENPAG", 35, true);
  column(dbgContas, "NRPARCELAPAG");
  column(dbgContas, "DTATUAVENPAG", 75, true);
  column(dbgContas, "VRATUAPAG", 104, true);
  column(dbgContas, "DSCONTAPAG", 160, true);
  column(dbgContas, "VRLIQUIDO", 103, true, "Valor Boleto");
  column(dbgContas, "VRAJUSTE", 90, true, "Ajustes").setTitleAlignment(toolkit::Alignment::Right);
  column(dbgContas, "IDSTATPAG", 64, true);
  // Editing is then switched per column as the current column changes (dbgContasColEnter).
  dbgContas.setOption(toolkit::GridOption::Editing, true);
  dbgContas.setOption(toolkit::GridOption::ConfirmDelete, true);
  dbgContas.setOption(toolkit::GridOption::AlwaysShowSelection, true);
  dbgContas.setOption(toolkit::GridOption::Indicator, false);
  // As with dbgPadrao, moving from the grid to a header field must not cancel the account being
  // edited.
  dbgContas.setOption(toolkit::GridOption::CancelOnExit, false);

  // The columns of this grid all start read-only. They show the installments that sbtAlterarClick
  // opens for re-scheduling from the Installments tab.
  column(dbgParcelas, "NRSEQVENPAG", 64, true);
  column(dbgParcelas, "NRPARCELAPAG", 64, true);
  column(dbgParcelas, "DTATUAVENPAG", 75, true);
  column(dbgParcelas, "VRATUAPAG", 100, true);
  column(dbgParcelas, "CDMOTIPARC", 127, true, "Motivo");
  column(dbgParcelas, "VRFINALBPAG", 100, true).setTitleAlignment(toolkit::Alignment::Right);
  column(dbgParcelas, "VRAJUSTE", 100, true).setTitleAlignment(toolkit::Alignment::Right);
  column(dbgParcelas, "IDSTATPAG", 64, true, "Status");
  // Editing is on for the grid as a whole, but with its columns read-only nothing can be typed
  // until a column is opened.
  dbgParcelas.setOption(toolkit::GridOption::Editing, true);

  column(dbgAjustes, "CDAJUCTPAG");
  column(dbgAjustes, "DSAJUCTPAG", 170);
  // The text in this column and in IDORIGAJBPAG comes from the OnGetText handlers set in
  // wireEvents, not straight from the stored value.
  column(dbgAjustes, "IDAJUCTPAG", 110, false, "Acréscimo/Desconto");
  column(dbgAjustes, "VRAJBOLPAG", 100).setTitleAlignment(toolkit::Alignment::Right);
  column(dbgAjustes, "IDORIGAJBPAG", 129, false, "Origem");
  // The columns above are not marked read-only one by one; this closes the whole grid instead.
  dbgAjustes.setReadOnly(true);

  // "Crédito" page: the account companions show what the bank account check found.
  for (toolkit::DBEdit* e : {&medCdRedu, &dbeCdCCor}) e->setColor(toolkit::kRequiredFieldColor);

  // The wiring comes last, so that the settings above do not run handlers on a half-built screen.
  // An event holds one handler and is set by assignment, so a later wire call that sets the same
  // event replaces the earlier handler. The order of these calls therefore matters whenever two of
  // them touch one event.
  wireEvents();
  wireLookups();
  // Each concern wires its own handlers beside its code.
  wireHeaderChecks();
  wireReschedule();
  wireMovements();
  wireConfirmation();
  wireDeletion();
  wireTools();
  wireInputHints();
}

TfrmEmprestimo::~TfrmEmprestimo() {
  // filterTarget hands out plain pointers to the record sets and a callback that holds this form.
  // A contract list still loading must be cancelled first, while the sets it points to still
  // exist.
  CancelaLista();
  // The record sets and data sources go before the controls the base form owns; no handler
  // of this screen may run while they do.
  for (toolkit::DataSource* ds : {&dtsPadrao, &dtsFiltroContas, &dtsCredito, &dtsDebito,
                                  &dtsParcelas, &dtsAjustes, &dtsEmpresa}) {
    // The state handlers end in Controla_Abas and Controla_Botoes, which touch many controls and
    // read several record sets, so none may run once some of those are gone.
    ds->OnStateChange = nullptr;
    ds->OnDataChange = nullptr;
  }
  for (toolkit::RecordSet* s :
       {&cdsEmpLeasing, &cdsContasFormulario, &cdsParcelas, &cdsAjustes, &cdsCredito, &cdsDebito}) {
    // These hooks capture this form as well. A set that moves, opens or closes while it is taken
    // down would otherwise call back into a form already being destroyed. A new hook on one of
    // these sets belongs in this list too.
    s->AfterScroll = nullptr;
    s->AfterOpen = nullptr;
    s->BeforeInsert = nullptr;
    s->AfterInsert = nullptr;
    s->BeforePost = nullptr;
    s->OnNewRecord = nullptr;
  }
  // Detached while cdsEmpLeasing still exists, so that the source is not left pointing to a
  // destroyed set.
  dtsPadrao.setDataSet(nullptr);
}

// Connects events to the named methods that hold the logic. The lambdas capture this, so the form
// must stay at the same address while they are set; the destructor clears the ones on the record
// sets and main data sources. It must run after the record layouts are defined.
void TfrmEmprestimo::wireEvents() {
  using toolkit::Control;
  using toolkit::DataSource;
  using toolkit::RecordSet;

  // sbtIncluirClick sets these three off with cdsEmpLeasing.insert(). They finish before it goes
  // on to fill in the two dates and clear the supplier code, so its values win over what they put
  // in the same inputs.
  cdsEmpLeasing.BeforeInsert = [this](RecordSet&) { cdsEmpLeasingBeforeInsert(); };
  cdsEmpLeasing.OnNewRecord = [this](RecordSet&) { cdsEmpLeasingNewRecord(); };
  cdsEmpLeasing.AfterInsert = [this](RecordSet&) { cdsEmpLeasingAfterInsert(); };
  // The same method is also called directly by pgcPadraoChange and through the callback in
  // filterTarget, so it must cope with running when the current contract has not moved.
  cdsEmpLeasing.AfterScroll = [this](RecordSet&) { cdsEmpLeasingAfterScroll(); };
  cdsContasFormulario.AfterScroll = [this](RecordSet&) { cdsContasFormularioAfterScroll(); };
  cdsCredito.AfterOpen = [this](RecordSet&) { cdsCreditoAfterOpen(); };
  cdsDebito.AfterOpen = [this](RecordSet&) { cdsDebitoAfterOpen(); };
  // The handler gets the display text by reference and can replace it, so the grid can show words
  // for a stored code. The unnamed bool is not used.
  cdsAjustes.fieldByName("IDAJUCTPAG").OnGetText = [this](toolkit::Field& f, std::string& t, bool) {
    cdsAjustesIDAJUCTPAGGetText(f, t);
  };
  cdsAjustes.fieldByName("IDORIGAJBPAG").OnGetText =
      [this](toolkit::Field& f, std::string& t, bool) { cdsAjustesIDORIGAJBPAGGetText(f, t); };

  // Changes to the accounts refresh tabs and commands but leave the company panel alone, unlike
  // the credit and debit handlers.
  dtsFiltroContas.OnStateChange = [this](DataSource&) { dtsFiltroContasStateChange(); };
  dtsCredito.OnStateChange = [this](DataSource&) { dtsCreditoStateChange(); };
  // This handler returns at once while confirmEnabled() holds. A debit set that changes state
  // during an open edit therefore does not reopen the company panel, which the credit handler
  // would do.
  dtsDebito.OnStateChange = [this](DataSource&) { dtsDebitoStateChange(); };
  // Reacts when an installment goes into edit and then closes the company panel. It does not
  // reopen the panel when the row leaves edit, because the re-scheduling is still open;
  // sbtCancelarClick does that once the whole edit is abandoned.
  dtsParcelas.OnStateChange = [this](DataSource&) { dtsParcelasStateChange(); };

  // The menu item and the tool button share one handler, and Controla_Botoes keeps their enabled
  // states equal.
  mnuFiltrar.OnClick = [this](Control&) { sbtFiltroClick(); };
  sbtFiltro.OnClick = [this](Control&) { sbtFiltroClick(); };
  mnuCredito.OnClick = [this](Control&) { mnuCreditoClick(); };
  pgcDadosEmp.OnChange = [this](Control&) { pgcDadosEmpChange(); };
  // Entering the panel evaluates the commands and tabs with the mask off, since the company may be
  // about to change. Leaving it checks the code, runs the filter for that company and evaluates
  // them again with the mask on. The check comes first, so if it throws, the filter is not run and
  // the commands keep the state set on entry.
  panFiltro.OnEnter = [this](Control&) { panFiltroEnter(); };
  panFiltro.OnExit = [this](Control&) { panFiltroExit(); };
  // The name shown belongs to the code that was checked: a changed code has none until its
  // check on leaving the panel finds it, so a refused code never stands beside another's name.
  medCdEmpresa.OnChange = [this](Control&) { edtNmempresa.setText(""); };
  // Leaving the header recalculates the due dates only for a contract being inserted; for one
  // browsed or altered it does nothing.
  panInfoEmp.OnExit = [this](Control&) { panInfoEmpExit(); };

  // Schedule generation and the controls that feed it.
  cbbAmortiza.OnChange = [this](Control&) { cbbAmortizaChange(); };
  DtPrimVen.OnChange = [this](Control&) { DtPrimVenDateChange(); };
  dbeQuant.OnChange = [this](Control&) { dbeQuantChange(); };
  // OnChange can see a value half typed: on the way to 1500 it may pass 1, 15 and 150. Work that
  // needs the finished number belongs in the OnExit handlers below.
  nedVrTotal.OnChange = [this](Control&) { nedVrTotalChange(); };
  nedVrTotAjust.OnChange = [this](Control&) { nedVrTotAjustChange(); };
  nedVRTXJUROSEMP.OnChange = [this](Control&) { nedVRTXJUROSEMPChange(); };
  nedVrTotAjust.OnExit = [this](Control&) { nedVrTotAjustExit(); };
  nedVRTXJUROSEMP.OnExit = [this](Control&) { nedVRTXJUROSEMPExit(); };
  dbeQuant.OnExit = [this](Control&) { dbeQuantExit(); };
  // The three dates share one exit check, which is given the control being left so that it knows
  // which date to look at. The contract date is not among them.
  for (toolkit::DBEdit* e : {&DtPrimVen, &depDataMov, &depDataMovDeb})
    e->OnExit = [this](Control& c) { DtPrimVenExit(c); };
  // The key is passed by reference, so the handler can change or drop it before the input takes
  // it.
  dbeQuant.OnKeyPress = [this](Control&, toolkit::KeyChar& k) { dbeQuantKeyPress(k); };
  nedVrTotal.OnKeyPress = [this](Control&, toolkit::KeyChar& k) { nedVrTotalKeyPress(k); };
  nedVrTotAjust.OnKeyPress = [this](Control&, toolkit::KeyChar& k) { nedVrTotAjustKeyPress(k); };
  nedVRTXJUROSEMP.OnKeyPress = [this](Control&, toolkit::KeyChar& k) {
    nedVRTXJUROSEMPKeyPress(k);
  };

  // Editing the generated accounts.
  cdsContasFormulario.BeforeInsert = [this](RecordSet&) { cdsContasFormularioBeforeInsert(); };
  // This runs for posts made by code as well as by the operator. sbtAlterarClick shows the way
  // round it for cdsParcelas, where it detaches BeforePost for one opening post.
  cdsContasFormulario.BeforePost = [this](RecordSet&) { cdsContasFormularioBeforePost(); };
  cdsContasFormulario.AfterOpen = [this](RecordSet&) { cdsContasFormularioAfterOpen(); };
  // Gets the due date as typed text together with its field, so the conversion and the checks on
  // it are made in one place, wherever the field is edited as text.
  cdsContasFormulario.fieldByName("DTATUAVENPAG").OnSetText = [this](toolkit::Field& f,
                                                                     const std::string& t) {
    cdsContasFormularioDTATUAVENPAGSetText(f, t);
  };
  dbgContas.OnEnter = [this](Control&) { dbgContasEnter(); };
  dbgContas.OnColEnter = [this](Control&) { dbgContasColEnter(); };
  // Key and shift state are passed by reference, so the handler can swallow a key before the grid
  // acts on it.
  dbgContas.OnKeyDown = [this](Control&, toolkit::Key& k, toolkit::ShiftState& s) {
    dbgContasKeyDown(k, s);
  };

  // The cell comes in as const and the appearance as a changeable argument, so the handler adjusts
  // how the cell looks, not what it holds. The installments grid below works the same way.
  dbgContas.OnCellAppearance = [this](toolkit::DBGrid& g, const toolkit::CellInfo& c,
                                      toolkit::CellAppearance& a) {
    dbgContasDrawColumnCell(g, c, a);
  };
  dbgParcelas.OnCellAppearance = [this](toolkit::DBGrid& g, const toolkit::CellInfo& c,
                                        toolkit::CellAppearance& a) {
    dbgParcelasDrawColumnCell(g, c, a);
  };
}

}  // namespace pag16000
