// The App as a client meets it: login and tokens, the company check, idempotent writes, one
// transaction per call, named queries, and what a malformed request gets.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "core_fixture.hpp"
#include "server/auth/auth.hpp"
#include "wire/frame.hpp"

using namespace server;
using coretest::CoreTest;
using storage::Dialect;

namespace {

int faultStatusOf(const app::Response& r) {
  return r.status;
}

app::CompanyRef ref(int arg, std::string field = {},
                    app::CompanyRef::Kind kind = app::CompanyRef::Kind::Company) {
  app::CompanyRef c;
  c.arg = arg;
  c.field = std::move(field);
  c.kind = kind;
  return c;
}

// A write method: stores a note for the company in args[0] and answers the number of notes;
// "fault", "throw" and "rollback" as the text make it fail in each way after writing.
app::Method noteMethod(std::atomic<int>* runs = nullptr) {
  app::Method m;
  m.name = "SetNota";
  m.access = app::Access::Write;
  m.companies = {ref(0)};
  m.handler = [runs](const app::Args& a, const app::Operator&, storage::Transaction& tx) {
    if (runs) ++*runs;
    const std::string& text = a.at(1).value().text();
    tx.exec("INSERT INTO T_NOTA (CDEMPRESA, DSNOTA) VALUES (?, ?)", {a[0].value(), text});
    if (text == "fault") throw app::Fault("Nota recusada.");
    if (text == "throw") throw std::runtime_error("SELECT secret FROM internals");
    if (text == "rollback") tx.setRollbackOnly();
    if (runs) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wire::Reply r;
    r.result = tx.query("SELECT COUNT(*) FROM T_NOTA")[0].integer(0);
    return r;
  };
  return m;
}

class AppTest : public CoreTest {};

TEST_P(AppTest, LoginGivesATokenAndRefusalsLookAlike) {
  std::string token = login("DEMO");
  ASSERT_EQ(token.size(), 64u);
  // Only its hash is stored.
  EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR_TOKEN WHERE DSHASHTOKEN = '" + token + "'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM OPERADOR_TOKEN"), 1);

  {
    auto tx = db().begin(storage::Mode::Write);
    auth::createOperator(tx, "INATIVO", "Inativo", coretest::kPassword);
    auth::setActive(tx, "INATIVO", false);
    tx.commit();
  }
  std::string first;
  for (std::string body :
       {R"({"operator":"DEMO","password":"errada"})", R"({"operator":"NINGUEM","password":"x"})",
        R"({"operator":"INATIVO","password":"s3nha'; DROP TABLE OPERADOR; --"})",
        R"({"operator":"DEMO' OR '1'='1","password":"x"})"}) {
    auto r = post("/login", body);
    EXPECT_EQ(r.status, 401) << body;
    if (first.empty()) first = r.body;
    EXPECT_EQ(r.body, first) << body;
  }
  for (std::string bad : {"", "{", R"({"operator":1,"password":"x"})", "[]",
                          R"({"operator":"DEMO\u0000x","password":"x"})"})
    EXPECT_EQ(post("/login", bad).status, 400) << bad;
}

TEST_P(AppTest, CallsWithoutAValidTokenAreRefused) {
  std::atomic<int> runs = 0;
  methods.add(noteMethod(&runs));
  std::string token = login("DEMO");
  std::string expired = login("RESTRITO");
  {
    auto tx = db().begin(storage::Mode::Write);
    tx.exec("UPDATE OPERADOR_TOKEN SET DTEXPIRA = ? WHERE CDOPERADOR = 'RESTRITO'",
            {auth::nowSeconds() - 1});
    tx.commit();
  }
  wire::Query q{"qryX", {}};
  for (const std::string& bad :
       {std::string(), std::string(64, 'a'), std::string("not hex"),
        token.substr(0, 63) + (token.back() == '0' ? "1" : "0"), expired}) {
    EXPECT_EQ(call(bad, "SetNota", {"01", "x"}).status, 401) << bad;
    EXPECT_EQ(post("/query", wire::encodeQuery(q), bad).status, 401) << bad;
  }
  // A malformed body without a token is still a refusal, not a parse error.
  EXPECT_EQ(post("/rpc", "{", "").status, 401);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(call(token, "SetNota", {"01", "x"}).status, 200);
  // A logout ends the token.
  EXPECT_EQ(post("/logout", "", token).status, 200);
  EXPECT_EQ(call(token, "SetNota", {"01", "x"}).status, 401);

  // A token that has just served a call is checked again by the next one, in its own
  // transaction: ended behind the server's back (expired, its operator disabled), the call is
  // refused and nothing runs, with or without an idempotency key, streamed or not.
  std::atomic<int> streams = 0;
  app::Method listed;
  listed.name = "Lista";
  listed.handler = [](const app::Args&, const app::Operator&, storage::Transaction&) {
    return wire::Reply{};
  };
  listed.stream = [&streams](const app::Args&, const app::Operator&, storage::Transaction&,
                             const app::StreamOut&) { ++streams; };
  methods.add(listed);
  auto streamed = [&](const std::string& t) {
    server::app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + t;
    r.headers["Accept"] = std::string(wire::kFramesContentType);
    r.body = R"({"module":"pag16000.rdmEmprestimo","method":"Lista","args":[]})";
    return app().handle(r).status;
  };
  for (const std::string how : {"expired", "disabled"}) {
    const std::string fresh = login("DEMO");
    const int before = runs, streamedBefore = streams;
    EXPECT_EQ(call(fresh, "SetNota", {"01", "x"}).status, 200) << how;
    EXPECT_EQ(streamed(fresh), 200) << how;
    EXPECT_EQ(streams, streamedBefore + 1) << how;
    {
      auto tx = db().begin(storage::Mode::Write);
      if (how == "expired")
        tx.exec("UPDATE OPERADOR_TOKEN SET DTEXPIRA = ? WHERE CDOPERADOR = 'DEMO'",
                {auth::nowSeconds() - 1});
      else
        auth::setActive(tx, "DEMO", false);
      tx.commit();
    }
    EXPECT_EQ(call(fresh, "SetNota", {"01", "x"}).status, 401) << how;
    EXPECT_EQ(call(fresh, "SetNota", {"01", "x"}, "chave-" + how).status, 401) << how;
    EXPECT_EQ(streamed(fresh), 401) << how;
    EXPECT_EQ(runs, before + 1) << how;
    EXPECT_EQ(streams, streamedBefore + 1) << how;
    EXPECT_EQ(count("SELECT COUNT(*) FROM IDEMPOTENCIA WHERE DSCHAVE = 'chave-" + how + "'"), 0);
    auto tx = db().begin(storage::Mode::Write);
    auth::setActive(tx, "DEMO", true);
    tx.commit();
  }
}

TEST_P(AppTest, CompaniesOutsideTheOperatorsAreRefusedBeforeAnythingRuns) {
  std::atomic<int> runs = 0;
  methods.add(noteMethod(&runs));
  // The company as a branch code, and inside a packet argument.
  app::Method byBranch;
  byBranch.name = "GetPorFilial";
  byBranch.companies = {ref(0, "", app::CompanyRef::Kind::Branch)};
  byBranch.handler = [&](const app::Args&, const app::Operator&, storage::Transaction&) {
    ++runs;
    return wire::Reply{};
  };
  methods.add(byBranch);
  app::Method byPacket;
  byPacket.name = "SetPacote";
  byPacket.access = app::Access::Write;
  byPacket.companies = {ref(1, "CDEMPRESA")};
  byPacket.handler = byBranch.handler;
  methods.add(byPacket);
  // A company implied by stored data (the note's own company), found by the method's resolver.
  app::Method byResolver;
  byResolver.name = "GetPorNota";
  byResolver.resolveCompanies = [](const app::Args& a, storage::Transaction& tx) {
    std::vector<std::string> out;
    for (auto row : tx.query("SELECT CDEMPRESA FROM T_NOTA WHERE DSNOTA = ?", {a.at(0).value()}))
      out.push_back(row.text(0));
    return out;
  };
  byResolver.handler = byBranch.handler;
  methods.add(byResolver);
  {
    auto tx = db().begin(storage::Mode::Write);
    tx.exec(
        "INSERT INTO T_NOTA (CDEMPRESA, DSNOTA) VALUES ('01', 'da primeira'), "
        "('02', 'da segunda')");
    tx.commit();
  }

  std::string token = login("RESTRITO");
  auto packet = [](const std::vector<const char*>& companies) {
    wire::Packet p;
    p.fields = {{"CDEMPRESA", wire::Type::Text, 2}};
    for (auto c : companies) p.rows.push_back({wire::Value(c)});
    return wire::Node(p);
  };
  // A delta whose row moves from a company out of reach into a reached one.
  wire::Packet moved = packet({"01"}).packet();
  moved.states = {wire::RowState::Modified};
  moved.originals = {{wire::Value("02")}};
  struct Case {
    const char* method;
    std::vector<wire::Node> args;
    int status;
  } cases[] = {
      {"SetPacote", {"x", moved}, 403},
      {"SetNota", {"02", "x"}, 403},
      {"SetNota", {"", "x"}, 403},
      {"SetNota", {wire::Node(), "x"}, 403},
      {"SetNota", {"01' OR '1'='1", "x"}, 403},
      {"SetNota", {}, 403},
      {"GetPorFilial", {"0002"}, 403},
      {"SetPacote", {"x", packet({"01", "02"})}, 403},
      {"SetPacote", {"x", "01"}, 200},  // not a packet: "Argumentos inválidos", runs nothing
      {"SetPacote", {"x", packet({"01"})}, 200},
      {"GetPorFilial", {"0001"}, 200},
      {"GetPorFilial", {"9999"}, 200},  // not registered: belongs to no company
      {"GetPorNota", {"da segunda"}, 403},
      {"GetPorNota", {"da primeira"}, 200},
  };
  int allowed = 0;
  for (auto& c : cases) {
    auto r = call(token, c.method, c.args, "k-" + std::to_string(&c - cases));
    EXPECT_EQ(r.status, c.status) << c.method << " " << r.body;
    if (c.status == 403) {
      EXPECT_TRUE(wire::decodeReply(r.body).fault.has_value()) << r.body;
    } else if (!wire::decodeReply(r.body).fault) {
      ++allowed;
    }
  }
  EXPECT_EQ(runs, allowed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T_NOTA"), 2);
  // A refused call does not even claim its idempotency key.
  EXPECT_EQ(count("SELECT COUNT(*) FROM IDEMPOTENCIA"), 1);
  EXPECT_EQ(faultStatusOf(call(login("DEMO"), "SetNota", {"02", "x"})), 200);
}

TEST_P(AppTest, ARepeatedKeyAnswersTheFirstReplyWithoutRunningAgain) {
  std::atomic<int> runs = 0;
  methods.add(noteMethod(&runs));
  std::string token = login("DEMO");
  auto first = call(token, "SetNota", {"01", "a"}, "chave-1");
  ASSERT_EQ(first.status, 200);
  auto again = call(token, "SetNota", {"01", "a"}, "chave-1");
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.headers["Idempotent-Replay"], "true");
  EXPECT_EQ(runs, 1);
  // The same key for another call is a client mistake, not a repeat.
  EXPECT_EQ(call(token, "SetNota", {"01", "b"}, "chave-1").status, 409);
  // Keys belong to their operator.
  std::string other = login("RESTRITO");
  EXPECT_EQ(call(other, "SetNota", {"01", "a"}, "chave-1").status, 200);
  EXPECT_EQ(runs, 2);
  // Without a key every call runs.
  call(token, "SetNota", {"01", "a"});
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM T_NOTA"), 3);
}

TEST_P(AppTest, ConcurrentRepeatsOfOneKeyRunOnce) {
  std::atomic<int> runs = 0;
  methods.add(noteMethod(&runs));
  std::string token = login("DEMO");
  app();  // built before the threads start
  constexpr int kThreads = 8;
  std::vector<app::Response> replies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { replies[i] = call(token, "SetNota", {"01", "a"}, "mesma"); });
  for (auto& t : threads) t.join();
  for (const auto& r : replies) {
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, replies[0].body);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM T_NOTA"), 1);
  EXPECT_EQ(runs, 1);
}

