// Maintenance of stored contracts: the changed-by-other check, the bill checks, re-scheduling
// of an installment, deletion of the last installment, of one due date or of the whole
// document. Every check that guards a change runs again here, inside the writing transaction.

#include <algorithm>
#include <map>
#include <set>

#include "server/methods/common.hpp"
#include "server/methods/history.hpp"
#include "server/methods/packets.hpp"
#include "server/methods/save.hpp"
#include "wire/account_number.hpp"

namespace server::methods {
namespace {

using app::Access;
using app::RegisterMethod;

namespace msg {
// These texts are themselves the method's answer: a refusal is a normal reply given after the
// transaction is marked for rollback. Fault is thrown instead for calls that cannot be carried out
// as sent, such as an unknown deletion mode.
constexpr const char* kBaixada = "Operação bloqueada! Conta baixada não pode ser alterada.";
constexpr const char* kBolReal =
    "Operação bloqueada! Conta relacionada a um boleto real não pode ser alterada.";
constexpr const char* kAntecipada = "Operação bloqueada! Conta antecipada não pode ser alterada.";
constexpr const char* kCnab =
    "Conta de um boleto enviado ao banco (via CNAB) não pode ser alterada.";
constexpr const char* kAjusteAlheio =
    "Operação bloqueada! Boleto da parcela possui ajustes que não foram gerados pelo "
    "empréstimo.";
constexpr const char* kParcelada = "Operação bloqueada! Conta foi parcelada.";
constexpr const char* kSomaParcelas = "Soma das parcelas deve ser igual ao valor da conta.";
constexpr const char* kSomaAjustes =
    "Soma dos ajustes das parcelas deve ser igual ao ajuste da conta.";
constexpr const char* kParc1 = "Operação bloqueada! Número de parcelas deve ser superior a 1.";
constexpr const char* kVencInf = "Data de vencimento deve ser informada.";
constexpr const char* kVencEntr = "Data de emissão deve ser maior ou igual à data de entrada.";
constexpr const char* kValorInf = "Valor deve ser informado.";
constexpr const char* kMotivoInf = "Motivo de parcelamento deve ser informado.";
constexpr const char* kMotivoNc = "Motivo de parcelamento informado não cadastrado.";
constexpr const char* kBolRealDoc = "Conta relacionada a um boleto real não pode ser alterada";
constexpr const char* kContaBaixada = "Operação bloqueada! Conta do empréstimo já foi baixada.";
constexpr const char* kUltimoVen = "Operação bloqueada! Empréstimo possui apenas um vencimento.";
constexpr const char* kCntBaixada = "Operação bloqueada! Conta foi baixada.";
constexpr const char* kCntVrDif = "Operação bloqueada! Valor da conta foi alterado.";
constexpr const char* kCntPror = "Operação bloqueada!Conta foi prorrogada.";
}  // namespace msg

// One stored installment with its bill.
struct Installment {
  // The key parts stay text exactly as stored, because they go back into WHERE clauses. Compare
  // installments through number(), not through parcel.
  std::string branch, entry, due, parcel;
  std::string status, motive, anticipation, billBranch, bill, real, cnab, parcelled;
  std::string company, classFina, accountType, description, flowBranch, flow, docEntry;
  wire::Date date;
  // Whole cents, so sums can be compared exactly. The adjustment is not part of value: a bill's
  // final amount is the two added together.
  std::int64_t value = 0, adjustment = 0;
  // Bills created here start at "00", so a new installment counts as not sent and can still be
  // changed.
  bool sentToBank() const { return !cnab.empty() && cnab != "00" && cnab != "01"; }
  // Text that is no number gives -1, which sorts before every real installment.
  int number() const { return codeNumber(parcel).value_or(-1); }
};

// readInstallments takes these columns by position, so a new one belongs at the end of the list.
// The LEFT JOIN keeps installments that have no bill, and the final space separates the text from
// the WHERE that callers append.
const char* const kInstallmentSelect =
    "SELECT C.CDFILIAL, C.NRLANCTONF, C.NRSEQVENPAG, C.NRPARCELAPAG, C.IDSTATPAG, C.CDMOTIPARC, "
    "C.NRLANCANTECIPA, C.CDFILIBPAG, C.NRLANBOLPAG, B.IDBPAGREAL, B.IDSITUCNABP, C.IDPARCELADA, "
    "C.CDEMPRESA, C.CDCLASSFINA, C.CDTPCTPAGAR, C.DSCONTAPAG, C.CDFIMOVFLPAG, C.IDMOVFLUXO, "
    "C.NRLANCTBDOC, C.DTATUAVENPAG, C.VRATUAPAG, C.VRAJUSTE FROM CONTAPAGAR C "
    "LEFT JOIN BOLETOPAG B ON B.CDFILIBPAG = C.CDFILIBPAG AND B.NRLANBOLPAG = C.NRLANBOLPAG ";

// The indexes 0 to 21 follow the column order of kInstallmentSelect; a shift in one without the
// other would fill fields with their neighbours' values.
std::vector<Installment> readInstallments(const storage::Result& r) {
  std::vector<Installment> out;
  for (auto row : r) {
    Installment i;
    i.branch = row.text(0);
    i.entry = row.text(1);
    i.due = row.text(2);
    i.parcel = row.text(3);
    i.status = row.text(4);
    i.motive = row.text(5);
    // Trimmed because the checks below only ask whether it is empty; a value of blanks would
    // otherwise lock the installment as anticipated.
    i.anticipation = trim(row.text(6));
    i.billBranch = row.text(7);
    i.bill = row.text(8);
    i.real = row.text(9);
    i.cnab = row.text(10);
    i.parcelled = row.text(11);
    i.company = row.text(12);
    i.classFina = row.text(13);
    i.accountType = row.text(14);
    i.description = row.text(15);
    i.flowBranch = row.text(16);
    i.flow = row.text(17);
    i.docEntry = row.text(18);
    i.date = row.date(19);
    i.value = row.money(20);
    i.adjustment = row.money(21);
    out.push_back(std::move(i));
  }
  return out;
}

// The installments of a due date in the order of their numbers.
std::vector<Installment> dueDate(Transaction& tx, std::string_view branch, std::string_view entry,
                                 std::string_view due) {
  auto list = readInstallments(
      tx.query(std::string(kInstallmentSelect) +
                   "WHERE C.CDFILIAL = ? AND C.NRLANCTONF = ? AND C.NRSEQVENPAG = ?",
               {Param(branch), Param(entry), Param(due)}));
  // Sorted here by number since the column is text. Callers depend on the order: back() is taken
  // as the last installment and the element before it as the previous one.
  std::stable_sort(list.begin(), list.end(), [](const Installment& a, const Installment& b) {
    return a.number() < b.number();
  });
  return list;
}

// The installments of a document in the order of their due dates' numbers ("99" before "A0"
// whatever the database's collation), then of their own.
std::vector<Installment> documentInstallments(Transaction& tx, std::string_view branch,
                                              std::string_view entry) {
  auto list = readInstallments(
      tx.query(std::string(kInstallmentSelect) + "WHERE C.CDFILIAL = ? AND C.NRLANCTONF = ?",
               {Param(branch), Param(entry)}));
  // The pair compares the due date first and the installment second, so due "01" installment "003"
  // comes before due "02" installment "001". A due date that cannot be read as a number gets -1
  // and comes first.
  const auto key = [](const Installment& i) {
    return std::pair(wire::accountNumber(i.due).value_or(-1), i.number());
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const Installment& a, const Installment& b) { return key(a) < key(b); });
  return list;
}

// An installment by number, "2", "02" and "002" alike.
std::optional<Installment> findInstallment(Transaction& tx, std::string_view branch,
                                           std::string_view entry, std::string_view due,
                                           std::string_view parcel) {
  // When the argument is not a number, only an exact match of the trimmed text can find the row.
  // The result is a copy taken at this moment and does not follow later writes.
  auto n = codeNumber(parcel);
  for (auto& i : dueDate(tx, branch, entry, due))
    if (i.parcel == trim(parcel) || (n && i.number() == *n)) return i;
  return std::nullopt;
}

// Origin '4' is what setBill writes. Any other origin locks the bill for re-scheduling, since
// setBill computes the final amount from the value and the contract's own adjustment and would
// leave the other adjustments out.
bool foreignAdjustments(Transaction& tx, std::string_view billBranch, std::string_view bill) {
  return !tx.query(
                "SELECT 1 FROM AJUSTEBOLPAG WHERE CDFILIAL = ? AND NRLANBOLPAG = ? "
                "AND IDORIGAJBPAG <> '4'",
                {Param(billBranch), Param(bill)})
              .empty();
}

// Why an installment may not be changed, or "" when it may.
std::string lockedReason(Transaction& tx, const Installment& i) {
  // The first reason found is the one the operator sees, so the order is visible behaviour. The
  // adjustment check comes last because it is the only one that needs a query.
  if (i.real == "S") return msg::kBolReal;
  if (i.status != "A") return msg::kBaixada;
  if (!i.anticipation.empty()) return msg::kAntecipada;
  if (i.sentToBank()) return msg::kCnab;
  if (foreignAdjustments(tx, i.billBranch, i.bill)) return msg::kAjusteAlheio;
  return {};
}

// Only "V" counts as not real; "A", "B" and even an empty status are real.
bool isReal(std::string_view status) {
  return status != "V";
}

// The key of GetCntAlterada: what changed since the screen loaded the installment.
std::string changeKey(const std::optional<Installment>& stored, std::string_view status,
                      std::int64_t cents, wire::Date due) {
  // The order decides which key wins when several things changed: with both amount and date
  // different, the amount's key is returned. This test must stay first, as the lines after it
  // dereference the stored row.
  if (!stored) return "DOC_EXC";
  // Reported only when the screen did not know it yet. If the screen also sent "B" this is no
  // change, so callers that write still have to test the status themselves.
  if (stored->status == "B" && status != "B") return "CNTBAIXADA";
  if (isReal(stored->status) != isReal(status)) return "DOC_TP";
  // For example, the screen sends 100000 cents and 60000 are stored: CNT_PAR if the installment
  // was split by a re-scheduling, which sets IDPARCELADA to 'S', otherwise CNT_VRDIF.
  if (stored->value != cents) return stored->parcelled == "S" ? "CNT_PAR" : "CNT_VRDIF";
  if (stored->date.dayNumber() != due.dayNumber()) return "CNT_PROR";
  return {};
}

// GetCntAlterada answers the bare key, while a deletion answers this text. A key without a text
// here is returned as it is, so a new key in changeKey still reaches the operator as something.
std::string changeText(const std::string& key) {
  if (key == "DOC_EXC") return std::string(text::kDocExcluido);
  if (key == "CNTBAIXADA") return msg::kCntBaixada;
  if (key == "DOC_TP") return "Operação bloqueada! Tipo do documento foi alterado.";
  if (key == "CNT_PAR") return msg::kParcelada;
  if (key == "CNT_VRDIF") return msg::kCntVrDif;
  if (key == "CNT_PROR") return msg::kCntPror;
  return key;
}

// Companies of the stored documents that the rows of a packet argument name.
std::vector<std::string> packetDocuments(const Args& args, std::size_t i, Transaction& tx) {
  // The set leaves each company once, however many rows name the same document. Without a packet
  // the list is empty.
  std::set<std::string> out;
  if (auto p = argPacket(args, i))
    for (std::size_t r = 0; r < p->rows.size(); ++r) {
      RowReader row(*p, r);
      for (auto& c : documentKeyCompanies(tx, row.code("CDFILIAL"), row.code("NRLANCTONF")))
        out.insert(std::move(c));
    }
  return {out.begin(), out.end()};
}

const RegisterMethod getCntAlterada(method(
    "GetCntAlterada", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      // Arguments 0 to 3 name the installment; 4 to 6 are the status, amount and due date as the
      // screen loaded them. The installment number goes in untrimmed because findInstallment trims
      // it.
      auto stored = findInstallment(tx, trim(argText(args, 0)), trim(argText(args, 1)),
                                    trim(argText(args, 2)), argText(args, 3));
      return answer(
          changeKey(stored, trim(argText(args, 4)), toCents(argNumber(args, 5)), argDate(args, 6)));
    },
    {}, documentOf(0, 1)));

