// The server's own cost per call, outside the work of the methods: authentication, decoding,
// dispatch, the transaction, the company check and the idempotency record, on each database;
// and the same call through HTTP on loopback. PostgreSQL runs when PAG_TEST_PG_URL is set.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <thread>

#include "server/app/app.hpp"
#include "server/app/registry.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_db.hpp"
#include "tests/support/demo_server.hpp"
#include "wire/codec.hpp"

using namespace server;

namespace {

// The calls measured: Eco answers its second argument, SetNota writes a row, qryNota reads a
// thousand; each checks the company of its first argument or parameter.
app::MethodRegistry benchMethods() {
  app::MethodRegistry methods;
  app::CompanyRef company;
  // Argument 0 holds the company code in both methods, and this one reference is shared by them.
  company.arg = 0;
  app::Method echo;
  echo.name = "Eco";
  echo.companies = {company};
  echo.handler = [](const app::Args& a, const app::Operator&, storage::Transaction&) {
    wire::Reply r;
    // at() throws if the call has fewer than two arguments.
    r.result = a.at(1);
    return r;
  };
  methods.add(echo);
  app::Method save;
  save.name = "SetNota";
  save.access = app::Access::Write;
  save.companies = {company};
  save.handler = [](const app::Args& a, const app::Operator&, storage::Transaction& work) {
    // The handler does not commit; that is left to whoever opened the transaction.
    work.exec("INSERT INTO B_ESCRITA (CDEMPRESA, DSNOTA) VALUES (?, ?)", {a[0].value(), "x"});
    return wire::Reply{};
  };
  methods.add(save);
  return methods;
}

app::QueryRegistry benchQueries() {
  app::QueryRegistry queries;
  app::NamedQuery q;
  q.name = "qryNota";
  // One text serves both dialects. The parameter name must match the one in companies below and
  // the one the benchmark sends.
  q.sqlite = q.postgresql =
      "SELECT DSNOTA, CDEMPRESA FROM B_NOTA WHERE CDEMPRESA = :P_CDEMPRESA ORDER BY DSNOTA";
  // Listed in the order of the SELECT.
  q.columns = {{"DSNOTA", wire::Type::Text, 60, false}, {"CDEMPRESA", wire::Type::Text, 2, false}};
  q.companies = {{"P_CDEMPRESA", app::CompanyRef::Kind::Company, false}};
  queries.add(q);
  return queries;
}

// The demo server (company 01, operator DEMO logged in) answering only the calls above.
struct World {
  explicit World(storage::Dialect d) : server(d, methods, queries) {
    auto tx = server.db().begin(storage::Mode::Write);
    tx.script("CREATE TABLE B_NOTA (CDEMPRESA VARCHAR(2) NOT NULL, DSNOTA VARCHAR(60) NOT NULL)");
    // The writes go elsewhere so that the query keeps its thousand rows.
    tx.script(
        "CREATE TABLE B_ESCRITA (CDEMPRESA VARCHAR(2) NOT NULL, DSNOTA VARCHAR(60) NOT NULL)");
    // All thousand rows belong to company 01 and go in under one commit, so the query benchmark
    // returns every one of them.
    for (int i = 0; i < 1000; ++i)
      tx.exec("INSERT INTO B_NOTA (CDEMPRESA, DSNOTA) VALUES ('01', ?)",
              {"nota " + std::to_string(i)});
    tx.commit();
    // The login happens once here, and its token is reused by every request, so it stays out of
    // the timings.
    token = server.token("DEMO");
  }

  // Builds the request that the application would get from the HTTP layer, around a body that is
  // already encoded.
  app::Request request(const std::string& path, std::string body) const {
    app::Request r;
    r.method = "POST";
    r.path = path;
    r.body = std::move(body);
    r.headers["Authorization"] = "Bearer " + token;
    return r;
  }

  storage::Db& db() { return server.db(); }

