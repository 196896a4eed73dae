// The contract list and the saves as the operator gets them, beside the same statements run raw.
//
// Each case times the project end to end (the headless contract screen or the client's
// connection, HTTP over loopback to a pag16000-server process of this build, the server's
// work and its answer decoded into the screen's record sets), and the statements that the
// server ran for the same call, recorded in this process and replayed through the database's
// own C API (sqlite3, libpq) on the same database. Each pair prints as
//   RATIO <case> <project ms> <raw ms> <ratio>
// (for the concurrent saves, milliseconds of wall time per contract). With E2E_SHOW_STATEMENTS
// set, the list's statements are printed on standard error. With --https the server process
// speaks HTTPS (a self-signed certificate made for the run, verified by the client) and the
// cases' names carry "_https".
//
//   end_to_end_bench [--small] [--https] [--rounds N] [--case PREFIX]
//
// --small: the 1.032-contract list and the 359-installment save on SQLite only (under a minute,
// its data included). Otherwise both sizes of the list, the save on both databases and eight
// concurrent saves on PostgreSQL; PostgreSQL needs PAG_TEST_PG_URL (scripts/pg-cluster).

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "bench/end_to_end/raw.hpp"
#include "bench/end_to_end/server_process.hpp"
#include "framework/consiste.hpp"
#include "framework/dialogs/scripted.hpp"
#include "framework/quivora.hpp"
#include "framework/remote/connection.hpp"
#include "server/app/app.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/demo/demo.hpp"
#include "server/http/certificate.hpp"
#include "server/testing/test_db.hpp"
#include "tests/support/open_criteria.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"
#include "wire/reply_decoder.hpp"

namespace {

namespace storage = server::storage;
namespace remote = framework::remote;
using Clock = std::chrono::steady_clock;

constexpr const char* kModule = "pag16000.rdmEmprestimo";
constexpr const char* kPassword = "senha-das-medidas";

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const char* dialectTag(storage::Dialect d) {
  return d == storage::Dialect::Sqlite ? "sqlite" : "pg";
}

void ratio(const std::string& name, double project, double raw) {
  std::printf("RATIO %s %.2f %.2f %.2f\n", name.c_str(), project, raw,
              raw > 0 ? project / raw : 0.0);
  std::fflush(stdout);
}

// A database with the demo data and `scale` generated contracts of company 01 (ten installments
// each), a server process over it, and an application server object in this process over the
// same database for recording what a call runs.
struct World {
  // `https`: the server process speaks HTTPS with a self-signed certificate made here, which the
  // client's connections verify.
  World(storage::Dialect d, std::size_t scale, bool https = false) : db(d) {
    auto t0 = Clock::now();
    server::demo::load(db.db(), server::app::DemoOptions{scale});
    {
      // No budget limits: the saves below store far more than a month's budget.
      auto tx = db.db().begin(storage::Mode::Write);
      tx.exec("DELETE FROM ORCAMENTO");
      tx.commit();
    }
    loadMs = msSince(t0);
    app =
        std::make_unique<server::app::App>(db.db(), server::app::methods(), server::app::queries());
    server::app::Request r;
    r.method = "POST";
    r.path = "/login";
    r.body = std::string("{\"operator\":\"DEMO\",\"password\":\"") + kPassword + "\"}";
    auto resp = app->handle(r);
    auto at = resp.body.find("\"token\":\"");
    if (at == std::string::npos) throw std::runtime_error("login: " + resp.body);
    token = resp.body.substr(at + 9, resp.body.find('"', at + 9) - at - 9);
    std::vector<std::string> tls;
    if (https) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "pag-e2e-XXXXXX").string();
      if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
      tlsDir = tmpl;
      const std::string cert = (tlsDir / "cert.pem").string(), key = (tlsDir / "key.pem").string();
      server::http::makeSelfSignedCertificate({"127.0.0.1"}, cert, key);
      tls = {"--tls-cert", cert, "--tls-key", key};
      host = "https://127.0.0.1";
      remote::HttpOptions options;
      options.caFile = cert;
      factory = std::make_unique<remote::TransportFactoryScope>(
          [options](const std::string& h, int p) -> std::shared_ptr<remote::Transport> {
            return remote::makeHttpTransport(h, p, options);
          });
    }
    process = std::make_unique<e2e::ServerProcess>(PAG_SERVER_BINARY, db.url(), tls);
  }
  ~World() {
    process.reset();
    factory.reset();
    std::error_code ec;
    if (!tlsDir.empty()) std::filesystem::remove_all(tlsDir, ec);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The call through the server object in this process, its statements recorded.
  server::app::Response record(e2e::Trace& trace, const std::string& method,
                               const std::vector<wire::Node>& args, bool failCommit,
                               const std::string& accept = {}) {
    server::app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + token;
    if (!accept.empty()) r.headers["Accept"] = accept;
    if (remote::isWriteMethod(method)) r.headers["Idempotency-Key"] = remote::newIdempotencyKey();
    r.body = wire::encodeCall(wire::Call{kModule, method, args});
    e2e::Recorder rec(trace, failCommit);
    return app->handle(r);
  }

  std::int64_t count(const std::string& sql) {
    auto tx = db.db().begin(storage::Mode::Read);
    return tx.query(sql)[0].integer(0);
  }

  // The client's connection to the server process, logged in as DEMO.
  std::unique_ptr<remote::Connection> connect() {
    auto c = std::make_unique<remote::Connection>(kModule);
    c->Host = host;
    c->Port = process->port();
    c->Connect();
    c->Login("DEMO", kPassword);
    return c;
  }

  server::testkit::TestDb db;
  double loadMs = 0;
  std::unique_ptr<server::app::App> app;
  std::string token;
  std::unique_ptr<e2e::ServerProcess> process;
  std::string host = "127.0.0.1";  // "https://127.0.0.1" over HTTPS
  std::filesystem::path tlsDir;
  std::unique_ptr<remote::TransportFactoryScope> factory;
};

