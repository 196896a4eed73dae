#pragma once
// A throwaway certificate authority for the tests of HTTPS: a CA, and certificates it signs
// for a host (good, expired, for another host name), plus one signed by a CA nobody trusts.
// Written as PEM files in a temporary folder of its own (keys mode 0600), removed on
// destruction. Elliptic-curve keys (P-256), so making a set takes milliseconds.

#include <filesystem>
#include <string>

namespace server::testkit {

class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  struct Pair {
    std::string cert, key;  // file paths
  };
  enum class Kind { Good, Expired, OtherHost, UnknownIssuer };

  const std::string& caFile() const { return caCert_; }
  // A certificate for 127.0.0.1 and localhost (Kind::OtherHost: for another name only).
  // Each call makes a new one (a new key and serial), so a reload can be told apart.
  Pair make(Kind kind);
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string caCert_, caKey_, otherCaCert_, otherCaKey_;
  int serial_ = 1;
};

}  // namespace server::testkit
