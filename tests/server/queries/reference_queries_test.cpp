// The named reference queries, run the way the client runs them: logged in, through POST /query,
// on a database holding the demo reference data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/app/registry.hpp"
#include "server/demo/demo.hpp"
#include "server/queries/reference_queries.hpp"
#include "tests/support/demo_server.hpp"

namespace server::queries {
namespace {

using testsupport::DemoServer;
using testsupport::ParamMap;

class ReferenceQueries : public ::testing::TestWithParam<storage::Dialect> {
 protected:
  // The shared demo server, with a series code holding a quote, to show that such a value is
  // found as it stands.
  DemoServer& demo() {
    static std::set<storage::Dialect> seeded;
    DemoServer& s = DemoServer::shared(GetParam());
    if (seeded.insert(GetParam()).second)
      s.exec("INSERT INTO SERIEENTR (CDSERIEENTR, DSSERIEENTR) VALUES (?, ?)",
             {"O'K", "Série com apóstrofo"});
    return s;
  }
  // NRINSJURFORN of demo supplier n.
  std::string supplierNumber(int n) {
    auto tx = demo().db().begin(storage::Mode::Read);
    return tx
        .query("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = ?",
               {server::demo::codes::supplier(n)})
        .at(0)
        .text(0);
  }
};

std::vector<std::string> keys(const wire::Packet& p, const std::string& field) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < p.rows.size(); ++r) out.push_back(p.at(r, field).text());
  return out;
}

struct Case {
  const char* query;
  ParamMap params;
  const char* keyField;
  std::vector<std::string> expected;  // key column, in the order the query answers
};

