/*
 * Plays the operator's part from scripts: each kind of question has its own queue, filled by the
 * chained calls and consumed first in, first out. A dialog call first logs what was shown, then
 * takes the front answer of its queue and returns what it yields. An empty queue, or an answer
 * that a check rejects, goes through noAnswer, which records the failure and throws. Order matters
 * only within one queue, since a yes/no answer and a pick never compete for the same place.
 */
#include "framework/dialogs/scripted.hpp"

#include "toolkit/ui/form.hpp"

namespace framework::dialogs {

ScriptedDialogs& ScriptedDialogs::answerYesNo(bool yes) {
  yesNo_.push_back(yes);
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answerText(std::string text) {
  texts_.emplace_back(std::move(text));
  return *this;
}

// A cancel is a queued answer too: an empty optional in the queue, which askText tells apart from
// having no answer left.
ScriptedDialogs& ScriptedDialogs::answerTextCancel() {
  texts_.emplace_back(std::nullopt);
  return *this;
}

ScriptedDialogs& ScriptedDialogs::pickRow(std::size_t row) {
  return pick([row](const Table&) { return std::optional<std::size_t>(row); });
}

// The search runs when the list is shown, not when the answer is queued, so the script can name a
// row before its table exists. A missing column fails just as a missing text does.
ScriptedDialogs& ScriptedDialogs::pickWhere(const std::string& field, const std::string& text) {
  return pick([this, field, text](const Table& t) {
    auto row = t.find(field, text);
    if (!row) noAnswer("pick list \"" + t.title + "\" has no row with " + field + " = " + text);
    return row;
  });
}

ScriptedDialogs& ScriptedDialogs::pickCancel() {
  return pick([](const Table&) { return std::optional<std::size_t>(); });
}

ScriptedDialogs& ScriptedDialogs::pick(PickAnswer answer) {
  picks_.push_back(std::move(answer));
  return *this;
}

// The keys are returned as given, without a check against the keys on offer, so list them in row
// order as the interface promises.
ScriptedDialogs& ScriptedDialogs::pickKeys(const std::vector<std::string>& keys) {
  multis_.emplace_back([keys](const MultiPick&) { return std::optional(keys); });
  return *this;
}

ScriptedDialogs& ScriptedDialogs::pickManyCancel() {
  multis_.emplace_back([](const MultiPick&) { return std::optional<std::vector<std::string>>(); });
  return *this;
}

ScriptedDialogs& ScriptedDialogs::searchRow(std::size_t row) {
  searches_.emplace_back([row](const Table&) { return std::optional<std::size_t>(row); });
  return *this;
}

ScriptedDialogs& ScriptedDialogs::searchCancel() {
  searches_.emplace_back([](const Table&) { return std::optional<std::size_t>(); });
  return *this;
}

// Matches the component name, not the caption, so an '&' marker or a new wording does not matter.
// An item found here can still be refused by popupMenu when it is disabled or hidden.
ScriptedDialogs& ScriptedDialogs::menuItem(const std::string& name) {
  menus_.emplace_back([this, name](const std::vector<MenuItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].name == name) return std::optional<std::size_t>(i);
    noAnswer("pop-up menu has no item " + name);
  });
  return *this;
}

ScriptedDialogs& ScriptedDialogs::menuDismiss() {
  menus_.emplace_back([](const std::vector<MenuItem>&) { return std::optional<std::size_t>(); });
  return *this;
}

ScriptedDialogs& ScriptedDialogs::modal(ModalAnswer answer) {
  modals_.push_back(std::move(answer));
  return *this;
}

std::vector<std::string> ScriptedDialogs::texts(Kind kind) const {
  std::vector<std::string> out;
  for (const auto& s : log_)
    if (s.kind == kind) out.push_back(s.text);
  return out;
}

// Counts exact matches of the whole text; part of a message does not count.
int ScriptedDialogs::count(Kind kind, std::string_view text) const {
  int n = 0;
  for (const auto& s : log_)
    if (s.kind == kind && s.text == text) ++n;
  return n;
}

int ScriptedDialogs::count(Kind kind) const {
  int n = 0;
  for (const auto& s : log_)
    if (s.kind == kind) ++n;
  return n;
}

// Zero at the end of a test means that every queued answer was used. With two yes/no answers
// queued and one question asked, it gives 1.
std::size_t ScriptedDialogs::pendingAnswers() const {
  return yesNo_.size() + texts_.size() + picks_.size() + multis_.size() + searches_.size() +
         menus_.size() + modals_.size();
}

