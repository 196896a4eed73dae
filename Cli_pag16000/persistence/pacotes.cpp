// The movement packets of a save: the bank credit and the IOF debit as the screen shows them,
// with the type, account and entry data the server books them by.

#include <optional>
#include <string>
#include <string_view>

#include "Cli_pag16000/contract/records.hpp"
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "Cli_pag16000/screen/inputs.hpp"
#include "framework/consiste.hpp"

namespace pag16000 {

namespace {

// What tells the credit from the debit: its packet, record, box, lookup, controls and the names
// of the fields that differ.
struct Movement {
  // The two callers fill these members by position, so their order is part of the contract: two
  // record sets or two edits exchanged in a list still compile and book the wrong data.
  toolkit::RecordSet& packet;
  toolkit::RecordSet& record;
  const toolkit::CheckBox& box;
  const toolkit::RecordSet& type;
  const toolkit::CustomEdit& document;
  const toolkit::CustomEdit& account;
  const toolkit::CustomEdit& date;
  const toolkit::CustomEdit& typeCode;
  const toolkit::NumberEdit& amount;
  const toolkit::CustomEdit& description;
  const toolkit::CustomEdit& typeName;
  // flagField is written in the packet while typeFlag is the lookup column it comes from.
  // numberField and entryField serve twice, naming both the source in the record and the target in
  // the packet.
  const char *dateField, *flagField, *typeField, *numberField, *amountField, *descriptionField,
      *entryField, *typeNameField, *typeFlag;
};

// Leaves the packet with no row when the box is not ticked, otherwise with the one row appended
// here.
void fill(const Movement& m, const toolkit::RecordSet& bankAccount,
          const toolkit::RecordSet& accounts) {
  // Emptied before the box is tested, so a movement unticked since the last call leaves no old row
  // behind.
  emptyPacket(m.packet);
  if (!ticked(m.box)) return;
  namespace C = framework::Consiste;
  auto set = [&](std::string_view field, std::string_view value) {
    m.packet.fieldByName(field).setAsString(value);
  };
  // The movement and entry numbers come from the loaded record, not from the screen, so the row
  // keeps pointing at the movement already stored.
  auto rec = [&](std::string_view field) { return m.record.fieldByName(field).asString(); };
  m.packet.append();
  set("CDHISTPADR", lookupValue(m.type, "CDHISTPADR"));
  set("NRDOCMBANC", C::Ajusta(m.document.text(), 10));
  set("IDTIPOCCORR", lookupValue(bankAccount, "IDTIPOCCORR"));
  set("CDREDUCONT", C::Ajusta(m.account.text(), 3));
  m.packet.fieldByName(m.dateField).setAsDateTime(shownDateOrEmpty(m.date));
  set(m.flagField, lookupValue(m.type, m.typeFlag));
  set(m.typeField, m.typeCode.text());
  set("CDCLASSFINA", lookupValue(m.type, "CDCLASSFINA"));
  set("NRMOVBANC", rec("NRMOVBANC"));
  set(m.numberField, rec(m.numberField));
  // Amount and date bypass `set`, which passes text, and go in as typed values.
  m.packet.fieldByName(m.amountField).setAsFloat(m.amount.value());
  set(m.descriptionField, m.description.text());
  set("DSHISMBANC", m.description.text());
  set(m.entryField, rec(m.entryField));
  set(m.typeNameField, m.typeName.text());
  set("CDCONTCTBL", lookupValue(m.type, "CDCONTCTBL"));
  set("NRSEQUENCIALEMP", lookupValue(accounts, "NRSEQUENCIALEMP"));
  set("NRSEQMOVREBA", "");
  set("CDSEQUEXBA", "");
  m.packet.post();
}

}  // namespace

// Gives fill the credit's controls and field names. The bank account and the accounts form are
// passed apart because both movements share them.
void TfrmEmprestimo::Monta_LancCredito() {
  fill({cdsLancCredito, cdsCredito,   chbCreditoConta, qryLancCred,    edtDocumento,
        medCdRedu,      depDataMov,   medTpLanc,       nedValorCre,    edtDsLancamento,
        edtDsTipoLanc,  "DTMOVICRED", "IDCTBLCRBANC",  "CDTPCREDBANC", "NRMOVICRED",
        "VRMOVICRED",   "DSMOVICRED", "NRLCTBMCRED",   "DSTPCREDBANC", "IDCTBLCRBANC"},
       qryConta, cdsContasFormulario);
}

// The debit's counterpart, in the same member order.
void TfrmEmprestimo::Monta_LancDebito() {
  fill({cdsLancDebito,    cdsDebito,     chbDebitoIOF,   qryLancDeb,     dbeDocDeb,
        dbeCdCCor,        depDataMovDeb, medTpLancDeb,   nedValorDeb,    dbeDsLancDeb,
        dbeDsTipoLancDeb, "DTMOVIDEBI",  "IDCTBLDBBANC", "CDTPDEBIBANC", "NRMOVIDEBI",
        "VRMOVIDEBI",     "DSMOVIDEBI",  "NRLCTBMDEB",   "DSTPDEBIBANC", "IDCTBLDBBANC"},
       qryConta, cdsContasFormulario);
}

}  // namespace pag16000
