/*
 * Puts yes or no questions to the server, each a remote call by name over the host connection with
 * its arguments in a fixed order.
 */
#include "framework/dbgeral.hpp"

#include "framework/consiste.hpp"
#include "framework/query.hpp"

namespace framework {

remote::Connection& Dbgeral::Conexao() {
  return HostConnection();
}

bool Dbgeral::AcessoOperEmpresa(const std::string& operador, const std::string& empresa) {
  auto r = Conexao().call("AcessoOperEmpresa", {operador, empresa});
  // A fault ends the event inside CheckResultServ, so a failed call is never read as false.
  return Consiste::CheckResultServ(std::move(r)).value().boolean();
}

bool Dbgeral::DtProcBloq(const std::string& modulo, const std::string& operador, wire::Date data,
                         const wire::Packet& parametros) {
  auto r = Conexao().call("DtProcBloq", {modulo, operador, wire::Value(data), parametros});
  return Consiste::CheckResultServ(std::move(r)).value().boolean();
}

}  // namespace framework
