#include "server/app/app.hpp"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "server/auth/auth.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

namespace server::app {

bool HeaderLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxIdempotencyKey = 200;

Response plain(int status, std::string text) {
  Response r;
  r.status = status;
  r.headers["Content-Type"] = "text/plain; charset=utf-8";
  r.body = std::move(text);
  r.body.push_back('\n');
  return r;
}

Response json(int status, std::string body) {
  Response r;
  r.status = status;
  r.headers["Content-Type"] = "application/json";
  r.body = std::move(body);
  return r;
}

Response binary(int status, std::string body) {
  Response r;
  r.status = status;
  r.headers["Content-Type"] = std::string(wire::kBinaryContentType);
  r.body = std::move(body);
  return r;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The weight an Accept header gives a media type: that of the most specific range naming it
// (type/subtype, then type/*, then */*; only the first when `exact`), 1 when the range has no
// q; -1 when none names it.
double acceptWeight(std::string_view accept, std::string_view type, bool exact) {
  const std::string wanted = lower(type);
  const std::string family = wanted.substr(0, wanted.find('/')) + "/*";
  double weight = -1;
  int best = -1;
  while (!accept.empty()) {
    std::string_view range = accept.substr(0, accept.find(','));
    accept.remove_prefix(std::min(accept.size(), range.size() + 1));
    std::string_view media = trimmed(range.substr(0, range.find(';')));
    const std::string m = lower(media);
    const int specific = m == wanted ? 2 : exact ? -1 : m == family ? 1 : m == "*/*" ? 0 : -1;
    if (specific <= best) continue;
    double q = 1;
    for (std::string_view rest = range; rest.find(';') != std::string_view::npos;) {
      rest.remove_prefix(rest.find(';') + 1);
      std::string_view p = trimmed(rest.substr(0, rest.find(';')));
      if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
        try {
          q = std::stod(std::string(p.substr(2)));
        } catch (const std::exception&) {
          q = 0;  // a weight that does not read is no consent
        }
      }
    }
    best = specific;
    weight = q;
  }
  return weight;
}

// The client asks for the binary form of the reply per request (large answers); JSON otherwise.
// The weights of the Accept header count: the binary form only when it is named, accepted
// (q > 0) and weighs at least as much as JSON (a client accepting anything gets JSON).
bool wantsBinary(const Request& r) {
  auto it = r.headers.find("Accept");
  if (it == r.headers.end()) return false;
  const double binary = acceptWeight(it->second, wire::kBinaryContentType, true);
  return binary > 0 && binary >= acceptWeight(it->second, "application/json", false);
}

// Well-formed UTF-8 without control characters: what an idempotency key may hold (both
// databases store it as text; PostgreSQL refuses malformed bytes with an error of its own).
bool cleanText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
    std::size_t n = 0;  // continuation bytes
    std::uint32_t cp = c;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07u;
    } else if (c >= 0x80) {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Overlong forms, surrogates, beyond U+10FFFF.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n + 1;
  }
  return true;
}

// A reply that is a list of packets (the contract list) in frames (wire/frame.hpp), when the
// client accepts them: a client that does also accepts the binary form for every other reply.
bool wantsFrames(const Request& r) {
  auto it = r.headers.find("Accept");
  return it != r.headers.end() && it->second.find(wire::kFramesContentType) != std::string::npos;
}

Response faultResponse(int status, const std::string& text) {
  wire::Reply reply;
  reply.fault = text;
  return json(status, wire::encodeReply(reply));
}

Response busy() {
  Response r = plain(503, "Banco de dados ocupado; tente novamente.");
  r.headers["Retry-After"] = "1";
  return r;
}

// The database has no room left to write (a full disk): nothing was stored; the call may be
// sent again, with the same key, once space is made.
Response full() {
  Response r = plain(503, "Servidor sem espaço para gravar; tente novamente mais tarde.");
  r.headers["Retry-After"] = "30";
  return r;
}

// The connection to the database was lost or could not be made: the call did not commit
// (or, if the answer to its commit was what got lost, its Idempotency-Key finds the reply),
// so the client may send it again like a busy one.
Response unavailable() {
  Response r = plain(503, "Banco de dados indisponível; tente novamente.");
  r.headers["Retry-After"] = "1";
  return r;
}

const Response& unauthorized() {
  static const Response r = plain(401, "Sessão inválida ou expirada; entre novamente.");
  return r;
}

