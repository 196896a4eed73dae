#pragma once
// The dialogs a screen asks for. Screens never open a window themselves: they ask the current
// DialogService, which the desktop implements with real windows and tests with a scripted
// double. Everything handed to a service is plain data (texts, rows of display texts), so a
// service needs to know nothing about record sets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {
class Control;
class Form;
}  // namespace toolkit

namespace framework::dialogs {

struct Column {
  std::string field;  // field name in the rows' source
  std::string label;  // column caption
  int width = 0;      // in characters
};

// One table of display texts, as a pick list or a search dialog shows it.
struct Table {
  std::string title;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;  // rows[i][j] is the text of columns[j]
  std::size_t current = 0;                     // row that has the cursor when the list opens

  // Index of the first row whose cell of `field` equals `text`, if any.
  std::optional<std::size_t> find(std::string_view field, std::string_view text) const;
  int columnIndex(std::string_view field) const;  // -1 when absent
};

struct MultiPick {
  Table table;
  std::string keyField;               // the field whose values are the keys
  std::vector<std::string> keys;      // the key of each row (the key need not be a column)
  std::vector<std::string> selected;  // keys ticked when the list opens
};

struct MenuItem {
  std::string name;     // component name, e.g. "mnuExcluirDocumento"
  std::string caption;  // as shown, with its '&' accelerator marker
  bool enabled = true;
  bool visible = true;
};

class DialogService {
 public:
  virtual ~DialogService() = default;

  virtual void showError(std::string_view text) = 0;
  virtual void showInfo(std::string_view text) = 0;
  virtual void showWarning(std::string_view text) { showInfo(text); }
  // True only for Yes.
  virtual bool askYesNo(std::string_view text) = 0;
  // A line of text typed by the operator (a name to save options under); nothing when cancelled.
  virtual std::optional<std::string> askText(std::string_view prompt, std::string_view initial) = 0;

  // Single pick: the chosen row, nothing when the operator cancelled.
  virtual std::optional<std::size_t> pickOne(const Table& table) = 0;
  // Multi-selection: the keys chosen, in the order of the rows; nothing when cancelled.
  virtual std::optional<std::vector<std::string>> pickMany(const MultiPick& pick) = 0;
  // Record search over a table: the row found and accepted, nothing when cancelled.
  virtual std::optional<std::size_t> searchRecord(const Table& table) = 0;
  // Pop-up menu: the index of the item chosen, nothing when dismissed.
  virtual std::optional<std::size_t> popupMenu(const std::vector<MenuItem>& items) = 0;
  // The same menu opened just under a control of a form (at its left edge, below its bottom
  // edge), as a command button opens its menu. A service without a place for it opens it as
  // popupMenu does.
  virtual std::optional<std::size_t> popupMenuAt(const std::vector<MenuItem>& items,
                                                 const toolkit::Control& anchor) {
    (void)anchor;
    return popupMenu(items);
  }
  // Shows a form modally and returns once it is closed, with the form's modal result
  // (mrOk, mrCancel, ...) as the form set it; mrCancel when it was closed without one.
  virtual int runModal(toolkit::Form& form) = 0;

  // Busy animation. Calls nest; the animation shows while the depth is above zero.
  virtual void busyOn() = 0;
  virtual void busyOff() = 0;
};

// Modal results, the values forms and questions answer with.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The service every screen uses. Without one installed a quiet fallback answers: errors go to
// standard error, questions are answered No and picks are cancelled, so that nothing runs on
// an answer nobody gave.
DialogService& current();
void install(DialogService* service);  // nullptr restores the fallback

// Installs a service for a scope and puts the previous one back on every path out.
class ServiceScope {
 public:
  explicit ServiceScope(DialogService& service);
  ~ServiceScope();
  ServiceScope(const ServiceScope&) = delete;
  ServiceScope& operator=(const ServiceScope&) = delete;

 private:
  DialogService* previous_;
};

}  // namespace framework::dialogs
