/*
 * Builds a made-up record set of loan installments for benchmarks, drawing its values from a
 * generator with a fixed seed. An outer loop draws what one contract's rows share, and an inner
 * loop turns that into up to ten installments that differ in due date, interest and paid state.
 * Branch and sequence come from the same two public functions a caller can use to build a filter,
 * so both sides agree on the text. Row values carry no field names, so they must be appended in
 * exactly the order of the field list.
 */
#include "accounts_packet.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace wire {
namespace {

// The width is a minimum: 7 at width 4 gives 0007, while a longer number keeps all its digits.
std::string zeroFilled(std::uint64_t n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llu", width, static_cast<unsigned long long>(n));
  return buf;
}

// Rounds to two decimals, halves away from zero.
double cents(double v) {
  return std::round(v * 100.0) / 100.0;
}

// A small deterministic generator (splitmix64), so that runs compare.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be zero.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

const char* const kSuppliers[] = {
    "BANCO ALFA DE INVESTIMENTO S.A.",
    "ARRENDAMENTO MERCANTIL BETA LTDA",
    "COOPERATIVA DE CRÉDITO GAMA",
    "FINANCEIRA DELTA CRÉDITO E INVESTIMENTO",
    "BANCO REGIONAL ÉPSILON S/A",
    "LEASING ZETA ARRENDAMENTOS",
    "CAIXA DE FOMENTO ETA",
    "BANCO TETA DE DESENVOLVIMENTO",
};
const char* const kAccountTypes[] = {"EMPRESTIMO", "LEASING", "FINAME", "CAPITAL DE GIRO"};
const char* const kClasses[] = {"210101", "210102", "220301", "230105"};

}  // namespace

// Repeats every five contracts, 0 and 5 both giving 0001, so only the sequence tells them apart.
std::string accountsBranch(std::size_t contract) {
  return zeroFilled(contract % 5 + 1, 4);
}
std::string accountsSequence(std::size_t contract) {
  return zeroFilled(contract + 1, 10);
}

Packet makeAccountsPacket(std::size_t rows) {
  Packet p;
  p.fields = {
      {"VRNOTAFISC", Type::Number, 0},     {"CDCLASSFINA", Type::Text, 6},
      {"VRORIGPAG", Type::Number, 0},      {"IDSTATUS", Type::Text, 1},
      {"CDEMPRESA", Type::Text, 2},        {"NMRAZSOCFORN", Type::Text, 40},
      {"DUCUMENTO", Type::Text, 20},       {"NRLANCTBDOC", Type::Text, 12},
      {"DTMOVFLUXO", Type::Date, 0},       {"IDMOVFLUXO", Type::Text, 1},
      {"NRLANCTONF", Type::Text, 10},      {"CDFILIAL", Type::Text, 4},
      {"NRSEQUENCIALEMP", Type::Text, 10}, {"NRSEQVENPAG", Type::Text, 2},
      {"DTATUAVENPAG", Type::Date, 0},     {"VRATUAPAG", Type::Number, 0},
      {"DSCONTAPAG", Type::Text, 100},     {"VRLIQUIDO", Type::Number, 0},
      {"CDFIMOVFLPAG", Type::Text, 4},     {"IDSTATPAG", Type::Text, 1},
      {"IDBPAGREAL", Type::Text, 1},       {"NRLANBOLPAG", Type::Text, 10},
      {"CDFILIBPAG", Type::Text, 4},       {"IDCONTANOVA", Type::Text, 1},
      {"VRAJUSTE", Type::Number, 0},       {"NRPARCELAPAG", Type::Text, 3},
  };
  p.rows.reserve(rows);
  Random rnd{42};
  const Date firstDue = Date::fromCivil(2024, 1, 31);
  // With 25 rows this runs for three contracts and the last one stops at five installments; zero
  // rows leave just the fields.
  for (std::size_t c = 0; c * kAccountsPerContract < rows; ++c) {
    const std::string branch = accountsBranch(c);
    const std::string sequence = accountsSequence(c);
    const std::string entry = zeroFilled(100000 + c, 10);
    // Each draw advances the generator, so adding, removing or reordering one changes all the data
    // drawn after it.
    const std::string supplier = kSuppliers[rnd.below(std::size(kSuppliers))];
    const std::string type = kAccountTypes[rnd.below(std::size(kAccountTypes))];
    const std::string financialClass = kClasses[rnd.below(std::size(kClasses))];
    const std::string document = "CT-" + zeroFilled(2020 + c % 5, 4) + "/" + zeroFilled(c, 6);
    // Ranges from 10000.00 to 1366298.63.
    const double total = cents(10000.0 + static_cast<double>(rnd.below(990000)) * 1.37);
    const double rate = 0.01 + static_cast<double>(rnd.below(200)) / 10000.0;
    const Date start = firstDue.addMonths(static_cast<int>(c % 36));
    // True for about one contract in three, whose first five installments are then marked paid.
    const bool paidUpTo = rnd.below(3) == 0;
    const std::size_t n = kAccountsPerContract;
    const double principal = cents(total / static_cast<double>(n));
    for (std::size_t i = 0; i < n && p.rows.size() < rows; ++i) {
      const std::size_t installment = i + 1;
      // What is owed before this installment: for 10000.00 at a rate of 0.01, interest falls from
      // 100.00 on the first to 10.00 on the tenth.
      const double balance = total - principal * static_cast<double>(i);
      const double interest = cents(balance * rate);
      const Date due = start.addMonths(static_cast<int>(i));
      const bool paid = paidUpTo && i < n / 2;
      const std::string count = zeroFilled(installment, 2) + "/" + zeroFilled(n, 2);
      Row row;
      row.reserve(p.fields.size());
      row.emplace_back(total);
      row.emplace_back(financialClass);
      row.emplace_back(principal);
      row.emplace_back("A");
      row.emplace_back("01");
      row.emplace_back(supplier);
      row.emplace_back(document);
      // Null unless paid; the number differs for each row, 500023 for contract 2 at i = 3.
      row.emplace_back(paid ? Value(zeroFilled(500000 + c * n + i, 12)) : Value());
      row.emplace_back(due);
      row.emplace_back("E");
      row.emplace_back(entry);
      row.emplace_back(branch);
      row.emplace_back(sequence);
      row.emplace_back(zeroFilled(installment, 2));
      row.emplace_back(due);
      row.emplace_back(principal);
      // Appends to a copy, since type serves all rows of the contract.
      row.emplace_back(std::string(type).append(" ").append(count));
      row.emplace_back(cents(principal + interest));
      row.emplace_back(branch);
      row.emplace_back(paid ? "L" : "A");
      row.emplace_back(paid ? "S" : "N");
      row.emplace_back(paid ? Value(zeroFilled(700000 + c * n + i, 10)) : Value());
      row.emplace_back(paid ? Value(branch) : Value());
      row.emplace_back(Value());
      row.emplace_back(interest);
      row.emplace_back("00");
      p.rows.push_back(std::move(row));
    }
  }
  return p;
}

}  // namespace wire
