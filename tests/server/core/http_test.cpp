// The HTTP face over real sockets: the App's answers pass through, the payload limit holds, and
// stopping lets a call in progress finish and answer.

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "server/auth/auth.hpp"
#include "server/http/http_server.hpp"
#include "server/testing/test_db.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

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
  // Set on a server thread and read by the test's own, hence atomic.
  std::atomic<bool> started = false;
  app::Method slow;
  slow.name = "Devagar";
  slow.handler = [&](const app::Args&, const app::Operator& op, storage::Transaction&) {
    started = true;
    // Keeps the call open long enough for `stop` to arrive while it is still running.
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
  // Binding comes before the thread starts, so `port()` gives the number the system chose by the
  // time the first client is made.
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

  // 8192 bytes are over the 4096 allowed. The request carries no token either, so 413 rather than
  // 401 shows that the size is checked first.
  EXPECT_EQ(c.Post("/rpc", std::string(8192, ' '), "application/json")->status, 413);
  auto refused = c.Post("/rpc", "{}", "application/json");
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Content-Type"), "text/plain; charset=utf-8");

  int slowStatus = 0;
  std::string slowBody;
  // The slow call needs its own thread because Post blocks until the answer is in, and `stop` has
  // to be called meanwhile. The two results are plain variables, read only after `caller` is
  // joined.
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
  // Waiting for `started` first matters: a stop that came before the request reached the handler
  // would test nothing about calls in progress.
  srv.stop();
  serving.join();
  caller.join();
  ASSERT_EQ(slowStatus, 200);
  // The handler answers with the operator's code, so DEMO shows that the reply came back whole and
  // under the right login.
  EXPECT_EQ(wire::decodeReply(slowBody).result, wire::Node(wire::Value("DEMO")));
  // Nothing listens any more.
  httplib::Client after("127.0.0.1", srv.port());
  after.set_connection_timeout(std::chrono::milliseconds(500));
  EXPECT_FALSE(after.Get("/health"));
}