// Texts from the client go into logs only cut short and without control characters.
std::string printable(std::string_view s, std::size_t max = 60) {
  std::string out;
  for (char c : s.substr(0, max)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  if (s.size() > max) out += "...";
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

std::string_view bearer(const Request& r) {
  auto it = r.headers.find("Authorization");
  if (it == r.headers.end()) return {};
  std::string_view v = it->second;
  if (v.size() < 7) return {};
  std::string scheme(v.substr(0, 7));
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return {};
  v.remove_prefix(7);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// Before running a call again after a serialization failure: a random wait in the upper half
// of a range that doubles with each attempt (4, 8, 16 … 250 ms), so that the calls that failed
// one another do not meet again at once.
void backoff(int attempt) {
  thread_local std::minstd_rand rng(std::random_device{}());
  const int top = std::min(4000 << std::min(attempt, 10), 250000);  // microseconds
  const int us = top / 2 + static_cast<int>(rng() % static_cast<unsigned>(top / 2 + 1));
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A code as text: codes travel as texts; an integer is accepted in its decimal form.
std::optional<std::string> codeOf(const wire::Value& v) {
  switch (v.type()) {
    case wire::Type::Text:
      return v.text();
    case wire::Type::Integer:
      return std::to_string(v.integer());
    case wire::Type::Number:
      if (v.number() == std::floor(v.number()) && std::fabs(v.number()) < 1e15)
        return std::to_string(static_cast<std::int64_t>(v.number()));
      return std::nullopt;
    case wire::Type::Null:
      return std::string();
    default:
      return std::nullopt;
  }
}

// The outcome of the company check: empty when allowed, otherwise the refusal's text. An
// argument of the wrong kind where a company is looked for is the caller's mistake, answered
// like any other invalid argument (200 with the fault), not as an access refusal.
struct Refusal {
  std::string text;
  int status = 403;
};

Refusal invalidArgs(const Method& m, std::string_view what) {
  return Refusal{"Argumentos inválidos para " + m.name + ": " + std::string(what), 200};
}

// ----- values from outside ----------------------------------------------------------------

// The stored form of a key: blanks trimmed, then right-aligned and zero-filled to the code's
// width (companies 2, branches 4), as the screens send it. The company check and the handler
// must look at the same value, so the dispatcher puts this form into the arguments before
// either runs. An empty text stays empty (it means "none"); a longer one is left as it is.
std::string normalKey(std::string_view s, CompanyRef::Kind kind) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  std::string t(s.substr(b, e - b));
  const std::size_t width = kind == CompanyRef::Kind::Company ? 2 : 4;
  if (t.empty() || t.size() >= width) return t;
  return std::string(width - t.size(), '0') + t;
}

// Dates a contract, an installment, a movement or an entry can have. A save outside them is
// refused: such a date once stored breaks every later read of the company's contracts.
constexpr int kFirstYear = 1900, kLastYear = 2199;

bool businessDate(wire::Date d) {
  if (d.empty()) return true;
  static const double from = wire::Date::fromCivil(kFirstYear, 1, 1).serial();
  static const double to = wire::Date::fromCivil(kLastYear, 12, 31).serial() + 1;
  return d.serial() >= from && d.serial() < to;
}

// What no argument may hold: a NUL inside a text (one database would cut the text there, the
// other refuse it), and in a writing call a date outside the business's years.
std::optional<std::string> badValue(const wire::Value& v, bool writing) {
  if (v.type() == wire::Type::Text && v.text().find('\0') != std::string_view::npos)
    return std::string("texto com caractere nulo");
  if (writing && v.type() == wire::Type::Date && !businessDate(v.date()))
    return "data fora do intervalo aceito (" + std::to_string(kFirstYear) + " a " +
           std::to_string(kLastYear) + ")";
  return std::nullopt;
}

std::optional<std::string> badNode(const wire::Node& n, bool writing, const std::string& where) {
  if (n.isValue()) {
    if (auto b = badValue(n.value(), writing)) return where + ": " + *b;
    return std::nullopt;
  }
  if (n.isArray()) {
    for (std::size_t i = 0; i < n.array().size(); ++i)
      if (auto b = badNode(n.array()[i], writing, where + "[" + std::to_string(i) + "]")) return b;
    return std::nullopt;
  }
  const wire::Packet& p = n.packet();
  for (const auto& set : {&p.rows, &p.originals})
    for (std::size_t r = 0; r < set->size(); ++r)
      for (std::size_t f = 0; f < (*set)[r].size() && f < p.fields.size(); ++f)
        if (auto b = badValue((*set)[r][f], writing))
          return where + ": linha " + std::to_string(r + 1) + ", campo " + p.fields[f].name + ": " +
                 *b;
  return std::nullopt;
}

std::string_view ptTypeName(wire::Type t) {
  switch (t) {
    case wire::Type::Null:
      return "nulo";
    case wire::Type::Text:
      return "texto";
    case wire::Type::Number:
      return "número";
    case wire::Type::Integer:
      return "inteiro";
    case wire::Type::Boolean:
      return "lógico";
    case wire::Type::Date:
      return "data";
  }
  return "?";
}

// A packet sent where the method expects one of its layouts: every field it carries must be
// a field of that layout, of the layout's type.
std::optional<std::string> badLayout(const wire::Packet& p,
                                     const std::vector<wire::FieldDef>& layout) {
  if (p.fields.empty() && p.rows.empty()) return std::nullopt;
  for (const auto& f : p.fields) {
    auto it = std::find_if(layout.begin(), layout.end(),
                           [&](const wire::FieldDef& l) { return l.name == f.name; });
    if (it == layout.end()) return "campo desconhecido " + printable(f.name, 30);
    if (it->type != f.type)
      return "campo " + f.name + " deve ser " + std::string(ptTypeName(it->type)) + ", não " +
             std::string(ptTypeName(f.type));
  }
  return std::nullopt;
}

std::optional<Refusal> checkArgs(const Method& m, const Args& args) {
  const bool writing = m.access == Access::Write;
  for (std::size_t i = 0; i < args.size(); ++i)
    if (auto b = badNode(args[i], writing, "argumento " + std::to_string(i + 1)))
      return invalidArgs(m, *b);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].isPacket()) continue;  // null is "none"; another kind is the handler's to refuse
    std::optional<std::string> first;
    bool declared = false, matched = false;
    for (const PacketArg& pa : m.packets) {
      if (pa.arg != static_cast<int>(i) || !pa.fields) continue;
      declared = true;
      auto b = badLayout(args[i].packet(), *pa.fields);
      if (!b) {
        matched = true;
        break;
      }
      if (!first) first = b;
    }
    if (declared && !matched)
      return invalidArgs(m, "argumento " + std::to_string(i + 1) + ": " + *first);
  }
  return std::nullopt;
}

