#pragma once
// A migrated database with two companies and their branches, operators DEMO (both companies)
// and RESTRITO (the first only), and an App over registries the test fills itself.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/app/app.hpp"
#include "server/testing/test_db.hpp"
#include "wire/codec.hpp"

namespace coretest {

inline constexpr const char* kPassword = "s3nha'; DROP TABLE OPERADOR; --";

class CoreTest : public ::testing::TestWithParam<server::storage::Dialect> {
 protected:
  void SetUp() override;

  server::storage::Db& db() { return t_->db(); }
  server::app::App& app();  // built on first use, after the test registered what it needs

  server::app::Response post(const std::string& path, const std::string& body,
                             const std::string& token = {}, const std::string& key = {});
  std::string login(const std::string& op, const std::string& password = kPassword);
  server::app::Response call(const std::string& token, const std::string& method,
                             std::vector<wire::Node> args, const std::string& key = {});
  std::int64_t count(const std::string& sql);

  server::app::MethodRegistry methods;
  server::app::QueryRegistry queries;
  std::unique_ptr<server::testkit::TestDb> t_;

 private:
  std::unique_ptr<server::app::App> app_;
};

}  // namespace coretest
