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
//   end_to_end_bench [--small] [--large] [--https] [--rounds N] [--case PREFIX]
//   end_to_end_bench --soak SECONDS [--clients N]
//
// --small: the 1.032-contract list and the 359-installment save on SQLite only (under a minute,
// its data included). Otherwise both sizes of the list, the save on both databases and eight
// concurrent saves on PostgreSQL; PostgreSQL needs PAG_TEST_PG_URL (scripts/pg-cluster).
// --large adds a list of 100.000 contracts on each database (its data take long to make: each
// contract is saved as the screen saves it).
//
// --soak (scripts/soak): N clients (64) saving, re-scheduling and deleting contracts for SECONDS
// on two server processes over one PostgreSQL database, beside a login flood and slow readers
// of the contract list; prints the calls answered, their latencies, the 503s, the servers'
// resident memory at the end, and checks every contract the run touched; exits 1 when a check
// fails, a save is answered 503 or a call fails.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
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

// A line of /proc/<process>/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKb(const char* key, const std::string& process = "self") {
  std::FILE* f = std::fopen(("/proc/" + process + "/status").c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (!std::strncmp(line, key, n) && line[n] == ':') {
      kb = std::atol(line + n + 1);
      break;
    }
  std::fclose(f);
  return kb;
}

// Starts the resident peak (VmHWM) again from the resident memory now.
void resetResidentPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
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
  // `serverOptions`: more options of the server process.
  World(storage::Dialect d, std::size_t scale, bool https = false,
        const std::vector<std::string>& serverOptions = {})
      : db(d) {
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
    tls.insert(tls.end(), serverOptions.begin(), serverOptions.end());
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
  // The client's resident memory: before the first list, after it (the four sets held, with
  // what the connection keeps), the most while it came, and after the last round in frames.
  const long rssBefore = statusKb("VmRSS");
  resetResidentPeak();
  long rssFirst = -1, rssPeak = -1, rssLast = -1;
  for (auto* form : {&project, &json}) {
    net.BinaryReplies = false;
    net.BinaryLargeReplies = form == &project;
    for (int i = 0; i <= rounds; ++i) {
      auto t0 = Clock::now();
      const Client::Loaded l = client.load(t0);
      if (form == &project && i == 0) {
        rssFirst = statusKb("VmRSS");
        rssPeak = statusKb("VmHWM");
      }
      if (form == &project && i == rounds) rssLast = statusKb("VmRSS");
      if (i) form->push_back(msSince(t0));  // the first round warms up
      if (i && form == &project) sets.push_back(l.sets);
      if (i) (form == &project ? firstPage : firstPageJson).push_back(l.firstPage);
    }
  }
  net.BinaryLargeReplies = true;
  const std::string server = std::to_string(w.process->pid());
  const long serverRss = statusKb("VmRSS", server), serverPeak = statusKb("VmHWM", server);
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
  const double mb = 1024.0, binaryMb = static_cast<double>(binaryBytes) / (1024.0 * 1024.0);
  // What the four sets' cells take at the least: a 16-byte value each (longer texts beside).
  double cellsMb = 0;
  {
    pag16000::FilterTarget t = client.screen->filterTarget();
    for (toolkit::RecordSet* set :
         {t.cdsEmpLeasing, t.cdsCredito, t.cdsDebito, t.cdsContasFormulario}) {
      const bool filtered = set->filtered();
      set->setFiltered(false);  // every record the set holds, not the current contract's
      cellsMb += static_cast<double>(set->recordCount()) * set->fieldCount() * sizeof(wire::Value) /
                 (1024.0 * 1024.0);
      set->setFiltered(filtered);
    }
  }
  std::printf(
      "  the client's resident memory: %.1f MB before the list, %.1f MB more after the first in "
      "frames (the four sets held), at most %.1f MB more while it came, %.1f MB more after %d "
      "more; the four sets' cells alone take %.1f MiB, the binary reply is %.1f MiB\n",
      static_cast<double>(rssBefore) / mb, static_cast<double>(rssFirst - rssBefore) / mb,
      static_cast<double>(rssPeak - rssBefore) / mb, static_cast<double>(rssLast - rssBefore) / mb,
      rounds, cellsMb, binaryMb);
  std::printf(
      "  the server's resident memory after those %d lists: %.1f MB (at most %.1f MB since it "
      "started)\n",
      2 * (rounds + 1), static_cast<double>(serverRss) / mb, static_cast<double>(serverPeak) / mb);
  ratio(name, median(project), median(raw));
  ratio(name + "_json", median(json), median(rawJson));
  std::printf("FIRSTPAGE %s %.1f\n", name.c_str(), median(firstPage));
  // MEMORY <case> <resident rise after the first list, MB> <peak rise, MB> <binary reply, MiB>
  std::printf("MEMORY %s %.1f %.1f %.1f\n", name.c_str(),
              static_cast<double>(rssFirst - rssBefore) / mb,
              static_cast<double>(rssPeak - rssBefore) / mb, binaryMb);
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

// ---- the soak run ------------------------------------------------------------------------------

// The status of a POST /login sent from the loopback address `from` (another machine), or 0
// when no answer came within two seconds.
int loginFrom(int port, const std::string& from, const std::string& body) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in b{}, a{};
  b.sin_family = a.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &b.sin_addr);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  int status = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req =
        "POST /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
        "application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[256];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 12 && std::strncmp(buf, "HTTP/1.1 ", 9) == 0) status = std::atoi(buf + 9);
  }
  ::close(fd);
  return status;
}

