// The demo reference data: valid registration numbers, values that fit the fields the client
// loads them into, the operators and their companies, and loading only into an empty database.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "server/auth/auth.hpp"
#include "server/demo/demo.hpp"
#include "server/demo/documents.hpp"
#include "server/queries/reference_queries.hpp"
#include "tests/support/demo_server.hpp"

namespace server::demo {
namespace {

using testsupport::DemoServer;

// Written apart from the generator, with the weights spelled out, so that a slip in one does
// not hide in the other.
bool validRegistration(const std::string& n) {
  // The second list of each pair is one longer because the second digit also covers the first
  // check digit.
  static const std::vector<int> cpf1 = {10, 9, 8, 7, 6, 5, 4, 3, 2};
  static const std::vector<int> cpf2 = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  static const std::vector<int> cnpj1 = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  static const std::vector<int> cnpj2 = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  // Takes the weighted sum modulo 11; a remainder of 0 or 1 gives 0, any other gives 11 minus it.
  // For 529982247 the first sum is 295, the remainder 9 and the digit 2; with that 2 included the
  // second sum is 347, the remainder 6 and the digit 5. It reads as many characters as there are
  // weights, so the length must be checked before calling it.
  auto digit = [&](const std::vector<int>& w) {
    int sum = 0;
    for (std::size_t i = 0; i < w.size(); ++i) sum += (n[i] - '0') * w[i];
    int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
  };
  // Anything but a digit is rejected first, since subtracting '0' from it would give a meaningless
  // value.
  for (char c : n)
    if (c < '0' || c > '9') return false;
  if (n.size() == 11) return digit(cpf1) == n[9] - '0' && digit(cpf2) == n[10] - '0';
  if (n.size() == 14) return digit(cnpj1) == n[12] - '0' && digit(cnpj2) == n[13] - '0';
  return false;
}

TEST(RegistrationNumbers, CheckDigits) {
  // Published examples of valid numbers.
  EXPECT_EQ(cpfFromBase("529982247"), "52998224725");
  EXPECT_EQ(cpfFromBase("111444777"), "11144477735");
  EXPECT_EQ(cnpjFromBase("112223330001"), "11222333000181");
  EXPECT_EQ(cnpjFromBase("061728350001"), "06172835000105");  // a remainder below 2 gives 0
  // Eight digits instead of nine, and below a letter in the base: both throw instead of producing
  // a number.
  EXPECT_THROW(cpfFromBase("12345678"), std::invalid_argument);
  EXPECT_THROW(cnpjFromBase("11222333000A"), std::invalid_argument);
  // The last digit is one off, which proves that the checker can say no; otherwise the supplier
  // test could pass without checking anything.
  EXPECT_FALSE(validRegistration("52998224724"));
}

class DemoData : public ::testing::TestWithParam<storage::Dialect> {
 protected:
  // Tests on this shared server must leave its rows alone; those that load data do so into a
  // database of their own.
  DemoServer& demo() { return DemoServer::shared(GetParam()); }
};

TEST_P(DemoData, SuppliersHaveValidNumbersOfTheirKind) {
  auto tx = demo().db().begin(storage::Mode::Read);
  auto r = tx.query(
      "SELECT CDFORNECED, NRINSJURFORN, IDTPIJURFORN, IDSITUCADA, CDTPCTPAGAR, CDTPBAIXAPAG"
      " FROM FORNECEDOR ORDER BY CDFORNECED");
  ASSERT_EQ(r.size(), 30u);
  std::set<std::string> numbers;
  int inactive = 0, persons = 0, withAccountType = 0, withWriteOff = 0;
  for (auto row : r) {
    const std::string number = row.text(1);
    SCOPED_TRACE(row.text(0) + " " + number);
    EXPECT_TRUE(validRegistration(number));
    EXPECT_EQ(number.size(), row.text(2) == "F" ? 11u : 14u);
    // Needed on top of the check digits, because a number such as 11111111111 satisfies them.
    EXPECT_NE(number.find_first_not_of(number[0]), std::string::npos);  // not one repeated digit
    // The set drops duplicates, so a final size of 30 means that no two suppliers share a number.
    numbers.insert(number);
    // Each comparison adds 0 or 1, which makes these counters.
    inactive += row.text(3) == "I";
    persons += row.text(2) == "F";
    withAccountType += !row.isNull(4);
    withWriteOff += !row.isNull(5);
  }
  EXPECT_EQ(numbers.size(), 30u);
  EXPECT_EQ(inactive, 1);
  EXPECT_GT(persons, 0);
  EXPECT_GT(withAccountType, 0);
  EXPECT_GT(withWriteOff, 0);

  auto companies = tx.query("SELECT NRINSJUREMPR FROM EMPRESA");
  for (auto row : companies) EXPECT_TRUE(validRegistration(row.text(0))) << row.text(0);
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes, those of the form 10xxxxxx.
// "ção" is five bytes but three characters, and comparing bytes with a field's width would reject
// accented texts that fit.
std::size_t characters(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Every listed value fits the width of the field the client's record set gives it.
TEST_P(DemoData, ListedValuesFitTheirFields) {
  // The account list is asked for once per company, because its parameter selects the company
  // whose accounts are returned.
  const std::vector<std::pair<std::string, testsupport::ParamMap>> lists = {
      {"qryEmpresa", {}},
      {"qryFornecedor", {{"P_TNRINSJURFORN", "T"}}},
      {"qryNmTipoCont", {}},
      {"qryTipoOper", {{"P_TCDTIPOOPER", "T"}}},
      {"qrySerie", {{"TCDSERIE", "T"}}},
      {"qryConta", {{"P_CDEMPRESA", "01"}}},
      {"qryConta", {{"P_CDEMPRESA", "02"}}},
      {"qryConta", {{"P_CDEMPRESA", "03"}}},
      {"qryLancCred", {}},
      {"qryLancDeb", {}},
      {"qryTipoAjPagar", {{"P_TCDAJUCTPAG", "T"}}},
      {"qryPesqTbBaixa", {{"TCDTPBAIXAPAG", "T"}}},
      {"qryMotivoParc", {{"P_TCDMOTIPARC", "T"}}},
      {std::string(queries::kFiltroFornecedor), {}},
      {std::string(queries::kFiltroFilial), {}},
      {std::string(queries::kFiltroTipoCtPagar), {}},
  };
  for (const auto& [name, params] : lists) {
    auto p = demo().query(name, params);
    // An empty list would pass the width check below without testing a single value.
    EXPECT_FALSE(p.rows.empty()) << name;
    for (const auto& row : p.rows) {
      for (std::size_t f = 0; f < p.fields.size(); ++f) {
        if (row[f].isNull()) continue;
        EXPECT_LE(characters(row[f].text()), static_cast<std::size_t>(p.fields[f].size))
            << name << " " << p.fields[f].name << " " << row[f].text();
      }
    }
  }
  // The bank accounts' descriptions also go to the debit movement, whose field is 20 wide.
  auto tx = demo().db().begin(storage::Mode::Read);
  for (auto row : tx.query("SELECT DSCONTCORR FROM CONTCORR"))
    EXPECT_LE(characters(row.text(0)), 20u) << row.text(0);
}

TEST_P(DemoData, OperatorsReachTheirCompanies) {
  auto tx = demo().db().begin(storage::Mode::Read);
  for (const auto& company : codes::kCompanies) {
    EXPECT_TRUE(auth::reachesCompany(tx, "DEMO", company)) << company;
    // Comparing with the condition checks both directions: company 01 must be reached and the
    // others must not.
    EXPECT_EQ(auth::reachesCompany(tx, "RESTRITO", company), company == "01") << company;
  }
  auto barred = tx.query("SELECT CDMODULO FROM BLOQOPERMOD WHERE CDOPERADOR = ?", {"BLOQUEADO"});
  ASSERT_EQ(barred.size(), 1u);
  EXPECT_EQ(barred[0].text(0), "PAG");
  // The bar is on a module, not on companies, so this operator still sees all three.
  EXPECT_TRUE(demo().query("qryEmpresa", {}, "BLOQUEADO").rows.size() == 3);
}

// Branches, processing dates and periods agree with the codes other parts build on.
TEST_P(DemoData, CodesMatchTheRows) {
  auto tx = demo().db().begin(storage::Mode::Read);
  auto dates = tx.query(
      "SELECT F.CDFILIAL, D.DTPROCESSA FROM FILIAL F JOIN DTPROCFILIAL D ON D.CDFILIAL ="
      " F.CDFILIAL ORDER BY F.CDFILIAL");
  // Stops on a different count, as the loop indexes kBranches by row. The comparison also needs
  // that list to be in code order, like the query.
  ASSERT_EQ(dates.size(), codes::kBranches.size());
  for (std::size_t i = 0; i < dates.size(); ++i) {
    EXPECT_EQ(dates[i].text(0), codes::kBranches[i]);
    // Every branch is at the processing date except 0003, which lags behind.
    EXPECT_EQ(dates[i].date(1),
              codes::kBranches[i] == "0003" ? codes::laggingDate() : codes::processingDate());
  }
  // The processing date's month is open for companies 01 and 02; 11/2026 is closed for 03.
  auto open = [&](const char* company, int year, int month) {
    auto r = tx.query(
        "SELECT IDSITUPERIODO FROM PERIODOCONTABIL WHERE CDEMPRESA = ? AND NRANO = ? AND"
        " NRMES = ?",
        {company, year, month});
    return !r.empty() && r[0].text(0) == "A";
  };
  EXPECT_TRUE(open("01", 2026, 12));
  EXPECT_TRUE(open("02", 2026, 11));
  EXPECT_FALSE(open("03", 2026, 11));
  EXPECT_TRUE(open("03", 2026, 12));
  EXPECT_FALSE(open("01", 2026, 10));
  auto budget = tx.query(
      "SELECT VRORCADO FROM ORCAMENTO WHERE CDEMPRESA = '02' AND CDCLASSFINA = '210001' AND"
      " NRANO = 2026 AND NRMES = 12");
  ASSERT_EQ(budget.size(), 1u);
  // money() gives cents: 2000000 is the 20.000,00 budget that the save tests rely on for ERRO2.
  EXPECT_EQ(budget[0].money(0), 2000000);
}

// The whole load, as --demo runs it: reference data, operators that can log in, then whatever
// contracts loader is linked in.
TEST_P(DemoData, LoadsIntoAnEmptyDatabase) {
  testsupport::useDemoPassword();
  // A separate database is needed, because load answers false on the shared one, which already
  // holds rows.
  testkit::TestDb fresh(GetParam());
  ASSERT_TRUE(load(fresh.db()));
  {
    // The block ends this read transaction before the logins use the same database.
    auto tx = fresh.db().begin(storage::Mode::Read);
    EXPECT_EQ(tx.query("SELECT COUNT(*) FROM EMPRESA")[0].integer(0), 3);
    EXPECT_EQ(tx.query("SELECT COUNT(*) FROM FORNECEDOR")[0].integer(0), 30);
  }
  for (const auto& op : codes::kOperators)
    EXPECT_TRUE(auth::login(fresh.db(), op, testsupport::kDemoPassword, std::chrono::hours(1)))
        << op;
  // A wrong password gives a false result, not an exception.
  EXPECT_FALSE(auth::login(fresh.db(), "DEMO", "outra-senha", std::chrono::hours(1)));
}

TEST_P(DemoData, LoadsOnlyIntoAnEmptyDatabase) {
  // Opens a new transaction on each call, so the second count sees the state after load was tried
  // and not an earlier snapshot.
  auto count = [&] {
    auto tx = demo().db().begin(storage::Mode::Read);
    return tx.query("SELECT COUNT(*) FROM FORNECEDOR")[0].integer(0);
  };
  const auto before = count();
  EXPECT_FALSE(load(demo().db()));
  EXPECT_EQ(count(), before);
}

// Two loads give the same rows.
TEST_P(DemoData, Deterministic) {
  // Joins the rows into one text for comparison. The ordering makes it independent of how rows are
  // stored, and the separator keeps "1" and "23" distinct from "12" and "3".
  auto dump = [](storage::Db& db) {
    auto tx = db.begin(storage::Mode::Read);
    std::string out;
    for (const char* sql :
         {"SELECT CDFORNECED, NRINSJURFORN, NMRAZSOCFORN FROM FORNECEDOR ORDER BY CDFORNECED",
          "SELECT CDREDUCONT, CDCONTCORR FROM CONTCORR ORDER BY CDREDUCONT",
          "SELECT CDEMPRESA, NRINSJUREMPR FROM EMPRESA ORDER BY CDEMPRESA"}) {
      auto r = tx.query(sql);
      for (auto row : r)
        for (int c = 0; c < r.columnCount(); ++c) out += row.text(c) + "|";
    }
    return out;
  };
  testkit::TestDb other(GetParam());
  {
    auto tx = other.db().begin(storage::Mode::Write);
    loadReference(tx);
    // The commit must come before the dump, which reads through a transaction of its own.
    tx.commit();
  }
  EXPECT_EQ(dump(other.db()), dump(demo().db()));
}

// Repeats every DemoData test for each dialect that testkit lists, with the dialect supplying the
// test's name.
INSTANTIATE_TEST_SUITE_P(Db, DemoData, ::testing::ValuesIn(testkit::dialects()),
                         testkit::dialectTestName<::testing::TestParamInfo<storage::Dialect>>);

}  // namespace
}  // namespace server::demo
