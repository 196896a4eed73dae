/*
 * Pairs short keys with the Portuguese texts an operator reads, and hands the whole set out as one
 * shared constant table. The entries mix several kinds of text: display names for stored codes,
 * titles and empty-list notices for lookups, refusals, and confirmation questions. Code that needs
 * a text asks for it by key, so the wording can change here without touching the logic that chose
 * the message. The keys are the fixed side of that bargain, since some of them arrive from the
 * server. Nothing is computed or checked in this code; the table is filled on first use and read
 * from then on.
 */
#include "Cli_pag16000/services/messages.hpp"

namespace pag16000 {

// Returns a reference to the one table instead of a copy, so repeated calls cost next to nothing
// and a caller may keep the reference while the program runs. The result is const, so no caller
// can add or reword an entry for the others. A new message needs just a new pair in the list
// below; a renamed key has to be renamed wherever it is looked up or sent, because the compiler
// sees plain strings and cannot report a key that no longer matches.
const framework::TMessages& EmprestimoMessages() {
  // A function-local static is built on the first call, and the language makes that first build
  // happen once even when threads race for it. It also avoids depending on the order in which
  // globals of different source files are initialised. Keys must stay distinct down to the last
  // character: "Oper_Bloq" is a permission refusal with two %s places, "Oper_Bloq_Alt" has one,
  // and "Oper_blo" is a deletion refusal with none. Whoever formats the first two must supply that
  // number of strings, in the order of the sentence.
  static const framework::TMessages table{
      // Display texts of adjustment codes.
      {"IDAJU_A", "Acréscimo"},
      {"IDAJU_D", "Desconto"},
      {"ORIGAJ_1", "Boleto"},
      {"ORIGAJ_2", "Baixa"},
      {"ORIGAJ_3", "CNAB"},
      {"ORIGAJ_4", "Empréstimo/Leasing"},
      {"Acrescimo", "Acréscimo"},
      {"Desconto", "Desconto"},
      // Lookups.
      {"FORN_INA", "Conta não pode ser lançada para fornecedor inativo."},
      {"N_ha_TipoAjPag", "Não há tipo de ajuste de conta a pagar cadastrado."},
      {"N_ha_TipoGarantia", "Não há tipo de garantia cadastrado."},
      {"TpAjContPag", "Tipo de Ajuste de Conta a Pagar"},
      {"TpGarantia", "Tipo de Garantia de Empréstimo"},
      // Header checks.
      {"Emp_ni", "Empresa deve ser informada."},
      {"Emp_nc", "Empresa não cadastrada"},
      {"Emp_Nr", "Empresa não relacionada ao operador logado."},
      {"filiOrig_nc", "Filial de origem não cadastrada."},
      {"filiOrig_inf", "Filial de origem deve ser informada."},
      {"CDFORN_NC", "Fornecedor não cadastrado."},
      {"TipoOper", "Operação não cadastrada."},
      {"Serie_ni", "Série deve ser informada."},
      {"Serie_nc", "Série não cadastrada."},
      {"TpCont_inv", "Tipo de conta do tipo empréstimo não cadastrado."},
      {"tipoGarantia_nc", "Tipo de garantia não cadastrado."},
      {"CdAj_Nao_cad", "Tipo de ajuste de conta a pagar informado não cadastrado."},
      {"CdAjDeve", "Tipo de ajuste de conta a pagar deve ser informado."},
      {"TPBX_N_CAD", "Tipo de Baixa não cadastrado."},
      // Access, status and period checks.
      {"Bloqueia_CT",
       "Operações do módulo de contas a pagar estão bloqueadas para a data de processamento."},
      {"Oper_Bloq", "Operação bloqueada! Operador não possui permissão para %s conta do tipo %s."},
      {"Oper_Bloq_Alt",
       "Operação bloqueada! Operador não possui permissão para %s o tipo de conta."},
      {"A", "Real"},
      {"E", "Real"},
      {"V", "Previsto"},
      {"CONTABAIXADA", "Operação bloqueada! Conta do empréstimo já foi baixada."},
      {"Lanc_ForaPeri", "Data do lançamento fora do período contábil."},
      {"Lanc_ForaPeri_Cred", "Data do lançamento de crédito fora do período contábil."},
      {"Lanc_ForaPeri_Deb", "Data do lançamento de débito fora do período contábil."},
      {"CNT_PAR", "Operação bloqueada! Conta foi parcelada."},
      {"CNTBAIXADA", "Operação bloqueada! Conta foi baixada."},
      {"DOC_TP", "Operação bloqueada! Tipo do documento foi alterado."},
      {"CNT_PROR", "Operação bloqueada!Conta foi prorrogada."},
      {"CNT_VRDIF", "Operação bloqueada! Valor da conta foi alterado."},
      {"DOC_EXC", "Documento foi excluído por outro usuário."},
      // Schedule generation.
      {"DtContrato_inf", "Data do contrato deve ser informada."},
      {"DtPrimVen_inf", "Primeiro vencimento deve ser maior ou igual a data de contrato."},
      {"qtdParc_Info", "Quantidade de parcelas deve ser informada."},
      {"dbeVrTotal_inf", "Valor das parcelas deve ser informado."},
      {"Quant_Parc_Maior_0", "Quantidade de parcelas deve ser maior que zero."},
      {"VrParcdifZero",
       "Valor total do empréstimo não pode ser dividido para o número de parcelas informadas."},
      {"ULTIMPARCINV",
       "Quantidade de parcelas inválida! O valor da última parcela ficará incorreto."},
      {"Max_Parc", "A quantidade de parcela deve ser menor do que 360."},
      // Editing the generated accounts.
      {"dtVenc_Info", "Data de vencimento deve ser informada."},
      {"dtVenc>dtPrimVen", "Data de vencimento deve ser maior que a data do primeiro vencimento."},
      {"vrLiq_Info", "Valor líquido deve ser informado."},
      {"Desc_Info", "Descrição da conta deve ser informada."},
      {"vrAju_Info", "Valor do ajuste deve ser informado."},
      // Bank credit and IOF debit.
      {"CdRedu_inf", "Conta corrente deve ser informada."},
      {"CdRedu_cad", "Conta corrente não cadastrada."},
      {"Tipo_inf", "Tipo deve ser informado."},
      {"TipoCred_cad", "Tipo de crédito bancário não cadastrado."},
      {"TipoDebi_cad", "Tipo de débito bancário não cadastrado."},
      {"medCdRedu_inf", "Conta Corrente deve ser informada."},
      {"Data_inf", "Data deve ser informada."},
      {"depDataMov_inf", "Data do lançamento deve ser maior ou igual à data de contrato."},
      {"medTpLanc_inf", "Tipo de lançamento deve ser informado."},
      {"edtDsLancamento_inf", "Descrição do lançamento deve ser informada."},
      {"dbValorCre_inf", "Valor do lançamento deve ser informado."},
      {"dbVrDebMenor", "Valor do débito deve ser menor que o valor do empréstimo."},
      // Accounting maintenance.
      {"LANCCTB_INV", "Não é possível fazer lançamento contábil com erros de contabilização."},
      // Re-scheduling an installment.
      {"Cont_BReal_NAlt",
       "Operação bloqueada! Conta relacionada a um boleto real não pode ser alterada."},
      {"Cont_Baix_NAlt", "Operação bloqueada! Conta baixada não pode ser alterada."},
      {"Cont_Ant_NAlt", "Operação bloqueada! Conta antecipada não pode ser alterada."},
      {"BOL_CNAB", "Conta de um boleto enviado ao banco (via CNAB) não pode ser alterada."},
      {"Bol_Aj<>Emp",
       "Operação bloqueada! Boleto da parcela possui ajustes que não foram gerados pelo "
       "empréstimo."},
      {"DTVENC_INF", "Data de vencimento deve ser informada."},
      {"DTVENC>=DTENTR", "Data de emissão deve ser maior ou igual à data de entrada."},
      {"VALOR_INF", "Valor deve ser informado."},
      {"VALOR_TOT_DIF", "Soma das parcelas deve ser igual ao valor da conta."},
      {"VALOR_AJU>0", "Valor do ajuste deve ser maior que zero."},
      {"Motiparc_nc", "Motivo de parcelamento informado não cadastrado."},
      {"Motiparc_Inf", "Motivo de parcelamento deve ser informado."},
      {"Motiparc", "Motivo de Parcelamento"},
      {"NMotiparc", "Não há motivo de parcelamento cadastrado."},
      {"PARC>1", "Operação bloqueada! Número de parcelas deve ser superior a 1."},
      {"ORCFIN", "Operação bloqueada! Conta não pode ser incluída por ter superado valor orçado."},
      // Confirmation and save.
      // Deletion.
      {"Excl_UltParc", "Confirma exclusão da última parcela?"},
      {"Excl_Documento", "Confirma exclusão do documento e de todos os seus vencimentos?"},
      {"Excl_Venc", "Confirma exclusão do vencimento?"},
      {"BOL_REAL", "Conta relacionada a um boleto real não pode ser alterada"},
      {"ULTIMOVEN", "Operação bloqueada! Empréstimo possui apenas um vencimento."},
      {"Excl_Nao_Permitida",
       "Exclusão não permitida! Movimento bancário do lançamento já foi conciliado."},
      {"Oper_blo",
       "Exclusão não permitida! O movimento bancário do crédito do empréstimo está vinculado a "
       "boletos a receber."},
      // The server's other keys for these calls (BOL_CNAB, Cont_Ant_NAlt, Cont_BReal_NAlt,
      // CNT_PAR, CNT_VRDIF, CNTBAIXADA, CONTABAIXADA, DOC_EXC) are listed above.
  };
  // Several situations share wording but keep their own keys, such as "dtVenc_Info" and
  // "DTVENC_INF", or "A" and "E", which both read "Real"; merging them would leave one of the keys
  // without a text. Some texts also state a rule in words: "Max_Parc" says the number of
  // installments must be below 360, so 359 is the highest it describes. If such a limit changes in
  // the check, its sentence here has to change too, as nothing links the two.
  return table;
}

}  // namespace pag16000
