#pragma once
// The bindings of the binder: one small class per kind of widget, each of which wires its
// widget's signals to the form and shows its control's properties on the widget.
//
// The properties every widget shows the same way (enabled, visible, hint, colour) are shown in
// one place, `WidgetBinding`; a kind only says what it shows on top (a line edit its text and
// read-only state, a grid its rows and columns, a combo its items). Which binding a widget
// gets is one row of the table in `makeBinding`, so a new kind of widget is a class and a row.

#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "toolkit/ui/ui.hpp"

class QObject;
class QWidget;

namespace desktop {

class Binder;
class GridModel;

class Binding {
 public:
  Binding(Binder& binder, toolkit::Control& control) : binder_(binder), control_(control) {}
  virtual ~Binding() = default;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // Shows property `p` of the control on its widget (the binder holds the sync guard).
  virtual void show(toolkit::Property p) = 0;

  toolkit::Control& control() const { return control_; }

 protected:
  // What the bindings share of the binder.
  toolkit::Form& form() const;
  bool syncing() const;
  void done(toolkit::Outcome o) const;
  void apply(toolkit::Control& c, toolkit::Property p) const;
  void syncEdit(toolkit::CustomEdit& e) const;
  QObject* objectFor(const toolkit::Control& c) const;
  // The menu item whose command a button runs, if any.
  const toolkit::MenuItem* commandOf(const toolkit::Control& button) const;
  // The buttons paired with `item`.
  std::vector<toolkit::Control*> buttonsOf(const toolkit::MenuItem& item) const;
  void formVisibility(bool shown) const;
  void registerGrid(const toolkit::DBGrid& grid, GridModel* model) const;
  void registerTabBar(const QObject* bar, toolkit::Control& pages) const;
  // The form's own window (status tips go there).
  QWidget* statusWidget() const;

  Binder& binder_;
  toolkit::Control& control_;
};

// A widget's binding: enabled, visible, the hint and the colour shown here for every kind,
// everything else by `showOwn`.
class WidgetBinding : public Binding {
 public:
  WidgetBinding(Binder& binder, toolkit::Control& control, QWidget& widget)
      : Binding(binder, control), widget_(widget) {}
  void show(toolkit::Property p) final;

 protected:
  virtual void showOwn(toolkit::Property) {}
  // Whether the control's colour is the widget's background (inputs and grids).
  virtual bool coloured() const { return false; }
  // The tip when the control has no hint: the view's own ("pagTip"), if any.
  virtual QString fallbackTip() const;
  QWidget& widget_;
};

// `tip`, and under it why the control is off while it is (its disabled hint).
QString withReason(const QString& tip, const toolkit::Control& c);

// The binding of `object` to `control`, wired and ready to show; nothing for an object that
// has no part in the binding (a plain QObject).
std::unique_ptr<Binding> makeBinding(Binder& binder, toolkit::Control& control, QObject& object);

}  // namespace desktop
