// Calls a faulty or hostile client could make: packets that declare their own types, dates no
// business has, texts with NUL or many accents, writes the screen would not have let through,
// keys with blanks around them, arguments of the wrong kind. Each is refused with a clear
// fault, leaves the database as it was, and the company's contract list still loads.

#include <gmock/gmock.h>

#include <functional>

#include "methods_fixture.hpp"
#include "server/methods/layouts.hpp"
#include "tests/support/open_criteria.hpp"
#include "wire/codec.hpp"

namespace mtest {
namespace {

METHODS_SUITE(HostileTest);

using Args = std::vector<wire::Node>;

// The 26 filter criteria: the company's contracts of any date.
Args wholeList(const std::string& company) {
  return testsupport::openCriteria(company);
}

// The fault of a call (empty when it has none); fails the test on anything but a 200 reply.
std::string faultOf(Env& e, const std::string& method, const Args& args,
                    const std::string& op = "DEMO") {
  auto r = e.post(method, args, op);
  EXPECT_EQ(r.status, 200) << method << ": " << r.body;
  if (r.status != 200) return "status " + std::to_string(r.status);
  auto reply = wire::decodeReply(r.body);
  return reply.fault.value_or("");
}

// After a refusal: nothing changed and every company's list loads.
void expectUnchanged(Env& e, const std::map<std::string, std::int64_t>& before,
                     const std::string& what) {
  EXPECT_EQ(e.tableCounts(), before) << what;
  for (const char* company : {"01", "02", "03"}) {
    auto reply = e.call("GetFiltroEmprestimo", wholeList(company));
    EXPECT_FALSE(reply.fault) << what << ": " << reply.fault.value_or("");
  }
}

wire::Packet& pkt(Args& a, std::size_t i) {
  return a[i].packet();
}
void put(wire::Packet& p, const char* field, wire::Value v, std::size_t row = 0) {
  p.rows.at(row).at(static_cast<std::size_t>(p.fieldIndex(field))) = std::move(v);
}
// The field declared with another type, its value replaced.
void retype(wire::Packet& p, const char* field, wire::Type type, const wire::Value& v) {
  p.fields.at(static_cast<std::size_t>(p.fieldIndex(field))).type = type;
  for (auto& row : p.rows) row.at(static_cast<std::size_t>(p.fieldIndex(field))) = v;
}
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_P(HostileTest, SavePacketsAreReadByTheServersLayoutsDatesAndTexts) {
  auto& e = env();
  e.save(e.spec());  // something to list
  auto s = e.spec();
  s.credit = MovementSpec{};
  s.debit = MovementSpec{"001", "0001", 380, {}, "", "IOF"};
  const Args good = server::demo::saveArgs(s, "DEMO", date(2026, 12, 14));
  struct Case {
    const char* name;
    std::function<void(Args&)> change;
    const char* fault;  // part of the fault's text
  } cases[] = {
      {"date declared as a number of days",
       [](Args& a) {
         retype(pkt(a, 0), "DTCONTRATOEMP", wire::Type::Number, wire::Value(-2147483000.0));
       },
       "DTCONTRATOEMP deve ser data"},
      {"account due date declared as text",
       [](Args& a) {
         retype(pkt(a, 1), "DTATUAVENPAG", wire::Type::Text, wire::Value("10/01/10113"));
       },
       "DTATUAVENPAG deve ser data"},
      {"amount declared as text",
       [](Args& a) { retype(pkt(a, 0), "VRTOTALEMP", wire::Type::Text, wire::Value("1e300")); },
       "VRTOTALEMP deve ser número"},
      {"a field the layout does not have",
       [](Args& a) {
         auto& p = pkt(a, 0);
         p.fields.push_back({"IDADMIN", wire::Type::Text, 1});
         for (auto& row : p.rows) row.emplace_back("S");
       },
       "campo desconhecido IDADMIN"},
      {"contract date in 9999",
       [](Args& a) { put(pkt(a, 0), "DTCONTRATOEMP", wire::Date::fromCivil(9999, 12, 31)); },
       "data fora do intervalo"},
      {"account due in 1850",
       [](Args& a) { put(pkt(a, 1), "DTATUAVENPAG", wire::Date::fromCivil(1850, 1, 10), 1); },
       "data fora do intervalo"},
      {"credit in 2200",
       [](Args& a) { put(pkt(a, 2), "DTMOVICRED", wire::Date::fromCivil(2200, 1, 1)); },
       "data fora do intervalo"},
      {"debit in 1899",
       [](Args& a) { put(pkt(a, 6), "DTMOVIDEBI", wire::Date::fromCivil(1899, 12, 31)); },
       "data fora do intervalo"},
      {"NUL inside a text",
       [](Args& a) { put(pkt(a, 0), "DSAJUSTEEMP", std::string("antes\0depois", 12)); },
       "caractere nulo"},
      {"NUL inside an account's description",
       [](Args& a) { put(pkt(a, 1), "DSCONTAPAG", std::string("a\0", 2)); }, "caractere nulo"},
      {"251 characters in a 250-character field",
       [](Args& a) { put(pkt(a, 0), "DSAJUSTEEMP", repeat("é", 251)); }, "excede 250"},
  };
  for (const auto& c : cases) {
    auto before = e.tableCounts();
    Args a = good;
    c.change(a);
    EXPECT_THAT(faultOf(e, "GeraContas", a), ::testing::HasSubstr(c.fault)) << c.name;
    expectUnchanged(e, before, c.name);
  }

  // Widths count characters: 250 "é" (500 bytes) and 100 "ç" fit, and come back as sent.
  Args a = good;
  put(pkt(a, 0), "DSAJUSTEEMP", repeat("é", 250));
  for (std::size_t r = 0; r < pkt(a, 1).rows.size(); ++r)
    put(pkt(a, 1), "DSCONTAPAG", repeat("ç", 100), r);
  auto reply = e.call("GeraContas", a);
  ASSERT_FALSE(reply.fault) << *reply.fault;
  EXPECT_EQ(Env::codes(reply), (std::vector<std::string>{"OK", "OK", "OK"}));
  auto tx = e.db().begin(server::storage::Mode::Read);
  EXPECT_EQ(tx.query("SELECT DSAJUSTEEMP FROM EMPRESTIMO WHERE NRDOCUMENTOEMP = ?", {s.document})
                .at(0)
                .text(0),
            repeat("é", 250));
}

TEST_P(HostileTest, OtherWritesTakeOnlyTheirLayoutsAndBusinessDates) {
  auto& e = env();
  auto saved = e.save(e.spec());
  auto installments = packet(e.result("GetParcelas", {saved.branch, saved.entry, "00"}));
  auto before = e.tableCounts();
  // The last installment's deletion with the due date declared as a day count.
  auto p = installments;
  retype(p, "DTATUAVENPAG", wire::Type::Number, wire::Value(4e6));
  EXPECT_THAT(faultOf(e, "SetExcluiUltParcela", {p, "0001", saved.branch}),
              ::testing::HasSubstr("DTATUAVENPAG deve ser data"));
  // A re-scheduling into the year 2500.
  p = installments;
  put(p, "DTATUAVENPAG", wire::Date::fromCivil(2500, 1, 1), p.rows.size() - 1);
  EXPECT_THAT(faultOf(e, "SetParcelamento", {saved.branch, saved.sequence, false, p}),
              ::testing::HasSubstr("data fora do intervalo"));
  // A day count where a date argument is read: refused by name, not an internal error.
  EXPECT_THAT(faultOf(e, "GetCntAlterada",
                      {saved.branch, saved.entry, "00", "001", "A", 100.0, wire::Value(-4e12)}),
              ::testing::HasSubstr("Data inválida"));
  EXPECT_THAT(faultOf(e, "SetExcluir",
                      {"D", wire::Node::Array{wire::Node(saved.branch), wire::Node(saved.entry)},
                       saved.branch, saved.branch, wire::Date::fromCivil(2300, 1, 1), "01", "Op",
                       saved.branch, saved.sequence, wire::Node(), wire::Node()}),
              ::testing::HasSubstr("data fora do intervalo"));
  expectUnchanged(e, before, "other writes");
}

TEST_P(HostileTest, WritesCheckTheOperatorsBlocksAndTheBranchsCompany) {
  auto& e = env();
  auto stored = e.save(e.spec());
  auto other = e.save(e.spec("02"));
  e.exec("INSERT INTO BLOQDTPROC (CDMODULO, CDOPERADOR, DTINIBLOQ, DTFINBLOQ) VALUES (?, ?, ?, ?)",
         {"PAG", "DEMO", date(2026, 12, 14), date(2026, 12, 14)});
  const std::string dateBlocked =
      "Operações do módulo de contas a pagar estão bloqueadas para a data de processamento.";
  auto s = e.spec();
  auto moved = e.spec();
  moved.branch = "0101";  // a branch of company 02 under a header of company 01
  auto restricted = e.spec();
  restricted.branch = "0101";
  struct Case {
    const char* name;
    std::string method;
    Args args;
    std::string op;
    std::string fault;
  } cases[] = {
      {"inclusion barred", "GeraContas", server::demo::saveArgs(s, "BLOQUEADO", date(2026, 12, 14)),
       "BLOQUEADO",
       "Operação bloqueada! Operador não possui permissão para Incluir conta do tipo Real."},
      // The header's date says 01/12; the branch's stored date (14/12) is what counts.
      {"processing date blocked", "GeraContas",
       server::demo::saveArgs(s, "DEMO", date(2026, 12, 1)), "DEMO", dateBlocked},
      {"deletion on a blocked date",
       "SetExcluir",
       {"D", wire::Node::Array{wire::Node(stored.branch), wire::Node(stored.entry)}, stored.branch,
        stored.branch, date(2027, 1, 10), "01", "Op", stored.branch, stored.sequence, wire::Node(),
        wire::Node()},
       "DEMO",
       dateBlocked},
      {"processing branch of another company", "GeraContas",
       server::demo::saveArgs(moved, "RESTRITO", date(2026, 12, 14)), "RESTRITO",
       "Operador RESTRITO sem acesso à empresa 02."},
  };
  for (const auto& c : cases) {
    auto before = e.tableCounts();
    auto r = e.post(c.method, c.args, c.op);
    ASSERT_TRUE(r.status == 200 || r.status == 403) << c.name << ": " << r.body;
    auto reply = wire::decodeReply(r.body);
    std::string got = reply.fault ? *reply.fault : text(reply.result);
    EXPECT_EQ(got, c.fault) << c.name;
    expectUnchanged(e, before, c.name);
  }
  e.exec("DELETE FROM BLOQDTPROC WHERE CDOPERADOR = 'DEMO'");

  // An operator reaching both companies still cannot put a document of 01 into 02's branch.
  auto before = e.tableCounts();
  EXPECT_EQ(faultOf(e, "GeraContas", server::demo::saveArgs(moved, "DEMO", date(2026, 12, 14))),
            "Filial de processamento não pertence à empresa informada.");
  expectUnchanged(e, before, "branch of another company");

  // A header of company 01 naming company 02's stored contract: answered as a contract that
  // is not there, by RESTRITO (who does not reach 02) and by DEMO alike.
  auto header = server::demo::saveArgs(e.spec("02"), "DEMO", date(2026, 12, 14))[0];
  put(header.packet(), "CDEMPRESA", "01");
  put(header.packet(), "CDFILIPROC", other.branch);
  put(header.packet(), "NRSEQUENCIALEMP", other.sequence);
  put(header.packet(), "NRLANCTONF", other.entry);
  for (const char* op : {"RESTRITO", "DEMO"})
    EXPECT_EQ(faultOf(e, "SetUpdEmprestimo", {header}, op),
              "Documento foi excluído por outro usuário.")
        << op;
  expectUnchanged(e, before, "another company's contract");

  // The entry date of a saved document is the branch's processing date, not the header's.
  auto ok = e.spec();
  auto reply = e.call("GeraContas", server::demo::saveArgs(ok, "DEMO", date(2026, 12, 1)));
  ASSERT_EQ(Env::codes(reply), (std::vector<std::string>{"OK", "OK", "OK"}));
  auto tx = e.db().begin(server::storage::Mode::Read);
  EXPECT_EQ(
      tx.query("SELECT DTENTRSAID FROM DOCUMENTOPAG WHERE NRDOCUMENTO = ?", {"000" + ok.document})
          .at(0)
          .date(0),
      date(2026, 12, 14));
}

TEST_P(HostileTest, KeysAreCheckedInTheFormTheyAreUsed) {
  auto& e = env();
  // RESTRITO reaches company 01 only; 0101 is a branch of company 02.
  for (const char* branch : {" 0101", "0101 ", "101", "\t0101"}) {
    auto r = e.post("GetParamGeral", {branch}, "RESTRITO");
    EXPECT_EQ(r.status, 403) << "[" << branch << "] " << r.body;
    r = e.post("GetDadosLogin", {branch}, "RESTRITO");
    EXPECT_EQ(r.status, 403) << "[" << branch << "] " << r.body;
  }
  EXPECT_EQ(e.post("GetDadosLogin", {"0101"}, "DEMO").status, 200);
  auto mine = e.result("GetDadosLogin", {" 1"}, "RESTRITO").array();
  EXPECT_EQ(mine.at(1).value().date(), date(2026, 12, 14));
}

TEST_P(HostileTest, ArgumentsOfTheWrongKindAreInvalidArgumentsNotInternalErrors) {
  auto& e = env();
  auto saved = e.save(e.spec());
  const wire::Node array = wire::Node::Array{wire::Node("0001")};
  const wire::Node pack = wire::Packet{};
  struct Case {
    const char* method;
    Args args;
  } cases[] = {
      {"GetParcelas", {array, saved.entry, "00"}},
      {"GetParcelas", {saved.branch, pack, "00"}},
      {"GetAjustes", {saved.branch, array}},
      {"GetCntAlterada", {saved.branch, array, "00", "001", "A", 1.0, date(2027, 1, 10)}},
      {"GetVdContasDocumento", {pack, saved.entry}},
      {"GetFilial", {array, "0001"}},
      {"GetParamGeral", {wire::Node::Array{}}},
      {"SetParcelamento", {array, saved.sequence, false, wire::Node()}},
      {"SetExcluiUltParcela", {"x", "0001", saved.branch}},
      {"SetExcluir",
       {"V", wire::Node::Array{array, array}, saved.branch, saved.branch, date(2027, 1, 10), "01",
        "Op", saved.branch, saved.sequence, wire::Node(), wire::Node()}},
  };
  auto before = e.tableCounts();
  for (const auto& c : cases) {
    std::string fault = faultOf(e, c.method, c.args);
    EXPECT_THAT(fault, ::testing::AnyOf(::testing::HasSubstr("Argumentos inválidos"),
                                        ::testing::HasSubstr("deve ser")))
        << c.method;
    EXPECT_THAT(fault, ::testing::Not(::testing::HasSubstr("Erro interno"))) << c.method;
  }
  expectUnchanged(e, before, "wrong kinds");
}

}  // namespace
}  // namespace mtest
