#pragma once
// TfrmFiltroLancContPagar: the loan filter dialog ("Filtro de Empréstimos/Leasing", PAG16010).
//
// It keeps the criteria of the last query that went through (TFILTRO) and shows them again
// each time it is opened or re-run silently; what the operator changes in the controls only
// becomes the remembered criteria once a query has succeeded. The query's reply is loaded
// into the contract screen's record sets through a FilterTarget.
//
// Life cycle: construct (with the clock that gives today's date), point cdsGeralPag at the
// screen's accounts-payable parameters, FormCreate, then SetAlvo before each use and Executa
// with the mode.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Cli_pag16000/screen/filter_target.hpp"
#include "framework/forms/filtro_padrao.hpp"
#include "framework/pesquisa.hpp"
#include "framework/query.hpp"
#include "toolkit/data/data_source.hpp"
#include "toolkit/ui/ui.hpp"
#include "wire/date.hpp"

namespace pag16000 {

struct TFORNECEDOR {
  bool boTodos = true;
  std::string stLista;
};

struct TDOCUMENTO {
  std::string stNrDocuIni, stNrDocuFin;
  wire::Date dtEmissaoIni, dtEmissaoFin;
  wire::Date dtEntradaIni, dtEntradaFin;
};

struct TFILIORIG {
  bool boTodas = true;
  std::string stLista;
};

struct TFILILANC {
  bool boTodas = true;
  std::string stLista;
};

struct TTIPOCONTA {
  bool boTodos = true;
  std::string stLista;
};

struct TFILTRO {
  TFORNECEDOR Fornecedor;
  TDOCUMENTO Documento;
  TFILIORIG FiliOrig;
  TFILILANC FiliLanc;
  double vrDocuIni = 0, vrDocuFin = 0;
  int inTipo = 0;  // 0 Real, 1 Previsto, 2 Ambos
  wire::Date dtVencIni, dtVencFin;
  TTIPOCONTA TipoConta;
  double vrOriginalIni = 0, vrOriginalFin = 0;
  double vrLiquidoIni = 0, vrLiquidoFin = 0;
  int inStatus = 3;  // 0 Baixada, 1 Em Aberto, 2 Planejada, 3 Todas
  wire::Date dtContratoIni, dtContratoFin;
  double vrEmprIni = 0, vrEmprFin = 0;
};

class TfrmFiltroLancContPagar : public framework::TfrmFiltroPadrao {
 public:
  using Relogio = std::function<wire::Date()>;
  explicit TfrmFiltroLancContPagar(Relogio hoje);
  ~TfrmFiltroLancContPagar() override;

  // Document numbers are as long as the screen's accounts-payable parameter says; 7 without it.
  static constexpr int kTamanhoDocumentoPadrao = 7;
  // Integer digits and decimals the value inputs take.
  static constexpr int kDigitosValor = 10;
  static constexpr int kDecimaisValor = 2;

  // --- queries (read afresh for every pick) ---------------------------------------------
  framework::TQuery qryFornecedor{"qryFornecedor", "PAG16010.qryFornecedor"};
  framework::TQuery qryFilial{"qryFilial", "PAG16010.qryFilial"};
  framework::TQuery qryTipoCtPagar{"qryTipoCtPagar", "PAG16010.qryTipoCtPagar"};
  toolkit::DataSource dtsFornecedor{"dtsFornecedor"};
  toolkit::DataSource dtsFilial{"dtsFilial"};
  toolkit::DataSource dtsTipoCtPagar{"dtsTipoCtPagar"};

  // --- commands -------------------------------------------------------------------------
  toolkit::SpeedButton& sbtLimpa;
  toolkit::MainMenu& mnuFiltro;
  toolkit::MenuItem& mnuDesfazer;

