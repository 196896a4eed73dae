#pragma once
// TfrmEmprestimo: the loan and leasing contract screen ("Empréstimos/Leasing", PAG16000).
//
// Headless: every control is a toolkit object with its component name, so the Qt view binds
// to it by name and tests drive it through the form's entry points. The screen keeps no mode
// of its own: after every state change, page change and command Controla_Botoes,
// Controla_Abas and Habilita recompute what is open from the states of the record sets.
//
// Life cycle: construct, SetFilterEntry (the frame's CriaFiltroLancContPagar), FormCreate
// (connects, loads the general parameters; a server fault ends it through CheckResultServ),
// then show and activate.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cli_pag16000/reschedule/bookkeeping.hpp"
#include "Cli_pag16000/screen/command_state.hpp"
#include "Cli_pag16000/screen/filter_target.hpp"
#include "framework/btn_pesquisa.hpp"
#include "framework/forms/padrao.hpp"
#include "framework/messages.hpp"
#include "framework/query.hpp"
#include "framework/remote/connection.hpp"
#include "toolkit/ui/ui.hpp"

namespace pag16000 {

class TfrmEmprestimo : public framework::TfrmPadrao {
 public:
  TfrmEmprestimo();
  ~TfrmEmprestimo() override;

  // --- record sets (declared before the data sources and controls that use them) ----------
  toolkit::RecordSet cdsEmpLeasing{"cdsEmpLeasing"};
  toolkit::RecordSet cdsGeralPag{"cdsGeralPag"};
  toolkit::RecordSet cdsParamGeral{"cdsParamGeral"};
  toolkit::RecordSet cdsFilial{"cdsFilial"};
  toolkit::RecordSet cdsContasFormulario{"cdsContasFormulario"};
  toolkit::RecordSet cdsParcelas{"cdsParcelas"};
  toolkit::RecordSet cdsAjustes{"cdsAjustes"};
  toolkit::RecordSet cdsCredito{"cdsCredito"};
  toolkit::RecordSet cdsDebito{"cdsDebito"};
  toolkit::RecordSet cdsTipoGarantia{"cdsTipoGarantia"};
  toolkit::RecordSet cdsVeri_Bol{"cdsVeri_Bol"};
  toolkit::RecordSet cdsLancCont{"cdsLancCont"};
  framework::TQuery qryEmpresa{"qryEmpresa"};
  // Reference lists of the lookup buttons (services/lookups.cpp); the field checks open the
  // same queries for one code.
  framework::TQuery qryFornecedor{"qryFornecedor"};
  framework::TQuery qryNmTipoCont{"qryNmTipoCont"};
  framework::TQuery qryTipoOper{"qryTipoOper"};
  framework::TQuery qrySerie{"qrySerie"};
  framework::TQuery qryConta{"qryConta"};
  framework::TQuery qryLancCred{"qryLancCred"};
  framework::TQuery qryLancDeb{"qryLancDeb"};
  framework::TQuery qryTipoAjPagar{"qryTipoAjPagar"};
  framework::TQuery qryPesqTbBaixa{"qryPesqTbBaixa"};

  // dtsPadrao (inherited) serves cdsEmpLeasing.
  toolkit::DataSource dtsFiltroContas{"dtsFiltroContas"};
  toolkit::DataSource dtsCredito{"dtsCredito"};
  toolkit::DataSource dtsDebito{"dtsDebito"};
  toolkit::DataSource dtsParcelas{"dtsParcelas"};
  toolkit::DataSource dtsAjustes{"dtsAjustes"};
  toolkit::DataSource dtsEmpresa{"dtsEmpresa"};
  toolkit::DataSource dtsFilial{"dtsFilial"};
  toolkit::DataSource dtsFornecedor{"dtsFornecedor"};
  toolkit::DataSource dtsNmTipoCont{"dtsNmTipoCont"};
  toolkit::DataSource dtsTipoOper{"dtsTipoOper"};
  toolkit::DataSource dtsSerie{"dtsSerie"};
  toolkit::DataSource dtsConta{"dtsConta"};
  toolkit::DataSource dtsLancCred{"dtsLancCred"};
  toolkit::DataSource dtsLancDeb{"dtsLancDeb"};
  toolkit::DataSource dtsTipoAjPagar{"dtsTipoAjPagar"};
  toolkit::DataSource dtsPesqTbBaixa{"dtsPesqTbBaixa"};
  toolkit::DataSource dtsTipoGarantia{"dtsTipoGarantia"};

  framework::remote::Connection netEmprestimoLeas{"pag16000.rdmEmprestimo"};
  framework::TMessages msgEmprestimo;