// Puts every key the company check looks at into its stored form, in place.
void normaliseKeys(const Method& m, Args& args) {
  // Codes travel as texts; an integer in a plain argument becomes its code's text too, so the
  // handler reads what was checked.
  auto fix = [](wire::Value& v, CompanyRef::Kind kind) {
    if (v.type() != wire::Type::Text && v.type() != wire::Type::Integer &&
        v.type() != wire::Type::Number)
      return;
    auto code = codeOf(v);
    if (!code) return;
    std::string n = normalKey(*code, kind);
    if (v.type() != wire::Type::Text || n != v.text()) v = wire::Value(n);
  };
  for (const CompanyRef& ref : m.companies) {
    if (ref.arg < 0 || static_cast<std::size_t>(ref.arg) >= args.size()) continue;
    wire::Node& node = args[static_cast<std::size_t>(ref.arg)];
    if (ref.field.empty()) {
      if (node.isValue() && !node.isNull()) {
        wire::Value v = node.value();
        fix(v, ref.kind);
        node = wire::Node(std::move(v));
      }
      continue;
    }
    if (!node.isPacket()) continue;
    wire::Packet& p = node.packet();
    int f = p.fieldIndex(ref.field);
    if (f < 0) continue;
    for (auto* set : {&p.rows, &p.originals})
      for (wire::Row& row : *set)
        if (static_cast<std::size_t>(f) < row.size())
          fix(row[static_cast<std::size_t>(f)], ref.kind);
  }
}

// What the company checks of one call have read so far: the rows of a packet name the same few
// branches, and several arguments the same company, so each is read once per call.
class CompanyReads {
 public:
  CompanyReads(storage::Transaction& tx, const Operator& op) : tx_(tx), op_(op) {}

  std::optional<std::string> companyOfBranch(const std::string& branch) {
    auto it = branches_.find(branch);
    if (it == branches_.end())
      it = branches_.emplace(branch, auth::companyOfBranch(tx_, branch)).first;
    return it->second;
  }
  bool reaches(const std::string& company) {
    auto it = reached_.find(company);
    if (it == reached_.end())
      it = reached_.emplace(company, auth::reachesCompany(tx_, op_.code, company)).first;
    return it->second;
  }

 private:
  storage::Transaction& tx_;
  const Operator& op_;
  std::map<std::string, std::optional<std::string>> branches_;
  std::map<std::string, bool> reached_;
};

std::optional<Refusal> checkCode(CompanyReads& reads, const Operator& op,
                                 const std::optional<std::string>& code, CompanyRef::Kind kind,
                                 bool optional, std::string_view where) {
  if (!code)
    return Refusal{"Argumentos inválidos em " + std::string(where) + ": esperado um código.", 200};
  if (code->empty()) {
    if (optional) return std::nullopt;
    return Refusal{"Empresa não informada em " + std::string(where) + "."};
  }
  std::string company = *code;
  if (kind == CompanyRef::Kind::Branch) {
    auto c = reads.companyOfBranch(*code);
    // A branch that is not registered belongs to no company: there is nothing of it to reach,
    // and the method answers "not registered" as it would for anyone.
    if (!c) return std::nullopt;
    company = *c;
  }
  if (reads.reaches(company)) return std::nullopt;
  return Refusal{"Operador " + op.code + " sem acesso à empresa " + printable(company, 20) + "."};
}

std::optional<Refusal> checkCompanies(const Method& m, const Args& args, const Operator& op,
                                      storage::Transaction& tx) {
  static const wire::Node none;
  CompanyReads reads(tx, op);
  for (const CompanyRef& ref : m.companies) {
    const wire::Node& node = ref.arg >= 0 && static_cast<std::size_t>(ref.arg) < args.size()
                                 ? args[static_cast<std::size_t>(ref.arg)]
                                 : none;
    std::string where = m.name + " (argumento " + std::to_string(ref.arg + 1) + ")";
    if (ref.field.empty()) {
      std::optional<std::string> code =
          node.isValue() ? codeOf(node.value()) : std::optional<std::string>();
      if (auto r = checkCode(reads, op, code, ref.kind, ref.optional, where)) return r;
      continue;
    }
    if (node.isNull()) {
      if (ref.optional) continue;
      return Refusal{"Empresa não informada em " + where + "."};
    }
    if (!node.isPacket())
      return invalidArgs(m, "argumento " + std::to_string(ref.arg + 1) + ": esperado um pacote");
    const wire::Packet& p = node.packet();
    int f = p.fieldIndex(ref.field);
    if (f < 0) return Refusal{"Campo " + ref.field + " ausente em " + where + "."};
    auto rows = [&](const std::vector<wire::Row>& set) -> std::optional<Refusal> {
      for (const wire::Row& row : set) {
        if (row.empty()) continue;  // an inserted row's originals
        if (static_cast<std::size_t>(f) >= row.size())
          return Refusal{"Linha incompleta em " + where + "."};
        if (auto r = checkCode(reads, op, codeOf(row[static_cast<std::size_t>(f)]), ref.kind,
                               ref.optional, where))
          return r;
      }
      return std::nullopt;
    };
    if (auto r = rows(p.rows)) return r;
    if (auto r = rows(p.originals)) return r;
  }
  if (m.resolveCompanies) {
    // A resolver reads its arguments as the handler does; one of the wrong kind is refused as
    // the handler would refuse it.
    std::vector<std::string> companies;
    try {
      companies = m.resolveCompanies(args, tx);
    } catch (const Fault& f) {
      return invalidArgs(m, f.what());
    } catch (const wire::TypeError& e) {
      return invalidArgs(m, e.what());
    }
    for (const std::string& company : companies)
      if (!reads.reaches(company))
        return Refusal{"Operador " + op.code + " sem acesso à empresa " + printable(company, 20) +
                       "."};
  }
  return std::nullopt;
}

