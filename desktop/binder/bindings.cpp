#include "desktop/binder/bindings.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <vector>

#include "desktop/binder/binder.hpp"
#include "desktop/binder/grid_model.hpp"
#include "desktop/host/layout.hpp"

namespace desktop {

using toolkit::Control;
using toolkit::Property;

toolkit::Form& Binding::form() const {
  return binder_.form_;
}
bool Binding::syncing() const {
  return binder_.syncing_ != 0;
}
void Binding::done(toolkit::Outcome o) const {
  binder_.done(o);
}
void Binding::apply(toolkit::Control& c, toolkit::Property p) const {
  binder_.apply(c, p);
}
void Binding::syncEdit(toolkit::CustomEdit& e) const {
  binder_.syncEdit(e);
}
QObject* Binding::objectFor(const toolkit::Control& c) const {
  return binder_.objectFor(c);
}
const toolkit::MenuItem* Binding::commandOf(const toolkit::Control& button) const {
  auto it = binder_.commandOf_.find(&button);
  return it == binder_.commandOf_.end() ? nullptr : it->second;
}
std::vector<toolkit::Control*> Binding::buttonsOf(const toolkit::MenuItem& item) const {
  std::vector<Control*> out;
  for (auto& [button, paired] : binder_.commandOf_)
    if (paired == &item) out.push_back(const_cast<Control*>(button));
  return out;
}
void Binding::formVisibility(bool shown) const {
  if (binder_.formVisibility) binder_.formVisibility(shown);
}
void Binding::registerGrid(const toolkit::DBGrid& grid, GridModel* model) const {
  binder_.models_[&grid] = model;
}
void Binding::registerTabBar(const QObject* bar, toolkit::Control& pages) const {
  binder_.tabBars_[bar] = &pages;
}
QWidget* Binding::statusWidget() const {
  return binder_.root_;
}

QString withReason(const QString& tip, const toolkit::Control& c) {
  if (c.enabled() || c.disabledHint().empty()) return tip;
  const QString why = QString::fromStdString(c.disabledHint());
  return tip.isEmpty() ? why : tip + "\n" + why;
}

QString WidgetBinding::fallbackTip() const {
  return widget_.property("pagTip").toString();
}

void WidgetBinding::show(Property p) {
  QWidget& w = widget_;
  Control& c = control_;
  const bool isForm = &c == &form();
  switch (p) {
    case Property::Enabled:
      if (!isForm) w.setEnabled(c.enabled());
      show(Property::Hint);  // the reason it is off comes and goes with it
      return;
    case Property::Visible:
      if (isForm) {
        formVisibility(c.visible());
      } else if (!qobject_cast<QMenuBar*>(&w)) {
        w.setHidden(!c.visible());
      }
      return;
    case Property::Hint: {
      QString tip = QString::fromStdString(c.hint());
      if (tip.isEmpty()) tip = fallbackTip();
      if (const toolkit::MenuItem* item = commandOf(c); item && !item->shortcut().empty())
        tip += QStringLiteral(" (%1)").arg(QString::fromStdString(item->shortcut()));
      // A coloured input says what its colour means, under what it takes.
      if (const QString meaning = coloured() ? colourMeaning(c.color()) : QString();
          !meaning.isEmpty())
        tip = tip.isEmpty() ? meaning : tip + "\n" + meaning;
      w.setToolTip(withReason(tip, c));
      return;
    }
    case Property::Color: {
      if (!coloured()) return;
      QPalette pal = w.palette();
      QColor colour = qtColor(c.color());
      if (!colour.isValid()) colour = QApplication::palette().color(QPalette::Base);
      pal.setColor(QPalette::Base, colour);
      pal.setColor(QPalette::Disabled, QPalette::Base, colour);
      w.setPalette(pal);
      show(Property::Hint);
      return;
    }
    default:
      showOwn(p);
  }
}

namespace {

// The status bar under a menu: what the item under the mouse does, or why it is off. A menu
// is a window of its own, so the tips Qt sends it stop there, and for an item that is off it
// sends none; they are passed to the form's window, whose host shows them.
class MenuStatusTips : public QObject {
 public:
  MenuStatusTips(QMenu& menu, QWidget* window) : QObject(&menu), menu_(menu), window_(window) {
    menu.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (!window_) return false;
    if (e->type() == QEvent::StatusTip) {
      // Qt clears the tip over an item it cannot make current (one that is off).
      const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
      tell(tip.isEmpty() ? offTipUnderMouse() : tip);
      return true;
    }
    if (e->type() == QEvent::MouseMove) {
      mouse_ = static_cast<QMouseEvent*>(e)->position().toPoint();
      const QString off = offTipUnderMouse();
      if (!off.isEmpty()) tell(off);
    }
    if (e->type() == QEvent::Hide) tell({});
    return false;
  }

