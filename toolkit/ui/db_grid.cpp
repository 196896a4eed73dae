/*
 * Shows a record set as rows and columns and turns keys and typed characters into moves and edits
 * on that set. Typed text gathers in editorText_ while editorMode_ is true, and commitEditor()
 * passes it to the field of the selected column. Since that target is looked up at commit time,
 * the operator's moves commit before they change the row or column. The set owns the current row
 * and the grid owns only the selected column, so the link's notifications close the editor when
 * needed and ask for a repaint.
 */
#include "toolkit/ui/db_grid.hpp"

#include <algorithm>

#include "toolkit/data/record_set.hpp"
#include "toolkit/ui/form.hpp"
#include "toolkit/ui/utf8.hpp"

namespace toolkit {

// --- Column --------------------------------------------------------------------------------

Column::Column(DBGrid& grid, std::string fieldName)
    : grid_(&grid), fieldName_(std::move(fieldName)) {}

int Column::index() const {
  for (int i = 0; i < grid_->columnCount(); ++i) {
    if (&grid_->column(i) == this) return i;
  }
  return -1;
}

Field* Column::field() const {
  RecordSet* set = grid_->dataSet();
  return set ? set->findField(fieldName_) : nullptr;
}

std::string Column::title() const {
  if (!title_.empty()) return title_;
  if (Field* f = field()) return f->displayLabel();
  return fieldName_;
}

void Column::changed() {
  grid_->changed(Property::Columns);
}

void Column::setTitle(std::string t) {
  title_ = std::move(t);
  changed();
}

void Column::setWidth(int w) {
  width_ = w;
  changed();
}

void Column::setAlignment(Alignment a) {
  alignment_ = a;
  changed();
}

void Column::setTitleAlignment(Alignment a) {
  titleAlignment_ = a;
  changed();
}

void Column::setReadOnly(bool on) {
  if (readOnly_ == on) return;
  readOnly_ = on;
  changed();
}

void Column::setVisible(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  changed();
}

void Column::setButtonStyle(ButtonStyle s) {
  if (buttonStyle_ == s) return;
  buttonStyle_ = s;
  changed();
}

void Column::setColor(Color c) {
  color_ = c;
  changed();
}

// --- CellInfo ------------------------------------------------------------------------------

const wire::Value& CellInfo::value(std::string_view fieldName) const {
  // Needs a grid with a record set behind it, as both pointers are dereferenced directly. The
  // value comes from the painted row, which need not be the current record.
  RecordSet& set = *grid->dataSet();
  return set.displayValue(row, set.fieldByName(fieldName).index());
}

std::string CellInfo::displayText(std::string_view fieldName) const {
  RecordSet& set = *grid->dataSet();
  return set.displayText(row, set.fieldByName(fieldName).index());
}

// --- DBGrid --------------------------------------------------------------------------------

DBGrid::DBGrid(std::string name) : Control(std::move(name)), link_(*this) {
  setTabStop(true);
  setColor(Color::Window);
  for (GridOption o : {GridOption::Editing, GridOption::Titles, GridOption::Indicator,
                       GridOption::ColumnResize, GridOption::ColLines, GridOption::RowLines,
                       GridOption::Tabs, GridOption::ConfirmDelete, GridOption::CancelOnExit}) {
    options_.set(static_cast<std::size_t>(o));
  }
}

DBGrid::~DBGrid() {
  // link_ is declared before the columns and the editor state and so is destroyed after them;
  // detaching here keeps notifications from touching dead members.
  link_.setDataSource(nullptr);
}

void DBGrid::setDataSource(DataSource* source) {
  link_.setDataSource(source);
  changed(Property::Rows);
}

Column& DBGrid::addColumn(std::string fieldName, std::string title, int width) {
  columns_.push_back(std::make_unique<Column>(*this, std::move(fieldName)));
  Column& c = *columns_.back();
  // The members are written directly rather than through the setters, so adding a column announces
  // one change instead of several. Columns are held by unique_ptr, so the returned reference
  // survives later additions and lasts until clearColumns() or the grid's end.
  if (!title.empty()) c.title_ = std::move(title);
  c.width_ = width;
  changed(Property::Columns);
  return c;
}

Column* DBGrid::columnByField(std::string_view fieldName) const {
  for (const auto& c : columns_) {
    if (utf8::sameName(c->fieldName(), fieldName)) return c.get();
  }
  return nullptr;
}

void DBGrid::clearColumns() {
  columns_.clear();
  selected_ = 0;
  editorMode_ = false;
  changed(Property::Columns);
}

void DBGrid::setOption(GridOption o, bool on) {
  if (option(o) == on) return;
  options_.set(static_cast<std::size_t>(o), on);
  if (o == GridOption::Editing && !on) editorMode_ = false;
  changed(Property::Options);
}

void DBGrid::setReadOnly(bool on) {
  if (readOnly_ == on) return;
  readOnly_ = on;
  changed(Property::ReadOnly);
}

void DBGrid::setSelectedIndex(int index) {
  if (index < 0 || index >= columnCount() || index == selected_) return;
  selected_ = index;
  // Closes the editor without storing its text, unlike selectColumn(), which commits first.
  editorMode_ = false;
  changed(Property::SelectedColumn);
}

Column* DBGrid::selectedColumn() const {
  return selected_ >= 0 && selected_ < columnCount() ? &column(selected_) : nullptr;
}

Field* DBGrid::selectedField() const {
  Column* c = selectedColumn();
  return c ? c->field() : nullptr;
}

int DBGrid::row() const {
  RecordSet* set = dataSet();
  return set && link_.active() ? set->displayRow() : -1;
}

int DBGrid::rowCount() const {
  RecordSet* set = dataSet();
  return set && link_.active() ? set->displayRowCount() : 0;
}

bool DBGrid::canEditCell() const {
  if (!link_.active() || !option(GridOption::Editing) || readOnly_) return false;
  Column* c = selectedColumn();
  if (!c || c->readOnly() || !c->visible()) return false;
  Field* f = c->field();
  if (!f || f->readOnly()) return false;
  return link_.editing() || dataSource()->autoEdit();
}

void DBGrid::commitEditor() {
  if (!editorMode_) return;
  // The field is written while editorMode_ is still true, so a handler of the field can read the
  // editor's text. If setText throws, the editor stays open with the text in it. When the set is
  // no longer in edit, the text is not stored and the editor just closes.
  if (Field* f = selectedField(); f && link_.editing()) f->setText(editorText_);
  editorMode_ = false;
  changed(Property::Editor);
}

void DBGrid::cancelEditor() {
  if (!editorMode_) return;
  editorMode_ = false;
  editorText_.clear();
  changed(Property::Editor);
}

bool DBGrid::writeCell(std::string_view text) {
  if (!canEditCell()) return false;
  RecordSet* set = dataSet();
  if (!link_.editing()) {
    if (!link_.edit()) return false;
    if (Form* f = form()) f->noteToolkitEdit(*set);
  }
  // The text takes the same path as typed text, so the field's handlers find it in editorText().
  editorMode_ = true;
  editorText_ = std::string(text);
  changed(Property::Editor);
  commitEditor();
  return true;
}

void DBGrid::moveToRow(int target) {
  commitEditor();
  RecordSet* set = dataSet();
  if (!set || !link_.active() || target < 0 || target >= rowCount()) return;
  const int current = set->displayRow();
  if (target == current) return;
  if (set->state() == DataSetState::Insert) {
    // The row being inserted leaves the display when it is cancelled rather than posted.
    const int before = set->recordCount();
    set->checkBrowseMode();
    // An unchanged record count means the inserted row was dropped, so rows below it move up by
    // one. With the insertion at row 2 and a target of 5, the wanted record is now at row 4; had
    // the row been posted, the target would stay 5. Targets above the insertion keep their number.
    if (set->recordCount() == before && target > current) --target;
  }
  // Display rows count from 0 and record numbers from 1.
  set->setRecNo(target + 1);
}

void DBGrid::moveRows(int distance) {
  commitEditor();
  RecordSet* set = dataSet();
  if (!set || !link_.active()) return;
  // An empty set counts as being at its end, so Down appends its first record. Only a move that
  // starts on the last row appends: with 20 rows, PgDn on row 17 goes to moveBy(10).
  const bool atEnd = set->isEmpty() || set->displayRow() == rowCount() - 1;
  if (distance > 0 && atEnd) {
    // Moving below the last row appends, as long as rows can be written.
    if (!option(GridOption::Editing) || readOnly_ || !dataSource()->autoEdit()) return;
    // An inserted row that is still untouched is not followed by another, so repeated Down does
    // not pile up blank rows.
    if (set->state() == DataSetState::Insert && !set->modified()) return;
    set->append();
    if (Form* f = form()) f->noteToolkitEdit(*set);
    return;
  }
  set->moveBy(distance);
}

void DBGrid::selectColumn(int index) {
  if (index < 0 || index >= columnCount() || index == selected_) return;
  // Must run while selected_ still names the old column, or the text would go to the wrong field.
  // If it throws, the selection has not moved and no column event has run.
  commitEditor();
  OnColExit(*this);
  selected_ = index;
  changed(Property::SelectedColumn);
  OnColEnter(*this);
}

void DBGrid::exitDefault() {
  // Committed before the test below, because stored text can make the inserted record count as
  // modified and so save it from being cancelled.
  commitEditor();
  RecordSet* set = dataSet();
  if (set && option(GridOption::CancelOnExit) && set->state() == DataSetState::Insert &&
      !set->modified()) {
    set->cancel();
  }
}

void DBGrid::keyDownDefault(Key& key, ShiftState shift) {
  RecordSet* set = dataSet();
  // Finds the nearest visible column after from in the direction of step, or -1. Starting just
  // outside the range searches from an end: with 4 columns and column 1 hidden, (-1, 1) gives 0,
  // (0, 1) gives 2 and (4, -1) gives 3.
  auto nextVisible = [&](int from, int step) {
    for (int i = from + step; i >= 0 && i < columnCount(); i += step) {
      if (column(i).visible()) return i;
    }
    return -1;
  };
  switch (key) {
    case keys::Up:
      moveRows(-1);
      break;
    case keys::Down:
      moveRows(1);
      break;
    case keys::Prior:
      moveRows(-10);
      break;
    case keys::Next:
      moveRows(10);
      break;
    case keys::Home:
      if (shift.ctrl) {
        commitEditor();
        if (set && link_.active()) set->first();
      } else if (int i = nextVisible(-1, 1); i >= 0) {
        selectColumn(i);
      }
      break;
    case keys::End:
      if (shift.ctrl) {
        commitEditor();
        if (set && link_.active()) set->last();
      } else if (int i = nextVisible(columnCount(), -1); i >= 0) {
        selectColumn(i);
      }
      break;
    case keys::Left:
      if (int i = nextVisible(selected_, -1); i >= 0) selectColumn(i);
      break;
    case keys::Right:
      if (int i = nextVisible(selected_, 1); i >= 0) selectColumn(i);
      break;
    case keys::Tab:
      if (!option(GridOption::Tabs)) {
        if (Form* f = form()) f->selectNext(this, !shift.shift);
      } else if (int i = nextVisible(selected_, shift.shift ? -1 : 1); i >= 0) {
        selectColumn(i);
      } else if (!shift.shift) {
        // Tab past the last visible column wraps to the first one on the next row, which may
        // append a record. Shift+Tab on the first visible column stays there.
        moveRows(1);
        if (int first = nextVisible(-1, 1); first >= 0) selectColumn(first);
      }
      break;
    case keys::Insert:
      if (shift.none() && set && link_.active() && option(GridOption::Editing) && !readOnly_ &&
          dataSource()->autoEdit()) {
        commitEditor();
        set->insert();
        if (Form* f = form()) f->noteToolkitEdit(*set);
      }
      break;
    case keys::Delete:
      if (shift.ctrl && set && link_.active() && !readOnly_ && !set->isEmpty()) {
        Form* f = form();
        if (!option(GridOption::ConfirmDelete) || !f || f->confirm("Excluir registro?")) {
          // The editor's text is dropped, not stored, since its row is about to go.
          cancelEditor();
          set->deleteRecord();
        }
      }
      break;
    case keys::Escape:
      // Escape works in two steps: the first press drops the cell's text, the next cancels the
      // record's edit.
      if (editorMode_) {
        cancelEditor();
      } else if (set && link_.editing()) {
        set->cancel();
      }
      break;
    case keys::Return:
    case keys::F2:
      commitEditor();
      break;
    default:
      // Returns before the key is cleared, so a key the grid does not use stays available to the
      // caller. The keys above are consumed even when they had nothing to do.
      return;
  }
  key = 0;
}

void DBGrid::keyPressDefault(KeyChar c) {
  if (c == 8) {
    if (editorMode_ && !editorText_.empty()) {
      // Decoded first so that one whole code point goes, not one byte: "é" takes two bytes in
      // UTF-8.
      std::u32string u = utf8::decode(editorText_);
      u.pop_back();
      editorText_ = utf8::encode(u);
      changed(Property::Editor);
    }
    return;
  }
  if (c < 32 || c == 127) return;
  if (!editorMode_) {
    if (!canEditCell()) return;
    RecordSet* set = dataSet();
    if (!link_.editing()) {
      if (!link_.edit()) return;
      if (Form* f = form()) f->noteToolkitEdit(*set);
    }
    editorMode_ = true;
    // The editor starts empty, so typing replaces the cell's value: 5 typed on a cell showing 12
    // gives "5", not "125".
    editorText_.clear();
  }
  editorText_ += utf8::encode(c);
  changed(Property::Editor);
}

CellAppearance DBGrid::cellAppearance(int row, int col) {
  CellAppearance a;
  if (col < 0 || col >= columnCount()) return a;
  const Column& c = column(col);
  RecordSet* set = dataSet();
  Field* f = c.field();
  // A row out of range or a missing field leaves the text empty, but the handler below still runs.
  if (set && link_.active() && f && row >= 0 && row < rowCount()) {
    a.text = set->displayText(row, f->index());
  }
  a.alignment = c.alignment();
  a.background = c.color() != Color::Default ? c.color() : color();
  CellInfo info;
  info.grid = this;
  info.row = row;
  info.column = col;
  info.col = &c;
  info.selected = row == this->row() && col == selected_;
  info.focused = info.selected && focused();
  info.editing = info.selected && editorMode_;
  // Runs last, so the handler can override whatever was filled in above.
  OnCellAppearance(*this, info, a);
  return a;
}

// --- Link ----------------------------------------------------------------------------------

void DBGrid::Link::activeChanged() {
  owner_.editorMode_ = false;
  owner_.changed(Property::Rows);
}

void DBGrid::Link::editingChanged() {
  // Only the end of an edit closes the editor; entering edit leaves it alone.
  if (!editing()) owner_.editorMode_ = false;
  owner_.changed(Property::Rows);
}

void DBGrid::Link::dataSetChanged() {
  owner_.changed(Property::Rows);
}

void DBGrid::Link::dataSetScrolled(int) {
  // The editor belonged to the row just left. Its text is not stored here, which is why
  // moveToRow() and moveRows() commit beforehand.
  owner_.editorMode_ = false;
  owner_.changed(Property::Rows);
}

void DBGrid::Link::recordChanged(Field*) {
  owner_.changed(Property::Rows);
}

void DBGrid::Link::updateData() {
  owner_.commitEditor();
}

}  // namespace toolkit