// The failure is recorded before the throw because the exception may not reach the test: a form
// set up by useDialogService turns it into a shown error, and unanswered() still tells what
// happened.
void ScriptedDialogs::noAnswer(const std::string& what) {
  unanswered_.push_back(what);
  throw std::logic_error("scripted dialogs: no answer for " + what);
}

void ScriptedDialogs::showError(std::string_view text) {
  log_.push_back({Kind::Error, std::string(text)});
}

void ScriptedDialogs::showInfo(std::string_view text) {
  log_.push_back({Kind::Info, std::string(text)});
}

void ScriptedDialogs::showWarning(std::string_view text) {
  log_.push_back({Kind::Warning, std::string(text)});
}

bool ScriptedDialogs::askYesNo(std::string_view text) {
  log_.push_back({Kind::Question, std::string(text)});
  if (yesNo_.empty()) noAnswer("question \"" + std::string(text) + "\"");
  bool yes = yesNo_.front();
  yesNo_.pop_front();
  return yes;
}

std::optional<std::string> ScriptedDialogs::askText(std::string_view prompt, std::string_view) {
  log_.push_back({Kind::Text, std::string(prompt)});
  if (texts_.empty()) noAnswer("text prompt \"" + std::string(prompt) + "\"");
  auto answer = std::move(texts_.front());
  texts_.pop_front();
  return answer;
}

// The title and a copy of the table are kept before any answer is sought, so they can be read even
// when the pick fails.
std::optional<std::size_t> ScriptedDialogs::pickOne(const Table& table) {
  log_.push_back({Kind::Pick, table.title});
  lastTable_ = table;
  if (picks_.empty()) noAnswer("pick list \"" + table.title + "\"");
  auto answer = std::move(picks_.front());
  picks_.pop_front();
  auto row = answer(table);
  // Rows count from 0, so with 3 rows the answer 2 passes and 3 fails. A cancelled pick has no row
  // and skips the check.
  if (row && *row >= table.rows.size())
    noAnswer("pick list \"" + table.title + "\" row " + std::to_string(*row) + " (only " +
             std::to_string(table.rows.size()) + ")");
  return row;
}

std::optional<std::vector<std::string>> ScriptedDialogs::pickMany(const MultiPick& pick) {
  log_.push_back({Kind::MultiPick, pick.table.title});
  lastMulti_ = pick;
  lastTable_ = pick.table;
  if (multis_.empty()) noAnswer("multi-selection \"" + pick.table.title + "\"");
  auto answer = std::move(multis_.front());
  multis_.pop_front();
  return answer(pick);
}

// The answer is returned without the range check that pickOne makes, so the script must name a row
// that exists.
std::optional<std::size_t> ScriptedDialogs::searchRecord(const Table& table) {
  log_.push_back({Kind::Search, table.title});
  lastTable_ = table;
  if (searches_.empty()) noAnswer("record search \"" + table.title + "\"");
  auto answer = std::move(searches_.front());
  searches_.pop_front();
  return answer(table);
}

// Also serves popupMenuAt, whose default forwards here. The captions are joined first, as in
// "Abrir|Fechar", because they are both the log text and the name of the menu in a failure.
std::optional<std::size_t> ScriptedDialogs::popupMenu(const std::vector<MenuItem>& items) {
  std::string captions;
  for (const auto& i : items) {
    if (!captions.empty()) captions += '|';
    captions += i.caption;
  }
  log_.push_back({Kind::Menu, captions});
  lastMenu_ = items;
  if (menus_.empty()) noAnswer("pop-up menu " + captions);
  auto answer = std::move(menus_.front());
  menus_.pop_front();
  auto chosen = answer(items);
  // A script may choose only what an operator could: an item in range, enabled and visible. A
  // dismissed menu passes.
  if (chosen && (*chosen >= items.size() || !items[*chosen].enabled || !items[*chosen].visible))
    noAnswer("pop-up menu item that cannot be chosen");
  return chosen;
}

int ScriptedDialogs::runModal(toolkit::Form& form) {
  log_.push_back({Kind::Modal, form.name()});
  if (modals_.empty()) noAnswer("modal form " + form.name());
  // The answer leaves the queue before it runs, because it may drive the form into opening another
  // modal form, which must find the next answer at the front.
  auto answer = std::move(modals_.front());
  modals_.pop_front();
  return answer(form);
}

void ScriptedDialogs::busyOn() {
  log_.push_back({Kind::BusyOn, {}});
  ++busyDepth_;
}

void ScriptedDialogs::busyOff() {
  log_.push_back({Kind::BusyOff, {}});
  // The depth stops at zero, so a surplus call shows in the log but does not cancel a later
  // busyOn.
  if (busyDepth_ > 0) --busyDepth_;
}

}  // namespace framework::dialogs