const RegisterMethod getVerificaAjBoleto(method(
    "GetVerificaAjBoleto", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      return answer(foreignAdjustments(tx, trim(argText(args, 0)), trim(argText(args, 1))));
    },
    {}, billOf(0, 1)));

// The first installment of a document that keeps it from being deleted, as "DDPP_KEY": its
// due date and installment (two characters each) and the screen's message key.
const RegisterMethod getVdContasDocumento(method(
    "GetVdContasDocumento", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      std::string branch = trim(argText(args, 0)), entry = trim(argText(args, 1));
      auto list = documentInstallments(tx, branch, entry);
      // With no installment to point at, the four places of the due date and installment are
      // filled with zeros.
      if (list.empty()) return answer("0000_DOC_EXC");
      for (const auto& i : list) {
        std::string key;
        // Only one key is reported per installment, and this order picks it. Of the statuses only
        // "B" blocks, so an installment that is not "A" does not by itself prevent the deletion.
        if (i.real == "S")
          key = "BOL_REAL";
        else if (i.status == "B")
          key = "CONTABAIXADA";
        else if (i.sentToBank())
          key = "BOL_CNAB";
        else if (!i.anticipation.empty())
          key = "Cont_Ant_NAlt";
        if (key.empty()) continue;
        // Takes the last two characters of what ajusta returns, which must therefore be at least
        // two long; otherwise the subtraction would wrap around and substr would throw.
        auto two = [](const std::string& s) {
          return ajusta(s, 2).substr(ajusta(s, 2).size() - 2);
        };
        return answer(two(i.due) + two(i.parcel) + "_" + key);
      }
      return answer("");
    },
    {}, documentOf(0, 1)));