 private:
  QString offTipUnderMouse() const {
    const QAction* a = menu_.actionAt(mouse_);
    return a && !a->isEnabled() ? a->statusTip() : QString();
  }
  void tell(const QString& tip) {
    if (tip == told_) return;
    told_ = tip;
    QStatusTipEvent event(tip);
    QApplication::sendEvent(window_, &event);
  }

  QMenu& menu_;
  QPointer<QWidget> window_;
  QPoint mouse_{-1, -1};  // where the mouse last moved over the menu
  QString told_;
};

// A menu item: its action's state, text with the shortcut, tick and tip.
class ActionBinding : public Binding {
 public:
  ActionBinding(Binder& b, toolkit::MenuItem& item, QAction& action)
      : Binding(b, item), item_(item), action_(action) {
    // Shortcuts are the headless form's: the key goes to the control with the focus, and the
    // form finds the menu item, as it does for the tests.
    action.setShortcut(QKeySequence());
    if (item.radioItem()) action.setCheckable(true);
    QObject::connect(&action, &QAction::triggered, &b, [this](bool) {
      if (syncing()) return;
      done(form().chooseMenu(item_));
      for (Property p : Binder::allProperties()) apply(item_, p);
    });
  }
  void show(Property p) override {
    switch (p) {
      case Property::Enabled:
        action_.setEnabled(item_.enabled());
        showHint();
        break;
      case Property::Visible:
        action_.setVisible(item_.visible());
        break;
      case Property::Text:
      case Property::Shortcut: {
        QString t = QString::fromStdString(item_.caption());
        if (!item_.shortcut().empty()) t += "\t" + QString::fromStdString(item_.shortcut());
        action_.setText(t);
        // The buttons that run the same command name it and its shortcut.
        for (Control* button : buttonsOf(item_)) {
          apply(*button, Property::Text);
          apply(*button, Property::Hint);
        }
        break;
      }
      case Property::Checked:
        action_.setChecked(item_.checked());
        break;
      case Property::Hint:
        showHint();
        break;
      default:
        break;
    }
  }

 private:
  // The tip, and in the status bar what the item does or, while it is off, why.
  void showHint() {
    const QString hint = QString::fromStdString(item_.hint());
    action_.setToolTip(withReason(hint, item_));
    action_.setStatusTip(item_.enabled() || item_.disabledHint().empty()
                             ? hint
                             : QString::fromStdString(item_.disabledHint()));
  }

  toolkit::MenuItem& item_;
  QAction& action_;
};

// A menu of a menu bar: shown through its action.
class MenuBinding : public Binding {
 public:
  MenuBinding(Binder& b, Control& c, QMenu& menu) : Binding(b, c), menu_(menu) {
    // An item's tip shows over it, the reason it is off included.
    menu.setToolTipsVisible(true);
    new MenuStatusTips(menu, statusWidget());
  }
  void show(Property p) override {
    if (p == Property::Enabled) menu_.menuAction()->setEnabled(control_.enabled());
    if (p == Property::Visible) menu_.menuAction()->setVisible(control_.visible());
    if (p == Property::Text) menu_.setTitle(QString::fromStdString(control_.caption()));
  }

