/*
 * Lays out two accounting dialogs in code and runs them bound to headless forms. Each layout has
 * one build function with two users: a modal run, which also strips the default buttons and hands
 * the dialog to runBoundDialog, and a factory that returns the widgets unbound. The object names
 * tie the widgets to the controls of the forms, so a name changed here must change there too.
 */
#include "desktop/forms/lib00101_views.hpp"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "desktop/dialogs/qt_dialogs.hpp"

namespace desktop {

namespace {

// The library's windows are small and fixed, so their widgets are built here rather than
// generated: the name check of the window test keeps them in step with the headless forms.
template <class T>
T* named(QWidget* parent, const char* name) {
  // The parent owns the new widget, so callers keep the pointer only to place it in a layout.
  auto* w = new T(parent);
  w->setObjectName(name);
  return w;
}

// Both dialogs use this grid under the same object name, so a dialog can hold only one. Selection
// is by cell, not by row.
QTableView* grid(QWidget* parent) {
  auto* t = named<QTableView>(parent, "dbgLancamentos");
  t->setSelectionBehavior(QAbstractItemView::SelectItems);
  t->horizontalHeader()->setStretchLastSection(true);
  t->verticalHeader()->setVisible(false);
  return t;
}

// Read-only, because the figure is for display; the operator cannot type over it.
QLineEdit* total(QWidget* parent, const char* name) {
  auto* e = named<QLineEdit>(parent, name);
  e->setReadOnly(true);
  e->setAlignment(Qt::AlignRight);
  e->setMaximumWidth(140);
  return e;
}

void buildLancCont(QDialog& d) {
  d.resize(720, 360);
  auto* lay = new QVBoxLayout(&d);
  lay->setObjectName("lay_lanccont");
  lay->addWidget(named<QLabel>(&d, "lblLancamento"));
  lay->addWidget(grid(&d), 1);
  auto* foot = new QHBoxLayout();
  foot->setObjectName("lay_rodape");
  foot->addStretch(1);
  foot->addWidget(named<QLabel>(&d, "lblTotal"));
  foot->addWidget(total(&d, "edtTotal"));
  foot->addSpacing(24);
  foot->addWidget(named<QPushButton>(&d, "btnFechar"));
  lay->addLayout(foot);
}

void buildManutIntegra(QDialog& d) {
  d.resize(820, 420);
  auto* lay = new QVBoxLayout(&d);
  lay->setObjectName("lay_manutintegra");
  auto* top = new QGridLayout();
  top->setObjectName("lay_valores");
  top->addWidget(named<QLabel>(&d, "lblValorParte"), 0, 0);
  top->addWidget(total(&d, "edtValorParte"), 0, 1);
  top->addWidget(named<QLabel>(&d, "lblTotal"), 0, 2);
  top->addWidget(total(&d, "edtTotal"), 0, 3);
  // The empty fifth column takes the spare width, which keeps the labels and totals together on
  // the left.
  top->setColumnStretch(4, 1);
  lay->addLayout(top);
  lay->addWidget(grid(&d), 1);
  auto* foot = new QHBoxLayout();
  foot->setObjectName("lay_botoes");
  foot->addWidget(named<QPushButton>(&d, "btnContaDebito"));
  foot->addWidget(named<QPushButton>(&d, "btnContaCredito"));
  foot->addStretch(1);
  foot->addWidget(named<QPushButton>(&d, "btnOk"));
  foot->addWidget(named<QPushButton>(&d, "btnCancelar"));
  lay->addLayout(foot);
}

// Buttons of a bound dialog must not act as Qt's default button: Return belongs to the grid's
// cell editor, and OK is the headless form's to refuse.
void noDefaultButtons(QDialog& d) {
  // findChildren sees only widgets that exist already, so this must run after the build function.
  for (auto* b : d.findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
}

}  // namespace

int runLancContDialog(toolkit::Form& form, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("frmLancCont");
  buildLancCont(dialog);
  noDefaultButtons(dialog);
  // The dialog is on the stack: its widgets are gone when this returns, and only the modal result
  // survives.
  return runBoundDialog(form, dialog);
}

int runManutIntegraDialog(toolkit::Form& form, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("frmManutIntegra");
  buildManutIntegra(dialog);
  noDefaultButtons(dialog);
  return runBoundDialog(form, dialog);
}

// Uses the same object name and build function as the modal run, so a check on these widgets holds
// for the real window.
std::unique_ptr<QWidget> lancContWidgets() {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("frmLancCont");
  buildLancCont(*d);
  return d;
}

std::unique_ptr<QWidget> manutIntegraWidgets() {
  auto d = std::make_unique<QDialog>();
  d->setObjectName("frmManutIntegra");
  buildManutIntegra(*d);
  return d;
}

}  // namespace desktop
