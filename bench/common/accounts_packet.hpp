#pragma once
// A realistic packet of payable accounts, as the filter query answers it for the account grid:
// the fields of the accounts record set in their order and types, ten accounts (installments)
// per contract, contracts spread over five branches. Deterministic: the same row count always
// gives the same packet.

#include <cstddef>
#include <string>

#include "wire/packet.hpp"

namespace wire {

Packet makeAccountsPacket(std::size_t rows);

// Accounts per contract, and the branch and contract sequence of contract number c (0-based,
// c = row / kAccountsPerContract): a filter on both fields matches kAccountsPerContract rows.
inline constexpr std::size_t kAccountsPerContract = 10;
std::string accountsBranch(std::size_t contract);    // "0001".."0005"
std::string accountsSequence(std::size_t contract);  // "0000000001", ...

}  // namespace wire