// Every criterion open: the whole list of company 01.
std::vector<wire::Node> filterArgs() {
  return testsupport::openCriteria("01");
}

wire::Date processingDate() {
  return wire::Date::fromCivil(2026, 12, 14);
}

server::demo::ContractSpec contract(int document, int installments) {
  server::demo::ContractSpec s;
  s.document = std::to_string(document);
  s.installments = installments;
  s.total = 123456789;
  s.interest = 35900000;
  s.contractDate = wire::Date::fromCivil(2026, 12, 1);
  s.credit = server::demo::MovementSpec{};
  s.debit = server::demo::MovementSpec{"001", "0001", 469135, {}, "", "IOF"};
  return s;
}

bool savedOk(const wire::Reply& reply) {
  return !reply.fault && reply.result.isArray() && !reply.result.array().empty() &&
         reply.result.array()[0].isValue() && reply.result.array()[0].value().text() == "OK";
}

std::vector<remote::Arg> asArgs(const std::vector<wire::Node>& nodes) {
  return std::vector<remote::Arg>(nodes.begin(), nodes.end());
}

// ---- the list --------------------------------------------------------------------------------

// The contract screen of a logged-in client, over HTTP to the world's server process.
struct Client {
  explicit Client(World& w) {
    auto c = w.connect();
    framework::LoginContext login;
    login.operador = "DEMO";
    login.nomeOperador = "Operador de demonstração";
    login.filiProc = "0001";
    login.datasProc = {{"0001", processingDate()}};
    login.webUrl = w.host;
    login.webPort = w.process->port();
    login.token = c->Login("DEMO", kPassword);
    framework::Quivora::SetLogin(login);
    dialogs = std::make_unique<framework::dialogs::ServiceScope>(ui);
    screen = std::make_unique<pag16000::TfrmEmprestimo>();
    screen->SetFilterEntry([](const std::string&, const std::string&) {});
    screen->FormCreate();
    screen->show();
    screen->activate();
  }
  ~Client() {
    screen.reset();
    framework::HostConnection().Disconnect();
    framework::Quivora::ClearLogin();
  }

