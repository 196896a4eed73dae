// The demo reference data: three companies with their branches, thirty lenders, the code
// tables, bank accounts, parameters, processing dates, periods and budgets. Fixed values only,
// so every run loads the same rows.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/demo/demo.hpp"
#include "server/demo/documents.hpp"

namespace server::demo {
namespace {

using storage::Money;
using storage::Param;
using storage::Transaction;

// Money counts hundredths, so reais(20000) holds 2000000, which is 20.000,00. Whole numbers keep
// the amounts exact.
Money reais(std::int64_t whole) {
  return Money{whole * 100};
}

wire::Date day(int y, int m, int d) {
  return wire::Date::fromCivil(y, m, d);
}

// Twelve digits of a CNPJ base (eight of the root, four of the establishment), spread so that no
// two demo numbers share a root.
std::string cnpjBase(int n) {
  // The multiplier shares no factor with 100000000, so different n below that modulus give
  // different roots. For n = 1 the root is 19999999.
  std::uint64_t root = (12345678ULL + static_cast<std::uint64_t>(n) * 7654321ULL) % 100000000ULL;
  std::string s = std::to_string(root);
  // The modulus keeps s within eight digits, so the padding length cannot go below zero. For n =
  // 12 the root is 4197530, padded to 04197530; without the zero cnpjFromBase would throw for a
  // base of 11 digits.
  return std::string(8 - s.size(), '0') + s + "0001";
}

// The nine digits that cpfFromBase requires, made like the CNPJ roots: the multiplier shares no
// factor with the modulus, so the persons' numbers differ. For n = 26 the sum is 2513580237 and
// the base 513580237.
std::string cpfBase(int n) {
  std::uint64_t v = (234567891ULL + static_cast<std::uint64_t>(n) * 87654321ULL) % 1000000000ULL;
  std::string s = std::to_string(v);
  return std::string(9 - s.size(), '0') + s;
}

// Companies come before the branches that name them. Their CNPJs use n = 101 to 103, outside the
// suppliers' 1 to 30, so a company never has a supplier's number. These rows are also what isEmpty
// counts: once they are committed, a second load is refused.
void companies(Transaction& tx) {
  const char* sql = "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NRINSJUREMPR) VALUES (?, ?, ?)";
  tx.exec(sql, {"01", "Comercial Andrade Ltda", cnpjFromBase(cnpjBase(101))});
  tx.exec(sql, {"02", "Indústria Serra Azul S.A.", cnpjFromBase(cnpjBase(102))});
  tx.exec(sql, {"03", "Transportes Rio Claro Ltda", cnpjFromBase(cnpjBase(103))});

  // The last column differs by branch: null where Param() is bound, 0 for 0003, 7 for 0101 and 9
  // for 0002. Null and 0 are separate cases for whoever reads it. The branch codes must match
  // codes::kBranches, which drives the processing dates.
  const char* fil =
      "INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDEMPRESA, CDINSCESTA, CDINSCMUNI,"
      " NRTAMNUMNFUTDFE) VALUES (?, ?, ?, ?, ?, ?)";
  tx.exec(fil, {"0001", "Matriz São Paulo", "01", "110042490114", "30456789", Param()});
  tx.exec(fil, {"0002", "Filial Campinas", "01", "244123456110", "11223344", 9});
  tx.exec(fil, {"0003", "Filial Santos", "01", "633004567119", "55667788", 0});
  tx.exec(fil, {"0101", "Matriz Curitiba", "02", "9012345678", "40112233", 7});
  tx.exec(fil, {"0102", "Filial Londrina", "02", "9087654321", "40998877", Param()});
  tx.exec(fil, {"0201", "Matriz Belo Horizonte", "03", "0623456780012", "31002244", Param()});
  tx.exec(fil, {"0202", "Filial Uberlândia", "03", "7021234560099", "38007766", Param()});
}

// Later tables repeat these codes as plain text: the account types, the bank credit and debit
// types, and the budgets. A code changed here has to change there too.
void classes(Transaction& tx) {
  const char* sql = "INSERT INTO CLASSFINA (CDCLASSFINA, DSCLASSFINA) VALUES (?, ?)";
  tx.exec(sql, {"110001", "Recursos de empréstimos"});
  tx.exec(sql, {"210001", "Empréstimos bancários"});
  tx.exec(sql, {"210002", "Arrendamento mercantil"});
  tx.exec(sql, {"310001", "Juros e encargos financeiros"});
  tx.exec(sql, {"310002", "IOF sobre operações de crédito"});
  tx.exec(sql, {"410001", "Despesas gerais"});
}

// Small code tables. The write-off types and account types are named again by kLenders as supplier
// defaults, so they are inserted before the suppliers.
void simpleTables(Transaction& tx) {
  const char* bx =
      "INSERT INTO TIPOBAIXAPAG (CDTPBAIXAPAG, NMTPBAIXAPAG, IDBAIXAUTILP) VALUES (?, ?, ?)";
  tx.exec(bx, {"01", "Pagamento em dinheiro", "P"});
  tx.exec(bx, {"02", "Débito automático em conta", "D"});
  tx.exec(bx, {"03", "Pagamento de boleto bancário", "B"});
  tx.exec(bx, {"04", "Transferência bancária", "T"});
  tx.exec(bx, {"05", "Compensação de créditos", "C"});

  // The third value is the kind, '3' for the loan types 000010 to 000014. The fourth says whether
  // the type is booked: those with "N" have no ledger account, and those with "S" have one, except
  // 000014.
  const char* tc =
      "INSERT INTO TIPOCTPAGAR (CDTPCTPAGAR, DSTPCTPAGAR, IDTPCTPAGAR, IDCTBLCTPAG, DSDEFACTPAG,"
      " CDCLASSFINA, CDCONTCTBL) VALUES (?, ?, ?, ?, ?, ?, ?)";
  tx.exec(tc, {"000001", "Fornecedores diversos", "1", "S", "Compra de mercadorias", "410001",
               "21101001"});
  tx.exec(tc, {"000002", "Impostos e taxas", "2", "S", "Recolhimento de tributos", "410001",
               "21301001"});
  tx.exec(tc, {"000003", "Serviços de terceiros", "1", "N", "Prestação de serviços", "410001",
               Param()});
  tx.exec(tc, {"000010", "Empréstimo bancário", "3", "S", "Parcela de empréstimo bancário",
               "210001", "21201001"});
  tx.exec(tc, {"000011", "Leasing financeiro", "3", "S", "Parcela de arrendamento financeiro",
               "210002", "21202001"});
  tx.exec(tc, {"000012", "Leasing operacional", "3", "N", "Parcela de arrendamento operacional",
               "210002", Param()});
  tx.exec(tc, {"000013", "Capital de giro", "3", "S", "Parcela de capital de giro", "210001",
               "21201002"});
  // Booked, but without its ledger account: a contract of this type cannot be booked until
  // the accounting maintenance supplies the entries.
  tx.exec(tc, {"000014", "Financiamento de veículos", "3", "S", "Parcela de financiamento",
               "210001", Param()});

  // "E" is an entry and "S" an exit here, unlike the tables where "S" and "N" answer yes or no.
  const char* op = "INSERT INTO TIPOOPERAC (CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP) VALUES (?, ?, ?)";
  tx.exec(op, {"01", "Entrada de empréstimo", "E"});
  tx.exec(op, {"02", "Entrada de leasing", "E"});
  tx.exec(op, {"03", "Entrada de financiamento", "E"});
  tx.exec(op, {"51", "Saída por devolução", "S"});
  tx.exec(op, {"52", "Saída por transferência", "S"});

  const char* se = "INSERT INTO SERIEENTR (CDSERIEENTR, DSSERIEENTR) VALUES (?, ?)";
  tx.exec(se, {"1", "Série 1"});
  tx.exec(se, {"A", "Série A"});
  tx.exec(se, {"E", "Empréstimos"});
  tx.exec(se, {"LEAS", "Contratos de leasing"});
  tx.exec(se, {"U", "Série única"});

  // Interest needs "A" (increase) together with "N", as 0001 to 0003 have. The other two each miss
  // one condition: 0004 is a decrease, "D", and 0005 has "S" in the second flag. 0003 has no
  // ledger account, so the usable types include one without it.
  const char* aj =
      "INSERT INTO TIPOAJPAGAR (CDAJUCTPAG, DSAJUCTPAG, IDAJUCTPAG, IDTPAJPAGAR, CDCONTCTBL)"
      " VALUES (?, ?, ?, ?, ?)";
  tx.exec(aj, {"0001", "Juros de empréstimo", "A", "N", "31101001"});
  tx.exec(aj, {"0002", "Juros de arrendamento", "A", "N", "31101002"});
  tx.exec(aj, {"0003", "Encargos contratuais", "A", "N", Param()});
  tx.exec(aj, {"0004", "Desconto por antecipação", "D", "N", "31201001"});
  tx.exec(aj, {"0005", "Juros de mora", "A", "S", "31101003"});

  const char* mo = "INSERT INTO MOTIVOPARC (CDMOTIPARC, DSMOTIPARC) VALUES (?, ?)";
  tx.exec(mo, {"01", "Renegociação com a instituição"});
  tx.exec(mo, {"02", "Alongamento do prazo"});
  tx.exec(mo, {"03", "Redução da parcela"});
  tx.exec(mo, {"04", "Solicitação do fornecedor"});

  const char* ga = "INSERT INTO TIPOGARANTIAEMP (CDTPGARANTIAEMP, DSTPGARANTIAEMP) VALUES (?, ?)";
  tx.exec(ga, {"01", "Aval dos sócios"});
  tx.exec(ga, {"02", "Alienação fiduciária"});
  tx.exec(ga, {"03", "Hipoteca de imóvel"});
  tx.exec(ga, {"04", "Penhor de equipamentos"});
  tx.exec(ga, {"05", "Fiança bancária"});
  tx.exec(ga, {"06", "Sem garantia"});
}

// One row of the supplier table, without its code: the position gives it, the first entry being
// supplier 1. Inserting or reordering entries therefore renumbers the suppliers and can move a
// person out of the range that gets a CPF.
struct Lender {
  const char* corporate;
  const char* trade;
  // Must be a code that simpleTables inserts. It need not be a loan type: supplier 22 has 000001.
  const char* accountType;  // default account type, or nullptr
  const char* writeOff;     // default write-off type, or nullptr
};

// Suppliers 1..25 are institutions (CNPJ), 26..29 private lenders (CPF); 30 is inactive.
const std::array<Lender, codes::kSupplierCount> kLenders = {{
    {"Banco Horizonte S.A.", "Banco Horizonte", "000010", "03"},
    {"Banco Cordilheira S.A.", "Banco Cordilheira", "000010", "02"},
    {"Caixa Regional de Crédito S.A.", "Caixa Regional", "000013", nullptr},
    {"Aurora Arrendamento Mercantil S.A.", "Aurora Leasing", "000011", "03"},
    {"Financeira Ponte Alta S.A.", "Ponte Alta Financeira", nullptr, nullptr},
    {"Cooperativa de Crédito Vale Verde", "Coop Vale Verde", "000013", "04"},
    {"Banco Atlântico Sul S.A.", "Banco Atlântico Sul", "000010", nullptr},
    {"Arrendadora Planalto S.A.", "Planalto Leasing", "000012", "02"},
    {"Banco do Cerrado S.A.", "Banco do Cerrado", nullptr, "03"},
    {"Agência de Fomento Serra Dourada S.A.", "Fomento Serra Dourada", "000010", nullptr},
    {"Banco Ipê Amarelo S.A.", "Banco Ipê Amarelo", nullptr, nullptr},
    {"Crédito Fácil Sociedade de Crédito S.A.", "Crédito Fácil", "000013", nullptr},
    {"Leasing Monte Claro S.A.", "Monte Claro Leasing", "000011", nullptr},
    {"Banco Litoral Norte S.A.", "Banco Litoral Norte", nullptr, "02"},
    {"Financeira Rio Doce S.A.", "Financeira Rio Doce", "000014", nullptr},
    {"Banco Três Pontes S.A.", "Banco Três Pontes", nullptr, nullptr},
    {"Cooperativa de Crédito dos Comerciantes", "Coop Comerciantes", nullptr, "04"},
    {"Banco Campo Largo S.A.", "Banco Campo Largo", "000010", nullptr},
    {"Ouro Fino Arrendamento Mercantil S.A.", "Ouro Fino Leasing", "000011", "03"},
    {"Banco Estrela Guia S.A.", "Banco Estrela Guia", nullptr, nullptr},
    {"Companhia Hipotecária Jacarandá", "Hipotecária Jacarandá", nullptr, nullptr},
    {"Banco Pinheiral S.A.", "Banco Pinheiral", "000001", nullptr},
    {"Financeira Brisa do Mar S.A.", "Brisa do Mar Financeira", nullptr, nullptr},
    {"Banco Aroeira S.A.", "Banco Aroeira", nullptr, "01"},
    {"Sol Nascente Arrendamento Mercantil S.A.", "Sol Nascente Leasing", "000012", nullptr},
    {"Marcos Antônio Ribeiro", "Marcos Ribeiro", nullptr, "01"},
    {"Helena Duarte Campos", "Helena Campos", nullptr, nullptr},
    {"Ricardo Menezes Lobo", "Ricardo Lobo", "000013", nullptr},
    {"Beatriz Fontes Arantes", "Beatriz Arantes", nullptr, "04"},
    {"Banco Vale do Ocaso S.A.", "Banco Vale do Ocaso", "000010", nullptr},
}};

// Turns each kLenders entry into a row, deriving from its number whatever the entry does not hold:
// the code, the registration number, the person or company flag, the situation and the "S" or "N"
// of IDAGRUBOLFOR.
void suppliers(Transaction& tx) {
  const char* sql =
      "INSERT INTO FORNECEDOR (CDFORNECED, NRINSJURFORN, IDTPIJURFORN, NMRAZSOCFORN, NMFANTFORN,"
      " CDTPCTPAGAR, IDSITUCADA, IDAGRUBOLFOR, CDTPBAIXAPAG) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
  // Numbers start at 1 and the array at 0. The array's size is kSupplierCount, so raising that
  // constant without adding entries leaves null names at the end.
  for (int n = 1; n <= codes::kSupplierCount; ++n) {
    const Lender& l = kLenders[static_cast<std::size_t>(n - 1)];
    // Has to match the places of the private lenders in kLenders, since nothing in the entry
    // itself says that it is a person.
    bool person = n >= 26 && n <= 29;
    // One flag picks both the number and its "F" or "J", so the two agree. Every fourth supplier,
    // 4 to 28, gets "S" for IDAGRUBOLFOR, seven in all. A missing default is bound as null, not as
    // an empty text.
    tx.exec(sql, {codes::supplier(n), person ? cpfFromBase(cpfBase(n)) : cnpjFromBase(cnpjBase(n)),
                  person ? "F" : "J", l.corporate, l.trade,
                  l.accountType ? Param(l.accountType) : Param(),
                  n == codes::kInactiveSupplier ? "I" : "A", n % 4 == 0 ? "S" : "N",
                  l.writeOff ? Param(l.writeOff) : Param()});
  }
}

// Banks first, then the accounts that name them and a company, then the credit and debit types.
void banks(Transaction& tx) {
  // Each 9 in a picture takes one digit and the other characters are punctuation. The third value
  // is the account's picture, the fourth the agency's.
  const char* bco =
      "INSERT INTO BANCO (CDBANCO, NMBANCO, CDPICTCONT, CDPICTAGEN, CDBANCCNAB)"
      " VALUES (?, ?, ?, ?, ?)";
  tx.exec(bco, {"701", "Banco Horizonte S.A.", "99999-9", "9999-9", "701"});
  tx.exec(bco, {"702", "Banco Cordilheira S.A.", "999999-9", "9999", "702"});
  tx.exec(bco, {"703", "Banco Atlântico Sul S.A.", "99.999.999-9", "99999", "703"});
  tx.exec(bco, {"704", "Caixa Regional de Crédito S.A.", "9999999-9", "9999-9", Param()});

  // Raw numbers hold only the digits that the bank's picture places.
  const char* cc =
      "INSERT INTO CONTCORR (CDREDUCONT, CDEMPRESA, CDBANCO, CDAGENCIA, CDCONTCORR, DSCONTCORR,"
      " IDTIPOCCORR, CDCONTCTBL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  // Bank 701 has the pictures 99999-9 and 9999-9, so account 456789 reads 45678-9 and agency 12345
  // reads 1234-5. A new account needs as many digits as its bank's picture has nines: six here,
  // seven for 702, nine for 703 and eight for 704.
  tx.exec(cc, {"001", "01", "701", "12345", "456789", "Horizonte movimento", "C", "11102001"});
  // Codes and numbers are bound as text because leading zeros count: agency 0456 fills the four
  // places of its picture.
  tx.exec(cc, {"002", "01", "702", "0456", "1234567", "Cordilheira mov.", "C", "11102002"});
  tx.exec(cc, {"003", "01", "703", "00789", "123456789", "Atlântico aplicação", "A", "11103001"});
  tx.exec(cc, {"004", "02", "701", "54321", "987654", "Horizonte Curitiba", "C", "11102003"});
  tx.exec(cc, {"005", "02", "704", "33338", "55512340", "Caixa Regional", "C", Param()});
  tx.exec(cc, {"006", "03", "702", "0789", "7654321", "Cordilheira BH", "C", "11102004"});
  tx.exec(cc, {"007", "03", "703", "01010", "246813579", "Atlântico BH", "C", "11102005"});

  // Types 0001 and 0002 use the ledger accounts of account types 000010 and 000011. 0003 is not
  // booked and so has no ledger account.
  const char* cr =
      "INSERT INTO TPCREDBANC (CDTPCREDBANC, DSTPCREDBANC, CDCLASSFINA, CDHISTPADR, CDCONTCTBL,"
      " IDCTBLCRBANC) VALUES (?, ?, ?, ?, ?, ?)";
  tx.exec(cr, {"0001", "Crédito de empréstimo", "110001", "0101", "21201001", "S"});
  tx.exec(cr, {"0002", "Crédito de leasing", "110001", "0102", "21202001", "S"});
  tx.exec(cr, {"0003", "Transferência recebida", "110001", "0103", Param(), "N"});

  // `db` is the text of a statement, not a database. As with the credits, the type marked "N" is
  // the one without a ledger account.
  const char* db =
      "INSERT INTO TPDEBIBANC (CDTPDEBIBANC, DSTPDEBIBANC, CDCLASSFINA, CDHISTPADR, CDCONTCTBL,"
      " IDCTBLDBBANC) VALUES (?, ?, ?, ?, ?, ?)";
  tx.exec(db, {"0001", "Débito de IOF", "310002", "0201", "31301001", "S"});
  tx.exec(db, {"0002", "Tarifa bancária", "410001", "0202", "31301002", "S"});
  tx.exec(db, {"0003", "Débito de encargos", "310001", "0203", Param(), "N"});
}

// Parameters and dates that steer the other modules. The processing dates and the blocked range
// follow the calendar; the rest is fixed.
void parameters(Transaction& tx, const Calendar& cal) {
  tx.exec(
      "INSERT INTO GERAL_PAG (CDGERALPAG, IDUTIAUTDESP, QTDIAANTLANP, QTDIAAPOLANP,"
      " NRTAMNUMNFUTDFE) VALUES (?, ?, ?, ?, ?)",
      {"1", "N", 30, 60, Param()});

  // The pictures have to fit the codes loaded elsewhere: 9.9.9.99.999 takes the eight digits of a
  // ledger account, so 21201001 reads 2.1.2.01.001, and 999999 takes the six of a financial
  // classification.
  const char* pg =
      "INSERT INTO PARAMGERAL (CDPARGERAL, CDFILIAL, CDPICTPROD, CDPICTPRAT, CDPICTREFE,"
      " CDPICTCCTB, CDPICTCFIN, IDUTILDTPROC, IDUTCTRLACES, CDINDICEMF, CDIDIOMA, SGINDICE,"
      " NMINDICE, DSPROVNAME, IDUTLPROCPAG, IDUTLPROCREC, IDUTLPROCBCO, CDFILIPADRAO)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  // This row has no branch, while the next belongs to 0101. Besides the codes they differ in one
  // flag, IDUTLPROCREC, which is "N" for 0101.
  tx.exec(pg, {"0001", Param(), "999.999.999", "99.999", "999999", "9.9.9.99.999", "999999", "S",
               "S", "0001", "Português (Brasil)", "R$", "Real", "PAG160", "S", "S", "S", "0001"});
  tx.exec(pg, {"0002", "0101", "999.999.999", "99.999", "999999", "9.9.9.99.999", "999999", "S",
               "S", "0001", "Português (Brasil)", "R$", "Real", "PAG160", "S", "N", "S", "0101"});

  // The lagging date is counted back from the moved processing date, not moved by months. For an
  // anchor of 10/03/2027 it is 07/03/2027; cal(codes::laggingDate()) would give 11/03/2027, ahead
  // of the other branches.
  const char* dt = "INSERT INTO DTPROCFILIAL (CDFILIAL, DTPROCESSA) VALUES (?, ?)";
  for (const auto& b : codes::kBranches)
    tx.exec(dt, {b, b == "0003" ? cal.laggingDate() : cal.processingDate()});

  // "*" stands in the operator's place to cover them all. Both ends move by whole months, as the
  // periods do, so the block still stops where the open months begin: an anchor in 03/2027 takes
  // 31/10/2026 to 31/01/2027.
  tx.exec("INSERT INTO BLOQDTPROC (CDMODULO, CDOPERADOR, DTINIBLOQ, DTFINBLOQ) VALUES (?, ?, ?, ?)",
          {std::string(codes::kModulePag), "*", cal(day(2025, 1, 1)), cal(day(2026, 10, 31))});
}

// One row for each company and month of the six years: 3 * 6 * 12 = 216.
void periods(Transaction& tx, const Calendar& cal) {
  const char* sql =
      "INSERT INTO PERIODOCONTABIL (CDEMPRESA, NRANO, NRMES, IDSITUPERIODO) VALUES (?, ?, ?, ?)";
  for (const auto& company : codes::kCompanies) {
    for (int y = 2025; y <= 2030; ++y) {
      for (int m = 1; m <= 12; ++m) {
        // The state is decided on the month as written and only then is the month moved. With a
        // shift of 3, the first open month, 11/2026, is stored as 02/2027 and is still open;
        // testing the moved month would open periods meant to be closed.
        bool open = y > 2026 || (y == 2026 && m >= 11);
        // Leaves company 03 with 12/2026 as its first open month, one later than the others.
        if (company == "03" && y == 2026 && m == 11) open = false;
        auto [year, month] = cal.month(y, m);
        tx.exec(sql, {company, year, month, open ? "A" : "F"});
      }
    }
  }
}

// Fourteen months with three rows each, 42 in all. Company 03 gets none, and a missing row is not
// the same as a budget of zero.
void budgets(Transaction& tx, const Calendar& cal) {
  const char* sql =
      "INSERT INTO ORCAMENTO (CDEMPRESA, CDCLASSFINA, NRANO, NRMES, VRORCADO)"
      " VALUES (?, ?, ?, ?, ?)";
  for (int y = 2026; y <= 2027; ++y) {
    // The first year starts in November, the first month that is open in the periods; the second
    // runs whole.
    for (int m = (y == 2026 ? 11 : 1); m <= 12; ++m) {
      auto [year, month] = cal.month(y, m);
      tx.exec(sql, {"01", "210001", year, month, reais(500000)});
      tx.exec(sql, {"01", "210002", year, month, reais(100000)});
      // Kept far below company 01's 500.000,00 so that one large contract can go over it.
      tx.exec(sql, {"02", "210001", year, month, reais(20000)});
    }
  }
}

}  // namespace

namespace codes {

// The fixed point of the demo's dates: Calendar measures its shift from this day and compares
// written dates with it. It does not follow the anchor; code that needs the demo's actual date
// asks the Calendar.
wire::Date processingDate() {
  return day(2026, 12, 14);
}
// Three days before the processing date, the same distance that Calendar::laggingDate uses; change
// both together.
wire::Date laggingDate() {
  return day(2026, 12, 11);
}

// Pads to the full 21 places, so supplier(7) is twenty zeros and a 7. With equal lengths, the
// order as text is also the order by number.
std::string supplier(int n) {
  std::string s = std::to_string(n);
  return std::string(21 - s.size(), '0') + s;
}

}  // namespace codes

// The order follows the codes: companies and classes first, then the types that name classes, then
// the suppliers that name types, and so on, so each row finds what it refers to among these tables
// already loaded. Nothing is committed here; the rows last only if the caller commits.
void loadReference(Transaction& tx, const Calendar& cal) {
  companies(tx);
  classes(tx);
  simpleTables(tx);
  suppliers(tx);
  banks(tx);
  parameters(tx, cal);
  periods(tx, cal);
  budgets(tx, cal);
}

}  // namespace server::demo
