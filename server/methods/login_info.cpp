// What the host shows of a session once the operator is logged in: the operator's name and the
// processing date of the chosen branch. The embedded default reads them from its own database;
// a host talking to a shared server needs them from here.

#include "server/methods/common.hpp"

namespace server::methods {
namespace {

using app::Access;
using app::RegisterMethod;

// args: processing branch. Answers [operator name, processing date]; a branch without a
// processing date answers the empty date and the host falls back to the operator's day. Only
// branches of the caller's companies answer (the branch check refuses the others).
const RegisterMethod getDadosLogin(
    method("GetDadosLogin", Access::Read,
           [](const Args& args, const Operator& op, Transaction& tx) {
             auto r = tx.query("SELECT DTPROCESSA FROM DTPROCFILIAL WHERE CDFILIAL = ?",
                               {Param(trim(argText(args, 0)))});
             wire::Date date = r.empty() ? wire::Date() : r[0].date(0);
             return answer(wire::Node::Array{wire::Node(op.name), wire::Node(date)});
           },
           {branchArg(0)}));

}  // namespace
}  // namespace server::methods
