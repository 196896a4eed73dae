/*
 * Plays the operator's part on the loan screen up to the point where accounts are generated, and
 * turns the resulting grid into text that tests can compare. Header figures are set before start,
 * which types them in order and parks the focus on a control still inside the panel. Generation is
 * then triggered by moving the focus to the grid, and the rows are read from the screen's record
 * set.
 */
#include "calc_fixture.hpp"

#include <gtest/gtest.h>

namespace calctest {

using toolkit::Outcome;

Inclusion::Inclusion() = default;

// A failed ASSERT returns from this function only, so the calling test carries on with a
// half-filled header.
void Inclusion::start() {
  auto& f = form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  ASSERT_EQ(f.click(f.sbtIncluir), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  // The account type's lookup fills its description; the schedule reads only the description.
  ASSERT_EQ(
      f.run([&] { f.cdsEmpLeasing.fieldByName("DSTPCTPAGAR").setAsString(header.tipoConta); }),
      Outcome::Done);
  ASSERT_EQ(type(f.depDtContrato, header.contrato), Outcome::Done);
  ASSERT_EQ(type(f.DtPrimVen, header.primeiro), Outcome::Done);
  if (!header.quant.empty()) {
    ASSERT_EQ(type(f.dbeQuant, header.quant), Outcome::Done);
  }
  ASSERT_EQ(type(f.nedVrTotal, header.total), Outcome::Done);
  // The schedule comes before the interest because choosing one can clear the total interest
  // field. Item 0 is not chosen: the box stays as the screen set it.
  if (header.amortizacao != 0) {
    ASSERT_EQ(f.chooseItem(f.cbbAmortiza, header.amortizacao), Outcome::Done);
  }
  if (!header.juros.empty()) {
    ASSERT_EQ(type(f.nedVrTotAjust, header.juros), Outcome::Done);
  }
  if (!header.taxa.empty()) {
    ASSERT_EQ(type(f.nedVRTXJUROSEMP, header.taxa), Outcome::Done);
  }
  // Leave the last figure typed, so that its exit rules have run, without leaving the panel.
  ASSERT_EQ(f.focus(f.medFilial), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  ASSERT_TRUE(env.ui.errors().empty()) << ::testing::PrintToString(env.ui.errors());
}

Outcome Inclusion::type(toolkit::Control& c, const std::string& text) {
  return form().type(c, text);
}

Outcome Inclusion::leaveHeader() {
  return form().focus(form().dbgContas);
}

std::string Inclusion::row(int index) const {
  const toolkit::RecordSet& s = env.screen->cdsContasFormulario;
  std::string out;
  for (const char* field :
       {"NRSEQVENPAG", "NRPARCELAPAG", "DTATUAVENPAG", "VRATUAPAG", "DSCONTAPAG", "VRLIQUIDO",
        "VRAJUSTE", "IDSTATPAG", "NRSEQUENCIALEMP", "IDCONTANOVA"}) {
    if (!out.empty()) out += '|';
    out += s.displayText(index, s.fieldByName(field).index());
  }
  return out;
}

std::vector<std::string> Inclusion::rows() const {
  std::vector<std::string> out;
  const toolkit::RecordSet& s = env.screen->cdsContasFormulario;
  // A set that is not open yields an empty list instead of being read.
  if (!s.active()) return out;
  for (int i = 0; i < s.displayRowCount(); ++i) out.push_back(row(i));
  return out;
}

std::string errors(const Inclusion& inc) {
  return ::testing::PrintToString(inc.env.ui.errors());
}

// Gives -1 when no column shows the field.
int col(const pag16000::TfrmEmprestimo& f, const char* field) {
  const toolkit::Column* c = f.dbgContas.columnByField(field);
  return c ? c->index() : -1;
}

}  // namespace calctest