  // What the filter dialog does when confirmed: the call, the four sets landed as the frames
  // come (or loaded from the whole reply, in JSON), the after-scroll on the first page. Gives
  // the milliseconds of landing or loading the four sets (the previous load let go of
  // included) and of the first page on the screen, from `t0`.
  struct Loaded {
    double sets = 0, firstPage = 0;
  };
  Loaded load(Clock::time_point t0) {
    pag16000::FilterTarget t = screen->filterTarget();
    auto args = filterArgs();
    toolkit::RecordSet* four[4] = {t.cdsEmpLeasing, t.cdsCredito, t.cdsDebito,
                                   t.cdsContasFormulario};
    Loaded out;
    bool landed = false, shown = false;
    wire::FrameReader::Handler land;
    land.head = [&](const std::vector<std::vector<wire::FieldDef>>& fields) {
      auto s0 = Clock::now();
      for (std::size_t i = 0; i < 4; ++i) {
        wire::Packet empty;
        empty.fields = fields.at(i);
        four[i]->setData(std::move(empty));
      }
      out.sets += msSince(s0);
      landed = true;
    };
    land.rows = [&](const wire::Frame& f) {
      auto s0 = Clock::now();
      four[f.packet()]->appendFrame(f);
      out.sets += msSince(s0);
    };
    land.page = [&] {
      t.cdsEmpLeasing->first();
      t.cdsEmpLeasingAfterScroll();
      out.firstPage = msSince(t0);
      shown = true;
    };
    wire::Reply reply = t.netEmprestimoLeas->callFrames("GetFiltroEmprestimo", asArgs(args), land);
    if (landed) {
      framework::Consiste::CheckResultServ(std::move(reply));
      if (!shown) t.cdsEmpLeasingAfterScroll();
      return out;
    }
    wire::Node result = framework::Consiste::CheckResultServ(std::move(reply));
    auto& p = result.array();
    auto s0 = Clock::now();
    t.cdsEmpLeasing->setData(std::move(p.at(0).packet()));
    t.cdsCredito->setData(std::move(p.at(1).packet()));
    t.cdsDebito->setData(std::move(p.at(2).packet()));
    t.cdsContasFormulario->setData(std::move(p.at(3).packet()));
    out.sets = msSince(s0);
    t.cdsEmpLeasingAfterScroll();
    out.firstPage = msSince(t0);
    return out;
  }

  framework::dialogs::ScriptedDialogs ui;
  std::unique_ptr<framework::dialogs::ServiceScope> dialogs;
  std::unique_ptr<pag16000::TfrmEmprestimo> screen;
};