constexpr std::size_t kMaxTurnHints = 4096;
constexpr int kMaxTurns = 8;  // distinct turns one call may come to need

// Raised inside an attempt to answer at once with this response.
struct Answer {
  Response response;
};

}  // namespace

App::App(storage::Db& db, const MethodRegistry& methods, const QueryRegistry& queries,
         AppOptions options)
    : db_(db),
      methods_(methods),
      queries_(queries),
      options_(options),
      throttle_(options.loginLimits) {}

bool App::needsToken(std::string_view path) {
  // A logout only ends the token it names (harmless with one that has ended already) and has no
  // body worth reading; its body is capped small like every path's but these two.
  return path == "/rpc" || path == "/query";
}

namespace {

// A storage failure outside a call's own retries: transient ones and a lost database are 503
// (the client sends the call again), anything else an internal error.
Response storageFailure(const Request& request, const storage::Error& e) {
  if (e.transient()) {
    spdlog::warn("{} {}: database busy: {}", request.method, request.path, e.what());
    return busy();
  }
  if (e.kind() == storage::Error::Kind::Connection) {
    spdlog::error("{} {}: database unavailable: {}", request.method, request.path, e.what());
    return unavailable();
  }
  if (e.kind() == storage::Error::Kind::Full) {
    spdlog::error("{} {}: no space left to write: {}", request.method, request.path, e.what());
    return full();
  }
  spdlog::error("{} {}: storage failure: {}", request.method, request.path, e.what());
  return plain(500, "Erro interno do servidor.");
}

}  // namespace

namespace {
// How long a token found valid admits its calls' headers without a read, and how many are kept.
constexpr std::chrono::seconds kKnownTokenLife{60};
constexpr std::size_t kMaxKnownTokens = 4096;
}  // namespace

std::optional<Operator> App::knownToken(std::string_view token) {
  const std::string key = sha256Hex(token);
  std::lock_guard lock(tokensMu_);
  auto it = knownTokens_.find(key);
  if (it == knownTokens_.end()) return std::nullopt;
  if (it->second.until <= Clock::now()) {
    knownTokens_.erase(it);
    return std::nullopt;
  }
  return it->second.op;
}

void App::rememberToken(std::string_view token, const Operator& op) {
  std::string key = sha256Hex(token);
  const auto now = Clock::now();
  std::lock_guard lock(tokensMu_);
  if (knownTokens_.size() >= kMaxKnownTokens) {
    std::erase_if(knownTokens_, [&](const auto& e) { return e.second.until <= now; });
    if (knownTokens_.size() >= kMaxKnownTokens) knownTokens_.clear();
  }
  knownTokens_[std::move(key)] = KnownToken{op, now + kKnownTokenLife};
}

void App::forgetToken(std::string_view token) {
  const std::string key = sha256Hex(token);
  std::lock_guard lock(tokensMu_);
  knownTokens_.erase(key);
}

std::optional<Response> App::admit(Request& request) {
  if (!needsToken(request.path) || request.method != "POST") return std::nullopt;
  try {
    std::optional<Operator> op = caller(request);
    if (!op) return unauthorized();
    request.authenticated = std::move(op);
    return std::nullopt;
  } catch (const storage::Error& e) {
    return storageFailure(request, e);
  } catch (const std::exception& e) {
    spdlog::error("{} {}: {}", request.method, request.path, e.what());
    return plain(500, "Erro interno do servidor.");
  }
}

// The operator of a call from its headers alone: the one admit() found, a token found valid
// lately, else the token read from the database. The call's own transaction checks the token
// again (tokenHolder) before it reads or writes anything.
std::optional<Operator> App::caller(const Request& r) {
  if (r.authenticated) return r.authenticated;
  std::string_view token = bearer(r);
  if (token.empty()) return std::nullopt;
  if (auto known = knownToken(token)) return known;
  std::optional<Operator> op;
  {
    auto tx = db_.begin(storage::Mode::Read);
    op = auth::authenticate(tx, token);
  }
  if (op) rememberToken(token, *op);
  return op;
}

namespace {

// Raised inside a call's transaction when its token no longer holds.
struct TokenEnded {};

// The token's operator read in the call's own transaction: what the call then runs as. A token
// that has ended since its headers were admitted ends the call before anything runs.
Operator tokenHolder(storage::Transaction& tx, const Request& r) {
  auto op = auth::authenticate(tx, bearer(r));
  if (!op) throw TokenEnded{};
  return *op;
}

}  // namespace

Response App::handle(const Request& request) {
  Response r = handleStreaming(request);
  if (r.stream) {
    std::string body;
    r.stream([&body](std::string_view piece) {
      body.append(piece);
      return true;
    });
    r.body = std::move(body);
    r.stream = nullptr;
  }
  return r;
}

