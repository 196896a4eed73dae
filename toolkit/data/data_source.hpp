#pragma once
// DataSource: the point where data-aware controls meet a record set. DataLink: what a control
// implements to follow the set through a data source.
//
// A link is told, through its virtual functions:
//   activeChanged()       the set opened or closed, or the source changed set or was enabled
//                         or disabled;
//   editingChanged()      the set went into or out of edit or insert;
//   recordChanged(field)  a field of the current record changed (field) or the whole record
//                         did (nullptr);
//   dataSetChanged()      the content changed (load, filter, order, insert, delete, refresh
//                         after enableControls); by default recordChanged(nullptr);
//   dataSetScrolled(d)    the cursor moved d records; by default dataSetChanged();
//   layoutChanged()       the fields changed (a packet of another layout); by default
//                         dataSetChanged();
//   updateData()          the set is about to post: write pending typed text into the field
//                         now (throwing or Abort refuses the post).
// While the set's controls are disabled none of these run.

#include <string>
#include <vector>

#include "toolkit/core/event.hpp"
#include "toolkit/data/record_set.hpp"

namespace toolkit {

class DataSource;

class DataLink {
 public:
  DataLink() = default;
  virtual ~DataLink();
  DataLink(const DataLink&) = delete;
  DataLink& operator=(const DataLink&) = delete;

  DataSource* dataSource() const { return source_; }
  void setDataSource(DataSource* source);  // nullptr unlinks
  // The source's set, or nullptr.
  RecordSet* dataSet() const;
  // A source that is enabled, with a set that is open.
  bool active() const;
  // The set is in edit or insert.
  bool editing() const;
  // Puts the set into edit when the source allows it (auto edit) and it is not editing yet;
  // returns editing().
  bool edit();

 protected:
  virtual void activeChanged() {}
  virtual void editingChanged() {}
  virtual void recordChanged(Field* /*field*/) {}
  virtual void dataSetChanged() { recordChanged(nullptr); }
  virtual void dataSetScrolled(int /*distance*/) { dataSetChanged(); }
  virtual void layoutChanged() { dataSetChanged(); }
  virtual void updateData() {}

 private:
  friend class DataSource;
  DataSource* source_ = nullptr;
};

class DataSource {
 public:
  explicit DataSource(std::string name = {});
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  const std::string& name() const { return name_; }

  RecordSet* dataSet() const { return set_; }
  void setDataSet(RecordSet* set);  // nullptr detaches
  // A disabled source shows its links an inactive set.
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Whether typing into a control may put the set into edit.
  bool autoEdit() const { return autoEdit_; }
  void setAutoEdit(bool on) { autoEdit_ = on; }
  // The set's state; Inactive without a set or while disabled.
  DataSetState state() const;

  // The state of the set changed (opened, closed, into or out of edit or insert).
  Event<DataSource&> OnStateChange;
  // A field changed (the field), or the record, the content or the position did (nullptr).
  Event<DataSource&, Field*> OnDataChange;
  // Before a post, after the links wrote their pending text.
  Event<DataSource&> OnUpdateData;

  const std::vector<DataLink*>& links() const { return links_; }

  // What a set tells its sources (internal to the set and its sources).
  enum class Notice { Active, State, Field, Record, Content, Scroll, Layout, UpdateData };

 private:
  friend class DataLink;
  friend class RecordSet;
  // Called by the set.
  void notify(Notice what, Field* field = nullptr, int distance = 0);
  void addLink(DataLink* link);
  void removeLink(DataLink* link);

  std::string name_;
  RecordSet* set_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  DataSetState lastState_ = DataSetState::Inactive;
  std::vector<DataLink*> links_;
};

}  // namespace toolkit
