#pragma once
// The host's login context: who is logged in, where they process, and which application server
// they reached. The host fills it once the operator has logged in; screens only read it.

#include <map>
#include <string>

#include "wire/date.hpp"

namespace framework {

struct LoginContext {
  std::string operador;      // operator code
  std::string nomeOperador;  // operator name
  std::string filiProc;      // processing branch
  // Processing date of each branch the operator may process; the processing branch's at least.
  std::map<std::string, wire::Date> datasProc;
  std::string webUrl;  // application server host
  int webPort = 0;
  // Session token given by the server's login; sent with every call, never shown or logged.
  std::string token;
};

namespace Quivora {

void SetLogin(LoginContext context);
void ClearLogin();
const LoginContext& Login();

const std::string& Operador();
const std::string& NomeOperador();
const std::string& FiliProc();
// The processing date of the branch; the empty date when the branch has none.
wire::Date DataProc(const std::string& filial);
const std::string& WebURL();
int WebPort();
const std::string& Token();
// A new token after a fresh login (the old one expired).
void SetToken(std::string token);

}  // namespace Quivora

}  // namespace framework
