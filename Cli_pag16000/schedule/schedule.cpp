#include "Cli_pag16000/schedule/schedule.hpp"

#include <charconv>
#include <cmath>

#include "framework/consiste.hpp"
#include "wire/account_number.hpp"

namespace pag16000::schedule {
namespace {

// Every amount that is stored or compared goes through the host's rounding to cents first.
double R(double value) {
  return framework::Consiste::RoundDec(value, 2);
}

// The largest installment number each schedule can write into its account key.
constexpr int kMaxOutrosNumber = 999;                       // NRPARCELAPAG, 3 digits
constexpr int kMaxAccountNumber = wire::kMaxAccountNumber;  // NRSEQVENPAG, 2 characters

constexpr Refusal kNoLoanAmount{"dbeVrTotal_inf", Field::LoanAmount, false};
constexpr Refusal kNoCount{"Quant_Parc_Maior_0", Field::InstallmentCount, true};
constexpr Refusal kTooMany{"Max_Parc", Field::InstallmentCount, false};
constexpr Refusal kNotDivisible{"VrParcdifZero", Field::LoanAmount, false};
constexpr Refusal kLastInvalid{"ULTIMPARCINV", Field::InstallmentCount, false};

// The number as text, zero-filled on the left to at least `width` digits; a wider number keeps
// all its digits.
void AppendZeroFilled(std::string& out, int number, int width) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, number);
  for (auto len = res.ptr - buf; len < width; ++len) out += '0';
  out.append(buf, res.ptr);
}

std::string ZeroFilled(int number, int width) {
  std::string s;
  AppendZeroFilled(s, number, width);
  return s;
}

std::string Description(const std::string& accountType, int number, int count, int width) {
  std::string s;
  s.reserve(accountType.size() + 8);  // " 001/003"
  // Until an account type is checked its name is empty, and the description is the number
  // alone rather than one starting with a blank.
  if (!accountType.empty()) {
    s += accountType;
    s += ' ';
  }
  AppendZeroFilled(s, number, width);
  s += '/';
  AppendZeroFilled(s, count, width);
  return s;
}

ScheduleResult Refuse(const Refusal& refusal, double totalInterest) {
  ScheduleResult result;
  result.refusal = refusal;
  result.totalInterest = totalInterest;
  return result;
}

// What the checks on the divided amounts cannot see: rounding each share up can leave the last
// account with nothing or less than nothing, which the operator could neither pay nor correct.
// The amounts of a generated row are already rounded to cents. Written so that an amount that is
// not a number at all fails too.
bool RowsSound(const std::vector<GeneratedAccount>& rows) {
  if (rows.empty() || !(rows.back().VRATUAPAG > 0)) return false;
  for (const GeneratedAccount& row : rows)
    if (!(row.VRATUAPAG >= 0) || !(row.VRAJUSTE >= 0) || !(row.VRLIQUIDO >= 0)) return false;
  return true;
}

}  // namespace

Amortization AmortizationFromItemIndex(int itemIndex) {
  switch (itemIndex) {
    case 1:
      return Amortization::SAC;
    case 2:
      return Amortization::PRICE;
    default:
      return Amortization::Outros;
  }
}

const MessageText kMessages[5] = {
    {"dbeVrTotal_inf", "Valor das parcelas deve ser informado."},
    {"Quant_Parc_Maior_0", "Quantidade de parcelas deve ser maior que zero."},
    {"Max_Parc", "A quantidade de parcela deve ser menor do que 360."},
    {"VrParcdifZero",
     "Valor total do empréstimo não pode ser dividido para o número de parcelas informadas."},
    {"ULTIMPARCINV",
     "Quantidade de parcelas inválida! O valor da última parcela ficará incorreto."},
};

