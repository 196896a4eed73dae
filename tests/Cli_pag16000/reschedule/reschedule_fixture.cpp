/*
 * Stores one contract on the demo server, brings the loan form to it and turns the operator's
 * moves into clicks, keys and typed cells on the installments grid. The constructor saves the
 * contract; open() must run next, since it makes that contract current and shows the tab the other
 * moves work on. The moves hand back the form's Outcome unjudged, so a test can expect a refusal
 * as well as a success, while row() and rows() read the grid back as text.
 */
#include "reschedule_fixture.hpp"

namespace reschedtest {

using toolkit::Outcome;

std::string print(const std::vector<std::string>& v) {
  return ::testing::PrintToString(v);
}

// Gives -1 when the grid has no column for the field.
int col(const pag16000::TfrmEmprestimo& f, const char* field) {
  const toolkit::Column* c = f.dbgParcelas.columnByField(field);
  return c ? c->index() : -1;
}

Rescheduling::Rescheduling(Contract c, const screentest::Options& options) : env(options) {
  server::demo::ContractSpec s;
  s.document = "0000777";
  s.contractDate = screentest::date(2026, 11, 20);
  s.firstDue = screentest::date(2027, 1, 10);
  s.installments = c.installments;
  s.total = c.total;
  s.interest = c.interest;
  s.schedule = c.schedule;
  if (c.schedule != 'O') s.rate = 1;
  stored = env.server.save(s);
}

void Rescheduling::open() {
  auto& f = form();
  // From the outside in: the contract is located after its company is chosen, and the account
  // after its contract is current, so the steps cannot change places.
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done) << print(errors());
  ASSERT_EQ(
      f.run([&] { ASSERT_TRUE(f.cdsEmpLeasing.locate("NRSEQUENCIALEMP", {stored.sequence})); }),
      Outcome::Done);
  ASSERT_EQ(f.selectPage(f.tshFormulario), Outcome::Done) << print(errors());
  // The last account of the contract: the one whose installment can be split.
  ASSERT_EQ(f.run([&] { f.cdsContasFormulario.last(); }), Outcome::Done);
  ASSERT_EQ(env.selectTab(f.tshParcelas), Outcome::Done) << print(errors());
  ASSERT_FALSE(f.cdsParcelas.isEmpty());
}

Outcome Rescheduling::alter() {
  return form().click(form().sbtAlterar);
}

Outcome Rescheduling::type(int row, const char* field, const std::string& text) {
  return form().editCell(form().dbgParcelas, row, col(form(), field), text);
}

Outcome Rescheduling::post() {
  return form().pressKey(form().dbgParcelas, toolkit::keys::Up);
}

Outcome Rescheduling::insert() {
  auto& f = form();
  // A negative row() is taken as row 0. The move to the column can be refused, for instance by the
  // motive check; Insert is then not pressed and that outcome is returned.
  const int row = f.dbgParcelas.row() < 0 ? 0 : f.dbgParcelas.row();
  if (Outcome o = f.selectCell(f.dbgParcelas, row, col(f, "VRATUAPAG")); o != Outcome::Done)
    return o;
  return f.pressKey(f.dbgParcelas, toolkit::keys::Insert);
}

Outcome Rescheduling::key(toolkit::Key k, toolkit::ShiftState shift) {
  return form().pressKey(form().dbgParcelas, k, shift);
}

std::string Rescheduling::row(int index) const {
  const toolkit::RecordSet& s = env.screen->cdsParcelas;
  std::string out;
  for (const char* field : {"NRPARCELAPAG", "DTATUAVENPAG", "VRATUAPAG", "VRAJUSTE", "VRFINALBPAG",
                            "VRORIGPAG", "CDMOTIPARC"}) {
    if (!out.empty()) out += '|';
    out += s.displayText(index, s.fieldByName(field).index());
  }
  return out;
}

std::vector<std::string> Rescheduling::rows() const {
  std::vector<std::string> out;
  for (int i = 0; i < env.screen->cdsParcelas.displayRowCount(); ++i) out.push_back(row(i));
  return out;
}

}  // namespace reschedtest
