#pragma once
// Saving contracts: a new contract with everything it creates (GeraContas), a changed header
// (SetUpdEmprestimo), changed bank movements of a stored contract (UpdCredito, UpdDebito).
// The routines are exposed for the demo loader, which stores its contracts through them.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "server/methods/common.hpp"

namespace server::methods {

// GeraContas with the nine arguments of the screen: header, new accounts, credit, account
// entries, credit entries, debit entries, debit, credit flag, debit flag. The result is the
// six-element array [account code, entries, credit code, entries, debit code, entries].
wire::Reply geraContas(const Args& args, const Operator& op, Transaction& tx);

// Called at each stage of a new contract's save ("document", "contract", "accounts",
// "credit", "debit", "entries"); a hook that throws makes the save fail right there. For tests
// of the all-or-nothing save; empty in the server.
using SaveHook = std::function<void(std::string_view stage)>;
void setSaveHook(SaveHook hook);

// Budget of the company's financial classification per month of due date: the index of the
// first amount (in the order given) whose month goes over its budget, counting what is stored
// already; -1 when every month stays within its budget (or has none). Writes that draw on a
// budget take its turn (budgetTurn; storage::Transaction::needTurn).
std::string budgetTurn(std::string_view company, std::string_view classFina);
// Takes the budget's turn for a write that changes what a stored contract draws on it (a
// deletion), when its classification has a budget.
void needBudgetTurn(Transaction& tx, const ContractKey& contract);
int budgetExceeded(Transaction& tx, std::string_view company, std::string_view classFina,
                   const std::vector<std::pair<wire::Date, std::int64_t>>& amounts);

}  // namespace server::methods
