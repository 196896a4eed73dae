// The lookup buttons of the contract screen: each opens its reference list with every row
// before the pick list shows it, and copies the chosen row back into its field. The adjustment
// and guarantee types show their lists themselves. Also the display texts and computed fields
// of those lists.

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/unit_vars.hpp"
#include "Cli_pag16000/services/clock.hpp"
#include "framework/consiste.hpp"
#include "framework/pesquisa.hpp"
#include "toolkit/ui/edit_mask.hpp"

namespace pag16000 {

using framework::TBtnPesquisa;
using framework::Consiste::CheckResultServ;
using framework::Consiste::MensErro;
using toolkit::DataSetState;

namespace {

std::string valor(const toolkit::RecordSet& set, const char* field) {
  return set.fieldByName(field).asString();
}

// Queries with a "T" switch: the switch on and the code empty give every row.
void listMode(framework::TQuery& q, const char* code, const char* all) {
  q.ParamByName(code).AsString("");
  q.ParamByName(all).AsString("T");
  q.Open();
}

// Queries written "code = NVL(:code, code)": a null code gives every row.
void listModeNull(framework::TQuery& q, const char* code) {
  q.ParamByName(code).Clear();
  q.Open();
}

// The raw value shown through the bank's picture; a bank without a picture shows it as stored.
std::string masked(const wire::Value& picture, const wire::Value& raw) {
  std::string value = raw.type() == wire::Type::Text ? raw.text().str() : std::string();
  const std::string pict =
      picture.type() == wire::Type::Text ? picture.text().str() : std::string();
  if (pict.empty() || value.empty()) return value;
  return toolkit::formatMaskText(pict + ";0; ", value);
}

// A list column shown through an edit mask, as a masked field displays: the stored value keeps
// only the typed characters.
void displayMask(toolkit::RecordSet& set, const char* field, const std::string& mask) {
  toolkit::Field* f = set.findField(field);
  if (!f) return;
  f->setEditMask(mask);
  f->OnGetText = [mask](toolkit::Field& fd, std::string& t, bool display) {
    t = fd.asString();
    if (display && !t.empty()) t = toolkit::formatMaskText(mask, t);
  };
}

}  // namespace

void TfrmEmprestimo::wireLookups() {
  using framework::Colunas;

  btpEmpresa.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btpEmpresaBeforePesq(b, f); };
  btpEmpresa.OnAfterPesq = [this](TBtnPesquisa& b) { btpEmpresaAfterPesq(b); };

