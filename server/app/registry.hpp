#pragma once
// The remote methods of the module and the named read-only queries, each registered by name
// with what the dispatcher needs to run it safely: whether it writes, and where its arguments
// name a company, so that the operator's access is checked before the handler runs.
//
// Register from any .cpp of server/methods/ or server/queries/ with a static object:
//
//   namespace {
//   server::app::Method getFilial() {
//     server::app::Method m;
//     m.name = "GetFilial";
//     m.access = server::app::Access::Read;
//     m.companies = {companyRef};  // e.g. arg 0 is a company code
//     m.handler = [](const server::app::Args& args, const server::app::Operator& op,
//                    server::storage::Transaction& tx) -> wire::Reply { ... };
//     return m;
//   }
//   const server::app::RegisterMethod registerGetFilial(getFilial());
//   }
//
// The server links those folders whole, so every such object registers itself at start.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/storage/db.hpp"
#include "wire/call.hpp"

namespace server::app {

inline constexpr std::string_view kModule = "pag16000.rdmEmprestimo";

// The authenticated operator of a call. Use it rather than any operator code or name the
// client passes in an argument.
struct Operator {
  std::string code;  // OPERADOR.CDOPERADOR
  std::string name;  // OPERADOR.NMOPERADOR
};

using Args = std::vector<wire::Node>;

enum class Access {
  Read,   // runs on a read-only transaction; any write fails
  Write,  // runs on a writing transaction; the Idempotency-Key header makes a repeat answer
          // the first reply without running again
};

// Where a call names a company. Every value found must be a company the operator reaches;
// otherwise the call is refused before the handler runs, and nothing is read or written.
struct CompanyRef {
  enum class Kind {
    Company,  // the value is EMPRESA.CDEMPRESA
    Branch,   // the value is FILIAL.CDFILIAL; its company is checked
  };
  int arg = 0;        // index into the call's arguments
  std::string field;  // empty: the argument is a value; else a field of the packet argument,
                      // checked in every row (and in a delta's original values too)
  Kind kind = Kind::Company;
  bool optional = false;  // a null or empty value passes (the argument does not narrow then)
};

// For companies implied in other ways (a contract number, a document): returns the company
// codes the call touches, read in the call's own transaction before the handler runs.
using CompanyResolver =
    std::function<std::vector<std::string>(const Args& args, storage::Transaction& tx)>;

// Returns the reply. Throwing Fault answers {"fault": text} and rolls the transaction back;
// a reply carrying a fault rolls back as well; tx.setRollbackOnly() rolls back but still
// answers the reply (result codes that mean "nothing saved"). Any other exception is logged
// and answered with a generic fault. Do not commit or roll back the transaction yourself.
using Handler =
    std::function<wire::Reply(const Args& args, const Operator& op, storage::Transaction& tx)>;

// A packet argument and the layout the server expects of it. A packet sent there whose fields
// are not fields of the layout with the layout's type (a date declared as a number, an unknown
// name) is refused before anything runs: the layout, not the client, decides what a stored
// value is. A field left out reads as null; a packet without fields and rows is "none". Several
// entries for one argument: the packet must match one of them.
struct PacketArg {
  int arg = 0;
  const std::vector<wire::FieldDef>* fields = nullptr;
};

// Takes each piece of a streamed answer as it is written; false once the client has gone.
using StreamOut = std::function<bool(std::string_view bytes)>;
// Thrown by a streamer whose client has gone: the statement under way ends, nothing is answered.
class StreamCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the client went away"; }
};
// A read method's answer written as frames (wire/frame.hpp) while its statements are read, for
// the clients that accept them: the head first, then the rows, then the end message. A Fault
// or another failure is answered by the dispatcher as the stream's end; when `out` returns
// false, throw StreamCancelled.
using Streamer = std::function<void(const Args& args, const Operator& op, storage::Transaction& tx,
                                    const StreamOut& out)>;

struct Method {
  std::string name;
  Access access = Access::Read;
  std::vector<PacketArg> packets;
  std::vector<CompanyRef> companies;
  CompanyResolver resolveCompanies;  // optional, in addition to `companies`
  Handler handler;
  Streamer stream;  // optional, read methods only: the same answer as `handler`, in frames
};

// An application failure shown to the operator as it stands.
class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MethodRegistry {
 public:
  // Throws std::logic_error for a duplicate name or a method without handler.
  void add(Method m);
  const Method* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

// A named read-only query. The texts use `:NAME` parameters (both dialects); every parameter
// the client sends is bound, never pasted. An absent parameter binds NULL; so does an empty
// text when emptyIsNull (the host's database read '' as NULL, and its texts rely on
// NVL(:P_X, X) meaning "any"). A parameter name the query does not use is refused.
struct NamedQuery {
  std::string name;  // the client's component name, e.g. "qryFornecedor"
  std::string sqlite;
  std::string postgresql;
  std::vector<storage::Column> columns;  // the packet's fields, by position in the SELECT
  // Parameters carrying a company (Kind::Company) or a branch (Kind::Branch); `arg` and `field`
  // are unused here, `param` names the parameter. Such a parameter must be present and reached
  // unless optional.
  struct CompanyParam {
    std::string param;
    CompanyRef::Kind kind = CompanyRef::Kind::Company;
    bool optional = false;
  };
  std::vector<CompanyParam> companies;
  bool emptyIsNull = true;
};

class QueryRegistry {
 public:
  void add(NamedQuery q);  // throws std::logic_error for a duplicate name
  const NamedQuery* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, NamedQuery, std::less<>> queries_;
};

// The process-wide registries that the static objects below fill.
MethodRegistry& methods();
QueryRegistry& queries();

struct RegisterMethod {
  explicit RegisterMethod(Method m) { methods().add(std::move(m)); }
};
struct RegisterQuery {
  explicit RegisterQuery(NamedQuery q) { queries().add(std::move(q)); }
};

// Demo data: `pag16000-server --demo` calls the registered loader on an empty, migrated
// database. Register from server/demo/ with a static RegisterDemoLoader.
struct DemoOptions {
  // Callers write DemoOptions{scale}: the anchor came later and is set by name.
  DemoOptions() = default;
  explicit DemoOptions(std::size_t scale) : scaleContracts(scale) {}
  std::size_t scaleContracts = 0;  // extra generated contracts, for benchmarks
  // The day the demo's dates are anchored to (its processing date); empty: the dates as
  // written (14/12/2026), which the tests and the documents name.
  wire::Date anchor;
};
using DemoLoader = std::function<void(storage::Db& db, const DemoOptions& options)>;
struct RegisterDemoLoader {
  explicit RegisterDemoLoader(DemoLoader loader);
};
const DemoLoader* demoLoader();  // nullptr when none is linked in

}  // namespace server::app