const RegisterMethod getVeriBol(method(
    "GetVeri_Bol", Access::Read,
    [](const Args& args, const Operator&, Transaction& tx) {
      auto r = tx.query(
          "SELECT CDFILIAL, NRLANBOLREC FROM BOLETOREC WHERE CDREDUCONT = ? "
          "AND NRMOVICRED = ? ORDER BY CDFILIAL, NRLANBOLREC",
          {Param(trim(argText(args, 0))), Param(trim(argText(args, 1)))});
      return answer(packetOf(r, layout::receivables()));
    },
    {},
    [](const Args& args, Transaction& tx) {
      // The call names neither a branch nor a document, so the company comes from the bank account
      // in the first argument. An unknown account yields no company.
      std::vector<std::string> out;
      auto r = tx.query("SELECT CDEMPRESA FROM CONTCORR WHERE CDREDUCONT = ?",
                        {Param(trim(argText(args, 0)))});
      if (!r.empty()) out.push_back(r[0].text(0));
      return out;
    }));

// ----- bills --------------------------------------------------------------------------------

// Sets the loan adjustment of a bill to the amount (removing it at 0) and the bill's amounts.
void setBill(Transaction& tx, const std::string& billBranch, const std::string& bill,
             std::int64_t value, std::int64_t adjustment, wire::Date due,
             const std::string& adjustmentType) {
  // The lowest sequence number comes first, and that row is the one kept when there are several.
  auto adj = tx.query(
      "SELECT NRSEQAJUSTE FROM AJUSTEBOLPAG WHERE CDFILIAL = ? AND NRLANBOLPAG = ? "
      "AND IDORIGAJBPAG = '4' ORDER BY NRSEQAJUSTE",
      {Param(billBranch), Param(bill)});
  // Every adjustment of origin '4' goes, and no adjustment type is needed in this case.
  if (adjustment == 0) {
    tx.exec(
        "DELETE FROM AJUSTEBOLPAG WHERE CDFILIAL = ? AND NRLANBOLPAG = ? AND IDORIGAJBPAG = '4'",
        {Param(billBranch), Param(bill)});
  } else if (adj.empty()) {
    // The type matters only when a row is created; an existing adjustment keeps the type it has.
    // Throwing here abandons the whole call, including what was already written.
    if (trim(adjustmentType).empty())
      throw Fault("Tipo de ajuste de conta a pagar deve ser informado.");
    // The sequence is shared by all origins, so the maximum is taken without the '4' filter: with
    // foreign adjustments 1 and 2 the new one is 3, and on a bill with none it is 1.
    auto next = tx.query(
        "SELECT COALESCE(MAX(NRSEQAJUSTE), 0) + 1 FROM AJUSTEBOLPAG "
        "WHERE CDFILIAL = ? AND NRLANBOLPAG = ?",
        {Param(billBranch), Param(bill)});
    tx.exec(
        "INSERT INTO AJUSTEBOLPAG (CDFILIAL, NRLANBOLPAG, NRSEQAJUSTE, CDAJUCTPAG, VRAJBOLPAG, "
        "IDORIGAJBPAG) VALUES (?, ?, ?, ?, ?, '4')",
        {Param(billBranch), Param(bill), Param(next[0].integer(0)), Param(adjustmentType),
         Param(Money{adjustment})});
  } else {
    tx.exec(
        "UPDATE AJUSTEBOLPAG SET VRAJBOLPAG = ? WHERE CDFILIAL = ? AND NRLANBOLPAG = ? "
        "AND NRSEQAJUSTE = ?",
        {Param(Money{adjustment}), Param(billBranch), Param(bill), Param(adj[0].integer(0))});
    // Leaves a single contract adjustment per bill. With rows 2 and 4 stored, 2 has just received
    // the full amount and 4 is removed, since keeping it would count part of the adjustment twice.
    tx.exec(
        "DELETE FROM AJUSTEBOLPAG WHERE CDFILIAL = ? AND NRLANBOLPAG = ? AND IDORIGAJBPAG = '4' "
        "AND NRSEQAJUSTE <> ?",
        {Param(billBranch), Param(bill), Param(adj[0].integer(0))});
  }
  // Rewritten in every case, also when the adjustment was removed. A value of 50000 with an
  // adjustment of 1500 gives a final amount of 51500.
  tx.exec(
      "UPDATE BOLETOPAG SET VRBOLETO = ?, VRFINALBPAG = ?, DTVENCBPAG = ? "
      "WHERE CDFILIBPAG = ? AND NRLANBOLPAG = ?",
      {Param(Money{value}), Param(Money{value + adjustment}), Param(due), Param(billBranch),
       Param(bill)});
}