  btpFilial.DataSource = &dtsFilial;
  btpFilial.Columns = Colunas{{"CDFILIAL", "Código", 4}, {"NMFILIAL", "Nome", 30}};
  btpFilial.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btpFilialBeforePesq(b, f); };
  btpFilial.OnAfterPesq = [this](TBtnPesquisa& b) { btpFilialAfterPesq(b); };

  btpFornecedor.DataSource = &dtsFornecedor;
  btpFornecedor.Columns = Colunas{{"NRINSJURFORN", "Inscrição Jurídica", 18},
                                  {"NMRAZSOCFORN", "Razão Social", 40},
                                  {"NMFANTFORN", "Nome Fantasia", 40}};
  btpFornecedor.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btpFornecedorBeforePesq(b, f); };
  btpFornecedor.OnAfterPesq = [this](TBtnPesquisa& b) { btpFornecedorAfterPesq(b); };

  btpTipoOper.DataSource = &dtsTipoOper;
  btpTipoOper.Columns = Colunas{{"CDTIPOOPER", "Código", 2}, {"NMTIPOOPER", "Nome", 30}};
  btpTipoOper.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btpTipoOperBeforePesq(b, f); };
  btpTipoOper.OnAfterPesq = [this](TBtnPesquisa& b) { btpTipoOperAfterPesq(b); };

  btpSerie.DataSource = &dtsSerie;
  btpSerie.Columns = Colunas{{"CDSERIEENTR", "Código", 5}, {"DSSERIEENTR", "Descrição", 20}};
  btpSerie.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btpSerieBeforePesq(b, f); };
  btpSerie.OnAfterPesq = [this](TBtnPesquisa& b) { btpSerieAfterPesq(b); };

  btnTipoConta.DataSource = &dtsNmTipoCont;
  btnTipoConta.Columns = Colunas{{"CDTPCTPAGAR", "Código", 6}, {"DSTPCTPAGAR", "Descrição", 40}};
  btnTipoConta.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btnTipoContaBeforePesq(b, f); };
  btnTipoConta.OnAfterPesq = [this](TBtnPesquisa& b) { btnTipoContaAfterPesq(b); };

  btnTpBaixa.DataSource = &dtsPesqTbBaixa;
  btnTpBaixa.Columns = Colunas{{"CDTPBAIXAPAG", "Código", 2}, {"NMTPBAIXAPAG", "Nome", 50}};
  btnTpBaixa.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) { btnTpBaixaBeforePesq(b, f); };
  btnTpBaixa.OnAfterPesq = [this](TBtnPesquisa& b) { btnTpBaixaAfterPesq(b); };

  const Colunas contas{{"CDREDUCONT", "Código", 3},         {"CDBANCO", "Banco", 3},
                       {"CDAGENCIA", "Agência", 5},         {"CDMASKCONTA", "Conta Corrente", 15},
                       {"DSCONTCORR", "Descrição", 20},     {"CDEMPRESA", "Código de Empresa", 2},
                       {"NMEMPRESA", "Nome da Empresa", 40}};
  for (TBtnPesquisa* b : {&sbtCdRedu, &btpCCor}) {
    b->DataSource = &dtsConta;
    b->Columns = contas;
    b->OnBeforePesq = [this](TBtnPesquisa& s, bool& f) { sbtCdReduBeforePesq(s, f); };
  }
  sbtCdRedu.OnAfterPesq = [this](TBtnPesquisa& b) { sbtCdReduAfterPesq(b); };
  btpCCor.OnAfterPesq = [this](TBtnPesquisa& b) { btpCCorAfterPesq(b); };

  btnPesqTipoCre.DataSource = &dtsLancCred;
  btnPesqTipoCre.Columns = Colunas{{"CDTPCREDBANC", "Código", 4}, {"DSTPCREDBANC", "Nome", 30}};
  btnPesqTipoCre.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) {
    btnPesqTipoCreBeforePesq(b, f);
  };
  btnPesqTipoCre.OnAfterPesq = [this](TBtnPesquisa& b) { btnPesqTipoCreAfterPesq(b); };

  btpPesqTipoDeb.DataSource = &dtsLancDeb;
  btpPesqTipoDeb.Columns = Colunas{{"CDTPDEBIBANC", "Código", 4}, {"DSTPDEBIBANC", "Nome", 30}};
  btpPesqTipoDeb.OnBeforePesq = [this](TBtnPesquisa& b, bool& f) {
    btpPesqTipoDebBeforePesq(b, f);
  };
  btpPesqTipoDeb.OnAfterPesq = [this](TBtnPesquisa& b) { btpPesqTipoDebAfterPesq(b); };

  btpTpAjuste.OnClick = [this](toolkit::Control&) { btpTpAjusteClick(); };
  btnTipoGarantia.OnClick = [this](toolkit::Control&) { btnTipoGarantiaClick(); };

  // The queries come back with a fresh layout when their columns change, so the display hooks
  // go on again after every open.
  qryFornecedor.AfterOpen = [this](toolkit::RecordSet& s) {
    if (toolkit::Field* f = s.findField("NRINSJURFORN"))
      f->OnGetText = [this](toolkit::Field& field, std::string& t, bool) {
        qryFornecedorNRINSJURFORNGetText(field, t);
      };
  };
  qryTipoAjPagar.AfterOpen = [this](toolkit::RecordSet& s) {
    displayMask(s, "CDAJUCTPAG", "9999;0; ");
    if (toolkit::Field* f = s.findField("IDAJUCTPAG"))
      f->OnGetText = [this](toolkit::Field& field, std::string& t, bool) {
        qryTipoAjPagarIDAJUCTPAGGetText(field, t);
      };
  };
  qryConta.AfterOpen = [this](toolkit::RecordSet&) { qryContaAfterOpen(); };
}

