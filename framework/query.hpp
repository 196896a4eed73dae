#pragma once
// TQuery: a read-only query of the host database, by name. The server holds the query texts
// and binds every parameter; the client sends only the name and the parameter values, and the
// rows come back into this record set.
//
//   TQuery qryEmpresa("qryEmpresa");
//   qryEmpresa.ParamByName("P_CDEMPRESA").AsString("01");
//   qryEmpresa.Open();              // rows replace the set's content
//
// Two screens may each have a query of the same component name with different texts; the
// name the server knows is QueryName, the component name by default.

#include <map>
#include <string>
#include <string_view>

#include "framework/remote/connection.hpp"
#include "toolkit/data/record_set.hpp"

namespace framework {

class TParam {
 public:
  void AsString(const std::string& s) { value_ = wire::Value(s); }
  void AsInteger(std::int64_t i) { value_ = wire::Value(i); }
  void AsFloat(double d) { value_ = wire::Value(d); }
  void AsDateTime(wire::Date d) { value_ = d.empty() ? wire::Value() : wire::Value(d); }
  void Clear() { value_ = wire::Value(); }  // null
  void Value(wire::Value v) { value_ = std::move(v); }
  const wire::Value& Value() const { return value_; }
  bool IsNull() const { return value_.isNull(); }

 private:
  wire::Value value_;
};

class TQuery : public toolkit::RecordSet {
 public:
  explicit TQuery(const std::string& name, const std::string& queryName = {});

  std::string QueryName;

  // The parameter of that name, created null on first use.
  TParam& ParamByName(std::string_view name);
  void ClearParams() { params_.clear(); }
  std::map<std::string, wire::Value> ParamValues() const;

  // Runs the query and loads its rows (closing the set first when open). A fault of the server
  // is shown and ends the event; a failure of the connection is its RemoteError.
  void Open();
  void Close() { close(); }

  // The connection to use; the host's shared one when none is set.
  void SetConnection(remote::Connection* connection) { connection_ = connection; }

 private:
  std::map<std::string, TParam, std::less<>> params_;
  remote::Connection* connection_ = nullptr;
};

// The host's shared connection: reference queries and the general checks use it. Connected
// from Quivora on first use.
remote::Connection& HostConnection();

}  // namespace framework