// An installment without a bill is accepted and nothing happens. Callers delete the account row
// first, as it refers to the bill, and the bill's adjustments go before the bill for the same
// reason.
void deleteBill(Transaction& tx, const std::string& billBranch, const std::string& bill) {
  if (bill.empty()) return;
  tx.exec("DELETE FROM AJUSTEBOLPAG WHERE CDFILIAL = ? AND NRLANBOLPAG = ?",
          {Param(billBranch), Param(bill)});
  tx.exec("DELETE FROM BOLETOPAG WHERE CDFILIBPAG = ? AND NRLANBOLPAG = ?",
          {Param(billBranch), Param(bill)});
}

// Gives empty text when no contract matches. That is harmless to setBill unless it has to insert a
// new adjustment, where it is refused.
std::string contractAdjustmentType(Transaction& tx, const std::string& branch,
                                   const std::string& entry) {
  auto r = tx.query("SELECT CDAJUCTPAG FROM EMPRESTIMO WHERE CDFILIPROC = ? AND NRLANCTONF = ?",
                    {Param(branch), Param(entry)});
  return r.empty() ? std::string() : r[0].text(0);
}

// ----- re-scheduling ------------------------------------------------------------------------

struct NewRow {
  // One element per row of the packet: the single stored installment, which is updated, and the
  // others, which are inserted.
  int number = 0;
  wire::Date date;
  std::int64_t value = 0, adjustment = 0;
  std::string motive;
  bool stored = false;
};

// The refusal of a stored document's write for the operator: the processing date of the
// contract's own branch blocked, or (`including`) the operator barred from including; "" when
// the write may go on.
std::string workRefusal(Transaction& tx, const Operator& op, const ContractKey& c,
                        std::string_view action = {}, std::string_view kind = {}) {
  // Without an action only the date is checked. When both would refuse, the operator's permission
  // is reported first.
  if (!action.empty())
    if (auto t = includeBlocked(tx, op, action, kind)) return *t;
  if (auto t = dateBlocked(tx, op, processingDate(tx, c.branch))) return *t;
  return {};
}

