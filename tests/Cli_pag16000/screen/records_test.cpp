// The screen's record layouts against the packets the server answers, and the display hooks.

#include <gtest/gtest.h>

#include "Cli_pag16000/contract/records.hpp"
#include "screen_fixture.hpp"
#include "server/methods/layouts.hpp"

namespace {

using namespace screentest;
namespace layout = server::methods::layout;
namespace records = pag16000::records;

// A set that does not carry exactly the server's fields in the server's order refuses, or
// silently misplaces, every packet it is given.
TEST(Records, EveryLayoutIsTheServersFieldForField) {
  struct Case {
    const char* name;
    void (*define)(toolkit::RecordSet&);
    const layout::Fields& (*fields)();
  };
  const Case cases[] = {
      {"cdsEmpLeasing", records::DefineEmpLeasing, layout::contracts},
      {"cdsCredito", records::DefineCredito, layout::credits},
      {"cdsDebito", records::DefineDebito, layout::debits},
      {"cdsContasFormulario", records::DefineContasFormulario, layout::accounts},
      {"cdsParcelas", records::DefineParcelas, layout::installments},
      {"cdsAjustes", records::DefineAjustes, layout::adjustments},
      {"cdsFilial", records::DefineFilial, layout::branches},
      {"cdsTipoGarantia", records::DefineTipoGarantia, layout::guarantees},
      {"cdsGeralPag", records::DefineGeralPag, layout::geralPag},
      {"cdsParamGeral", records::DefineParamGeral, layout::paramGeral},
      {"cdsVeri_Bol", records::DefineVeri_Bol, layout::receivables},
      {"cdsTempEmprestimo", records::DefineTempEmprestimo, layout::saveHeader},
      {"cdsTempContas", records::DefineTempContas, layout::saveAccounts},
      {"cdsLancCredito", records::DefineLancCredito, layout::saveCredit},
      {"cdsLancDebito", records::DefineLancDebito, layout::saveDebit},
  };
  for (const auto& c : cases) {
    toolkit::RecordSet s(c.name);
    c.define(s);
    EXPECT_EQ(s.fieldDefs(), c.fields()) << c.name;
  }
}

TEST(Records, LabelsFormatsAndMasksOfTheContractList) {
  toolkit::RecordSet s;
  records::DefineEmpLeasing(s);
  EXPECT_EQ(s.fieldByName("NMRAZSOCFORN").displayLabel(), "Fornecedor");
  EXPECT_EQ(s.fieldByName("VRTOTALEMP").displayLabel(), "Vr. Empréstimo");
  EXPECT_EQ(s.fieldByName("VRMOVIDEBI").displayLabel(), "Vr. IOF");
  EXPECT_EQ(s.fieldByName("DOCUMENTO").displayLabel(), "Doc./Série");
  EXPECT_EQ(s.fieldByName("CDFILIORIGEM").editMask(), ">aaaa;0; ");
  EXPECT_EQ(s.fieldByName("CDAJUCTPAG").editMask(), "9999;0; ");
  s.createDataSet();
  s.appendRecord({});
  s.edit();
  s.fieldByName("VRTOTALEMP").setAsFloat(1234.5);
  EXPECT_EQ(s.fieldByName("VRTOTALEMP").displayText(), "1.234,50");
}

// A new contract starts with the operator's code and name, rate and interest 0, "Outros".
TEST(ScreenHooks, NewContractAndAdjustmentTexts) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), toolkit::Outcome::Done)
      << ::testing::PrintToString(env.ui.errors());
  f.nedVRTXJUROSEMP.setValue(2.5);
  f.cbbAmortiza.setItemIndex(2);
  ASSERT_EQ(f.click(f.sbtIncluir), toolkit::Outcome::Done)
      << ::testing::PrintToString(env.ui.errors());
  EXPECT_EQ(cur(f.cdsEmpLeasing, "CDOPERACTPG"), "DEMO");
  EXPECT_EQ(cur(f.cdsEmpLeasing, "NMOPERADOR"), "Operador de demonstração");
  EXPECT_EQ(f.nedVRTXJUROSEMP.value(), 0);
  EXPECT_EQ(f.nedVrTotAjust.value(), 0);
  EXPECT_EQ(f.cbbAmortiza.text(), "Outros");
  EXPECT_EQ(f.DtPrimVen.text(), "14/12/2026");
  EXPECT_EQ(f.depDtContrato.text(), "14/12/2026");

  // The adjustment codes read through the message table; a code it does not hold reads as its
  // key, an empty one as nothing.
  toolkit::RecordSet& a = f.cdsAjustes;
  a.createDataSet();
  struct Row {
    wire::Value kind, origin;
    const char* kindText;
    const char* originText;
  };
  const Row rows[] = {{"A", "4", "Acréscimo", "Empréstimo/Leasing"},
                      {"D", "1", "Desconto", "Boleto"},
                      {"X", "3", "IDAJU_X", "CNAB"},
                      {wire::Value(), wire::Value(), "", ""}};
  for (const auto& r : rows) {
    a.appendRecord({"0001", "1", "0001", "Juros", 1.0, r.kind, r.origin});
    EXPECT_EQ(a.fieldByName("IDAJUCTPAG").displayText(), r.kindText);
    EXPECT_EQ(a.fieldByName("IDORIGAJBPAG").displayText(), r.originText);
  }
}

}  // namespace
