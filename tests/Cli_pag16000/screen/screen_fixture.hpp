#pragma once
// The contract screen in a client session against the in-process server (tests/support): three
// stored contracts of company 01, and a stand-in for the filter dialog that runs the list query
// with every criterion open.
//
//   ScreenEnv env;                 // server, login, dialogs, the screen created
//   env.chooseCompany("1");        // types the company and leaves the panel
//   env.form.click(env.form.sbtIncluir);

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "server/demo/contracts_builder.hpp"
#include "tests/support/client_session.hpp"

namespace screentest {

using testsupport::date;
// The stored contracts of the fixture, in the order the list shows them (by contract date).
using Stored = testsupport::StoredContract;

struct Options {
  bool seed = true;      // false leaves company 01 without contracts
  bool activate = true;  // false stops before the first activation
  std::string operador = "DEMO";
  wire::Date dataProc = wire::Date::fromCivil(2026, 12, 14);  // of branch 0001
  server::storage::Dialect dialect = server::storage::Dialect::Sqlite;
  testsupport::Setup setup = {};  // set: the database it makes instead of the demo data
};

// The session's `server`, `ui`, `calls` and `failNext` are the test's too.
class ScreenEnv : public testsupport::ClientSession {
 public:
  explicit ScreenEnv(bool seed = true, bool activate = true)
      : ScreenEnv(Options{.seed = seed, .activate = activate}) {}
  explicit ScreenEnv(const Options& options);
  ~ScreenEnv() override;

  // The operator types the company code and moves the focus out of the company panel, to the
  // contract list.
  toolkit::Outcome chooseCompany(const std::string& code);
  // Moves to a tab of the data-entry page as the operator clicks it.
  toolkit::Outcome selectTab(toolkit::TabSheet& tab);

  Stored c1, c2, c3;  // Outros with credit and IOF; SAC with credit only; PRICE with neither
  std::unique_ptr<pag16000::TfrmEmprestimo> screen;
  pag16000::TfrmEmprestimo& form() { return *screen; }
  int filterRuns = 0;
};

// Enabled commands as letters: I include, A alter, E delete, P find, V refresh, O confirm,
// C cancel, F filter, B accounting. Open tabs: L list, D data entry, C credit, H header,
// P installments, J adjustments. Toolbar buttons must agree with their menu items.
std::string commandLetters(const pag16000::TfrmEmprestimo& f);
std::string tabLetters(const pag16000::TfrmEmprestimo& f);

// Field text of the current record.
std::string cur(const toolkit::RecordSet& s, const char* field);

}  // namespace screentest