// Works in three stages: find the one stored installment among the rows, check all rows against it
// and the database, then write. The budget check follows the writes, so a refusal there depends on
// the rollback to undo them.
wire::Reply setParcelamento(const Args& args, const Operator& op, Transaction& tx) {
  // A refusal returns normally, so without setRollbackOnly whatever was written before it would be
  // kept.
  auto fail = [&](const std::string& t) {
    tx.setRollbackOnly();
    return answer(t);
  };
  auto packet = argPacket(args, 3);
  if (!packet) return fail(msg::kParc1);
  // The installment being re-scheduled is the one row the server already holds.
  std::optional<Installment> last;
  std::vector<NewRow> rows;
  for (std::size_t i = 0; i < packet->rows.size(); ++i) {
    RowReader r(*packet, i);
    NewRow n;
    n.date = r.date("DTATUAVENPAG");
    n.value = r.cents("VRATUAPAG");
    n.adjustment = r.cents("VRAJUSTE");
    n.motive = r.code("CDMOTIPARC");
    auto num = codeNumber(r.text("NRPARCELAPAG"));
    if (!num) return fail("Número de parcela inválido.");
    n.number = *num;
    // A filled document number marks the row as stored. A second such row means the due date
    // already has several installments, and only one can be re-scheduled at a time.
    if (!r.code("NRLANCTONF").empty()) {
      if (last) return fail(msg::kParcelada);
      last = findInstallment(tx, r.code("CDFILIAL"), r.code("NRLANCTONF"), r.code("NRSEQVENPAG"),
                             r.text("NRPARCELAPAG"));
      if (!last) return fail(std::string(text::kDocExcluido));
      n.stored = true;
    }
    rows.push_back(std::move(n));
  }
  if (!last) return fail(std::string(text::kDocExcluido));
  // The sequence argument must agree with the document in the packet, because the history reads
  // the contract through the arguments and would otherwise describe a different one from the
  // contract changed here.
  auto contract = findContractByDocument(tx, last->branch, last->entry);
  if (!contract || contract->sequence != trim(argText(args, 1)))
    return fail(std::string(text::kDocExcluido));
  // Checked as an inclusion of status "A", since every row but the stored one becomes a new open
  // installment.
  if (auto why = workRefusal(tx, op, *contract, "Incluir", "A"); !why.empty()) return fail(why);
  if (rows.size() < 2) return fail(msg::kParc1);

  // Read again from the database because someone may have split the due date after the screen
  // loaded it. Only its last installment qualifies: new numbers follow it and would clash with
  // later ones.
  auto siblings = dueDate(tx, last->branch, last->entry, last->due);
  if (siblings.empty() || siblings.back().parcel != last->parcel) return fail(msg::kParcelada);
  if (auto why = lockedReason(tx, *last); !why.empty()) return fail(why);

  auto entryDate =
      tx.query("SELECT DTENTRSAID FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?",
               {Param(last->branch), Param(last->entry)})[0]
          .date(0);
  // Splitting 100000 with an adjustment of 3000 into 60000 with 1000 and 40000 with 2000 passes
  // both sums. There is no tolerance: 60000 and 39999 are refused.
  std::int64_t values = 0, adjustments = 0;
  std::set<int> numbers;
  for (const auto& n : rows) {
    if (n.date.empty()) return fail(msg::kVencInf);
    if (n.date < entryDate) return fail(msg::kVencEntr);
    if (n.value <= 0) return fail(msg::kValorInf);
    if (n.adjustment < 0) return fail(msg::kSomaAjustes);
    if (n.motive.empty()) return fail(msg::kMotivoInf);
    if (tx.query("SELECT 1 FROM MOTIVOPARC WHERE CDMOTIPARC = ?", {Param(ajusta(n.motive, 2))})
            .empty())
      return fail(msg::kMotivoNc);
    // If the last installment is 2, new rows may be 3 and 4 but not 2 or lower. Gaps are accepted;
    // the set below only makes sure that no number comes twice, which would break the key of
    // CONTAPAGAR.
    if (!n.stored && n.number <= last->number()) return fail("Número de parcela inválido.");
    if (!numbers.insert(n.number).second) return fail("Número de parcela inválido.");
    values += n.value;
    adjustments += n.adjustment;
  }
  if (values != last->value) return fail(msg::kSomaParcelas);
  if (adjustments != last->adjustment) return fail(msg::kSomaAjustes);

  std::string adjustmentType = contractAdjustmentType(tx, last->branch, last->entry);
  for (const auto& n : rows) {
    if (n.stored) {
      // The stored installment keeps its number and its original date and amount; only the current
      // ones change. IDPARCELADA 'S' is what later lets changeKey tell a split from another change
      // of value.
      tx.exec(
          "UPDATE CONTAPAGAR SET DTATUAVENPAG = ?, DTMOVFLUXO = ?, VRATUAPAG = ?, "
          "VRAJUSTE = ?, CDMOTIPARC = ?, IDPARCELADA = 'S' WHERE CDFILIAL = ? AND "
          "NRLANCTONF = ? AND NRSEQVENPAG = ? AND NRPARCELAPAG = ?",
          {Param(n.date), Param(n.date), Param(Money{n.value}), Param(Money{n.adjustment}),
           Param(ajusta(n.motive, 2)), Param(last->branch), Param(last->entry), Param(last->due),
           Param(last->parcel)});
      if (!last->bill.empty())
        setBill(tx, last->billBranch, last->bill, n.value, n.adjustment, n.date, adjustmentType);
      continue;
    }
    // Each new installment gets a bill of its own, numbered by the branch's "BOL" counter and
    // filled to ten digits. It belongs to the document's branch, which can differ from the branch
    // of the old bill.
    std::string bill = zeroFill(nextNumber(tx, "BOL", last->branch), 10);
    auto supplier =
        tx.query("SELECT CDFORNECED FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?",
                 {Param(last->branch), Param(last->entry)})[0]
            .text(0);
    // The new bill inherits this type from the bill being split, and stays null when there is no
    // such bill or it has none.
    auto writeOff =
        tx.query("SELECT CDTPBAIXAPAG FROM BOLETOPAG WHERE CDFILIBPAG = ? AND NRLANBOLPAG = ?",
                 {Param(last->billBranch), Param(last->bill)});
    // Inserted with zero amounts because setBill, called next, is the one place that sets a bill's
    // amounts together with its adjustment. The bill has to exist before the account row that
    // refers to it.
    tx.exec(
        "INSERT INTO BOLETOPAG (CDFILIBPAG, NRLANBOLPAG, CDEMPRESA, CDFORNECED, DTVENCBPAG, "
        "VRBOLETO, VRFINALBPAG, IDBPAGREAL, IDSITUCNABP, CDTPBAIXAPAG) "
        "VALUES (?, ?, ?, ?, ?, 0, 0, 'N', '00', ?)",
        {Param(last->branch), Param(bill), Param(last->company), Param(supplier), Param(n.date),
         writeOff.empty() || writeOff[0].isNull(0) ? Param() : Param(writeOff[0].text(0))});
    setBill(tx, last->branch, bill, n.value, n.adjustment, n.date, adjustmentType);
    // The due date's number stays the same and only the installment number is new. Original and
    // current date and amount start equal, and the accounting entry is shared with the installment
    // that was split.
    tx.exec(
        "INSERT INTO CONTAPAGAR (CDFILIAL, NRLANCTONF, NRSEQVENPAG, NRPARCELAPAG, CDEMPRESA, "
        "DTORIGVENPAG, DTATUAVENPAG, VRORIGPAG, VRATUAPAG, VRAJUSTE, IDSTATPAG, DSCONTAPAG, "
        "CDMOTIPARC, CDCLASSFINA, CDTPCTPAGAR, DTMOVFLUXO, IDMOVFLUXO, CDFIMOVFLPAG, "
        "CDFILIBPAG, NRLANBOLPAG, NRLANCTBDOC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'A', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Param(last->branch),
         Param(last->entry),
         Param(last->due),
         Param(zeroFill(n.number, 3)),
         Param(last->company),
         Param(n.date),
         Param(n.date),
         Param(Money{n.value}),
         Param(Money{n.value}),
         Param(Money{n.adjustment}),
         Param(last->description),
         Param(ajusta(n.motive, 2)),
         Param(last->classFina),
         Param(last->accountType),
         Param(n.date),
         Param(last->flow),
         Param(last->flowBranch),
         Param(last->branch),
         Param(bill),
         last->docEntry.empty() ? Param() : Param(last->docEntry)});
  }
  // Moving amounts between months may take one over its budget: "ORCFIN_" and the installment.
  std::vector<std::pair<wire::Date, std::int64_t>> months;
  // The amounts are passed as 0 because the new ones are already stored by this transaction;
  // passing them again would count them twice.
  for (const auto& n : rows) months.emplace_back(n.date, 0);
  // The result is a position in months, which was filled in the order of rows, so it also indexes
  // rows. A negative result means no month is over.
  int over = budgetExceeded(tx, last->company, last->classFina, months);
  // Installment 3 gives "ORCFIN_03". Everything written above is rolled back by this answer.
  if (over >= 0) return fail("ORCFIN_" + zeroFill(rows[over].number, 2));
  return answer("");
}

