#pragma once
// TfrmLancCont ("Lançamentos Contábeis"): the lines of one accounting entry, read only, with
// their total. GetLancCont fills and shows it.

#include <string>

#include "toolkit/data/data_source.hpp"
#include "toolkit/data/record_set.hpp"
#include "toolkit/ui/ui.hpp"
#include "wire/packet.hpp"

namespace Lib00101 {

class TfrmLancCont : public toolkit::Form {
 public:
  TfrmLancCont();
  ~TfrmLancCont() override;

  toolkit::RecordSet cdsLancCont{"cdsLancCont"};
  toolkit::DataSource dtsLancCont{"dtsLancCont"};

  toolkit::Label& lblLancamento;
  toolkit::DBGrid& dbgLancamentos;
  toolkit::Label& lblTotal;
  toolkit::Edit& edtTotal;
  toolkit::Button& btnFechar;

  // Shows the lines of entry `lancamento`.
  void Carrega(const wire::Packet& linhas, const std::string& lancamento);
};

}  // namespace Lib00101
