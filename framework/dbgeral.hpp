#pragma once
// The host's general checks of an operator, answered by the application server from its own
// tables (operators and their companies, processing-date blocks).

#include <string>

#include "framework/remote/connection.hpp"
#include "wire/date.hpp"
#include "wire/packet.hpp"

namespace framework {

namespace Dbgeral {

// True when the operator may work for the company.
bool AcessoOperEmpresa(const std::string& operador, const std::string& empresa);

// True when the module (its prefix, e.g. "Pag_") is blocked for the operator on that date.
// `parametros` is the module's general parameters record, passed whole.
bool DtProcBloq(const std::string& modulo, const std::string& operador, wire::Date data,
                const wire::Packet& parametros);

// The connection both checks use: the host's shared connection (framework/query.hpp). A failing
// call is shown and ends the event, as any checked server reply.
remote::Connection& Conexao();

}  // namespace Dbgeral

}  // namespace framework