 private:
  QMenu& menu_;
};

// A page of a page control: its tab's state and caption.
class TabSheetBinding : public Binding {
 public:
  TabSheetBinding(Binder& b, toolkit::TabSheet& sheet, QWidget& page)
      : Binding(b, sheet), sheet_(sheet), page_(page) {}
  void show(Property p) override {
    auto* tabs = qobject_cast<QTabWidget*>(objectFor(sheet_.pageControl()));
    if (!tabs) return;
    const int index = tabs->indexOf(&page_);
    if (index < 0) return;
    switch (p) {
      case Property::Enabled:
        tabs->setTabEnabled(index, sheet_.enabled());
        break;
      case Property::Visible:
      case Property::TabVisible:
        tabs->setTabVisible(index, sheet_.visible() && sheet_.tabVisible());
        break;
      case Property::Text:
        tabs->setTabText(index, QString::fromStdString(sheet_.caption()));
        break;
      default:
        break;
    }
    // Qt may have moved off the tab just disabled or hidden (see the page control's binding).
    if (p == Property::Enabled || p == Property::Visible || p == Property::TabVisible)
      apply(sheet_.pageControl(), Property::ActivePage);
  }

 private:
  toolkit::TabSheet& sheet_;
  QWidget& page_;
};

// The form's own window: its title, and its showing and hiding told to the host.
class FormBinding : public WidgetBinding {
 public:
  using WidgetBinding::WidgetBinding;

 protected:
  void showOwn(Property p) override {
    if (p == Property::Text) widget_.setWindowTitle(QString::fromStdString(control_.caption()));
  }
};

// A one-line edit: the headless edit's text and selection, and the caret moves back.
class LineEditBinding : public WidgetBinding {
 public:
  LineEditBinding(Binder& b, toolkit::CustomEdit& e, QLineEdit& edit)
      : WidgetBinding(b, e, edit), edit_(e), line_(edit) {
    edit.setContextMenuPolicy(Qt::NoContextMenu);
    edit.setDragEnabled(false);
    edit.setAcceptDrops(false);
    edit.installEventFilter(&b);
    QObject::connect(&edit, &QLineEdit::selectionChanged, &b, [this] {
      if (syncing()) return;
      if (line_.hasSelectedText())
        edit_.setSelection(line_.selectionStart(), line_.selectedText().size());
    });
    QObject::connect(&edit, &QLineEdit::cursorPositionChanged, &b, [this](int, int pos) {
      if (syncing() || line_.hasSelectedText()) return;
      edit_.setSelection(pos, 0);
    });
  }

 protected:
  bool coloured() const override { return true; }
  // A name cut short in a read-only companion reads whole in its tip.
  QString fallbackTip() const override {
    return edit_.readOnly() ? QString::fromStdString(edit_.editText())
                            : WidgetBinding::fallbackTip();
  }
  void showOwn(Property p) override {
    if (p == Property::ReadOnly) {
      line_.setReadOnly(edit_.readOnly());
      // A read-only companion that Tab passes by (a name beside its code) takes no focus from
      // a click either: the click would enter its panel and run that panel's rules (the
      // company panel closes the commands) for a box nobody types into.
      line_.setFocusPolicy(edit_.readOnly() && !edit_.tabStop() ? Qt::NoFocus : Qt::StrongFocus);
    }
    if (p == Property::Text || p == Property::Selection || p == Property::EditMask) syncEdit(edit_);
  }

 private:
  toolkit::CustomEdit& edit_;
  QLineEdit& line_;
};

// A multi-line edit (a note).
class MemoBinding : public WidgetBinding {
 public:
  MemoBinding(Binder& b, toolkit::CustomEdit& e, QPlainTextEdit& memo)
      : WidgetBinding(b, e, memo), edit_(e), memo_(memo) {
    memo.setContextMenuPolicy(Qt::NoContextMenu);
    memo.setAcceptDrops(false);
    memo.installEventFilter(&b);
  }

 protected:
  bool coloured() const override { return true; }
  void showOwn(Property p) override {
    if (p == Property::ReadOnly) memo_.setReadOnly(edit_.readOnly());
    if (p == Property::Text || p == Property::Selection) syncEdit(edit_);
  }

