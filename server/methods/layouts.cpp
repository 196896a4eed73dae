/*
 * Builds the ordered field lists that describe packets, each entry giving a field's name, wire
 * type and size. Each accessor keeps its list in a function-local static, so the list is built at
 * the first call, one time even with several threads, and the returned reference stays valid until
 * the program ends. The same lists serve both directions: a method shapes its answer with one, and
 * a registration can name one for a packet it receives. Entries are made by the small helpers
 * below, so a field's type is read from the letter in front of it.
 */
#include "server/methods/layouts.hpp"

namespace server::methods::layout {
namespace {

using wire::Type;

// Text is the one type here that carries a size. The names passed in are string literals, which
// live as long as the program, so an entry stays valid however FieldDef keeps the name.
wire::FieldDef t(const char* name, int size) {
  return {name, Type::Text, size};
}
// Serves amounts (VRATUAPAG) and counts (QTPARCELAEMP) alike. The size is 0 because only text
// entries state one; the methods turn amounts into whole cents when they read a row.
wire::FieldDef n(const char* name) {
  return {name, Type::Number, 0};
}
wire::FieldDef d(const char* name) {
  return {name, Type::Date, 0};
}
// Used for NRSEQITEM in entries() alone; counts in the other lists, such as QTPARCELAEMP, travel
// as Number and must stay so to match their layout.
wire::FieldDef i(const char* name) {
  return {name, Type::Integer, 0};
}

}  // namespace

// CDFILIPROC and NRSEQUENCIALEMP together name a contract. Sizes belong to this list and not to
// the field name: DOCUMENTO is 26 here but 40 in saveHeader(), so a definition cannot be shared
// between lists without checking both.
const Fields& contracts() {
  static const Fields f{t("NMTPBAIXAPAG", 50),    t("CDFILIPROC", 4),      t("NRSEQUENCIALEMP", 10),
                        t("CDFILIORIGEM", 4),     t("CDFORNECED", 21),     t("NRINSJURFORN", 20),
                        t("NMRAZSOCFORN", 40),    t("CDTPCTPAGAR", 6),     t("DSDEFACTPAG", 40),
                        t("DSTPCTPAGAR", 40),     t("CDSERIEENTR", 5),     n("QTPARCELAEMP"),
                        d("DTPRIVENCEMP"),        d("DTEMPRESTIMO"),       t("NRDOCUMENTOEMP", 20),
                        n("QTDIAPRXVENCEMP"),     n("VRTOTALEMP"),         n("VRLIQUIDOEMP"),
                        t("IDENTRSAIDOP", 1),     t("CDTIPOOPER", 2),      t("IDTXJUROSEMP", 1),
                        n("VRTXJUROSEMP"),        n("VRTOTALAJUSTEMP"),    t("DSAJUSTEEMP", 250),
                        t("CDAJUCTPAG", 4),       d("DTCONTRATOEMP"),      t("DOCUMENTO", 26),
                        t("DSTPGARANTIAEMP", 40), n("VRMOVIDEBI"),         t("CDEMPRESA", 2),
                        t("NMFILIAL", 30),        t("CDTPGARANTIAEMP", 2), t("NMTIPOOPER", 30),
                        t("NMOPERADOR", 40),      t("CDOPERACTPG", 12),    t("DSAJUCTPAG", 40),
                        t("CDTPBAIXAPAG", 2),     t("IDTIPOEMP", 1)};
  return f;
}

// Close to debits() but not a renamed copy: the order differs from the first field on, and
// DSCONTCORR is 30 here against 20 there. A change to one list has to be worked out separately for
// the other.
const Fields& credits() {
  static const Fields f{
      t("LANCCONT", 12),        t("CDFILIPROC", 4),    t("DSTPCREDBANC", 30), t("NRMOVBANC", 10),
      t("NRMOVICRED", 10),      t("CDREDUCONT", 3),    t("CDBANCO", 3),       t("CDAGENCIA", 5),
      t("CDCONTCORR", 10),      t("DSCONTCORR", 30),   t("CDTPCREDBANC", 4),  t("DSMOVICRED", 40),
      t("NRLCTBMCRED", 12),     d("DTMOVICRED"),       n("VRMOVICRED"),       t("NRDOCMBANC", 10),
      t("NRSEQUENCIALEMP", 10), t("NRSEQMOVREBA", 10), t("OLDNRMOVBANC", 10), t("CDSEQUEXBA", 10)};
  return f;
}

const Fields& debits() {
  static const Fields f{
      t("CDFILIPROC", 4),    t("NRSEQUENCIALEMP", 10), t("CDREDUCONT", 3),    t("CDBANCO", 3),
      t("CDAGENCIA", 5),     t("CDCONTCORR", 10),      t("DSCONTCORR", 20),   t("CDTPDEBIBANC", 4),
      t("DSMOVIDEBI", 40),   d("DTMOVIDEBI"),          n("VRMOVIDEBI"),       t("NRDOCMBANC", 10),
      t("DSTPDEBIBANC", 30), t("LANCCONT", 12),        t("NRMOVIDEBI", 10),   t("NRSEQMOVREBA", 10),
      t("CDSEQUEXBA", 10),   t("NRMOVBANC", 10),       t("OLDNRMOVBANC", 10), t("NRLCTBMDEB", 12)};
  return f;
}

// CDFILIAL, NRLANCTONF, NRSEQVENPAG and NRPARCELAPAG identify one stored row. SetExcluir also
// accepts this layout for its second argument and reads those four plus IDSTATPAG, VRATUAPAG and
// DTATUAVENPAG to see whether the row changed meanwhile, so these fields have to stay.
const Fields& accounts() {
  static const Fields f{n("VRNOTAFISC"),
                        t("CDCLASSFINA", 6),
                        n("VRORIGPAG"),
                        t("IDSTATUS", 1),
                        t("CDEMPRESA", 2),
                        t("NMRAZSOCFORN", 40),
                        t("DUCUMENTO", 20),
                        t("NRLANCTBDOC", 12),
                        d("DTMOVFLUXO"),
                        t("IDMOVFLUXO", 1),
                        t("NRLANCTONF", 10),
                        t("CDFILIAL", 4),
                        t("NRSEQUENCIALEMP", 10),
                        t("NRSEQVENPAG", 2),
                        d("DTATUAVENPAG"),
                        n("VRATUAPAG"),
                        t("DSCONTAPAG", 100),
                        n("VRLIQUIDO"),
                        t("CDFIMOVFLPAG", 4),
                        t("IDSTATPAG", 1),
                        t("IDBPAGREAL", 1),
                        t("NRLANBOLPAG", 10),
                        t("CDFILIBPAG", 4),
                        t("IDCONTANOVA", 1),
                        n("VRAJUSTE"),
                        t("NRPARCELAPAG", 3)};
  return f;
}

// Received as well as described: SetParcelamento and SetExcluiUltParcela take packets of this
// layout, and there a row with an empty NRLANCTONF is one the server does not hold yet.
// NRPARCELAPAG has three places, so installment 2 is stored as "002".
const Fields& installments() {
  static const Fields f{
      t("CDFILIAL", 4),   t("NRLANCTONF", 10),     t("NRSEQVENPAG", 2),  t("NRPARCELAPAG", 3),
      d("DTATUAVENPAG"),  n("VRORIGPAG"),          t("CDMOTIPARC", 2),   t("DSMOTIPARC", 40),
      n("VRFINALBPAG"),   n("VRAJUSTE"),           t("DSCONTAPAG", 100), d("DTORIGVENPAG"),
      n("VRATUAPAG"),     t("CDTPCTPAGAR", 6),     t("CDFILIBPAG", 4),   t("NRLANBOLPAG", 10),
      t("IDSTATPAG", 1),  t("CDCLASSFINA", 6),     t("CDEMPRESA", 2),    d("DTMOVFLUXO"),
      t("IDMOVFLUXO", 1), t("CDFIMOVFLPAG", 4),    t("CDFORNECED", 21),  t("CDMOTIPROR", 2),
      t("CDFILIORIG", 4), t("NRLANCANTECIPA", 10), t("IDBPAGREAL", 1),   d("DTENTRSAID"),
      t("NRULTPARC", 2),  t("IDSITUCNABP", 2)};
  return f;
}

// CDFILIAL and NRLANBOLPAG name the bill. IDORIGAJBPAG tells the contract's own adjustments,
// marked '4', from those that came from elsewhere.
const Fields& adjustments() {
  static const Fields f{t("CDFILIAL", 4),    t("NRLANBOLPAG", 10), t("CDAJUCTPAG", 4),
                        t("DSAJUCTPAG", 40), n("VRAJBOLPAG"),      t("IDAJUCTPAG", 1),
                        t("IDORIGAJBPAG", 1)};
  return f;
}

const Fields& branches() {
  static const Fields f{t("CDFILIAL", 4),    t("NMFILIAL", 30),    t("CDEMPRESA", 2),
                        t("CDINSCESTA", 16), n("NRTAMNUMNFUTDFE"), t("CDINSCMUNI", 16)};
  return f;
}

// Both fields repeat the sizes they have in contracts(), so a code or description chosen from this
// list fits there.
const Fields& guarantees() {
  static const Fields f{t("CDTPGARANTIAEMP", 2), t("DSTPGARANTIAEMP", 40)};
  return f;
}

const Fields& geralPag() {
  static const Fields f{t("CDGERALPAG", 1), t("IDUTIAUTDESP", 1), n("QTDIAANTLANP"),
                        n("QTDIAAPOLANP"), n("NRTAMNUMNFUTDFE")};
  return f;
}

// Every field is text, the one-character ID flags included, so a flag is compared as a string and
// not as a number.
const Fields& paramGeral() {
  static const Fields f{t("CDPICTPROD", 20),  t("CDPICTPRAT", 20),  t("CDPICTREFE", 20),
                        t("CDPICTCCTB", 20),  t("CDPICTCFIN", 20),  t("CDFILIAL", 4),
                        t("CDPARGERAL", 4),   t("IDUTILDTPROC", 1), t("IDUTCTRLACES", 1),
                        t("CDINDICEMF", 4),   t("CDIDIOMA", 20),    t("SGINDICE", 5),
                        t("NMINDICE", 30),    t("DSPROVNAME", 6),   t("IDUTLPROCPAG", 1),
                        t("IDUTLPROCREC", 1), t("IDUTLPROCBCO", 1), t("CDFILIPADRAO", 4)};
  return f;
}

// GetVeri_Bol selects exactly these two columns in this order; change the query and the list
// together.
const Fields& receivables() {
  static const Fields f{t("CDFILIAL", 4), t("NRLANBOLREC", 10)};
  return f;
}

// One row holds both sides of an entry, the debit and the credit account, with a single amount for
// the two.
const Fields& entries() {
  static const Fields f{t("NRLANCTB", 12),    i("NRSEQITEM"),   t("CDEMPRESA", 2),
                        d("DTLANCTB"),        t("IDORIGEM", 1), t("CDCONTADEB", 20),
                        t("CDCONTACRED", 20), n("VRLANCTB"),    t("DSHISTORICO", 100)};
  return f;
}

// DSTXJUROSEMP, at 2000, is by far the widest text. Many fields also stand in contracts(), but in
// another order and partly with other sizes.
const Fields& saveHeader() {
  static const Fields f{t("NRLANCTONF", 10),     t("CDEMPRESA", 2),    t("CDFILIPROC", 4),
                        t("CDTPCTPAGAR", 6),     t("CDFORNECED", 21),  t("CDTIPOOPER", 2),
                        t("CDFILIAL", 4),        t("CDOPERADOR", 12),  d("DATA"),
                        t("CDSERIEENTR", 5),     t("CDCLASSFINA", 6),  n("VALORTOTAL"),
                        n("VRTOTALEMP"),         t("IDCTBLCTPAG", 1),  t("CDINSCESTA", 16),
                        t("IDTPIJURFORN", 1),    t("CDINSCMUNI", 16),  t("DSTPCTPAGAR", 40),
                        t("NRINSJURFORN", 20),   t("CDTPBAIXAPAG", 2), t("DOCUMENTO", 40),
                        n("QTDIAPRXVENCEMP"),    d("DTPRIVENCEMP"),    t("NRSEQUENCIALEMP", 10),
                        n("QTPARCELAEMP"),       t("IDTXJUROSEMP", 1), n("VRTXJUROSEMP"),
                        t("DSTXJUROSEMP", 2000), t("CDAJUCTPAG", 4),   n("VRTOTALAJUSTEMP"),
                        t("DSAJUSTEEMP", 250),   d("DTCONTRATOEMP"),   t("CDOPERACTPG", 12),
                        t("CDTPGARANTIAEMP", 2), t("IDTIPOEMP", 1)};
  return f;
}

// Each field here has the same type and size as in accounts(). The bill's key (CDFILIBPAG,
// NRLANBOLPAG) is not among them, so the packet does not say which bill an account has.
const Fields& saveAccounts() {
  static const Fields f{t("CDFILIAL", 4),     t("NRLANCTONF", 10), t("NRSEQUENCIALEMP", 10),
                        t("IDMOVFLUXO", 1),   d("DTATUAVENPAG"),   n("VRATUAPAG"),
                        t("DSCONTAPAG", 100), n("VRLIQUIDO"),      t("IDCONTANOVA", 1),
                        t("IDSTATPAG", 1),    t("NRSEQVENPAG", 2), t("NRPARCELAPAG", 3),
                        n("VRAJUSTE")};
  return f;
}

// The bank account is named by CDREDUCONT alone; the bank, agency and account number found in
// credits() are not sent.
const Fields& saveCredit() {
  static const Fields f{
      t("CDHISTPADR", 4),    t("NRDOCMBANC", 10),      t("IDTIPOCCORR", 1),   t("CDREDUCONT", 3),
      d("DTMOVICRED"),       t("IDCTBLCRBANC", 1),     t("CDTPCREDBANC", 4),  t("CDCLASSFINA", 6),
      t("NRMOVBANC", 10),    t("NRMOVICRED", 10),      n("VRMOVICRED"),       t("DSMOVICRED", 40),
      t("DSHISMBANC", 40),   t("NRLCTBMCRED", 12),     t("DSTPCREDBANC", 30), t("CDCONTCTBL", 20),
      t("OLDNRMOVBANC", 10), t("NRSEQUENCIALEMP", 10), t("NRSEQMOVREBA", 10), t("CDSEQUEXBA", 10)};
  return f;
}

// Matches saveCredit() position by position, with the debit's names in place of the credit's. Keep
// the two parallel when a field is added.
const Fields& saveDebit() {
  static const Fields f{
      t("CDHISTPADR", 4),    t("NRDOCMBANC", 10),      t("IDTIPOCCORR", 1),   t("CDREDUCONT", 3),
      d("DTMOVIDEBI"),       t("IDCTBLDBBANC", 1),     t("CDTPDEBIBANC", 4),  t("CDCLASSFINA", 6),
      t("NRMOVBANC", 10),    t("NRMOVIDEBI", 10),      n("VRMOVIDEBI"),       t("DSMOVIDEBI", 40),
      t("DSHISMBANC", 40),   t("NRLCTBMDEB", 12),      t("DSTPDEBIBANC", 30), t("CDCONTCTBL", 20),
      t("OLDNRMOVBANC", 10), t("NRSEQUENCIALEMP", 10), t("NRSEQMOVREBA", 10), t("CDSEQUEXBA", 10)};
  return f;
}

}  // namespace server::methods::layout
