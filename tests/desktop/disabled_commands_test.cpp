// A command that cannot work is off and says why: on the toolbar button's tip, on the menu
// item's tip, and in the status bar while the mouse is over the item in its menu. Walked as the
// operator meets the screen: before a company, on the list, during an inclusion, after Cancel.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "Cli_pag16000/screen/command_state.hpp"
#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/forms/views.hpp"
#include "desktop/host/application.hpp"
#include "desktop/host/main_window.hpp"
#include "operator_window.hpp"

namespace {

using desktoptest::ModalAnswers;

class DisabledCommands : public desktoptest::OperatorWindow {
 protected:
  void TearDown() override {
    for (const auto& u : answers.unexpected()) ADD_FAILURE() << "unexpected window " << u;
  }
  // A command as the window shows it: "" when it is on, otherwise the reason it gives (the
  // same on the button, the item's tip and its status tip). A command that is off without a
  // reason, or that shows one while on, fails.
  static std::string reasonOf(desktop::EmprestimoView& v, const char* item,
                              const char* button = nullptr) {
    auto* action = v.findChild<QAction*>(item);
    EXPECT_NE(action, nullptr) << item;
    if (!action) return "?";
    const QString status = action->statusTip();
    const QString tip = action->toolTip();
    if (action->isEnabled()) {
      EXPECT_FALSE(tip.contains('\n')) << item << ": " << tip.toStdString();
    } else {
      EXPECT_FALSE(status.isEmpty()) << item << " is off without a reason";
      EXPECT_TRUE(tip.endsWith(status)) << item << ": " << tip.toStdString();
    }
    if (button) {
      auto* b = v.findChild<QToolButton*>(button);
      EXPECT_NE(b, nullptr) << button;
      if (b) {
        EXPECT_EQ(b->isEnabled(), action->isEnabled()) << button;
        // The button's own tip first (with the shortcut), the reason under it.
        if (action->isEnabled())
          EXPECT_FALSE(b->toolTip().contains('\n')) << button << ": " << b->toolTip().toStdString();
        else
          EXPECT_EQ(b->toolTip().section('\n', 1), status) << button;
      }
    }
    return action->isEnabled() ? std::string() : status.toStdString();
  }
  ModalAnswers answers;
};

const std::string kCompany = pag16000::kMotivoEmpresa;
const std::string kEditing = pag16000::kMotivoEdicao;
const std::string kNothingToConfirm = "Não há inclusão nem alteração em andamento.";

TEST_F(DisabledCommands, EachCommandOffSaysWhyAndComesBackWhenItCanWork) {
  desktop::EmprestimoView& v = open();
  pag16000::TfrmEmprestimo& f = v.form();
  struct Expect {
    const char* item;
    const char* button;
    std::string why;
  };
  const auto check = [&](const char* situation, std::initializer_list<Expect> expected) {
    SCOPED_TRACE(situation);
    for (const Expect& e : expected) EXPECT_EQ(reasonOf(v, e.item, e.button), e.why) << e.item;
  };

  // The focus in the company panel at the start: everything waits for the company.
  check("before a company", {{"mnuIncluir", "sbtIncluir", kCompany},
                             {"mnuAlterar", "sbtAlterar", kCompany},
                             {"mnuFiltrar", "sbtFiltro", kCompany},
                             {"mnuContab", "sbtContab", kCompany},
                             {"mnuConfirmar", "sbtConfirmar", kNothingToConfirm},
                             {"mnuQuitacao", nullptr, kCompany},
                             {"mnuProjecao", nullptr, kCompany},
                             {"mnuHistorico", nullptr, kCompany},
                             {"mnuListagem", nullptr, kCompany}});

  chooseCompany(v);
  ASSERT_GT(f.cdsEmpLeasing.recordCount(), 0);
  check("the list", {{"mnuIncluir", "sbtIncluir", ""},
                     {"mnuAlterar", "sbtAlterar", ""},
                     {"mnuFiltrar", "sbtFiltro", ""},
                     {"mnuContab", "sbtContab", ""},
                     {"mnuConfirmar", "sbtConfirmar", kNothingToConfirm},
                     {"mnuCancelar", "sbtCancelar", kNothingToConfirm},
                     {"mnuQuitacao", nullptr, ""},
                     {"mnuProjecao", nullptr, ""},
                     {"mnuHistorico", nullptr, ""},
                     {"mnuListagem", nullptr, ""}});

  // Enter on the list: the contract's page, where Filtrar belongs to the list.
  auto* lista = w<QTableView>(v, "dbgPadrao");
  QTest::keyClick(lista, Qt::Key_Return);
  ASSERT_EQ(f.pgcPadrao.activePage(), &f.tshFormulario);
  EXPECT_EQ(reasonOf(v, "mnuFiltrar", "sbtFiltro"),
            "Filtrar é usado na Folha de Dados (a lista de contratos).");

  // Ctrl+I: while the new contract is typed, only Confirmar and Cancelar work.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Insert);
  check("including", {{"mnuIncluir", "sbtIncluir", kEditing},
                      {"mnuAlterar", "sbtAlterar", kEditing},
                      {"mnuExcluir", "sbtExcluir", kEditing},
                      {"mnuContab", "sbtContab", kEditing},
                      {"mnuConfirmar", "sbtConfirmar", ""},
                      {"mnuCancelar", "sbtCancelar", ""},
                      {"mnuQuitacao", nullptr, kEditing},
                      {"mnuProjecao", nullptr, kEditing},
                      {"mnuHistorico", nullptr, kEditing},
                      {"mnuListagem", nullptr, kEditing}});

  // Hovered in its menu, an item that is off says why in the main window's status bar.
  QStatusBar* bar = application().window().statusBar();
  auto* registro = w<QMenu>(v, "mnuRegistro");
  auto* incluir = w<QAction>(v, "mnuIncluir");
  auto* confirmar = w<QAction>(v, "mnuConfirmar");
  registro->popup(v.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(registro));
  QTest::mouseMove(registro, registro->actionGeometry(incluir).center());
  EXPECT_EQ(bar->currentMessage().toStdString(), kEditing);
  // An item that is on tells what it does (its hint), or nothing when it has none.
  QTest::mouseMove(registro, registro->actionGeometry(confirmar).center());
  EXPECT_EQ(bar->currentMessage(), confirmar->statusTip());
  registro->hide();
  EXPECT_TRUE(bar->currentMessage().isEmpty());

  // Cancel: the commands work again and say nothing more.
  cancelEdit(v, answers);
  ASSERT_EQ(f.cdsEmpLeasing.state(), toolkit::DataSetState::Browse);
  check("after Cancel", {{"mnuIncluir", "sbtIncluir", ""},
                         {"mnuAlterar", "sbtAlterar", ""},
                         {"mnuConfirmar", "sbtConfirmar", kNothingToConfirm},
                         {"mnuQuitacao", nullptr, ""},
                         {"mnuHistorico", nullptr, ""}});
}

TEST_F(DisabledCommands, TheToolbarNamesEachCommandAsItsMenuDoes) {
  desktop::EmprestimoView& v = open();
  const std::pair<const char*, const char*> pairs[] = {
      {"sbtIncluir", "mnuIncluir"},     {"sbtAlterar", "mnuAlterar"},
      {"sbtExcluir", "mnuExcluir"},     {"sbtProcurar", "mnuProcurar"},
      {"sbtVerificar", "mnuVerificar"}, {"sbtConfirmar", "mnuConfirmar"},
      {"sbtCancelar", "mnuCancelar"},   {"sbtFiltro", "mnuFiltrar"},
      {"sbtContab", "mnuContab"}};
  for (auto [button, item] : pairs) {
    auto* b = w<QToolButton>(v, button);
    auto* a = w<QAction>(v, item);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->text(), a->text().section('\t', 0, 0).remove('&')) << button;
  }
  EXPECT_EQ(w<QToolButton>(v, "sbtContab")->text(), QString::fromUtf8("Contabilização"));
}

}  // namespace