 private:
  toolkit::CustomEdit& edit_;
  QPlainTextEdit& memo_;
};

// A grid: its model of the record set, the column widths, the current cell.
class GridBinding : public WidgetBinding {
 public:
  GridBinding(Binder& b, toolkit::DBGrid& grid, QTableView& table)
      : WidgetBinding(b, grid, table), grid_(grid), table_(table) {
    model_ = new GridModel(form(), grid, &table);
    model_->afterEdit = [this](toolkit::Outcome out) { done(out); };
    registerGrid(grid, model_);
    table.setModel(model_);
    table.setItemDelegate(new GridDelegate(&table));
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setSelectionBehavior(QAbstractItemView::SelectItems);
    // Qt's cell editors stay shut: the headless grid has its own (see Binder::handleGridKey).
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.verticalHeader()->setDefaultSectionSize(20);
    table.verticalHeader()->setFixedWidth(14);
    table.horizontalHeader()->setHighlightSections(false);
    table.setAlternatingRowColors(false);
    table.installEventFilter(&b);
    table.viewport()->installEventFilter(&b);
    // A width the operator gives a column is kept, for this run and the next ones.
    QObject::connect(table.horizontalHeader(), &QHeaderView::sectionResized, &b,
                     [this](int section, int, int size) {
                       if (syncing()) return;
                       const int col = model_->gridColumn(section);
                       if (col < 0) return;
                       const QString field = QString::fromStdString(grid_.column(col).fieldName());
                       userWidths_.insert(field);
                       if (auto s = layout::settings())
                         s->setValue(layout::columnKey(QString::fromStdString(form().name()),
                                                       QString::fromStdString(grid_.name()), field),
                                     size);
                     });
    QObject::connect(table.selectionModel(), &QItemSelectionModel::currentChanged, &b,
                     [this](const QModelIndex& now, const QModelIndex&) {
                       if (syncing() || !now.isValid()) return;
                       // The click's focus move came first; when the form refused it, the cell
                       // stays.
                       if (form().activeControl() != &grid_) {
                         apply(grid_, Property::Rows);
                         return;
                       }
                       const int col = model_->gridColumn(now.column());
                       if (now.row() == grid_.row() && col == grid_.selectedIndex()) return;
                       done(form().selectCell(grid_, now.row(), col));
                       apply(grid_, Property::Rows);
                     });
  }

 protected:
  bool coloured() const override { return true; }
  void showOwn(Property p) override {
    if (p != Property::Columns && p != Property::Options && p != Property::Rows &&
        p != Property::SelectedColumn && p != Property::ReadOnly && p != Property::Text &&
        p != Property::Editor)
      return;
    // Rows and columns rebuild the model; the rest only repaints what is there (the grid
    // switches its options as the current column changes, and the editor on every key).
    if (p == Property::Columns || p == Property::Rows)
      model_->reload();
    else
      model_->refresh();
    if (p == Property::Columns) startingWidths();
    // Widened when the columns or the number of rows change, not on every move of the row.
    if (p == Property::Columns || (p == Property::Rows && model_->rowCount() != widenedAt_)) {
      widenedAt_ = model_->rowCount();
      widenToContents();
    }
    const int row = grid_.row();
    const int col = model_->modelColumn(grid_.selectedIndex());
    if (row >= 0 && col >= 0) {
      table_.selectionModel()->setCurrentIndex(model_->index(row, col),
                                               QItemSelectionModel::ClearAndSelect);
      table_.scrollTo(model_->index(row, col));
    }
  }

 private:
  // The design widths, or the width the operator left a column at.
  void startingWidths() {
    QFontMetrics fm(table_.horizontalHeader()->font());
    auto s = layout::settings();
    starting_.assign(static_cast<std::size_t>(model_->columnCount()), 0);
    for (int i = 0; i < model_->columnCount(); ++i) {
      const toolkit::Column& col = grid_.column(model_->gridColumn(i));
      const int title = fm.horizontalAdvance(QString::fromStdString(col.title())) + 14;
      table_.setColumnWidth(i, std::max({24, col.width(), title}));
      starting_[static_cast<std::size_t>(i)] = table_.columnWidth(i);
      const QString field = QString::fromStdString(col.fieldName());
      const QString key = layout::columnKey(QString::fromStdString(form().name()),
                                            QString::fromStdString(grid_.name()), field);
      if (s && s->contains(key)) {
        table_.setColumnWidth(i, std::max(16, s->value(key).toInt()));
        userWidths_.insert(field);
      }
    }
  }

