#pragma once
// Binder: ties the Qt widgets of a form to the headless controls of the same name.
//
// From the headless side: enabled, visible, colour, text, read-only, items, checked, the
// active page, the focus and the grids' rows follow the controls through the form's change
// listener. From the widget side: keys, focus changes, clicks, item choices, tab clicks, cell
// selection and cell edits go to the form's entry points, so the screens' handlers run exactly
// as in the headless tests. Qt never edits a value on its own: a key pressed in a line edit is
// handed to the headless edit (its mask, case and length rules apply there) and the edit's
// text comes back; a refused focus move puts the Qt focus back where the headless form kept it.
//
// Names must match both ways. Objects named "lay_..." or "aux_..." (layouts and helpers of
// the form) and Qt's own "qt_..." children have no counterpart; neither have pop-up menus,
// which run through the dialog service.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/ui/ui.hpp"

class QWidget;
class QAction;
class QKeyEvent;
class QTableView;
class QColor;

namespace desktop {

class Binding;
class GridModel;

struct NameCheck {
  std::vector<std::string> headlessOnly;  // controls without a widget
  std::vector<std::string> widgetOnly;    // widgets without a control
  bool ok() const { return headlessOnly.empty() && widgetOnly.empty(); }
  std::string describe() const;
};

// Compares the names of the form's controls with the object names under `root`.
NameCheck checkNames(const toolkit::Form& form, const QObject& root);

// The colour a headless colour stands for (Default: an invalid QColor, the widget's own).
QColor qtColor(toolkit::Color c);
// What an input's colour tells the operator ("Amarelo: preenchimento obrigatório."); empty for
// the colours that tell nothing (white, every input's own). The legend is all of them in one line,
// shown in the status bar the first time coloured fields appear, and in the help.
QString colourMeaning(toolkit::Color c);
QString colourLegend();

// A Qt key event as the headless form takes it: the key code and shift state, and the typed
// text when it is a plain character (no Ctrl or Alt). Nothing for a lone modifier.
struct HeadlessKey {
  toolkit::Key key = 0;
  toolkit::ShiftState shift;
  std::string text;  // UTF-8, empty for keys that type nothing
};
std::optional<HeadlessKey> translateKey(const QKeyEvent& event);

class Binder : public QObject {
  Q_OBJECT
 public:
  // Binds every control of `form` to the object of its name under `root`. Strict: throws
  // std::logic_error naming the differences when the names do not match both ways. Otherwise
  // the differences are reported on standard error and what matches is bound, so that a form
  // one control behind its screen still opens (the name check of the tests is what fails).
  Binder(toolkit::Form& form, QWidget& root, bool strict = false);
  ~Binder() override;

  toolkit::Form& form() const { return form_; }
  QObject* objectFor(const toolkit::Control& c) const;
  toolkit::Control* controlFor(const QObject* o) const;
  // Shows every property of every control again.
  void refreshAll();
  // `button` runs the same command as `item`: its hint names the item's shortcut too.
  void pairCommand(toolkit::Control& button, toolkit::MenuItem& item);
  // Runs after each operator action (for the host: the status bar, a closed form).
  std::function<void(toolkit::Outcome)> afterAction;
  // The headless form was shown or hidden (a dialog closes its window then).
  std::function<void(bool)> formVisibility;
  // A key the view takes before the form (a dialog's Enter that confirms it): the outcome when
  // taken, nothing to let the form have it.
  std::function<std::optional<toolkit::Outcome>(toolkit::Control&, const HeadlessKey&)> viewKey;
  // F1 on any bound form: the operator's help for it (the host sets it once for the process).
  static std::function<void(const toolkit::Form&)>& helpHandler();
  // The properties a control shows when it is shown whole.
  static const std::vector<toolkit::Property>& allProperties();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class Binding;
  void bindObject(toolkit::Control& c, QObject& o);
  void apply(toolkit::Control& c, toolkit::Property p);
  void applyAll(toolkit::Control& c);
  void syncFocus();
  void syncEdit(toolkit::CustomEdit& e);
  void done(toolkit::Outcome o);
  // The colours' legend in the status bar, the first time coloured inputs are in sight.
  void showColourLegendOnce();
  // After an action: a page control holding the focus hands it to its page's first field.
  void focusShownPage();
  // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn, Ctrl+PgUp: the next or previous tab of the page
  // control around the focus. False for any other key.
  bool switchTab(const HeadlessKey& k);
  // The keys every control shares before its own: the tabs, F1, the view's own keys. True
  // when taken.
  bool sharedKey(toolkit::Control& c, const HeadlessKey& k);
  // Escape on a dialog closes it (the form may refuse).
  toolkit::Outcome escapeCloses(const HeadlessKey& k, toolkit::Outcome o);
  toolkit::PageControl* tabsToSwitch() const;
  bool handleKey(toolkit::Control& c, QKeyEvent& e);
  // A press on the "..." button of a grid cell: the grid's edit-button click. False when the
  // press is elsewhere.
  bool pressEditButton(toolkit::Control& c, QTableView& table, QEvent* event);
  bool handleGridKey(toolkit::DBGrid& grid, QKeyEvent& e);
  void openCell(toolkit::DBGrid& grid);
  toolkit::Outcome postRow(toolkit::DBGrid& grid);
  toolkit::TabSheet* sheetOf(QWidget* page) const;

  toolkit::Form& form_;
  QPointer<QWidget> root_;
  std::unordered_map<const toolkit::Control*, QObject*> toQt_;
  std::unordered_map<const QObject*, toolkit::Control*> toHeadless_;
  std::unordered_map<const toolkit::DBGrid*, GridModel*> models_;
  std::unordered_map<const QObject*, toolkit::Control*> tabBars_;  // tab bar -> page control
  // How each bound control shows on its widget (bindings.hpp).
  std::unordered_map<const toolkit::Control*, std::unique_ptr<Binding>> bindings_;
  int syncing_ = 0;
  // The control whose focus the last FocusIn asked for (a press that follows asks no more).
  toolkit::Control* focusTried_ = nullptr;
  bool alive_ = true;
  // The tabs were switched on the key's shortcut override: its key press does nothing more.
  bool switchedOnOverride_ = false;
  std::unordered_map<const toolkit::Control*, toolkit::MenuItem*> commandOf_;  // button -> item
  // A text field's undo: its text when the focus came, and the one an undo took away.
  const toolkit::Control* undoFor_ = nullptr;
  std::string undoText_;
  std::optional<std::string> redoText_;
};

}  // namespace desktop