// Resident memory of a process, in MB, from /proc/<pid>/status.
double residentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// One kind of call, from every client: latencies and outcomes.
struct Tally {
  enum Outcome { Ok, Refused, Busy, Failed };
  std::mutex m;
  std::vector<double> ms;
  int counts[4] = {};
  void add(double t, Outcome o) {
    std::lock_guard lock(m);
    ms.push_back(t);
    ++counts[o];
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

// A contract a client stored, as it expects to find it at the end.
struct Owned {
  std::string branch, sequence, entry, document;
  int installments = 0;
};

struct SoakState {
  Tally saves, reschedules, deletions;
  std::mutex m;
  std::vector<Owned> stored;                // answered OK and not deleted
  std::vector<std::string> deleted;         // entries answered deleted
  std::set<std::string> uncertain;          // documents whose save got no clear answer
  std::atomic<long> requests{0}, calls{0};  // requests sent (the client's retries of a 503 too)
  std::atomic<int> flood[4] = {};           // 401, 429, 503, no answer / other
  std::atomic<int> unreadLists{0};
};

std::int64_t cents(const wire::Value& v) {
  if (v.type() == wire::Type::Integer) return v.integer() * 100;
  return v.isNull() ? 0 : std::llround(v.number() * 100);
}

// Splits the last installment of a stored "Outros" contract in two, a month apart.
std::vector<remote::Arg> rescheduleArgs(remote::Connection& net, const Owned& c) {
  wire::Reply got = net.call(
      "GetParcelas", {wire::Value(c.branch), wire::Value(c.entry), wire::Value(std::string("00"))});
  if (got.fault) throw std::runtime_error("GetParcelas: " + *got.fault);
  const wire::Packet& loaded = got.result.packet();
  if (loaded.rows.empty()) throw std::runtime_error("GetParcelas: no installments");
  wire::Packet p;
  p.fields = loaded.fields;
  p.rows.push_back(loaded.rows.back());
  p.rows.emplace_back(p.fields.size());
  auto at = [&p](std::size_t r, const char* f) -> wire::Value& {
    return p.rows[r][p.fieldIndex(f)];
  };
  const std::int64_t value = cents(at(0, "VRATUAPAG")), adj = cents(at(0, "VRAJUSTE"));
  const std::int64_t half = value / 2, halfAdj = adj / 2;
  const int last = std::atoi(std::string(at(0, "NRPARCELAPAG").text()).c_str());
  const wire::Date due = at(0, "DTATUAVENPAG").date();
  char number[16];
  std::snprintf(number, sizeof number, "%02d", last + 1);
  at(0, "VRATUAPAG") = wire::Value(static_cast<double>(half) / 100);
  at(0, "VRAJUSTE") = wire::Value(static_cast<double>(halfAdj) / 100);
  at(0, "CDMOTIPARC") = wire::Value("02");
  at(1, "NRSEQVENPAG") = wire::Value("00");
  at(1, "NRPARCELAPAG") = wire::Value(number);
  at(1, "DTATUAVENPAG") = wire::Value(due.addMonths(1));
  at(1, "VRATUAPAG") = wire::Value(static_cast<double>(value - half) / 100);
  at(1, "VRAJUSTE") = wire::Value(static_cast<double>(adj - halfAdj) / 100);
  at(1, "CDMOTIPARC") = wire::Value("02");
  at(1, "IDSTATPAG") = wire::Value("A");
  return {wire::Value(c.branch), wire::Value(c.sequence), wire::Value(false),
          wire::Node(std::move(p))};
}

std::vector<remote::Arg> deleteArgs(const Owned& c) {
  return {wire::Value("D"),
          wire::Node(wire::Node::Array{wire::Node(wire::Value(c.branch)),
                                       wire::Node(wire::Value(c.entry))}),
          wire::Value(c.branch),
          wire::Value(c.branch),
          wire::Value(processingDate()),
          wire::Value("01"),
          wire::Value("Operador"),
          wire::Value(c.branch),
          wire::Value(c.sequence),
          wire::Node(),
          wire::Node()};
}

// One operator's desktop, logged in: saves new contracts (six in ten), re-schedules (two) and
// deletes (two) its own, until the end.
void soakClient(World& w, remote::Connection& net, int client, Clock::time_point end,
                SoakState& s) {
  std::mt19937 random(static_cast<unsigned>(client) * 7919u + 1u);
  std::vector<Owned> mine;
  for (int n = 0; Clock::now() < end; ++n) {
    const unsigned dice = random() % 10;
    const std::string what = mine.empty() || dice < 6 ? "save" : dice < 8 ? "reschedule" : "delete";
    const std::size_t pick = mine.empty() ? 0 : random() % mine.size();
    const int before = net.requestsSent();
    auto t0 = Clock::now();
    Tally::Outcome outcome = Tally::Ok;
    try {
      if (what == "save") {
        auto spec = contract(6000000 + client * 20000 + n, 12);
        auto args = server::demo::saveArgs(spec, "DEMO", processingDate());
        wire::Reply r = net.call("GeraContas", asArgs(args));
        if (savedOk(r)) {
          auto tx = w.db.db().begin(storage::Mode::Read);
          auto row = tx.query(
              "SELECT E.CDFILIPROC, E.NRSEQUENCIALEMP, E.NRLANCTONF FROM EMPRESTIMO E JOIN "
              "DOCUMENTOPAG D ON D.CDFILIAL = E.CDFILIPROC AND D.NRLANCTONF = E.NRLANCTONF "
              "WHERE D.CDFORNECED = ? AND D.CDSERIEENTR = ? AND D.NRDOCUMENTO = ?",
              {spec.supplier, spec.series, "000" + spec.document});
          if (row.size() != 1) throw std::runtime_error("saved " + spec.document + " not found");
          mine.push_back({std::string(row[0].text(0)), std::string(row[0].text(1)),
                          std::string(row[0].text(2)), spec.document, 12});
        } else {
          outcome = Tally::Refused;
        }
        s.saves.add(msSince(t0), outcome);
      } else if (what == "reschedule") {
        auto args = rescheduleArgs(net, mine[pick]);
        t0 = Clock::now();  // the re-scheduling alone, not the read of its installments
        wire::Reply r = net.call("SetParcelamento", args);
        const bool done = !r.fault && r.result.isValue() && r.result.value().text().empty();
        if (done)
          ++mine[pick].installments;
        else
          outcome = Tally::Refused;
        s.reschedules.add(msSince(t0), outcome);
      } else {
        wire::Reply r = net.call("SetExcluir", deleteArgs(mine[pick]));
        const bool done = !r.fault && r.result.isValue() && r.result.value().text().empty();
        if (done) {
          std::lock_guard lock(s.m);
          s.deleted.push_back(mine[pick].entry);
          mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(pick));
        } else {
          outcome = Tally::Refused;
        }
        s.deletions.add(msSince(t0), outcome);
      }
    } catch (const std::exception& e) {
      outcome = dynamic_cast<const remote::BusyError*>(&e) ? Tally::Busy : Tally::Failed;
      Tally& t = what == "save" ? s.saves : what == "reschedule" ? s.reschedules : s.deletions;
      t.add(msSince(t0), outcome);
      if (outcome == Tally::Failed)
        std::fprintf(stderr, "client %d, %s: %s\n", client, what.c_str(), e.what());
      if (what == "save") {
        std::lock_guard lock(s.m);
        s.uncertain.insert("000" + std::to_string(6000000 + client * 20000 + n));
      }
    }
    s.requests += net.requestsSent() - before;
    ++s.calls;
  }
  std::lock_guard lock(s.m);
  s.stored.insert(s.stored.end(), mine.begin(), mine.end());
}

// Failing logins with made-up names from ever new addresses (each under its address's
// throttle), as fast as the servers answer them.
void loginFlood(const std::vector<int>& ports, int flooder, Clock::time_point end, SoakState& s) {
  for (unsigned k = static_cast<unsigned>(flooder) * 100000u; Clock::now() < end; ++k) {
    const std::string from = "127." + std::to_string(1 + (k / 65025) % 200) + "." +
                             std::to_string((k / 255) % 255) + "." + std::to_string(k % 255 + 1);
    const std::string body =
        "{\"operator\":\"NINGUEM" + std::to_string(k) + "\",\"password\":\"adivinha\"}";
    const int status = loginFrom(ports[k % ports.size()], from, body);
    ++s.flood[status == 401 ? 0 : status == 429 ? 1 : status == 503 ? 2 : 3];
  }
}

// Asks for the whole contract list of company 01 and never reads it; a new one every 20 s.
void slowReader(const std::vector<int>& ports, int reader, const std::string& token,
                Clock::time_point end, SoakState& s) {
  const std::string body =
      wire::encodeCall(wire::Call{kModule, "GetFiltroEmprestimo", filterArgs()});
  const std::string req =
      "POST /rpc HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  const std::string from = "127.0.2." + std::to_string(reader + 1);
  for (int round = 0; Clock::now() < end; ++round) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in b{}, a{};
    b.sin_family = a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &b.sin_addr);
    a.sin_port = htons(
        static_cast<std::uint16_t>(ports[static_cast<std::size_t>(reader + round) % ports.size()]));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      (void)::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
      ++s.unreadLists;
    }
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < std::min(until, end);)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
  }
}

