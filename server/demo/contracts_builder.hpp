#pragma once
// The save packets of a new contract, built the way the contract screen builds them: the
// header, the accounts of the chosen schedule ("Outros", SAC, PRICE), the credit and the IOF
// debit. The demo contracts and the tests store contracts by sending these to GeraContas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/call.hpp"

namespace server::demo {

struct MovementSpec {
  std::string account = "001";  // CDREDUCONT
  std::string type = "0001";    // CDTPCREDBANC / CDTPDEBIBANC
  std::int64_t cents = 0;       // 0: the loan amount for a credit
  wire::Date date;              // empty: the contract date
  std::string document;
  std::string description;
};

struct ContractSpec {
  std::string company = "01";
  std::string branch = "0001";  // processing branch
  std::string origin = "0001";  // branch of origin
  std::string supplier = "000000000000000000001";
  std::string operation = "01";
  std::string series = "1";
  std::string accountType = "000010";
  std::string accountTypeName = "EMPRESTIMO";
  std::string document = "0000001";
  std::string adjustmentType = "0001";
  std::string writeOff = "01";
  std::string guarantee;
  std::string observation;
  char schedule = 'O';  // 'O' Outros, 'S' SAC, 'P' PRICE
  int installments = 3;
  std::int64_t total = 100000;  // cents
  std::int64_t interest = 0;    // cents, "Outros" only
  double rate = 0;              // percent a month, SAC and PRICE
  wire::Date contractDate;
  wire::Date firstDue;  // empty: one month after the contract date
  std::optional<MovementSpec> credit;
  std::optional<MovementSpec> debit;
};

struct Account {
  std::string due, parcel;  // NRSEQVENPAG, NRPARCELAPAG
  wire::Date date;
  std::int64_t principal = 0, interest = 0, net = 0;
  std::string description;
};

// The generated accounts of the contract's schedule.
std::vector<Account> schedule(const ContractSpec& spec);
// The total interest the schedule carries (the contract's own for "Outros").
std::int64_t scheduleInterest(const ContractSpec& spec);

// The nine arguments of GeraContas for a first send (no entries).
std::vector<wire::Node> saveArgs(const ContractSpec& spec, const std::string& operatorCode,
                                 wire::Date processingDate);

}  // namespace server::demo