  // --- menus and toolbar additions ------------------------------------------------------
  toolkit::MenuItem& mnuFiltrar;
  toolkit::MenuItem& mnuContab;
  toolkit::MenuItem& mnuCredito;
  toolkit::SpeedButton& sbtFiltro;
  toolkit::SpeedButton& sbtContab;
  toolkit::PopupMenu& ppmContabiliza;
  toolkit::MenuItem& itDebito;
  toolkit::MenuItem& itCredito;

  // --- company panel --------------------------------------------------------------------
  toolkit::Panel& panFiltro;
  toolkit::Label& lblEmpresa;
  toolkit::MaskEdit& medCdEmpresa;
  framework::TBtnPesquisa& btpEmpresa;
  toolkit::Edit& edtNmempresa;
  toolkit::Image& imgAmarelo;
  toolkit::Image& imgCinza;
  toolkit::Image& imgVermelho;

  // --- data-entry page: inner tabs ------------------------------------------------------
  toolkit::PageControl& pgcDadosEmp;
  toolkit::TabSheet& tshDadosEmpLeasing;
  toolkit::TabSheet& tshParcelas;
  toolkit::TabSheet& tshAjustes;

  // header panel
  toolkit::Panel& panInfoEmp;
  toolkit::Label& lblFiliOrig;
  toolkit::DBEdit& medFilial;
  framework::TBtnPesquisa& btpFilial;
  toolkit::DBEdit& edtNmfilial;
  toolkit::Label& Label7;
  toolkit::MaskEdit& medInscForn;
  framework::TBtnPesquisa& btpFornecedor;
  toolkit::DBEdit& edtNmFornecedor;
  toolkit::Label& lblOperacao;
  toolkit::DBEdit& medTipoOper;
  framework::TBtnPesquisa& btpTipoOper;
  toolkit::DBEdit& edtNmTipoOper;
  toolkit::Label& lblDocSerie;
  toolkit::DBEdit& medDocumento;
  toolkit::DBEdit& edtSerie;
  framework::TBtnPesquisa& btpSerie;
  toolkit::Label& lblPrimVenc;
  toolkit::DBEdit& DtPrimVen;
  toolkit::Label& lblNumParc;
  toolkit::DBEdit& dbeQuant;
  toolkit::Label& lblDtContrato;
  toolkit::DBEdit& depDtContrato;
  toolkit::Label& lblTipoConta;
  toolkit::DBEdit& medTipoConta;
  framework::TBtnPesquisa& btnTipoConta;
  toolkit::DBEdit& edtDsTipoConta;
  toolkit::Label& lblTpConta;
  toolkit::ComboBox& cbbTpConta;
  toolkit::Label& lblVrNotaFisc;
  toolkit::NumberEdit& nedVrTotal;
  toolkit::Label& lblTipoGarantia;
  toolkit::DBEdit& medTipoGarantia;
  framework::TBtnPesquisa& btnTipoGarantia;
  toolkit::DBEdit& edtDsTipoGarantia;
  toolkit::GroupBox& grbInfAdicionais;
  toolkit::GroupBox& grbAjBol;
  toolkit::Label& lblAmortiza;
  toolkit::ComboBox& cbbAmortiza;
  toolkit::Label& lblVrTotJur;
  toolkit::NumberEdit& nedVrTotAjust;
  toolkit::Label& lblTxJuros;
  toolkit::NumberEdit& nedVRTXJUROSEMP;
  toolkit::Label& lblAoMes;
  toolkit::Label& lblTpAjuste;
  toolkit::DBEdit& dbeCdTpAjuste;
  framework::TBtnPesquisa& btpTpAjuste;
  toolkit::DBEdit& dbeDsTpAjuste;
  toolkit::GroupBox& grbBxBol;
  toolkit::Label& lblTpBaixa;
  toolkit::DBEdit& dbeTpBaixa;
  framework::TBtnPesquisa& btnTpBaixa;
  toolkit::DBEdit& dbeDsBaixa;
  toolkit::Label& lblObs;
  toolkit::DBMemo& dbrObs;
  // accounts below the header, installments and adjustments
  toolkit::DBGrid& dbgContas;
  toolkit::DBGrid& dbgParcelas;
  toolkit::DBGrid& dbgAjustes;

