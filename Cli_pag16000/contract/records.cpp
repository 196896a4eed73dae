/*
 * Builds each record set's layout by appending fields one at a time to the set the caller passes
 * in. Four small helpers fix the field type and return the new field, so a mask, visibility or
 * read-only setting can be chained onto the same call. The order of the calls is the order of the
 * record, so inserting or moving a line changes the layout just as a new width does. The functions
 * keep no state, open no set and add no rows; that is left to the callers.
 */
#include "Cli_pag16000/contract/records.hpp"

namespace pag16000::records {
namespace {

using toolkit::Field;
using toolkit::RecordSet;
using wire::Type;

// The size counts characters, not bytes: the movement checks decode UTF-8 before cutting a text to
// it. An empty label leaves the display label unset. The label's first character is read directly,
// so it must never be a null pointer.
Field& text(RecordSet& s, const char* name, int size, const char* label = "") {
  Field& f = s.addField(name, Type::Text, size);
  if (*label) f.setDisplayLabel(label);
  return f;
}

// No size or format is passed, so values such as day counts, installment counts and interest rates
// are not tied to two decimals on display.
Field& number(RecordSet& s, const char* name, const char* label = "") {
  Field& f = s.addField(name, Type::Number);
  if (*label) f.setDisplayLabel(label);
  return f;
}

// A number with two-decimal formats: 1234.5 shows as 1,234.50 and is edited as 1234.50, without
// grouping. The formats only affect presentation, so code that compares amounts still has to round
// them itself, as Vd_CreditoDebito does.
Field& money(RecordSet& s, const char* name, const char* label = "", bool editFormat = true) {
  Field& f = number(s, name, label);
  f.setDisplayFormat(kMoneyFormat);
  if (editFormat) f.setEditFormat(kMoneyEditFormat);
  return f;
}

Field& date(RecordSet& s, const char* name, const char* label = "") {
  Field& f = s.addField(name, Type::Date);
  if (*label) f.setDisplayLabel(label);
  return f;
}

}  // namespace

// Codes and document numbers are texts, so their leading zeros survive. The amounts here pass
// false for the edit format and get the display format alone.
void DefineEmpLeasing(RecordSet& s) {
  text(s, "NMTPBAIXAPAG", 50);
  text(s, "CDFILIPROC", 4);
  text(s, "NRSEQUENCIALEMP", 10);
  // The mask has three parts separated by semicolons: up to four letters or digits forced to upper
  // case, a 0 that keeps mask literals out of the stored text, and a blank as the placeholder.
  text(s, "CDFILIORIGEM", 4).setEditMask(">aaaa;0; ");
  text(s, "CDFORNECED", 21);
  text(s, "NRINSJURFORN", 20);
  text(s, "NMRAZSOCFORN", 40, "Fornecedor");
  text(s, "CDTPCTPAGAR", 6);
  text(s, "DSDEFACTPAG", 40);
  text(s, "DSTPCTPAGAR", 40);
  text(s, "CDSERIEENTR", 5);
  number(s, "QTPARCELAEMP", "Parcelas");
  date(s, "DTPRIVENCEMP");
  date(s, "DTEMPRESTIMO");
  text(s, "NRDOCUMENTOEMP", 20);
  number(s, "QTDIAPRXVENCEMP");
  money(s, "VRTOTALEMP", "Vr. Empréstimo", false);
  money(s, "VRLIQUIDOEMP", "", false);
  text(s, "IDENTRSAIDOP", 1);
  text(s, "CDTIPOOPER", 2);
  text(s, "IDTXJUROSEMP", 1);
  number(s, "VRTXJUROSEMP");
  money(s, "VRTOTALAJUSTEMP", "Vr. Ajuste", false);
  text(s, "DSAJUSTEEMP", 250);
  text(s, "CDAJUCTPAG", 4).setEditMask("9999;0; ");
  date(s, "DTCONTRATOEMP", "Data Contrato");
  text(s, "DOCUMENTO", 26, "Doc./Série");
  text(s, "DSTPGARANTIAEMP", 40, "Tipo de Garantia");
  money(s, "VRMOVIDEBI", "Vr. IOF", false);
  text(s, "CDEMPRESA", 2);
  text(s, "NMFILIAL", 30);
  text(s, "CDTPGARANTIAEMP", 2);
  text(s, "NMTIPOOPER", 30);
  text(s, "NMOPERADOR", 40);
  text(s, "CDOPERACTPG", 12);
  text(s, "DSAJUCTPAG", 40);
  text(s, "CDTPBAIXAPAG", 2, "Tipo de Baixa");
  text(s, "IDTIPOEMP", 1);
}

void DefineGeralPag(RecordSet& s) {
  text(s, "CDGERALPAG", 1);
  text(s, "IDUTIAUTDESP", 1);
  number(s, "QTDIAANTLANP");
  number(s, "QTDIAAPOLANP");
  number(s, "NRTAMNUMNFUTDFE");
}

void DefineParamGeral(RecordSet& s) {
  // These five come first in the record, in the order of the list, so reordering the list reorders
  // the fields.
  for (const char* n : {"CDPICTPROD", "CDPICTPRAT", "CDPICTREFE", "CDPICTCCTB", "CDPICTCFIN"})
    text(s, n, 20);
  text(s, "CDFILIAL", 4);
  text(s, "CDPARGERAL", 4);
  text(s, "IDUTILDTPROC", 1);
  text(s, "IDUTCTRLACES", 1);
  text(s, "CDINDICEMF", 4);
  text(s, "CDIDIOMA", 20);
  text(s, "SGINDICE", 5);
  text(s, "NMINDICE", 30);
  text(s, "DSPROVNAME", 6).setReadOnly(true);
  text(s, "IDUTLPROCPAG", 1);
  text(s, "IDUTLPROCREC", 1);
  text(s, "IDUTLPROCBCO", 1);
  text(s, "CDFILIPADRAO", 4);
}

// The hidden fields remain part of the record and can still be read by name; only the code and the
// name are left visible.
void DefineFilial(RecordSet& s) {
  text(s, "CDFILIAL", 4, "Código");
  text(s, "NMFILIAL", 30, "Nome");
  text(s, "CDEMPRESA", 2).setVisible(false);
  text(s, "CDINSCESTA", 16).setVisible(false);
  number(s, "NRTAMNUMNFUTDFE").setVisible(false);
  text(s, "CDINSCMUNI", 16).setVisible(false);
}

// The screen finds these fields by name. On insert it unlocks the grid columns of VRATUAPAG,
// DTATUAVENPAG, VRAJUSTE and DSCONTAPAG and skips a name it does not find, so a renamed field
// would leave its column locked without any error.
void DefineContasFormulario(RecordSet& s) {
  money(s, "VRNOTAFISC");
  text(s, "CDCLASSFINA", 6);
  money(s, "VRORIGPAG");
  text(s, "IDSTATUS", 1);
  text(s, "CDEMPRESA", 2);
  text(s, "NMRAZSOCFORN", 40);
  text(s, "DUCUMENTO", 20);
  text(s, "NRLANCTBDOC", 12);
  date(s, "DTMOVFLUXO");
  text(s, "IDMOVFLUXO", 1);
  text(s, "NRLANCTONF", 10);
  text(s, "CDFILIAL", 4, "Filial");
  text(s, "NRSEQUENCIALEMP", 10);
  text(s, "NRSEQVENPAG", 2, "Conta");
  date(s, "DTATUAVENPAG", "Vencimento");
  money(s, "VRATUAPAG", "Valor Conta");
  text(s, "DSCONTAPAG", 100, "Descrição");
  money(s, "VRLIQUIDO", "Valor Líquido");
  text(s, "CDFIMOVFLPAG", 4);
  text(s, "IDSTATPAG", 1, "Status");
  text(s, "IDBPAGREAL", 1);
  text(s, "NRLANBOLPAG", 10);
  text(s, "CDFILIBPAG", 4);
  text(s, "IDCONTANOVA", 1);
  money(s, "VRAJUSTE");
  text(s, "NRPARCELAPAG", 3, "Parc.");
}

void DefineParcelas(RecordSet& s) {
  text(s, "CDFILIAL", 4);
  text(s, "NRLANCTONF", 10);
  text(s, "NRSEQVENPAG", 2, "Conta");
  text(s, "NRPARCELAPAG", 3, "Parc.");
  // Unlike the code masks, this one has 1 as its second part, which keeps the slashes in the text:
  // 05/03/2024 stays as typed instead of becoming 05032024.
  date(s, "DTATUAVENPAG", "Vencimento").setEditMask("99/99/9999;1; ");
  money(s, "VRORIGPAG", "Valor Conta");
  text(s, "CDMOTIPARC", 2);
  text(s, "DSMOTIPARC", 40, "Motivo");
  money(s, "VRFINALBPAG", "Valor Boleto");
  money(s, "VRAJUSTE", "Ajustes");
  text(s, "DSCONTAPAG", 100);
  date(s, "DTORIGVENPAG");
  money(s, "VRATUAPAG", "Valor Conta");
  text(s, "CDTPCTPAGAR", 6);
  text(s, "CDFILIBPAG", 4);
  text(s, "NRLANBOLPAG", 10);
  text(s, "IDSTATPAG", 1);
  text(s, "CDCLASSFINA", 6);
  text(s, "CDEMPRESA", 2);
  date(s, "DTMOVFLUXO");
  text(s, "IDMOVFLUXO", 1);
  text(s, "CDFIMOVFLPAG", 4);
  text(s, "CDFORNECED", 21);
  text(s, "CDMOTIPROR", 2);
  text(s, "CDFILIORIG", 4);
  text(s, "NRLANCANTECIPA", 10);
  text(s, "IDBPAGREAL", 1);
  date(s, "DTENTRSAID");
  text(s, "NRULTPARC", 2);
  text(s, "IDSITUCNABP", 2);
  // Installment numbers are zero-padded texts, so text order is number order.
  s.setIndexFieldNames("NRPARCELAPAG");
}

void DefineAjustes(RecordSet& s) {
  text(s, "CDFILIAL", 4);
  text(s, "NRLANBOLPAG", 10);
  text(s, "CDAJUCTPAG", 4, "Código").setEditMask("9999;0; ");
  text(s, "DSAJUCTPAG", 40, "Descrição");
  money(s, "VRAJBOLPAG", "Valor");
  // This and the next field hold one-character codes. The screen's text hooks turn them into
  // messages only for display, with the code appended to a key prefix, and show a null as blank.
  text(s, "IDAJUCTPAG", 1);
  text(s, "IDORIGAJBPAG", 1);
}

// LANCCONT is the field the accounting command reads to open the credit's entries. The type name,
// 30 wide, fits whole into DSMOVICRED, 40 wide, when it is copied there as the default
// description.
void DefineCredito(RecordSet& s) {
  text(s, "LANCCONT", 12);
  text(s, "CDFILIPROC", 4);
  text(s, "DSTPCREDBANC", 30);
  text(s, "NRMOVBANC", 10);
  text(s, "NRMOVICRED", 10);
  text(s, "CDREDUCONT", 3).setEditMask(">aaa;0; ");
  text(s, "CDBANCO", 3);
  text(s, "CDAGENCIA", 5);
  text(s, "CDCONTCORR", 10);
  text(s, "DSCONTCORR", 30);
  text(s, "CDTPCREDBANC", 4);
  text(s, "DSMOVICRED", 40);
  text(s, "NRLCTBMCRED", 12);
  date(s, "DTMOVICRED");
  money(s, "VRMOVICRED");
  text(s, "NRDOCMBANC", 10);
  text(s, "NRSEQUENCIALEMP", 10);
  text(s, "NRSEQMOVREBA", 10);
  text(s, "OLDNRMOVBANC", 10);
  text(s, "CDSEQUEXBA", 10);
}

void DefineDebito(RecordSet& s) {
  text(s, "CDFILIPROC", 4);
  text(s, "NRSEQUENCIALEMP", 10);
  text(s, "CDREDUCONT", 3).setEditMask(">aaa;0; ");
  text(s, "CDBANCO", 3);
  text(s, "CDAGENCIA", 5);
  text(s, "CDCONTCORR", 10);
  // Narrower than the credit's 30. MostraConta cuts the account name to this size, so a
  // 26-character name shows whole on the credit but only its first 20 characters on the debit.
  text(s, "DSCONTCORR", 20);
  text(s, "CDTPDEBIBANC", 4);
  text(s, "DSMOVIDEBI", 40);
  date(s, "DTMOVIDEBI");
  money(s, "VRMOVIDEBI");
  text(s, "NRDOCMBANC", 10);
  text(s, "DSTPDEBIBANC", 30);
  text(s, "LANCCONT", 12);
  text(s, "NRMOVIDEBI", 10);
  text(s, "NRSEQMOVREBA", 10);
  text(s, "CDSEQUEXBA", 10);
  text(s, "NRMOVBANC", 10);
  text(s, "OLDNRMOVBANC", 10);
  text(s, "NRLCTBMDEB", 12);
}

void DefineTipoGarantia(RecordSet& s) {
  text(s, "CDTPGARANTIAEMP", 2, "Código");
  text(s, "DSTPGARANTIAEMP", 40, "Descrição");
}

void DefineVeri_Bol(RecordSet& s) {
  text(s, "CDFILIAL", 4);
  text(s, "NRLANBOLREC", 10);
}

// Not a copy of DefineEmpLeasing: the order differs, DOCUMENTO is 40 wide instead of 26, and some
// fields exist only here. Values must therefore be moved by name, not by position.
void DefineTempEmprestimo(RecordSet& s) {
  text(s, "NRLANCTONF", 10);
  text(s, "CDEMPRESA", 2);
  text(s, "CDFILIPROC", 4);
  text(s, "CDTPCTPAGAR", 6);
  text(s, "CDFORNECED", 21);
  text(s, "CDTIPOOPER", 2);
  text(s, "CDFILIAL", 4);
  text(s, "CDOPERADOR", 12);
  date(s, "DATA");
  text(s, "CDSERIEENTR", 5);
  text(s, "CDCLASSFINA", 6);
  number(s, "VALORTOTAL");
  number(s, "VRTOTALEMP");
  text(s, "IDCTBLCTPAG", 1);
  text(s, "CDINSCESTA", 16);
  text(s, "IDTPIJURFORN", 1);
  text(s, "CDINSCMUNI", 16);
  text(s, "DSTPCTPAGAR", 40);
  text(s, "NRINSJURFORN", 20);
  text(s, "CDTPBAIXAPAG", 2);
  text(s, "DOCUMENTO", 40);
  number(s, "QTDIAPRXVENCEMP");
  date(s, "DTPRIVENCEMP");
  text(s, "NRSEQUENCIALEMP", 10);
  number(s, "QTPARCELAEMP");
  text(s, "IDTXJUROSEMP", 1);
  number(s, "VRTXJUROSEMP");
  text(s, "DSTXJUROSEMP", 2000);
  text(s, "CDAJUCTPAG", 4);
  number(s, "VRTOTALAJUSTEMP");
  text(s, "DSAJUSTEEMP", 250);
  date(s, "DTCONTRATOEMP");
  text(s, "CDOPERACTPG", 12);
  text(s, "CDTPGARANTIAEMP", 2);
  text(s, "IDTIPOEMP", 1);
}

// Each field also exists in DefineContasFormulario with the same type and width; a width changed
// in one has to change in the other.
void DefineTempContas(RecordSet& s) {
  text(s, "CDFILIAL", 4);
  text(s, "NRLANCTONF", 10);
  text(s, "NRSEQUENCIALEMP", 10);
  text(s, "IDMOVFLUXO", 1);
  date(s, "DTATUAVENPAG");
  number(s, "VRATUAPAG");
  text(s, "DSCONTAPAG", 100);
  number(s, "VRLIQUIDO");
  text(s, "IDCONTANOVA", 1);
  text(s, "IDSTATPAG", 1);
  text(s, "NRSEQVENPAG", 2);
  text(s, "NRPARCELAPAG", 3);
  // The interest as the screen shows it: the server stores it as sent rather than deriving it
  // from the net value, which under "PRICE" is the constant installment on the last row too.
  number(s, "VRAJUSTE");
}

namespace {

// The credit and the debit packet share their layout but for the names of the date, accounting
// flag, type, number, amount, description, entry and type-name fields.
struct MovementNames {
  // Filled by position from a brace list. All eight have the same type, so two swapped names would
  // still compile and give fields the wrong type or width.
  const char *date, *flag, *type, *number, *amount, *description, *entry, *typeName;
};

// The eight variable names sit between fixed ones, so both packets keep 20 fields in the same
// positions: the seventh is CDTPCREDBANC for the credit and CDTPDEBIBANC for the debit. A change
// here alters both packets.
void defineMovementPacket(RecordSet& s, const MovementNames& n) {
  text(s, "CDHISTPADR", 4);
  text(s, "NRDOCMBANC", 10);
  text(s, "IDTIPOCCORR", 1);
  text(s, "CDREDUCONT", 3);
  date(s, n.date);
  text(s, n.flag, 1);
  text(s, n.type, 4);
  text(s, "CDCLASSFINA", 6);
  text(s, "NRMOVBANC", 10);
  text(s, n.number, 10);
  number(s, n.amount);
  text(s, n.description, 40);
  text(s, "DSHISMBANC", 40);
  text(s, n.entry, 12);
  text(s, n.typeName, 30);
  text(s, "CDCONTCTBL", 20);
  text(s, "OLDNRMOVBANC", 10);
  text(s, "NRSEQUENCIALEMP", 10);
  text(s, "NRSEQMOVREBA", 10);
  text(s, "CDSEQUEXBA", 10);
}

}  // namespace

void DefineLancCredito(RecordSet& s) {
  defineMovementPacket(s, {"DTMOVICRED", "IDCTBLCRBANC", "CDTPCREDBANC", "NRMOVICRED", "VRMOVICRED",
                           "DSMOVICRED", "NRLCTBMCRED", "DSTPCREDBANC"});
}

// The names are spelled out because no single substitution derives them from the credit's:
// MOVICRED becomes MOVIDEBI, but MCRED becomes MDEB and CRBANC becomes DBBANC.
void DefineLancDebito(RecordSet& s) {
  defineMovementPacket(s, {"DTMOVIDEBI", "IDCTBLDBBANC", "CDTPDEBIBANC", "NRMOVIDEBI", "VRMOVIDEBI",
                           "DSMOVIDEBI", "NRLCTBMDEB", "DSTPDEBIBANC"});
}

}  // namespace pag16000::records