// --- the record the header picks write into ------------------------------------------------

void TfrmEmprestimo::AbreRegistro() {
  const DataSetState s = dtsPadrao.state();
  if (s == DataSetState::Edit || s == DataSetState::Insert) return;
  if (cdsEmpLeasing.isEmpty())
    cdsEmpLeasing.insert();
  else
    cdsEmpLeasing.edit();
}

// --- company, branch, supplier, operation, series, account type, write-off --------------------

void TfrmEmprestimo::btpEmpresaBeforePesq(TBtnPesquisa&, bool&) {
  qryEmpresa.ParamByName("P_CDEMPRESA").AsString("");
  qryEmpresa.Open();
}

void TfrmEmprestimo::btpEmpresaAfterPesq(TBtnPesquisa&) {
  medCdEmpresa.setText(valor(qryEmpresa, "CDEMPRESA"));
}

void TfrmEmprestimo::btpFilialBeforePesq(TBtnPesquisa&, bool&) {
  // A fault is shown once and ends the press before any list.
  cdsFilial.setData(
      CheckResultServ(netEmprestimoLeas.call("GetRateioFilial", {medCdEmpresa.text()})).packet());
}

void TfrmEmprestimo::btpFilialAfterPesq(TBtnPesquisa&) {
  AbreRegistro();
  medFilial.setText(valor(cdsFilial, "CDFILIAL"));
  edtNmfilial.setText(valor(cdsFilial, "NMFILIAL"));
}

void TfrmEmprestimo::btpFornecedorBeforePesq(TBtnPesquisa&, bool&) {
  listMode(qryFornecedor, "P_NRINSJURFORN", "P_TNRINSJURFORN");
}

void TfrmEmprestimo::btpFornecedorAfterPesq(TBtnPesquisa&) {
  AbreRegistro();
  if (valor(qryFornecedor, "IDSITUCADA") == "I") {
    medInscForn.setFocus();
    MensErro(msgEmprestimo.Msg("FORN_INA"), true);
  }
  medInscForn.setEditMask(framework::Consiste::PictPess(valor(qryFornecedor, "IDTPIJURFORN")));
  medInscForn.setText(valor(qryFornecedor, "NRINSJURFORN"));
  cdsEmpLeasing.fieldByName("NMRAZSOCFORN").setAsString(valor(qryFornecedor, "NMRAZSOCFORN"));
}

void TfrmEmprestimo::btpTipoOperBeforePesq(TBtnPesquisa&, bool&) {
  listMode(qryTipoOper, "P_CDTIPOOPER", "P_TCDTIPOOPER");
}

void TfrmEmprestimo::btpTipoOperAfterPesq(TBtnPesquisa&) {
  AbreRegistro();
  medTipoOper.setText(valor(qryTipoOper, "CDTIPOOPER"));
}

void TfrmEmprestimo::btpSerieBeforePesq(TBtnPesquisa&, bool&) {
  listMode(qrySerie, "CDSERIE", "TCDSERIE");
}

void TfrmEmprestimo::btpSerieAfterPesq(TBtnPesquisa&) {
  AbreRegistro();
  edtSerie.setText(valor(qrySerie, "CDSERIEENTR"));
}

void TfrmEmprestimo::btnTipoContaBeforePesq(TBtnPesquisa&, bool&) {
  listModeNull(qryNmTipoCont, "P_CDTPCTPAGAR");
}

void TfrmEmprestimo::btnTipoContaAfterPesq(TBtnPesquisa&) {
  AbreRegistro();
  medTipoConta.setText(valor(qryNmTipoCont, "CDTPCTPAGAR"));
}

void TfrmEmprestimo::btnTpBaixaBeforePesq(TBtnPesquisa&, bool&) {
  listMode(qryPesqTbBaixa, "CDTPBAIXAPAG", "TCDTPBAIXAPAG");
}

void TfrmEmprestimo::btnTpBaixaAfterPesq(TBtnPesquisa&) {
  dbeTpBaixa.setText(valor(qryPesqTbBaixa, "CDTPBAIXAPAG"));
  dbeDsBaixa.setText(valor(qryPesqTbBaixa, "NMTPBAIXAPAG"));
}

