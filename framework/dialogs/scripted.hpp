#pragma once
// A scripted DialogService for tests: answers come from queues filled by the test, and every
// dialog shown is recorded, so a test can read "the error X was shown once, nothing else".
// A question asked with no answer queued is recorded as unanswered and fails loudly
// (std::logic_error), so a script never silently answers something the test did not foresee.

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/dialogs/dialogs.hpp"

namespace framework::dialogs {

class ScriptedDialogs final : public DialogService {
 public:
  enum class Kind {
    Error,
    Info,
    Warning,
    Question,
    Text,
    Pick,
    MultiPick,
    Search,
    Menu,
    Modal,
    BusyOn,
    BusyOff
  };
  struct Shown {
    Kind kind;
    std::string text;  // message, question, list title, menu captions joined by '|', form name
  };

  using PickAnswer = std::function<std::optional<std::size_t>(const Table&)>;
  using MultiAnswer = std::function<std::optional<std::vector<std::string>>(const MultiPick&)>;
  using MenuAnswer = std::function<std::optional<std::size_t>(const std::vector<MenuItem>&)>;
  using ModalAnswer = std::function<int(toolkit::Form&)>;

  // Queue answers, in the order the questions will come.
  ScriptedDialogs& answerYes() { return answerYesNo(true); }
  ScriptedDialogs& answerNo() { return answerYesNo(false); }
  ScriptedDialogs& answerYesNo(bool yes);
  ScriptedDialogs& answerText(std::string text);
  ScriptedDialogs& answerTextCancel();
  ScriptedDialogs& pickRow(std::size_t row);
  // Picks the first row whose `field` shows `text`; no such row fails the test's script.
  ScriptedDialogs& pickWhere(const std::string& field, const std::string& text);
  ScriptedDialogs& pickCancel();
  ScriptedDialogs& pick(PickAnswer answer);
  ScriptedDialogs& pickKeys(const std::vector<std::string>& keys);
  ScriptedDialogs& pickManyCancel();
  ScriptedDialogs& searchRow(std::size_t row);
  ScriptedDialogs& searchCancel();
  ScriptedDialogs& menuItem(const std::string& name);  // chooses the item of that component name
  ScriptedDialogs& menuDismiss();
  ScriptedDialogs& modal(ModalAnswer answer);

  // What was shown, in order.
  const std::vector<Shown>& log() const { return log_; }
  std::vector<std::string> texts(Kind kind) const;
  std::vector<std::string> errors() const { return texts(Kind::Error); }
  int count(Kind kind, std::string_view text) const;
  int count(Kind kind) const;
  // The last table offered in a pick, multi-pick or search, for checking its rows.
  const Table& lastTable() const { return lastTable_; }
  const MultiPick& lastMultiPick() const { return lastMulti_; }
  const std::vector<MenuItem>& lastMenu() const { return lastMenu_; }
  int busyDepth() const { return busyDepth_; }
  // Questions asked with nothing queued for them.
  const std::vector<std::string>& unanswered() const { return unanswered_; }
  // Answers queued and never used.
  std::size_t pendingAnswers() const;
  void clearLog() { log_.clear(); }

  void showError(std::string_view text) override;
  void showInfo(std::string_view text) override;
  void showWarning(std::string_view text) override;
  bool askYesNo(std::string_view text) override;
  std::optional<std::string> askText(std::string_view prompt, std::string_view initial) override;
  std::optional<std::size_t> pickOne(const Table& table) override;
  std::optional<std::vector<std::string>> pickMany(const MultiPick& pick) override;
  std::optional<std::size_t> searchRecord(const Table& table) override;
  std::optional<std::size_t> popupMenu(const std::vector<MenuItem>& items) override;
  // The answer drives the form (types, clicks its confirm button) and returns its result.
  int runModal(toolkit::Form& form) override;
  void busyOn() override;
  void busyOff() override;

 private:
  [[noreturn]] void noAnswer(const std::string& what);

  std::vector<Shown> log_;
  std::deque<bool> yesNo_;
  std::deque<std::optional<std::string>> texts_;
  std::deque<PickAnswer> picks_;
  std::deque<MultiAnswer> multis_;
  std::deque<PickAnswer> searches_;
  std::deque<MenuAnswer> menus_;
  std::deque<ModalAnswer> modals_;
  Table lastTable_;
  MultiPick lastMulti_;
  std::vector<MenuItem> lastMenu_;
  std::vector<std::string> unanswered_;
  int busyDepth_ = 0;
};

}  // namespace framework::dialogs
