/*
 * Carries the calls of the method tests and turns the answers into plain values to compare.
 * Env::result throws on a fault, so a test that uses it goes on only with a real answer, which the
 * free functions then read as text, numbers or packets.
 */
#include "methods_fixture.hpp"

#include <stdexcept>

#include "server/methods/common.hpp"

namespace mtest {

wire::Node Env::result(const std::string& method, const std::vector<wire::Node>& args,
                       const std::string& op) {
  auto r = call(method, args, op);
  if (r.fault) throw std::runtime_error(method + ": fault: " + *r.fault);
  return r.result;
}

ContractSpec Env::spec(const std::string& company) {
  static const std::map<std::string, std::string> kFirstBranch = {
      {"01", "0001"}, {"02", "0101"}, {"03", "0201"}};
  ContractSpec s;
  if (company != "01") {
    s.company = company;
    s.branch = s.origin = kFirstBranch.at(company);
  }
  // Gives 9000001, then 9000002 and so on, so contracts of one Env never share a document number.
  s.document = server::methods::zeroFill(9000000 + ++documents_, 7);
  s.contractDate = date(2026, 12, 1);
  s.firstDue = date(2027, 1, 10);
  return s;
}

std::map<std::string, std::int64_t> Env::tableCounts() {
  std::map<std::string, std::int64_t> out;
  for (const char* t :
       {"EMPRESTIMO", "DOCUMENTOPAG", "CONTAPAGAR", "BOLETOPAG", "AJUSTEBOLPAG", "CREDITOEMP",
        "DEBITOEMP", "MOVBANCO", "LANCCONTABIL", "HISTEMPRESTIMO", "HISTEMPRESTIMOITEM"})
    out[t] = count(std::string("SELECT COUNT(*) FROM ") + t);
  return out;
}

std::string text(const wire::Node& n) {
  // A null reply reads as "", the same as an empty text.
  if (n.isNull()) return {};
  return server::methods::valueText(n.value());
}

bool boolean(const wire::Node& n) {
  return n.value().boolean();
}

// The reference points into the node: copy the packet when the node is a temporary.
const wire::Packet& packet(const wire::Node& n) {
  return n.packet();
}

std::string cell(const wire::Packet& p, std::size_t row, const std::string& field) {
  return server::methods::valueText(p.at(row, field));
}

double number(const wire::Packet& p, std::size_t row, const std::string& field) {
  return server::methods::valueNumber(p.at(row, field));
}

}  // namespace mtest