// An answer written while it is read goes out in chunks as it comes; a client that goes away
// midway stops the statement that feeds it, and the server goes on serving.
TEST(Http, AStreamedAnswerGoesOutAsItComesAndStopsWhenTheClientGoesAway) {
  for (storage::Dialect dialect : testkit::dialects()) {
    SCOPED_TRACE(std::string(storage::dialectName(dialect)));
    testkit::TestDb t(dialect);
    {
      auto tx = t.db().begin(storage::Mode::Write);
      auth::createOperator(tx, "DEMO", "Demo", "senha");
      tx.commit();
    }
    app::MethodRegistry methods;
    app::QueryRegistry queries;
    std::atomic<long> rowsRead = 0;
    std::atomic<bool> cancelled = false, finished = false;
    app::Method list;
    list.name = "Lista";
    // Returns an empty reply, so rows found in an answer can only have come from `stream`.
    list.handler = [](const app::Args&, const app::Operator&, storage::Transaction&) {
      return wire::Reply{};
    };
    list.stream = [&](const app::Args& args, const app::Operator&, storage::Transaction& tx,
                      const app::StreamOut& out) {
      const std::vector<wire::FieldDef> fields{{"N", wire::Type::Integer, 0}};
      // Collects what the next `out` call sends. The head is put in first and leaves together with
      // the first batch of rows.
      std::string bytes;
      wire::appendFramesHead(bytes, {fields});
      wire::FrameBuilder b;
      b.start(fields);
      try {
        tx.eachView(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "SELECT i FROM n",
            {storage::Param(args.at(0).value().integer())},
            [&](const storage::CellView* cells, int) {
              std::int64_t v = cells[0].integer;
              // A database may hand the number over as text, and then the digits have to be parsed
              // instead of taking `integer`.
              if (cells[0].type == wire::Type::Text) v = std::stoll(std::string(cells[0].text));
              b.integer(0, v);
              b.endRow();
              ++rowsRead;
              if (b.rows() == 1000) {
                b.flush(bytes, 0);
                // `out` returns false once the client is gone. Throwing from the row callback is
                // what leaves eachView early; otherwise the query would run on to its last row.
                if (!out(bytes)) throw app::StreamCancelled();
                bytes.clear();
              }
            });
      } catch (const app::StreamCancelled&) {
        // Notes the cancellation for the test, then passes it on so that the caller of `stream`
        // learns of it too.
        cancelled = true;
        throw;
      }
      // Sends the rows left since the last full batch, followed by the end frame. An answer of 10
      // rows never reaches 1000, so all of it goes out here.
      b.flush(bytes, 0);
      wire::appendFramesEnd(bytes, wire::Reply{});
      out(bytes);
      finished = true;
    };
    methods.add(list);
    app::App application(t.db(), methods, queries);
    http::HttpOptions o;
    o.port = 0;
    o.workers = 4;
    http::HttpServer srv(application, o);
    ASSERT_TRUE(srv.bind());
    std::thread serving([&] { srv.run(); });
    httplib::Client c("127.0.0.1", srv.port());
    auto login = c.Post("/login", R"({"operator":"DEMO","password":"senha"})", "application/json");
    ASSERT_TRUE(login);
    const std::string token = login->body.substr(login->body.find("\"token\":\"") + 9, 64);
    // Calls Lista for `rows` rows and gathers the answer in `body`. Once `body` holds `stopAfter`
    // bytes the receiver returns false, which makes httplib give up the request. Returns the
    // Transfer-Encoding header, or an empty string when the request was cut off or failed.
    auto ask = [&](std::int64_t rows, std::size_t stopAfter, std::string& body) {
      httplib::Request req;
      req.method = "POST";
      req.path = "/rpc";
      req.headers = {{"Authorization", "Bearer " + token},
                     {"Accept", std::string(wire::kFramesContentType)},
                     {"Content-Type", "application/json"}};
      req.body = wire::encodeCall({"pag16000.rdmEmprestimo", "Lista", {wire::Node(rows)}});
      req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
        body.append(data, n);
        return body.size() < stopAfter;
      };
      // A new client each time, so a connection broken off by one request is not used for the
      // next.
      httplib::Client client("127.0.0.1", srv.port());
      httplib::Response res;
      httplib::Error err = httplib::Error::Success;
      const bool ok = client.send(req, res, err);
      return ok ? res.get_header_value("Transfer-Encoding") : std::string();
    };
    std::string whole;
    EXPECT_EQ(ask(3000, SIZE_MAX, whole), "chunked");
    const wire::Reply r = wire::decodeReplyFrames(whole);
    ASSERT_EQ(r.result.array().at(0).packet().rows.size(), 3000U);
    // The query counts up from 1, so row 2999, counting from 0, must hold 3000: nothing lost or
    // out of order across the batches.
    EXPECT_EQ(r.result.array()[0].packet().rows[2999][0], wire::Value(std::int64_t{3000}));
    EXPECT_TRUE(finished);

    finished = false;
    rowsRead = 0;
    std::string part;
    // The client leaves after 64 KiB, a tiny part of 50 million rows, so the statement is still
    // running when the connection drops.
    ask(50'000'000, std::size_t{64} * 1024, part);
    // The server notices the loss on its own thread at some later write, so this polls for up to
    // 1000 times 10 ms, about ten seconds, and goes on as soon as the flag is set.
    for (int i = 0; i < 1000 && !cancelled; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(finished);
    // Fewer rows than asked for shows that the query itself was stopped, not just its output
    // thrown away.
    EXPECT_LT(rowsRead.load(), 50'000'000);
    // The worker and the database connection are free again.
    std::string again;
    EXPECT_EQ(ask(10, SIZE_MAX, again), "chunked");
    EXPECT_EQ(wire::decodeReplyFrames(again).result.array().at(0).packet().rows.size(), 10U);
    // `stop` makes `run` return so that the join can end. Both are needed before the next dialect,
    // since destroying a thread that is still joinable ends the whole process.
    srv.stop();
    serving.join();
  }
}

}  // namespace