  // --- "Crédito" page -------------------------------------------------------------------
  toolkit::TabSheet& tshCredito;
  toolkit::CheckBox& chbCreditoConta;
  toolkit::CheckBox& chbDebitoIOF;
  toolkit::GroupBox& grbCredito;
  toolkit::Label& lblCdRedu;
  toolkit::DBEdit& medCdRedu;
  framework::TBtnPesquisa& sbtCdRedu;
  toolkit::DBEdit& edtCdBanco;
  toolkit::DBEdit& medCdAgencia;
  toolkit::DBEdit& edtConta;
  toolkit::DBEdit& edtNmConta;
  toolkit::Label& lblDataMov;
  toolkit::DBEdit& depDataMov;
  toolkit::Label& lblTpLanc;
  toolkit::DBEdit& medTpLanc;
  framework::TBtnPesquisa& btnPesqTipoCre;
  toolkit::DBEdit& edtDsTipoLanc;
  toolkit::Label& lblDocumento;
  toolkit::DBEdit& edtDocumento;
  toolkit::Label& lblDsLancamento;
  toolkit::DBEdit& edtDsLancamento;
  toolkit::Label& lblValorCre;
  toolkit::NumberEdit& nedValorCre;
  toolkit::GroupBox& grbDebito;
  toolkit::Label& lblCdCCor;
  toolkit::DBEdit& dbeCdCCor;
  framework::TBtnPesquisa& btpCCor;
  toolkit::DBEdit& dbeCdBanc;
  toolkit::DBEdit& dbeCdAgen;
  toolkit::DBEdit& dbeCCor;
  toolkit::DBEdit& dbeNmCCor;
  toolkit::Label& lblDataMovDeb;
  toolkit::DBEdit& depDataMovDeb;
  toolkit::Label& lblTpLancDeb;
  toolkit::DBEdit& medTpLancDeb;
  framework::TBtnPesquisa& btpPesqTipoDeb;
  toolkit::DBEdit& dbeDsTipoLancDeb;
  toolkit::Label& lblDocDeb;
  toolkit::DBEdit& dbeDocDeb;
  toolkit::Label& lblDsLancDeb;
  toolkit::DBEdit& dbeDsLancDeb;
  toolkit::Label& lblValorDeb;
  toolkit::NumberEdit& nedValorDeb;

  // --- wiring to the frame and the filter dialog ----------------------------------------
  void SetFilterEntry(FilterEntry entry) { filterEntry_ = std::move(entry); }
  FilterTarget filterTarget();
  // Runs the frame's filter entry for the company; nothing when no entry is installed.
  void CriaFiltroLancContPagar(const std::string& empresa, const std::string& modo);
  // The list's rest while it still arrives after its first page (see FilterTarget): the
  // operator browses what has landed meanwhile. Null once it is whole.
  std::shared_ptr<framework::remote::FrameStream> ListaCarregando() const;
  // For the commands that need the whole list (Procurar, Incluir, Alterar, Excluir, a re-read
  // that goes back to a contract, the printed list, an export): waits for the rest to land,
  // the status line saying so.
  void EsperaLista();
  // Drops the rest of the list (the screen closed): nothing more lands, the server stops.
  void CancelaLista();
  // Printing is the host's: "Imprimir" (the toolbar) prints the current contract's statement,
  // "Listagem" the contract list as filtered, "Configurar Impressora" opens the printer set-up.
  // Without an entry the three stay off.
  enum class Impressao { Extrato, Listagem, Impressora };
  using PrintEntry = std::function<void(Impressao)>;
  void SetPrintEntry(PrintEntry entry);
  // What the three commands may do now: a statement needs a contract, the listing a contract
  // in the list and no edit in progress.
  void HabilitaImpressao();

  // --- form events ----------------------------------------------------------------------
  void FormCreate() override;
  void FormActivate() override;
  void FormClose(toolkit::CloseAction& action) override;
  void FormCloseQuery(bool& canClose) override;
  void FormShow() override;
  // Whether the first activation is still to come.
  bool primeiraAtivacao() const { return firstActivation_; }

  // --- controller -----------------------------------------------------------------------
  ScreenState estadoTela() const;
  void Controla_Botoes(bool mask);
  void Controla_Abas(bool mask);
  void Habilita(bool on);

  void sbtIncluirClick() override;
  void sbtAlterarClick() override;
  void sbtCancelarClick() override;
  void sbtProcurarClick() override;
  void sbtVerificarClick() override;
  void sbtFiltroClick();
  void mnuCreditoClick();
  void pgcPadraoChange() override;
  void dtsPadraoStateChange() override;
  void dtsFiltroContasStateChange();
  void dtsCreditoStateChange();
  void dtsDebitoStateChange();
  void dtsParcelasStateChange();
  void panFiltroEnter();
  void panFiltroExit();
  void panInfoEmpExit();

  // --- record set hooks -----------------------------------------------------------------
  void cdsEmpLeasingBeforeInsert();
  void cdsEmpLeasingNewRecord();
  void cdsEmpLeasingAfterInsert();
  void cdsCreditoAfterOpen();
  void cdsDebitoAfterOpen();
  void cdsAjustesIDAJUCTPAGGetText(toolkit::Field& f, std::string& text);
  void cdsAjustesIDORIGAJBPAGGetText(toolkit::Field& f, std::string& text);

