// What each input of the header and of the "Crédito" page takes, shown as its tip: the field,
// its format and where its choices come from, so that a new operator need not guess.

#include "Cli_pag16000/screen/emprestimo.hpp"

namespace pag16000 {

// Goes through one local table that pairs the address of a control on this form with its tip text,
// and gives each listed control its tip. A control that is not in the table gets nothing here, so
// a new input needs its own row. The lengths and formats quoted in the texts are plain words:
// nothing here reads them from a control's mask or enforces them, so a changed limit must be
// changed in its tip as well.
void TfrmEmprestimo::wireInputHints() {
  // The different control classes fit in one array because each address converts to the common
  // Control pointer. Amounts are written the Brazilian way, with a dot for thousands and a comma
  // for decimals: 1,25000 is a rate of 1.25 percent. Adjacent literals join with nothing between
  // them, so a split text needs its space inside the quotes: "ajuste " and "nas contas" give
  // "ajuste nas contas".
  const std::pair<toolkit::Control*, const char*> hints[] = {
      // header, in tab order
      {&medFilial,
       "Filial de origem do empréstimo: código de até 4 letras ou algarismos (F4 lista)"},
      {&medInscForn, "Fornecedor: CNPJ ou CPF, até 20 caracteres, pontuado ao sair (F4 lista)"},
      {&medTipoOper, "Tipo de operação de entrada: código de 2 posições (F4 lista)"},
      {&medDocumento, "Número do documento: só algarismos, até 7 ou o tamanho da filial"},
      {&edtSerie, "Série do documento de entrada, até 5 posições (F4 lista)"},
      {&DtPrimVen, "Data do primeiro vencimento (dd/mm/aaaa)"},
      {&dbeQuant, "Número de parcelas, até 3 algarismos"},
      {&depDtContrato, "Data do contrato (dd/mm/aaaa)"},
      {&medTipoConta, "Tipo de conta a pagar das contas geradas, um tipo de empréstimo (F4 lista)"},
      {&cbbTpConta, "Tipo das contas geradas: sempre Real"},
      {&nedVrTotal, "Valor do empréstimo, em reais (1.234,56)"},
      {&medTipoGarantia, "Tipo de garantia: código de 2 posições; pode ficar vazio (F4 lista)"},
      {&cbbAmortiza, "Amortização das parcelas: Outros, SAC ou PRICE"},
      {&nedVrTotAjust,
       "Juros: valor total do contrato, em reais (1.234,56), lançado como ajuste "
       "nas contas"},
      {&nedVRTXJUROSEMP,
       "Taxa de juros em % ao mês, até 5 decimais (1,25000); em Outros, os "
       "juros do período em % do empréstimo"},
      {&dbeCdTpAjuste,
       "Tipo de ajuste dos juros: código de até 4 algarismos (F4 lista); abre "
       "quando há juros ou taxa"},
      {&dbeTpBaixa, "Tipo de baixa dos boletos das contas: código de 2 posições (F4 lista)"},
      {&dbrObs, "Observação livre do contrato, até 100 caracteres"},
      // "Crédito" page
      {&chbCreditoConta, "Gera o crédito do valor do empréstimo numa conta corrente da empresa"},
      {&chbDebitoIOF, "Gera o débito do IOF numa conta corrente da empresa"},
      {&medCdRedu, "Conta corrente do crédito: código reduzido de até 3 posições (F4 lista)"},
      {&depDataMov, "Data do crédito na conta (dd/mm/aaaa)"},
      {&medTpLanc, "Tipo de crédito bancário: código de até 4 posições (F4 lista)"},
      {&edtDocumento, "Documento bancário do crédito, até 10 posições; pode ficar vazio"},
      {&edtDsLancamento, "Descrição do crédito, até 40 caracteres (vem do tipo, se vazia)"},
      {&nedValorCre, "Valor do crédito: o valor do empréstimo (não se digita)"},
      {&dbeCdCCor, "Conta corrente do débito do IOF: código reduzido de até 3 posições (F4 lista)"},
      {&depDataMovDeb, "Data do débito do IOF (dd/mm/aaaa)"},
      {&medTpLancDeb, "Tipo de débito bancário: código de até 4 posições (F4 lista)"},
      {&dbeDocDeb, "Documento bancário do débito, até 10 posições; pode ficar vazio"},
      {&dbeDsLancDeb, "Descrição do débito, até 40 caracteres"},
      {&nedValorDeb, "Valor do IOF, em reais (1.234,56), menor que o empréstimo"},
  };
  // Each pair is copied, which costs only two pointers; the control reached is still the form's
  // own.
  for (auto [control, hint] : hints) control->setHint(hint);
}

}  // namespace pag16000