  // The starting widths, widened (never narrowed) where Qt's font needs more room for a title
  // or a value, so that nothing shows cut. Worked out afresh from the starting widths each
  // time, never from the widths now: a refresh, a save or a deletion that reloads the same rows
  // gives the same widths, so no column grows on every reload.
  void widenToContents() {
    QFontMetrics cells(table_.font());
    const int n = model_->columnCount();
    const int rows = std::min(model_->rowCount(), 200);
    std::vector<int> target(static_cast<std::size_t>(n), 0);
    std::vector<int> cut(static_cast<std::size_t>(n), 0);
    std::vector<bool> mine(static_cast<std::size_t>(n), false);  // the operator's width
    for (int i = 0; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const toolkit::Column& col = grid_.column(model_->gridColumn(i));
      if (userWidths_.contains(QString::fromStdString(col.fieldName()))) {
        mine[at] = true;
        target[at] = table_.columnWidth(i);
        continue;
      }
      int want = 0;
      for (int r = 0; r < rows; ++r)
        want = std::max(
            want,
            cells.horizontalAdvance(model_->index(r, i).data(Qt::DisplayRole).toString()) + 12);
      // Long names may still end in an ellipsis: the grid stays within its design width give
      // or take a third, so that every column fits the window.
      const int design = col.width();
      const int cap = std::max(design * 4 / 3, std::min(want, 120));
      cut[at] = want - std::min(want, cap);
      const int start = at < starting_.size() ? starting_[at] : table_.columnWidth(i);
      target[at] = std::max(start, std::min(want, cap));
    }
    // Room the columns leave in the grid goes to the ones still cut, so that a name shows
    // whole when the window has the space for it.
    int used = 0;
    for (int width : target) used += width;
    int room = table_.viewport()->width() - used - 4;
    for (int i = 0; i < n && room > 0; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const int more = std::min(room, cut[at]);
      if (more <= 0 || mine[at]) continue;
      target[at] += more;
      room -= more;
    }
    for (int i = 0; i < n; ++i)
      if (!mine[static_cast<std::size_t>(i)] &&
          table_.columnWidth(i) != target[static_cast<std::size_t>(i)])
        table_.setColumnWidth(i, target[static_cast<std::size_t>(i)]);
  }

  toolkit::DBGrid& grid_;
  QTableView& table_;
  GridModel* model_ = nullptr;
  int widenedAt_ = 0;          // rows when last widened
  std::vector<int> starting_;  // each column's starting width (by model column)
  // Columns whose width the operator chose (by field): not widened to their contents.
  QSet<QString> userWidths_;
};

// A page control: the page shown, and tab clicks through the form.
class PageControlBinding : public WidgetBinding {
 public:
  PageControlBinding(Binder& b, toolkit::PageControl& pc, QTabWidget& tabs)
      : WidgetBinding(b, pc, tabs), pages_(pc), tabs_(tabs) {
    tabs.tabBar()->installEventFilter(&b);
    tabs.tabBar()->setFocusPolicy(Qt::NoFocus);
    registerTabBar(tabs.tabBar(), pc);
    // Qt moves off a tab that is disabled or hidden while it is current; the screen does not,
    // and its commands follow the page it is on. The view shows that page again, or the
    // operator would look at one page while the commands answer for another.
    QObject::connect(&tabs, &QTabWidget::currentChanged, &b, [this](int) {
      if (!syncing()) apply(pages_, Property::ActivePage);
    });
  }

 protected:
  void showOwn(Property p) override {
    if (p != Property::ActivePage || !pages_.activePage()) return;
    if (auto* page = qobject_cast<QWidget*>(objectFor(*pages_.activePage())))
      tabs_.setCurrentWidget(page);
  }

