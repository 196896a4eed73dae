#pragma once
// What both windows of the library share: the layout of the entries packet, the library's
// message table and the sum of the entries' amounts.

#include <string>

#include "framework/messages.hpp"
#include "toolkit/data/record_set.hpp"

namespace Lib00101 {

// The fields of the server's entries packet, in its order, with the labels and formats the
// windows show. The set must be inactive.
void DefineLancamentos(toolkit::RecordSet& set);

// The amounts of every line of the set (a line being edited with its typed value), each
// rounded to cents as it is stored, and the sum rounded again.
double SomaLancamentos(const toolkit::RecordSet& set);

// An amount as the windows show it: 1.234,56.
std::string Valor(double value);

const framework::TMessages& msgLib00101();

}  // namespace Lib00101
