/*
 * Runs named server queries: parameters are collected by name, sent with QueryName, and the
 * checked reply becomes the record set's rows.
 */
#include "framework/query.hpp"

#include "framework/consiste.hpp"

namespace framework {

remote::Connection& HostConnection() {
  static remote::Connection connection("pag16000.rdmEmprestimo");
  return connection;
}

TQuery::TQuery(const std::string& name, const std::string& queryName)
    : toolkit::RecordSet(name), QueryName(queryName.empty() ? name : queryName) {}

// The reference stays valid while other parameters are added, as std::map does not move its
// entries; ClearParams() ends it.
TParam& TQuery::ParamByName(std::string_view name) {
  auto it = params_.find(name);
  if (it == params_.end()) it = params_.emplace(std::string(name), TParam{}).first;
  return it->second;
}

std::map<std::string, wire::Value> TQuery::ParamValues() const {
  std::map<std::string, wire::Value> out;
  for (const auto& [k, p] : params_) out.emplace(k, p.Value());
  return out;
}

void TQuery::Open() {
  remote::Connection& c = connection_ ? *connection_ : HostConnection();
  wire::Node rows = Consiste::CheckResultServ(c.queryReply(QueryName, ParamValues()));
  setData(std::move(rows.packet()));
}

}  // namespace framework