 private:
  toolkit::PageControl& pages_;
  QTabWidget& tabs_;
};

// A drop-down list.
class ComboBinding : public WidgetBinding {
 public:
  ComboBinding(Binder& b, toolkit::ComboBox& cb, QComboBox& combo)
      : WidgetBinding(b, cb, combo), box_(cb), combo_(combo) {
    combo.installEventFilter(&b);
    QObject::connect(&combo, QOverload<int>::of(&QComboBox::activated), &b, [this](int index) {
      if (syncing()) return;
      if (form().activeControl() != &box_) {  // the focus was refused on the way in
        apply(box_, Property::ItemIndex);
        return;
      }
      done(form().chooseItem(box_, index));
      apply(box_, Property::ItemIndex);
    });
  }

 protected:
  void showOwn(Property p) override {
    if (p == Property::Items) {
      combo_.clear();
      for (const auto& item : box_.items()) combo_.addItem(QString::fromStdString(item));
    }
    if (p == Property::Items || p == Property::ItemIndex || p == Property::Text)
      combo_.setCurrentIndex(box_.itemIndex());
  }

 private:
  toolkit::ComboBox& box_;
  QComboBox& combo_;
};

// A tick box (clicks go through the binder's event filter).
class CheckBoxBinding : public WidgetBinding {
 public:
  CheckBoxBinding(Binder& b, toolkit::CheckBox& cb, QCheckBox& check)
      : WidgetBinding(b, cb, check), box_(cb), check_(check) {
    check.installEventFilter(&b);
  }

 protected:
  void showOwn(Property p) override {
    if (p == Property::Text) check_.setText(QString::fromStdString(box_.caption()));
    if (p == Property::Checked) {
      check_.setTristate(box_.allowGrayed());
      check_.setCheckState(box_.state() == toolkit::CheckState::Checked  ? Qt::Checked
                           : box_.state() == toolkit::CheckState::Grayed ? Qt::PartiallyChecked
                                                                         : Qt::Unchecked);
    }
  }

 private:
  toolkit::CheckBox& box_;
  QCheckBox& check_;
};

// A radio button of its own (not an item of a radio group).
class RadioButtonBinding : public WidgetBinding {
 public:
  RadioButtonBinding(Binder& b, toolkit::RadioButton& rb, QRadioButton& radio)
      : WidgetBinding(b, rb, radio), button_(rb), radio_(radio) {
    radio.setAutoExclusive(false);
    radio.installEventFilter(&b);
  }

 protected:
  void showOwn(Property p) override {
    if (p == Property::Text) radio_.setText(QString::fromStdString(button_.caption()));
    if (p == Property::Checked) radio_.setChecked(button_.checked());
  }

 private:
  toolkit::RadioButton& button_;
  QRadioButton& radio_;
};

// A group box, and a radio group's items (helper buttons in order).
class GroupBinding : public WidgetBinding {
 public:
  GroupBinding(Binder& b, Control& c, QGroupBox& group)
      : WidgetBinding(b, c, group), group_(group), radios_(dynamic_cast<toolkit::RadioGroup*>(&c)) {
    if (!radios_) return;
    int i = 0;
    for (QRadioButton* r : group.findChildren<QRadioButton*>()) {
      r->setAutoExclusive(false);
      r->setProperty("pagItem", i++);
      r->installEventFilter(&b);
    }
  }

 protected:
  void showOwn(Property p) override {
    if (p == Property::Text) group_.setTitle(QString::fromStdString(control_.caption()));
    if (!radios_) return;
    auto buttons = group_.findChildren<QRadioButton*>();
    for (int i = 0; i < buttons.size(); ++i) {
      if (p == Property::Items && i < static_cast<int>(radios_->items().size()))
        buttons[i]->setText(QString::fromStdString(radios_->items()[static_cast<std::size_t>(i)]));
      if (p == Property::ItemIndex || p == Property::Items)
        buttons[i]->setChecked(i == radios_->itemIndex());
    }
  }

 private:
  QGroupBox& group_;
  toolkit::RadioGroup* radios_;
};

// A label (an image's label keeps its picture).
class LabelBinding : public WidgetBinding {
 public:
  LabelBinding(Binder& b, Control& c, QLabel& label) : WidgetBinding(b, c, label), label_(label) {}

