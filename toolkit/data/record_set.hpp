#pragma once
// RecordSet: the in-memory client dataset. Named, typed fields; rows; a cursor; a state
// (inactive, browse, edit, insert) with the before/after events of every change; a text filter,
// Locate and an index order; a change log with its delta; and Data to and from a wire::Packet.
//
// Behaviour the screens rely on, as datasets have always had it:
// - moving the cursor (first/last/next/prior/moveBy/recNo/locate/bookmark), changing the filter or
//   the index, or reading data()/delta() while in edit or insert first posts the record when
//   it was modified and cancels it otherwise (values set in OnNewRecord do not count as a
//   modification, values set in AfterInsert do); setData, close and emptyDataSet discard it;
// - edit() on an empty set starts an insert;
// - an exception (Abort among them) thrown by a before-event leaves state and data unchanged;
// - the scroll events run on every navigation call, also when the cursor cannot move;
// - while controls are disabled no data source or data link hears of anything; enabling them
//   again sends one refresh (and a state change when the state differs).
//
// Events run in this order:
//   open:    BeforeOpen, AfterOpen, AfterScroll (when not empty)
//   close:   BeforeClose, AfterClose
//   insert:  [post/cancel of a pending edit], BeforeInsert, BeforeScroll, OnNewRecord,
//            AfterInsert, AfterScroll
//   edit:    BeforeEdit, AfterEdit
//   post:    (data links write pending text), BeforePost, required check, AfterPost
//   cancel:  BeforeCancel, AfterCancel
//   delete:  BeforeDelete, BeforeScroll, AfterDelete, AfterScroll (delete in insert = cancel)
//   scroll:  [post/cancel of a pending edit], BeforeScroll, AfterScroll

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/event.hpp"
#include "toolkit/data/field.hpp"
#include "wire/frame.hpp"
#include "wire/packet.hpp"

namespace toolkit {

class DataSource;

struct LocateOptions {
  bool caseInsensitive = false;
  // A text value matches a field that starts with it.
  bool partialKey = false;
};

// Names a record so that the cursor can come back to it while it exists.
struct Bookmark {
  std::uint64_t id = 0;
  bool valid() const { return id != 0; }
  bool operator==(const Bookmark&) const = default;
};

class RecordSet {
 public:
  explicit RecordSet(std::string name = {});
  ~RecordSet();
  RecordSet(const RecordSet&) = delete;
  RecordSet& operator=(const RecordSet&) = delete;

  const std::string& name() const { return name_; }