Response App::handleStreaming(const Request& request) {
  try {
    if (request.path == "/health") {
      if (request.method != "GET") return plain(405, "Use GET.");
      try {
        auto tx = db_.begin(storage::Mode::Read);
        tx.query("SELECT 1");
      } catch (const std::exception& e) {
        spdlog::warn("health: database unavailable: {}", e.what());
        return json(503, R"({"status":"unavailable"})");
      }
      return json(200, R"({"status":"ok"})");
    }
    if (request.path == "/login" || request.path == "/rpc" || request.path == "/query" ||
        request.path == "/logout") {
      if (request.method != "POST") return plain(405, "Use POST.");
      if (request.path == "/login") return login(request);
      if (request.path == "/rpc") return rpc(request);
      if (request.path == "/query") return query(request);
      return logout(request);
    }
    return plain(404, "Caminho desconhecido.");
  } catch (const storage::Error& e) {
    return storageFailure(request, e);
  } catch (const std::exception& e) {
    spdlog::error("{} {}: {}", request.method, request.path, e.what());
    return plain(500, "Erro interno do servidor.");
  }
}

namespace {

// A desktop installation's own identifier (X-Installation-Id: 16 to 100 letters, digits, '-'
// or '_'), as the place it stands for; empty when absent or malformed.
std::string installationOf(const Request& r) {
  auto it = r.headers.find("X-Installation-Id");
  if (it == r.headers.end()) return {};
  const std::string& id = it->second;
  if (id.size() < 16 || id.size() > 100) return {};
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return {};
  return "I:" + id;
}

}  // namespace

// Where a login comes from, and whether the operator logged in from there before: a known
// installation is its own place (guessing from its address, even with made-up identifiers,
// does not touch it); otherwise the address is.
auth::LoginOrigin App::originOf(const std::string& op, const Request& r,
                                std::vector<std::string>& places) {
  places = {r.remote};
  std::string installation = installationOf(r);
  if (!installation.empty()) places.push_back(installation);
  auto known = auth::knownOrigins(db_, op, places);
  auth::LoginOrigin from;
  from.address = r.remote;
  from.known = !known.empty();
  from.place = !installation.empty() && known.count(installation) ? installation : r.remote;
  return from;
}

Response App::login(const Request& r) {
  std::string op, password;
  try {
    // A key given twice is refused as in a call, not read as its last value.
    std::vector<std::set<std::string>> keys;
    std::string repeated;
    auto j = nlohmann::json::parse(
        r.body, [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          using Event = nlohmann::json::parse_event_t;
          if (event == Event::object_start) {
            keys.emplace_back();
          } else if (event == Event::object_end) {
            if (!keys.empty()) keys.pop_back();
          } else if (event == Event::key && !keys.empty() &&
                     !keys.back().insert(parsed.get<std::string>()).second) {
            repeated = parsed.get<std::string>();
          }
          return true;
        });
    if (!repeated.empty())
      return plain(400, "Login: chave repetida \"" + printable(repeated, 30) + "\".");
    if (!j.is_object() || !j.contains("operator") || !j.contains("password") ||
        !j["operator"].is_string() || !j["password"].is_string())
      return plain(400, "Login: esperado {\"operator\": texto, \"password\": texto}.");
    op = j["operator"].get<std::string>();
    password = j["password"].get<std::string>();
    // A NUL would end the operator's code early in one database and not in the other, and
    // would let one operator be tried under ever new names past the login throttle.
    if (op.find('\0') != std::string::npos || password.find('\0') != std::string::npos) {
      sodium_memzero(password.data(), password.size());
      return plain(400, "Login: operador e senha não podem conter caracteres nulos.");
    }
  } catch (const nlohmann::json::exception&) {
    return plain(400, "Login: o corpo não é JSON válido.");
  }
  // A new installation has no operator yet: say how to make the first one rather than
  // refusing every login as a wrong password. It tells nothing about any operator.
  if (noOperatorYet()) {
    sodium_memzero(password.data(), password.size());
    return plain(401, std::string(kNoOperatorText));
  }
  std::vector<std::string> places;
  const auth::LoginOrigin from = originOf(op, r, places);
  // A login held back is not checked at all: its answer tells nothing about the password.
  if (auto wait = throttle_.retryAfter(op, from); wait.count() > 0) {
    sodium_memzero(password.data(), password.size());
    spdlog::warn("login throttled: operator \"{}\" from {}, {} s to wait", printable(op),
                 printable(r.remote), wait.count());
    Response out = plain(429, "Muitas tentativas de entrada; tente novamente em " +
                                  std::to_string(wait.count()) + " s.");
    out.headers["Retry-After"] = std::to_string(wait.count());
    return out;
  }
  auto session = auth::login(db_, op, password, options_.tokenLifetime);
  sodium_memzero(password.data(), password.size());
  if (!session) {
    auto block = throttle_.failed(op, from);
    if (block.count() > 0)
      spdlog::warn(
          "login throttled: operator \"{}\" from {} refused again; further logins wait {} s",
          printable(op), printable(r.remote), block.count());
    else
      spdlog::info("login refused for operator \"{}\" from {}", printable(op), printable(r.remote));
    return plain(401, "Operador ou senha inválidos.");
  }
  throttle_.succeeded(op, from);
  spdlog::info("login of operator {} from {}", printable(op), printable(r.remote));
  try {
    auto tx = db_.begin(storage::Mode::Write);
    auth::rememberOrigins(tx, op, places);
    tx.commit();
  } catch (const storage::Error& e) {
    // The login stands; the next one records its place.
    spdlog::warn("place of the login of {} not recorded: {}", printable(op), e.what());
  }
  try {
    auto tx = db_.begin(storage::Mode::Write);
    auth::purgeExpired(tx, options_.keepReplies);
    tx.commit();
  } catch (const storage::Error& e) {
    // Only housekeeping: the next login tries again.
    spdlog::debug("purge of expired tokens skipped: {}", e.what());
  }
  nlohmann::json out = {{"token", session->token}, {"expires", session->expires}};
  return json(200, out.dump());
}

