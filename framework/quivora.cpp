/*
 * Keeps one login context for the whole process in a file-local variable. The getters hand out
 * references into it, so a reference taken earlier shows the new contents after SetLogin,
 * ClearLogin or SetToken.
 */
#include "framework/quivora.hpp"

namespace framework {

namespace {
LoginContext login;
}

void Quivora::SetLogin(LoginContext context) {
  login = std::move(context);
}
void Quivora::ClearLogin() {
  login = LoginContext{};
}
const LoginContext& Quivora::Login() {
  return login;
}

const std::string& Quivora::Operador() {
  return login.operador;
}
const std::string& Quivora::NomeOperador() {
  return login.nomeOperador;
}
const std::string& Quivora::FiliProc() {
  return login.filiProc;
}

wire::Date Quivora::DataProc(const std::string& filial) {
  // find instead of operator[], so asking about an unknown branch adds no entry.
  auto it = login.datasProc.find(filial);
  return it != login.datasProc.end() ? it->second : wire::Date();
}

const std::string& Quivora::WebURL() {
  return login.webUrl;
}
int Quivora::WebPort() {
  return login.webPort;
}
const std::string& Quivora::Token() {
  return login.token;
}
void Quivora::SetToken(std::string token) {
  login.token = std::move(token);
}

}  // namespace framework
