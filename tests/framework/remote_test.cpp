// The remote connection over the in-process transport, with a fake server handler that decodes
// every request the way the real one does.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <thread>

#include "framework/consiste.hpp"
#include "framework/dbgeral.hpp"
#include "framework/dialogs/scripted.hpp"
#include "framework/quivora.hpp"
#include "framework/remote/connection.hpp"
#include "framework/showavi.hpp"
#include "toolkit/core/abort.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

namespace {

using namespace framework;
using namespace framework::remote;

// A fake server: records the requests and answers with what the test sets.
struct FakeServer {
  std::vector<HttpRequest> requests;
  std::vector<wire::Call> calls;
  std::function<HttpResponse(const wire::Call&)> onCall;
  int dropFirst = 0;  // requests to lose before answering

  std::shared_ptr<Transport> transport() {
    return makeInProcessTransport([this](const HttpRequest& r) -> HttpResponse {
      requests.push_back(r);
      if (dropFirst > 0) {
        --dropFirst;
        throw TransportError("conexão perdida");
      }
      if (r.path == "/rpc") {
        calls.push_back(wire::decodeCall(r.body));
        return onCall(calls.back());
      }
      return {404, {}, "not found"};
    });
  }
};

HttpResponse replyWith(const wire::Reply& r, int status = 200) {
  return {status, {}, wire::encodeReply(r)};
}

TEST(RemoteConnection, CallsByNameAndWritesByRefVariablesBack) {
  FakeServer server;
  server.onCall = [](const wire::Call& c) {
    wire::Reply r;
    r.result = wire::Node(wire::Packet{{{"NRPARCELAPAG", wire::Type::Text, 3}}, {{"001"}}, {}, {}});
    r.byref[0] = wire::Node(wire::Value("0002"));
    r.byref[1] = wire::Node(wire::Value(std::int64_t{42}));
    r.byref[2] = wire::Node(c.args[2]);  // echoed
    return replyWith(r);
  };
  Connection net("pag16000.rdmEmprestimo");
  net.UseTransport(server.transport());
  net.SetToken("tok-1");

  std::string filial = "2";
  std::int64_t lancto = 7;
  double conta = 3.5;
  auto reply = net.call("GetParcelas", {byRef(filial), byRef(lancto), byRef(conta)});

  ASSERT_EQ(server.calls.size(), 1u);
  EXPECT_EQ(server.calls[0].module, "pag16000.rdmEmprestimo");
  EXPECT_EQ(server.calls[0].method, "GetParcelas");
  EXPECT_EQ(server.calls[0].args[0], wire::Node(wire::Value("2")));
  EXPECT_EQ(*server.requests[0].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(server.requests[0].header("Idempotency-Key"), nullptr);  // a read
  EXPECT_EQ(filial, "0002");
  EXPECT_EQ(lancto, 42);
  EXPECT_EQ(conta, 3.5);
  EXPECT_EQ(reply.result.packet().rows.size(), 1u);
}

TEST(RemoteConnection, FaultIsShownOnceByTheResultCheckAndAborts) {
  FakeServer server;
  server.onCall = [](const wire::Call&) {
    wire::Reply r;
    r.fault = "Filial não cadastrada para a empresa.";
    return replyWith(r);
  };
  Connection net;
  net.UseTransport(server.transport());
  dialogs::ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);

  bool after = false;
  EXPECT_THROW(
      {
        auto payload = Consiste::CheckResultServ(net.call("GetFilial", {"01", "0001"}), true, 0);
        after = true;
      },
      toolkit::AbortException);
  EXPECT_FALSE(after);
  EXPECT_EQ(ui.errors(), std::vector<std::string>{"Filial não cadastrada para a empresa."});

  // A refused company answers 403 with a fault body: the same path.
  server.onCall = [](const wire::Call&) {
    wire::Reply r;
    r.fault = "Operador sem acesso à empresa 02.";
    return replyWith(r, 403);
  };
  EXPECT_EQ(net.call("GetFilial", {"02", "0001"}).fault, "Operador sem acesso à empresa 02.");
}

TEST(RemoteConnection, MalformedRepliesAreProtocolErrorsAndWriteNoVariable) {
  FakeServer server;
  Connection net;
  net.UseTransport(server.transport());
  std::string a = "a";
  double b = 1;

  const std::vector<std::function<HttpResponse(const wire::Call&)>> bad = {
      [](const wire::Call&) {
        return HttpResponse{200, {}, "<html>proxy error</html>"};
      },
      [](const wire::Call&) {
        return HttpResponse{200, {}, R"({"result":1,"byref":{"x":2}})"};
      },
      [](const wire::Call&) {
        return HttpResponse{500, {}, "internal error"};
      },
      [](const wire::Call&) {  // right shape, but a text for the double variable
        wire::Reply r;
        r.byref[0] = wire::Node(wire::Value("changed"));
        r.byref[1] = wire::Node(wire::Value("not a number"));
        return replyWith(r);
      },
      [](const wire::Call&) {  // a variable the call never passed
        wire::Reply r;
        r.byref[5] = wire::Node(wire::Value("x"));
        return replyWith(r);
      },
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    server.onCall = bad[i];
    try {
      net.call("GetCntAlterada", {byRef(a), byRef(b)});
      ADD_FAILURE() << "case " << i << " was accepted";
    } catch (const ProtocolError& e) {
      EXPECT_NE(std::string(e.what()).find("Resposta inválida do servidor"), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("GetCntAlterada"), std::string::npos) << e.what();
    }
    EXPECT_EQ(a, "a") << "case " << i;
    EXPECT_EQ(b, 1) << "case " << i;
  }
}

TEST(RemoteConnection, Unauthorised401IsAnAuthError) {
  FakeServer server;
  server.onCall = [](const wire::Call&) { return HttpResponse{401, {}, "token expired"}; };
  Connection net;
  net.UseTransport(server.transport());
  EXPECT_THROW(net.call("GetPrxNFPag", {}), AuthError);

  // The login itself refused: the server's one-line text is shown (a new installation names
  // the command that creates its first operator); a body that is no such line is not.
  const std::pair<std::string, std::string> refusals[] = {
      {"Nenhum operador cadastrado.\n", "Nenhum operador cadastrado."},
      {"", "Operador ou senha inválidos."},
      {"linha 1\nlinha 2", "Operador ou senha inválidos."},
      {std::string(400, 'x'), "Operador ou senha inválidos."},
  };
  for (const auto& [body, shown] : refusals) {
    Connection login;
    login.UseTransport(makeInProcessTransport([body = body](const HttpRequest& r) {
      return r.path == "/login" ? HttpResponse{401, {}, body} : HttpResponse{404, {}, ""};
    }));
    try {
      login.Login("DEMO", "wrong");
      ADD_FAILURE();
    } catch (const AuthError& e) {
      EXPECT_EQ(e.what(), shown);
    }
  }
}

TEST(RemoteConnection, LoginTokenIsSentAsBearerOnLaterCalls) {
  std::vector<HttpRequest> seen;
  Connection net;
  net.UseTransport(makeInProcessTransport([&](const HttpRequest& r) {
    seen.push_back(r);
    if (r.path == "/login")
      return HttpResponse{200, {}, R"({"token":"abc123","expires":"2026-12-19T04:00:00Z"})"};
    wire::Reply ok;
    ok.result = wire::Node(wire::Value("0000001"));
    return HttpResponse{200, {}, wire::encodeReply(ok)};
  }));
  EXPECT_EQ(net.Login("DEMO", "s3cr3t"), "abc123");
  EXPECT_EQ(seen[0].header("Authorization"), nullptr);
  EXPECT_NE(seen[0].body.find("\"operator\":\"DEMO\""), std::string::npos);
  net.call("GetPrxNFPag", {});
  EXPECT_EQ(*seen[1].header("Authorization"), "Bearer abc123");
}

TEST(RemoteConnection, WritesCarryAFreshIdempotencyKeyReusedOnRetry) {
  FakeServer server;
  server.onCall = [](const wire::Call&) {
    wire::Reply r;
    r.result = wire::Node(wire::Value(""));
    return replyWith(r);
  };
  Connection net;
  net.UseTransport(server.transport());

  server.dropFirst = 1;  // the first attempt is lost on the way
  net.call("SetParcelamento", {"0001", 12, true});
  ASSERT_EQ(server.requests.size(), 2u);
  const std::string* k1 = server.requests[0].header("Idempotency-Key");
  const std::string* k2 = server.requests[1].header("Idempotency-Key");
  ASSERT_TRUE(k1 && k2);
  EXPECT_EQ(*k1, *k2);
  EXPECT_EQ(k1->size(), 36u);

  net.call("GeraContas", {});
  net.call("UpdCredito", {});
  EXPECT_NE(*server.requests[2].header("Idempotency-Key"), *k1);
  EXPECT_NE(*server.requests[3].header("Idempotency-Key"),
            *server.requests[2].header("Idempotency-Key"));

  // A second drop in a row is the operator's problem: a clear transport error.
  server.dropFirst = 2;
  EXPECT_THROW(net.call("GetBloq_Incluir", {"DEMO", "PAG"}), TransportError);
  EXPECT_TRUE(isWriteMethod("SetExcluir") && isWriteMethod("GeraContas") &&
              isWriteMethod("UpdDebito") && isWriteMethod("GetPrxNFPag") &&
              !isWriteMethod("GetFiltroEmprestimo"));
}

// A request the server turned away (503) did not run: the connection sends it again as it
// stands after the wait the server asks for, jittered and within a few seconds in all, and only
// what still comes back 503 reaches the caller, as the server's text. A wait longer than the
// operator should sit through (a full disk asks for 30 s) is not waited out.
TEST(RemoteConnection, A503IsSentAgainUnderItsKeyAfterTheWaitItAsksForWithinABudget) {
  struct Pausing : Transport {
    std::shared_ptr<Transport> inner;
    std::vector<std::chrono::milliseconds> waits;
    void post(const HttpRequest& request, HttpResponse& response) override {
      inner->post(request, response);
    }
    void pause(std::chrono::milliseconds wait) override { waits.push_back(wait); }
  };
  struct Case {
    const char* what;
    int busyFirst;           // requests answered 503 before the answer
    const char* retryAfter;  // nullptr: none
    const char* text;
    std::size_t sent;  // requests the call sends
    bool answered;     // false: BusyError with the server's text
  };
  const Case cases[] = {
      {"busy twice, then the answer", 2, "1", "Banco de dados ocupado; tente novamente.", 3, true},
      {"busy for good: a few tries", 100, "1", "Banco de dados ocupado; tente novamente.", 5,
       false},
      {"no Retry-After: half a second, doubling, up to the longest wait", 100, nullptr, "", 4,
       false},
      {"a full disk asks for 30 s: at once to the caller", 1, "30",
       "Servidor sem espaço para gravar; tente novamente mais tarde.", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer server;
    int left = c.busyFirst;
    server.onCall = [&](const wire::Call&) {
      if (left-- > 0) {
        HttpResponse r{503, {}, std::string(c.text) + "\n"};
        if (c.retryAfter) r.headers.emplace_back("Retry-After", c.retryAfter);
        return r;
      }
      wire::Reply ok;
      ok.result = wire::Node(wire::Value("OK"));
      return replyWith(ok);
    };
    auto pausing = std::make_shared<Pausing>();
    pausing->inner = server.transport();
    Connection net;
    net.UseTransport(pausing);
    try {
      auto reply = net.call("GeraContas", {});
      EXPECT_TRUE(c.answered);
      EXPECT_EQ(reply.result, wire::Node(wire::Value("OK")));
    } catch (const BusyError& e) {
      EXPECT_FALSE(c.answered);
      EXPECT_EQ(
          std::string(e.what()),
          *c.text ? c.text : "O servidor de aplicação está ocupado; tente novamente em instantes.");
    }
    ASSERT_EQ(server.requests.size(), c.sent);
    for (const auto& r : server.requests)
      EXPECT_EQ(*r.header("Idempotency-Key"), *server.requests[0].header("Idempotency-Key"));
    ASSERT_EQ(pausing->waits.size(), c.sent - 1);
    std::chrono::milliseconds total{0};
    for (std::size_t i = 0; i < pausing->waits.size(); ++i) {
      const auto asked =
          c.retryAfter ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(500 << i);
      EXPECT_GE(pausing->waits[i], asked / 2) << i;
      EXPECT_LT(pausing->waits[i], asked * 3 / 2) << i;
      total += pausing->waits[i];
    }
    EXPECT_LE(total, net.Busy.budget);
  }

  // A login and a query are sent again alike.
  int busy = 1;
  Connection net;
  auto pausing = std::make_shared<Pausing>();
  pausing->inner = makeInProcessTransport([&](const HttpRequest& r) -> HttpResponse {
    if (busy-- > 0) return {503, {{"Retry-After", "1"}}, "Muitas entradas ao mesmo tempo."};
    if (r.path == "/login") return {200, {}, R"({"token":"abc","expires":"2030-01-01T00:00:00Z"})"};
    return {200, {}, wire::encodePacket(wire::Packet{{{"X", wire::Type::Text, 1}}, {}, {}, {}})};
  });
  net.UseTransport(pausing);
  EXPECT_EQ(net.Login("DEMO", "senha"), "abc");
  busy = 1;
  EXPECT_FALSE(net.queryReply("qrySerie", {}).fault);
  EXPECT_EQ(pausing->waits.size(), 2u);
}

// An event handled while a call waits for its answer may call through the same connection (the
// desktop's transport runs the event loop while it waits): the nested call is received and
// decoded in memory of its own, and the answer already arriving for the first is not spoilt.
TEST(RemoteConnection, ACallMadeWhileAnotherWaitsGetsItsOwnMemory) {
  struct EventWhileWaiting : Transport {
    std::function<void()> event;
    void post(const HttpRequest& r, HttpResponse& response) override {
      wire::Reply reply;
      reply.result = wire::Node(wire::Value(wire::decodeCall(r.body).method + " respondido"));
      response = replyWith(reply);                      // the answer is coming in...
      if (auto e = std::exchange(event, nullptr)) e();  // ...while the event loop runs
    }
  };
  auto transport = std::make_shared<EventWhileWaiting>();
  Connection net;
  net.UseTransport(transport);
  net.call("GetFilial", {});  // the connection has its kept memory from here on
  wire::Reply nested;
  transport->event = [&] { nested = net.call("GetParcelas", {}); };
  EXPECT_EQ(net.call("GetFiltroEmprestimo", {}).result.value().text(),
            "GetFiltroEmprestimo respondido");
  EXPECT_EQ(nested.result.value().text(), "GetParcelas respondido");
  EXPECT_EQ(net.call("GetFilial", {}).result.value().text(), "GetFilial respondido");
}

// A large answer is asked for in the binary form, any other in JSON; a connection may ask for
// every reply in binary, or for none.
TEST(RemoteConnection, OnlyALargeAnswerIsAskedForInFramesOrTheBinaryForm) {
  FakeServer server;
  server.onCall = [](const wire::Call&) { return replyWith(wire::Reply{}); };
  Connection net;
  net.UseTransport(server.transport());
  const std::string binary(wire::kBinaryContentType);
  const std::string frames = std::string(wire::kFramesContentType) + ", " + binary;
  const struct {
    bool all, large;
    Answer answer;
    std::string accept;
  } cases[] = {{false, true, Answer::Large, frames}, {false, true, Answer::Small, ""},
               {false, false, Answer::Large, ""},    {true, false, Answer::Small, binary},
               {true, false, Answer::Large, binary}, {true, true, Answer::Large, frames}};
  for (const auto& c : cases) {
    net.BinaryReplies = c.all;
    net.BinaryLargeReplies = c.large;
    net.call("GetFiltroEmprestimo", {}, c.answer);
    const std::string* accept = server.requests.back().header("Accept");
    EXPECT_EQ(accept ? *accept : std::string(), c.accept)
        << c.all << c.large << (c.answer == Answer::Large);
  }
}

// A large answer landed frame by frame: the by-reference values at the end; a stream cut short
// is a lost connection that keeps what landed; a landing that fails stops the answer; an answer
// in another form comes back whole.
TEST(RemoteConnection, AStreamedAnswerLandsAsItComesAndEndsWithItsByRefValues) {
  wire::Packet p{{{"NRPARCELAPAG", wire::Type::Text, 3}}, {}, {}, {}};
  for (int i = 0; i < 50; ++i) p.rows.push_back({wire::Value(std::to_string(100 + i))});
  wire::Reply whole;
  whole.result = wire::Node(wire::Node::Array{wire::Node(p)});
  whole.byref = {{0, wire::Node("0001,0002")}};
  const std::string stream = *wire::encodeReplyFrames(whole, 10);
  std::string body = stream;
  int status = 200;
  std::string type(wire::kFramesContentType);
  FakeServer server;
  server.onCall = [&](const wire::Call&) {
    return HttpResponse{status, {{"Content-Type", type}}, body};
  };
  Connection net;
  net.UseTransport(server.transport());
  std::size_t landed = 0;
  wire::FrameReader::Handler land;
  land.rows = [&](const wire::Frame& f) { landed += f.rows(); };
  std::string branches = "01";

  wire::Reply r = net.callFrames("GetFiltroEmprestimo", {byRef(branches)}, land);
  EXPECT_EQ(landed, 50U);
  EXPECT_TRUE(r.result.isNull());
  EXPECT_FALSE(r.fault);
  EXPECT_EQ(branches, "0001,0002");
  const std::string* accept = server.requests.back().header("Accept");
  ASSERT_TRUE(accept);
  EXPECT_NE(accept->find(wire::kFramesContentType), std::string::npos);

  landed = 0;
  body = stream.substr(0, stream.size() / 2);
  EXPECT_THROW(net.callFrames("GetFiltroEmprestimo", {byRef(branches)}, land), TransportError);
  EXPECT_GT(landed, 0U);
  EXPECT_LT(landed, 50U);

  body = stream;
  land.rows = [&](const wire::Frame&) { throw std::runtime_error("recusado"); };
  EXPECT_THROW(net.callFrames("GetFiltroEmprestimo", {byRef(branches)}, land), std::runtime_error);

  wire::Reply refused;
  refused.fault = "Operador sem acesso à empresa 09.";
  body = wire::encodeReply(refused);
  status = 403;
  type = "application/json";
  r = net.callFrames("GetFiltroEmprestimo", {byRef(branches)}, land);
  EXPECT_EQ(r.fault, refused.fault);
}

TEST(RemoteConnection, QueryGivesThePacketOrTheFault) {
  std::vector<wire::Query> queries;
  Connection net;
  net.UseTransport(makeInProcessTransport([&](const HttpRequest& r) {
    queries.push_back(wire::decodeQuery(r.body));
    if (queries.back().name == "qryConta") {
      wire::Reply f;
      f.fault = "Operador sem acesso à empresa 09.";
      return HttpResponse{403, {}, wire::encodeReply(f)};
    }
    wire::Packet p{{{"CDEMPRESA", wire::Type::Text, 2}, {"NMEMPRESA", wire::Type::Text, 40}},
                   {{"01", "Matriz"}},
                   {},
                   {}};
    return HttpResponse{200, {}, wire::encodePacket(p)};
  }));
  auto ok = net.queryReply("qryEmpresa", {{"P_CDEMPRESA", wire::Value("01")}});
  EXPECT_FALSE(ok.fault);
  EXPECT_EQ(ok.result.packet().at(0, "NMEMPRESA"), wire::Value("Matriz"));
  EXPECT_EQ(queries[0].params.at("P_CDEMPRESA"), wire::Value("01"));
  EXPECT_EQ(net.queryReply("qryConta", {{"P_CDEMPRESA", wire::Value("09")}}).fault,
            "Operador sem acesso à empresa 09.");
}

TEST(RemoteConnection, ConnectTakesAddressAndTokenFromTheLoginContext) {
  LoginContext ctx;
  ctx.operador = "DEMO";
  ctx.webUrl = "servidor.local";
  ctx.webPort = 8211;
  ctx.token = "from-login";
  Quivora::SetLogin(ctx);
  std::string host;
  int port = 0;
  FakeServer server;
  server.onCall = [](const wire::Call&) {
    return replyWith(wire::Reply{wire::Node(true), {}, {}});
  };
  {
    TransportFactoryScope scope([&](const std::string& h, int p) {
      host = h;
      port = p;
      return server.transport();
    });
    Connection net;
    net.Connect();
    EXPECT_TRUE(net.call("GetBloq_Incluir", {"DEMO", "PAG"}).result.value().boolean());
  }
  EXPECT_EQ(host, "servidor.local");
  EXPECT_EQ(port, 8211);
  EXPECT_EQ(*server.requests[0].header("Authorization"), "Bearer from-login");
  Quivora::ClearLogin();
}

// A connection that lives longer than the factory it was opened through (the host's shared one
// does) follows the factory installed now; one given its transport by hand keeps it.
TEST(RemoteConnection, FactoryTransportFollowsTheCurrentFactory) {
  auto answering = [](FakeServer& s, bool value) {
    s.onCall = [value](const wire::Call&) {
      return replyWith(wire::Reply{wire::Node(value), {}, {}});
    };
  };
  FakeServer first, second, byHand;
  answering(first, true);
  answering(second, false);
  answering(byHand, true);
  Connection net;
  Connection fixed;
  {
    TransportFactoryScope scope([&](const std::string&, int) { return first.transport(); });
    net.Connect();
    fixed.UseTransport(byHand.transport());
    EXPECT_TRUE(net.call("GetBloq_Incluir", {"DEMO", "PAG"}).result.value().boolean());
  }
  TransportFactoryScope scope([&](const std::string&, int) { return second.transport(); });
  EXPECT_FALSE(net.call("GetBloq_Incluir", {"DEMO", "PAG"}).result.value().boolean());
  EXPECT_TRUE(fixed.call("GetBloq_Incluir", {"DEMO", "PAG"}).result.value().boolean());
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(byHand.calls.size(), 1u);
}

TEST(Dbgeral, ChecksGoThroughTheSharedConnectionOfTheCurrentFactory) {
  dialogs::ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  for (bool allowed : {true, false}) {
    // A new factory each round: the shared connection must follow it, not keep the old one.
    FakeServer server;
    server.onCall = [allowed](const wire::Call& c) {
      wire::Reply r;
      if (c.method == "DtProcBloq" && c.args.size() != 4) r.fault = "argumentos";
      r.result = wire::Node(wire::Value(allowed));
      return replyWith(r);
    };
    TransportFactoryScope factory([&](const std::string&, int) { return server.transport(); });
    EXPECT_EQ(Dbgeral::AcessoOperEmpresa("DEMO", "01"), allowed);
    EXPECT_EQ(server.calls.at(0).method, "AcessoOperEmpresa");
    EXPECT_EQ(server.calls.at(0).args.at(1), wire::Node(wire::Value("01")));
    EXPECT_EQ(Dbgeral::DtProcBloq("Pag_", "DEMO", wire::Date::fromCivil(2024, 1, 31), {}), allowed);
    EXPECT_EQ(server.calls.at(1).args.at(0), wire::Node(wire::Value("Pag_")));
  }
  EXPECT_TRUE(ui.errors().empty());
}

TEST(Showavi, GuardTakesTheAnimationAwayOnEveryPath) {
  dialogs::ScriptedDialogs ui;
  dialogs::ServiceScope scope(ui);
  try {
    Showavi::Guard busy;
    EXPECT_EQ(ui.busyDepth(), 1);
    Consiste::MensErro("Falha na consulta.", true);
  } catch (const toolkit::AbortException&) {
  }
  EXPECT_EQ(ui.busyDepth(), 0);
  EXPECT_EQ(ui.count(dialogs::ScriptedDialogs::Kind::BusyOff), 1);
}

TEST(HttpTransport, SpeaksHttpAndReportsAnUnreachableServerInPortuguese) {
  httplib::Server srv;
  srv.Post("/rpc", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"result\":\"" + req.get_header_value("Authorization") + "\"}",
                    "application/json");
  });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  {
    Connection net;
    net.UseTransport(makeHttpTransport("127.0.0.1", port));
    net.SetToken("t0k");
    EXPECT_EQ(net.call("GetPrxNFPag", {}).result.value().text(), "Bearer t0k");
    EXPECT_EQ(net.call("GetPrxNFPag", {}).result.value().text(), "Bearer t0k");  // kept alive
  }  // closes the kept-alive socket, so the server stops at once
  srv.stop();
  t.join();

