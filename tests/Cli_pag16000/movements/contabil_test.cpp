// The accounting entries of a contract: the "Contabilização" command on each page, and the
// save's accounting maintenance.

#include <gtest/gtest.h>

#include "lib00101/lanc_cont.hpp"
#include "lib00101/lib00101.hpp"
#include "lib00101/manut_integra.hpp"
#include "screen_fixture.hpp"

namespace {

using namespace screentest;
using Kind = framework::dialogs::ScriptedDialogs::Kind;
using toolkit::Outcome;

// Branch and sequence together identify the contract. An ASSERT leaves only the function or lambda
// it stands in, so after a failed locate the failure is recorded but the calling test continues.
void select(ScreenEnv& e, const Stored& c) {
  ASSERT_EQ(e.form().run([&] {
    ASSERT_TRUE(
        e.form().cdsEmpLeasing.locate("CDFILIPROC;NRSEQUENCIALEMP", {c.branch, c.sequence}));
  }),
            Outcome::Done);
}

// The operator looks at the entries window and closes it; its lines are kept for the test.
struct Olha {
  // Starts at -1 and is set only when the window opens, so a check for more than 0 fails both for
  // a window that never came and for one without lines.
  int linhas = -1;
  // The handler keeps a pointer to this object and runs later, during the command. Create the
  // object before the click and keep it alive until the click returns. The cast throws if a
  // different window opens.
  explicit Olha(ScreenEnv& env) {
    env.ui.modal([this](toolkit::Form& f) {
      auto& w = dynamic_cast<Lib00101::TfrmLancCont&>(f);
      linhas = w.cdsLancCont.recordCount();
      w.click(w.btnFechar);
      return w.modalResult();
    });
  }
};

// Reads one argument of the latest GetLancCont call, counted from 0: the company is 0 and the
// entry number is 1. at() throws if there are fewer arguments.
std::string arg(const ScreenEnv& env, std::size_t i) {
  return env.lastArgs("GetLancCont").at(i).value().text().str();
}

TEST(Contabilizacao, ListAndDataPagesOpenTheCurrentAccountsEntries) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  select(env, env.c1);
  ASSERT_TRUE(f.sbtContab.enabled());
  EXPECT_EQ(f.mnuContab.shortcut(), "Ctrl+B");
  // The list page is tried with the button and the data-entry page with the shortcut, so both ways
  // into the command are covered. Both must ask for the current account's entry number.
  for (bool dataPage : {false, true}) {
    SCOPED_TRACE(dataPage ? "data-entry page" : "list page");
    if (dataPage) {
      ASSERT_EQ(f.chooseMenu(f.mnuFormulario), Outcome::Done);
    }
    Olha olha(env);
    EXPECT_EQ(dataPage ? f.pressShortcut("Ctrl+B") : f.click(f.sbtContab), Outcome::Done)
        << ::testing::PrintToString(env.ui.errors());
    EXPECT_EQ(arg(env, 0), "01");
    EXPECT_EQ(arg(env, 1), cur(f.cdsContasFormulario, "NRLANCTBDOC"));
    EXPECT_GT(olha.linhas, 0);
  }
  // The count covers both passes, one window each. No menu may appear, because on these pages
  // there is just the account's entry to show.
  EXPECT_EQ(env.ui.count(Kind::Modal, "frmLancCont"), 2);
  EXPECT_EQ(env.ui.count(Kind::Menu), 0);

  // A maintenance window the library left behind goes once the command is done.
  Lib00101::frmManutIntegra = std::make_unique<Lib00101::TfrmManutIntegra>();
  Olha olha(env);
  ASSERT_EQ(f.click(f.sbtContab), Outcome::Done);
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);
}

TEST(Contabilizacao, DebitItemOpensTheIofEntries) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  select(env, env.c1);  // credit and IOF
  ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
  // The menu choice and the window's answer are both queued before the shortcut, since the command
  // asks for them in turn while it runs.
  env.ui.menuItem("itDebito");
  Olha olha(env);
  ASSERT_EQ(f.pressShortcut("Ctrl+B"), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  EXPECT_TRUE(env.ui.lastMenu().at(0).enabled);
  // The number comes from the debit movement, not from the account. The check after it rules out
  // two empty texts being accepted as equal.
  EXPECT_EQ(arg(env, 1), cur(f.cdsDebito, "LANCCONT"));
  EXPECT_FALSE(arg(env, 1).empty());
  EXPECT_GT(olha.linhas, 0);
}

