#pragma once
// Operators, their passwords and companies, and the login tokens.
//
// Passwords are stored as crypto_pwhash_str hashes. Tokens are 32 random bytes in hex, handed
// to the client once; the database keeps only their SHA-256, so several servers share them and
// a copy of the database gives no usable token.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/app/registry.hpp"
#include "server/storage/db.hpp"

namespace server::auth {

std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view hash, std::string_view password);

// The widths, in characters, of an operator's code and name where the contracts carry them.
inline constexpr std::size_t kOperatorCodeWidth = 12, kOperatorNameWidth = 40;

// Creates the operator, or replaces its name and password when it exists, and relates it to
// each company given (relations already there stay). Codes are stored as given; a code or a
// name wider than kOperatorCodeWidth / kOperatorNameWidth is refused (std::invalid_argument).
void createOperator(storage::Transaction& tx, std::string_view code, std::string_view name,
                    std::string_view password, const std::vector<std::string>& companies = {});
void relateCompany(storage::Transaction& tx, std::string_view op, std::string_view company);
void setActive(storage::Transaction& tx, std::string_view op, bool active);

// The relation Dbgeral::AcessoOperEmpresa reads: true when the operator may reach the company.
bool reachesCompany(storage::Transaction& tx, std::string_view op, std::string_view company);
// FILIAL.CDEMPRESA of a branch; nullopt when the branch is not registered.
std::optional<std::string> companyOfBranch(storage::Transaction& tx, std::string_view branch);

struct Session {
  std::string token;           // shown to the client once, never stored or logged
  std::int64_t expiresAt = 0;  // Unix seconds
  std::string expires;         // "YYYY-MM-DDTHH:MM:SSZ"
};

// nullopt for an unknown operator, a wrong password or an inactive operator alike, in about
// the same time, so that a refusal tells nothing about which.
std::optional<Session> login(storage::Db& db, std::string_view op, std::string_view password,
                             std::chrono::seconds lifetime);
// The operator holding a valid, unexpired token.
std::optional<app::Operator> authenticate(storage::Transaction& tx, std::string_view token);
// Ends a token (a logout).
void revoke(storage::Transaction& tx, std::string_view token);
// Of the places given (client addresses, installations as "I:<id>"), those the operator has
// logged in from before.
std::set<std::string> knownOrigins(storage::Db& db, std::string_view op,
                                   const std::vector<std::string>& places);
// Records a successful login's places; an operator keeps its 32 most recent.
void rememberOrigins(storage::Transaction& tx, std::string_view op,
                     const std::vector<std::string>& places);
// Removes expired tokens and idempotency records older than keepReplies.
void purgeExpired(storage::Transaction& tx, std::chrono::seconds keepReplies);

// The password of the demo operators: PAG16000_DEMO_PASSWORD when set, otherwise one generated
// at the first call of the process and printed once on standard output (never logged).
std::string demoPassword();

std::int64_t nowSeconds();

}  // namespace server::auth