  // --- fields -----------------------------------------------------------------------------
  // Defines a field (the set must be inactive). Fields defined this way fix the layout that
  // packets loaded later must have; a set without defined fields takes each packet's layout.
  Field& addField(std::string name, wire::Type type, int size = 0);
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  Field& field(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
  // Case-insensitive, as field names are. fieldByName throws DataError for an unknown name.
  Field* findField(std::string_view name) const;
  Field& fieldByName(std::string_view name) const;
  std::vector<wire::FieldDef> fieldDefs() const;

  // --- open / close -----------------------------------------------------------------------
  // Opens an empty set with the defined fields. DataError when open already or without fields.
  void createDataSet();
  // Opens with no rows (as createDataSet) when closed; nothing when open.
  void open();
  // Discards the rows, the change log and a pending edit.
  void close();
  bool active() const { return state_ != DataSetState::Inactive; }
  void setActive(bool on) { on ? open() : close(); }
  DataSetState state() const { return state_; }

  // --- navigation over the visible records (filter and index order applied) -------------
  void first();
  void last();
  void next();
  void prior();
  int moveBy(int distance);  // the distance actually moved
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool isEmpty() const;
  // Visible records; a record being inserted is not counted until it is posted.
  int recordCount() const;
  // 1-based position of the current record; 0 when there is none.
  int recNo() const;
  void setRecNo(int n);

  Bookmark bookmark() const;
  bool bookmarkValid(const Bookmark& b) const;
  // Moves to the record; false (and no move) when it is gone or not visible.
  bool gotoBookmark(const Bookmark& b);

  // --- changes ----------------------------------------------------------------------------
  void append();  // a new record after the last one
  void insert();  // a new record before the current one
  void edit();
  void post();
  void cancel();
  void deleteRecord();
  // append(), the values in field order (fewer values leave the rest null), post().
  void appendRecord(std::initializer_list<wire::Value> values);
  void appendRecord(const std::vector<wire::Value>& values);
  // True while editing once a field was written.
  bool modified() const { return modified_; }
  // Posts when modified, cancels otherwise; nothing in browse.
  void checkBrowseMode();

  // --- filter ----------------------------------------------------------------------------
  // "FIELD = 'value' AND FIELD2 = 'x'": field names may carry blanks, a quote inside a value
  // is doubled, AND is case-insensitive. A text that does not parse, or names an unknown
  // field, is a DataError and the previous filter stays. An empty text filters nothing.
  const std::string& filter() const { return filterText_; }
  void setFilter(std::string text);
  bool filtered() const { return filtered_; }
  void setFiltered(bool on);

  // --- search and order -------------------------------------------------------------------
  // fieldNames "A;B", one value per field. Moves to the first visible match (with the scroll
  // events) and returns true; returns false and stays put when nothing matches.
  bool locate(std::string_view fieldNames, const std::vector<wire::Value>& values,
              LocateOptions options = {});
  // Sorted ascending by the fields "A;B" (texts by their characters: "002" before "010";
  // nulls first; ties keep their order). Empty: the order in which records were added.
  // The current record stays current.
  const std::string& indexFieldNames() const { return indexText_; }
  void setIndexFieldNames(std::string names);

  // --- data-aware controls ----------------------------------------------------------------
  void disableControls();
  void enableControls();  // nested: only the last call sends the refresh
  bool controlsDisabled() const { return disableCount_ > 0; }

  // --- change log -------------------------------------------------------------------------
  // Records inserted, modified or deleted since the data were loaded or merged (a record
  // inserted and then deleted counts for nothing).
  int changeCount() const;
  // The changed records: states, current values, and for modified and deleted ones the
  // values as loaded. Posts a pending edit first.
  wire::Packet delta();
  // Takes the changes as the new original: the log is emptied.
  void mergeChangeLog();
  // Undoes every change since the data were loaded or merged; the cursor goes to the first
  // record.
  void cancelUpdates();
  // The change state of the current record.
  wire::RowState updateStatus() const;

  // --- Data -------------------------------------------------------------------------------
  // The whole content: every record not deleted, in the order records were added, whatever
  // the filter and index. Posts a pending edit first.
  wire::Packet data();
  // Reads every record not deleted, in the order records were added, whatever the filter and
  // index, as posted (a pending edit is not seen and not posted): what data() would give,
  // without copying it and without touching the cursor or the state.
  void forEachRecord(const std::function<void(const wire::Row&)>& visit) const;
  // Replaces the whole content (closing and opening again, with their events) and empties the
  // change log. With defined fields the packet must carry the same fields (names and types,
  // in any order); otherwise, or for a delta packet or a row of the wrong width or types, a
  // DataError is thrown and the set is left as it was. The rvalue form takes the rows over.
  void setData(const wire::Packet& packet);
  void setData(wire::Packet&& packet);
  // Appends the rows of a frame (wire/frame.hpp) of the packet last loaded with setData (an
  // empty one with the stream's fields, as a streamed list begins), column by column, each
  // column's type checked once. The cursor stays on its record (the first one when the set
  // was empty); grids are told the content changed; no scroll event is sent.
  void appendFrame(const wire::Frame& frame);
  // Removes every record and empties the change log; the set stays open.
  void emptyDataSet();

  // --- rows for grids ---------------------------------------------------------------------
  // The rows a grid shows: the visible records plus a record being inserted.
  int displayRowCount() const;
  // 0-based row of the current record among them; -1 when there is none.
  int displayRow() const;
  const wire::Value& displayValue(int row, int fieldIndex) const;
  // The field's display text on another row, OnGetText included (the handler reads that
  // row through the field as if it were current).
  std::string displayText(int row, int fieldIndex) const;

  // --- events -----------------------------------------------------------------------------
  Event<RecordSet&> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  Event<RecordSet&> BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  Event<RecordSet&> BeforePost, AfterPost, BeforeCancel, AfterCancel;
  Event<RecordSet&> BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  Event<RecordSet&> OnNewRecord;

 private:
  friend class Field;
  friend class DataSource;
  struct Impl;

  // For Field: the value of the current record (or of the row a grid is drawing), the slot a
  // write goes to (DataError when the set is not in edit or insert), and the change notice.
  const wire::Value& readValue(int field) const;
  wire::Value readOldValue(int field) const;
  wire::Value& editSlot(const Field& f);
  void fieldChanged(Field& f);
  [[noreturn]] void fail(const std::string& what) const;
  void requireActive() const;
  void setState(DataSetState s);
  void notify(int notice, Field* field = nullptr, int distance = 0);
  void beginInsert(bool append);
  void scrollTo(int row, bool atStart, bool atEnd);
  void loadPacket(const wire::Packet& packet, wire::Packet* owned);
  void discardEdit();
  void updateDataNotice();
  void commitPost();
  void resolveTexts();
  void attachSource(DataSource* ds);
  void detachSource(DataSource* ds);
  std::string name_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::unique_ptr<Impl> impl_;
  std::string filterText_, indexText_;
  DataSetState state_ = DataSetState::Inactive;
  bool filtered_ = false;
  bool eof_ = true, bof_ = true;
  bool modified_ = false;
  int disableCount_ = 0;
};

// Disables a set's controls for a bulk change and enables them again on every path out.
class DisableControlsGuard {
 public:
  explicit DisableControlsGuard(RecordSet& set) : set_(set) { set_.disableControls(); }
  ~DisableControlsGuard() { set_.enableControls(); }
  DisableControlsGuard(const DisableControlsGuard&) = delete;
  DisableControlsGuard& operator=(const DisableControlsGuard&) = delete;

 private:
  RecordSet& set_;
};

}  // namespace toolkit