  // --- browsing -------------------------------------------------------------------------
  void cdsEmpLeasingAfterScroll();
  void cdsContasFormularioAfterScroll();
  void pgcDadosEmpChange();
  void getParcelas(std::string filial, std::string lancto, std::string conta);
  void getAjustes(std::string filial, std::string boleto);
  void getContasParcelas();
  // The picture of the status column and the text of the motive column, as the view paints
  // them (dbgContasDrawColumnCell, dbgParcelasDrawColumnCell).
  void dbgContasDrawColumnCell(toolkit::DBGrid& grid, const toolkit::CellInfo& cell,
                               toolkit::CellAppearance& look);
  void dbgParcelasDrawColumnCell(toolkit::DBGrid& grid, const toolkit::CellInfo& cell,
                                 toolkit::CellAppearance& look);

  // --- reference lookups (services/lookups.cpp) ------------------------------------------
  // Before-handlers open their list with every row; after-handlers copy the chosen row back.
  void btpEmpresaBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btpEmpresaAfterPesq(framework::TBtnPesquisa& sender);
  void btpFilialBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btpFilialAfterPesq(framework::TBtnPesquisa& sender);
  void btpFornecedorBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btpFornecedorAfterPesq(framework::TBtnPesquisa& sender);
  void btpTipoOperBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btpTipoOperAfterPesq(framework::TBtnPesquisa& sender);
  void btpSerieBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btpSerieAfterPesq(framework::TBtnPesquisa& sender);
  void btnTipoContaBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btnTipoContaAfterPesq(framework::TBtnPesquisa& sender);
  void btnTpBaixaBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btnTpBaixaAfterPesq(framework::TBtnPesquisa& sender);
  // Both bank-account buttons list the accounts of the company typed in the company panel.
  void sbtCdReduBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void sbtCdReduAfterPesq(framework::TBtnPesquisa& sender);
  void btpCCorAfterPesq(framework::TBtnPesquisa& sender);
  void btnPesqTipoCreBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btnPesqTipoCreAfterPesq(framework::TBtnPesquisa& sender);
  void btpPesqTipoDebBeforePesq(framework::TBtnPesquisa& sender, bool& flag);
  void btpPesqTipoDebAfterPesq(framework::TBtnPesquisa& sender);
  void btpTpAjusteClick();
  void btnTipoGarantiaClick();
  // Display texts and computed fields of the lists.
  void qryFornecedorNRINSJURFORNGetText(toolkit::Field& field, std::string& text);
  void qryTipoAjPagarIDAJUCTPAGGetText(toolkit::Field& field, std::string& text);
  void qryContaAfterOpen();

  // --- checks and movements the controller calls ------------------------------------------
  void Verifica_Acesso_Sistema(wire::Date data);
  void Verifica_Status(const std::string& tipo, const std::string& acao);
  void Vd_CdEmpresa();
  void HabilitaCreditoDebito();
  // The bank credit and IOF debit check. Generation runs it light (required false): the debit
  // must stay below the loan and the credit takes the loan amount.
  void Vd_CreditoDebito(bool required);

  // --- schedule generation (schedule/calc_vencimentos.cpp) -------------------------------
  // Rebuilds cdsContasFormulario from the header of the contract being included, unless the
  // generated flag says the accounts already follow it. A refusal shows its message with the
  // focus on the field at fault and ends the event.
  void Calc_Vencimentos();
  // The controls that feed it.
  void cbbAmortizaChange();
  void DtPrimVenDateChange();
  void dbeQuantChange();
  void nedVrTotalChange();
  void nedVrTotAjustChange();
  void nedVRTXJUROSEMPChange();
  void nedVrTotAjustExit();
  void nedVRTXJUROSEMPExit();
  void dbeQuantExit();
  // Date validity of the first due date; also serves the credit and debit movement dates.
  void DtPrimVenExit(toolkit::Control& sender);
  void dbeQuantKeyPress(toolkit::KeyChar& key);
  void nedVrTotalKeyPress(toolkit::KeyChar& key);
  void nedVrTotAjustKeyPress(toolkit::KeyChar& key);
  void nedVRTXJUROSEMPKeyPress(toolkit::KeyChar& key);

  // --- editing the generated accounts (schedule/contas_edicao.cpp) -----------------------
  void cdsContasFormularioBeforeInsert();
  void cdsContasFormularioBeforePost();
  void cdsContasFormularioAfterOpen();
  void cdsContasFormularioDTATUAVENPAGSetText(toolkit::Field& field, const std::string& text);
  void dbgContasEnter();
  void dbgContasColEnter();
  void dbgContasKeyDown(toolkit::Key& key, toolkit::ShiftState shift);

  // The generated flag of cdsContasFormulario: 0 the accounts must be (re)generated, 1 they
  // follow the header.
  int contasGeradas = 0;

