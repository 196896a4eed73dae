#pragma once
// The history of a contract: every write the server performs for it leaves one record of who
// made it (the operator), when (the server's clock, UTC), for which processing branch, which
// method with a short description, and the values before and after of what it changed in the
// contract's header, its accounts and its bank movements. The record is written in the write's
// own transaction, so a write that fails or is refused leaves none. Nothing in the server
// changes or deletes a record (the tables refuse it), and records outlive their contract.
//
// A write method is recorded by wrapping its handler where it is registered:
//
//   method("SetUpdEmprestimo", Access::Write,
//          history::recorded("SetUpdEmprestimo", {history::fixed("Alteração do cabeçalho"),
//                                                 locateHeader}, handler), ...)

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/methods/common.hpp"

namespace server::methods::history {

// Finds the contract a call writes, from its arguments; nullopt when there is none.
using Locate = std::function<std::optional<ContractKey>(const Args&, Transaction&)>;
// The short description of what the call does ("Alteração do cabeçalho").
using Describe = std::function<std::string(const Args&)>;
Describe fixed(std::string description);

struct Write {
  Describe describe;
  // The contract as it stands before the write; empty for a write that creates it.
  Locate before;
  // The contract after the write; empty: the one found before (also when the write deleted it).
  Locate after;
  // Arguments that carry corrected accounting entries: a call with any of them given is the
  // resend of a save whose entries the operator corrected, and says so.
  std::vector<std::size_t> corrections;
};

// The contract of the stored document args[arg] names: a [branch, entry] array, or a packet
// of its accounts or installments (CDFILIAL, NRLANCTONF of its first row).
Locate byDocumentArg(std::size_t arg);
// The contract args[branchArg] and args[sequenceArg] name (CDFILIPROC, NRSEQUENCIALEMP).
Locate byContractArgs(std::size_t branchArg, std::size_t sequenceArg);

// What a write that creates a contract stored, as its inserts returned it (RETURNING the lists
// below): the record is made from these rows instead of reading the new contract back. Under
// SERIALIZABLE such a read would conflict with every concurrent save, whose new rows land on the
// same last pages of the same indexes.
struct Created {
  ContractKey key;
  // Deferred inserts' results (storage::Transaction::deferQuery): read once the save is over.
  std::vector<std::shared_ptr<const storage::Result>> header, accounts, credit, debit;
};
std::string headerReturning();   // EMPRESTIMO
std::string accountReturning();  // CONTAPAGAR
std::string creditReturning();   // CREDITOEMP
std::string debitReturning();    // DEBITOEMP
// Told by a recorded handler once it has stored a new contract; the record then needs no
// `after` lookup.
void created(Created c);

// The handler, recorded: the contract read before and after it runs (its header, accounts,
// credit and debit), and a record of the differences when it succeeded and changed something.
app::Handler recorded(std::string method, Write write, app::Handler handler);

}  // namespace server::methods::history