TEST_P(AppTest, AFailedCallLeavesNothingBehind) {
  methods.add(noteMethod());
  std::string token = login("DEMO");
  struct Case {
    const char* text;
    std::optional<std::string> fault;
  } cases[] = {
      {"fault", "Nota recusada."},
      {"throw", "Erro interno do servidor ao executar SetNota."},
      {"rollback", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = call(token, "SetNota", {"01", c.text}, std::string("k-") + c.text);
    ASSERT_EQ(r.status, 200);
    auto reply = wire::decodeReply(r.body);
    EXPECT_EQ(reply.fault, c.fault) << c.text;
    // The internal error's text stays in the log.
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM T_NOTA"), 0);
  // Nothing finished, so nothing is remembered: the same key may run again.
  EXPECT_EQ(count("SELECT COUNT(*) FROM IDEMPOTENCIA"), 0);
}

TEST_P(AppTest, MalformedRequestsGetAClear400) {
  methods.add(noteMethod());
  std::string token = login("DEMO");
  for (std::string body : {"", "{", "[1,2]", R"({"module":"pag16000.rdmEmprestimo"})",
                           R"({"module":"pag16000.rdmEmprestimo","method":"SetNota","args":{}})"}) {
    auto r = post("/rpc", body, token);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body.rfind("Chamada malformada: ", 0), 0u) << r.body;
  }
  EXPECT_EQ(post("/query", "{", token).status, 400);
  auto unknown = wire::decodeReply(call(token, "NaoExiste", {}).body);
  EXPECT_EQ(unknown.fault, "Método desconhecido: NaoExiste.");
  // Arguments of the wrong kind are the caller's fault, not the server's.
  auto wrong = wire::decodeReply(call(token, "SetNota", {"01", 5}).body);
  ASSERT_TRUE(wrong.fault);
  EXPECT_EQ(wrong.fault->rfind("Argumentos inválidos para SetNota", 0), 0u) << *wrong.fault;
  EXPECT_EQ(post("/outro", "", token).status, 404);
}

TEST_P(AppTest, QueriesBindEveryParameterAndCheckTheCompany) {
  {
    auto tx = db().begin(storage::Mode::Write);
    tx.exec(
        "INSERT INTO T_NOTA (CDEMPRESA, DSNOTA) VALUES ('01', 'a'), ('01', 'b'), "
        "('02', 'c')");
    tx.commit();
  }
  app::NamedQuery q;
  q.name = "qryNota";
  q.sqlite = q.postgresql =
      "SELECT DSNOTA, CDEMPRESA FROM T_NOTA WHERE CDEMPRESA = :P_CDEMPRESA "
      "AND DSNOTA = COALESCE(:P_DSNOTA, DSNOTA) ORDER BY DSNOTA";
  q.columns = {{"DSNOTA", wire::Type::Text, 200}, {"CDEMPRESA", wire::Type::Text, 2}};
  q.companies = {{"P_CDEMPRESA", app::CompanyRef::Kind::Company, false}};
  queries.add(q);
  std::string token = login("RESTRITO");
  auto run = [&](std::map<std::string, wire::Value> params) {
    return post("/query", wire::encodeQuery({"qryNota", std::move(params)}), token);
  };
  auto all = run({{"P_CDEMPRESA", "01"}, {"P_DSNOTA", ""}});
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(wire::decodePacket(all.body).rows.size(), 2u);
  for (const char* hostile : {"a' OR '1'='1", "a'; DELETE FROM T_NOTA; --", "%", "a\\"}) {
    auto r = run({{"P_CDEMPRESA", "01"}, {"P_DSNOTA", hostile}});
    ASSERT_EQ(r.status, 200) << hostile;
    EXPECT_TRUE(wire::decodePacket(r.body).rows.empty()) << hostile;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM T_NOTA"), 3);
  EXPECT_EQ(run({{"P_CDEMPRESA", "02"}}).status, 403);
  EXPECT_EQ(run({}).status, 403);  // an absent company would mean every company
  EXPECT_EQ(run({{"P_CDEMPRESA", "01"}, {"P_OUTRO", "x"}}).status, 400);
  EXPECT_EQ(post("/query", wire::encodeQuery({"qryNada", {}}), token).status, 404);
}

TEST_P(AppTest, LogsNeverShowPasswordsOrTokens) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
  spdlog::set_level(spdlog::level::trace);
  methods.add(noteMethod());
  std::string token = login("DEMO");
  call(token, "SetNota", {"01", "throw"});
  call(token, "SetNota", {"02", "x"});
  post("/login", R"({"operator":"DEMO","password":"tentativa-errada"})");
  spdlog::set_default_logger(previous);
  std::string log = out.str();
  EXPECT_NE(log.find("SetNota"), std::string::npos) << log;
  for (const std::string& secret :
       {token, std::string(coretest::kPassword), std::string("tentativa-errada")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// The small faults at the edges: a key that is not UTF-8 (an internal error on PostgreSQL), a
// login naming a key twice, the weights of Accept, operators wider than the contracts' columns.
TEST_P(AppTest, EdgeCasesOfKeysLoginsAcceptAndOperatorsAreAnsweredCleanly) {
  std::atomic<int> runs = 0;
  methods.add(noteMethod(&runs));
  std::string token = login("DEMO");
  for (const std::string key : {"\xff\xfe", "a\xc3", "\xed\xa0\x80", "nova\nlinha"}) {
    auto r = call(token, "SetNota", {"01", "a"}, key);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(r.body, "Chave de idempotência inválida.\n");
  }
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(call(token, "SetNota", {"01", "a"}, "chave-ação-€").status, 200);

  for (const char* body : {R"({"operator":"RESTRITO","operator":"DEMO","password":"x"})",
                           R"({"operator":"DEMO","password":"x","password":"y"})"}) {
    auto r = post("/login", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body.rfind("Login: chave repetida", 0), 0u) << r.body;
  }

  // The binary form only when it is named, accepted (q > 0) and weighs no less than JSON.
  const struct {
    const char* accept;
    bool binary;
  } accepts[] = {
      {"application/x-msgpack", true},
      {"application/x-msgpack;q=0, application/json", false},
      {"application/x-msgpack; q=0.0", false},
      {"application/json;q=0.5, application/x-msgpack", true},
      {"application/json, application/x-msgpack;q=0.5", false},
      {"APPLICATION/X-MSGPACK, */*;q=0.1", true},
      {"*/*", false},
      {"application/json", false},
  };
  for (const auto& a : accepts) {
    app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + token;
    r.headers["Accept"] = a.accept;
    r.body = wire::encodeCall({"pag16000.rdmEmprestimo", "SetNota", {"01", "b"}});
    auto out = app().handle(r);
    ASSERT_EQ(out.status, 200) << a.accept;
    EXPECT_EQ(out.headers["Content-Type"] != "application/json", a.binary) << a.accept;
  }

  auto tx = db().begin(storage::Mode::Write);
  EXPECT_THROW(auth::createOperator(tx, "CODIGO_13_CAR", "Nome", "senha"), std::invalid_argument);
  EXPECT_THROW(auth::createOperator(tx, "LONGO", std::string(41, 'n'), "senha"),
               std::invalid_argument);
  // Widths are characters: twelve and forty accented letters fit.
  std::string code, name;
  for (int i = 0; i < 12; ++i) code += "É";
  for (int i = 0; i < 40; ++i) name += "ç";
  EXPECT_NO_THROW(auth::createOperator(tx, code, name, "senha"));
}

INSTANTIATE_TEST_SUITE_P(Db, AppTest, ::testing::ValuesIn(server::testkit::dialects()),
                         server::testkit::dialectTestName<::testing::TestParamInfo<Dialect>>);

// A full disk: a save and a login answer 503 with Retry-After (nothing stored), the log says
// why. SQLite's page limit stands for the disk.
TEST(AppFull, AFullDatabaseAnswers503) {
  storage::Options one;
  one.poolSize = 1;  // one writer connection, which the page limit below holds for
  testkit::TestDb t(Dialect::Sqlite, true, one);
  {
    auto tx = t.db().begin(storage::Mode::Write);
    tx.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Primeira')");
    tx.script("CREATE TABLE T_NOTA (CDEMPRESA VARCHAR(2) NOT NULL, DSNOTA VARCHAR(200) NOT NULL)");
    auth::createOperator(tx, "DEMO", "Demo", "senha", {"01"});
    tx.commit();
  }
  app::MethodRegistry methods;
  app::QueryRegistry queries;
  methods.add(noteMethod());
  app::App application(t.db(), methods, queries);
  auto token = auth::login(t.db(), "DEMO", "senha", std::chrono::hours(1))->token;
  {
    auto tx = t.db().begin(storage::Mode::Write);
    tx.query("PRAGMA max_page_count = " +
             std::to_string(tx.query("PRAGMA page_count")[0].integer(0)));
    tx.commit();
  }
  // Whatever room the pages of the tokens and of the keys still have is taken by rows smaller
  // than any real one, in batches and then one by one, until nothing more fits.
  int n = 0;
  for (const char* sql : {"INSERT INTO OPERADOR_TOKEN (DSHASHTOKEN, CDOPERADOR, DTCRIACAO, "
                          "DTEXPIRA) VALUES (?, 'DEMO', 0, 0)",
                          "INSERT INTO IDEMPOTENCIA (CDOPERADOR, DSCHAVE, NMMETODO, DSHASHPEDIDO, "
                          "DSRESPOSTA, DTCRIACAO) VALUES ('DEMO', ?, '', '', '', 0)"}) {
    int batch = 100;
    for (int rounds = 0; rounds < 2000; ++rounds) {
      try {
        auto tx = t.db().begin(storage::Mode::Write);
        for (int k = 0; k < batch; ++k) tx.exec(sql, {std::to_string(++n)});
        tx.commit();
      } catch (const storage::Error& e) {
        ASSERT_EQ(e.kind(), storage::Error::Kind::Full) << e.what();
        if (batch == 1) break;
        batch = 1;
      }
    }
  }
  app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token;
  r.headers["Idempotency-Key"] = "k";
  r.body = wire::encodeCall({"pag16000.rdmEmprestimo", "SetNota", {"01", std::string(150, 'y')}});
  auto save = application.handle(r);
  EXPECT_EQ(save.status, 503) << save.body;
  EXPECT_FALSE(save.headers["Retry-After"].empty());
  app::Request l;
  l.method = "POST";
  l.path = "/login";
  l.body = R"({"operator":"DEMO","password":"senha"})";
  auto in = application.handle(l);
  EXPECT_EQ(in.status, 503) << in.body;
  EXPECT_FALSE(in.headers["Retry-After"].empty());
}

// PostgreSQL out of disk space answers a write with SQLSTATE 53100 (disk_full). A trigger
// raising it on the rows a save and a login write stands for the disk here: both answer 503
// with Retry-After, nothing is stored and no idempotency key is claimed, and the log says why.
TEST(AppFull, PostgresqlsDiskFullAnswers503) {
  if (testkit::dialects().size() < 2) GTEST_SKIP() << "PAG_TEST_PG_URL not set";
  testkit::TestDb t(Dialect::Postgresql);
  {
    auto tx = t.db().begin(storage::Mode::Write);
    tx.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Primeira')");
    tx.script(
        "CREATE TABLE T_NOTA (CDEMPRESA VARCHAR(2) NOT NULL, DSNOTA VARCHAR(200) NOT NULL);"
        "CREATE FUNCTION SEM_ESPACO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
        "EXCEPTION 'could not extend file: No space left on device' USING ERRCODE = '53100'; "
        "END $$;"
        "CREATE TRIGGER T_NOTA_CHEIO BEFORE INSERT ON T_NOTA FOR EACH ROW EXECUTE FUNCTION "
        "SEM_ESPACO();");
    auth::createOperator(tx, "DEMO", "Demo", "senha", {"01"});
    tx.commit();
  }
  app::MethodRegistry methods;
  app::QueryRegistry queries;
  methods.add(noteMethod());
  app::App application(t.db(), methods, queries);
  auto token = auth::login(t.db(), "DEMO", "senha", std::chrono::hours(1))->token;
  {
    auto tx = t.db().begin(storage::Mode::Write);
    tx.script(
        "CREATE TRIGGER T_TOKEN_CHEIO BEFORE INSERT ON OPERADOR_TOKEN FOR EACH ROW EXECUTE "
        "FUNCTION SEM_ESPACO();");
    tx.commit();
  }
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "full", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));

  app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token;
  r.headers["Idempotency-Key"] = "cheio-1";
  r.body = wire::encodeCall({"pag16000.rdmEmprestimo", "SetNota", {"01", "nota"}});
  auto save = application.handle(r);
  app::Request l;
  l.method = "POST";
  l.path = "/login";
  l.body = R"({"operator":"DEMO","password":"senha"})";
  auto in = application.handle(l);
  spdlog::set_default_logger(previous);

  for (auto* answer : {&save, &in}) {
    EXPECT_EQ(answer->status, 503) << answer->body;
    EXPECT_EQ(answer->headers["Retry-After"], "30");
    EXPECT_EQ(answer->body.rfind("Servidor sem espaço para gravar", 0), 0u) << answer->body;
  }
  EXPECT_NE(log.str().find("no space left to write"), std::string::npos) << log.str();
  auto tx = t.db().begin(storage::Mode::Read);
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM T_NOTA")[0].integer(0), 0);
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM IDEMPOTENCIA")[0].integer(0), 0);
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM OPERADOR_TOKEN")[0].integer(0), 1);
}

}  // namespace

namespace {

// Another server holding SQLite's write lock: the call waits out the busy timeout and answers a
// clean, retryable 503 having done nothing; once the lock is free the same call goes through.
TEST(AppBusy, BusyDatabaseAnswers503AndTheRetrySucceeds) {
  storage::Options quick;
  quick.busyTimeout = std::chrono::milliseconds(100);
  testkit::TestDb t(Dialect::Sqlite, true, quick);
  {
    auto tx = t.db().begin(storage::Mode::Write);
    tx.exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Primeira')");
    tx.script("CREATE TABLE T_NOTA (CDEMPRESA VARCHAR(2) NOT NULL, DSNOTA VARCHAR(200) NOT NULL)");
    auth::createOperator(tx, "DEMO", "Demo", "senha", {"01"});
    tx.commit();
  }
  app::MethodRegistry methods;
  app::QueryRegistry queries;
  methods.add(noteMethod());
  app::App application(t.db(), methods, queries);
  auto token = auth::login(t.db(), "DEMO", "senha", std::chrono::hours(1))->token;
  app::Request r;
  r.method = "POST";
  r.path = "/rpc";
  r.headers["Authorization"] = "Bearer " + token;
  r.headers["Idempotency-Key"] = "k";
  r.body = wire::encodeCall({"pag16000.rdmEmprestimo", "SetNota", {"01", "a"}});

  auto other = storage::Db::open(t.url());
  auto holder = other->begin(storage::Mode::Write);
  auto busy = application.handle(r);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.headers["Retry-After"], "1");
  holder.rollback();
  auto done = application.handle(r);
  ASSERT_EQ(done.status, 200) << done.body;
  auto tx = t.db().begin(storage::Mode::Read);
  EXPECT_EQ(tx.query("SELECT COUNT(*) FROM T_NOTA")[0].integer(0), 1);
}

}  // namespace
