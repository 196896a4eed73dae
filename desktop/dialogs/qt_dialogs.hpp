#pragma once
// The framework's dialog services as Qt windows: message boxes with the system's texts, the
// pick lists, the multi-selection pick, the record search, pop-up menus, modal forms and the
// busy indicator.
//
// Modal forms: a headless form shown modally (the filter dialog) needs its Qt view; the host
// registers a view factory per form name, and runModal builds the view, binds it, shows the
// form and runs until the headless form hides itself (confirm) or the window is closed.

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialogs/dialogs.hpp"

class QDialog;
class QPoint;
class QLabel;
class QWidget;

namespace desktop {

class Binder;

// The busy indicator: a wait cursor and a note in the window, shown only when a call lasts
// longer than `delay`, and gone as soon as the last busyOff comes (or settle() after an
// error left calls unbalanced).
class BusyIndicator : public QObject {
  Q_OBJECT
 public:
  explicit BusyIndicator(int delayMs = 300);
  ~BusyIndicator() override;
  void on();
  void off();
  // Forces the indicator off whatever the depth: an operator action has ended.
  void settle();
  // Called while a call waits (the event loop of a waiting call runs it).
  void poll();
  bool shown() const { return shown_; }
  int depth() const { return depth_; }
  // Where the note is shown (the main window); may be null.
  void setWindow(QWidget* window) { window_ = window; }
  // Hidden while a message box asks the operator something.
  void suspend();
  void resume();

 private:
  void show();
  void hide();
  int delayMs_;
  int depth_ = 0;
  int suspended_ = 0;
  bool shown_ = false;
  QElapsedTimer since_;
  QPointer<QWidget> window_;
  QPointer<QLabel> note_;
};

class QtDialogs final : public framework::dialogs::DialogService {
 public:
  using ViewFactory = std::function<int(toolkit::Form& form, QWidget* parent)>;

  QtDialogs();
  ~QtDialogs() override;

  // The window dialogs are centred on.
  void setParentWindow(QWidget* w);
  QWidget* parentWindow() const { return parent_; }
  BusyIndicator& busy() { return busy_; }
  // Registers the Qt view of a form shown modally, by the form's name.
  void registerModal(const std::string& formName, ViewFactory factory);

  void showError(std::string_view text) override;
  void showInfo(std::string_view text) override;
  void showWarning(std::string_view text) override;
  bool askYesNo(std::string_view text) override;
  std::optional<std::string> askText(std::string_view prompt, std::string_view initial) override;
  std::optional<std::size_t> pickOne(const framework::dialogs::Table& table) override;
  std::optional<std::vector<std::string>> pickMany(
      const framework::dialogs::MultiPick& pick) override;
  std::optional<std::size_t> searchRecord(const framework::dialogs::Table& table) override;
  std::optional<std::size_t> popupMenu(
      const std::vector<framework::dialogs::MenuItem>& items) override;
  std::optional<std::size_t> popupMenuAt(const std::vector<framework::dialogs::MenuItem>& items,
                                         const toolkit::Control& anchor) override;
  int runModal(toolkit::Form& form) override;
  // The headless form shown modally right now (the innermost), if any.
  toolkit::Form* activeModal() const { return modalStack_.empty() ? nullptr : modalStack_.back(); }
  void busyOn() override { busy_.on(); }
  void busyOff() override { busy_.off(); }

 private:
  void message(int icon, const char* title, std::string_view text);
  std::optional<std::size_t> runPopup(const std::vector<framework::dialogs::MenuItem>& items,
                                      const QPoint& at);
  QPointer<QWidget> parent_;
  BusyIndicator busy_;
  std::map<std::string, ViewFactory> modals_;
  std::vector<toolkit::Form*> modalStack_;
};

// Runs a Qt dialog that stands for a headless form: binds it, shows the form, and returns the
// form's modal result once it hid itself (mrCancel when the window was closed).
int runBoundDialog(toolkit::Form& form, QDialog& dialog,
                   const std::function<void(Binder&)>& prepare = {});

// Pixels a pick list column takes for a width given in characters.
int columnPixels(int chars, int titleChars);

}  // namespace desktop
