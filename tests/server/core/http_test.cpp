// The HTTP face over real sockets: the App's answers pass through, the payload limit holds, and
// stopping lets a call in progress finish and answer.

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "server/auth/auth.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_db.hpp"
#include "wire/codec.hpp"

using namespace server;

namespace {

TEST(Http, ServesTheAppAndFinishesCallsInProgressOnStop) {
  testkit::TestDb t(storage::Dialect::Sqlite);
  {
    auto tx = t.db().begin(storage::Mode::Write);
    auth::createOperator(tx, "DEMO", "Demo", "senha");
    tx.commit();
  }
  app::MethodRegistry methods;
  app::QueryRegistry queries;
  std::atomic<bool> started = false;
  app::Method slow;
  slow.name = "Devagar";
  slow.handler = [&](const app::Args&, const app::Operator& op, storage::Transaction&) {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    wire::Reply r;
    r.result = wire::Value(op.code);
    return r;
  };
  methods.add(slow);
  app::App application(t.db(), methods, queries);
  http::HttpOptions o;
  o.port = 0;
  o.workers = 4;
  o.maxPayload = 4096;
  http::HttpServer srv(application, o);
  ASSERT_TRUE(srv.bind());
  std::thread serving([&] { srv.run(); });

  httplib::Client c("127.0.0.1", srv.port());
  c.set_tcp_nodelay(true);
  auto health = c.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, R"({"status":"ok"})");

  auto login = c.Post("/login", R"({"operator":"DEMO","password":"senha"})", "application/json");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200);
  std::string token = login->body.substr(login->body.find("\"token\":\"") + 9, 64);

  EXPECT_EQ(c.Post("/rpc", std::string(8192, ' '), "application/json")->status, 413);
  auto refused = c.Post("/rpc", "{}", "application/json");
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Content-Type"), "text/plain; charset=utf-8");

  int slowStatus = 0;
  std::string slowBody;
  std::thread caller([&] {
    httplib::Client c2("127.0.0.1", srv.port());
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    auto r = c2.Post("/rpc", h, wire::encodeCall({"pag16000.rdmEmprestimo", "Devagar", {}}),
                     "application/json");
    if (r) {
      slowStatus = r->status;
      slowBody = r->body;
    }
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  srv.stop();
  serving.join();
  caller.join();
  ASSERT_EQ(slowStatus, 200);
  EXPECT_EQ(wire::decodeReply(slowBody).result, wire::Node(wire::Value("DEMO")));
  // Nothing listens any more.
  httplib::Client after("127.0.0.1", srv.port());
  after.set_connection_timeout(std::chrono::milliseconds(500));
  EXPECT_FALSE(after.Get("/health"));
}

}  // namespace