// List mode (every row) and validation mode (one code) of each query, with the conditions that
// narrow it: loan account types only, entry operations only, the company's bank accounts, the
// adjustment types a contract may use.
TEST_P(ReferenceQueries, ConditionsAndOrder) {
  const std::vector<Case> cases = {
      {"qryEmpresa", {{"P_CDEMPRESA", ""}}, "CDEMPRESA", {"01", "02", "03"}},
      {"qryEmpresa", {{"P_CDEMPRESA", "02"}}, "CDEMPRESA", {"02"}},
      {"qryEmpresa", {{"P_CDEMPRESA", "99"}}, "CDEMPRESA", {}},
      {"qryNmTipoCont",
       {{"P_CDTPCTPAGAR", ""}},
       "CDTPCTPAGAR",
       {"000010", "000011", "000012", "000013", "000014"}},
      {"qryNmTipoCont", {}, "CDTPCTPAGAR", {"000010", "000011", "000012", "000013", "000014"}},
      {"qryNmTipoCont", {{"P_CDTPCTPAGAR", "000011"}}, "CDTPCTPAGAR", {"000011"}},
      {"qryNmTipoCont", {{"P_CDTPCTPAGAR", "000001"}}, "CDTPCTPAGAR", {}},  // not a loan type
      {"qryTipoOper",
       {{"P_CDTIPOOPER", ""}, {"P_TCDTIPOOPER", "T"}},
       "CDTIPOOPER",
       {"01", "02", "03"}},
      {"qryTipoOper", {{"P_CDTIPOOPER", "02"}, {"P_TCDTIPOOPER", ""}}, "CDTIPOOPER", {"02"}},
      {"qryTipoOper", {{"P_CDTIPOOPER", "51"}, {"P_TCDTIPOOPER", ""}}, "CDTIPOOPER", {}},  // exit
      {"qrySerie",
       {{"CDSERIE", ""}, {"TCDSERIE", "T"}},
       "CDSERIEENTR",
       {"1", "A", "E", "LEAS", "O'K", "U"}},
      {"qrySerie", {{"CDSERIE", "LEAS"}, {"TCDSERIE", ""}}, "CDSERIEENTR", {"LEAS"}},
      {"qrySerie", {{"CDSERIE", "leas"}, {"TCDSERIE", ""}}, "CDSERIEENTR", {}},
      {"qryConta", {{"P_CDEMPRESA", "01"}}, "CDREDUCONT", {"001", "002", "003"}},
      {"qryConta", {{"P_CDEMPRESA", "02"}, {"P_CDREDUCONT", ""}}, "CDREDUCONT", {"004", "005"}},
      {"qryConta", {{"P_CDEMPRESA", "01"}, {"P_CDREDUCONT", "002"}}, "CDREDUCONT", {"002"}},
      // Another company's account is not offered.
      {"qryConta", {{"P_CDEMPRESA", "01"}, {"P_CDREDUCONT", "004"}}, "CDREDUCONT", {}},
      {"qryLancCred", {{"P_TIPO", ""}}, "CDTPCREDBANC", {"0001", "0002", "0003"}},
      {"qryLancCred", {{"P_TIPO", "0002"}}, "CDTPCREDBANC", {"0002"}},
      {"qryLancDeb", {{"P_TIPO", ""}}, "CDTPDEBIBANC", {"0001", "0002", "0003"}},
      {"qryLancDeb", {{"P_TIPO", "0009"}}, "CDTPDEBIBANC", {}},
      {"qryTipoAjPagar",
       {{"P_CDAJUCTPAG", ""}, {"P_TCDAJUCTPAG", "T"}},
       "CDAJUCTPAG",
       {"0001", "0002", "0003"}},
      {"qryTipoAjPagar", {{"P_CDAJUCTPAG", "0004"}, {"P_TCDAJUCTPAG", ""}}, "CDAJUCTPAG", {}},
      {"qryTipoAjPagar", {{"P_CDAJUCTPAG", "0005"}, {"P_TCDAJUCTPAG", ""}}, "CDAJUCTPAG", {}},
      {"qryTipoAjPagar", {{"P_CDAJUCTPAG", "0003"}, {"P_TCDAJUCTPAG", ""}}, "CDAJUCTPAG", {"0003"}},
      {"qryPesqTbBaixa",
       {{"CDTPBAIXAPAG", ""}, {"TCDTPBAIXAPAG", "T"}},
       "CDTPBAIXAPAG",
       {"01", "02", "03", "04", "05"}},
      {"qryPesqTbBaixa", {{"CDTPBAIXAPAG", "03"}, {"TCDTPBAIXAPAG", ""}}, "CDTPBAIXAPAG", {"03"}},
      {"qryMotivoParc",
       {{"P_CDMOTIPARC", ""}, {"P_TCDMOTIPARC", "T"}},
       "CDMOTIPARC",
       {"01", "02", "03", "04"}},
      // A cleared switch may come as null as well as empty.
      {"qryMotivoParc",
       {{"P_CDMOTIPARC", "02"}, {"P_TCDMOTIPARC", wire::Value()}},
       "CDMOTIPARC",
       {"02"}},
      {"PAG16010.qryFilial",
       {},
       "CDFILIAL",
       {"0001", "0002", "0003", "0101", "0102", "0201", "0202"}},
      {"PAG16010.qryTipoCtPagar",
       {},
       "CDTPCTPAGAR",
       {"000010", "000011", "000012", "000013", "000014"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto p = demo().query(c.query, c.params);
    EXPECT_EQ(keys(p, c.keyField), c.expected);
  }
}

TEST_P(ReferenceQueries, SuppliersInBothLayouts) {
  // The contract screen's list: every supplier, inactive ones included (the screen refuses
  // them itself), ordered by trade name.
  auto list = demo().query("qryFornecedor", {{"P_NRINSJURFORN", ""}, {"P_TNRINSJURFORN", "T"}});
  ASSERT_EQ(list.rows.size(), 30u);
  auto names = keys(list, "NMFANTFORN");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  ASSERT_EQ(list.fields[0].name, "NRINSJURFORN");

  // Validation: one supplier by its registration number, with its defaults.
  const std::string number = list.at(0, "NRINSJURFORN").text();
  auto one = demo().query("qryFornecedor", {{"P_NRINSJURFORN", number}, {"P_TNRINSJURFORN", "N"}});
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.rows[0], list.rows[0]);

  auto inactive = demo().query("qryFornecedor",
                               {{"P_NRINSJURFORN", supplierNumber(30)}, {"P_TNRINSJURFORN", "N"}});
  ASSERT_EQ(inactive.rows.size(), 1u);
  EXPECT_EQ(inactive.at(0, "IDSITUCADA").text(), "I");
  EXPECT_EQ(inactive.at(0, "CDFORNECED").text(), "000000000000000000030");

  // The filter dialog's list: its own columns, ordered by supplier code.
  auto dialog = demo().query(std::string(kFiltroFornecedor), {});
  ASSERT_EQ(dialog.rows.size(), 30u);
  std::vector<std::string> fields;
  for (const auto& f : dialog.fields) fields.push_back(f.name);
  EXPECT_EQ(fields, (std::vector<std::string>{"IDTPIJURFORN", "NRINSJURFORN", "NMFANTFORN",
                                              "NMRAZSOCFORN", "CDFORNECED"}));
  auto codes = keys(dialog, "CDFORNECED");
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
}

// The packet names its fields by position, so each declared field must be the column the
// SELECT puts there, in both dialects' texts.
TEST_P(ReferenceQueries, DeclaredFieldsAreTheSelectedColumns) {
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto tx = demo().db().begin(storage::Mode::Read);
  for (const auto& name : referenceQueryNames()) {
    SCOPED_TRACE(name);
    const auto* q = app::queries().find(name);
    ASSERT_NE(q, nullptr);
    auto named = storage::resolveNamedParams(
        GetParam() == storage::Dialect::Sqlite ? q->sqlite : q->postgresql);
    auto r = tx.query(named.sql, storage::Params(named.names.size()));
    ASSERT_EQ(r.columnCount(), static_cast<int>(q->columns.size()));
    for (int c = 0; c < r.columnCount(); ++c) EXPECT_EQ(upper(r.columnName(c)), q->columns[c].name);
  }
}

// Each column lands in the field of its name: the bank account list joins three tables.
TEST_P(ReferenceQueries, BankAccountColumns) {
  auto p = demo().query("qryConta", {{"P_CDEMPRESA", "01"}, {"P_CDREDUCONT", "001"}});
  ASSERT_EQ(p.rows.size(), 1u);
  const std::map<std::string, std::string> expected = {
      {"CDREDUCONT", "001"},      {"CDBANCO", "701"},       {"CDAGENCIA", "12345"},
      {"CDCONTCTBL", "11102001"}, {"CDCONTCORR", "456789"}, {"IDTIPOCCORR", "C"},
      {"CDPICTCONT", "99999-9"},  {"CDEMPRESA", "01"},      {"NMEMPRESA", "Comercial Andrade Ltda"},
      {"CDPICTAGEN", "9999-9"},   {"CDBANCCNAB", "701"},    {"DSCONTCORR", "Horizonte movimento"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(p.at(0, field).text(), value) << field;
}

// The bank accounts belong to a company: an operator gets only its own companies' accounts, and
// the company may not be left out to widen the list.
TEST_P(ReferenceQueries, BankAccountsNeedAReachedCompany) {
  EXPECT_EQ(demo().postQuery("qryConta", {{"P_CDEMPRESA", "01"}}, "RESTRITO").status, 200);
  EXPECT_EQ(demo().postQuery("qryConta", {{"P_CDEMPRESA", "02"}}, "RESTRITO").status, 403);
  EXPECT_NE(demo().postQuery("qryConta", {}, "RESTRITO").status, 200);
  EXPECT_NE(demo().postQuery("qryConta", {{"P_CDEMPRESA", ""}}, "RESTRITO").status, 200);
  EXPECT_NE(demo().postQuery("qryConta", {{"P_CDEMPRESA", "01' OR '1'='1"}}).status, 200);
  // A code with blanks around it or without its zeros is checked and bound in one stored form.
  for (const char* other : {" 02", "02 ", "2"})
    EXPECT_EQ(demo().postQuery("qryConta", {{"P_CDEMPRESA", other}}, "RESTRITO").status, 403)
        << other;
  auto own = demo().query("qryConta", {{"P_CDEMPRESA", " 1"}}, "RESTRITO");
  ASSERT_FALSE(own.rows.empty());
  for (std::size_t r = 0; r < own.rows.size(); ++r) EXPECT_EQ(own.at(r, "CDEMPRESA").text(), "01");
  EXPECT_EQ(demo().postQuery("qryConta", {{"P_CDEMPRESA", std::string("01\0", 3)}}).status, 400);
  // Company names are not narrowed: the company check must tell "not related" from "not
  // registered".
  EXPECT_EQ(demo().query("qryEmpresa", {{"P_CDEMPRESA", "02"}}, "RESTRITO").rows.size(), 1u);
}

// The ledger accounts a company books to: those of its own bank accounts and loan transfer
// account and those of the shared types, never another company's; the company is checked.
TEST_P(ReferenceQueries, LedgerAccountsOfACompany) {
  auto accounts = keys(demo().query("qryContaContabil", {{"P_CDEMPRESA", "01"}}), "CDCONTCTBL");
  EXPECT_TRUE(std::is_sorted(accounts.begin(), accounts.end()));
  for (const char* a : {"11102001", "21201001", "31301001"})
    EXPECT_NE(std::find(accounts.begin(), accounts.end(), a), accounts.end()) << a;
  auto other = keys(demo().query("qryContaContabil", {{"P_CDEMPRESA", "02"}}), "CDCONTCTBL");
  EXPECT_EQ(std::find(other.begin(), other.end(), "11102001"), other.end());
  EXPECT_EQ(
      keys(demo().query("qryContaContabil", {{"P_CDEMPRESA", "01"}, {"P_CDCONTCTBL", "21201001"}}),
           "CDCONTCTBL"),
      std::vector<std::string>{"21201001"});
  EXPECT_EQ(demo().postQuery("qryContaContabil", {{"P_CDEMPRESA", "02"}}, "RESTRITO").status, 403);
  EXPECT_NE(demo().postQuery("qryContaContabil", {}, "RESTRITO").status, 200);
}

// Quotes, comment marks and statement separators in any parameter are plain values: they
// match nothing (or exactly the row that holds them) and change nothing.
TEST_P(ReferenceQueries, ParametersAreValues) {
  const std::vector<Case> cases = {
      {"qryEmpresa", {{"P_CDEMPRESA", "01' OR '1'='1"}}, "CDEMPRESA", {}},
      {"qryEmpresa", {{"P_CDEMPRESA", "%"}}, "CDEMPRESA", {}},
      {"qryFornecedor",
       {{"P_NRINSJURFORN", "' OR 1=1 --"}, {"P_TNRINSJURFORN", "N"}},
       "CDFORNECED",
       {}},
      {"qryTipoOper",
       {{"P_CDTIPOOPER", "01"}, {"P_TCDTIPOOPER", "T' OR 'x'='x"}},
       "CDTIPOOPER",
       {"01"}},
      {"qrySerie",
       {{"CDSERIE", "'; DELETE FROM SERIEENTR; --"}, {"TCDSERIE", ""}},
       "CDSERIEENTR",
       {}},
      {"qrySerie", {{"CDSERIE", "O'K"}, {"TCDSERIE", ""}}, "CDSERIEENTR", {"O'K"}},
      {"qryConta",
       {{"P_CDEMPRESA", "01"}, {"P_CDREDUCONT", "001' OR C.CDEMPRESA <> '01"}},
       "CDREDUCONT",
       {}},
      {"qryLancCred", {{"P_TIPO", "0001\\' OR ''='"}}, "CDTPCREDBANC", {}},
      {"qryMotivoParc",
       {{"P_CDMOTIPARC", "01\"; DROP TABLE MOTIVOPARC; --"}, {"P_TCDMOTIPARC", ""}},
       "CDMOTIPARC",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(keys(demo().query(c.query, c.params), c.keyField), c.expected);
  }
  EXPECT_EQ(demo().query("qrySerie", {{"CDSERIE", ""}, {"TCDSERIE", "T"}}).rows.size(), 6u);
  EXPECT_EQ(
      demo().query("qryMotivoParc", {{"P_CDMOTIPARC", ""}, {"P_TCDMOTIPARC", "T"}}).rows.size(),
      4u);
}

INSTANTIATE_TEST_SUITE_P(Db, ReferenceQueries, ::testing::ValuesIn(testkit::dialects()),
                         testkit::dialectTestName<::testing::TestParamInfo<storage::Dialect>>);

}  // namespace
}  // namespace server::queries