// --- bank accounts ------------------------------------------------------------------------

void TfrmEmprestimo::sbtCdReduBeforePesq(TBtnPesquisa&, bool&) {
  qryConta.ParamByName("P_CDEMPRESA").AsString(medCdEmpresa.text());
  listModeNull(qryConta, "P_CDREDUCONT");
}

void TfrmEmprestimo::sbtCdReduAfterPesq(TBtnPesquisa&) {
  medCdRedu.setText(valor(qryConta, "CDREDUCONT"));
}

void TfrmEmprestimo::btpCCorAfterPesq(TBtnPesquisa&) {
  dbeCdCCor.setText(valor(qryConta, "CDREDUCONT"));
}

void TfrmEmprestimo::qryContaAfterOpen() {
  // The account and agency numbers as the bank writes them, for every row. Loading them runs
  // this handler again, which must then leave the rows alone.
  if (calculandoConta_ || qryConta.findField("CDMASKCONTA")) return;
  wire::Packet p = qryConta.data();
  const int conta = p.fieldIndex("CDCONTCORR"), pictConta = p.fieldIndex("CDPICTCONT");
  const int agencia = p.fieldIndex("CDAGENCIA"), pictAgen = p.fieldIndex("CDPICTAGEN");
  if (conta < 0 || pictConta < 0 || agencia < 0 || pictAgen < 0) return;
  p.fields.push_back({"CDMASKCONTA", wire::Type::Text, 15});
  p.fields.push_back({"CDMASKAGEN", wire::Type::Text, 16});
  auto cell = [](const std::string& s) { return s.empty() ? wire::Value() : wire::Value(s); };
  for (wire::Row& row : p.rows) {
    const auto at = [&row](int i) -> const wire::Value& { return row[static_cast<size_t>(i)]; };
    std::string mc = masked(at(pictConta), at(conta));
    std::string ma = masked(at(pictAgen), at(agencia));
    row.push_back(cell(mc));
    row.push_back(cell(ma));
  }
  calculandoConta_ = true;
  try {
    qryConta.setData(std::move(p));
  } catch (...) {
    calculandoConta_ = false;
    throw;
  }
  calculandoConta_ = false;
  displayMask(qryConta, "CDAGENCIA", "9999-9;0; ");
}

// --- credit and debit types ---------------------------------------------------------------

void TfrmEmprestimo::btnPesqTipoCreBeforePesq(TBtnPesquisa&, bool&) {
  listModeNull(qryLancCred, "P_TIPO");
}

void TfrmEmprestimo::btnPesqTipoCreAfterPesq(TBtnPesquisa&) {
  MovimentoTipo(Movimento::Credito);
}

void TfrmEmprestimo::btpPesqTipoDebBeforePesq(TBtnPesquisa&, bool&) {
  listModeNull(qryLancDeb, "P_TIPO");
}

void TfrmEmprestimo::btpPesqTipoDebAfterPesq(TBtnPesquisa&) {
  MovimentoTipo(Movimento::Debito);
}

void TfrmEmprestimo::MovimentoTipo(Movimento qual) {
  const bool credito = qual == Movimento::Credito;
  toolkit::RecordSet& mov = credito ? cdsCredito : cdsDebito;
  toolkit::RecordSet& tipos = credito ? static_cast<toolkit::RecordSet&>(qryLancCred) : qryLancDeb;
  const char* codigo = credito ? "CDTPCREDBANC" : "CDTPDEBIBANC";
  const char* nome = credito ? "DSTPCREDBANC" : "DSTPDEBIBANC";

  if (!mov.active()) mov.createDataSet();
  if (mov.state() == DataSetState::Browse) {
    // A contract holds one credit and one debit. The include already gave the new contract
    // its movement row: a second row would take the type while the account and date chosen
    // before stayed behind on the first, so only a movement without a row gets a new one.
    if (cdsEmpLeasing.state() == DataSetState::Insert && mov.isEmpty()) {
      mov.append();
      boInsert = true;
      boIncEmprestimo = true;
      mov.fieldByName(credito ? "DTMOVICRED" : "DTMOVIDEBI").setAsDateTime(Hoje());
    } else {
      mov.edit();
    }
  }
  mov.fieldByName(codigo).setAsString(valor(tipos, codigo));
  const std::string descricao = valor(tipos, nome);
  mov.fieldByName(nome).setAsString(descricao);
  mov.fieldByName(credito ? "DSMOVICRED" : "DSMOVIDEBI").setAsString(descricao);
  // The description is the type's again: the field check may replace it from now on.
  (credito ? boAltDescCred : boAltDescDeb) = false;
  (credito ? edtDsLancamento : dbeDsLancDeb).setFocus();
}