  // --- header field checks and the access, status and period checks (validation/) --------
  // The access and status checks the commands run first (Verifica_Acesso_Sistema,
  // Verifica_Status) are declared with the controller's checks above. Every routine here ends
  // the event in progress through MensErro when it refuses; a server fault is shown once and
  // ends it the same way.

  // Whether the accounting entry of that date lies in an open period of the company typed in
  // the company panel. The caller chooses the refusal. The busy animation is on during the
  // call and gone again on every path.
  bool Vd_PeriodoContabil(const std::string& lancamento, wire::Date data);
  // Refuses an account another user changed since the screen loaded it, with the text of the
  // key the server names (empty answer: unchanged).
  void Veri_CntAlterada(const std::string& parcela, const std::string& status,
                        const std::string& filial, const std::string& lancto,
                        const std::string& conta, double valor, wire::Date vencimento);
  // Refuses a contract with an account that is not open ("CONTABAIXADA"), leaving that
  // account current; after a full pass the last account is current.
  void Vd_Status();
  // Reloads cdsFilial with the contract's branch of origin, for the save's registrations.
  void VerificaFilial();

  // Header field checks, run as the focus leaves each field; the confirmation calls the exit
  // handlers and the two routines with a required flag again. They act only while the contract
  // is edited (the account and write-off types in any mode; the supplier and series while an
  // edit is in progress). A code is brought to its stored width and written back before it is
  // looked up; a refusal leaves it in the field, with the focus there. The contract date needs
  // no handler: its date edit refuses a text that is no date itself.
  void medFilialChange();    // clears the branch name and the document number
  void medFilialExit();      // GetFilial into cdsFilial; the document number's length
  void medInscFornEnter();   // the number typed as digits, up to 20
  void medInscFornChange();  // clears the supplier name
  void medInscFornExit();    // Vd_NrInsJurForn, then the stored supplier shown again in browse
  void Vd_NrInsJurForn();
  void medTipoOperChange();
  void medTipoOperExit();
  // Digits only, and only once a branch is given ("filiOrig_inf" shown, the event goes on).
  void medDocumentoKeyPress(toolkit::KeyChar& key);
  // An empty number takes the server's next one (GetPrxNFPag); the number is zero-filled to
  // the field's length.
  void medDocumentoExit();
  void edtSerieExit();  // Vd_Serie(false)
  // required: an empty value is refused too (the confirmation).
  void Vd_Serie(bool required);
  // Shared by medTipoConta and medTipoGarantia: clears the guarantee-type name.
  void medTipoContaChange();
  void medTipoContaExit();     // Vd_TipoConta
  void Vd_TipoConta();         // loan account types only; fills edtDsTipoConta
  void medTipoGarantiaExit();  // GetTipoGarantia into cdsTipoGarantia
  void dbeCdTpAjusteChange();
  void dbeCdTpAjusteExit();  // Vd_CdAjuctPag(false)
  void Vd_CdAjuctPag(bool required);
  void dbeTpBaixaChange();  // clears the write-off name, in any mode
  void dbeTpBaixaExit();    // vdTpBaixa
  void vdTpBaixa();

  // What the header checks leave for the save, besides the current rows of qryFornecedor (the
  // supplier last checked or picked) and qryNmTipoCont (the account type last checked, or the
  // supplier's usual one), and cdsFilial as the branch check last loaded it:
  // - the person kind of the last supplier number checked ("F", "J", or "" for neither);
  const std::string& TpPessoaForn() const { return tpPessoaForn_; }
  // - the document number last proposed or zero-filled by the document check, which the save
  //   sends.
  const std::string& NrDocumento() const { return nrDocumento_; }

  // --- re-scheduling an installment (reschedule/) ----------------------------------------
  // The motive list of the "Parcelas" tab; opened for one code by Vd_MotiParc.
  framework::TQuery qryMotivoParc{"qryMotivoParc"};
  toolkit::DataSource dtsMotivoParc{"dtsMotivoParc"};
  // The line under the installments grid: value to re-schedule, carried so far, remainder.
  toolkit::Label& lblSaldoParc = makeSaldoParc();

