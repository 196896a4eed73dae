/*
 * Turns a typed server address and an operator's credentials into the login context the program
 * works with. parseServer() checks the address text; logIn() then uses one connection for the
 * login, the branch check and, where the caller has no local source, the operator's name and the
 * processing date. Each later step needs the login before it, and the remote errors caught on the
 * way become a LoginError with a text for the operator. today() stands in when no processing date
 * is known.
 */
#include "desktop/host/session.hpp"

#include <strings.h>

#include <charconv>
#include <ctime>
#include <stdexcept>

#include "framework/consiste.hpp"
#include "framework/remote/connection.hpp"

namespace desktop {

std::optional<ServerAddress> parseServer(const std::string& full) {
  std::string text = full;
  bool tls = false;
  auto scheme = [&text](std::string_view p) {
    if (text.size() < p.size() || strncasecmp(text.data(), p.data(), p.size()) != 0) return false;
    text.erase(0, p.size());
    return true;
  };
  if (scheme("https://"))
    tls = true;
  else
    scheme("http://");
  if (text.ends_with('/')) text.pop_back();
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  ServerAddress a;
  a.host = text.substr(0, colon);
  if (a.host.front() == '[' && a.host.back() == ']') a.host = a.host.substr(1, a.host.size() - 2);
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  // The whole rest must be digits of a port: "80x" stops before the end, "-1" and "70000" fall
  // outside the range, and a number too large for an int sets ec.
  auto [p, ec] = std::from_chars(first, last, a.port);
  if (ec != std::errc() || p != last || a.port < 1 || a.port > 65535) return std::nullopt;
  for (char c : a.host)
    if (c == ' ' || c == '/' || c == '\\' || c == '@') return std::nullopt;
  a.tls = tls;
  return a;
}

wire::Date today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return wire::Date::fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

framework::LoginContext logIn(const LoginRequest& request, const OperatorDetails& details) {
  namespace remote = framework::remote;
  if (request.operador.empty()) throw LoginError("Informe o operador.");
  if (request.senha.empty()) throw LoginError("Informe a senha.");
  // The adjusted code is compared as text with CDFILIAL below and is the key of datasProc, so the
  // typed form must not be used after this point.
  std::string filial = framework::Consiste::Ajusta(request.filial, 4);
  if (filial.empty()) throw LoginError("Informe a filial de processamento.");

  remote::Connection net;
  net.Host = request.server.connectionHost();
  net.Port = request.server.port;
  std::string token;
  try {
    net.Connect();
    token = net.Login(request.operador, request.senha);
  } catch (const remote::AuthError& e) {
    // "Operador ou senha inválidos.", or on a new installation the command that creates the
    // first operator.
    throw LoginError(e.what());
  } catch (const remote::CertificateError& e) {
    throw LoginError(e.what());
  } catch (const remote::TransportError&) {
    throw LoginError("Não foi possível conectar ao servidor " + request.server.text() + ".");
  } catch (const remote::RemoteError& e) {
    throw LoginError(e.what());
  }

  // The branch list is reference data every operator may read.
  bool found = false;
  try {
    auto reply = net.queryReply("PAG16010.qryFilial", {});
    if (reply.fault) throw LoginError(*reply.fault);
    const wire::Packet& rows = reply.result.packet();
    int col = -1;
    // The column is found by name, not by position. If the answer lacks it, col stays -1 and the
    // branch counts as not registered.
    for (std::size_t i = 0; i < rows.fields.size(); ++i)
      if (rows.fields[i].name == "CDFILIAL") col = static_cast<int>(i);
    for (const auto& row : rows.rows)
      if (col >= 0 && row.at(static_cast<std::size_t>(col)).text().str() == filial) found = true;
  } catch (const remote::TransportError&) {
    throw LoginError("Não foi possível conectar ao servidor " + request.server.text() + ".");
  } catch (const remote::RemoteError& e) {
    throw LoginError(e.what());
  }
  if (!found) throw LoginError("Filial de processamento não cadastrada: " + filial + ".");

  framework::LoginContext ctx;
  ctx.operador = request.operador;
  ctx.nomeOperador = details.name ? details.name(request.operador) : request.operador;
  ctx.filiProc = filial;
  wire::Date date = details.processingDate ? details.processingDate(filial) : wire::Date();
  // One call serves both values, but each is taken only when its own callback is missing. A null
  // name leaves the operator's code in place; an answer that is too short or of another type ends
  // in the catches below.
  if (!details.name || !details.processingDate) {
    // A shared server: the operator's name and the branch's processing date come from it, so
    // that new contracts and the overdue lights use the branch's date, not this machine's.
    try {
      auto reply = net.call("GetDadosLogin", {wire::Value(filial)});
      if (reply.fault) throw LoginError(*reply.fault);
      const auto& info = reply.result.array();
      if (!details.name && !info.at(0).value().isNull())
        ctx.nomeOperador = std::string(info.at(0).value().text());
      if (!details.processingDate) date = info.at(1).value().date();
    } catch (const remote::TransportError&) {
      throw LoginError("Não foi possível conectar ao servidor " + request.server.text() + ".");
    } catch (const remote::RemoteError& e) {
      throw LoginError(e.what());
    } catch (const wire::TypeError&) {
      throw LoginError("Resposta inesperada do servidor ao ler os dados do operador.");
    } catch (const std::out_of_range&) {
      throw LoginError("Resposta inesperada do servidor ao ler os dados do operador.");
    }
  }
  // An empty date from either source falls back to the machine's.
  ctx.datasProc[filial] = date.empty() ? today() : date;
  ctx.webUrl = request.server.connectionHost();
  ctx.webPort = request.server.port;
  ctx.token = token;
  return ctx;
}

}  // namespace desktop