const RegisterMethod setParcelamentoMethod(withPackets(
    method("SetParcelamento", Access::Write,
           history::recorded("SetParcelamento",
                             {history::fixed("Reparcelamento da última parcela"),
                              history::byContractArgs(0, 1),
                              {},
                              {}},
                             [](const Args& args, const Operator& op, Transaction& tx) {
                               return setParcelamento(args, op, tx);
                             }),
           {},
           [](const Args& args, Transaction& tx) {
             // The packet and the arguments name their contracts independently, so the companies
             // of both are collected for the access check.
             auto out = packetDocuments(args, 3, tx);
             if (auto c = findContract(tx, trim(argText(args, 0)), trim(argText(args, 1))))
               out.push_back(c->company);
             return out;
           }),
    {{3, &layout::installments()}}));

// ----- deletions ----------------------------------------------------------------------------

// The last installment of a due date goes; the one before it takes back its amounts.
wire::Reply setExcluiUltParcela(const Args& args, const Operator& op, Transaction& tx) {
  // The screen gets a key with the prefix "ERRO_". The one exception is a refusal by workRefusal,
  // which is already a full text and is sent without it.
  auto fail = [&](const std::string& key) {
    tx.setRollbackOnly();
    return answer("ERRO_" + key);
  };
  auto packet = argPacket(args, 0);
  std::optional<std::size_t> sentLast;
  std::string branch, entry, due;
  if (packet)
    for (std::size_t i = 0; i < packet->rows.size(); ++i) {
      RowReader r(*packet, i);
      if (r.code("NRLANCTONF").empty()) continue;
      branch = r.code("CDFILIAL");
      entry = r.code("NRLANCTONF");
      due = r.code("NRSEQVENPAG");
      // Keeps the row with the highest number whatever the packet's order: 001, 003, 002 picks
      // 003. A number that cannot be read is an empty optional and compares lower than any real
      // one.
      if (!sentLast || codeNumber(r.text("NRPARCELAPAG")) >
                           codeNumber(RowReader(*packet, *sentLast).text("NRPARCELAPAG")))
        sentLast = i;
    }
  if (!sentLast) return fail("DOC_EXC");
  auto contract = findContractByDocument(tx, branch, entry);
  if (!contract) return fail("DOC_EXC");
  if (auto why = workRefusal(tx, op, *contract); !why.empty()) {
    tx.setRollbackOnly();
    return answer(why);
  }
  auto list = dueDate(tx, branch, entry, due);
  if (list.empty()) return fail("DOC_EXC");
  // With a single installment there is none left to take back the amounts, so removing it would
  // mean removing the due date, which is the work of SetExcluir.
  if (list.size() < 2) return fail("ULTIMOVEN");
  const Installment& last = list.back();
  const Installment& prev = list[list.size() - 2];
  RowReader sent(*packet, *sentLast);
  // The installment the operator saw as last must still be the last one, with the same amount.
  // Otherwise the deletion would hit an installment the screen never showed.
  if (codeNumber(sent.text("NRPARCELAPAG")) != last.number()) return fail("CNT_PAR");
  if (sent.cents("VRATUAPAG") != last.value) return fail("CNT_VRDIF");
  // The previous installment is checked as strictly as the last one, because its amount and its
  // bill are changed too.
  for (const Installment* i : {&last, &prev}) {
    if (i->status != "A") return fail("CNTBAIXADA");
    if (i->real == "S") return fail("Cont_BReal_NAlt");
    if (!i->anticipation.empty()) return fail("Cont_Ant_NAlt");
    if (i->sentToBank()) return fail("BOL_CNAB");
  }
  // The caller may choose the adjustment type; when it is left blank, the contract's own is used.
  std::string adjustmentType = trim(argText(args, 1));
  if (adjustmentType.empty())
    adjustmentType = contractAdjustmentType(tx, branch, entry);
  else
    adjustmentType = ajusta(adjustmentType, 4);
  tx.exec(
      "DELETE FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? AND NRSEQVENPAG = ? "
      "AND NRPARCELAPAG = ?",
      {Param(last.branch), Param(last.entry), Param(last.due), Param(last.parcel)});
  deleteBill(tx, last.billBranch, last.bill);
  // Reverses a split: 60000 with 1000 and 40000 with 2000 become 100000 with 3000 again, so the
  // due date's totals do not change. The remaining installment keeps its own date.
  std::int64_t value = prev.value + last.value, adjustment = prev.adjustment + last.adjustment;
  tx.exec(
      "UPDATE CONTAPAGAR SET VRATUAPAG = ?, VRAJUSTE = ? WHERE CDFILIAL = ? AND "
      "NRLANCTONF = ? AND NRSEQVENPAG = ? AND NRPARCELAPAG = ?",
      {Param(Money{value}), Param(Money{adjustment}), Param(prev.branch), Param(prev.entry),
       Param(prev.due), Param(prev.parcel)});
  if (!prev.bill.empty())
    setBill(tx, prev.billBranch, prev.bill, value, adjustment, prev.date, adjustmentType);
  return answer("");
}