bool App::noOperatorYet() {
  // Once an operator exists this is never asked again: operators are disabled, not removed.
  if (hasOperator_.load(std::memory_order_relaxed)) return false;
  bool empty = databaseEmpty(db_);
  if (!empty) hasOperator_.store(true, std::memory_order_relaxed);
  return empty;
}

Response App::logout(const Request& r) {
  std::string_view token = bearer(r);
  if (token.empty()) return unauthorized();
  forgetToken(token);
  auto tx = db_.begin(storage::Mode::Write);
  auth::revoke(tx, token);
  tx.commit();
  return json(200, "{}");
}

Response App::rpc(const Request& r) {
  auto t0 = Clock::now();
  std::optional<Operator> op = caller(r);
  if (!op) return unauthorized();

  wire::Call call;
  try {
    call = wire::decodeCall(r.body);
  } catch (const wire::DecodeError& e) {
    return plain(400, std::string("Chamada malformada: ") + e.what());
  }
  if (call.module != kModule)
    return faultResponse(200, "Módulo desconhecido: " + printable(call.module) + ".");
  const Method* m = methods_.find(call.method);
  if (!m) return faultResponse(200, "Método desconhecido: " + printable(call.method) + ".");
  if (auto bad = checkArgs(*m, call.args)) {
    spdlog::info("rpc {} by {}: refused: {}", m->name, op->code, bad->text);
    return faultResponse(bad->status, bad->text);
  }
  normaliseKeys(*m, call.args);

  std::string key;
  if (m->access == Access::Write) {
    if (auto it = r.headers.find("Idempotency-Key"); it != r.headers.end()) key = it->second;
    if (key.size() > kMaxIdempotencyKey)
      return plain(400, "Idempotency-Key longa demais (máximo 200 caracteres).");
    if (!cleanText(key)) return plain(400, "Chave de idempotência inválida.");
  }
  if (m->stream && m->access == Access::Read && wantsFrames(r)) {
    // The token and the company check in a transaction of its own, so that a refusal is still
    // answered 401 or 403 before anything is streamed.
    {
      auto tx = db_.begin(storage::Mode::Read);
      try {
        *op = tokenHolder(tx, r);
      } catch (const TokenEnded&) {
        forgetToken(bearer(r));
        return unauthorized();
      }
      if (auto refusal = checkCompanies(*m, call.args, *op, tx)) {
        spdlog::info("rpc {} by {}: refused: {}", m->name, op->code, refusal->text);
        return faultResponse(refusal->status, refusal->text);
      }
    }
    Response streamed;
    streamed.headers["Content-Type"] = std::string(wire::kFramesContentType);
    streamed.stream = [this, m, args = std::move(call.args), op = *op](const StreamOut& out) {
      runStream(*m, args, op, out);
    };
    return streamed;
  }
  std::string requestHash = key.empty() ? std::string() : sha256Hex(r.body);
  const bool framesReply = wantsFrames(r) && m->access == Access::Read;
  const bool binaryReply = wantsBinary(r) || framesReply;
  const storage::Mode mode =
      m->access == Access::Write ? storage::Mode::Write : storage::Mode::Read;

  std::string outcome;
  Response response;
  const std::string hintKey = m->name + '|' + op->code;
  std::vector<std::int64_t> turns;
  if (mode == storage::Mode::Write) {
    std::lock_guard lock(turnsMutex_);
    if (auto it = turnHints_.find(hintKey); it != turnHints_.end()) turns = it->second;
  }
  const std::size_t hinted = turns.size();
  int turnsAdded = 0;
  for (int attempt = 0;; ++attempt) {
    bool claiming = false;
    std::shared_ptr<const storage::Result> claim;
    try {
      auto tx = turns.empty() ? db_.begin(mode) : db_.begin(mode, turns);
      *op = tokenHolder(tx, r);
      if (!key.empty()) {
        // Claims the key with one insert before anything else: a concurrent repeat waits on
        // that row until this call ends and then finds its answer instead of doing the work a
        // second time. Only a key already taken is read. (A read first, for a key that is
        // nearly always new, put concurrent writers into serialization conflicts on PostgreSQL.)
        // A call refused below rolls the claim back with everything else.
        // The claim is sent with the company check's first read (one round trip on PostgreSQL);
        // its answer is looked at once both are back, before the method runs.
        claiming = true;
        static const storage::Statement kClaim(
            "INSERT INTO IDEMPOTENCIA (CDOPERADOR, DSCHAVE, NMMETODO, DSHASHPEDIDO, DSRESPOSTA, "
            "DTCRIACAO) VALUES (?, ?, ?, ?, '', ?) ON CONFLICT (CDOPERADOR, DSCHAVE) DO NOTHING "
            "RETURNING 1");
        claim =
            tx.deferQuery(kClaim, {storage::Param::borrowed(op->code),
                                   storage::Param::borrowed(key), storage::Param::borrowed(m->name),
                                   storage::Param::borrowed(requestHash), auth::nowSeconds()});
      }
      const auto refusal = checkCompanies(*m, call.args, *op, tx);
      if (claim) {
        tx.flush();
        claiming = false;
        if (claim->empty()) {
          auto prior = tx.query(
              "SELECT NMMETODO, DSHASHPEDIDO, DSRESPOSTA FROM IDEMPOTENCIA "
              "WHERE CDOPERADOR = ? AND DSCHAVE = ?",
              {op->code, key});
          // The holder went away between the two statements (purged): claim again.
          if (prior.empty()) throw storage::Error(storage::Error::Kind::Retry, "key vanished");
          if (prior[0].text(0) != m->name || prior[0].text(1) != requestHash)
            throw Answer{plain(409, "Idempotency-Key já usada em outra chamada.")};
          // Stored as JSON, whatever form the first call was answered in.
          Response again =
              binaryReply
                  ? binary(200, wire::encodeReplyBinary(wire::decodeReply(prior[0].text(2))))
                  : json(200, prior[0].text(2));
          again.headers["Idempotent-Replay"] = "true";
          outcome = "repeat answered from the first call";
          throw Answer{std::move(again)};
        }
      }
      if (refusal) {
        outcome = "refused: " + refusal->text;
        throw Answer{faultResponse(refusal->status, refusal->text)};
      }
      wire::Reply reply;
      try {
        reply = m->handler(call.args, *op, tx);
      } catch (const Fault& f) {
        reply = {};
        reply.fault = f.what();
      } catch (const wire::TypeError& e) {
        reply = {};
        reply.fault = "Argumentos inválidos para " + m->name + ": " + e.what();
      }
      std::optional<std::string> frames;
      if (framesReply) frames = wire::encodeReplyFrames(reply);
      const bool inFrames = frames.has_value();
      std::string body = inFrames      ? std::move(*frames)
                         : binaryReply ? wire::encodeReplyBinary(reply)
                                       : wire::encodeReply(reply);
      if (reply.fault || tx.rollbackOnly()) {
        tx.rollback();
        outcome = reply.fault ? "fault, rolled back" : "answered, rolled back";
      } else {
        // The reply goes into the claimed row through the key's conflict rather than by an
        // UPDATE of the key: the update's read of the key's index page would, under
        // SERIALIZABLE, conflict with every concurrent claim landing on the same page.
        if (!key.empty()) {
          static const storage::Statement kAnswer(
              "INSERT INTO IDEMPOTENCIA (CDOPERADOR, DSCHAVE, NMMETODO, DSHASHPEDIDO, DSRESPOSTA, "
              "DTCRIACAO) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (CDOPERADOR, DSCHAVE) "
              "DO UPDATE SET DSRESPOSTA = excluded.DSRESPOSTA");
          const std::string stored = binaryReply ? wire::encodeReply(reply) : std::string();
          tx.defer(kAnswer,
                   {storage::Param::borrowed(op->code), storage::Param::borrowed(key),
                    storage::Param::borrowed(m->name), storage::Param::borrowed(requestHash),
                    storage::Param::borrowed(binaryReply ? stored : body), auth::nowSeconds()});
        }
        tx.commit();
        outcome = "ok";
      }
      if (turns.size() != hinted) {
        std::lock_guard lock(turnsMutex_);
        if (turnHints_.size() >= kMaxTurnHints) turnHints_.clear();
        turnHints_[hintKey] = turns;
      }
      response = binaryReply ? binary(200, std::move(body)) : json(200, std::move(body));
      if (inFrames) response.headers["Content-Type"] = std::string(wire::kFramesContentType);
      break;
    } catch (Answer& a) {
      response = std::move(a.response);
      break;
    } catch (const TokenEnded&) {
      forgetToken(bearer(r));
      outcome = "token no longer valid";
      response = unauthorized();
      break;
    } catch (const storage::TurnNeeded& t) {
      // Run again at once, holding the turn from the start; not a failure (a call needs few).
      if (turnsAdded++ < kMaxTurns) {
        turns.push_back(t.turn());
        --attempt;
        continue;
      }
      spdlog::error("rpc {}: {}", m->name, t.what());
      outcome = "failed";
      response = faultResponse(200, "Erro interno do servidor ao executar " + m->name + ".");
      break;
    } catch (const storage::Error& e) {
      bool again = e.kind() == storage::Error::Kind::Retry ||
                   (e.kind() == storage::Error::Kind::Unique && claiming);
      if (again && attempt < options_.transientRetries) {
        spdlog::debug("rpc {}: run again ({}): {}", m->name, attempt + 1, e.what());
        backoff(attempt);
        continue;
      }
      if (e.transient()) {
        outcome = "busy";
        response = busy();
        break;
      }
      if (e.kind() == storage::Error::Kind::Connection) {
        spdlog::error("rpc {}: {}", m->name, e.what());
        outcome = "database unavailable";
        response = unavailable();
        break;
      }
      if (e.kind() == storage::Error::Kind::Full) {
        spdlog::error("rpc {}: no space left to write: {}", m->name, e.what());
        outcome = "database full";
        response = full();
        break;
      }
      spdlog::error("rpc {}: {}", m->name, e.what());
      outcome = "failed";
      response = faultResponse(200, "Erro interno do servidor ao executar " + m->name + ".");
      break;
    } catch (const std::exception& e) {
      spdlog::error("rpc {}: {}", m->name, e.what());
      outcome = "failed";
      response = faultResponse(200, "Erro interno do servidor ao executar " + m->name + ".");
      break;
    }
  }
  spdlog::info("rpc {} by {}: {} ({:.1f} ms)", m->name, op->code, outcome, msSince(t0));
  return response;
}