  // --- tab "Documento" ------------------------------------------------------------------
  toolkit::TabSheet& tshDocumento;
  toolkit::GroupBox& grbFornecedor;
  toolkit::RadioButton& rbtTodosForn;
  toolkit::RadioButton& rbtListaForn;
  toolkit::Button& btnListForn;
  toolkit::GroupBox& grbNumero;
  toolkit::Label& lblNrDocuIni;
  toolkit::MaskEdit& medNrDocuIni;
  toolkit::Label& lblNrDocuFin;
  toolkit::MaskEdit& medNrDocuFin;
  toolkit::GroupBox& grbEmissao;
  toolkit::DateEdit& depDtEmissaoIni;
  toolkit::DateEdit& depDtEmissaoFin;
  toolkit::GroupBox& grbEntrada;
  toolkit::DateEdit& depDtEntradaIni;
  toolkit::DateEdit& depDtEntradaFin;
  toolkit::GroupBox& grbFiliOrig;
  toolkit::RadioButton& rbtTodasFiliOrig;
  toolkit::RadioButton& rbtListaFiliOrig;
  toolkit::Button& btnFiliOrig;
  toolkit::GroupBox& grbFiliLanc;
  toolkit::RadioButton& rbtTodasFiliLanc;
  toolkit::RadioButton& rbtListaFiliLanc;
  toolkit::Button& btnFiliLanc;
  toolkit::GroupBox& grbVrDocumento;
  toolkit::NumberEdit& nedVrDocuIni;
  toolkit::NumberEdit& nedVrDocuFin;
  toolkit::RadioGroup& rgpTipo;

  // --- tab "Empréstimo/Leasing" ---------------------------------------------------------
  toolkit::TabSheet& tshDadosRecber;
  toolkit::GroupBox& grbTipoConta;
  toolkit::RadioButton& rbtTodosTipoCont;
  toolkit::RadioButton& rbtTipoContLista;
  toolkit::Button& btnTpConta;
  toolkit::GroupBox& grbVencimento;
  toolkit::DateEdit& depVencIni;
  toolkit::DateEdit& depVencFin;
  toolkit::GroupBox& grbVrParcela;
  toolkit::NumberEdit& nedVrOriginalIni;
  toolkit::NumberEdit& nedVrOriginalFin;
  toolkit::GroupBox& grbVrLiquido;
  toolkit::NumberEdit& nedVrLiquidoIni;
  toolkit::NumberEdit& nedVrLiquidoFin;
  toolkit::GroupBox& grbStatus;
  toolkit::ComboBox& cbbStatus;
  toolkit::GroupBox& grbSituacao;
  toolkit::CheckBox& chbAVencer;
  toolkit::CheckBox& chbVencidas;
  toolkit::GroupBox& grbDtContrato;
  toolkit::DateEdit& depContratoIni;
  toolkit::DateEdit& depContratoFin;
  toolkit::GroupBox& grbVrEmprestimo;
  toolkit::NumberEdit& nedVrEmprIni;
  toolkit::NumberEdit& nedVrEmprFin;

  // The contract screen's accounts-payable parameters (NRTAMNUMNFUTDFE), read by FormCreate.
  const toolkit::RecordSet* cdsGeralPag = nullptr;

  // Where the next query's reply goes; the frame sets it from the current screen before each
  // use, since a closed screen may have been destroyed and created again.
  void SetAlvo(FilterTarget alvo) { alvo_ = std::move(alvo); }
  const FilterTarget& Alvo() const { return alvo_; }

  // The entry's work once the dialog exists: "BOTAO_FILTRO" shows it modally, "ESCONDE_FILTRO"
  // fills it from the remembered criteria and confirms without showing it; any other mode
  // does nothing. Errors of a silent run pass on to the caller.
  void Executa(std::string_view modo);
  // The modal showing; the dialog's modal result.
  int Exibe();
  // The silent re-run of the remembered criteria.
  void Reexecuta();

  // --- form and control events ----------------------------------------------------------
  void FormCreate() override;
  void FormActivate() override;
  void FormClose(toolkit::CloseAction& action) override;
  void sbtConfirmaClick() override;
  void btfSaveOpcClick() override;
  void btfLoadOpcClick() override;