// No separate lookup after the write is given, so the history compares with the contract that the
// packet named beforehand.
const RegisterMethod setExcluiUltParcelaMethod(withPackets(
    method("SetExcluiUltParcela", Access::Write,
           history::recorded(
               "SetExcluiUltParcela",
               {history::fixed("Exclusão da última parcela"), history::byDocumentArg(0), {}, {}},
               [](const Args& args, const Operator& op, Transaction& tx) {
                 return setExcluiUltParcela(args, op, tx);
               }),
           {}, [](const Args& args, Transaction& tx) { return packetDocuments(args, 0, tx); }),
    {{0, &layout::installments()}}));

struct StoredMovement {
  std::string number, bank, entry, reconciled;
};

// The table and column names are joined into the SQL because identifiers cannot be parameters;
// pass literals only, as deleteDocument does. The LEFT JOIN still finds a movement whose bank row
// is absent.
std::optional<StoredMovement> storedMovement(Transaction& tx, const char* table, const char* number,
                                             const ContractKey& c) {
  auto r = tx.query(std::string("SELECT M.") + number +
                        ", M.NRMOVBANC, M.LANCCONT, B.IDCONCILIADO FROM " + table +
                        " M LEFT JOIN MOVBANCO B ON B.NRMOVBANC = M.NRMOVBANC "
                        "WHERE M.CDFILIPROC = ? AND M.NRSEQUENCIALEMP = ?",
                    {Param(c.branch), Param(c.sequence)});
  if (r.empty()) return std::nullopt;
  return StoredMovement{r[0].text(0), r[0].text(1), r[0].text(2), r[0].text(3)};
}

// An empty entry number, or one with no rows, is not in a closed period. The minimum makes the
// earliest date decide: rows in February and March count as closed once February is. MIN returns a
// row even when nothing matches, hence the null test.
bool entryInClosedPeriod(Transaction& tx, const std::string& company, const std::string& entry) {
  if (entry.empty()) return false;
  auto r = tx.query("SELECT MIN(DTLANCTB) FROM LANCCONTABIL WHERE NRLANCTB = ?", {Param(entry)});
  return !r.empty() && !r[0].isNull(0) && !periodOpen(tx, company, r[0].date(0));
}

// All checks come before the first DELETE. The key is an array of branch and document; any other
// shape is a Fault and not a refusal, as no document can be looked up from it.
wire::Reply deleteDocument(const Args& args, const Operator& op, Transaction& tx) {
  auto fail = [&](const std::string& t) {
    tx.setRollbackOnly();
    return answer(t);
  };
  const auto& key = arg(args, 1);
  if (!key.isArray() || key.array().size() < 2 || !key.array()[0].isValue() ||
      !key.array()[1].isValue())
    throw Fault("Chave do documento inválida.");
  std::string branch = trim(valueText(key.array()[0].value()));
  std::string entry = trim(valueText(key.array()[1].value()));
  auto c = findContractByDocument(tx, branch, entry);
  if (!c) return fail(std::string(text::kDocExcluido));
  needBudgetTurn(tx, *c);
  if (auto why = workRefusal(tx, op, *c); !why.empty()) return fail(why);
  auto list = documentInstallments(tx, branch, entry);
  for (const auto& i : list) {
    if (i.status == "B") return fail(msg::kContaBaixada);
    if (i.real == "S") return fail(msg::kBolRealDoc);
    if (i.sentToBank()) return fail(msg::kCnab);
  }
  auto credit = storedMovement(tx, "CREDITOEMP", "NRMOVICRED", *c);
  auto debit = storedMovement(tx, "DEBITOEMP", "NRMOVIDEBI", *c);
  // Receivable bills point to the credit by its number, so they would be left without their
  // movement if it were deleted.
  if (credit &&
      !tx.query("SELECT 1 FROM BOLETOREC WHERE NRMOVICRED = ?", {Param(credit->number)}).empty())
    return fail(
        "Exclusão não permitida! O crédito do empréstimo possui boletos a receber "
        "vinculados.");
  // A bank movement already reconciled may not disappear, be it the credit's or the debit's. The
  // answer here is a key, unlike the texts around it.
  if ((credit && credit->reconciled == "S") || (debit && debit->reconciled == "S"))
    return fail("Excl_Nao_Permitida");
  // The first installment speaks for all, since installments created by re-scheduling copy its
  // entry number.
  std::string docEntry = list.empty() ? std::string() : list.front().docEntry;
  if (entryInClosedPeriod(tx, c->company, docEntry)) return fail(std::string(text::kForaPeriodo));
  if (credit && entryInClosedPeriod(tx, c->company, credit->entry))
    return fail(std::string(text::kForaPeriodoCred));
  if (debit && entryInClosedPeriod(tx, c->company, debit->entry))
    return fail(std::string(text::kForaPeriodoDeb));

  // Up to three accounting entries go: the document's, the credit's and the debit's. An absent
  // movement contributes empty text, which is skipped.
  for (const auto& e : {docEntry, credit ? credit->entry : "", debit ? debit->entry : ""})
    if (!e.empty()) tx.exec("DELETE FROM LANCCONTABIL WHERE NRLANCTB = ?", {Param(e)});
  // Rows that refer to others go first: accounts before bills, movements before their bank rows,
  // the contract before its document. The bill keys come from the list read earlier, as the
  // accounts that held them are gone by then.
  tx.exec("DELETE FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?",
          {Param(branch), Param(entry)});
  for (const auto& i : list) deleteBill(tx, i.billBranch, i.bill);
  if (credit) {
    tx.exec("DELETE FROM CREDITOEMP WHERE NRMOVICRED = ?", {Param(credit->number)});
    tx.exec("DELETE FROM MOVBANCO WHERE NRMOVBANC = ?", {Param(credit->bank)});
  }
  if (debit) {
    tx.exec("DELETE FROM DEBITOEMP WHERE NRMOVIDEBI = ?", {Param(debit->number)});
    tx.exec("DELETE FROM MOVBANCO WHERE NRMOVBANC = ?", {Param(debit->bank)});
  }
  tx.exec("DELETE FROM EMPRESTIMO WHERE CDFILIPROC = ? AND NRSEQUENCIALEMP = ?",
          {Param(c->branch), Param(c->sequence)});
  tx.exec("DELETE FROM DOCUMENTOPAG WHERE CDFILIAL = ? AND NRLANCTONF = ?",
          {Param(branch), Param(entry)});
  return answer("");
}

