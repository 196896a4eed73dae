#pragma once
// The named connection to the application server's module, as a screen holds it
// (netEmprestimoLeas). Calls are synchronous and by name; arguments passed by reference are
// written back from the reply, all of them or none.
//
//   framework::remote::Connection net("pag16000.rdmEmprestimo");
//   net.Connect();                                   // host, port and token from Quivora
//   auto r = net.call("GetParcelas", {byRef(filial), byRef(lancto), byRef(conta)});
//   auto pkt = Consiste::CheckResultServ(std::move(r)).packet();
//
// Methods whose names start with Set, Gera or Upd write: each call carries a fresh
// Idempotency-Key, and the same key when the call is sent again after the connection dropped,
// so the server runs it once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/remote/transport.hpp"
#include "wire/call.hpp"
#include "wire/frame.hpp"
#include "wire/reply_decoder.hpp"

namespace framework::remote {

class FrameStream;

// One argument of a call: a value, or a variable of the caller that the reply may rewrite.
class Arg {
 public:
  Arg(wire::Node value) : value_(std::move(value)) {}
  // Anything a node is made of; never another Arg, which the copy and move constructors take.
  template <class T, std::enable_if_t<std::is_constructible_v<wire::Node, T> &&
                                          !std::is_same_v<std::remove_cvref_t<T>, Arg>,
                                      int> = 0>
  Arg(T&& v) : value_(wire::Node(std::forward<T>(v))) {}

  static Arg ref(std::string& var);
  static Arg ref(double& var);
  static Arg ref(std::int64_t& var);
  static Arg ref(bool& var);
  static Arg ref(wire::Date& var);
  static Arg ref(wire::Value& var);
  static Arg ref(wire::Node& var);

  // Checks the returned node and gives the assignment to run once every argument passed.
  using Assign = std::function<void()>;
  using Convert = std::function<Assign(const wire::Node&)>;  // throws wire::TypeError

  const wire::Node& value() const { return value_; }
  bool byRef() const { return static_cast<bool>(convert_); }

 private:
  friend class Connection;
  wire::Node value_;
  Convert convert_;
};

template <class T>
Arg byRef(T& var) {
  return Arg::ref(var);
}

// PAG_WIRE_FORM=msgpack in the environment: every connection asks for binary replies (the
// whole client suite runs on either form with it).
bool binaryRepliesByDefault();
// True unless PAG_WIRE_FORM=json: the calls whose answers may be large ask for binary replies.
bool largeRepliesBinaryByDefault();

// What a call expects back: a large answer (the contract list of a company, tens of megabytes
// of JSON) is asked for in the binary form, which is a third of the size and quicker both to
// write and to read; other answers stay JSON, which tools and logs read.
enum class Answer { Small, Large };

// A reply body in the form its Content-Type names (JSON when it names none), through the
// decoder that keeps its parsers' memory for the next reply.
wire::Reply decodeReplyBody(const HttpResponse& response, wire::ReplyDecoder& decoder);

// True for the methods that change stored data (the server runs them once per key).
bool isWriteMethod(std::string_view method);

class Connection {
 public:
  explicit Connection(std::string module = "pag16000.rdmEmprestimo");
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::string ModuleName;
  // Replies of /rpc asked for in the binary form (wire/binary.hpp) instead of JSON: smaller and
  // quicker for large answers. Off unless PAG_WIRE_FORM=msgpack is set in the environment.
  bool BinaryReplies = binaryRepliesByDefault();
  // Replies of the calls made with Answer::Large asked for in the binary form. On unless
  // PAG_WIRE_FORM=json is set.
  bool BinaryLargeReplies = largeRepliesBinaryByDefault();
  std::string Host;  // taken from Quivora::WebURL on Connect when empty
  int Port = 0;      // taken from Quivora::WebPort on Connect when 0

  // Opens the transport (through the installed factory, HTTP by default) and takes the
  // session token from Quivora when none was set. Connecting again reconnects.
  void Connect();
  void Disconnect();
  bool Connected() const { return transport_ != nullptr; }
  // Uses this transport instead of the factory's (tests, the embedded server).
  void UseTransport(std::shared_ptr<Transport> transport);

  // POST /login: the session token, also kept for later calls. A refused login is AuthError.
  std::string Login(std::string_view operador, std::string_view senha);
  void SetToken(std::string token) {
    token_ = std::move(token);
    explicitToken_ = true;
  }

  // POST /rpc. An application failure comes back as the reply's fault (for CheckResultServ);
  // transport failures, 401 and malformed replies throw their RemoteError kinds. By-reference
  // variables are written only when the whole reply decoded and every value fits its variable.
  wire::Reply call(std::string_view method, const std::vector<Arg>& args,
                   Answer answer = Answer::Small);