  // The registries must stay declared before server: members are initialised in declaration order,
  // and server's constructor is handed both of them.
  app::MethodRegistry methods = benchMethods();
  app::QueryRegistry queries = benchQueries();
  testsupport::DemoServer server;
  std::string token;
};

// Builds one world per dialect on first use and keeps it until the program exits, so setup is paid
// once. The map has no lock, so benchmarks using it must run on a single thread.
World& world(storage::Dialect d) {
  static std::map<storage::Dialect, std::unique_ptr<World>> all;
  auto& w = all[d];
  if (!w) w = std::make_unique<World>(d);
  return *w;
}

// Encoded once at startup, which keeps the client's encoding out of the measured time.
const std::string kEcho = wire::encodeCall({"pag16000.rdmEmprestimo", "Eco", {"01", "texto"}});
const std::string kSave = wire::encodeCall({"pag16000.rdmEmprestimo", "SetNota", {"01", "x"}});

// The baseline for the other calls: opening a read transaction, a trivial query, and ending the
// transaction as tx leaves scope.
void BM_DatabaseOnly(benchmark::State& s, storage::Dialect d) {
  World& w = world(d);
  for (auto _ : s) {
    auto tx = w.db().begin(storage::Mode::Read);
    benchmark::DoNotOptimize(tx.query("SELECT 1"));
  }
}

// Calls the application directly, without a socket; the difference from BM_ReadCallOverHttp is the
// cost of HTTP.
void BM_ReadCall(benchmark::State& s, storage::Dialect d) {
  World& w = world(d);
  auto req = w.request("/rpc", kEcho);
  for (auto _ : s) {
    auto r = w.server.app().handle(req);
    if (r.status != 200) s.SkipWithError(r.body.c_str());
  }
}

void BM_WriteCallWithKey(benchmark::State& s, storage::Dialect d) {
  World& w = world(d);
  auto req = w.request("/rpc", kSave);
  std::int64_t n = 0;
  for (auto _ : s) {
    // The number rises with every iteration, so no two calls of one run share a key and each does
    // its write. The world's address sets the dialects' keys apart.
    req.headers["Idempotency-Key"] =
        "bench-" + std::to_string(++n) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&w));
    auto r = w.server.app().handle(req);
    if (r.status != 200) s.SkipWithError(r.body.c_str());
  }
}

void BM_Query1000Rows(benchmark::State& s, storage::Dialect d) {
  World& w = world(d);
  auto req = w.request("/query", wire::encodeQuery({"qryNota", {{"P_CDEMPRESA", "01"}}}));
  for (auto _ : s) {
    auto r = w.server.app().handle(req);
    if (r.status != 200) s.SkipWithError(r.body.c_str());
  }
}

// Runs a real server on its own thread and sends it the same call as BM_ReadCall over one
// kept-alive connection. Starting and stopping the server fall outside the timed loop.
void BM_ReadCallOverHttp(benchmark::State& s, storage::Dialect d) {
  World& w = world(d);
  http::HttpOptions o;
  // Port 0 lets the system pick a free port; srv.port() gives it once bind() has succeeded.
  o.port = 0;
  o.workers = 4;
  http::HttpServer srv(w.server.app(), o);
  if (!srv.bind()) {
    s.SkipWithError("cannot bind");
    return;
  }
  std::thread serving([&] { srv.run(); });
  {
    httplib::Client c("127.0.0.1", srv.port());
    // Turns off Nagle's algorithm, whose wait to fill packets could otherwise dominate such small
    // requests.
    c.set_tcp_nodelay(true);
    c.set_keep_alive(true);
    httplib::Headers h{{"Authorization", "Bearer " + w.token}};
    for (auto _ : s) {
      auto r = c.Post("/rpc", h, kEcho, "application/json");
      // The result is empty when no response came, so it is tested before the status is read.
      if (!r || r->status != 200) s.SkipWithError("call failed");
    }
  }
  // The client's scope has ended, closing its connection, before the server is told to stop. The
  // join must follow, because the thread uses srv by reference and destroying a joinable thread
  // ends the program.
  srv.stop();
  serving.join();
}

// The shape of the filter's accounts packet: 28 columns of texts, amounts, dates and integers,
// 100,000 rows. Measured twice: the statement alone, and the statement with the packet and its
// JSON, which is what the server adds to the database's work.
constexpr int kWide = 100000;

// Makes 16 texts, 6 amounts, 4 dates and 2 integers, 28 in all. This order is also the table's
// column order, which the SELECT * readers rely on when they pair columns with cells.
std::vector<storage::Column> wideColumns() {
  std::vector<storage::Column> c;
  for (int i = 0; i < 16; ++i) c.push_back({"T" + std::to_string(i), wire::Type::Text, 12, false});
  for (int i = 0; i < 6; ++i) c.push_back({"V" + std::to_string(i), wire::Type::Number, 0, true});
  for (int i = 0; i < 4; ++i) c.push_back({"D" + std::to_string(i), wire::Type::Date, 0, false});
  for (int i = 0; i < 2; ++i) c.push_back({"N" + std::to_string(i), wire::Type::Integer, 0, false});
  return c;
}

