// Whole /rpc bodies (calls of the module's methods with mutated arguments, typed packets
// included) handed to App::handle as the operator DEMO, over a scratch SQLite database holding
// the demo data. Every answer must be a reply or a fault (or the plain refusal of a body that
// does not decode), never an internal error, and after each call the demo company's contract
// list must still load: a stored value that breaks later reads is a finding too.

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/app/app.hpp"
#include "server/app/registry.hpp"
#include "server/storage/migrate.hpp"
#include "tests/support/open_criteria.hpp"
#include "wire/codec.hpp"

namespace {

using namespace server;

constexpr const char* kPassword = "senha-do-fuzz";

// A fresh database in a folder of its own under the system's temporary folder.
// It is removed when the process ends.
std::string scratchUrl() {
  static std::string dir =
      (std::filesystem::temp_directory_path() / "pag-rpc-fuzz-XXXXXX").string();
  if (!::mkdtemp(dir.data())) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return "sqlite:" + dir + "/fuzz.db";
}

struct World {
  std::unique_ptr<storage::Db> db;
  std::unique_ptr<app::App> app;
  std::string token;

  World() {
    ::setenv("PAG16000_DEMO_PASSWORD", kPassword, 1);
    spdlog::set_level(spdlog::level::off);
    db = storage::Db::open(scratchUrl());
    storage::migrate(*db);
    const app::DemoLoader* load = app::demoLoader();
    if (!load) std::abort();
    (*load)(*db, app::DemoOptions{});
    app = std::make_unique<app::App>(*db, app::methods(), app::queries());
    app::Request r;
    r.method = "POST";
    r.path = "/login";
    r.body = nlohmann::json{{"operator", "DEMO"}, {"password", kPassword}}.dump();
    auto resp = app->handle(r);
    if (resp.status != 200) std::abort();
    token = nlohmann::json::parse(resp.body).at("token").get<std::string>();
  }

  app::Response rpc(std::string body) {
    app::Request r;
    r.method = "POST";
    r.path = "/rpc";
    r.headers["Authorization"] = "Bearer " + token;
    r.body = std::move(body);
    r.remote = "127.0.0.1";
    return app->handle(r);
  }
};

World& world() {
  static World w;
  return w;
}

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "rpc fuzz: %s: %.2000s\n", what, detail.c_str());
  std::abort();
}

// The company's whole contract list, as the filter dialog asks for it.
std::string listCall() {
  return wire::encodeCall(
      {"pag16000.rdmEmprestimo", "GetFiltroEmprestimo", testsupport::openCriteria("01")});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  auto resp = w.rpc(std::string(reinterpret_cast<const char*>(data), size));
  switch (resp.status) {
    case 400:  // the body does not decode: a plain text saying where
      break;
    case 200:
    case 403: {
      wire::Reply reply;
      try {
        reply = wire::decodeReply(resp.body);
      } catch (const wire::DecodeError& e) {
        finding("answer is not a reply", e.what());
      }
      if (reply.fault && reply.fault->find("Erro interno") != std::string::npos)
        finding("internal error", std::string(reinterpret_cast<const char*>(data), size));
      break;
    }
    case 409:  // an idempotency key of another call (none is sent here)
    case 503:  // the database busy
    default:
      finding("unexpected status", std::to_string(resp.status) + " " + resp.body);
  }
  static const std::string list = listCall();
  auto after = w.rpc(list);
  if (after.status != 200) finding("the list no longer loads", after.body);
  auto reply = wire::decodeReply(after.body);
  if (reply.fault) finding("the list no longer loads", *reply.fault);
  return 0;
}
