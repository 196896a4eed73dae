#pragma once
// A migrated database with the demo reference data and operators, the application server
// over it (no sockets), and helpers to call methods as an operator and to store contracts.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/app/app.hpp"
#include "server/demo/contracts_builder.hpp"
#include "server/testing/test_db.hpp"
#include "wire/call.hpp"

namespace mtest {

using server::demo::ContractSpec;
using server::demo::MovementSpec;
using server::storage::Dialect;
using server::storage::Param;
using server::storage::Params;

wire::Date date(int y, int m, int d);

struct Saved {
  std::string branch, sequence, entry;
};

class Env {
 public:
  explicit Env(Dialect dialect);

  server::storage::Db& db() { return test_.db(); }
  server::app::App& app() { return *app_; }

  // A call through the server as the operator. The HTTP status of the last call is kept.
  server::app::Response post(const std::string& method, const std::vector<wire::Node>& args,
                             const std::string& op = "DEMO", const std::string& key = "");
  // The reply of a call answered with 200; fails the test otherwise.
  wire::Reply call(const std::string& method, const std::vector<wire::Node>& args,
                   const std::string& op = "DEMO");
  // The result of a call that must succeed without a fault.
  wire::Node result(const std::string& method, const std::vector<wire::Node>& args,
                    const std::string& op = "DEMO");

  // A contract of company 01 dated 01/12/2026 with a document number of its own.
  ContractSpec spec();
  // Saves through GeraContas and expects OK on every part.
  Saved save(const ContractSpec& spec, const std::string& op = "DEMO");
  // GeraContas codes [0], [2], [4] of a save.
  std::vector<std::string> codes(const wire::Reply& r);

  std::int64_t count(const std::string& sql, const Params& params = {});
  void exec(const std::string& sql, const Params& params = {});
  // Row counts of every contract table, to see that a refused save left nothing.
  std::map<std::string, std::int64_t> tableCounts();

  std::string token(const std::string& op);

 private:
  server::testkit::TestDb test_;
  std::unique_ptr<server::app::App> app_;
  std::map<std::string, std::string> tokens_;
  int documents_ = 0;
};

// One parameterised suite per test file: SQLite, and PostgreSQL when configured.
class MethodsTest : public ::testing::TestWithParam<Dialect> {
 protected:
  Env& env() {
    if (!env_) env_ = std::make_unique<Env>(GetParam());
    return *env_;
  }

 private:
  std::unique_ptr<Env> env_;
};

std::string text(const wire::Node& n);
bool boolean(const wire::Node& n);
const wire::Packet& packet(const wire::Node& n);
std::string cell(const wire::Packet& p, std::size_t row, const std::string& field);
double number(const wire::Packet& p, std::size_t row, const std::string& field);

}  // namespace mtest

#define METHODS_SUITE(Name)                                       \
  class Name : public mtest::MethodsTest {};                      \
  INSTANTIATE_TEST_SUITE_P(                                       \
      Db, Name, ::testing::ValuesIn(server::testkit::dialects()), \
      server::testkit::dialectTestName<::testing::TestParamInfo<mtest::Dialect>>)
