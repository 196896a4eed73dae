#pragma once
// Small record sets and an event recorder shared by the record set tests.

#include <string>
#include <tuple>
#include <vector>

#include "toolkit/data/record_set.hpp"

namespace fixtures {

// Installments: CDFILIAL text 4, NRPARCELAPAG text 3, VRATUAPAG number, DTATUAVENPAG date.
void defineInstallments(toolkit::RecordSet& set);
// Rows (branch, installment, amount) appended and posted, change log merged.
void fill(toolkit::RecordSet& set,
          const std::vector<std::tuple<std::string, std::string, double>>& rows);
// The column of one field over the visible records, walked from the first.
std::vector<std::string> column(toolkit::RecordSet& set, const std::string& field);

// Records every record-set event by name into `trace`.
class Recorder {
 public:
  explicit Recorder(toolkit::RecordSet& set);
  std::vector<std::string> trace;
  // Makes the named event abort (empty = none).
  std::string abortOn;

 private:
  void hook(toolkit::Event<toolkit::RecordSet&>& e, const char* name);
};

}  // namespace fixtures