ScheduleResult GenerateSchedule(const ScheduleInput& in) {
  const double V = in.loanAmount;
  const int n = in.count;
  const double r = in.rate / 100;
  double T = in.totalInterest;

  if (!(R(V) > 0)) return Refuse(kNoLoanAmount, T);
  if (n <= 0) return Refuse(kNoCount, T);
  const bool outros = in.amortization == Amortization::Outros;
  if (n > (outros ? kMaxOutrosNumber : kMaxAccountNumber)) return Refuse(kTooMany, T);

  // Equal principal shares and the evenly spread interest. "SAC" and "PRICE" work out their own
  // interest below, but the checks on what the last installment is left with use these.
  const double P = R(V / n);
  double J;
  if (R(T) > 0) {
    J = R(T / n);
  } else {
    J = R(V * r / n);
    T = R(n * J);
  }

  if (!(P > 0)) return Refuse(kNotDivisible, T);
  const double L = R(T - n * J + (V - n * P)) + P;
  if (!(R(L) > 0)) return Refuse(kLastInvalid, T);

  ScheduleResult result;
  result.rows.resize(static_cast<std::size_t>(n));

  const std::string& sequence =
      in.contractSequence.empty() ? std::string("TEMP") : in.contractSequence;
  const int numberWidth = outros ? 3 : 2;
  const std::string outrosAccount = "00";
  const std::string sacInstallment = "00";

  // "PRICE": one installment A for every row, the interest on the balance still owed.
  double A = 0;
  double B = V;
  if (in.amortization == Amortization::PRICE) {
    const double f = std::pow(1 + r, n);
    if (f > 1) {
      // For very high rates f overflows; f / (f - 1) tends to 1 there.
      const double factor = std::isinf(f) ? r : f * r / (f - 1);
      A = R(V * factor);
    } else {
      A = R(V / n);
    }
  }

  double sumPrincipal = 0;
  double sumInterest = 0;
  for (int i = 1; i <= n; ++i) {
    GeneratedAccount& row = result.rows[static_cast<std::size_t>(i - 1)];
    const bool last = i == n;
    const int k = i - 1;  // rows already generated

    if (outros) {
      row.NRSEQVENPAG = outrosAccount;
      row.NRPARCELAPAG = ZeroFilled(i, 3);
    } else {
      row.NRSEQVENPAG = wire::accountNumberText(i);
      row.NRPARCELAPAG = sacInstallment;
    }
    row.DTATUAVENPAG = k == 0 ? in.firstDueDate : in.firstDueDate.addMonths(k);
    row.DSCONTAPAG = Description(in.accountType, i, n, numberWidth);
    row.IDSTATPAG = "A";
    row.NRSEQUENCIALEMP = sequence;
    row.IDCONTANOVA = "*";

    double interest;
    switch (in.amortization) {
      case Amortization::Outros:
        interest = J;
        row.VRATUAPAG = P;
        break;
      case Amortization::SAC:
        interest = k == 0 ? R(V * r) : R((V - P * k) * r);
        row.VRATUAPAG = P;
        break;
      case Amortization::PRICE:
      default:
        interest = R(B * r);
        row.VRATUAPAG = R(A - interest);
        B = R(B - row.VRATUAPAG);
        break;
    }

    // The whole rounding remainder of the principal lands on the last installment.
    sumPrincipal += R(row.VRATUAPAG);
    if (last && R(sumPrincipal) != R(V)) row.VRATUAPAG = R(V - sumPrincipal + row.VRATUAPAG);

    // "PRICE" bills the same installment on every row, the last one included.
    row.VRLIQUIDO = in.amortization == Amortization::PRICE ? A : R(row.VRATUAPAG + interest);
    row.VRAJUSTE = R(interest);
    sumInterest = R(sumInterest + interest);

    // Under "Outros" the interest remainder lands on the last installment too.
    if (outros && last && R(sumInterest) != R(T)) {
      row.VRLIQUIDO = R(T - sumInterest + row.VRLIQUIDO);
      row.VRAJUSTE = R(T - sumInterest + row.VRAJUSTE);
    }
  }

  if (!RowsSound(result.rows)) return Refuse(kLastInvalid, T);

  result.totalInterest = outros ? T : sumInterest;
  return result;
}

std::optional<int> InstallmentCount(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  int value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<RateFromTotal> RateFromTotalInterest(Amortization amortization, double loanAmount,
                                                   double totalInterest) {
  if (amortization != Amortization::Outros || !(R(totalInterest) > 0)) return std::nullopt;
  // Without a loan amount there is no rate that makes up the total; the rate is left alone
  // rather than divided by zero.
  if (!(R(loanAmount) > 0)) return std::nullopt;
  const double exact = totalInterest * 100 / loanAmount;
  return RateFromTotal{exact, R(exact)};
}

std::optional<double> TotalInterestFromRate(Amortization amortization, double loanAmount,
                                            double rate, double totalInterest, double exactRate) {
  if (amortization != Amortization::Outros || !(rate > 0)) return std::nullopt;
  if (R(totalInterest) > 0 && exactRate != 0) return R(loanAmount * exactRate / 100);
  return R(rate / 100 * loanAmount);
}

}  // namespace pag16000::schedule