void listCase(World& w, const std::string& name, int rounds) {
  Client client(w);
  auto& list = client.screen->cdsEmpLeasing;
  remote::Connection& net = *client.screen->filterTarget().netEmprestimoLeas;
  // The list as the screen asks for it (a large answer: frames, landed as they come), then in
  // JSON.
  std::vector<double> project, json, sets, firstPage, firstPageJson;
  std::size_t binaryBytes = 0;
  for (auto* form : {&project, &json}) {
    net.BinaryReplies = false;
    net.BinaryLargeReplies = form == &project;
    for (int i = 0; i <= rounds; ++i) {
      auto t0 = Clock::now();
      const Client::Loaded l = client.load(t0);
      if (i) form->push_back(msSince(t0));  // the first round warms up
      if (i && form == &project) sets.push_back(l.sets);
      if (i) (form == &project ? firstPage : firstPageJson).push_back(l.firstPage);
    }
  }
  net.BinaryLargeReplies = true;
  std::vector<double> moves;
  list.first();
  for (int i = 0; i < 50 && !list.eof(); ++i) {
    auto t0 = Clock::now();
    list.next();
    moves.push_back(msSince(t0));
  }
  const int accounts = client.screen->cdsContasFormulario.recordCount();

  // The statements of the call as the screen makes it (in frames: the first page, then the
  // rest) and as a JSON client does.
  e2e::Trace trace, traceJson;
  auto resp = w.record(trace, "GetFiltroEmprestimo", filterArgs(), false,
                       std::string(wire::kFramesContentType));
  if (resp.status != 200) throw std::runtime_error("filter: " + resp.body.substr(0, 200));
  const std::size_t framesBytes = resp.body.size();
  resp = w.record(traceJson, "GetFiltroEmprestimo", filterArgs(), false);
  if (resp.status != 200) throw std::runtime_error("filter: " + resp.body.substr(0, 200));
  // The server's own share: the same call answered by the server object in this process, no
  // HTTP and no client (statements, packets and the encoding of the reply).
  std::vector<double> serverJson, serverBinary, serverFrames;
  std::string bodies[2];  // the reply as JSON and in the binary form
  for (auto* form : {&serverJson, &serverBinary, &serverFrames}) {
    server::app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + w.token;
    if (form == &serverBinary) r.headers["Accept"] = std::string(wire::kBinaryContentType);
    if (form == &serverFrames) r.headers["Accept"] = std::string(wire::kFramesContentType);
    r.body = wire::encodeCall(wire::Call{kModule, "GetFiltroEmprestimo", filterArgs()});
    for (int i = 0; i <= rounds; ++i) {
      auto t0 = Clock::now();
      auto out = w.app->handle(r);
      if (i) form->push_back(msSince(t0));
      if (form == &serverBinary && i == 0) binaryBytes = out.body.size();
      if (i == 0 && form != &serverFrames) bodies[form == &serverBinary] = std::move(out.body);
    }
  }
  // The client's decoding of that reply, by the free decoders (a parser or zone of its own
  // for each large reply) and by the connection's kept decoder (its first reply sizes it).
  double decodeMs[2][2] = {};  // [binary][kept]
  for (int binaryForm = 0; binaryForm < 2; ++binaryForm) {
    std::string body = bodies[binaryForm];
    body.reserve(body.size() + 64);  // as the connection receives it
    wire::ReplyDecoder kept;
    for (int keep = 0; keep < 2; ++keep) {
      std::vector<double> times;
      for (int i = 0; i <= rounds; ++i) {
        auto t0 = Clock::now();
        wire::Reply reply =
            keep ? (binaryForm ? kept.decodeBinary(body) : kept.decodeJson(body))
                 : (binaryForm ? wire::decodeReplyBinary(body) : wire::decodeReply(body));
        if (i) times.push_back(msSince(t0));
      }
      decodeMs[binaryForm][keep] = median(times);
    }
  }
  if (std::getenv("E2E_SHOW_STATEMENTS"))
    for (const auto& t : trace)
      for (const auto& st : t.statements) std::fprintf(stderr, "%s;\n", st.sql.c_str());
  auto replayer = e2e::openReplayer(w.db.url());
  std::vector<double> raw, rawJson;
  for (int i = 0; i <= rounds; ++i) {
    auto t0 = Clock::now();
    replayer->replay(trace);
    if (i) raw.push_back(msSince(t0));
    t0 = Clock::now();
    replayer->replay(traceJson);
    if (i) rawJson.push_back(msSince(t0));
  }
  std::printf(
      "%s: %d contracts, %lld accounts of the company (%d on the screen after the move), "
      "reply %.1f MB; data loaded in %.1f s\n"
      "  end to end (call, server, wire, four sets, after-scroll), in frames as the screen asks: "
      "median %.1f ms (min %.1f), the first page on the screen after %.1f ms; with a JSON reply "
      "%.1f ms (its first page %.1f ms)\n"
      "  of which landing the four sets (the previous load let go of): median %.1f ms\n"
      "  the client's decoding of the reply: JSON %.1f ms (%.1f ms with the kept decoder), binary "
      "%.1f ms (%.1f ms kept)\n"
      "  raw, the %zu statements of the call: median %.1f ms (min %.1f); the JSON call's %zu: "
      "%.1f ms\n"
      "  the server alone (in this process, no HTTP, no client): %.1f ms with JSON, %.1f ms with "
      "the binary reply of %.1f MB, %.1f ms in frames (%.1f MB)\n"
      "  moving to the next contract: median %.3f ms, max %.3f ms over %zu moves\n",
      name.c_str(), list.recordCount(),
      static_cast<long long>(w.count("SELECT COUNT(*) FROM CONTAPAGAR WHERE CDEMPRESA = '01'")),
      accounts, static_cast<double>(resp.body.size()) / 1e6, w.loadMs / 1000, median(project),
      *std::min_element(project.begin(), project.end()), median(firstPage), median(json),
      median(firstPageJson), median(sets), decodeMs[0][0], decodeMs[0][1], decodeMs[1][0],
      decodeMs[1][1], e2e::statementCount(trace), median(raw),
      *std::min_element(raw.begin(), raw.end()), e2e::statementCount(traceJson), median(rawJson),
      median(serverJson), median(serverBinary), static_cast<double>(binaryBytes) / 1e6,
      median(serverFrames), static_cast<double>(framesBytes) / 1e6, median(moves),
      moves.empty() ? 0.0 : *std::max_element(moves.begin(), moves.end()), moves.size());
  ratio(name, median(project), median(raw));
  ratio(name + "_json", median(json), median(rawJson));
  std::printf("FIRSTPAGE %s %.1f\n", name.c_str(), median(firstPage));
}

