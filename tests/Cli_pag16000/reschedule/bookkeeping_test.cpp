// The running account of a re-scheduling on its own: the share of the adjustment a posted row
// takes, the value checks, and installment numbers of any width.

#include <gtest/gtest.h>

#include "Cli_pag16000/reschedule/bookkeeping.hpp"

namespace pag16000::reschedule {
namespace {

Estado Open(double valor, double ajuste, const std::vector<Valores>& posted = {}) {
  Estado e;
  e.Inicia({valor, ajuste}, 1, wire::Date(), "001");
  for (const Valores& v : posted) e.Soma(v);
  return e;
}

TEST(Bookkeeping, TheShareOfTheAdjustmentIsTakenOnTheRoundedProportion) {
  struct Case {
    double valor, ajuste;
    std::vector<Valores> posted;
    double typed;
    double expected;
    bool refused;
  };
  const Case cases[] = {
      {1000, 100, {}, 400, 40, false},
      {1000, 100, {{400, 40}}, 600, 60, false},  // completes: the rest
      {1000, 100, {}, 333.33, 33, false},        // 0,33
      {1000, 100, {{333.33, 33}, {333.33, 33}}, 333.34, 34, false},
      {1000, 100, {}, 4, 0, true},   // 0,004 rounds to nothing
      {1000, 0, {}, 4, 0, false},    // nothing to share
      {1000, 100, {}, 5, 1, false},  // 0,005 rounds up
      {333.34, 33.34, {}, 100, 10, false},
      {333.34, 33.34, {{100, 10}, {100, 10}}, 133.34, 13.34, false},
      {9999999.99, 0.01, {}, 0.01, 0, true},
      // The completing row takes what is left, nothing when the shares took it all.
      {1000, 100, {{995, 100}}, 5, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.valor << " " << c.ajuste << " typed " << c.typed);
    const Estado e = Open(c.valor, c.ajuste, c.posted);
    const AjusteLinha a = AjusteDaLinha(e, c.typed);
    EXPECT_DOUBLE_EQ(a.ajuste, c.expected);
    EXPECT_EQ(a.recusa.has_value(), c.refused);
    if (a.recusa) {
      EXPECT_EQ(a.recusa->chave, "VALOR_AJU>0");
    }
  }
}

TEST(Bookkeeping, ValueChecksAndTheRunningSums) {
  Estado e = Open(1000, 100);
  EXPECT_EQ(RecusaValor(e, 0.004), (Recusa{"VALOR_INF", "VRATUAPAG"}));
  EXPECT_EQ(RecusaValor(e, 1000.01), (Recusa{"VALOR_TOT_DIF", "VRATUAPAG"}));
  EXPECT_EQ(RecusaValor(e, 1000.004), std::nullopt);  // rounds to the remainder
  e.Soma({400.004, 40});
  EXPECT_DOUBLE_EQ(e.Restante(), 600);
  EXPECT_TRUE(e.PodeIncluir());
  e.Soma({600, 60});
  EXPECT_DOUBLE_EQ(e.Restante(), 0);
  EXPECT_DOUBLE_EQ(e.AjusteRestante(), 0);
  EXPECT_FALSE(e.PodeIncluir());
  e.Retira({600, 60});
  EXPECT_DOUBLE_EQ(e.vrSomaParc, 400);
  EXPECT_EQ(LinhaSaldo(Open(1234.5, 0, {{234.5, 0}})),
            "Valor a parcelar: 1.234,50 | Parcelado: 234,50 | Restante: 1.000,00");
}

TEST(Bookkeeping, InstallmentNumbersOfAnyWidth) {
  EXPECT_EQ(NumeroParcela("002"), 2);
  EXPECT_EQ(NumeroParcela("2"), 2);
  EXPECT_EQ(NumeroParcela("00"), 0);
  EXPECT_EQ(NumeroParcela(""), std::nullopt);
  EXPECT_EQ(NumeroParcela("0A"), std::nullopt);
  EXPECT_TRUE(MesmoNumero("000", 0));
  EXPECT_FALSE(MesmoNumero("010", 1));
  EXPECT_EQ(TextoParcela(4), "04");
  EXPECT_EQ(TextoParcela(360), "360");
  EXPECT_EQ(ParcelaDaResposta("ORCFIN_03"), 3);
  // Above 99 the server names three digits: the installment 360, not the stored 36.
  EXPECT_EQ(ParcelaDaResposta("ORCFIN_360"), 360);
  EXPECT_EQ(ParcelaDaResposta("ORCFIN"), std::nullopt);
  Estado single;
  single.Inicia({10, 1}, 0, wire::Date(), "00");
  EXPECT_TRUE(single.boParcUnica);
  EXPECT_FALSE(Open(10, 1).boParcUnica);
}

}  // namespace
}  // namespace pag16000::reschedule