TEST(Contabilizacao, CreditPageOffersTheTickedMovements) {
  ScreenEnv env;
  auto& f = env.form();
  ASSERT_EQ(env.chooseCompany("1"), Outcome::Done);
  select(env, env.c2);  // credit only
  ASSERT_EQ(f.chooseMenu(f.mnuCredito), Outcome::Done);
  ASSERT_TRUE(f.sbtContab.enabled());

  env.ui.menuItem("itCredito");
  Olha olha(env);
  ASSERT_EQ(f.click(f.sbtContab), Outcome::Done) << ::testing::PrintToString(env.ui.errors());
  const auto& menu = env.ui.lastMenu();
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].name, "itDebito");
  // This contract has no debit movement, so its item stays in the menu but cannot be chosen. The
  // items keep their places, debit first and credit second.
  EXPECT_FALSE(menu[0].enabled);
  EXPECT_EQ(menu[1].name, "itCredito");
  EXPECT_TRUE(menu[1].enabled);
  EXPECT_EQ(arg(env, 1), cur(f.cdsCredito, "LANCCONT"));
  EXPECT_FALSE(arg(env, 1).empty());
  EXPECT_GT(olha.linhas, 0);

  // Dismissing the menu opens nothing.
  env.ui.menuDismiss();
  // The earlier click has already made such a call, so the number is compared before and after
  // instead of with zero.
  const int before = env.calls("GetLancCont");
  ASSERT_EQ(f.click(f.sbtContab), Outcome::Done);
  EXPECT_EQ(env.calls("GetLancCont"), before);
}

// The proposal of the save, as the server answers it with "ERRO3".
wire::Packet proposta() {
  // Values are matched to fields by position, so the row must follow the field order. The credit
  // account is left empty: it is what the correction test fills in.
  wire::Packet p;
  p.fields = {{"NRLANCTB", wire::Type::Text, 12},    {"NRSEQITEM", wire::Type::Integer, 0},
              {"CDEMPRESA", wire::Type::Text, 2},    {"DTLANCTB", wire::Type::Date, 0},
              {"IDORIGEM", wire::Type::Text, 1},     {"CDCONTADEB", wire::Type::Text, 20},
              {"CDCONTACRED", wire::Type::Text, 20}, {"VRLANCTB", wire::Type::Number, 0},
              {"DSHISTORICO", wire::Type::Text, 100}};
  p.rows.push_back({wire::Value(std::string()), wire::Value(1), wire::Value(std::string("01")),
                    wire::Value(date(2026, 12, 1)), wire::Value(std::string("P")),
                    wire::Value(std::string("11209001")), wire::Value(std::string()),
                    wire::Value(1000.0), wire::Value(std::string("Empréstimo"))});
  return p;
}

TEST(ManutencaoContabil, NullGivesNullWithoutWindowOrMessage) {
  ScreenEnv env;
  auto& f = env.form();
  // Starts with a text, so that a null result can only have come from the method.
  wire::Node r = wire::Node(std::string("x"));
  ASSERT_EQ(f.run([&] { r = f.ManutencaoContabil(wire::Node()); }), Outcome::Done);
  EXPECT_TRUE(r.isNull());
  EXPECT_EQ(env.ui.count(Kind::Modal), 0);
  EXPECT_TRUE(env.ui.errors().empty());
}

TEST(ManutencaoContabil, AbandonedCorrectionRefusesAndTheWindowIsReleased) {
  ScreenEnv env;
  auto& f = env.form();
  env.ui.modal([](toolkit::Form& w) {
    auto& m = dynamic_cast<Lib00101::TfrmManutIntegra&>(w);
    // Cancelling leaves the proposal uncorrected. The method must then abort with its message and
    // still release the window, which the null check on the global pointer confirms.
    m.click(m.btnCancelar);
    return m.modalResult();
  });
  EXPECT_EQ(f.run([&] { f.ManutencaoContabil(wire::Node(proposta())); }), Outcome::Aborted);
  EXPECT_EQ(env.ui.errors(),
            std::vector<std::string>{"Não é possível fazer lançamento contábil com erros de "
                                     "contabilização."});
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);
}

TEST(ManutencaoContabil, CorrectedEntriesComeBackAndTheWindowIsReleased) {
  ScreenEnv env;
  auto& f = env.form();
  env.ui.modal([](toolkit::Form& w) {
    auto& m = dynamic_cast<Lib00101::TfrmManutIntegra&>(w);
    // Fills the empty credit account of the first line before confirming. The returned packet must
    // carry the new account along with the untouched amount of 1000.
    m.editCell(m.dbgLancamentos, 0, Lib00101::TfrmManutIntegra::kColContaCredito, "21201001");
    m.click(m.btnOk);
    return m.modalResult();
  });
  wire::Node r;
  ASSERT_EQ(f.run([&] { r = f.ManutencaoContabil(wire::Node(proposta())); }), Outcome::Done)
      << ::testing::PrintToString(env.ui.errors());
  ASSERT_TRUE(r.isPacket());
  EXPECT_EQ(r.packet().at(0, "CDCONTACRED").text(), "21201001");
  EXPECT_DOUBLE_EQ(r.packet().at(0, "VRLANCTB").number(), 1000.0);
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);

  // A window the library left behind goes when the screen closes.
  Lib00101::frmManutIntegra = std::make_unique<Lib00101::TfrmManutIntegra>();
  // Closing is the second place where the window is released, for one that did not come from
  // ManutencaoContabil itself.
  ASSERT_EQ(f.close(), Outcome::Done);
  EXPECT_EQ(Lib00101::frmManutIntegra, nullptr);
}

}  // namespace
