/*
 * Turns a ContractSpec into the nine arguments of GeraContas without touching the database.
 * schedule divides the loan into accounts, and saveArgs writes these, the header and the bank
 * movements into packets whose fields come from the shared layouts. Amounts are kept as whole
 * cents and become reais only when written to a packet. Rounding differences go to the last
 * account, so the parts add up to the contract's total.
 */
#include "server/demo/contracts_builder.hpp"

#include <cmath>

#include "server/methods/layouts.hpp"
#include "wire/account_number.hpp"

namespace server::demo {
namespace {

namespace layout = server::methods::layout;

// Round half away from zero to cents.
std::int64_t cents(double reais) {
  // The small extra term makes up for binary fractions: 1.005 * 100 falls just below 100.5 and
  // would round to 100, but with it gives 101.
  double c = reais * 100.0;
  return static_cast<std::int64_t>(c < 0 ? std::ceil(c - 0.5 - 1e-9) : std::floor(c + 0.5 + 1e-9));
}
double reais(std::int64_t c) {
  return static_cast<double>(c) / 100.0;
}

// A number wider than the width is kept whole: 100 at width 2 stays "100".
std::string zeroFill(int n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

wire::Packet packet(const layout::Fields& fields) {
  wire::Packet p;
  p.fields = fields;
  return p;
}

void set(wire::Packet& p, wire::Row& row, const char* field, wire::Value v) {
  // A field the layout lacks is skipped without an error, so a mistyped name shows only as a blank
  // value.
  int i = p.fieldIndex(field);
  if (i >= 0) row[i] = std::move(v);
}

wire::Row blank(const wire::Packet& p) {
  return wire::Row(p.fields.size());
}

}  // namespace

// Needs at least one installment: the shares are divided by n, and saveArgs reads the first
// account's date.
std::vector<Account> schedule(const ContractSpec& s) {
  std::vector<Account> out;
  const int n = s.installments;
  const double v = reais(s.total), r = s.rate / 100.0;
  const std::int64_t p = cents(v / n);
  wire::Date first = s.firstDue.empty() ? s.contractDate.addMonths(1) : s.firstDue;
  std::int64_t sumP = 0, sumJ = 0;
  const std::int64_t j = cents(reais(s.interest) / n);
  const double f = std::pow(1.0 + r, n);
  // The fixed PRICE payment. 1000000 cents at 1% over 3 months give 340022. With a zero rate f is
  // 1 and the formula would divide by zero, so equal shares are used.
  const std::int64_t a = f > 1 ? cents(v * (f * r / (f - 1))) : cents(v / n);
  double balance = v;
  for (int i = 1; i <= n; ++i) {
    Account acc;
    acc.date = first.addMonths(i - 1);
    std::int64_t principal = p, interest = 0;
    if (s.schedule == 'O') {
      acc.due = "00";
      acc.parcel = zeroFill(i, 3);
      interest = j;
    } else {
      acc.due = wire::accountNumberText(i);
      acc.parcel = "00";
      if (s.schedule == 'S') {
        // SAC charges interest on what is still owed before this payment: 5000000 cents at 1.5%
        // over 10 months give 75000, then 67500.
        interest = cents((v - reais(p) * (i - 1)) * r);
      } else {
        interest = cents(balance * r);
        principal = a - interest;
        // Rounded every month so that the next interest starts from whole cents.
        balance = reais(cents(balance - reais(principal)));
      }
    }
    sumP += principal;
    // The last account absorbs the rounding: 1000000 in 3 shares of 333333 leaves 1 cent, so it
    // gets 333334.
    if (i == n && sumP != s.total) principal += s.total - sumP;
    sumJ += interest;
    if (i == n && s.schedule == 'O' && sumJ != s.interest) interest += s.interest - sumJ;
    acc.principal = principal;
    acc.interest = interest;
    // PRICE keeps the payment constant even when the last principal was corrected, so there net
    // can differ by cents from principal plus interest.
    acc.net = s.schedule == 'P' ? a : principal + interest;
    std::size_t w = s.schedule == 'O' ? 3 : 2;
    acc.description = s.accountTypeName + " " + zeroFill(i, w) + "/" + zeroFill(n, w);
    out.push_back(std::move(acc));
  }
  return out;
}

// Adds the already rounded interest of each account, so the header's total agrees with the rows
// sent.
std::int64_t scheduleInterest(const ContractSpec& spec) {
  if (spec.schedule == 'O') return spec.interest;
  std::int64_t sum = 0;
  for (const auto& a : schedule(spec)) sum += a.interest;
  return sum;
}

std::vector<wire::Node> saveArgs(const ContractSpec& s, const std::string& operatorCode,
                                 wire::Date processingDate) {
  auto accounts = schedule(s);
  const std::int64_t interest = scheduleInterest(s);

  // The entry and sequence numbers go out empty because the contract does not have them yet;
  // accounts and movements carry "TEMP" as their sequence.
  wire::Packet h = packet(layout::saveHeader());
  wire::Row row = blank(h);
  set(h, row, "NRLANCTONF", "");
  set(h, row, "CDEMPRESA", s.company);
  set(h, row, "CDFILIPROC", s.branch);
  set(h, row, "CDTPCTPAGAR", s.accountType);
  set(h, row, "CDFORNECED", s.supplier);
  set(h, row, "CDTIPOOPER", s.operation);
  set(h, row, "CDFILIAL", s.origin);
  set(h, row, "CDOPERADOR", operatorCode);
  set(h, row, "DATA", processingDate);
  set(h, row, "CDSERIEENTR", s.series);
  set(h, row, "VALORTOTAL", reais(s.total));
  set(h, row, "VRTOTALEMP", reais(s.total));
  set(h, row, "CDTPBAIXAPAG", s.writeOff);
  set(h, row, "DOCUMENTO", s.document);
  set(h, row, "DTPRIVENCEMP", accounts.front().date);
  set(h, row, "NRSEQUENCIALEMP", "");
  set(h, row, "QTPARCELAEMP", static_cast<double>(s.installments));
  set(h, row, "IDTXJUROSEMP", "M");
  set(h, row, "VRTXJUROSEMP", s.rate);
  set(h, row, "CDAJUCTPAG", interest > 0 ? s.adjustmentType : std::string());
  set(h, row, "VRTOTALAJUSTEMP", reais(interest));
  set(h, row, "DSAJUSTEEMP", s.observation);
  set(h, row, "DTCONTRATOEMP", s.contractDate);
  set(h, row, "CDOPERACTPG", operatorCode);
  set(h, row, "CDTPGARANTIAEMP", s.guarantee);
  set(h, row, "IDTIPOEMP", std::string(1, s.schedule));
  h.rows.push_back(std::move(row));

  wire::Packet acc = packet(layout::saveAccounts());
  for (const auto& a : accounts) {
    wire::Row r = blank(acc);
    set(acc, r, "CDFILIAL", s.branch);
    set(acc, r, "NRLANCTONF", "");
    set(acc, r, "NRSEQUENCIALEMP", "TEMP");
    set(acc, r, "IDMOVFLUXO", "E");
    set(acc, r, "DTATUAVENPAG", a.date);
    set(acc, r, "VRATUAPAG", reais(a.principal));
    set(acc, r, "DSCONTAPAG", a.description);
    set(acc, r, "VRLIQUIDO", reais(a.net));
    set(acc, r, "IDCONTANOVA", "*");
    set(acc, r, "IDSTATPAG", "A");
    set(acc, r, "NRSEQVENPAG", a.due);
    set(acc, r, "NRPARCELAPAG", a.parcel);
    set(acc, r, "VRAJUSTE", reais(a.interest));
    acc.rows.push_back(std::move(r));
  }

  auto movement = [&](const layout::Fields& fields, const std::optional<MovementSpec>& m,
                      bool isCredit) {
    wire::Packet p = packet(fields);
    // Without a movement the packet still has its fields, but no rows.
    if (!m) return p;
    wire::Row r = blank(p);
    set(p, r, "CDREDUCONT", m->account);
    set(p, r, isCredit ? "CDTPCREDBANC" : "CDTPDEBIBANC", m->type);
    set(p, r, isCredit ? "DTMOVICRED" : "DTMOVIDEBI", m->date.empty() ? s.contractDate : m->date);
    set(p, r, isCredit ? "VRMOVICRED" : "VRMOVIDEBI",
        reais(m->cents == 0 && isCredit ? s.total : m->cents));
    set(p, r, isCredit ? "DSMOVICRED" : "DSMOVIDEBI", m->description);
    set(p, r, "DSHISMBANC", m->description);
    set(p, r, "NRDOCMBANC", m->document);
    set(p, r, "NRSEQUENCIALEMP", "TEMP");
    p.rows.push_back(std::move(r));
    return p;
  };

  // The handler reads these by position. The closing "S" or "N" flags come from the same optionals
  // as the credit and debit packets, so they always match whether those have a row.
  return {wire::Node(std::move(h)),
          wire::Node(std::move(acc)),
          wire::Node(movement(layout::saveCredit(), s.credit, true)),
          wire::Node(),
          wire::Node(),
          wire::Node(),
          wire::Node(movement(layout::saveDebit(), s.debit, false)),
          wire::Node(s.credit ? "S" : "N"),
          wire::Node(s.debit ? "S" : "N")};
}

}  // namespace server::demo
