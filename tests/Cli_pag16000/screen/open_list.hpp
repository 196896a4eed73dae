#pragma once
// The company's whole contract list loaded into the contract screen as the filter dialog loads
// it on a silent re-run: the call, the contracts, their movements and accounts into the
// screen's sets in that order, then the after-scroll. Header-only, so the benchmarks use it
// without the screen fixture's library (which needs the test framework).

#include <string>
#include <vector>

#include "Cli_pag16000/screen/filter_target.hpp"
#include "framework/consiste.hpp"
#include "framework/remote/connection.hpp"
#include "tests/support/open_criteria.hpp"

namespace screentest {

inline void loadOpenList(const pag16000::FilterTarget& t, const std::string& empresa) {
  auto criteria = testsupport::openCriteria(empresa.substr(0, 2));
  // The dialog opens with its account kind on "0" (accounts other than 'V'), not "2" (any).
  criteria[testsupport::kCriterionAccountKind] = wire::Node("0");
  auto result = framework::Consiste::CheckResultServ(t.netEmprestimoLeas->call(
      "GetFiltroEmprestimo",
      std::vector<framework::remote::Arg>(criteria.begin(), criteria.end())));
  t.cdsEmpLeasing->setData(result.array().at(0).packet());
  t.cdsCredito->setData(result.array().at(1).packet());
  t.cdsDebito->setData(result.array().at(2).packet());
  t.cdsContasFormulario->setData(result.array().at(3).packet());
  t.cdsEmpLeasingAfterScroll();
}

}  // namespace screentest
