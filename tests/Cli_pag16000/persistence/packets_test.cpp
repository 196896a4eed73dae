// The save packets as the screen fills them: the movement rows of the bank credit and the IOF
// debit, from the controls, the lookups' current rows and the movement records.

#include <gtest/gtest.h>

#include "calc_fixture.hpp"
#include "framework/consiste.hpp"

namespace {

using namespace calctest;
using toolkit::CheckState;
using toolkit::Outcome;

// A new contract with its credit and IOF debit typed on the "Crédito" page.
struct Movements : Inclusion {
  void typeMovements() {
    start();
    auto& f = form();
    ASSERT_EQ(leaveHeader(), Outcome::Done) << errors(*this);
    ASSERT_EQ(f.selectPage(f.tshCredito), Outcome::Done) << errors(*this);
    for (auto [control, text] : std::initializer_list<std::pair<toolkit::Control*, const char*>>{
             {&f.edtDocumento, "4711"},
             {&f.medTpLanc, "0001"},
             {&f.edtDsLancamento, "CREDITO DO EMPRESTIMO"},
             {&f.dbeCdCCor, "2"},
             {&f.dbeDocDeb, "88"},
             {&f.medTpLancDeb, "0002"},
             {&f.dbeDsLancDeb, "IOF DO EMPRESTIMO"},
             {&f.nedValorDeb, "12,5"},
         })
      ASSERT_EQ(type(*control, text), Outcome::Done) << control->name() << errors(*this);
    ASSERT_EQ(f.run([&] {
      // As the confirmation leaves them: the credit type and the bank account of the last
      // account check.
      f.qryLancCred.ParamByName("P_TIPO").AsString("0001");
      f.qryLancCred.Open();
      f.qryLancDeb.ParamByName("P_TIPO").AsString("0002");
      f.qryLancDeb.Open();
      f.qryConta.ParamByName("P_CDEMPRESA").AsString("01");
      f.qryConta.ParamByName("P_CDREDUCONT").AsString("002");
      f.qryConta.Open();
    }),
              Outcome::Done)
        << errors(*this);
  }

  std::string packetRow(toolkit::RecordSet& p) {
    std::string out;
    for (int i = 0; i < p.fieldCount(); ++i) {
      if (i) out += '|';
      const toolkit::Field& fd = p.field(i);
      out += fd.isNull()                     ? "~"
             : fd.type() == wire::Type::Date ? fd.asDateTime().br()
                                             : fd.asString();
    }
    return out;
  }
};

TEST(MovementPackets, OneRowPerTickedMovementFromTheControlsAndLookups) {
  Movements m;
  m.typeMovements();
  auto& f = m.form();
  ASSERT_EQ(f.run([&] {
    f.Monta_LancCredito();
    f.Monta_LancDebito();
  }),
            Outcome::Done)
      << errors(m);
  ASSERT_EQ(f.cdsLancCredito.recordCount(), 1);
  ASSERT_EQ(f.cdsLancDebito.recordCount(), 1);
  const std::string today = f.depDataMov.text();
  // Documents zero-filled to 10 and accounts to 3; the type data of the lookups; numbers and
  // entries of the (new, so empty) movement; the description twice; the old movement number
  // not set; the contract's sequence of the accounts.
  // (the credit account follows the debit's through the debit account's check, and the type
  // check gave the credit its type's name; empty texts travel as nulls).
  EXPECT_EQ(m.packetRow(f.cdsLancCredito),
            "0101|0000004711|C|002|" + today +
                "|S|0001|110001|~|~|1000|CREDITO DO EMPRESTIMO|CREDITO DO EMPRESTIMO|~|"
                "Crédito de empréstimo|21201001|~|TEMP|~|~");
  EXPECT_EQ(f.cdsLancDebito.fieldByName("NRDOCMBANC").asString(), "0000000088");
  EXPECT_EQ(f.cdsLancDebito.fieldByName("CDREDUCONT").asString(), "002");
  EXPECT_EQ(f.cdsLancDebito.fieldByName("CDTPDEBIBANC").asString(), "0002");
  EXPECT_EQ(f.cdsLancDebito.fieldByName("VRMOVIDEBI").asFloat(), 12.5);
  EXPECT_EQ(f.cdsLancDebito.fieldByName("CDHISTPADR").asString(),
            f.qryLancDeb.fieldByName("CDHISTPADR").asString());
  EXPECT_EQ(f.cdsLancDebito.fieldByName("IDCTBLDBBANC").asString(),
            f.qryLancDeb.fieldByName("IDCTBLDBBANC").asString());
}

// Only an unchecked box leaves its movement out; a grey box counts as ticked. A packet filled
// again holds only the new row.
TEST(MovementPackets, UncheckedBoxLeavesThePacketEmpty) {
  struct Case {
    CheckState state;
    int rows;
  };
  for (const Case c : {Case{CheckState::Checked, 1}, Case{CheckState::Grayed, 1},
                       Case{CheckState::Unchecked, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    Movements m;
    m.typeMovements();
    auto& f = m.form();
    ASSERT_EQ(f.run([&] {
      f.Monta_LancCredito();
      f.Monta_LancDebito();
      f.chbCreditoConta.setAllowGrayed(true);
      f.chbCreditoConta.setState(c.state);
      f.chbDebitoIOF.setAllowGrayed(true);
      f.chbDebitoIOF.setState(c.state);
      f.Monta_LancCredito();
      f.Monta_LancDebito();
    }),
              Outcome::Done)
        << errors(m);
    EXPECT_EQ(f.cdsLancCredito.recordCount(), c.rows);
    EXPECT_EQ(f.cdsLancDebito.recordCount(), c.rows);
  }
}

}  // namespace
