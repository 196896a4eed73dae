// Random re-schedulings driven through the tab as an operator drives it: whatever is typed,
// inserted, posted, deleted or cancelled, the running sums are those of the rows they count,
// no posted row carries a negative value or adjustment, and a re-scheduling with nothing left
// to carry holds exactly the installment's principal and adjustment to the cent.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "reschedule_fixture.hpp"
#include "toolkit/data/format.hpp"

namespace {

using namespace reschedtest;
using toolkit::DataSetState;
using toolkit::Outcome;

constexpr int kSequences = 200;
constexpr int kSteps = 30;

long long Cents(double v) {
  return std::llround(v * 100);
}

// Log-uniform whole cents, so that small amounts come up as often as large ones.
double Amount(std::mt19937_64& rng, double lowCents, double highCents) {
  std::uniform_real_distribution<double> exponent(std::log(lowCents), std::log(highCents));
  return static_cast<double>(std::llround(std::exp(exponent(rng)))) / 100;
}

std::string Br(double v) {
  return toolkit::formatNumber(v, "0.00");
}

struct Totals {
  long long valor = 0, ajuste = 0;
  std::string fault;
};

// The rows a re-scheduling counts: from the last installment on, posted and not in edit.
Totals Counted(const pag16000::TfrmEmprestimo& f) {
  const toolkit::RecordSet& s = f.cdsParcelas;
  Totals t;
  const int valor = s.fieldByName("VRATUAPAG").index();
  const int ajuste = s.fieldByName("VRAJUSTE").index();
  const int numero = s.fieldByName("NRPARCELAPAG").index();
  const bool editing = s.state() == DataSetState::Edit || s.state() == DataSetState::Insert;
  for (int row = 0; row < s.displayRowCount(); ++row) {
    if (editing && row == s.displayRow()) continue;
    const wire::Value& n = s.displayValue(row, numero);
    const auto number = pag16000::reschedule::NumeroParcela(n.isNull() ? "" : n.text().str());
    if (!number || *number < f.ultimaParcela()) continue;
    const wire::Value& v = s.displayValue(row, valor);
    const wire::Value& a = s.displayValue(row, ajuste);
    const double vv = v.isNull() ? 0 : v.number(), aa = a.isNull() ? 0 : a.number();
    if (Cents(vv) < 0 || Cents(aa) < 0)
      t.fault = "posted row " + n.text().str() + " carries " + Br(vv) + " / " + Br(aa);
    t.valor += Cents(vv);
    t.ajuste += Cents(aa);
  }
  return t;
}

TEST(ReschedulingProperty, SumsFollowTheRowsAndAFinishedSplitAddsUpToTheCent) {
  Rescheduling r(Contract{.installments = 2, .total = 100000, .interest = 10000});
  r.open();
  auto& f = r.form();
  const wire::Packet loaded = f.cdsParcelas.data();
  const std::string branch = screentest::cur(f.cdsContasFormulario, "CDFILIAL");
  const std::string entry = screentest::cur(f.cdsContasFormulario, "NRLANCTONF");
  const std::string due = screentest::cur(f.cdsContasFormulario, "NRSEQVENPAG");
  std::mt19937_64 rng(20261218);
  std::uniform_int_distribution<int> action(0, 9), motive(1, 5);
  std::uniform_real_distribution<double> unit(0, 1);
  int completed = 0;

  for (int seq = 0; seq < kSequences; ++seq) {
    // A fresh installment: whatever it held before is read back by Cancel.
    // (A row in edit goes first: Cancel abandons only that one.)
    for (int tries = 0; f.mnuConfirmar.enabled() && tries < 5; ++tries) {
      if (f.cdsParcelas.state() == DataSetState::Browse) r.env.ui.answerYes();
      ASSERT_EQ(f.click(f.sbtCancelar), Outcome::Done) << print(r.errors());
    }
    ASSERT_FALSE(f.mnuConfirmar.enabled());
    r.env.ui.clearLog();
    const double valor = Amount(rng, 1, 999999999);
    const double ajuste = unit(rng) < 0.25 ? 0 : Amount(rng, 1, 99999999999.0);
    wire::Packet p = loaded;
    wire::Row& last = p.rows.back();
    last[static_cast<std::size_t>(p.fieldIndex("VRATUAPAG"))] = wire::Value(valor);
    last[static_cast<std::size_t>(p.fieldIndex("VRORIGPAG"))] = wire::Value(valor);
    last[static_cast<std::size_t>(p.fieldIndex("VRAJUSTE"))] = wire::Value(ajuste);
    last[static_cast<std::size_t>(p.fieldIndex("VRFINALBPAG"))] = wire::Value(valor + ajuste);
    wire::Reply reply;
    reply.result = wire::Node(std::move(p));
    r.env.replyNext("GetParcelas", std::move(reply));
    ASSERT_EQ(f.run([&] { f.getParcelas(branch, entry, due); }), Outcome::Done);
    ASSERT_EQ(r.alter(), Outcome::Done)
        << "sequence " << seq << " " << screentest::commandLetters(f) << print(r.errors());

    std::ostringstream log;
    log << "installment " << Br(valor) << " adjustment " << Br(ajuste) << ":";
    for (int step = 0; step < kSteps; ++step) {
      auto& s = f.cdsParcelas;
      const int rows = s.displayRowCount();
      std::uniform_int_distribution<int> anyRow(0, rows - 1);
      const int row = anyRow(rng);
      const double rest = f.estadoParcelamento().Restante();
      Outcome o = Outcome::Done;
      switch (action(rng)) {
        case 0:
        case 1:
        case 2: {
          // A value for a row: mostly within what is left to carry, now and then beyond it.
          const bool editing = s.state() != DataSetState::Browse;
          const double room =
              editing ? rest + f.cdsParcelas.fieldByName("VRATUAPAG").asFloat()
                      : rest + s.displayValue(row, s.fieldByName("VRATUAPAG").index()).number();
          const double typed = unit(rng) < 0.1   ? room + 0.01
                               : unit(rng) < 0.3 ? room
                                                 : Amount(rng, 1, std::max(1.0, room * 100));
          const int at = editing ? s.displayRow() : row;
          log << " value(" << at << ")=" << Br(typed);
          o = r.type(at, "VRATUAPAG", Br(typed));
          if (o == Outcome::Done && s.state() != DataSetState::Browse)
            o = r.type(s.displayRow(), "CDMOTIPARC", "0" + std::to_string(motive(rng)));
          break;
        }
        case 3:
        case 4:
          log << " post";
          o = r.post();
          break;
        case 5:
        case 6:
          log << " insert";
          o = r.insert();
          if (o == Outcome::Done && s.state() == DataSetState::Insert)
            o = r.type(s.displayRow(), "CDMOTIPARC", "01");
          break;
        case 7:
          log << " delete(" << row << ")";
          o = f.selectCell(f.dbgParcelas, row, col(f, "VRATUAPAG"));
          if (o == Outcome::Done) o = r.key(toolkit::keys::Delete, toolkit::kCtrl);
          break;
        case 8:
          log << " escape";
          o = r.key(toolkit::keys::Escape);
          break;
        case 9:
          log << " cancel";
          if (s.state() == DataSetState::Browse) break;  // the whole one is not abandoned here
          o = f.click(f.sbtCancelar);
          break;
      }
      SCOPED_TRACE(log.str());
      ASSERT_NE(o, Outcome::Failed) << print(r.errors());
      r.env.ui.clearLog();
      ASSERT_TRUE(f.mnuConfirmar.enabled());

      const auto& e = f.estadoParcelamento();
      const Totals t = Counted(f);
      ASSERT_EQ(t.fault, "");
      ASSERT_EQ(Cents(e.vrSomaParc), t.valor);
      ASSERT_EQ(Cents(e.vrSomaAjuste), t.ajuste);
      if (s.state() == DataSetState::Browse && e.Restante() == 0) {
        ASSERT_EQ(t.valor, Cents(e.vrContaParc));
        ASSERT_EQ(t.ajuste, Cents(e.vrAjusteParc));
        if (s.recordCount() > 2) ++completed;
      }
    }
  }
  // The sequences did split installments, not only refuse.
  EXPECT_GT(completed, kSequences / 4);
}

}  // namespace