 protected:
  void showOwn(Property p) override {
    if (p == Property::Text && !dynamic_cast<toolkit::Image*>(&control_))
      label_.setText(QString::fromStdString(control_.caption()));
  }

 private:
  QLabel& label_;
};

// A push or tool button: its click through the form.
class ButtonBinding : public WidgetBinding {
 public:
  ButtonBinding(Binder& b, Control& c, QAbstractButton& button)
      : WidgetBinding(b, c, button), button_(button) {
    QObject::connect(&button, &QAbstractButton::clicked, &b, [this] {
      if (syncing()) return;
      // A button that takes the focus got it on the press; a refusal there cancels the click
      // (and was reported once).
      if (button_.focusPolicy() != Qt::NoFocus && control_.focusable() &&
          form().activeControl() != &control_)
        return;
      done(form().click(control_));
    });
  }

 protected:
  void showOwn(Property p) override {
    if (p != Property::Text) return;
    if (!control_.caption().empty()) {
      button_.setText(QString::fromStdString(control_.caption()));
    } else if (const toolkit::MenuItem* item = commandOf(control_)) {
      // A toolbar button without a caption of its own reads as its menu's command, so that
      // one command has one name wherever the operator meets it.
      button_.setText(QString::fromStdString(item->caption()).remove('&'));
    }
  }

 private:
  QAbstractButton& button_;
};

// Any other widget: the shared properties only.
class PlainBinding : public WidgetBinding {
 public:
  using WidgetBinding::WidgetBinding;
};

// One row per kind of widget: the first whose widget and control fit makes the binding. The
// order matters where Qt's classes derive from one another (a tick box is a button).
template <class W, class C, class B>
std::unique_ptr<Binding> bindAs(Binder& b, Control& c, QWidget& w) {
  auto* widget = qobject_cast<W*>(&w);
  auto* control = dynamic_cast<C*>(&c);
  if (!widget || !control) return nullptr;
  return std::make_unique<B>(b, *control, *widget);
}

using Maker = std::unique_ptr<Binding> (*)(Binder&, Control&, QWidget&);
const Maker kKinds[] = {
    bindAs<QWidget, toolkit::TabSheet, TabSheetBinding>,
    bindAs<QLineEdit, toolkit::CustomEdit, LineEditBinding>,
    bindAs<QPlainTextEdit, toolkit::CustomEdit, MemoBinding>,
    bindAs<QTableView, toolkit::DBGrid, GridBinding>,
    bindAs<QTabWidget, toolkit::PageControl, PageControlBinding>,
    bindAs<QComboBox, toolkit::ComboBox, ComboBinding>,
    bindAs<QCheckBox, toolkit::CheckBox, CheckBoxBinding>,
    bindAs<QRadioButton, toolkit::RadioButton, RadioButtonBinding>,
    bindAs<QGroupBox, Control, GroupBinding>,
    bindAs<QLabel, Control, LabelBinding>,
    bindAs<QAbstractButton, Control, ButtonBinding>,
};

}  // namespace

std::unique_ptr<Binding> makeBinding(Binder& binder, Control& control, QObject& object) {
  if (auto* action = qobject_cast<QAction*>(&object)) {
    auto* item = dynamic_cast<toolkit::MenuItem*>(&control);
    if (!item) return nullptr;
    return std::make_unique<ActionBinding>(binder, *item, *action);
  }
  auto* w = qobject_cast<QWidget*>(&object);
  if (!w) return nullptr;
  std::unique_ptr<Binding> made;
  if (auto* menu = qobject_cast<QMenu*>(w)) {
    made = std::make_unique<MenuBinding>(binder, control, *menu);
  } else if (&control == &binder.form()) {
    made = std::make_unique<FormBinding>(binder, control, *w);
  } else {
    for (Maker make : kKinds)
      if ((made = make(binder, control, *w))) break;
    if (!made) made = std::make_unique<PlainBinding>(binder, control, *w);
  }
  // Every widget that can take the focus reports it (and its keys) to the binder; a tab widget
  // does through its tab bar.
  if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QTabWidget*>(w))
    w->installEventFilter(&binder);
  return made;
}

}  // namespace desktop
