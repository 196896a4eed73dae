/*
 * Carries text both ways between an edit and one field of the record set behind its data source.
 * Typing only marks the edit pending; updateRecord() hands the text to the field when the focus
 * leaves or the link asks for it, while refreshText() shows the field and clears the mark.
 * Notifications from the link trigger most of the redisplay, and refreshing_ keeps shown text from
 * being stored back.
 */
#include "toolkit/ui/db_controls.hpp"

#include "toolkit/data/record_set.hpp"
#include "toolkit/ui/form.hpp"

namespace toolkit {

DBEdit::DBEdit(std::string name) : CustomEdit(std::move(name)), link_(*this) {}

DBEdit::~DBEdit() {
  // Detached here because link_ is declared before dataField_ and the flags and so outlives them;
  // a later notification would reach destroyed members.
  link_.setDataSource(nullptr);
}

void DBEdit::setDataSource(DataSource* source) {
  link_.setDataSource(source);
  refresh();
}

void DBEdit::setDataField(std::string name) {
  dataField_ = std::move(name);
  refresh();
}

Field* DBEdit::field() const {
  RecordSet* set = link_.dataSet();
  if (!set || dataField_.empty()) return nullptr;
  return set->findField(dataField_);
}

bool DBEdit::canModify() const {
  if (readOnly() || !link_.active()) return false;
  Field* f = field();
  if (!f || f->readOnly()) return false;
  return link_.editing() || dataSource()->autoEdit();
}

bool DBEdit::beginModify() {
  if (link_.editing()) return true;
  RecordSet* set = link_.dataSet();
  if (!link_.edit()) return false;
  if (Form* f = form()) f->noteToolkitEdit(*set);
  return true;
}

int DBEdit::effectiveMaxLength() const {
  if (maxLength() > 0) return maxLength();
  Field* f = field();
  return f && f->type() == wire::Type::Text ? f->size() : 0;
}

void DBEdit::textChanged(bool byOperator) {
  if (byOperator) pending_ = true;
  CustomEdit::textChanged(byOperator);
}

void DBEdit::setText(std::string_view s) {
  CustomEdit::setText(s);
  if (refreshing_) return;
  Field* f = field();
  if (f && link_.editing()) {
    // Stored at once, so that the record never lags behind what the program showed.
    pending_ = true;
    updateRecord();
  }
}

void DBEdit::updateRecord() {
  if (!pending_) return;
  Field* f = field();
  // Typed text with no field or no set in edit has nowhere to go, so the mark is dropped.
  if (!f || !link_.editing()) {
    pending_ = false;
    return;
  }
  // If setText throws, pending_ stays true and the typed text is not lost.
  f->setText(text());
  pending_ = false;
}

void DBEdit::reset() {
  pending_ = false;
  refresh();
}

void DBEdit::refreshText(bool asDisplay) {
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(refreshing_);
  Field* f = field();
  std::string t;
  if (f && link_.active()) {
    // The field's mask is used only when the edit has none of its own.
    if (editMask().empty()) setMaskObject(f->editMask());
    t = asDisplay ? f->displayText() : f->text();
  } else if (editMask().empty()) {
    setMaskObject("");
  }
  showText(t);
  pending_ = false;
}

void DBEdit::enterDefault() {
  // Text still pending, as after a refused exit, must not be overwritten by the field's.
  if (!pending_) refreshText(false);
  CustomEdit::enterDefault();
}

void DBEdit::exitDefault() {
  // The mask check precedes the store, and the display text is fetched only once the field holds
  // its new value.
  if (pending_) checkMaskComplete();
  updateRecord();
  refreshText(true);
}

void DBEdit::keyPressDefault(KeyChar c) {
  if (c == 27) {
    // Escape drops what was typed and shows the field again.
    if (pending_) reset();
    return;
  }
  CustomEdit::keyPressDefault(c);
}

void DBEdit::Link::activeChanged() {
  if (!dataSet()) {
    // The source lost its set (it is being destroyed, say, together with the screen whose
    // handlers would hear of it): show nothing, tell nobody.
    owner_.pending_ = false;
    if (owner_.editMask().empty()) owner_.setMaskObject("");
    owner_.showTextQuietly("");
    return;
  }
  owner_.refresh();
}

void DBEdit::Link::editingChanged() {
  if (!editing()) owner_.reset();
}

void DBEdit::Link::recordChanged(Field* field) {
  // A null field stands for the whole record.
  if (!field || field == owner_.field()) owner_.refresh();
}

}  // namespace toolkit