void App::runStream(const Method& m, const Args& args, const Operator& op, const StreamOut& out) {
  auto t0 = Clock::now();
  bool sent = false;
  const StreamOut counted = [&](std::string_view bytes) {
    if (bytes.empty()) return true;
    sent = true;
    return out(bytes);
  };
  std::string outcome = "ok";
  std::optional<std::string> fault;
  try {
    auto tx = db_.begin(storage::Mode::Read);
    m.stream(args, op, tx, counted);
  } catch (const StreamCancelled&) {
    outcome = "cancelled by the client";
  } catch (const Fault& f) {
    fault = f.what();
    outcome = "fault";
  } catch (const wire::TypeError& e) {
    fault = "Argumentos inválidos para " + m.name + ": " + e.what();
    outcome = "fault";
  } catch (const storage::Error& e) {
    spdlog::error("rpc {}: {}", m.name, e.what());
    fault = e.transient() ? std::string("Banco de dados ocupado; tente novamente.")
                          : "Erro interno do servidor ao executar " + m.name + ".";
    outcome = "failed";
  } catch (const std::exception& e) {
    spdlog::error("rpc {}: {}", m.name, e.what());
    fault = "Erro interno do servidor ao executar " + m.name + ".";
    outcome = "failed";
  }
  if (fault) {
    // The stream ends with the fault: a head first when nothing was sent yet.
    std::string tail;
    if (!sent) wire::appendFramesHead(tail, {});
    wire::Reply r;
    r.fault = std::move(fault);
    wire::appendFramesEnd(tail, r);
    out(tail);
  }
  spdlog::info("rpc {} by {}: streamed: {} ({:.1f} ms)", m.name, op.code, outcome, msSince(t0));
}