// The world of the dialect with B_CONTA filled, on first use.
World& wideWorld(storage::Dialect d) {
  // One pass over the columns writes both the CREATE list and the SELECT list, so the positions
  // agree in the INSERT, which names no columns. Calling it again finds the table filled and adds
  // nothing.
  World& w = world(d);
  auto tx = w.db().begin(storage::Mode::Write);
  bool lite = tx.dialect() == storage::Dialect::Sqlite;
  std::string create = "CREATE TABLE IF NOT EXISTS B_CONTA (";
  std::string select;
  for (const auto& c : wideColumns()) {
    // SQLite keeps dates as text and amounts as integer cents, while PostgreSQL has DATE and
    // NUMERIC.
    create += c.name +
              (c.type == wire::Type::Text   ? " VARCHAR(12)"
               : c.type == wire::Type::Date ? (lite ? " TEXT" : " DATE")
               : c.money                    ? (lite ? " INTEGER" : " NUMERIC(15,2)")
                                            : " INTEGER") +
              ",";
    if (!select.empty()) select += ", ";
    // Row 1 gets 'X1', the date 2024-01-02 and an amount of 8 cents, stored as 8 in SQLite and
    // 0.08 in PostgreSQL. Dates repeat every 700 rows, and the longest text, 'X100000', fits the
    // 12 characters.
    if (c.type == wire::Type::Text)
      select += "'X' || i";
    else if (c.type == wire::Type::Date)
      select += lite ? "date('2024-01-01', '+' || (i % 700) || ' days')"
                     : "DATE '2024-01-01' + (i % 700)";
    else if (c.money)
      select += lite ? "i * 7 + 1" : "(i * 7 + 1) / 100.0";
    else
      select += "i";
  }
  // Turns the comma after the last column into the closing bracket.
  create.back() = ')';
  tx.script(create);
  // The recursive query counts from 1 to kWide inside the database, which avoids sending 100,000
  // separate inserts.
  if (tx.query("SELECT COUNT(*) FROM B_CONTA")[0].integer(0) == 0)
    tx.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kWide) + ") INSERT INTO B_CONTA SELECT " + select + " FROM n");
  tx.commit();
  return w;
}

// Fetches the whole result and drops it; subtracting this from the packet benchmarks leaves the
// cost of conversion.
void BM_Wide100kStatementOnly(benchmark::State& s, storage::Dialect d) {
  World& w = wideWorld(d);
  for (auto _ : s) {
    auto tx = w.db().begin(storage::Mode::Read);
    benchmark::DoNotOptimize(tx.query("SELECT * FROM B_CONTA"));
  }
}

// Adds the conversion to a packet, with the complete query result in memory at the same time.
void BM_Wide100kPacket(benchmark::State& s, storage::Dialect d) {
  World& w = wideWorld(d);
  auto columns = wideColumns();
  for (auto _ : s) {
    auto tx = w.db().begin(storage::Mode::Read);
    benchmark::DoNotOptimize(storage::toPacket(tx.query("SELECT * FROM B_CONTA"), columns));
  }
}

void BM_Wide100kPacketJson(benchmark::State& s, storage::Dialect d) {
  World& w = wideWorld(d);
  auto columns = wideColumns();
  std::size_t bytes = 0;
  for (auto _ : s) {
    auto tx = w.db().begin(storage::Mode::Read);
    std::string json =
        wire::encodePacket(storage::toPacket(tx.query("SELECT * FROM B_CONTA"), columns));
    bytes = json.size();
  }
  // Taken from the last iteration, in millions of bytes.
  s.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}

// The same packet read row by row (Transaction::each and toPacketRow), without the whole
// result in between: how the filter reads its contracts and accounts.
void BM_Wide100kPacketRowByRow(benchmark::State& s, storage::Dialect d) {
  World& w = wideWorld(d);
  auto columns = wideColumns();
  for (auto _ : s) {
    auto tx = w.db().begin(storage::Mode::Read);
    wire::Packet p;
    // The field list is filled by hand here, because toPacketRow yields just a row.
    for (const auto& c : columns) p.fields.push_back({c.name, c.type, c.size});
    // Declared outside the callback, so that all rows of the packet share the same blocks.
    wire::RowBlocks blocks;
    tx.each("SELECT * FROM B_CONTA", {}, [&](storage::Result& r) {
      // The callback finds its current row at index 0 of the result each time.
      p.rows.push_back(storage::toPacketRow(r, 0, columns, 0, blocks));
    });
    benchmark::DoNotOptimize(p);
  }
}

// Registers each benchmark once per available dialect, under names such as "ReadCall/" plus the
// dialect. No world is built here; that waits until a benchmark first runs, so one that is
// filtered out costs no setup.
void registerAll() {
  for (auto d : testkit::dialects()) {
    std::string n(storage::dialectName(d));
    benchmark::RegisterBenchmark(("DatabaseOnly/" + n).c_str(), BM_DatabaseOnly, d);
    benchmark::RegisterBenchmark(("ReadCall/" + n).c_str(), BM_ReadCall, d);
    benchmark::RegisterBenchmark(("WriteCallWithKey/" + n).c_str(), BM_WriteCallWithKey, d);
    benchmark::RegisterBenchmark(("Query1000Rows/" + n).c_str(), BM_Query1000Rows, d);
    benchmark::RegisterBenchmark(("ReadCallOverHttp/" + n).c_str(), BM_ReadCallOverHttp, d);
    benchmark::RegisterBenchmark(("Wide100kStatementOnly/" + n).c_str(), BM_Wide100kStatementOnly,
                                 d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Wide100kPacket/" + n).c_str(), BM_Wide100kPacket, d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Wide100kPacketJson/" + n).c_str(), BM_Wide100kPacketJson, d)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Wide100kPacketRowByRow/" + n).c_str(), BM_Wide100kPacketRowByRow,
                                 d)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);  // one log line per call would be measured too
  // Registration has to come before the run, since the library can select only from the benchmarks
  // it already knows.
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
