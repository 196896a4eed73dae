/*
 * Puts a whole client in front of an in-process server and intercepts the traffic between them.
 * The constructor logs the operator in, publishes the process-wide login context and installs a
 * transport factory whose requests all end in handle(). There each call is recorded, then answered
 * from the test's queued replies or passed to the server, whose answer may be dropped or emptied
 * on the way back. The destructor undoes the process-wide state, so sessions should follow one
 * another and not overlap.
 */
#include "tests/support/client_session.hpp"

#include "framework/query.hpp"
#include "framework/quivora.hpp"
#include "wire/codec.hpp"

namespace testsupport {

ClientSession::ClientSession(const SessionOptions& options)
    : server(options.dialect, options.setup, options.methods) {
  framework::LoginContext login;
  login.operador = options.operador;
  login.nomeOperador = "Operador de demonstração";
  login.filiProc = "0001";
  login.datasProc = {{"0001", options.dataProc}};
  login.webUrl = "localhost";
  login.webPort = 1;
  // Logging in throws if the server refuses the operator, and that happens before SetLogin, so the
  // shared login context is not touched.
  login.token = server.token(options.operador);
  framework::Quivora::SetLogin(login);

  dialogs_ = std::make_unique<framework::dialogs::ServiceScope>(ui);
  transport_ = std::make_unique<framework::remote::TransportFactoryScope>(
      [this](const std::string&, int) -> std::shared_ptr<framework::remote::Transport> {
        return framework::remote::makeInProcessTransport(
            [this](const framework::remote::HttpRequest& r) { return handle(r); });
      });
}

ClientSession::~ClientSession() {
  // The host's connection is process-wide: drop the transport that reaches this session, so
  // that nothing after it calls into a destroyed server.
  framework::HostConnection().Disconnect();
  framework::Quivora::ClearLogin();
}

void ClientSession::replyNext(const std::string& method, wire::Reply reply) {
  replies_[method].push_back(std::move(reply));
}

void ClientSession::failNext(const std::string& method, const std::string& fault, int times) {
  auto& queue = replies_[method];
  // With times = 0 this only cancels the replies already queued.
  queue.clear();
  for (int i = 0; i < times; ++i) {
    wire::Reply reply;
    reply.fault = fault;
    queue.push_back(std::move(reply));
  }
}

int ClientSession::calls(const std::string& method) const {
  auto it = calls_.find(method);
  return it == calls_.end() ? 0 : it->second;
}

const std::vector<wire::Node>& ClientSession::lastArgs(const std::string& method) const {
  static const std::vector<wire::Node> none;
  auto it = lastArgs_.find(method);
  return it == lastArgs_.end() ? none : it->second;
}

framework::remote::HttpResponse ClientSession::handle(
    const framework::remote::HttpRequest& request) {
  if (request.path == "/rpc") {
    wire::Call call = wire::decodeCall(request.body);
    // Recorded before the queue is looked at, so calls answered by the test count too: after
    // failNext(m, f, 2), three calls give two faults and one server answer, and calls(m) is 3.
    ++calls_[call.method];
    lastArgs_[call.method] = call.args;
    if (auto it = replies_.find(call.method); it != replies_.end() && !it->second.empty()) {
      wire::Reply reply = std::move(it->second.front());
      it->second.pop_front();
      return {200, {{"Content-Type", "application/json"}}, wire::encodeReply(reply)};
    }
  }
  framework::remote::HttpResponse out = server.handle(request);
  if (request.path == "/rpc") {
    const std::string method = wire::decodeCall(request.body).method;
    // Erasing the mark makes the loss happen once. A call answered from the queue returned earlier
    // and leaves the mark for the next one that reaches the server.
    if (loseReplies_.erase(method))
      throw framework::remote::TransportError("Conexão perdida antes da resposta de " + method +
                                              ".");
  }
  // Unlike the marks above, these names stay for the whole session. Other statuses are left alone,
  // since their bodies are not packets.
  if (request.path == "/query" && out.status == 200 &&
      emptyQueries_.count(wire::decodeQuery(request.body).name)) {
    wire::Packet p = wire::decodePacket(out.body);
    p.rows.clear();
    out.body = wire::encodePacket(p);
  }
  return out;
}

}  // namespace testsupport