// ---- the long save -----------------------------------------------------------------------

void saveCase(World& w, const std::string& name, int rounds) {
  auto conn = w.connect();
  auto replayer = e2e::openReplayer(w.db.url());
  std::vector<double> project, raw, alone;
  std::size_t statements = 0;
  static int next = 0;
  for (int i = 0; i <= rounds; ++i) {
    // Recorded without being stored, replayed raw (which stores it), then the project's own
    // save of another document: the numbers the recording drew are the ones the replay writes.
    e2e::Trace trace;
    w.record(trace, "GeraContas",
             server::demo::saveArgs(contract(2000000 + ++next, 359), "DEMO", processingDate()),
             true);
    statements = e2e::statementCount(trace);
    auto t0 = Clock::now();
    replayer->replay(trace);
    if (i) raw.push_back(msSince(t0));

    auto args = server::demo::saveArgs(contract(1000000 + next, 359), "DEMO", processingDate());
    t0 = Clock::now();
    auto reply = conn->call("GeraContas", asArgs(args));
    double ms = msSince(t0);
    if (!savedOk(reply))
      throw std::runtime_error("save: " + (reply.fault ? *reply.fault : std::string("not OK")));
    if (i) project.push_back(ms);

    // The server's own share: the same call answered by the server object in this process (no
    // HTTP, no client), stored.
    server::app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + w.token;
    r.headers["Idempotency-Key"] = remote::newIdempotencyKey();
    r.body = wire::encodeCall(wire::Call{
        kModule, "GeraContas",
        server::demo::saveArgs(contract(6000000 + next, 359), "DEMO", processingDate())});
    t0 = Clock::now();
    auto out = w.app->handle(r);
    ms = msSince(t0);
    if (out.status != 200 || !savedOk(wire::decodeReply(out.body)))
      throw std::runtime_error("save in process: " + out.body.substr(0, 200));
    if (i) alone.push_back(ms);
  }
  std::printf(
      "%s: GeraContas of 359 installments with credit and IOF debit\n"
      "  end to end (client's connection with its idempotency key, HTTP, server): median %.1f ms\n"
      "  the server alone (in this process, no HTTP, no client): median %.1f ms\n"
      "  raw, the %zu statements of the call: median %.1f ms\n",
      name.c_str(), median(project), median(alone), statements, median(raw));
  ratio(name, median(project), median(raw));
}

// ---- concurrent saves ----------------------------------------------------------------------

