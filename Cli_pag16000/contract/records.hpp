#pragma once
// The layouts of the contract screen's record sets: every field in the order of its record,
// with its type, width, label, display and edit formats and edit mask. The packets the server
// answers carry the same fields, so a set defined here refuses a packet of any other layout.

#include "toolkit/data/record_set.hpp"

namespace pag16000::records {

inline constexpr const char* kMoneyFormat = "#,##0.00";
inline constexpr const char* kMoneyEditFormat = "0.00";

void DefineEmpLeasing(toolkit::RecordSet& cds);        // contract header and list
void DefineGeralPag(toolkit::RecordSet& cds);          // accounts-payable parameters
void DefineParamGeral(toolkit::RecordSet& cds);        // host parameters
void DefineFilial(toolkit::RecordSet& cds);            // branch of origin
void DefineContasFormulario(toolkit::RecordSet& cds);  // accounts of the contracts
void DefineParcelas(toolkit::RecordSet& cds);          // installments of one account
void DefineAjustes(toolkit::RecordSet& cds);           // adjustments of one account's bill
void DefineCredito(toolkit::RecordSet& cds);           // bank credit of the loan
void DefineDebito(toolkit::RecordSet& cds);            // bank debit of the IOF
void DefineTipoGarantia(toolkit::RecordSet& cds);      // guarantee types
void DefineVeri_Bol(toolkit::RecordSet& cds);          // receivable bills of the credit
// cdsLancCont has no fields of its own: it takes the layout of the entries it is given.

// The save packets the screen sends (the server's saveHeader/saveAccounts/saveCredit/saveDebit).
// The deletion sends the two movement packets too.
void DefineTempEmprestimo(toolkit::RecordSet& cds);  // header of the contract saved
void DefineTempContas(toolkit::RecordSet& cds);      // its new accounts
void DefineLancCredito(toolkit::RecordSet& cds);     // its bank credit
void DefineLancDebito(toolkit::RecordSet& cds);      // its IOF debit

}  // namespace pag16000::records
