/*
 * Turns a call by name into an HTTP POST and its answer into values, a fault or an exception. call
 * and queryReply encode the request, send it, rule out 401 and 503 and decode the body; call then
 * writes the by-reference arguments as its last step. send picks the transport, resends once after
 * a drop and waits out 503s. transport() connects on demand and Connect may take the session
 * token, so the headers are built after it. Answers in frames go through openFrames and finish in
 * endFrames, and calls made meanwhile use a side transport.
 */
#include "framework/remote/connection.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "framework/consiste.hpp"
#include "framework/quivora.hpp"
#include "framework/remote/frame_stream.hpp"
#include "wire/binary.hpp"
#include "wire/codec.hpp"
#include "wire/frame.hpp"

namespace framework::remote {

namespace {

// Built on first use, so a factory can be installed even while other files' globals are being
// initialized. An empty function means HTTP.
TransportFactory& factory() {
  static TransportFactory f;
  return f;
}

// Bumped whenever the factory changes, so that a long-lived connection made through an older
// factory reconnects through the new one instead of keeping a transport that may be gone.
unsigned factoryGeneration = 1;

// Has no closing period: the code that throws appends the method or query and the cause.
const char kMalformed[] = "Resposta inválida do servidor de aplicação";

// Cuts to 300 bytes first and trims afterwards, so the result never exceeds 300 bytes. A body of
// only spaces and line ends gives an empty string, which callers take as no detail.
std::string plainBody(const HttpResponse& r) {
  std::string s = r.body.substr(0, 300);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Splits writing back into two stages: the outer function converts the node and may throw, the
// inner one only stores the finished value. The variable is captured by reference, so it must
// outlive the Arg and any stream holding a copy of it.
template <class T>
Arg::Convert assignTo(T& var, std::function<T(const wire::Node&)> get) {
  return [&var, get = std::move(get)](const wire::Node& n) -> std::function<void()> {
    T v = get(n);
    // mutable because v is moved out, so an assignment is good for one run.
    return [&var, v = std::move(v)]() mutable { var = std::move(v); };
  };
}

}  // namespace

// The value to send is taken here, when the argument is built; later changes to the variable do
// not reach the request. A null coming back becomes the empty string.
Arg Arg::ref(std::string& var) {
  Arg a{wire::Node(wire::Value(var))};
  a.convert_ = assignTo<std::string>(var, [](const wire::Node& n) {
    const auto& v = n.value();
    return v.isNull() ? std::string() : v.text();
  });
  return a;
}

Arg Arg::ref(double& var) {
  Arg a{wire::Node(wire::Value(var))};
  a.convert_ = assignTo<double>(var, [](const wire::Node& n) {
    const auto& v = n.value();
    // A whole number may come back typed as Integer, so 5 is accepted and stored as 5.0. Null
    // becomes 0.
    if (v.type() == wire::Type::Integer) return static_cast<double>(v.integer());
    return v.isNull() ? 0.0 : v.number();
  });
  return a;
}

Arg Arg::ref(std::int64_t& var) {
  Arg a{wire::Node(wire::Value(var))};
  a.convert_ = assignTo<std::int64_t>(var, [](const wire::Node& n) {
    const auto& v = n.value();
    return v.isNull() ? std::int64_t{0} : v.integer();
  });
  return a;
}

Arg Arg::ref(bool& var) {
  Arg a{wire::Node(wire::Value(var))};
  a.convert_ = assignTo<bool>(var, [](const wire::Node& n) { return n.value().boolean(); });
  return a;
}

Arg Arg::ref(wire::Date& var) {
  // An empty date goes out as a default node instead of a date value, and a null coming back turns
  // into the empty date again.
  Arg a{var.empty() ? wire::Node() : wire::Node(wire::Value(var))};
  a.convert_ = assignTo<wire::Date>(var, [](const wire::Node& n) {
    const auto& v = n.value();
    return v.isNull() ? wire::Date() : v.date();
  });
  return a;
}

Arg Arg::ref(wire::Value& var) {
  Arg a{wire::Node(var)};
  a.convert_ = assignTo<wire::Value>(var, [](const wire::Node& n) { return n.value(); });
  return a;
}

// Takes the returned node whole, whatever its kind, so this conversion has no type to refuse.
Arg Arg::ref(wire::Node& var) {
  Arg a{var};
  a.convert_ = assignTo<wire::Node>(var, [](const wire::Node& n) { return n; });
  return a;
}

// Decides which calls carry an idempotency key. The test is on case-sensitive prefixes, so "Upd"
// also covers names starting with "Update"; a writing method named otherwise must be listed here
// by its full name, or a resend after a drop could run it twice.
bool isWriteMethod(std::string_view m) {
  // GetPrxNFPag takes the next document number: sent again without its key, it would take
  // another one.
  return m.starts_with("Set") || m.starts_with("Gera") || m.starts_with("Upd") ||
         m == "GetPrxNFPag";
}

std::string newIdempotencyKey() {
  static thread_local std::random_device rd;
  unsigned char b[16];
  for (int i = 0; i < 16; i += 4) {
    // One draw fills four bytes, lowest first: 0x11223344 gives 44 33 22 11.
    unsigned r = rd();
    for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(r >> (8 * k));
  }
  // These two lines overwrite six random bits with the fixed UUID marks: 0xAB in byte 6 becomes
  // 0x4B, and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant
  // 32 hex digits, 4 dashes and the terminating zero.
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

namespace {
std::string& installationSlot() {
  static std::string id;
  return id;
}
}  // namespace

// Stores the id as given; the test of its form is separate, in validInstallationId.
void SetInstallationId(std::string id) {
  installationSlot() = std::move(id);
}

const std::string& InstallationId() {
  return installationSlot();
}

bool validInstallationId(std::string_view id) {
  if (id.size() < 16 || id.size() > 100) return false;
  // The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F can be.
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Nothing reconnects here. A connection whose transport came from a factory notices the new
// generation at its next transport() call; one using HTTP or a transport given by hand keeps what
// it has.
void SetTransportFactory(TransportFactory f) {
  factory() = std::move(f);
  ++factoryGeneration;
}

// The old factory is copied before the body replaces it. Scopes must end in the reverse order of
// their making, or an older factory would be put back over a newer one.
TransportFactoryScope::TransportFactoryScope(TransportFactory f) : previous_(factory()) {
  factory() = std::move(f);
  ++factoryGeneration;
}
TransportFactoryScope::~TransportFactoryScope() {
  factory() = std::move(previous_);
  ++factoryGeneration;
}

Connection::Connection(std::string module) : ModuleName(std::move(module)) {}
Connection::~Connection() {
  // A stream still arriving writes into this connection's variables when it ends.
  for (const auto& w : streams_)
    if (auto s = w.lock()) s->cancel();
}

// Host and Port are filled only while unset, so the values from the first Connect stay for later
// ones. The token is read again from Quivora at each Connect, unless Login or SetToken gave this
// connection its own.
void Connection::Connect() {
  if (Host.empty()) Host = Quivora::WebURL();
  if (Port == 0) Port = Quivora::WebPort();
  if (!explicitToken_) token_ = Quivora::Token();
  fromFactory_ = false;
  ownHttp_ = false;
  // The side transport belongs to the connection being replaced; sideTransport makes another when
  // needed.
  side_.reset();
  factoryGeneration_ = factoryGeneration;
  // The factory comes before the address check, so an in-process server needs neither host nor
  // port.
  if (factory()) {
    transport_ = factory()(Host, Port);
    fromFactory_ = true;
    if (!transport_) throw TransportError("Não foi possível abrir a conexão com o servidor.");
    return;
  }
  if (Host.empty() || Port <= 0)
    throw TransportError("Endereço do servidor de aplicação não informado.");
  transport_ = makeHttpTransport(Host, Port);
  ownHttp_ = true;
}

// Host, Port and the token stay, so the next call simply connects again through transport().
void Connection::Disconnect() {
  transport_.reset();
  side_.reset();
  // What was kept for the next call (a call under way holds its own and puts it back).
  kept_.reset();
}

void Connection::UseTransport(std::shared_ptr<Transport> t) {
  // A transport given by hand stays until it is replaced by hand or by Connect().
  transport_ = std::move(t);
  // With fromFactory_ off, transport() ignores later factory changes; with ownHttp_ off as well,
  // sideTransport shares this transport instead of opening another.
  fromFactory_ = false;
  ownHttp_ = false;
  side_.reset();
}

Transport& Connection::sideTransport() {
  // Must come before the test of side_: it may reconnect, which drops the side transport, and it
  // makes sure transport_ exists for the last branch below.
  transport();
  if (!side_) {
    if (fromFactory_ && factory())
      side_ = factory()(Host, Port);
    else if (ownHttp_)
      side_ = makeHttpTransport(Host, Port);
    else
      side_ = transport_;  // a transport given by hand answers in the same thread
    if (!side_) throw TransportError("Não foi possível abrir a conexão com o servidor.");
  }
  return *side_;
}

// Connects when there is no transport yet, or when a factory made the present one and the factory
// has changed since. The generation is compared for factory transports alone.
Transport& Connection::transport() {
  if (!transport_ || (fromFactory_ && factoryGeneration_ != factoryGeneration)) Connect();
  return *transport_;
}

HeaderList Connection::authHeaders() const {
  HeaderList h;
  if (!token_.empty()) h.emplace_back("Authorization", "Bearer " + token_);
  return h;
}

// The kept memory for one call, given back to the connection on every path out.
class Connection::Lease {
 public:
  // Taking the memory leaves the slot null, so a call made while this one waits finds nothing
  // there and allocates its own Kept instead of overwriting the answer being received.
  explicit Lease(std::unique_ptr<Kept>& slot)
      : slot_(slot), kept_(slot ? std::move(slot) : std::make_unique<Kept>()) {}
  // With nested calls the inner one fills the slot first and the outer one then replaces it, so
  // one Kept remains.
  ~Lease() { slot_ = std::move(kept_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  HttpResponse& response() { return kept_->response; }
  wire::ReplyDecoder& decoder() { return kept_->decoder; }

 private:
  std::unique_ptr<Kept>& slot_;
  std::unique_ptr<Kept> kept_;
};

namespace {

// The wait a 503 asks for (Retry-After, in seconds); when it names none, half a second doubling
// with each try.
std::chrono::milliseconds askedWait(const HttpResponse& r, int tries) {
  if (const std::string* after = r.header("Retry-After")) {
    int seconds = -1;
    const char* end = after->data() + after->size();
    const auto [p, ec] = std::from_chars(after->data(), end, seconds);
    // The whole header must be a non-negative number: "2" gives two seconds, while "2.5", a date
    // or a number too large for int falls through to the default wait.
    if (ec == std::errc() && p == end && seconds >= 0) return std::chrono::seconds(seconds);
  }
  // Tries 0, 1, 2 and 3 give 500 ms, 1 s, 2 s and 4 s; from the fourth on it stays at 8 s, which
  // also keeps the shift small.
  return std::chrono::milliseconds(500) * (1 << std::min(tries, 4));
}

// Somewhere between half and one and a half times the wait, so that the clients turned away at
// one moment do not all come back at the same moment.
std::chrono::milliseconds jittered(std::chrono::milliseconds wait) {
  static thread_local std::mt19937 random{std::random_device{}()};
  // At least 1, because "Retry-After: 0" would otherwise make the modulo below divide by zero.
  const auto ms = static_cast<std::uint32_t>(std::max<std::int64_t>(wait.count(), 1));
  // For 1000 ms this gives 500 to 1499 ms.
  return std::chrono::milliseconds(ms / 2 + random() % ms);
}

}  // namespace

// Decides on and sits through one wait. With the default policy and no Retry-After, the waits are
// based on 0.5, 1 and 2 s; the next would be 4 s, above longest, so it stops after three resends
// although four are allowed.
bool Connection::waitWhenBusy(const BusyRetries& policy, Transport& t, const HttpResponse& r,
                              BusyState& tries) {
  if (r.status != 503 || tries.sent >= policy.attempts) return false;
  const auto asked = askedWait(r, tries.sent);
  if (asked > policy.longest) return false;
  const auto wait = std::min(jittered(asked), policy.budget - tries.waited);
  // Jitter never goes below half, so this holds only when the budget cut the wait short. With 5 of
  // 6 s used and 3 s asked, the remaining 1 s is under 1.5 s, and it gives up instead of asking
  // again too early.
  if (wait < asked / 2) return false;
  ++tries.sent;
  tries.waited += wait;
  t.pause(wait);
  return true;
}

void Connection::checkBusy(const HttpResponse& r) const {
  if (r.status != 503) return;
  std::string text = plainBody(r);
  bool plainLine = !text.empty();
  // unsigned char keeps accented UTF-8 bytes above 0x7F from counting as negative and so as
  // control characters. A line break inside the text does count, and the fixed message is used.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) plainLine = false;
  throw BusyError(
      plainLine ? text : "O servidor de aplicação está ocupado; tente novamente em instantes.");
}

// Returns with whatever status the server gave. A 503 that outlasted the retries is still in
// response, so callers must run checkBusy. The request is never changed between tries, which is
// what keeps its idempotency key the same.
void Connection::send(const HttpRequest& request, HttpResponse& response) {
  Transport& t = streaming() ? sideTransport() : transport();
  BusyState busy;
  bool retriedDrop = false;
  for (;;) {
    try {
      // Counted before posting, so a try that fails in the transport counts too.
      ++requestsSent_;
      t.post(request, response);
    } catch (const TransportError&) {
      // A kept-alive connection the server closed shows up on the next request: send once
      // more, with the same idempotency key, before giving up.
      if (retriedDrop) throw;
      // One resend for the whole send, not one per 503: a second drop is thrown even if busy waits
      // came between.
      retriedDrop = true;
      continue;
    }
    if (waitWhenBusy(Busy, t, response, busy)) continue;
    return;
  }
}

void Connection::check401(const HttpResponse& r) const {
  if (r.status == 401)
    throw AuthError(
        "Sessão não autenticada ou expirada no servidor de aplicação. "
        "Entre novamente no sistema.");
}

// The token is stored only after the answer passed every check, so a failed login leaves the
// previous one in place. It is kept in this connection and returned; Quivora is not updated here.
std::string Connection::Login(std::string_view operador, std::string_view senha) {
  nlohmann::json body = {{"operator", operador}, {"password", senha}};
  HttpRequest req{"/login", {{"Content-Type", "application/json"}}, body.dump()};
  if (!InstallationId().empty()) req.headers.emplace_back("X-Installation-Id", InstallationId());
  HttpResponse r;
  send(req, r);
  // The server's own text says why (a wrong password, too many tries and how long to wait, or
  // a new installation without any operator yet and the command that creates one); a short
  // plain line of it is shown.
  if (r.status == 401 || r.status == 403 || r.status == 429) {
    std::string text = r.body;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // A text over 300 bytes is dropped for the fixed message, not cut as plainBody does.
    bool plainLine = !text.empty() && text.size() <= 300;
    for (unsigned char c : text)
      if (c < 0x20 || c == 0x7f) plainLine = false;
    if (plainLine) throw AuthError(text);
    throw AuthError(r.status == 429 ? "Muitas tentativas de entrada; tente novamente mais tarde."
                                    : "Operador ou senha inválidos.");
  }
  checkBusy(r);
  if (r.status != 200)
    throw ProtocolError(std::string(kMalformed) + " ao entrar no sistema (HTTP " +
                        std::to_string(r.status) + ").");
  // The false argument turns parse exceptions off; bad JSON comes back as a discarded value,
  // tested first below.
  auto j = nlohmann::json::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("token") || !j["token"].is_string() ||
      j["token"].get<std::string>().empty())
    throw ProtocolError(std::string(kMalformed) + " ao entrar no sistema.");
  token_ = j["token"].get<std::string>();
  // Keeps a later Connect from replacing this token with Quivora's.
  explicitToken_ = true;
  return token_;
}

namespace {
// PAG_WIRE_FORM, read once: "msgpack", "json" or nothing.
std::string_view wireFormSetting() {
  static const std::string form = [] {
    const char* v = std::getenv("PAG_WIRE_FORM");
    return std::string(v ? v : "");
  }();
  return form;
}
}  // namespace

bool binaryRepliesByDefault() {
  return wireFormSetting() == "msgpack";
}

// With the variable unset, large answers are binary and small ones JSON; "msgpack" makes both
// binary and "json" makes both JSON.
bool largeRepliesBinaryByDefault() {
  return wireFormSetting() != "json";
}

// Searches inside the header, so a type followed by parameters still matches. A missing or unknown
// type is read as JSON. The frames branch does not use the decoder's kept memory.
wire::Reply decodeReplyBody(const HttpResponse& response, wire::ReplyDecoder& decoder) {
  const std::string* type = response.header("Content-Type");
  if (type && type->find(wire::kBinaryContentType) != std::string::npos)
    return decoder.decodeBinary(response.body);
  if (type && type->find(wire::kFramesContentType) != std::string::npos)
    return wire::decodeReplyFrames(response.body);
  return decoder.decodeJson(response.body);
}

wire::Reply Connection::call(std::string_view method, const std::vector<Arg>& args, Answer answer) {
  wire::Call c;
  c.module = ModuleName;
  c.method = std::string(method);
  c.args.reserve(args.size());
  for (const auto& a : args) c.args.push_back(a.value());

  transport();  // connecting takes the session token, which the headers below carry
  HttpRequest req{"/rpc", authHeaders(), wire::encodeCall(c)};
  req.headers.emplace_back("Content-Type", "application/json");
  // A large answer comes in frames (wire/frame.hpp), any other in the binary form then.
  if (answer == Answer::Large && BinaryLargeReplies)
    req.headers.emplace_back("Accept", std::string(wire::kFramesContentType) + ", " +
                                           std::string(wire::kBinaryContentType));
  else if (BinaryReplies)
    req.headers.emplace_back("Accept", std::string(wire::kBinaryContentType));
  // Made once per call, outside the resend loop in send, so a repeated request carries the same
  // key while a new call gets a new one.
  if (isWriteMethod(method)) req.headers.emplace_back("Idempotency-Key", newIdempotencyKey());

  // Must live until the body is decoded: r refers to memory the lease owns.
  Lease lease(kept_);
  HttpResponse& r = lease.response();
  send(req, r);
  check401(r);
  checkBusy(r);
  const std::string where = " (método " + std::string(method) + ")";
  // 200 answers a result or a fault; a refused company comes as 403 with a fault body.
  if (r.status != 200 && r.status != 403) {
    std::string detail = plainBody(r);
    throw ProtocolError(std::string(kMalformed) + where + ": HTTP " + std::to_string(r.status) +
                        (detail.empty() ? "" : " - " + detail) + ".");
  }
  wire::Reply reply;
  try {
    reply = decodeReplyBody(r, lease.decoder());
  } catch (const std::exception& e) {
    throw ProtocolError(std::string(kMalformed) + where + ": " + e.what());
  }
  // A refusal without a fault would otherwise look to the caller like a successful reply.
  if (r.status == 403 && !reply.fault)
    throw ProtocolError(std::string(kMalformed) + where + ": HTTP 403 sem mensagem.");
  // Runs for replies with a fault too, so variables returned beside a fault are written.
  assignByRef(reply, args, where);
  return reply;
}

wire::Reply Connection::callFrames(std::string_view method, const std::vector<Arg>& args,
                                   const wire::FrameReader::Handler& land) {
  // The plain call hands over the whole reply, and land is never called.
  if (!BinaryLargeReplies) return call(method, args, Answer::Large);
  auto stream = openFrames(method, args, land, false);
  stream->wait();
  if (auto e = stream->error()) std::rethrow_exception(e);
  return stream->reply();
}

// Builds the same request as call but gives it to a stream, which receives on its own thread when
// it runs in the background. The handlers of land are wrapped so that the stream records its
// progress before the caller's code runs.
std::shared_ptr<FrameStream> Connection::openFrames(std::string_view method,
                                                    const std::vector<Arg>& args,
                                                    const wire::FrameReader::Handler& land,
                                                    bool firstPage) {
  wire::Call c;
  c.module = ModuleName;
  c.method = std::string(method);
  c.args.reserve(args.size());
  for (const auto& a : args) c.args.push_back(a.value());
  transport();
  std::shared_ptr<FrameStream> s(new FrameStream());
  s->owner_ = this;
  s->args_ = args;
  s->where_ = " (método " + std::string(method) + ")";
  // The stream occupies the main transport; send sees this through streaming() and uses the side
  // one.
  s->transport_ = transport_;
  s->busy_ = Busy;
  s->request_ = HttpRequest{"/rpc", authHeaders(), wire::encodeCall(c)};
  s->request_.headers.emplace_back("Content-Type", "application/json");
  s->request_.headers.emplace_back("Accept", std::string(wire::kFramesContentType) + ", " +
                                                 std::string(wire::kBinaryContentType));
  s->prepare(CurrentStreamHost().post);
  wire::FrameReader::Handler handler = land;
  // A plain pointer, because the stream owns the reader that owns these handlers; a shared_ptr
  // here would form a cycle and keep the stream alive forever.
  FrameStream* raw = s.get();
  handler.head = [raw, head = land.head](const std::vector<std::vector<wire::FieldDef>>& p) {
    raw->framed_ = true;
    if (head) head(p);
  };
  handler.page = [raw, page = land.page] {
    raw->pageSeen_ = true;
    if (page) page();
  };
  // Replaces land.end, so an end handler set by the caller is not called; the final reply is read
  // from the stream.
  handler.end = [raw](wire::Reply r) {
    raw->reply_ = std::move(r);
    raw->tailSeen_ = true;
  };
  s->reader_ = std::make_unique<wire::FrameReader>(std::move(handler));
  // Drops streams already gone, so the list does not grow with each large answer.
  std::erase_if(streams_, [](const std::weak_ptr<FrameStream>& w) { return w.expired(); });
  // Registered before receiving starts, so a call made from a landing handler already finds the
  // stream in streaming().
  streams_.push_back(s);
  // This request does not pass through send, so it is counted here.
  ++requestsSent_;
  if (!s->background()) {
    // No host to land the rest later: the whole answer, here and now.
    s->receive();
    s->pump();
    return s;
  }
  s->thread_ = std::thread([raw] { raw->receive(); });
  if (firstPage) s->landUntil([raw] { return raw->pageSeen_; });
  return s;
}

// Ended streams do not count even while the caller still holds them, so calls return to the main
// transport.
bool Connection::streaming() const {
  for (const auto& w : streams_)
    if (auto s = w.lock(); s && !s->ended()) return true;
  return false;
}

// When received is false, the body is one whole reply and goes through the same checks as in call;
// otherwise tail carries the fault and the by-reference values.
wire::Reply Connection::endFrames(const HttpResponse& r, bool ended, bool received,
                                  wire::Reply tail, const std::vector<Arg>& args,
                                  const std::string& where) {
  check401(r);
  if (!received) {
    checkBusy(r);
    if (r.status != 200 && r.status != 403) {
      std::string detail = plainBody(r);
      throw ProtocolError(std::string(kMalformed) + where + ": HTTP " + std::to_string(r.status) +
                          (detail.empty() ? "" : " - " + detail) + ".");
    }
    wire::Reply whole;
    try {
      // A decoder of its own, leaving kept_ to the calls.
      wire::ReplyDecoder decoder;
      whole = decodeReplyBody(r, decoder);
    } catch (const std::exception& e) {
      throw ProtocolError(std::string(kMalformed) + where + ": " + e.what());
    }
    if (r.status == 403 && !whole.fault)
      throw ProtocolError(std::string(kMalformed) + where + ": HTTP 403 sem mensagem.");
    assignByRef(whole, args, where);
    return whole;
  }
  // Thrown before assignByRef, so an answer cut short leaves the by-reference variables untouched.
  if (!ended)
    throw TransportError("A conexão com o servidor caiu antes do fim da resposta" + where + ".");
  assignByRef(tail, args, where);
  return tail;
}

void Connection::assignByRef(const wire::Reply& reply, const std::vector<Arg>& args,
                             const std::string& where) const {
  // Check every returned variable before writing any, so a bad reply leaves them all as they were.
  std::vector<Arg::Assign> assigns;
  for (const auto& [index, node] : reply.byref) {
    // Indexes count from 0 and the message from 1: index 2 with two arguments is reported as
    // argument 3.
    if (index < 0 || static_cast<std::size_t>(index) >= args.size())
      throw ProtocolError(std::string(kMalformed) + where + ": argumento " +
                          std::to_string(index + 1) + " inexistente.");
    const Arg& a = args[static_cast<std::size_t>(index)];
    if (!a.byRef()) continue;  // a value argument has no variable to receive it
    try {
      assigns.push_back(a.convert_(node));
    } catch (const std::exception&) {
      throw ProtocolError(std::string(kMalformed) + where + ": argumento " +
                          std::to_string(index + 1) + " voltou com um tipo inesperado.");
    }
  }
  // Runs in reply order, so if an index appears twice the later value stays.
  for (auto& assign : assigns) assign();
}

// Sends no Accept header and no idempotency key: the answer is read as JSON, and a query changes
// nothing.
wire::Reply Connection::queryReply(std::string_view name,
                                   const std::map<std::string, wire::Value>& params) {
  wire::Query q;
  q.name = std::string(name);
  q.params = params;
  transport();  // connecting takes the session token, which the headers below carry
  HttpRequest req{"/query", authHeaders(), wire::encodeQuery(q)};
  req.headers.emplace_back("Content-Type", "application/json");
  Lease lease(kept_);
  HttpResponse& r = lease.response();
  send(req, r);
  check401(r);
  checkBusy(r);
  const std::string where = " (consulta " + std::string(name) + ")";
  wire::Reply reply;
  try {
    if (r.status == 200) {
      // A 200 body is a bare packet, not a reply, so it is wrapped as the result to give callers
      // the same shape as call.
      reply.result = wire::Node(lease.decoder().decodePacketJson(r.body));
      return reply;
    }
    if (r.status == 403) {
      reply = lease.decoder().decodeJson(r.body);
      // A 403 without a fault falls through to the error below.
      if (reply.fault) return reply;
    }
  } catch (const std::exception& e) {
    throw ProtocolError(std::string(kMalformed) + where + ": " + e.what());
  }
  std::string detail = plainBody(r);
  throw ProtocolError(std::string(kMalformed) + where + ": HTTP " + std::to_string(r.status) +
                      (detail.empty() ? "" : " - " + detail) + ".");
}

wire::Packet Connection::query(std::string_view name,
                               const std::map<std::string, wire::Value>& params) {
  // Taking the packet below relies on this not returning for a fault, which carries no rows.
  wire::Node rows = Consiste::CheckResultServ(queryReply(name, params));
  return std::move(rows.packet());
}

}  // namespace framework::remote
