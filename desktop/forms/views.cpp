/*
 * Builds the Qt widgets of the contract window and the filter dialog from their .ui classes and
 * ties them to the headless forms. Widgets come first, then the binder, then the pairing of
 * buttons with menu items, which needs the binder. The filter part exists in two variants chosen
 * by PAG_HAVE_FILTRO, so callers link either way.
 */
#include "desktop/forms/views.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableView>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/dialogs/qt_dialogs.hpp"
#include "desktop/forms/contract_summary.hpp"
#include "desktop/forms/contract_tools.hpp"
#include "desktop/help/help_window.hpp"
#include "ui_emprestimo.h"
#ifdef PAG_HAVE_FILTRO
#include "ui_filtro_lanc_cont_pagar.h"
#endif

namespace desktop {

namespace {

// The artwork of the status lights: a 17 x 17 light on a transparent ground.
QPixmap lightPixmap(const std::string& picture) {
  // The 13 pixel circle starts at 2, which leaves a margin on each side for the darker outline and
  // its smoothed edge.
  QPixmap p(17, 17);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing, true);
  QColor c = pictureColor(picture);
  g.setPen(c.darker(150));
  g.setBrush(c);
  g.drawEllipse(QRect(2, 2, 13, 13));
  return p;
}

}  // namespace

// The Ui object is only a set of pointers and may go when the constructor ends; the widgets it
// made are children of this window. The form is held by reference and must outlive the view.
EmprestimoView::EmprestimoView(pag16000::TfrmEmprestimo& form, QWidget* parent)
    : QMainWindow(parent), form_(form) {
  Ui::frmEmprestimo ui;
  ui.setupUi(this);
  // A light is matched to its control by object name. When the form has no such control, or it is
  // not an Image, the label keeps what the .ui file gave it.
  for (QLabel* l : {ui.imgAmarelo, ui.imgCinza, ui.imgVermelho}) {
    auto* img = dynamic_cast<toolkit::Image*>(form.find(l->objectName().toStdString()));
    if (img) {
      l->setPixmap(lightPixmap(img->picture()));
      // The view's own tip, kept by the binder while the control has no hint of its own.
      l->setProperty("pagTip", pictureMeaning(img->picture()));
    }
  }
  binder_ = new Binder(form, *this);
  summary_ = new ContractSummary(form, *this);
  tools_ = new ContractTools(form, *this);
  // Each button is paired with the menu item of the same command; the binder must exist by now.
  const std::pair<toolkit::Control*, toolkit::MenuItem*> commands[] = {
      {&form.sbtIncluir, &form.mnuIncluir},     {&form.sbtAlterar, &form.mnuAlterar},
      {&form.sbtExcluir, &form.mnuExcluir},     {&form.sbtProcurar, &form.mnuProcurar},
      {&form.sbtVerificar, &form.mnuVerificar}, {&form.sbtConfirmar, &form.mnuConfirmar},
      {&form.sbtCancelar, &form.mnuCancelar},   {&form.sbtFiltro, &form.mnuFiltrar},
      {&form.sbtContab, &form.mnuContab}};
  for (auto [button, item] : commands) binder_->pairCommand(*button, *item);
}

EmprestimoView::~EmprestimoView() = default;

std::unique_ptr<QWidget> emprestimoWidgets() {
  auto w = std::make_unique<QMainWindow>();
  Ui::frmEmprestimo ui;
  ui.setupUi(w.get());
  return w;
}

#ifdef PAG_HAVE_FILTRO
std::unique_ptr<QWidget> filtroWidgets() {
  auto w = std::make_unique<QDialog>();
  Ui::frmFiltroLancContPagar ui;
  ui.setupUi(w.get());
  return w;
}

// The dialog lives on the stack and the handlers capture it and the form by reference, which holds
// because the call returns only when the dialog has ended.
int runFiltroDialog(toolkit::Form& form, QWidget* parent) {
  QDialog dialog(parent);
  Ui::frmFiltroLancContPagar ui;
  ui.setupUi(&dialog);
  // "Ajuda": the operator's help at the dialog's section.
  if (auto* help = dialog.findChild<QAbstractButton*>("sbtAjuda"))
    QObject::connect(help, &QAbstractButton::clicked, &dialog,
                     [&form, &dialog] { showHelp(form.name(), &dialog); });
  return runBoundDialog(form, dialog, [&form](Binder& b) {
    // Either control may be absent from the form, and then the pair is left out.
    auto* limpa = form.find("sbtLimpa");
    auto* desfazer = dynamic_cast<toolkit::MenuItem*>(form.find("mnuDesfazer"));
    if (limpa && desfazer) b.pairCommand(*limpa, *desfazer);
    // Enter (outside a note or a grid) and Ctrl+G confirm the dialog, as its button does.
    b.viewKey = [&form, &b](toolkit::Control& c,
                            const HeadlessKey& k) -> std::optional<toolkit::Outcome> {
      QObject* o = b.objectFor(c);
      // A control with no widget gives a null object, which counts as neither note nor grid, so
      // Enter confirms there too.
      const bool enter = k.key == toolkit::keys::Return && k.shift.none() &&
                         !qobject_cast<QPlainTextEdit*>(o) && !qobject_cast<QTableView*>(o);
      // Ctrl must be the only one of the three modifiers: Ctrl+Shift+G does not confirm.
      const bool ctrlG = k.key == 'G' && k.shift.ctrl && !k.shift.alt && !k.shift.shift;
      toolkit::Control* confirm = form.find("sbtConfirma");
      // With the button missing or disabled the key is left unanswered here, so the keyboard
      // cannot confirm what the mouse could not.
      if ((!enter && !ctrlG) || !confirm || !confirm->enabled()) return std::nullopt;
      return form.click(*confirm);
    };
  });
}
#else
// Without the filter's .ui form there are no widgets to hand out, so callers must expect null.
std::unique_ptr<QWidget> filtroWidgets() {
  return nullptr;
}

// Reports a cancel, so the caller sees a dialog that ended without confirming.
int runFiltroDialog(toolkit::Form&, QWidget*) {
  return framework::dialogs::mrCancel;
}
#endif

}  // namespace desktop