  // A large answer taken in frames (wire/frame.hpp) as they arrive: `land` gets the head, each
  // frame, the first page's mark as they are read, while the server still reads the rest. The
  // reply gives the by-reference values and the fault, its result null. A server that answers
  // otherwise (a refusal, JSON when BinaryLargeReplies is off) gives its whole reply instead,
  // and nothing is landed. An exception from `land` stops the answer (the server stops reading)
  // and is thrown from here.
  wire::Reply callFrames(std::string_view method, const std::vector<Arg>& args,
                         const wire::FrameReader::Handler& land);
  // The same answer as a stream (framework/remote/frame_stream.hpp) that goes on landing
  // after this returns: with a StreamHost installed, it returns once the first page has landed
  // (firstPage) or at once, the rest landing from the host's event loop; without one, once the
  // whole answer has landed. The arguments' variables must outlive the stream; the connection
  // cancels the streams it opened when it goes.
  std::shared_ptr<FrameStream> openFrames(std::string_view method, const std::vector<Arg>& args,
                                          const wire::FrameReader::Handler& land,
                                          bool firstPage = true);

  // POST /query of a named read-only query: the rows, or a fault the server answered with.
  wire::Reply queryReply(std::string_view name, const std::map<std::string, wire::Value>& params);

  // The rows of a named query; a fault is shown and ends the event, as CheckResultServ does.
  wire::Packet query(std::string_view name, const std::map<std::string, wire::Value>& params);

  // Number of requests sent, retries included (for tests and diagnostics).
  int requestsSent() const { return requestsSent_; }

  // A request answered 503 did not run: it is sent again as it stands (a write with its same
  // idempotency key) after the wait the server asks for (Retry-After), jittered, while the
  // waits fit in the budget; what still comes back 503 is BusyError. A wait longer than
  // `longest` (a full disk asks for 30 s) is not sat through: the operator hears it at once.
  struct BusyRetries {
    int attempts = 4;
    std::chrono::milliseconds budget{std::chrono::seconds(6)};
    std::chrono::milliseconds longest{std::chrono::seconds(3)};
  } Busy;

  // What the connection keeps from one call to the next: the answer's receive buffer (as large
  // as the largest answer so far) and the decoder with its parsers (see wire/reply_decoder.hpp).
  // Given back when the connection is disconnected or destroyed.
  struct Kept {
    HttpResponse response;
    wire::ReplyDecoder decoder;
  };
  const Kept* kept() const { return kept_.get(); }

 private:
  class Lease;
  friend class FrameStream;
  // What an answer in frames gives at its end (see callFrames).
  wire::Reply endFrames(const HttpResponse& r, bool ended, bool received, wire::Reply tail,
                        const std::vector<Arg>& args, const std::string& where);
  // A stream it opened is still arriving: calls go through the side transport meanwhile.
  bool streaming() const;
  void send(const HttpRequest& request, HttpResponse& response);
  Transport& transport();
  Transport& sideTransport();
  HeaderList authHeaders() const;
  void check401(const HttpResponse& response) const;
  // After a 503: true when the request is to be sent again (having waited), as `tries` allow.
  struct BusyState {
    int sent = 0;
    std::chrono::milliseconds waited{0};
  };
  static bool waitWhenBusy(const BusyRetries& policy, Transport& t, const HttpResponse& response,
                           BusyState& tries);
  void checkBusy(const HttpResponse& response) const;
  void assignByRef(const wire::Reply& reply, const std::vector<Arg>& args,
                   const std::string& where) const;

  std::shared_ptr<Transport> transport_;
  // While a large answer streams in, calls made by what lands it go through a transport of
  // their own: the streaming one is busy with its answer.
  std::shared_ptr<Transport> side_;
  std::vector<std::weak_ptr<FrameStream>> streams_;
  bool ownHttp_ = false;
  bool fromFactory_ = false;
  unsigned factoryGeneration_ = 0;
  std::string token_;
  bool explicitToken_ = false;
  int requestsSent_ = 0;
  // Taken by the call under way; a call made while it waits (an event handled meanwhile) gets
  // memory of its own.
  std::unique_ptr<Kept> kept_;
};

// How Connect() makes its transport. Tests and the embedded server install one for the whole
// process (every screen's connection then reaches the same handler); nullptr goes back to HTTP.
using TransportFactory =
    std::function<std::shared_ptr<Transport>(const std::string& host, int port)>;
void SetTransportFactory(TransportFactory factory);

class TransportFactoryScope {
 public:
  explicit TransportFactoryScope(TransportFactory factory);
  ~TransportFactoryScope();
  TransportFactoryScope(const TransportFactoryScope&) = delete;
  TransportFactoryScope& operator=(const TransportFactoryScope&) = delete;

 private:
  TransportFactory previous_;
};

// A fresh random key (128 bits, as hex in the UUID layout).
std::string newIdempotencyKey();

// The desktop installation's own identifier, sent with every login as X-Installation-Id: the
// server remembers the installations an operator logged in from, and a correct password from
// one of them is held back only by failures from that installation, never by guessing from
// its address (shared, or changed since) or from elsewhere. The host sets it once for the
// process; empty: none is sent.
void SetInstallationId(std::string id);
const std::string& InstallationId();
// 16 to 100 letters, digits, '-' or '_': what the server takes as an installation.
bool validInstallationId(std::string_view id);

}  // namespace framework::remote
