#pragma once
// A database with the demo reference data and operators, shared by the tests of one dialect
// (the reference queries only read), and a logged-in client of it that talks to the server
// the way the desktop does: POST /login, then POST /query with the token.

#include <map>
#include <memory>
#include <string>

#include "server/app/app.hpp"
#include "server/storage/db.hpp"
#include "server/testing/test_db.hpp"
#include "wire/packet.hpp"
#include "wire/value.hpp"

namespace testsupport {

using ParamMap = std::map<std::string, wire::Value>;

// The demo operators' password in the tests.
inline constexpr const char* kDemoPassword = "senha-de-teste-1";

class Demo {
 public:
  // Loaded on first use for each dialect and kept for the whole test program.
  static Demo& get(server::storage::Dialect dialect);

  server::storage::Db& db() { return test_.db(); }
  server::app::App& app() { return *app_; }

  // The packet answered to `op`; fails the test (throws) on any other status than 200.
  wire::Packet query(const std::string& op, const std::string& name, const ParamMap& params);
  int queryStatus(const std::string& op, const std::string& name, const ParamMap& params);

  // NRINSJURFORN of demo supplier n.
  std::string supplierNumber(int n);

 private:
  explicit Demo(server::storage::Dialect dialect);
  server::app::Response post(const std::string& op, const std::string& name,
                             const ParamMap& params);
  std::string token(const std::string& op);

  server::testkit::TestDb test_;
  std::unique_ptr<server::app::App> app_;
  std::map<std::string, std::string> tokens_;
};

// Sets PAG16000_DEMO_PASSWORD before anything reads it.
void useTestDemoPassword();

}  // namespace testsupport
