// Parameters, branches, guarantee types and the operator, period and document checks.

#include "methods_fixture.hpp"

namespace mtest {
namespace {

// Runs the lookup and check methods by name through the fixture and examines the packets, booleans
// and faults they answer. Tests use e.result where an answer is expected, e.call where a fault is,
// and e.post where the HTTP status matters. The period and document tests save a contract first,
// because their later checks depend on stored rows and must stay after the save.
METHODS_SUITE(ParamsTest);

TEST_P(ParamsTest, ParametersBranchesAndGuaranteesHaveTheScreensLayouts) {
  auto& e = env();
  auto params = e.result("GetParamGeral", {"0001"}).array();
  ASSERT_EQ(params.size(), 2u);
  // The field is addressed by position, so a column inserted before index 4 fails here even if the
  // name is still present.
  EXPECT_EQ(params[0].packet().fields.at(4).name, "NRTAMNUMNFUTDFE");
  EXPECT_EQ(params[0].packet().rows.size(), 1u);
  EXPECT_EQ(params[1].packet().fields.size(), 18u);
  EXPECT_EQ(params[1].packet().rows.size(), 1u);

  auto branch = packet(e.result("GetFilial", {"01", "0002"}));
  ASSERT_EQ(branch.rows.size(), 1u);
  EXPECT_EQ(number(branch, 0, "NRTAMNUMNFUTDFE"), 9);
  // A branch of another company is not "registered" for this one.
  EXPECT_TRUE(packet(e.result("GetFilial", {"01", "0101"})).rows.empty());
  // The first row must be 0101, so the order of the branches is checked as well as their number.
  auto branches = packet(e.result("GetRateioFilial", {"02"}));
  ASSERT_EQ(branches.rows.size(), 2u);
  EXPECT_EQ(cell(branches, 0, "CDFILIAL"), "0101");

  // An empty code with "T" lists the six types, a code alone narrows to one, and an unknown code
  // gives an empty packet, not a fault.
  EXPECT_EQ(packet(e.result("GetTipoGarantia", {"", "T"})).rows.size(), 6u);
  EXPECT_EQ(packet(e.result("GetTipoGarantia", {"02", ""})).rows.size(), 1u);
  EXPECT_TRUE(packet(e.result("GetTipoGarantia", {"99", ""})).rows.empty());
}

TEST_P(ParamsTest, OperatorChecksAnswerForTheCallingOperatorOnly) {
  auto& e = env();
  EXPECT_FALSE(boolean(e.result("GetBloq_Incluir", {"DEMO", "PAG"})));
  EXPECT_TRUE(boolean(e.result("GetBloq_Incluir", {"BLOQUEADO", "PAG"}, "BLOQUEADO")));
  EXPECT_TRUE(boolean(e.result("AcessoOperEmpresa", {"RESTRITO", "01"}, "RESTRITO")));
  EXPECT_FALSE(boolean(e.result("AcessoOperEmpresa", {"RESTRITO", "02"}, "RESTRITO")));
  // Asking about someone else is refused, not answered.
  EXPECT_TRUE(e.call("AcessoOperEmpresa", {"DEMO", "02"}, "RESTRITO").fault.has_value());
  EXPECT_TRUE(e.call("GetBloq_Incluir", {"BLOQUEADO", "PAG"}).fault.has_value());

  // Both calls differ only in the date, so the date alone turns the answer from true to false.
  EXPECT_TRUE(boolean(e.result("DtProcBloq", {"Pag_", "DEMO", date(2026, 10, 31), wire::Node()})));
  EXPECT_FALSE(boolean(e.result("DtProcBloq", {"Pag_", "DEMO", date(2026, 12, 14), wire::Node()})));
}

TEST_P(ParamsTest, PeriodCheckReadsTheEntryDateWhenTheEntryIsStored) {
  auto& e = env();
  EXPECT_TRUE(boolean(e.result("GetVdPeriodoContabil", {"01", "", date(2020, 1, 1)})));
  // With "X" as the entry the passed date decides: December is accepted and October refused for
  // the same company.
  EXPECT_TRUE(boolean(e.result("GetVdPeriodoContabil", {"01", "X", date(2026, 12, 1)})));
  EXPECT_FALSE(boolean(e.result("GetVdPeriodoContabil", {"01", "X", date(2026, 10, 1)})));
  EXPECT_FALSE(boolean(e.result("GetVdPeriodoContabil", {"03", "X", date(2026, 11, 5)})));
  auto saved = e.save(e.spec());
  auto tx = e.db().begin(server::storage::Mode::Read);
  std::string entry =
      tx.query("SELECT NRLANCTBDOC FROM DOCUMENTOPAG WHERE NRLANCTONF = ?", {Param(saved.entry)})
          .at(0)
          .text(0);
  // An empty number would make the next check pass for the wrong reason, since a call without an
  // entry answers true even for 2020.
  ASSERT_FALSE(entry.empty());
  // The stored entry's own date (in an open month) decides, not the date passed.
  EXPECT_TRUE(boolean(e.result("GetVdPeriodoContabil", {"01", entry, date(2026, 10, 1)})));
  // The entry's lines, for the accounting library's view; only for its own company.
  auto lines = packet(e.result("GetLancCont", {"01", entry}));
  ASSERT_EQ(lines.rows.size(), 1u);  // the contract has no interest: the principal's line only
  EXPECT_EQ(cell(lines, 0, "CDCONTADEB"), "11209001");
  EXPECT_EQ(cell(lines, 0, "CDCONTACRED"), "21201001");
  EXPECT_EQ(number(lines, 0, "VRLANCTB"), 1000.0);
  EXPECT_TRUE(packet(e.result("GetLancCont", {"02", entry})).rows.empty());
}

TEST_P(ParamsTest, DocumentCheckAndNextNumber) {
  auto& e = env();
  auto s = e.spec();
  EXPECT_TRUE(boolean(e.result("GetVerifNotaCad", {s.supplier, s.series, s.document})));
  e.save(s);
  EXPECT_FALSE(boolean(e.result("GetVerifNotaCad", {s.supplier, s.series, s.document})));
  // Leading zeros do not make a new number, while another series does: the document is known by
  // supplier, series and number together.
  EXPECT_FALSE(boolean(e.result("GetVerifNotaCad", {s.supplier, s.series, "000" + s.document})));
  EXPECT_TRUE(boolean(e.result("GetVerifNotaCad", {s.supplier, "A", s.document})));
  std::string a = text(e.result("GetPrxNFPag", {}));
  std::string b = text(e.result("GetPrxNFPag", {}));
  EXPECT_EQ(a.size(), 10u);
  // Comparing as text follows the numeric order only at equal width, which is why the ten
  // characters matter.
  EXPECT_LT(a, b);
}

TEST_P(ParamsTest, CompanyNotRelatedToTheOperatorIsRefusedBeforeAnythingRuns) {
  auto& e = env();
  EXPECT_EQ(e.post("GetFilial", {"02", "0101"}, "RESTRITO").status, 403);
  EXPECT_EQ(e.post("GetRateioFilial", {"03"}, "RESTRITO").status, 403);
  // The same operator gets 200 for company 01, so the refusals above come from the company and not
  // from the operator.
  EXPECT_EQ(e.post("GetFilial", {"01", "0001"}, "RESTRITO").status, 200);
}

}  // namespace
}  // namespace mtest