  // Events of the installment list while an installment is re-scheduled (reschedule/parcelas.cpp).
  void cdsParcelasAfterOpen();
  void cdsParcelasAfterScroll();
  void cdsParcelasBeforeEdit();
  void cdsParcelasAfterEdit();
  void cdsParcelasBeforeInsert();
  void cdsParcelasNewRecord();
  void cdsParcelasBeforePost();
  void cdsParcelasAfterPost();
  void cdsParcelasBeforeDelete();
  void cdsParcelasAfterDelete();
  void cdsParcelasBeforeCancel();
  void cdsParcelasAfterCancel();
  void cdsParcelasDTATUAVENPAGSetText(toolkit::Field& field, const std::string& text);
  void dbgParcelasEnter();
  void dbgParcelasColEnter();
  void dbgParcelasColExit();
  void dbgParcelasEditButtonClick();
  void dbgParcelasKeyDown(toolkit::Key& key, toolkit::ShiftState shift);
  // The motive of the current installment row; `required` refuses an empty one.
  void Vd_MotiParc(bool required);
  // The re-scheduling confirmation of the "Parcelas" tab (reschedule/confirmacao.cpp).
  void ConfirmaParcelamento();
  // Posts and checks the installment list; the rows numbered from the last installment on.
  wire::Packet Monta_Parcelamento();
  // What the re-scheduling has carried so far, and the last-installment mark N of the list.
  const reschedule::Estado& estadoParcelamento() const { return parc_; }
  int ultimaParcela() const { return nUltParc_; }

  // --- bank credit and IOF debit, accounting (movements/) --------------------------------
  // Field checks of the "Crédito" page (movements/campos.cpp). Each takes the required flag
  // (false on leaving the field: an empty field passes) and refuses through MensErro with the
  // focus on its field.
  void Vd_CdRedu(bool required);
  // The debit account; while the credit box is ticked the credit takes the same account.
  void VdCdReduDeb(bool required);
  // The credit (debit) type. Writes the type's name into the movement's description unless
  // the operator typed one since the type last changed (boAltDescCred / boAltDescDeb).
  void Vd_TipoLanc(bool required);
  void Vd_TipoLancDeb(bool required);
  // Control handlers of the "Crédito" page (movements/eventos.cpp).
  void chbCreditoContaClick();
  void chbDebitoIOFClick();
  void medCdReduExit();
  void dbeCdCCorExit();
  void medTpLancExit();
  void medTpLancDebExit();
  void edtDocumentoExit();
  void dbeDocDebExit();
  void nedValorDebExit();
  void nedValorDebKeyPress(toolkit::KeyChar& key);
  void edtDsLancamentoKeyDown();
  void dbeDsLancDebKeyDown();
  void medTpLancChange();
  void medTpLancDebChange();
  void medCdReduChange();
  void dbeCdCCorChange();
  // The "Contabilização" command (movements/contabil.cpp): the entries of the current account
  // on the list and data-entry pages; on the "Crédito" page the pop-up ppmContabiliza, whose
  // items open the credit's or the debit's entries.
  void sbtContabClick();
  void itCreditoClick();
  void itDebitoClick();
  // The save's accounting maintenance: hands entries the server could not post (null for none)
  // to the library's maintenance, where the operator corrects them, and answers the corrected
  // entries. Null in gives null out without a window; entries the operator leaves unusable
  // refuse with "LANCCTB_INV" and end the event. Tests stand in for the operator with the
  // scripted dialog service's modal answer (see lib00101/lib00101.hpp).
  wire::Node ManutencaoContabil(const wire::Node& pacote);

  // --- confirmation and save (persistence/) ----------------------------------------------
  // The confirm command: re-scheduling while the data-entry page shows the "Parcelas" tab,
  // the contract confirmation otherwise. Never the base form's post.
  void sbtConfirmarClick() override;
  // The contract confirmation: header checks, schedule, movements, save, re-read.
  void ConfirmaContrato();
  // The save packets (layouts in contract/records.hpp). The deletion sends the two movement
  // packets too, filled its own way.
  toolkit::RecordSet cdsTempEmprestimo{"cdsTempEmprestimo"};
  toolkit::RecordSet cdsTempContas{"cdsTempContas"};
  toolkit::RecordSet cdsLancCredito{"cdsLancCredito"};
  toolkit::RecordSet cdsLancDebito{"cdsLancDebito"};
  // The movement packets of a save: each is opened when closed and emptied, then given the one
  // row of its movement as the screen shows it, unless the movement's box is unchecked. The
  // credit type is qryLancCred's current row, the debit type qryLancDeb's, the account kind
  // qryConta's.
  void Monta_LancCredito();
  void Monta_LancDebito();
  // The save of a confirmed contract (persistence/gravacao.cpp): the header and new-accounts
  // packets built, then a new contract sent whole, a changed header alone, or the changed
  // movements of a stored contract; the server's codes read. Ends the event on any failure,
  // leaving the screen as the save left it: the confirm command re-reads the list.
  void Confirmar();
  // The totals of a new contract's generated accounts against the loan and the interest.
  void Vd_TotaisContas();

