/*
 * Passes what happens in a record set on to the controls linked to it. The set reports to its
 * source through notify(), which compares states or drops what an inactive source should not show,
 * then calls the links one by one and last the source's own event. Links and sources point at each
 * other without ownership, so setters and destructors on both sides undo the registration.
 * lastState_ remembers the state last announced and decides whether a state report is news.
 */
#include "toolkit/data/data_source.hpp"

#include <algorithm>

namespace toolkit {

namespace {
bool isEditing(DataSetState s) {
  return s == DataSetState::Edit || s == DataSetState::Insert;
}
}  // namespace

// --- DataLink --------------------------------------------------------------------------------

DataLink::~DataLink() {
  if (source_) source_->removeLink(this);
}

void DataLink::setDataSource(DataSource* source) {
  if (source == source_) return;
  if (source_) source_->removeLink(this);
  source_ = source;
  if (source_) source_->addLink(this);
  activeChanged();
}

RecordSet* DataLink::dataSet() const {
  return source_ ? source_->dataSet() : nullptr;
}

bool DataLink::active() const {
  return source_ && source_->state() != DataSetState::Inactive;
}

bool DataLink::editing() const {
  return source_ && isEditing(source_->state());
}

bool DataLink::edit() {
  // Browse implies an enabled source with a set, so dataSet() is not null in the call below. The
  // state is read again for the result instead of assuming that edit() succeeded.
  if (source_ && source_->autoEdit() && source_->state() == DataSetState::Browse)
    source_->dataSet()->edit();
  return editing();
}

// --- DataSource ------------------------------------------------------------------------------

DataSource::DataSource(std::string name) : name_(std::move(name)) {}

DataSource::~DataSource() {
  // Cleared directly, because setDataSource(nullptr) would call removeLink() and change links_
  // under this loop. The links get no activeChanged() here.
  for (DataLink* l : links_) l->source_ = nullptr;
  links_.clear();
  if (set_) set_->detachSource(this);
}

DataSetState DataSource::state() const {
  return set_ && enabled_ ? set_->state() : DataSetState::Inactive;
}

void DataSource::setDataSet(RecordSet* set) {
  if (set == set_) return;
  const DataSetState before = state();
  if (set_) set_->detachSource(this);
  set_ = set;
  if (set_) set_->attachSource(this);
  // Brought up to date before any link runs, so that later notices compare against the new set.
  // Going from one set in Browse to another in Browse tells the links but leaves OnStateChange
  // silent.
  lastState_ = state();
  // Another set is another world for the controls, whatever its state.
  const auto links = links_;
  for (DataLink* l : links) l->activeChanged();
  if (before != lastState_) OnStateChange(*this);
}

void DataSource::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  notify(Notice::State);
}

void DataSource::addLink(DataLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSource::removeLink(DataLink* link) {
  std::erase(links_, link);
}

void DataSource::notify(Notice what, Field* field, int distance) {
  // Both notices only prompt a comparison: enabling a source whose set is closed stays Inactive
  // and ends here.
  if (what == Notice::State || what == Notice::Active) {
    const DataSetState now = state();
    if (now == lastState_) return;
    const DataSetState was = std::exchange(lastState_, now);
    // Browse to Edit gives editingChanged() alone, Edit to Inactive gives both calls, and Edit to
    // Insert gives neither, only OnStateChange.
    const bool activeChange = (was == DataSetState::Inactive) != (now == DataSetState::Inactive);
    const bool editingChange = isEditing(was) != isEditing(now);
    const auto links = links_;
    for (DataLink* l : links) {
      if (std::find(links_.begin(), links_.end(), l) == links_.end()) continue;
      if (activeChange) l->activeChanged();
      if (editingChange) l->editingChanged();
    }
    OnStateChange(*this);
    return;
  }
  if (state() == DataSetState::Inactive) return;
  const auto links = links_;
  for (DataLink* l : links) {
    // A control may unlink another while handling a notice.
    if (std::find(links_.begin(), links_.end(), l) == links_.end()) continue;
    switch (what) {
      case Notice::Field:
        l->recordChanged(field);
        break;
      case Notice::Record:
        l->recordChanged(nullptr);
        break;
      case Notice::Content:
        l->dataSetChanged();
        break;
      case Notice::Scroll:
        l->dataSetScrolled(distance);
        break;
      case Notice::Layout:
        l->layoutChanged();
        break;
      case Notice::UpdateData:
        l->updateData();
        break;
      default:
        break;
    }
  }
  if (what == Notice::UpdateData)
    OnUpdateData(*this);
  else
    OnDataChange(*this, what == Notice::Field ? field : nullptr);
}

}  // namespace toolkit
