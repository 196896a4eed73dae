// The entries maintenance window and CriaManutencao.

#include "lib00101/manut_integra.hpp"

#include "framework/consiste.hpp"
#include "framework/dialogs/dialogs.hpp"
#include "framework/forms/form_setup.hpp"
#include "framework/pesquisa.hpp"
#include "lib00101/lancamentos.hpp"
#include "lib00101/lib00101.hpp"
#include "toolkit/core/abort.hpp"

namespace Lib00101 {

using framework::Consiste::MensErro;
using framework::Consiste::RoundDec;

std::unique_ptr<TfrmManutIntegra> frmManutIntegra;

void LiberaManutIntegra() {
  frmManutIntegra.reset();
}

namespace {

// Strips spaces at both ends and keeps those inside; a text of spaces alone becomes empty. For " 1
// 2 " b is 1 and e is 3, so three characters are taken: "1 2".
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

TfrmManutIntegra::TfrmManutIntegra()
    : toolkit::Form("frmManutIntegra"),
      lblValorParte(add<toolkit::Label>("lblValorParte")),
      edtValorParte(add<toolkit::Edit>("edtValorParte")),
      lblTotal(add<toolkit::Label>("lblTotal")),
      edtTotal(add<toolkit::Edit>("edtTotal")),
      dbgLancamentos(add<toolkit::DBGrid>("dbgLancamentos")),
      btnContaDebito(add<toolkit::Button>("btnContaDebito")),
      btnContaCredito(add<toolkit::Button>("btnContaCredito")),
      btnOk(add<toolkit::Button>("btnOk")),
      btnCancelar(add<toolkit::Button>("btnCancelar")) {
  setCaption(msgLib00101().Msg("Tit_ManutIntegra"));
  framework::forms::useDialogService(*this);
  // The layout must be in place before Carrega loads rows, and before the handlers below look
  // fields up by name.
  DefineLancamentos(cdsLancamentos);
  dtsLancamentos.setDataSet(&cdsLancamentos);
  dtsContaContabil.setDataSet(&qryContaContabil);

  lblValorParte.setCaption("Valor a contabilizar");
  lblTotal.setCaption("Total lançado");
  for (toolkit::Edit* e : {&edtValorParte, &edtTotal}) {
    e->setReadOnly(true);
    e->setTabStop(false);
    e->setColor(toolkit::Color::ButtonFace);
  }

  dbgLancamentos.setDataSource(dtsLancamentos);
  // Item numbers are given out by cdsLancamentosNewRecord, so the operator cannot type over them.
  dbgLancamentos.addColumn("NRSEQITEM", "Item", 40).setReadOnly(true);
  dbgLancamentos.addColumn("CDCONTADEB", "Conta Débito", 120);
  dbgLancamentos.addColumn("CDCONTACRED", "Conta Crédito", 120);
  dbgLancamentos.addColumn("VRLANCTB", "Valor", 100).setAlignment(toolkit::Alignment::Right);
  dbgLancamentos.addColumn("DSHISTORICO", "Histórico", 300);
  dbgLancamentos.setOption(toolkit::GridOption::Editing, true);
  dbgLancamentos.setOption(toolkit::GridOption::ConfirmDelete, true);
  dbgLancamentos.setOption(toolkit::GridOption::AlwaysShowSelection, true);
  dbgLancamentos.setOption(toolkit::GridOption::CancelOnExit, false);
  dbgLancamentos.setTabStop(true);
  dbgLancamentos.setTabOrder(0);

  btnContaDebito.setCaption("Conta &Débito...");
  btnContaCredito.setCaption("Conta &Crédito...");
  btnOk.setCaption("&OK");
  btnCancelar.setCaption("&Cancelar");
  // The grid has tab position 0, so the four buttons follow it as 1 to 4, in the order of this
  // list.
  int order = 1;
  for (toolkit::Button* b : {&btnContaDebito, &btnContaCredito, &btnOk, &btnCancelar}) {
    b->setTabStop(true);
    b->setTabOrder(order++);
  }

  cdsLancamentos.OnNewRecord = [this](toolkit::RecordSet&) { cdsLancamentosNewRecord(); };
  // The sender and the field are ignored: whatever changed, the total is summed again from all the
  // lines.
  dtsLancamentos.OnDataChange = [this](toolkit::DataSource&, toolkit::Field*) { AtualizaTotal(); };
  btnOk.OnClick = [this](toolkit::Control&) { btnOkClick(); };
  btnCancelar.OnClick = [this](toolkit::Control&) { btnCancelarClick(); };
  btnContaDebito.OnClick = [this](toolkit::Control&) { btnContaDebitoClick(); };
  btnContaCredito.OnClick = [this](toolkit::Control&) { btnContaCreditoClick(); };
}

TfrmManutIntegra::~TfrmManutIntegra() {
  // The handlers capture this and touch the window's members and controls. They are cleared first,
  // so that detaching the grid or destroying the data members cannot call back into a window being
  // torn down.
  dtsLancamentos.OnDataChange = nullptr;
  cdsLancamentos.OnNewRecord = nullptr;
  dbgLancamentos.setDataSource(nullptr);
}

// Takes over a proposal in a fixed order: the rows, then the amount to keep, then the values new
// lines inherit, and last the display. The sum taken here is the reference that AtualizaTotal and
// btnOkClick compare with, so it must be read before the operator can change a line.
void TfrmManutIntegra::Carrega(const wire::Packet& proposta) {
  {
    // The change handler is held off during the load, because AtualizaTotal would compare the new
    // lines with a vrParte_ not yet set for them. The explicit call further down catches up once.
    toolkit::DetachGuard<toolkit::DataSource&, toolkit::Field*> guard(dtsLancamentos.OnDataChange);
    cdsLancamentos.setData(proposta);
  }
  cdsLancamentos.first();
  // The lines of a proposal carry the part's amount; the operator chooses accounts and may
  // split that amount, but what is booked stays the same.
  vrParte_ = SomaLancamentos(cdsLancamentos);
  empresa_.clear();
  origem_.clear();
  data_ = wire::Value();
  // Company, origin and date come from the first line, where first() left the set, and stand for
  // the whole proposal. With no lines they stay blank, as cleared above.
  if (!cdsLancamentos.isEmpty()) {
    empresa_ = trimmed(cdsLancamentos.fieldByName("CDEMPRESA").asString());
    origem_ = cdsLancamentos.fieldByName("IDORIGEM").asString();
    data_ = cdsLancamentos.fieldByName("DTLANCTB").value();
  }
  // The account list may belong to another company, so ContaCadastrada has to query again.
  contasAbertas_ = false;
  edtValorParte.setText(Valor(vrParte_));
  AtualizaTotal();
  dbgLancamentos.setSelectedIndex(kColContaDebito);
}

void TfrmManutIntegra::AtualizaTotal() {
  const double total = SomaLancamentos(cdsLancamentos);
  edtTotal.setText(Valor(total));
  // A total that does not match yet is shown as the field still to be filled.
  edtTotal.setColor(RoundDec(total, 2) == RoundDec(vrParte_, 2) ? toolkit::Color::ButtonFace
                                                                : toolkit::kRequiredFieldColor);
}

// Numbers the new line one above the highest item in use, so a gap left by a removed line is not
// filled: with items 1, 2 and 4 the new one is 5. With no numbered line it starts at 1. Accounts,
// amount and history are not set here.
void TfrmManutIntegra::cdsLancamentosNewRecord() {
  // A line added to split the amount belongs to the same part, company and date.
  int maior = 0;
  const int item = cdsLancamentos.fieldByName("NRSEQITEM").index();
  for (int row = 0; row < cdsLancamentos.displayRowCount(); ++row) {
    const wire::Value& v = cdsLancamentos.displayValue(row, item);
    if (v.type() == wire::Type::Integer && v.integer() > maior)
      maior = static_cast<int>(v.integer());
  }
  cdsLancamentos.fieldByName("NRSEQITEM").setAsInteger(maior + 1);
  cdsLancamentos.fieldByName("CDEMPRESA").setAsString(empresa_);
  cdsLancamentos.fieldByName("IDORIGEM").setAsString(origem_);
  cdsLancamentos.fieldByName("DTLANCTB").setValue(data_);
}

// The position is set before the message because MensErro ends the event. linha counts from 1; 0
// leaves the current record where it is, for refusals that concern no single line.
void TfrmManutIntegra::Recusa(int linha, int coluna, const std::string& texto) {
  if (linha > 0) cdsLancamentos.setRecNo(linha);
  dbgLancamentos.setSelectedIndex(coluna);
  dbgLancamentos.setFocus();
  MensErro(texto, true);
  toolkit::Abort();  // not reached: MensErro with abort ends the event
}

// Looks the account up in the company's list, which is queried on first need and then reused until
// Carrega loads another proposal. Stored codes are trimmed before the comparison, so conta must
// come trimmed too, as btnOkClick passes it.
bool TfrmManutIntegra::ContaCadastrada(const std::string& conta) {
  if (!contasAbertas_) {
    qryContaContabil.ParamByName("P_CDEMPRESA").AsString(empresa_);
    // With the account parameter cleared, the query is narrowed by the company alone, so one
    // result serves every line checked.
    qryContaContabil.ParamByName("P_CDCONTCTBL").Clear();
    qryContaContabil.Open();
    contasAbertas_ = true;
  }
  const int campo = qryContaContabil.fieldByName("CDCONTCTBL").index();
  for (int row = 0; row < qryContaContabil.displayRowCount(); ++row) {
    const wire::Value& v = qryContaContabil.displayValue(row, campo);
    if (v.type() == wire::Type::Text && trimmed(v.text().str()) == conta) return true;
  }
  return false;
}

// Checks each line from the top and stops at the first fault. Recusa does not return, so each test
// can rely on the ones before it: an account is looked up only once it is known not to be blank.
void TfrmManutIntegra::btnOkClick() {
  // Text still in the cell editor goes into the record first, and then the pending record is
  // settled; otherwise the checks would run on older values than the grid shows.
  if (dbgLancamentos.editorMode()) dbgLancamentos.commitEditor();
  cdsLancamentos.checkBrowseMode();
  const auto& msg = msgLib00101();
  if (cdsLancamentos.isEmpty()) Recusa(0, kColContaDebito, msg.Msg("Sem_Linhas"));

  // Lines are named by their position in the grid, which is what the operator sees.
  const int linhas = cdsLancamentos.recordCount();
  for (int linha = 1; linha <= linhas; ++linha) {
    cdsLancamentos.setRecNo(linha);
    const std::string n = std::to_string(linha);
    const std::string debito = trimmed(cdsLancamentos.fieldByName("CDCONTADEB").asString());
    const std::string credito = trimmed(cdsLancamentos.fieldByName("CDCONTACRED").asString());
    if (debito.empty())
      Recusa(linha, kColContaDebito, framework::FormatMsg(msg.Msg("ContaDeb_inf"), {n}));
    if (credito.empty())
      Recusa(linha, kColContaCredito, framework::FormatMsg(msg.Msg("ContaCred_inf"), {n}));
    // The test is on the rounded amount, so 0.004 counts as 0.00 and is refused. Written as a
    // negated comparison, it refuses a NaN as well.
    if (!(RoundDec(cdsLancamentos.fieldByName("VRLANCTB").asFloat(), 2) > 0))
      Recusa(linha, kColValor, framework::FormatMsg(msg.Msg("Valor_inf"), {n}));
    if (!ContaCadastrada(debito))
      Recusa(linha, kColContaDebito, framework::FormatMsg(msg.Msg("Conta_nc"), {n, debito}));
    if (!ContaCadastrada(credito))
      Recusa(linha, kColContaCredito, framework::FormatMsg(msg.Msg("Conta_nc"), {n, credito}));
  }
  // Both sides are rounded to cents, which makes the exact comparison usable. A proposal of 100.00
  // split into 60.00 and 40.00 passes; 60.00 and 39.99 give 99.99 and are refused.
  const double total = SomaLancamentos(cdsLancamentos);
  if (total != RoundDec(vrParte_, 2))
    Recusa(0, kColValor,
           framework::FormatMsg(msg.Msg("Total_dif"), {Valor(total), Valor(vrParte_)}));

  // CriaManutencao hands the lines back for mrOk alone, so this is set only after every check has
  // passed.
  setModalResult(framework::dialogs::mrOk);
  close();
}

void TfrmManutIntegra::btnCancelarClick() {
  // The cell editor is dropped before the record's own edit, so that half-typed text is not
  // written into the line. Corrections posted earlier stay in the set, but CriaManutencao returns
  // null for this result.
  if (dbgLancamentos.editorMode()) dbgLancamentos.cancelEditor();
  if (cdsLancamentos.state() == toolkit::DataSetState::Edit ||
      cdsLancamentos.state() == toolkit::DataSetState::Insert)
    cdsLancamentos.cancel();
  setModalResult(framework::dialogs::mrCancel);
  close();
}

// Queries the accounts afresh on each pick, lets the operator choose one and writes it into field
// campo of the current line. The list it leaves open also serves ContaCadastrada, hence the flag.
// Leaving the search without a choice changes nothing.
void TfrmManutIntegra::EscolheConta(const char* campo, int coluna) {
  qryContaContabil.ParamByName("P_CDEMPRESA").AsString(empresa_);
  qryContaContabil.ParamByName("P_CDCONTCTBL").Clear();
  qryContaContabil.Open();
  contasAbertas_ = true;
  if (qryContaContabil.isEmpty()) MensErro(msgLib00101().Msg("Sem_Conta"), true);
  if (!framework::Pesquisa::Pesquisar(
          dtsContaContabil, msgLib00101().Msg("Tit_ContaContabil"), false, true,
          {{"CDCONTCTBL", "Conta Contábil", 20}, {"DSCONTCTBL", "Descrição", 40}}))
    return;
  const std::string conta = qryContaContabil.fieldByName("CDCONTCTBL").asString();
  if (cdsLancamentos.isEmpty()) return;
  // A line already being edited or inserted goes on in that state, so what was typed in its other
  // fields is kept; only a line at rest has to be put into edit first.
  if (cdsLancamentos.state() == toolkit::DataSetState::Browse) cdsLancamentos.edit();
  cdsLancamentos.fieldByName(campo).setAsString(conta);
  cdsLancamentos.post();
  dbgLancamentos.setSelectedIndex(coluna);
  dbgLancamentos.setFocus();
}

void TfrmManutIntegra::btnContaDebitoClick() {
  EscolheConta("CDCONTADEB", kColContaDebito);
}

void TfrmManutIntegra::btnContaCreditoClick() {
  EscolheConta("CDCONTACRED", kColContaCredito);
}

wire::Node CriaManutencao(const wire::Node& pacote) {
  if (pacote.isNull()) return {};
  // A window left from an earlier call holds that call's lines and state: start afresh.
  frmManutIntegra = std::make_unique<TfrmManutIntegra>();
  TfrmManutIntegra& form = *frmManutIntegra;
  form.Carrega(pacote.packet());
  form.setModalResult(framework::dialogs::mrNone);
  // Any result but mrOk, a window closed without a button included, gives null. The form object is
  // kept in both cases, for the caller to release.
  if (framework::dialogs::current().runModal(form) != framework::dialogs::mrOk) return {};
  return wire::Node(form.cdsLancamentos.data());
}

}  // namespace Lib00101
