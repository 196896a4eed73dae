#pragma once
// The demo server over each database the tests run on, and helpers to read what the methods
// answer.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/demo/contracts_builder.hpp"
#include "server/testing/test_db.hpp"
#include "tests/support/demo_server.hpp"
#include "wire/call.hpp"

namespace mtest {

using server::demo::ContractSpec;
using server::demo::MovementSpec;
using server::storage::Dialect;
using server::storage::Param;
using server::storage::Params;

using testsupport::date;
using Saved = testsupport::StoredContract;

// The demo server of tests/support (calls as an operator, saves, counts) and what only the
// methods' tests ask of it.
class Env : public testsupport::DemoServer {
 public:
  explicit Env(Dialect dialect) : DemoServer(dialect) {}

  // The result of a call that must succeed without a fault.
  wire::Node result(const std::string& method, const std::vector<wire::Node>& args,
                    const std::string& op = "DEMO");

  // A contract dated 01/12/2026 with a document number of its own, of company 01 or of the
  // given company at its first branch (02: 0101, 03: 0201).
  ContractSpec spec(const std::string& company = "01");
  // Row counts of every contract table, to see that a refused save left nothing.
  std::map<std::string, std::int64_t> tableCounts();

 private:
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

#define METHODS_SUITE(Name)                                                           \
  class Name : public mtest::MethodsTest {}; /* NOLINT(bugprone-macro-parentheses) */ \
  INSTANTIATE_TEST_SUITE_P(                                                           \
      Db, Name, ::testing::ValuesIn(server::testkit::dialects()),                     \
      server::testkit::dialectTestName<::testing::TestParamInfo<mtest::Dialect>>)