// One due date (one account row of the screen) goes, named by the accounts' change packet.
wire::Reply deleteDueDate(const Args& args, const Operator& op, Transaction& tx) {
  auto fail = [&](const std::string& t) {
    tx.setRollbackOnly();
    return answer(t);
  };
  auto delta = argPacket(args, 1);
  if (!delta) throw Fault("Pacote de alterações das contas deve ser informado.");
  int removed = 0;
  for (std::size_t r = 0; r < delta->rows.size(); ++r) {
    // In a change packet only the deleted rows count and the rest are passed over. A packet that
    // is not a delta has no such states, so each of its rows is taken as a deletion.
    if (delta->isDelta() && delta->states[r] != wire::RowState::Deleted) continue;
    RowReader row(*delta, r);
    std::string branch = row.code("CDFILIAL"), entry = row.code("NRLANCTONF");
    auto stored =
        findInstallment(tx, branch, entry, row.code("NRSEQVENPAG"), row.text("NRPARCELAPAG"));
    auto key =
        changeKey(stored, row.code("IDSTATPAG"), row.cents("VRATUAPAG"), row.date("DTATUAVENPAG"));
    // An empty key also proves that the installment was found, since a missing one gives DOC_EXC.
    // The uses of stored below rest on this.
    if (!key.empty()) return fail(changeText(key));
    if (auto c = findContractByDocument(tx, branch, entry)) {
      needBudgetTurn(tx, *c);
      // The permission is checked for the stored status and not the one sent, although the two
      // have been compared just before.
      if (auto why = workRefusal(tx, op, *c, "Excluir", stored->status); !why.empty())
        return fail(why);
    }
    if (stored->status == "B") return fail(msg::kCntBaixada);
    if (stored->real == "S") return fail(msg::kBolRealDoc);
    if (!stored->anticipation.empty()) return fail(msg::kAntecipada);
    if (stored->sentToBank()) return fail(msg::kCnab);
    // Counted anew for each row, so deletions made earlier in the loop are seen. Asking to delete
    // both of two installments removes the first, is refused at the second, and the rollback
    // brings the first back.
    if (documentInstallments(tx, branch, entry).size() < 2) return fail(msg::kUltimoVen);
    tx.exec(
        "DELETE FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? AND NRSEQVENPAG = ? "
        "AND NRPARCELAPAG = ?",
        {Param(stored->branch), Param(stored->entry), Param(stored->due), Param(stored->parcel)});
    deleteBill(tx, stored->billBranch, stored->bill);
    // The document's total drops by the value alone; the adjustment is not part of it.
    tx.exec(
        "UPDATE DOCUMENTOPAG SET VRNOTAFISC = VRNOTAFISC - ? WHERE CDFILIAL = ? AND NRLANCTONF = ?",
        {Param(Money{stored->value}), Param(branch), Param(entry)});
    ++removed;
  }
  // A packet with only unchanged or edited rows ends here, so the caller is not told of a success
  // when nothing was deleted.
  if (removed == 0) throw Fault("Nenhum vencimento excluído foi informado.");
  return answer("");
}

const RegisterMethod setExcluir(
    withPackets(method("SetExcluir", Access::Write,
                       history::recorded("SetExcluir",
                                         {[](const Args& args) {
                                            // The history shows which of the two deletions was
                                            // asked for. Any mode but "D" gets the second text,
                                            // yet a mode that is neither "D" nor "V" throws in the
                                            // handler.
                                            return std::string(trim(argText(args, 0)) == "D"
                                                                   ? "Exclusão do documento"
                                                                   : "Exclusão de vencimento");
                                          },
                                          history::byDocumentArg(1),
                                          {},
                                          {}},
                                         [](const Args& args, const Operator& op, Transaction& tx) {
                                           std::string mode = trim(argText(args, 0));
                                           // The mode also settles the form of the second
                                           // argument: "D" expects the array of branch and
                                           // document, "V" a packet of accounts.
                                           if (mode == "D") return deleteDocument(args, op, tx);
                                           if (mode == "V") return deleteDueDate(args, op, tx);
                                           throw Fault("Modo de exclusão inválido.");
                                         }),
                       {companyArg(5)},
                       [](const Args& args, Transaction& tx) {
                         std::vector<std::string> out;
                         const auto& key = arg(args, 1);
                         // The same argument comes in two forms, so the companies are found by its
                         // shape and not by the mode. Anything else gives an empty list here and
                         // is refused by the handler with a Fault.
                         if (key.isArray() && key.array().size() >= 2 && key.array()[0].isValue() &&
                             key.array()[1].isValue()) {
                           out = documentKeyCompanies(tx, trim(valueText(key.array()[0].value())),
                                                      trim(valueText(key.array()[1].value())));
                         } else if (key.isPacket()) {
                           out = packetDocuments(args, 1, tx);
                         }
                         return out;
                       }),
                {{1, &layout::accounts()}, {1, &layout::installments()}}));

}  // namespace
}  // namespace server::methods