  Connection down;
  HttpOptions quick;
  quick.connectTimeout = std::chrono::milliseconds(300);
  down.UseTransport(makeHttpTransport("127.0.0.1", port, quick));
  try {
    down.call("GetPrxNFPag", {});
    ADD_FAILURE();
  } catch (const TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("Não foi possível comunicar com o servidor"),
              std::string::npos);
  }
}

// Answers of every size, large ones first and after, in both forms, and a refused one: each comes
// whole through the receive buffer and the decoder the connection keeps, sized by the largest.
TEST(HttpTransport, AnswersOfEverySizeComeWholeThroughTheKeptBufferAndDecoder) {
  httplib::Server srv;
  srv.Post("/rpc", [](const httplib::Request& req, httplib::Response& res) {
    const wire::Call c = wire::decodeCall(req.body);
    const std::int64_t n = c.args.at(0).value().integer();
    if (n < 0) {
      res.set_content("{\"result\":", "application/json");  // cut short by the peer
      return;
    }
    wire::Packet p{{{"DSHISTORICO", wire::Type::Text, 60}}, {}, {}, {}};
    for (std::int64_t i = 0; i < n; ++i)
      p.rows.push_back({wire::Value("parcela " + std::to_string(i) + " do contrato")});
    wire::Reply r;
    r.result = wire::Node(std::move(p));
    if (req.get_header_value("Accept") == wire::kBinaryContentType)
      res.set_content(wire::encodeReplyBinary(r), std::string(wire::kBinaryContentType));
    else
      res.set_content(wire::encodeReply(r), "application/json");
  });
  int port = srv.bind_to_any_port("127.0.0.1");
  std::thread t([&] { srv.listen_after_bind(); });
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    Connection net;
    net.UseTransport(makeHttpTransport("127.0.0.1", port));
    std::size_t largest = 0;
    for (std::int64_t n : {100000, 3, -1, 100000, 0, 150000}) {
      for (bool binary : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + (binary ? " binary" : " JSON"));
        net.BinaryReplies = binary;
        if (n < 0) {
          EXPECT_THROW(net.call("GetFiltroEmprestimo", {n}), ProtocolError);
          continue;
        }
        const wire::Packet p = net.call("GetFiltroEmprestimo", {n}).result.packet();
        ASSERT_EQ(p.rows.size(), static_cast<std::size_t>(n));
        if (n > 0) {
          EXPECT_EQ(p.rows.back()[0],
                    wire::Value("parcela " + std::to_string(n - 1) + " do contrato"));
        }
        largest = std::max(largest, net.kept()->response.body.size());
      }
    }
    ASSERT_NE(net.kept(), nullptr);
    EXPECT_GE(net.kept()->response.body.capacity(), largest);
    EXPECT_GE(net.kept()->decoder.jsonCapacity(), largest);
    net.Disconnect();  // the operator left the module: the memory goes back
    EXPECT_EQ(net.kept(), nullptr);
  }
  srv.stop();
  t.join();
}

}  // namespace
