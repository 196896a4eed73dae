/*
 * Creates operators, checks passwords, and issues, looks up and ends login tokens in the database.
 * login verifies the password, hands out a random token and stores only its SHA-256; authenticate
 * and revoke hash the token they are given to find that row again. Functions that take a
 * Transaction leave the commit to their caller, while login and knownOrigins open their own.
 */
#include "server/auth/auth.hpp"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace server::auth {

namespace {

void ensureSodium() {
  // Runs once per process, even with several threads. sodium_init returns 1 when the library was
  // already started, so only a negative value is a failure.
  static const int ok = sodium_init();
  if (ok < 0) throw std::runtime_error("libsodium could not start");
}

std::string toHex(const unsigned char* data, std::size_t n) {
  // One extra character for the terminator that sodium_bin2hex writes: 32 bytes need 65, and
  // pop_back leaves 64.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, n);
  out.pop_back();
  return out;
}

// A fast unsalted hash is enough here, since a token is 32 random bytes and cannot be guessed like
// a password. It also gives the same result each time, so the hash can serve as the lookup key.
std::string tokenHash(std::string_view token) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return toHex(h, sizeof h);
}

bool isHexToken(std::string_view t) {
  // 32 bytes in hex. Only lowercase passes, the form toHex writes, so malformed text is turned
  // away without a query.
  if (t.size() != 64) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Checked against when the operator does not exist, so that an unknown operator costs the
// same time as a wrong password.
const std::string& dummyHash() {
  static const std::string h = hashPassword("no operator has this password");
  return h;
}

// Holds one of kSlots places for as long as it lives. The constructor blocks until a place is
// free, and the destructor gives it back even when the hash check throws.
class HashSlot {
 public:
  HashSlot() {
    std::unique_lock lock(mu());
    cv().wait(lock, [] { return busy() < kSlots; });
    ++busy();
  }
  ~HashSlot() {
    {
      // The inner block releases the mutex before notify_one, so the woken thread need not wait
      // for it again.
      std::lock_guard lock(mu());
      --busy();
    }
    cv().notify_one();
  }

 private:
  static constexpr int kSlots = 4;
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static int& busy() {
    static int n = 0;
    return n;
  }
};

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "ção" is 5
// bytes but 3 characters.
std::size_t characters(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string isoUtc(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

std::int64_t nowSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

std::string hashPassword(std::string_view password) {
  ensureSodium();
  char out[crypto_pwhash_STRBYTES];
  // The result carries its own random salt and cost parameters, so verification needs nothing
  // else, and hashing one password twice gives different texts.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool verifyPassword(std::string_view hash, std::string_view password) {
  ensureSodium();
  // The C function needs a terminated string, which a string_view does not promise.
  std::string h(hash);
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void createOperator(storage::Transaction& tx, std::string_view code, std::string_view name,
                    std::string_view password, const std::vector<std::string>& companies) {
  if (code.empty()) throw std::invalid_argument("an operator needs a code");
  if (password.empty()) throw std::invalid_argument("an operator needs a password");
  // The widths of the columns that carry them on every saved contract: a wider one could log
  // in and then fail every save on PostgreSQL.
  if (characters(code) > kOperatorCodeWidth)
    throw std::invalid_argument("an operator's code has at most 12 characters");
  if (characters(name) > kOperatorNameWidth)
    throw std::invalid_argument("an operator's name has at most 40 characters");
  // The update leaves IDATIVO alone, so giving an inactive operator a new password does not
  // reactivate it.
  tx.exec(
      "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH, IDATIVO) VALUES (?, ?, ?, 1) "
      "ON CONFLICT (CDOPERADOR) DO UPDATE SET NMOPERADOR = excluded.NMOPERADOR, "
      "DSSENHAHASH = excluded.DSSENHAHASH",
      {code, name, hashPassword(password)});
  for (const auto& c : companies) relateCompany(tx, code, c);
}

void relateCompany(storage::Transaction& tx, std::string_view op, std::string_view company) {
  tx.exec(
      "INSERT INTO OPERADOR_EMPRESA (CDOPERADOR, CDEMPRESA) VALUES (?, ?) "
      "ON CONFLICT (CDOPERADOR, CDEMPRESA) DO NOTHING",
      {op, company});
}

void setActive(storage::Transaction& tx, std::string_view op, bool active) {
  // Existing tokens are kept, but authenticate also requires IDATIVO = 1. They stop working once
  // this is committed, and unexpired ones work again if the operator is reactivated.
  tx.exec("UPDATE OPERADOR SET IDATIVO = ? WHERE CDOPERADOR = ?", {active ? 1 : 0, op});
}

bool reachesCompany(storage::Transaction& tx, std::string_view op, std::string_view company) {
  return !tx.query("SELECT 1 FROM OPERADOR_EMPRESA WHERE CDOPERADOR = ? AND CDEMPRESA = ?",
                   {op, company})
              .empty();
}

std::optional<std::string> companyOfBranch(storage::Transaction& tx, std::string_view branch) {
  auto r = tx.query("SELECT CDEMPRESA FROM FILIAL WHERE CDFILIAL = ?", {branch});
  if (r.empty()) return std::nullopt;
  return r[0].text(0);
}

std::optional<Session> login(storage::Db& db, std::string_view op, std::string_view password,
                             std::chrono::seconds lifetime) {
  ensureSodium();
  std::string hash;
  bool found = false;
  {
    auto tx = db.begin(storage::Mode::Read);
    auto r = tx.query("SELECT DSSENHAHASH, IDATIVO FROM OPERADOR WHERE CDOPERADOR = ?", {op});
    if (!r.empty()) {
      hash = r[0].text(0);
      // An inactive operator counts as not found and so takes the same path as an unknown one.
      found = r[0].integer(1) == 1;
    }
  }
  // The slow hash check runs outside any transaction so it holds no connection, and only a
  // few at a time: each takes 64 MB, and a burst of logins on every worker would take
  // gigabytes.
  bool ok;
  {
    HashSlot slot;
    // The hash check comes first on purpose: with found on the left, && would skip the slow work
    // for an unknown operator and the quick answer would give it away. The trailing found still
    // refuses whatever matches the dummy hash.
    ok = verifyPassword(found ? hash : dummyHash(), password) && found;
  }
  if (!ok) return std::nullopt;

  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  Session s;
  s.token = toHex(raw, sizeof raw);
  sodium_memzero(raw, sizeof raw);
  std::int64_t now = nowSeconds();
  s.expiresAt = now + lifetime.count();
  s.expires = isoUtc(s.expiresAt);
  auto tx = db.begin(storage::Mode::Write);
  tx.exec(
      "INSERT INTO OPERADOR_TOKEN (DSHASHTOKEN, CDOPERADOR, DTCRIACAO, DTEXPIRA) "
      "VALUES (?, ?, ?, ?)",
      {tokenHash(s.token), op, now, s.expiresAt});
  // Committed before the session is returned, so the client never gets a token the database has
  // not stored.
  tx.commit();
  return s;
}

std::optional<app::Operator> authenticate(storage::Transaction& tx, std::string_view token) {
  if (!isHexToken(token)) return std::nullopt;
  // Expiry and active state are tested on every lookup, so an expired token is refused even before
  // purgeExpired removes it.
  static const storage::Statement kHolder(
      "SELECT O.CDOPERADOR, O.NMOPERADOR FROM OPERADOR_TOKEN T "
      "JOIN OPERADOR O ON O.CDOPERADOR = T.CDOPERADOR "
      "WHERE T.DSHASHTOKEN = ? AND T.DTEXPIRA > ? AND O.IDATIVO = 1");
  auto r = tx.query(kHolder, {tokenHash(token), nowSeconds()});
  if (r.empty()) return std::nullopt;
  return app::Operator{r[0].text(0), r[0].text(1)};
}

std::set<std::string> knownOrigins(storage::Db& db, std::string_view op,
                                   const std::vector<std::string>& places) {
  std::set<std::string> out;
  if (op.empty() || places.empty()) return out;
  auto tx = db.begin(storage::Mode::Read);
  for (const auto& p : places)
    if (!tx.query("SELECT 1 FROM OPERADOR_ORIGEM WHERE CDOPERADOR = ? AND DSORIGEM = ?", {op, p})
             .empty())
      out.insert(p);
  return out;
}

void rememberOrigins(storage::Transaction& tx, std::string_view op,
                     const std::vector<std::string>& places) {
  const std::int64_t now = nowSeconds();
  for (const auto& p : places)
    tx.exec(
        "INSERT INTO OPERADOR_ORIGEM (CDOPERADOR, DSORIGEM, DTULTIMO) VALUES (?, ?, ?) "
        "ON CONFLICT (CDOPERADOR, DSORIGEM) DO UPDATE SET DTULTIMO = excluded.DTULTIMO",
        {op, p, now});
  // Keeps the 32 latest places, so a 33rd pushes out the one with the oldest DTULTIMO. Places from
  // one login share the same time, and DSORIGEM breaks the tie so that the choice is fixed.
  tx.exec(
      "DELETE FROM OPERADOR_ORIGEM WHERE CDOPERADOR = ? AND DSORIGEM NOT IN "
      "(SELECT DSORIGEM FROM OPERADOR_ORIGEM WHERE CDOPERADOR = ? "
      "ORDER BY DTULTIMO DESC, DSORIGEM LIMIT 32)",
      {op, op});
}

void revoke(storage::Transaction& tx, std::string_view token) {
  if (!isHexToken(token)) return;
  tx.exec("DELETE FROM OPERADOR_TOKEN WHERE DSHASHTOKEN = ?", {tokenHash(token)});
}

void purgeExpired(storage::Transaction& tx, std::chrono::seconds keepReplies) {
  std::int64_t now = nowSeconds();
  // The exact complement of the DTEXPIRA > now test in authenticate: a token is refused from the
  // very second it may be deleted.
  tx.exec("DELETE FROM OPERADOR_TOKEN WHERE DTEXPIRA <= ?", {now});
  tx.exec("DELETE FROM IDEMPOTENCIA WHERE DTCRIACAO < ?", {now - keepReplies.count()});
}

std::string demoPassword() {
  static std::once_flag once;
  static std::string password;
  // Concurrent first callers wait for a single result, so all see the same password and it is
  // printed once. Later changes to the environment variable have no effect.
  std::call_once(once, [] {
    if (const char* env = std::getenv("PAG16000_DEMO_PASSWORD"); env && *env) {
      password = env;
      return;
    }
    ensureSodium();
    // Twelve characters a person can type: no 0/O or 1/l to mistake.
    static constexpr char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // The - 1 leaves out the literal's terminating null. randombytes_uniform picks each character
    // with equal chance, which a plain remainder would not.
    for (int i = 0; i < 12; ++i)
      password.push_back(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    std::printf("Senha dos operadores de demonstração: %s\n", password.c_str());
    std::fflush(stdout);
  });
  return password;
}

}  // namespace server::auth
