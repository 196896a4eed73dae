#pragma once
// The contract screen against the real application server in the same process: a fresh
// SQLite database with the demo reference data and operators and three stored contracts of
// company 01, the server's App behind the in-process transport, the demo operator logged in,
// scripted dialogs, and a stand-in for the filter dialog that runs the list query with every
// criterion open.
//
//   ScreenEnv env;                 // server, login, dialogs, the screen created
//   env.chooseCompany("1");        // types the company and leaves the panel
//   env.form.click(env.form.sbtIncluir);

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "framework/dialogs/scripted.hpp"
#include "framework/remote/connection.hpp"
#include "server/app/app.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/testing/test_db.hpp"

namespace screentest {

wire::Date date(int y, int m, int d);

// The stored contracts of the fixture, in the order the list shows them (by contract date).
struct Stored {
  std::string branch, sequence, entry;
};

class Server {
 public:
  Server();
  server::app::App& app() { return *app_; }
  std::string token(const std::string& op);
  Stored save(const server::demo::ContractSpec& spec);
  void exec(const std::string& sql, const server::storage::Params& params = {});

 private:
  server::testkit::TestDb db_;
  std::unique_ptr<server::app::App> app_;
  std::map<std::string, std::string> tokens_;
};

struct Options {
  bool seed = true;      // false leaves company 01 without contracts
  bool activate = true;  // false stops before the first activation
  std::string operador = "DEMO";
  wire::Date dataProc = wire::Date::fromCivil(2026, 12, 14);  // of branch 0001
};

class ScreenEnv {
 public:
  explicit ScreenEnv(bool seed = true, bool activate = true)
      : ScreenEnv(Options{.seed = seed, .activate = activate}) {}
  explicit ScreenEnv(const Options& options);
  ~ScreenEnv();

  // Server methods whose next calls are answered with this fault instead of going through.
  void failNext(const std::string& method, std::string fault, int times = 1);
  int calls(const std::string& method) const;

  // The operator types the company code and moves the focus out of the company panel, to the
  // contract list.
  toolkit::Outcome chooseCompany(const std::string& code);
  // Moves to a tab of the data-entry page as the operator clicks it.
  toolkit::Outcome selectTab(toolkit::TabSheet& tab);

  Server server;
  Stored c1, c2, c3;  // Outros with credit and IOF; SAC with credit only; PRICE with neither
  framework::dialogs::ScriptedDialogs ui;
  std::unique_ptr<framework::dialogs::ServiceScope> dialogs;
  std::unique_ptr<framework::remote::TransportFactoryScope> transport;
  std::unique_ptr<pag16000::TfrmEmprestimo> screen;
  pag16000::TfrmEmprestimo& form() { return *screen; }
  int filterRuns = 0;

 private:
  framework::remote::HttpResponse handle(const framework::remote::HttpRequest& request);
  std::map<std::string, std::pair<std::string, int>> faults_;
  std::map<std::string, int> calls_;
};

// Enabled commands as letters: I include, A alter, E delete, P find, V refresh, O confirm,
// C cancel, F filter, B accounting. Open tabs: L list, D data entry, C credit, H header,
// P installments, J adjustments. Toolbar buttons must agree with their menu items.
std::string commandLetters(const pag16000::TfrmEmprestimo& f);
std::string tabLetters(const pag16000::TfrmEmprestimo& f);

// Field text of the current record.
std::string cur(const toolkit::RecordSet& s, const char* field);

}  // namespace screentest