// Every contract the clients stored is there whole, every one they deleted is gone, and the
// run stored nothing else (no save twice, none partial). Prints what fails; true when all holds.
bool checkContracts(World& w, const SoakState& s, std::int64_t loan) {
  auto tx = w.db.db().begin(storage::Mode::Read);
  int bad = 0;
  auto fail = [&bad](const std::string& what) {
    if (++bad <= 20) std::printf("  NOT WHOLE: %s\n", what.c_str());
  };
  for (const Owned& c : s.stored) {
    auto r = tx.query(
        "SELECT (SELECT COUNT(*) FROM CONTAPAGAR C WHERE C.CDFILIAL = E.CDFILIPROC AND "
        "C.NRLANCTONF = E.NRLANCTONF), (SELECT SUM(C.VRATUAPAG) FROM CONTAPAGAR C WHERE "
        "C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF), (SELECT COUNT(*) FROM "
        "CONTAPAGAR C JOIN BOLETOPAG B ON B.CDFILIBPAG = C.CDFILIBPAG AND B.NRLANBOLPAG = "
        "C.NRLANBOLPAG WHERE C.CDFILIAL = E.CDFILIPROC AND C.NRLANCTONF = E.NRLANCTONF), "
        "(SELECT COUNT(*) FROM CREDITOEMP R WHERE R.CDFILIPROC = E.CDFILIPROC AND "
        "R.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP), (SELECT COUNT(*) FROM DEBITOEMP R WHERE "
        "R.CDFILIPROC = E.CDFILIPROC AND R.NRSEQUENCIALEMP = E.NRSEQUENCIALEMP) FROM EMPRESTIMO "
        "E WHERE E.CDFILIPROC = ? AND E.NRSEQUENCIALEMP = ?",
        {c.branch, c.sequence});
    if (r.size() != 1) {
      fail("contract " + c.document + " missing");
      continue;
    }
    if (r[0].integer(0) != c.installments || r[0].integer(2) != c.installments)
      fail("contract " + c.document + ": " + std::to_string(r[0].integer(0)) + " installments, " +
           std::to_string(r[0].integer(2)) + " with their bill, " + std::to_string(c.installments) +
           " expected");
    if (r[0].money(1) != loan)
      fail("contract " + c.document + ": installments add up to " + std::to_string(r[0].money(1)) +
           " cents");
    if (r[0].integer(3) != 1 || r[0].integer(4) != 1)
      fail("contract " + c.document + ": credit or debit missing");
  }
  for (const std::string& entry : s.deleted) {
    auto n = tx.query(
        "SELECT (SELECT COUNT(*) FROM DOCUMENTOPAG WHERE CDFILIAL = '0001' AND NRLANCTONF = ?) + "
        "(SELECT COUNT(*) FROM CONTAPAGAR WHERE CDFILIAL = '0001' AND NRLANCTONF = ?) + (SELECT "
        "COUNT(*) FROM EMPRESTIMO WHERE CDFILIPROC = '0001' AND NRLANCTONF = ?)",
        {entry, entry, entry});
    if (n[0].integer(0) != 0) fail("deleted entry " + entry + " still has rows");
  }
  // What the run stored beyond what the clients know of: a save stored twice, or one whose
  // answer was lost (then it must be among the uncertain ones).
  std::set<std::string> known;
  for (const Owned& c : s.stored) known.insert("000" + c.document);
  auto docs = tx.query(
      "SELECT NRDOCUMENTO, COUNT(*) FROM DOCUMENTOPAG WHERE NRDOCUMENTO BETWEEN '0006000000' AND "
      "'0007999999' GROUP "
      "BY NRDOCUMENTO");
  std::size_t extra = 0;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const std::string doc(docs[i].text(0));
    if (docs[i].integer(1) != 1)
      fail("document " + doc + " stored " + std::to_string(docs[i].integer(1)) + " times");
    if (!known.count(doc) && !s.uncertain.count(doc)) ++extra;
  }
  // A deleted contract's document is gone; any other document of the run is unexplained.
  if (extra > 0) fail(std::to_string(extra) + " documents stored that no client saved");
  for (const char* orphan :
       {"SELECT COUNT(*) FROM DOCUMENTOPAG D WHERE NOT EXISTS (SELECT 1 FROM EMPRESTIMO E WHERE "
        "E.CDFILIPROC = D.CDFILIAL AND E.NRLANCTONF = D.NRLANCTONF)",
        "SELECT COUNT(*) FROM BOLETOPAG B WHERE NOT EXISTS (SELECT 1 FROM CONTAPAGAR C WHERE "
        "C.CDFILIBPAG = B.CDFILIBPAG AND C.NRLANBOLPAG = B.NRLANBOLPAG)",
        "SELECT COUNT(*) FROM CONTAPAGAR C WHERE NOT EXISTS (SELECT 1 FROM DOCUMENTOPAG D WHERE "
        "D.CDFILIAL = C.CDFILIAL AND D.NRLANCTONF = C.NRLANCTONF)"})
    if (auto n = tx.query(orphan)[0].integer(0))
      fail(std::to_string(n) + " rows left by: " + orphan);
  std::printf(
      "  contracts: %zu stored by the run checked whole, %zu deleted and gone, %zu saves "
      "without a clear answer; %d faults\n",
      s.stored.size(), s.deleted.size(), s.uncertain.size(), bad);
  return bad == 0;
}