  // --- deletion (persistence/exclusao.cpp) -----------------------------------------------
  // The delete command. Never the base form's delete: nothing may vanish from the screen
  // that the server has not removed. On the "Parcelas" tab it deletes the account's last
  // installment; elsewhere it checks the account's accounting period and opens pmnExcluir
  // under the button.
  void sbtExcluirClick() override;
  toolkit::PopupMenu& pmnExcluir = add<toolkit::PopupMenu>("pmnExcluir");
  toolkit::MenuItem& mnuExcluirDocumento = pmnExcluir.add<toolkit::MenuItem>("mnuExcluirDocumento");
  toolkit::MenuItem& mnuExcluirVencimento =
      pmnExcluir.add<toolkit::MenuItem>("mnuExcluirVencimento");
  void mnuExcluirDocumentoClick();
  void mnuExcluirVencimentoClick();
  // The whole document of the contract, every due date, its movements and entries. Runs after
  // Vd_Status, so the current account is the contract's last. Refusals end the command;
  // otherwise (also on No) the contract list is read again.
  void DeletaDocumento();
  // The current due date (one generated account). Refusals end the command; otherwise the
  // contract list is read again.
  void DeletaVencimento();
  // The server's check that no account of the document stands in the way of its deletion;
  // refuses with the reason's text, the accounts grid on the account named.
  void Vd_ContasDocumento(std::string filial, std::string lancto);
  // Fills cdsLancCredito and cdsLancDebito with the movements being deleted: one row each
  // whose box is ticked, none otherwise.
  void Monta_LancExclusao();

  // --- windows beside the screen (tools/tools.cpp) ---------------------------------------
  // "Quitação" (Ctrl+Q) and "Projeção de pagamentos" (Ctrl+J) in the reports menu. The host
  // opens the windows (OnQuitacao, OnProjecao); the commands check first that they apply: no
  // edit in progress, a stored contract shown for the payoff, a list loaded for the
  // projection.
  toolkit::MenuItem& mnuQuitacao = mnuRelatorios.add<toolkit::MenuItem>("mnuQuitacao");
  toolkit::MenuItem& mnuProjecao = mnuRelatorios.add<toolkit::MenuItem>("mnuProjecao");
  std::function<void()> OnQuitacao, OnProjecao;
  void mnuQuitacaoClick();
  void mnuProjecaoClick();
  // Quitação, Projeção and Histórico open only where they can work (Controla_Botoes runs it,
  // with its mask), each saying why when it is off.
  void HabilitaFerramentas(bool mask);
  // "Histórico" (Ctrl+H) in the view menu: the writes the server recorded of a contract
  // (OnHistorico opens the host's window), read with the two calls below. Each answers the
  // records (newest first) and their changes; nothing when there is nothing to ask for (no
  // contract shown, no document typed). A refusal of the server ends the event.
  toolkit::MenuItem& mnuHistorico = mnuExibir.add<toolkit::MenuItem>("mnuHistorico");
  std::function<void()> OnHistorico;
  void mnuHistoricoClick();
  struct Historico {
    wire::Packet registros, alteracoes;
  };
  // The contract shown.
  std::optional<Historico> HistoricoContrato();
  // Every contract of the company chosen with that document number, deleted ones too.
  std::optional<Historico> HistoricoDocumento(const std::string& documento);

 private:
  // Where the operator works in the list: the contract (by its branch and sequence, or for a
  // new one by its supplier and document), its row, and its current account.
  struct Posicao {
    std::string filial, sequencial, fornecedor, documento, serie;
    std::string rotulo;  // "document/series" as the list shows it
    int linha = 0;       // 1-based; 0 for none
    std::vector<wire::Value> conta;
    std::string vencimento;  // NRSEQVENPAG of the current account
    int linhaConta = 0;
  };
  Posicao posicaoAtual() const;
  // The list read again silently for the company (the filter dialog's "ESCONDE_FILTRO"), then
  // on the contract of `onde`; one that is gone gives its row to the one after it.
  bool RelerLista(const Posicao& onde);
  // True when the list is on that contract again.
  bool Reposiciona(const Posicao& onde);

  void wireEvents();
  void applyFilter(toolkit::RecordSet& set, const std::string& branchField);
  std::string filterText(const std::string& branchField) const;
  void statusPicture(const toolkit::CellInfo& cell, toolkit::CellAppearance& look) const;
  bool confirmEnabled() const { return mnuConfirmar.enabled(); }
  Page activePage() const;
  Tab activeTab() const;
  // Shows a page of the outer control as the program does, keeping the page menu's check mark
  // on the page shown.
  void showPage(toolkit::TabSheet& page);
  // A change of a figure the schedule is built from: the accounts must be generated again.
  void schedulePending();
  // Opens the adjustment type while there is interest to carry, closes and clears it otherwise.
  void enableAdjustmentType();
  // Refuses a date input whose text is not a date: its page shown, the focus on it.
  void checkDate(toolkit::CustomEdit& edit);

  // A header pick while the contract is only shown: edits it, or starts one on an empty list.
  void AbreRegistro();
  // Copies a chosen credit or debit type into its movement.
  enum class Movimento { Credito, Debito };
  void MovimentoTipo(Movimento qual);
  void wireLookups();

