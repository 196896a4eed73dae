#pragma once
// Field layouts of the packets the methods answer. Each one is the layout of the client record
// set it is loaded into, field for field and in the same order: the client refuses a packet of
// another layout, so these lists are the contract between the two sides.

#include <vector>

#include "wire/packet.hpp"

namespace server::methods::layout {

using Fields = std::vector<wire::FieldDef>;

const Fields& contracts();     // cdsEmpLeasing
const Fields& credits();       // cdsCredito
const Fields& debits();        // cdsDebito
const Fields& accounts();      // cdsContasFormulario
const Fields& installments();  // cdsParcelas
const Fields& adjustments();   // cdsAjustes
const Fields& branches();      // cdsFilial
const Fields& guarantees();    // cdsTipoGarantia
const Fields& geralPag();      // cdsGeralPag
const Fields& paramGeral();    // cdsParamGeral
const Fields& receivables();   // cdsVeri_Bol
const Fields& entries();       // accounting entries proposed and sent back by the save

// The packets the screen's save sends (read by field name, so extra or missing fields are
// tolerated; these are the layouts the screen builds).
const Fields& saveHeader();    // cdsTempEmprestimo
const Fields& saveAccounts();  // cdsTempContas
const Fields& saveCredit();    // cdsLancCredito
const Fields& saveDebit();     // cdsLancDebito

}  // namespace server::methods::layout