Response App::query(const Request& r) {
  auto t0 = Clock::now();
  std::optional<Operator> op = caller(r);
  if (!op) return unauthorized();

  wire::Query q;
  try {
    q = wire::decodeQuery(r.body);
  } catch (const wire::DecodeError& e) {
    return plain(400, std::string("Consulta malformada: ") + e.what());
  }
  const NamedQuery* nq = queries_.find(q.name);
  if (!nq) return plain(404, "Consulta desconhecida: " + printable(q.name) + ".");

  storage::NamedSql sql = storage::resolveNamedParams(
      db_.dialect() == storage::Dialect::Sqlite ? nq->sqlite : nq->postgresql);
  auto known = [&](std::string_view name) {
    for (const auto& n : sql.names)
      if (!HeaderLess{}(n, name) && !HeaderLess{}(name, n)) return true;
    return false;
  };
  for (const auto& [name, value] : q.params)
    if (auto b = badValue(value, false))
      return plain(400, "Consulta malformada: parâmetro " + printable(name) + ": " + *b + ".");
  for (const auto& [name, value] : q.params)
    if (!known(name))
      return plain(400,
                   "Parâmetro desconhecido na consulta " + nq->name + ": " + printable(name) + ".");
  auto find = [&](std::string_view name) -> const wire::Value* {
    for (const auto& [n, v] : q.params)
      if (!HeaderLess{}(n, name) && !HeaderLess{}(name, n)) return &v;
    return nullptr;
  };

  // Company and branch parameters are checked and bound in one stored form.
  std::vector<std::pair<std::string, wire::Value>> normal;
  for (const auto& cp : nq->companies)
    if (const wire::Value* v = find(cp.param))
      if (auto code = codeOf(*v); code && v->type() != wire::Type::Null)
        normal.emplace_back(cp.param, wire::Value(normalKey(*code, cp.kind)));
  auto findNormal = [&](std::string_view name) -> const wire::Value* {
    for (const auto& [n, v] : normal)
      if (!HeaderLess{}(n, name) && !HeaderLess{}(name, n)) return &v;
    return find(name);
  };

  storage::Params params;
  params.reserve(sql.names.size());
  for (const auto& name : sql.names) {
    const wire::Value* v = findNormal(name);
    if (!v || (nq->emptyIsNull && v->type() == wire::Type::Text && v->text().empty()))
      params.emplace_back();
    else
      params.emplace_back(*v);
  }

  auto tx = db_.begin(storage::Mode::Read);
  try {
    *op = tokenHolder(tx, r);
  } catch (const TokenEnded&) {
    forgetToken(bearer(r));
    return unauthorized();
  }
  CompanyReads reads(tx, *op);
  for (const auto& cp : nq->companies) {
    const wire::Value* v = findNormal(cp.param);
    std::optional<std::string> code = v ? codeOf(*v) : std::optional<std::string>(std::string());
    if (auto refusal = checkCode(reads, *op, code, cp.kind, cp.optional, nq->name)) {
      spdlog::info("query {} by {}: refused: {}", nq->name, op->code, refusal->text);
      return faultResponse(refusal->status, refusal->text);
    }
  }
  wire::Packet packet = storage::toPacket(tx.query(sql.sql, params), nq->columns);
  tx.rollback();
  std::string body = wire::encodePacket(packet);
  spdlog::info("query {} by {}: {} rows ({:.1f} ms)", nq->name, op->code, packet.rows.size(),
               msSince(t0));
  return json(200, std::move(body));
}

}  // namespace server::app