  FilterEntry filterEntry_;
  std::shared_ptr<framework::remote::FrameStream> listaCarregando_;
  // Closed by the operator since it was last shown.
  bool fechada_ = false;
  // Where the list was when the contract being included was started.
  Posicao antesDaInclusao_;
  PrintEntry printEntry_;
  bool calculandoConta_ = false;
  bool firstActivation_ = false;

  // --- header checks: private state and helpers --------------------------------------------
  void wireHeaderChecks();
  // Focuses the field (unless its own exit is running) and refuses with the key's text.
  [[noreturn]] void recusaCampo(toolkit::Control& campo, const char* chave);
  // Writes a field of the contract while it is edited; nothing otherwise.
  void gravaContrato(const char* campo, const std::string& valor);
  std::string tpPessoaForn_;
  std::string nrDocumento_;

  // --- re-scheduling: private state and helpers -------------------------------------------
  void wireReschedule();
  toolkit::Label& makeSaldoParc();
  // The last-installment mark N, read from the list when it opens.
  int nUltParc_ = 0;
  reschedule::Estado parc_;
  // Start checks of a re-scheduling, on the first edit.
  void IniciaParcelamento();
  // Which cells of the current installment row take input.
  void LinhasEditaveis();
  // The current row takes whatever principal and adjustment no posted row carries.
  void RebalanceiaParcela();
  void RenumeraParcelas();
  // Makes installment N current; false (the cursor where it was) when the list lacks it.
  bool VaiParaUltimaParcela();
  void atualizaSaldoParc();
  bool parcelamentoAberto() const { return confirmEnabled(); }

  // --- movements and accounting: private state and helpers --------------------------------
  void wireMovements();
  // Shows the bank account qryConta found in a group's account fields and, while the movement
  // is being edited, writes it into the movement.
  void MostraConta(toolkit::RecordSet& mov, toolkit::DBEdit& banco, toolkit::DBEdit& agencia,
                   toolkit::DBEdit& conta, toolkit::DBEdit& nome);
  // Opens the entries of an accounting entry of the company, then lets the library's
  // maintenance window go.
  void AbreLancamentos(const std::string& lancamento);

  // --- confirmation and save: private state and helpers -----------------------------------
  void wireConfirmation();
  // The parts of a save, each with the fields its refusals concern.
  enum class Parte { Contrato, Credito, Debito };
  // A save part's result code: "OK" passes, a known key raises its message, any other text
  // is shown as it stands, each after the focus went to the field it concerns.
  void aceitaCodigo(Parte parte, const std::string& codigo);
  // The field a refusal of the server concerns: its page shown and, when it is open, focused.
  void focaRecusa(toolkit::Control* campo);
  // Steps 1 to 5 of the contract confirmation: the header, a new contract's schedule and
  // totals, the movements and the exit checks again.
  void VerificaContrato(bool inserindo);
  // Entries the server could not book, corrected by the operator in the accounting
  // maintenance; null when there were none or the operator gave up.
  wire::Node corrigeLancamentos(const wire::Node& lancamentos);
  // The document number the header packet carries.
  std::string documentoTela() const;
  // The accounts' filter and current account while the save shows only the new accounts.
  std::string filtroContasGuardado_;
  toolkit::Bookmark contaGuardada_;
  bool filtradoGuardado_ = false;
  // The last refusal of the save put the focus on the field it concerns.
  bool recusaFocou_ = false;
  // A header check of the confirmation that failed: the data-entry page shown, the focus on
  // the control, the key's message, the event ended.
  void recusaCabecalho(toolkit::Control& control, const char* key);
  // The exit checks of the header and the credit account, in the confirmation's order.
  void validaSaidas();
  // The contract list read again silently, on the contract worked on, the screen back to
  // browsing.
  bool RelerContratos(const Posicao& onde);

  // --- windows beside the screen: private --------------------------------------------------
  void wireTools();
  // The tips of the header's and the "Crédito" page's inputs (screen/input_hints.cpp).
  void wireInputHints();

  // --- deletion: private state and helpers -------------------------------------------------
  void wireDeletion();
  // The last installment of the current account, on the "Parcelas" tab.
  void ExcluiUltimaParcela();
  // Puts back on the screen a due date the server refused to delete, current again.
  void RestauraVencimento(const std::vector<wire::Value>& chave);
  // The text of a key the server answered with; empty when the table has none.
  std::string textoDaChave(const std::string& chave) const;
};

// Status light of an account or installment: "B" grey, otherwise red when the processing
// date is past the due date, yellow when due on it or later.
enum class StatusLight { Yellow, Grey, Red };
StatusLight StatusLightFor(std::string_view status, wire::Date dueDate, wire::Date processingDate);

}  // namespace pag16000