  void rbtListaFornClick();
  void rbtListaFiliOrigClick();
  void rbtListaFiliLancClick();
  void rbtTipoContListaClick();
  void btnListFornClick();
  void btnFiliOrigClick();
  void btnFiliLancClick();
  void btnTpContaClick();
  void medNrDocuIniExit();
  void medNrDocuFinExit();
  void depDtEmissaoIniExit();
  void depDtEmissaoFinExit();
  void depDtEntradaIniExit();
  void depDtEntradaFinExit();
  void depVencIniExit();
  void depVencFinExit();
  // Key filter of the ten value inputs.
  void nedValorKeyPress(toolkit::NumberEdit& edit, toolkit::KeyChar& key);
  void cbbStatusClick();
  void sbtLimpaClick();
  void mnuDesfazerClick();
  void qryFornecedorNRINSJURFORNGetText(toolkit::Field& field, std::string& text);

  // --- validations, in the order the confirmation runs them ------------------------------
  void Vd_DtContrato();
  void Vd_TipoCont();
  void Vd_VrOriginalIni();
  void Vd_VrLiquidoIni();
  void Vd_DtVencIni(bool full);
  void Vd_DtVencFin(bool full);
  void Vd_VrEmprestimo();
  void Vd_Fornecedor();
  void Vd_NrDocuIni();
  void Vd_NrDocuFin();
  void Vd_DtEmissaoIni(bool full);
  void Vd_DtEmissaoFin(bool full);
  void Vd_DtEntradaIni(bool full);
  void Vd_DtEntradaFin(bool full);
  void Vd_FiliOrig();
  void Vd_FiliLanc();
  void Vd_VrDocuIni();

  // "A" only "A Vencer" ticked, "V" only "Vencidas", a blank for both or neither.
  std::string Situacao() const;

  // The remembered criteria and the lists being edited, for the view and for diagnostics.
  const TFILTRO& Filtro() const { return filtro_; }
  const std::string& ListaFornecedor() const { return stFornecedor_; }
  const std::string& ListaFiliOrig() const { return stFiliOrig_; }
  const std::string& ListaFiliLanc() const { return stFiliLanc_; }
  const std::string& ListaTpConta() const { return stTpConta_; }

 private:
  void montaMensagens();
  void ligaEventos();
  // The list buttons follow their "Lista" radios.
  void sincronizaBotoesLista();
  // Makes the tab current, focuses the control and shows the keyed text, ending the event.
  [[noreturn]] void recusa(toolkit::TabSheet& aba, toolkit::Control& foco, std::string_view chave);
  // The date editor's own check on one edit; a refusal shows its tab and keeps the focus there.
  void validaData(toolkit::DateEdit& edit, toolkit::TabSheet& aba);
  void faixaDatas(toolkit::DateEdit& ini, toolkit::DateEdit& fin, toolkit::TabSheet& aba,
                  std::string_view chaveIniInf, std::string_view chaveIniMenor);
  void faixaValores(toolkit::NumberEdit& ini, toolkit::NumberEdit& fin, toolkit::TabSheet& aba,
                    std::string_view chave);
  void escolheLista(framework::TQuery& qry, toolkit::DataSource& dts, toolkit::TabSheet& aba,
                    toolkit::RadioButton& todos, toolkit::RadioButton& lista,
                    toolkit::Button& botao, std::string_view chaveVazia, std::string_view campo,
                    std::string_view chaveTitulo, const framework::Colunas& colunas,
                    std::string& listaAtual);
  void consulta();
  void lembraCriterios();
  void fechaConsultas();

  Relogio hoje_;
  TFILTRO filtro_;
  std::string stFornecedor_, stFiliOrig_, stFiliLanc_, stTpConta_;
  FilterTarget alvo_;
  // The controls were filled for the current showing; an activation that comes back from a
  // pick list must not refill them over the operator's changes.
  bool preenchido_ = false;
};

// The company of the queries: at most 2 characters, set by every call of the entry.
extern std::string stEmpresa;
// The dialog, created on first use and kept until the module is unloaded.
extern std::unique_ptr<TfrmFiltroLancContPagar> frmFiltroLancContPagar;

}  // namespace pag16000