void concurrentCase(World& w, const std::string& name, int clients, int perClient) {
  const int total = clients * perClient;
  // Each save recorded twice (other documents): its inserts alone, the floor of a save under
  // concurrency, and every statement the server ran for it.
  std::vector<e2e::Trace> traces(static_cast<std::size_t>(total)),
      whole(static_cast<std::size_t>(total));
  static int next = 0;
  for (std::size_t k = 0; k < traces.size(); ++k) {
    e2e::Trace full;
    w.record(full, "GeraContas",
             server::demo::saveArgs(contract(4000000 + ++next, 12), "DEMO", processingDate()),
             true);
    e2e::Transaction inserts{storage::Mode::Write, {}};
    for (const auto& x : full)
      for (const auto& s : x.statements)
        if (s.sql.starts_with("INSERT")) inserts.statements.push_back(s);
    traces[k].push_back(std::move(inserts));
    w.record(whole[k], "GeraContas",
             server::demo::saveArgs(contract(5000000 + next, 12), "DEMO", processingDate()), true);
    if (k == 0 && std::getenv("E2E_SHOW_STATEMENTS"))
      for (const auto& x : whole[k])
        for (const auto& st : x.statements) std::fprintf(stderr, "%s;\n", st.sql.c_str());
  }

  std::vector<std::unique_ptr<e2e::Replayer>> replayers;
  for (int c = 0; c < clients; ++c) replayers.push_back(e2e::openReplayer(w.db.url()));
  std::atomic<int> retries{0};
  auto replayAll = [&](const std::vector<e2e::Trace>& set) {
    auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        for (int i = 0; i < perClient; ++i)
          retries += replayers[static_cast<std::size_t>(c)]->replay(
              set[static_cast<std::size_t>(c) * static_cast<std::size_t>(perClient) +
                  static_cast<std::size_t>(i)]);
      });
    for (auto& t : threads) t.join();
    return msSince(t0);
  };
  const double rawMs = replayAll(traces);
  const int insertRetries = retries.exchange(0);
  const double wholeMs = replayAll(whole);
  const int wholeRetries = retries.load();

  std::vector<std::unique_ptr<remote::Connection>> conns;
  for (int c = 0; c < clients; ++c) conns.push_back(w.connect());
  std::atomic<int> failed{0};
  auto t0 = Clock::now();
  {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        for (int i = 0; i < perClient; ++i) {
          auto args = server::demo::saveArgs(contract(3000000 + c * 10000 + i + next, 12), "DEMO",
                                             processingDate());
          try {
            if (!savedOk(conns[static_cast<std::size_t>(c)]->call("GeraContas", asArgs(args))))
              ++failed;
          } catch (const std::exception&) {
            ++failed;
          }
        }
      });
    for (auto& t : threads) t.join();
  }
  const double projectMs = msSince(t0);
  std::printf(
      "%s: %d clients saving %d contracts of 12 installments each\n"
      "  end to end: %.0f contracts/s (%d not saved)\n"
      "  raw, the recorded inserts of each save: %.0f contracts/s (%d transactions run "
      "again after serialization failures)\n"
      "  raw, every recorded statement of each save: %.0f contracts/s (%d run again)\n",
      name.c_str(), clients, perClient, total / (projectMs / 1000), failed.load(),
      total / (rawMs / 1000), insertRetries, total / (wholeMs / 1000), wholeRetries);
  ratio(name, projectMs / total, rawMs / total);
  ratio(name + "_all_statements", projectMs / total, wholeMs / total);
}

}  // namespace

int main(int argc, char** argv) {
  bool small = false, https = false;
  int rounds = 5;
  std::string only;  // run only the cases whose names start with this
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--small")) {
      small = true;
    } else if (!std::strcmp(argv[i], "--https")) {
      https = true;
    } else if (!std::strcmp(argv[i], "--case") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: end_to_end_bench [--small] [--https] [--rounds N] [--case PREFIX]\n");
      return 2;
    }
  }
  ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
  spdlog::set_level(spdlog::level::off);
  try {
    std::vector<storage::Dialect> dialects{storage::Dialect::Sqlite};
    if (!small) {
      if (std::getenv("PAG_TEST_PG_URL"))
        dialects.push_back(storage::Dialect::Postgresql);
      else
        std::printf("PAG_TEST_PG_URL not set: PostgreSQL left out\n");
    }
    auto wanted = [&](const std::string& name) { return name.starts_with(only); };
    for (auto d : dialects) {
      std::vector<std::size_t> sizes{1000};
      if (!small) sizes.push_back(10000);
      for (std::size_t n : sizes) {
        const std::string tag = std::string(dialectTag(d)) + (https ? "_https" : "");
        const std::string list = "list_" + tag + (n == 1000 ? "_1k" : "_10k");
        const std::string save = "save359_" + tag, concurrent = "concurrent8_" + tag;
        const bool withSaves = n == 1000,
                   withConcurrent = withSaves && d == storage::Dialect::Postgresql;
        if (!wanted(list) && !(withSaves && wanted(save)) &&
            !(withConcurrent && wanted(concurrent)))
          continue;
        World w(d, n, https);
        if (wanted(list)) listCase(w, list, rounds);
        if (withSaves && wanted(save)) saveCase(w, save, rounds);
        if (withConcurrent && wanted(concurrent)) concurrentCase(w, concurrent, 8, 50);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "end_to_end_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