// --- adjustment and guarantee types -------------------------------------------------------

void TfrmEmprestimo::btpTpAjusteClick() {
  listMode(qryTipoAjPagar, "P_CDAJUCTPAG", "P_TCDAJUCTPAG");
  if (qryTipoAjPagar.isEmpty()) {
    dbeCdTpAjuste.setFocus();
    MensErro(msgEmprestimo.Msg("N_ha_TipoAjPag"), true);
  }
  const framework::Colunas colunas{{"CDAJUCTPAG", "Código", 4},
                                   {"DSAJUCTPAG", "Descrição", 40},
                                   {"IDAJUCTPAG", "Acréscimo/Desconto", 10}};
  if (!framework::Pesquisa::Pesquisar(dtsTipoAjPagar, msgEmprestimo.Msg("TpAjContPag"), false, true,
                                      colunas))
    return;
  dbeCdTpAjuste.setText(valor(qryTipoAjPagar, "CDAJUCTPAG"));
  dbeDsTpAjuste.setText(valor(qryTipoAjPagar, "DSAJUCTPAG"));
}

void TfrmEmprestimo::btnTipoGarantiaClick() {
  cdsTipoGarantia.setData(
      CheckResultServ(netEmprestimoLeas.call("GetTipoGarantia", {std::string(), std::string("T")}))
          .packet());
  if (cdsTipoGarantia.isEmpty()) {
    medTipoGarantia.setFocus();
    MensErro(msgEmprestimo.Msg("N_ha_TipoGarantia"), true);
  }
  const framework::Colunas colunas{{"CDTPGARANTIAEMP", "Código", 2},
                                   {"DSTPGARANTIAEMP", "Descrição", 40}};
  if (!framework::Pesquisa::Pesquisar(dtsTipoGarantia, msgEmprestimo.Msg("TpGarantia"), false, true,
                                      colunas))
    return;
  const std::string codigo = valor(cdsTipoGarantia, "CDTPGARANTIAEMP");
  const std::string descricao = valor(cdsTipoGarantia, "DSTPGARANTIAEMP");
  // Opened before the texts are copied: opening shows the stored record again, which would put
  // the old name back beside the new code.
  if (dtsPadrao.state() == DataSetState::Browse) cdsEmpLeasing.edit();
  medTipoGarantia.setText(codigo);
  edtDsTipoGarantia.setText(descricao);
  if (cdsEmpLeasing.state() == DataSetState::Edit || cdsEmpLeasing.state() == DataSetState::Insert)
    cdsEmpLeasing.fieldByName("CDTPGARANTIAEMP").setAsString(medTipoGarantia.text());
}

// --- display texts ------------------------------------------------------------------------

void TfrmEmprestimo::qryFornecedorNRINSJURFORNGetText(toolkit::Field& field, std::string& t) {
  const std::string numero = field.asString();
  const std::string mascara =
      framework::Consiste::PictPess(field.dataSet().fieldByName("IDTPIJURFORN").asString());
  t = mascara.empty() || numero.empty() ? numero : toolkit::formatMaskText(mascara, numero);
}

void TfrmEmprestimo::qryTipoAjPagarIDAJUCTPAGGetText(toolkit::Field& field, std::string& t) {
  const std::string kind = field.dataSet().isEmpty() ? std::string() : field.asString();
  t = kind == "D"   ? msgEmprestimo.Msg("Desconto")
      : kind == "A" ? msgEmprestimo.Msg("Acrescimo")
                    : std::string();
}

}  // namespace pag16000