// 64 operators (by default) saving, re-scheduling and deleting contracts on two servers over
// one PostgreSQL database, beside a login flood and slow readers of the contract list.
bool soak(int seconds, int clients) {
  // Every client comes from this machine's one address: the cap per address is raised for
  // them as for desktops behind one NAT.
  const std::vector<std::string> options{"--conn-per-address", "512"};
  World w(storage::Dialect::Postgresql, 1000, false, options);
  e2e::ServerProcess second(PAG_SERVER_BINARY, w.db.url(), options);
  const std::vector<int> ports{w.process->port(), second.port()};
  const std::vector<pid_t> pids{w.process->pid(), second.pid()};
  const int flooders = 48, readers = 8;
  std::string readerToken;
  {
    remote::Connection net(kModule);
    net.Host = "127.0.0.1";
    net.Port = ports[0];
    net.Connect();
    readerToken = net.Login("RESTRITO", kPassword);
  }
  SoakState s;
  std::printf(
      "soak: %d s, %d clients on two servers over PostgreSQL, %d login flooders, %d slow "
      "readers of a %lld-contract list\n",
      seconds, clients, flooders, readers,
      static_cast<long long>(w.count("SELECT COUNT(*) FROM EMPRESTIMO WHERE CDEMPRESA = '01'")));
  std::fflush(stdout);
  // The operators log in before the flood begins (while it runs, a login may well be turned
  // away for longer than the client tries: the flood holds every place of the login queue).
  std::vector<std::unique_ptr<remote::Connection>> nets;
  {
    std::vector<std::thread> logins;
    for (int c = 0; c < clients; ++c) {
      nets.push_back(std::make_unique<remote::Connection>(kModule));
      nets.back()->Host = "127.0.0.1";
      nets.back()->Port = ports[static_cast<std::size_t>(c) % 2];
      logins.emplace_back([net = nets.back().get(), c] {
        try {
          net->Connect();
          net->Login("DEMO", kPassword);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "client %d not logged in: %s\n", c, e.what());
          net->Disconnect();
        }
      });
    }
    for (auto& t : logins) t.join();
  }
  const auto t0 = Clock::now();
  const auto end = t0 + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  std::atomic<int> broken{0};
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      try {
        remote::Connection& net = *nets[static_cast<std::size_t>(c)];
        if (!net.Connected()) throw std::runtime_error("not logged in");
        soakClient(w, net, c, end, s);
      } catch (const std::exception& e) {
        ++broken;
        std::fprintf(stderr, "client %d stopped: %s\n", c, e.what());
      }
    });
  for (int f = 0; f < flooders; ++f) threads.emplace_back([&, f] { loginFlood(ports, f, end, s); });
  for (int r = 0; r < readers; ++r)
    threads.emplace_back([&, r] { slowReader(ports, r, readerToken, end, s); });
  for (auto& t : threads) t.join();
  const double wall = msSince(t0) / 1000;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // answers being written settle

  bool ok = broken == 0;
  std::vector<double> all;
  auto line = [&](const char* name, Tally& t) {
    std::printf(
        "  %s: %zu (%d done, %d refused by a rule, %d answered 503, %d failed), p50 %.1f ms, "
        "p99 %.1f ms\n",
        name, t.ms.size(), t.counts[Tally::Ok], t.counts[Tally::Refused], t.counts[Tally::Busy],
        t.counts[Tally::Failed], percentile(t.ms, 0.5), percentile(t.ms, 0.99));
    all.insert(all.end(), t.ms.begin(), t.ms.end());
    if (t.counts[Tally::Failed] > 0) ok = false;
  };
  line("saves", s.saves);
  line("re-schedulings", s.reschedules);
  line("deletions", s.deletions);
  if (s.saves.counts[Tally::Busy] > 0) ok = false;
  std::printf(
      "  calls answered: %zu in %.0f s (%.0f/s), p50 %.1f ms, p99 %.1f ms; %ld requests "
      "(%ld sent again by the client after a 503)\n",
      all.size(), wall, static_cast<double>(all.size()) / wall, percentile(all, 0.5),
      percentile(all, 0.99), s.requests.load(), s.requests.load() - s.calls.load());
  std::printf("  login flood: %d answered 401, %d 429, %d 503, %d without an answer\n",
              s.flood[0].load(), s.flood[1].load(), s.flood[2].load(), s.flood[3].load());
  std::printf("  slow readers: %d list calls left unread\n", s.unreadLists.load());
  std::printf("  resident memory at the end: %.0f MB and %.0f MB", residentMb(pids[0]),
              residentMb(pids[1]));
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  std::printf("; 10 s later %.0f MB and %.0f MB\n", residentMb(pids[0]), residentMb(pids[1]));
  if (!checkContracts(w, s, contract(0, 12).total)) ok = false;
  std::printf("%s\n", ok ? "SOAK OK" : "SOAK FAILED");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool small = false, large = false, https = false;
  int rounds = 5, soakSeconds = 0, clients = 64;
  std::string only;  // run only the cases whose names start with this
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--small")) {
      small = true;
    } else if (!std::strcmp(argv[i], "--large")) {
      large = true;
    } else if (!std::strcmp(argv[i], "--https")) {
      https = true;
    } else if (!std::strcmp(argv[i], "--case") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--soak") && i + 1 < argc) {
      soakSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--clients") && i + 1 < argc) {
      clients = std::clamp(std::atoi(argv[++i]), 1, 99);  // 20.000 documents each below 8000000
    } else {
      std::fprintf(stderr,
                   "usage: end_to_end_bench [--small] [--large] [--https] [--rounds N] "
                   "[--case PREFIX]\n"
                   "       end_to_end_bench --soak SECONDS [--clients N]\n");
      return 2;
    }
  }
  ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
  spdlog::set_level(spdlog::level::off);
  try {
    if (soakSeconds > 0) {
      if (!std::getenv("PAG_TEST_PG_URL")) {
        std::fprintf(stderr, "end_to_end_bench --soak: PAG_TEST_PG_URL not set\n");
        return 2;
      }
      return soak(soakSeconds, clients) ? 0 : 1;
    }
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
      if (large) sizes.push_back(100000);
      for (std::size_t n : sizes) {
        const std::string tag = std::string(dialectTag(d)) + (https ? "_https" : "");
        const std::string list = "list_" + tag +
                                 (n == 1000    ? "_1k"
                                  : n == 10000 ? "_10k"
                                               : "_100k");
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
