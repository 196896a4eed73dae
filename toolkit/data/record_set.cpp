/*
 * Keeps an in-memory table of records with a cursor, an edit buffer, a filter, an index and a log
 * of changes. Records live in a pool; `order` lists them as added, and `view` lists the visible
 * ones that the cursor and the grids count in. An edit or insert works on the buffer until
 * commitPost moves it into a record and places that record in the view. Loads and filter changes
 * check their input first and then rebuild the view. Attached data sources learn of changes
 * through notify, which stays silent while controls are disabled.
 */
#include "toolkit/data/record_set.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>

#include "toolkit/core/disposer.hpp"
#include "toolkit/data/data_source.hpp"
#include "toolkit/data/filter.hpp"
#include "toolkit/data/format.hpp"
#include "toolkit/data/text_util.hpp"

namespace toolkit {

using wire::RowState;
using wire::Type;
using wire::Value;
using Notice = DataSource::Notice;

namespace {

// Handed out by reference when there is no record or the row is out of range, so it has to outlive
// the calls.
const Value kNull;

// From this many records a load let go of is destroyed on the disposer's thread; below it,
// destroying in place costs less than the hand-over (a few microseconds) is worth.
constexpr std::size_t kDisposeInBackgroundFrom = 512;

struct Record {
  wire::Row values;
  // The values as loaded or last merged; kept once the record is first modified.
  std::unique_ptr<wire::Row> original;
  std::uint64_t id = 0;
  std::uint64_t seq = 0;                 // rises along the order records were added in
  RowState state = RowState::Unchanged;  // Unchanged, Inserted or Modified
  // Kept apart from `state` so that delta() can tell an inserted record that was deleted, which it
  // leaves out, from a loaded one, which it reports.
  bool deleted = false;
};

struct Term {
  // Position in fields_, which is also the position in a record's values.
  int field = -1;
  Value value;  // the literal in the field's type
};

// Texts compare with null as "", as an empty text field holds null.
std::string_view textOf(const Value& v) {
  return v.type() == Type::Text ? std::string_view(v.text()) : std::string_view();
}

bool termMatches(const Record& r, const Term& t) {
  const Value& v = r.values[static_cast<std::size_t>(t.field)];
  // A text term with an empty literal matches both null and empty text. Terms of other types need
  // plain equality.
  if (t.value.type() == Type::Text) {
    if (!v.isNull() && v.type() != Type::Text) return false;
    return textOf(v) == t.value.text();
  }
  return v == t.value;
}

// The result depends on the order of the calls, so the probe and the records must be hashed over
// the same field list.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// Values that termMatches treats as equal must hash alike, or a filter lookup would miss records.
// This is why null and "" share one hash in text fields.
std::uint64_t hashValue(const Value& v, Type fieldType) {
  if (fieldType == Type::Text) return std::hash<std::string_view>{}(textOf(v));
  switch (v.type()) {
    case Type::Null:
      return 0x51ed270b27f1a3a5ULL;
    case Type::Text:
      return std::hash<std::string_view>{}(v.text());
    case Type::Number: {
      const double d = v.number() == 0 ? 0.0 : v.number();  // -0 and 0 are equal
      return std::bit_cast<std::uint64_t>(d);
    }
    case Type::Integer:
      return static_cast<std::uint64_t>(v.integer()) * 0x9e3779b97f4a7c15ULL;
    case Type::Boolean:
      return v.boolean() ? 3 : 5;
    case Type::Date:
      return std::bit_cast<std::uint64_t>(v.date().serial());
  }
  return 0;
}

// Order of index keys: null first, then by value; texts by their bytes.
int compareValues(const Value& a, const Value& b) {
  // An empty text ranks with null, so the two tie and the order of addition decides between them.
  const bool an = a.isNull() || (a.type() == Type::Text && a.text().empty());
  const bool bn = b.isNull() || (b.type() == Type::Text && b.text().empty());
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  if (a.type() != b.type()) return a.type() < b.type() ? -1 : 1;
  switch (a.type()) {
    case Type::Text: {
      const int c = a.text().compare(b.text());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case Type::Number:
      return a.number() < b.number() ? -1 : (b.number() < a.number() ? 1 : 0);
    case Type::Integer:
      return a.integer() < b.integer() ? -1 : (b.integer() < a.integer() ? 1 : 0);
    case Type::Boolean:
      return a.boolean() == b.boolean() ? 0 : (a.boolean() ? 1 : -1);
    case Type::Date:
      return a.date() < b.date() ? -1 : (b.date() < a.date() ? 1 : 0);
    case Type::Null:
      return 0;
  }
  return 0;
}

std::vector<std::string> splitNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The "<=" gives an empty text one harmless pass; after the last name, start is size + 1 and the
  // loop ends. "A; B;;" yields A and B.
  while (start <= names.size()) {
    std::size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view n = text::trimBlanks(names.substr(start, end - start));
    if (!n.empty()) out.emplace_back(n);
    start = end + 1;
  }
  return out;
}

// How a packet value fits a field of type `t`: as it is, after a conversion, or not at all.
enum class Fit { Same, Convert, Bad };
// An integer 3 is converted for a Number field. For an Integer field the number 2.0 is converted,
// while 2.5 is refused.
Fit fitOf(const Value& v, Type t) {
  const Type vt = v.type();
  if (vt == Type::Null || vt == t) {
    if (vt == Type::Date && v.date().empty()) return Fit::Convert;  // the empty date is null
    return Fit::Same;
  }
  if (t == Type::Number && vt == Type::Integer) return Fit::Convert;
  if (t == Type::Integer && vt == Type::Number) {
    const double d = v.number();
    return d == static_cast<double>(static_cast<std::int64_t>(d)) ? Fit::Convert : Fit::Bad;
  }
  return Fit::Bad;
}

// Expects a value for which fitOf answered Convert. A date gets that answer just when it is empty,
// hence the null; the other two cases are the number and integer conversions.
Value converted(const Value& v, Type t) {
  if (v.type() == Type::Date) return Value();
  if (t == Type::Number) return Value(static_cast<double>(v.integer()));
  return Value(static_cast<std::int64_t>(v.number()));
}

}  // namespace

struct RecordSet::Impl {
  std::deque<Record> pool;       // stable addresses for order and view
  std::vector<Record*> order;    // the order records were added in, deleted ones included
  std::size_t deletedCount = 0;  // deleted records still in `order`
  int changes = 0;               // records the change log holds, kept as they change
  std::vector<Record*> view;     // visible records, in index order
  int cur = -1;                  // index into view; -1 when there is none

  // Edit and insert.
  wire::Row buffer;
  std::uint64_t pendingId = 0;     // the record being inserted
  int insertPos = 0;               // its row among the displayed ones
  Record* insertBefore = nullptr;  // its place in `order`; nullptr = at the end
  // The cursor row that cancel() goes back to.
  int curBeforeInsert = -1;
  // While set, readValue reads this row ahead of the edit buffer and the cursor; displayText sets
  // it for the length of one call.
  const wire::Row* readOverride = nullptr;

  // Starts at 1 because a pendingId of 0 means that no insert is under way.
  std::uint64_t nextId = 1;
  std::uint64_t version = 0;  // changes whenever record values or membership change
  // Set by the first addField. From then on a packet has to match the fields instead of replacing
  // them.
  bool definedFields = false;
  // What the last setData mapped: packet column of each field and their types, for frames.
  std::vector<std::size_t> loadColumns;
  std::vector<Type> loadTypes;
  // Row storage shared by the frames appended after one load; the next load starts without it.
  std::unique_ptr<wire::RowBlocks> frameBlocks;

  // Kept as parsed, so that the terms can be resolved again when the fields change.
  std::vector<FilterTerm> rawTerms;
  std::vector<Term> terms;
  bool termsResolved = false;
  std::vector<int> indexFields;

  // Filter lookups: (hash of the filter fields' values, record), sorted by hash and, within a
  // hash, in record order; rebuilt when the data changed since.
  struct HashIndex {
    std::vector<int> fields;
    std::uint64_t version = 0;
    std::vector<std::pair<std::uint64_t, Record*>> entries;
  };
  std::vector<HashIndex> hashes;

  std::vector<DataSource*> sources;
  // State at the outermost disableControls, compared in enableControls to choose the notices to
  // send.
  DataSetState disableState = DataSetState::Inactive;
  bool enableLayout = false;

  Record* current() const { return cur >= 0 ? view[static_cast<std::size_t>(cur)] : nullptr; }

  bool matchesFilter(const Record& r, bool filtered) const {
    if (!filtered) return true;
    for (const Term& t : terms)
      if (!termMatches(r, t)) return false;
    return true;
  }

  // The tie on `seq` makes this a total order, so the binary searches in commitPost and
  // appendFrame find one definite place.
  bool indexLess(const Record* a, const Record* b) const {
    for (int f : indexFields) {
      const int c = compareValues(a->values[static_cast<std::size_t>(f)],
                                  b->values[static_cast<std::size_t>(f)]);
      if (c != 0) return c < 0;
    }
    // Equal keys keep the order records were added in, also for a record posted again.
    return a->seq < b->seq;
  }

  std::uint64_t recordHash(const Record& r, const std::vector<int>& fields,
                           const std::vector<std::unique_ptr<Field>>& defs) const {
    std::uint64_t h = 0x84222325cbf29ce4ULL;
    for (int f : fields)
      h = mix(h, hashValue(r.values[static_cast<std::size_t>(f)],
                           defs[static_cast<std::size_t>(f)]->type()));
    return h;
  }

  // The returned reference lasts until the next call that adds or removes a table, as the tables
  // sit in a vector.
  const HashIndex& hashIndex(const std::vector<int>& fields,
                             const std::vector<std::unique_ptr<Field>>& defs) {
    for (HashIndex& h : hashes)
      if (h.fields == fields) {
        // Tables are not updated record by record. A change raises `version`, and the table is
        // built again when it is next asked for.
        if (h.version != version) build(h, defs);
        return h;
      }
    // Drops the table created first, whether or not it was used lately.
    if (hashes.size() >= 4) hashes.erase(hashes.begin());
    hashes.push_back(HashIndex{fields, 0, {}});
    build(hashes.back(), defs);
    return hashes.back();
  }

  void build(HashIndex& h, const std::vector<std::unique_ptr<Field>>& defs) {
    h.entries.clear();
    h.entries.reserve(order.size());
    for (Record* r : order)
      if (!r->deleted) h.entries.emplace_back(recordHash(*r, h.fields, defs), r);
    // The sort must be stable: it leaves records of one hash in the order they were added, which
    // is how rebuildView lists its matches without sorting again.
    std::stable_sort(h.entries.begin(), h.entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    h.version = version;
  }

  // Replaces the view but not the cursor, so a caller has to set `cur` afterwards.
  void rebuildView(bool filtered, const std::vector<std::unique_ptr<Field>>& defs) {
    view.clear();
    if (filtered && !terms.empty()) {
      std::vector<int> fields;
      Record probe;
      probe.values.resize(defs.size());
      for (const Term& t : terms) {
        fields.push_back(t.field);
        probe.values[static_cast<std::size_t>(t.field)] = t.value;
      }
      const HashIndex& idx = hashIndex(fields, defs);
      const std::uint64_t key = recordHash(probe, fields, defs);
      auto lo = std::lower_bound(idx.entries.begin(), idx.entries.end(), key,
                                 [](const auto& e, std::uint64_t k) { return e.first < k; });
      // Equal hashes are candidates only, so each one is checked again. This also settles A = 1
      // AND A = 2: the probe keeps the 2, and the check then refuses those records.
      for (; lo != idx.entries.end() && lo->first == key; ++lo)
        if (matchesFilter(*lo->second, true)) view.push_back(lo->second);
    } else {
      // Without deleted records the view is the order itself, copied without touching a
      // record: this is what makes switching a 100.000-row filter off cheap.
      if (deletedCount == 0) {
        view.assign(order.begin(), order.end());
      } else {
        view.reserve(order.size());
        for (Record* r : order)
          if (!r->deleted) view.push_back(r);
      }
    }
    if (!indexFields.empty())
      std::stable_sort(view.begin(), view.end(),
                       [this](const Record* a, const Record* b) { return indexLess(a, b); });
  }

  // Lets go of every record. Nothing points into them afterwards: not the order, the view or
  // the cursor, the filter's hash tables, the place of an insert or a row being drawn. The edit
  // buffer is a copy of its own and stays (the callers discard it or not). Bookmarks are ids,
  // never given again, so an old bookmark finds nothing in the next load.
  void dropRecords() {
    order.clear();
    view.clear();
    hashes.clear();
    cur = -1;
    insertBefore = nullptr;
    readOverride = nullptr;
    deletedCount = 0;
    changes = 0;
    // Marks as stale a hash table built before this point.
    ++version;
    if (pool.size() < kDisposeInBackgroundFrom) {
      pool.clear();
      return;
    }
    // The swap leaves an empty pool that can be filled at once, while the old records travel to
    // the other thread.
    std::deque<Record> old;
    old.swap(pool);
    disposeInBackground(std::move(old));
  }

  // Searches the view from the start; -1 means that the filter hides the record.
  int find(const Record* r) const {
    auto it = std::find(view.begin(), view.end(), r);
    return it == view.end() ? -1 : static_cast<int>(it - view.begin());
  }
};

// --- construction and fields ---------------------------------------------------------------

RecordSet::RecordSet(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}

RecordSet::~RecordSet() {
  // Data sources outlive their set in many forms; they must not keep a dangling pointer.
  const auto sources = impl_->sources;
  // The loop runs over a copy because detachSource erases from the original list.
  for (DataSource* ds : sources) ds->setDataSet(nullptr);
  // A screen closed with a large list loaded goes on at once; its records are freed behind it.
  impl_->dropRecords();
}

// Throws in every case; fieldByName and others count on it not returning.
void RecordSet::fail(const std::string& what) const {
  throw DataError(name_.empty() ? what : name_ + ": " + what);
}

void RecordSet::requireActive() const {
  if (!active()) fail("Operação não permitida com o conjunto de dados fechado.");
}

Field& RecordSet::addField(std::string name, Type type, int size) {
  if (active()) fail("Campos só podem ser definidos com o conjunto de dados fechado.");
  if (type == Type::Null) fail("Tipo inválido para o campo '" + name + "'.");
  // Clearing comes before the duplicate check, so a name from a dropped packet layout does not
  // clash with the one being defined.
  if (!impl_->definedFields) {
    // Fields taken from an earlier packet give way to the layout defined here.
    fields_.clear();
    impl_->definedFields = true;
  }
  if (findField(name)) fail("Campo '" + name + "' definido mais de uma vez.");
  fields_.push_back(
      std::unique_ptr<Field>(new Field(*this, std::move(name), type, type == Type::Text ? size : 0,
                                       static_cast<int>(fields_.size()))));
  // Makes open() resolve the filter and index names again with the new field in place.
  impl_->termsResolved = false;
  return *fields_.back();
}

Field* RecordSet::findField(std::string_view name) const {
  // Blanks around the name and ASCII case do not matter; an unknown name gives nullptr, where
  // fieldByName throws.
  const std::string_view n = text::trimBlanks(name);
  for (const auto& f : fields_)
    if (text::equalsIgnoreAsciiCase(f->name(), n)) return f.get();
  return nullptr;
}

Field& RecordSet::fieldByName(std::string_view name) const {
  if (Field* f = findField(name)) return *f;
  fail("Campo '" + std::string(name) + "' não encontrado.");
}

std::vector<wire::FieldDef> RecordSet::fieldDefs() const {
  std::vector<wire::FieldDef> defs;
  defs.reserve(fields_.size());
  for (const auto& f : fields_) defs.push_back({f->name(), f->type(), f->size()});
  return defs;
}

// --- notices ---------------------------------------------------------------------------------

void RecordSet::notify(int notice, Field* field, int distance) {
  const auto n = static_cast<Notice>(notice);
  // Notices are dropped while controls are disabled, not queued. What remains is whether a layout
  // notice or a close came by, so that enableControls can answer with Layout instead of Content.
  if (disableCount_ > 0) {
    if (n == Notice::Layout || (n == Notice::State && state_ == DataSetState::Inactive))
      impl_->enableLayout = true;
    return;
  }
  // A copy, so that a source attached or detached during the calls does not disturb the loop.
  const auto sources = impl_->sources;
  for (DataSource* ds : sources) ds->notify(n, field, distance);
}

void RecordSet::attachSource(DataSource* ds) {
  impl_->sources.push_back(ds);
}
void RecordSet::detachSource(DataSource* ds) {
  std::erase(impl_->sources, ds);
}

void RecordSet::setState(DataSetState s) {
  // Setting the same state again sends nothing, which is why callers send their own Content notice
  // after it.
  if (s == state_) return;
  state_ = s;
  notify(static_cast<int>(Notice::State));
}

void RecordSet::updateDataNotice() {
  notify(static_cast<int>(Notice::UpdateData));
}

void RecordSet::disableControls() {
  // Calls nest: the outermost one takes the snapshot, and the matching enableControls sends the
  // summary.
  if (disableCount_++ == 0) {
    impl_->disableState = state_;
    impl_->enableLayout = false;
  }
}

void RecordSet::enableControls() {
  // A surplus call is ignored, so the count does not drop below zero.
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  if (impl_->disableState != state_) notify(static_cast<int>(Notice::State));
  // Sent when the set was open before and is open now. If it was opened or closed in between, the
  // State notice above is the one that goes out.
  if (impl_->disableState != DataSetState::Inactive && state_ != DataSetState::Inactive)
    notify(static_cast<int>(impl_->enableLayout ? Notice::Layout : Notice::Content));
}

// --- field access ----------------------------------------------------------------------------

const Value& RecordSet::readValue(int f) const {
  const auto i = static_cast<std::size_t>(f);
  // The order of the sources matters: the row being drawn, then the edit buffer, then the cursor's
  // record, then null.
  if (impl_->readOverride) return (*impl_->readOverride)[i];
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return impl_->buffer[i];
  if (const Record* r = impl_->current()) return r->values[i];
  return kNull;
}

Value RecordSet::readOldValue(int f) const {
  const auto i = static_cast<std::size_t>(f);
  // A new record has no earlier values. During an edit the record still holds what was there
  // before it, because changes sit in the buffer until the post.
  if (state_ == DataSetState::Insert) return Value();
  const Record* r = impl_->current();
  if (!r || r->state == RowState::Inserted) return Value();
  return r->original ? (*r->original)[i] : r->values[i];
}

Value& RecordSet::editSlot(const Field& f) {
  // Handing out a slot of the buffer, not of the record, is what lets cancel() drop the changes
  // without restoring anything.
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    fail("Conjunto de dados não está em modo de edição ou inclusão.");
  if (f.readOnly()) fail("Campo '" + f.displayLabel() + "' não pode ser modificado.");
  return impl_->buffer[static_cast<std::size_t>(f.index())];
}

void RecordSet::fieldChanged(Field& f) {
  // This flag decides whether checkBrowseMode posts the edit or cancels it.
  modified_ = true;
  notify(static_cast<int>(Notice::Field), &f);
}

// --- open and close --------------------------------------------------------------------------

void RecordSet::createDataSet() {
  if (active()) fail("Operação não permitida com o conjunto de dados aberto.");
  open();
}

void RecordSet::open() {
  // Opening an open set does nothing here, whereas createDataSet treats it as an error.
  if (active()) return;
  if (fields_.empty()) fail("Conjunto de dados sem campos definidos.");
  // Runs before the event and the state change, so a filter or index naming an unknown field
  // throws while the set is still closed.
  if (!impl_->termsResolved) resolveTexts();
  BeforeOpen(*this);
  impl_->dropRecords();
  bof_ = eof_ = true;
  setState(DataSetState::Browse);
  AfterOpen(*this);
}

// Leaves the state alone; callers that end an edit follow up with setState.
void RecordSet::discardEdit() {
  impl_->buffer.clear();
  impl_->pendingId = 0;
  modified_ = false;
}

void RecordSet::close() {
  if (!active()) return;
  BeforeClose(*this);
  // A pending edit is thrown away on close, not posted.
  discardEdit();
  impl_->dropRecords();
  bof_ = eof_ = true;
  setState(DataSetState::Inactive);
  AfterClose(*this);
}

// --- navigation ------------------------------------------------------------------------------

bool RecordSet::isEmpty() const {
  return impl_->view.empty();
}
int RecordSet::recordCount() const {
  return static_cast<int>(impl_->view.size());
}

int RecordSet::recNo() const {
  // Counted from 1; without a current record the result is 0.
  if (state_ == DataSetState::Insert) return impl_->insertPos + 1;
  return impl_->cur + 1;
}

// Moves the cursor and sends the distance covered. An empty view overrides the arguments: the
// cursor becomes -1 and both end flags are set.
void RecordSet::scrollTo(int row, bool atStart, bool atEnd) {
  const int old = impl_->cur;
  impl_->cur = impl_->view.empty() ? -1 : row;
  bof_ = atStart || impl_->view.empty();
  eof_ = atEnd || impl_->view.empty();
  notify(static_cast<int>(Notice::Scroll), nullptr, impl_->cur - old);
}

void RecordSet::first() {
  requireActive();
  checkBrowseMode();
  BeforeScroll(*this);
  scrollTo(0, true, false);
  AfterScroll(*this);
}

void RecordSet::last() {
  requireActive();
  checkBrowseMode();
  BeforeScroll(*this);
  scrollTo(static_cast<int>(impl_->view.size()) - 1, false, true);
  AfterScroll(*this);
}

void RecordSet::next() {
  moveBy(1);
}
void RecordSet::prior() {
  moveBy(-1);
}

int RecordSet::moveBy(int distance) {
  requireActive();
  checkBrowseMode();
  BeforeScroll(*this);
  const int n = static_cast<int>(impl_->view.size());
  int moved = 0;
  if (n > 0 && distance != 0) {
    // With ten rows and the cursor at 7, a move by 5 stops at 9, returns 2 and sets eof_. A move
    // by 2 also lands on 9 but leaves eof_ off, as nothing was cut short.
    const int target = std::clamp(impl_->cur + distance, 0, n - 1);
    moved = target - impl_->cur;
    scrollTo(target, distance < 0 && moved != distance, distance > 0 && moved != distance);
  } else if (n == 0) {
    bof_ = eof_ = true;
  }
  AfterScroll(*this);
  return moved;
}

void RecordSet::setRecNo(int n) {
  requireActive();
  checkBrowseMode();
  if (impl_->view.empty()) return;
  BeforeScroll(*this);
  // Numbers outside the range go to the nearest row: 0 selects the first, and one past the count
  // selects the last.
  scrollTo(std::clamp(n, 1, static_cast<int>(impl_->view.size())) - 1, false, false);
  AfterScroll(*this);
}

Bookmark RecordSet::bookmark() const {
  // commitPost gives the record this same id, so a bookmark taken during an insert still finds it
  // after the post.
  if (state_ == DataSetState::Insert) return {impl_->pendingId};
  const Record* r = impl_->current();
  return r ? Bookmark{r->id} : Bookmark{};
}

bool RecordSet::bookmarkValid(const Bookmark& b) const {
  if (!b.valid()) return false;
  // Looks at visible records, so a record hidden by the filter makes its bookmark invalid until it
  // shows again.
  for (const Record* r : impl_->view)
    if (r->id == b.id) return true;
  return state_ == DataSetState::Insert && impl_->pendingId == b.id;
}

bool RecordSet::gotoBookmark(const Bookmark& b) {
  requireActive();
  if (!b.valid()) return false;
  // Must come before the search, since posting can move a record in the view or take it out.
  checkBrowseMode();
  for (std::size_t i = 0; i < impl_->view.size(); ++i)
    if (impl_->view[i]->id == b.id) {
      BeforeScroll(*this);
      scrollTo(static_cast<int>(i), false, false);
      AfterScroll(*this);
      return true;
    }
  return false;
}

// --- changes ---------------------------------------------------------------------------------

void RecordSet::checkBrowseMode() {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  // Comes before the test of modified_, because text that links write now can set that flag. An
  // insert nobody touched is cancelled without a trace.
  updateDataNotice();
  if (modified_)
    commitPost();
  else
    cancel();
}

void RecordSet::append() {
  beginInsert(true);
}
void RecordSet::insert() {
  beginInsert(false);
}

void RecordSet::beginInsert(bool append) {
  requireActive();
  checkBrowseMode();
  BeforeInsert(*this);
  BeforeScroll(*this);
  Impl& m = *impl_;
  m.buffer.assign(fields_.size(), Value());
  // The id is taken now and not given back, so a cancelled insert leaves a gap in the numbers.
  m.pendingId = m.nextId++;
  m.curBeforeInsert = m.cur;
  // An append goes after the last row and to the end of `order`. An insert takes the cursor's row
  // and pushes that record down; with an empty view it becomes row 0.
  if (append || m.cur < 0) {
    m.insertPos = append ? static_cast<int>(m.view.size()) : 0;
    m.insertBefore = append || m.view.empty() ? nullptr : m.view.front();
  } else {
    m.insertPos = m.cur;
    m.insertBefore = m.current();
  }
  modified_ = false;
  // The state has to change before OnNewRecord, because editSlot refuses writes outside Edit and
  // Insert.
  setState(DataSetState::Insert);
  try {
    OnNewRecord(*this);
  } catch (...) {
    // A record whose defaults could not be set is not left half-made.
    discardEdit();
    setState(DataSetState::Browse);
    notify(static_cast<int>(Notice::Content));
    throw;
  }
  // Defaults set by OnNewRecord do not count as changes, so leaving the new record right away
  // cancels it.
  modified_ = false;
  notify(static_cast<int>(Notice::Content));
  AfterInsert(*this);
  AfterScroll(*this);
}

void RecordSet::edit() {
  requireActive();
  if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
  // With nothing to edit, the call starts an insert instead.
  if (impl_->view.empty()) {
    insert();
    return;
  }
  BeforeEdit(*this);
  // A copy: the record stays as it is until commitPost.
  impl_->buffer = impl_->current()->values;
  modified_ = false;
  setState(DataSetState::Edit);
  notify(static_cast<int>(Notice::Record));
  AfterEdit(*this);
}

void RecordSet::post() {
  requireActive();
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
    fail("Conjunto de dados não está em modo de edição ou inclusão.");
  // Lets the links write their text first, so that BeforePost and the required check see it.
  updateDataNotice();
  commitPost();
}

// The post after the links wrote their text.
void RecordSet::commitPost() {
  // The handler can still fill in fields, since the required check follows. A failure in either
  // leaves the set in Edit or Insert with its buffer kept.
  BeforePost(*this);
  for (const auto& f : fields_) {
    if (!f->required()) continue;
    const Value& v = impl_->buffer[static_cast<std::size_t>(f->index())];
    if (v.isNull() || (v.type() == Type::Text && v.text().empty()))
      fail("O campo '" + f->displayLabel() + "' deve ter um valor.");
  }
  Impl& m = *impl_;
  Record* r = nullptr;
  if (state_ == DataSetState::Edit) {
    r = m.current();
    // Just the first change after a load or merge saves the old values; later posts leave them
    // alone. An inserted record stays Inserted and has no original.
    if (r->state == RowState::Unchanged) {
      r->original = std::make_unique<wire::Row>(std::move(r->values));
      r->state = RowState::Modified;
      ++m.changes;
    }
    r->values = std::move(m.buffer);
    // Taken out before the search below: with its new values the record may break the order that
    // the binary search relies on.
    m.view.erase(m.view.begin() + m.cur);
  } else {
    // The deque keeps existing records where they are when it grows, so the pointers in `order`
    // and `view` stay good.
    Record& fresh = m.pool.emplace_back();
    fresh.values = std::move(m.buffer);
    fresh.id = m.pendingId;
    fresh.state = RowState::Inserted;
    ++m.changes;
    r = &fresh;
    if (m.insertBefore) {
      // Inserting in the middle numbers the order again; appends, the common case, do not.
      m.order.insert(std::find(m.order.begin(), m.order.end(), m.insertBefore), r);
      std::uint64_t n = 0;
      for (Record* x : m.order) x->seq = n++;
    } else {
      // One past the last record, deleted ones included, so `seq` keeps rising along `order`.
      r->seq = m.order.empty() ? 0 : m.order.back()->seq + 1;
      m.order.push_back(r);
    }
  }
  ++m.version;
  // The record takes its place by the index, or leaves the view when the filter no longer
  // admits it (the cursor then stays at the same position).
  const int pos = state_ == DataSetState::Edit ? m.cur : m.insertPos;
  if (m.matchesFilter(*r, filtered_)) {
    std::vector<Record*>::iterator at;
    if (!m.indexFields.empty())
      at = std::lower_bound(m.view.begin(), m.view.end(), r,
                            [&m](const Record* a, const Record* b) { return m.indexLess(a, b); });
    else
      at = m.view.begin() +
           std::min<std::ptrdiff_t>(pos, static_cast<std::ptrdiff_t>(m.view.size()));
    // `cur` is taken from where the record landed, so the cursor follows it when the index moves
    // it.
    const auto placed = m.view.insert(at, r);
    m.cur = static_cast<int>(placed - m.view.begin());
  } else {
    // If the last of five rows is edited out of the filter, pos is 4 and four rows remain, so the
    // cursor goes to row 3.
    m.cur = m.view.empty() ? -1 : std::min(pos, static_cast<int>(m.view.size()) - 1);
  }
  discardEdit();
  bof_ = eof_ = m.view.empty();
  setState(DataSetState::Browse);
  notify(static_cast<int>(Notice::Content));
  AfterPost(*this);
}

void RecordSet::cancel() {
  if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
  BeforeCancel(*this);
  const bool inserting = state_ == DataSetState::Insert;
  discardEdit();
  if (inserting) {
    const int n = static_cast<int>(impl_->view.size());
    // The bounds turn a saved -1 into row 0 when the view has rows.
    impl_->cur = n == 0 ? -1 : std::clamp(impl_->curBeforeInsert, 0, n - 1);
  }
  setState(DataSetState::Browse);
  notify(static_cast<int>(Notice::Content));
  AfterCancel(*this);
}

void RecordSet::deleteRecord() {
  requireActive();
  // A record still being inserted is in neither `order` nor `view`, so cancelling the insert is
  // all it takes.
  if (state_ == DataSetState::Insert) {
    cancel();
    return;
  }
  if (impl_->view.empty()) fail("Operação não permitida em um conjunto de dados vazio.");
  BeforeDelete(*this);
  BeforeScroll(*this);
  Impl& m = *impl_;
  Record* r = m.current();
  // The record is only marked: it stays in `order` so that delta() can report it and cancelUpdates
  // can bring it back.
  r->deleted = true;
  ++m.deletedCount;
  // An untouched record becomes a change, a modified one stays one, an inserted one is gone.
  if (r->state == RowState::Unchanged)
    ++m.changes;
  else if (r->state == RowState::Inserted)
    --m.changes;
  m.view.erase(m.view.begin() + m.cur);
  const int n = static_cast<int>(m.view.size());
  // The cursor keeps its row number and so lands on the following record, or on the new last one
  // when the last was deleted.
  m.cur = n == 0 ? -1 : std::min(m.cur, n - 1);
  ++m.version;
  discardEdit();
  bof_ = eof_ = n == 0;
  setState(DataSetState::Browse);
  notify(static_cast<int>(Notice::Content));
  AfterDelete(*this);
  AfterScroll(*this);
}

void RecordSet::appendRecord(std::initializer_list<Value> values) {
  appendRecord(std::vector<Value>(values));
}

void RecordSet::appendRecord(const std::vector<Value>& values) {
  if (values.size() > fields_.size()) fail("Valores demais para os campos do conjunto de dados.");
  append();
  try {
    // Fields beyond the given values keep what OnNewRecord set, or null.
    for (std::size_t i = 0; i < values.size(); ++i) fields_[i]->setValue(values[i]);
    post();
  } catch (...) {
    // The state is tested because the failure may come after the record was posted, for instance
    // from AfterPost; there is no insert to cancel then.
    if (state_ == DataSetState::Insert) cancel();
    throw;
  }
}

// --- filter, locate, index -------------------------------------------------------------------

namespace {

Value literalFor(const Field& f, const FilterTerm& t) {
  // Stays empty when the text does not parse as the field's type, which ends in the one error
  // below.
  std::optional<Value> v;
  switch (f.type()) {
    case Type::Text:
      v = Value(t.literal);
      break;
    case Type::Number: {
      // Quoted, a value as the operator writes it (1.234,5); bare, as program text (1234.5).
      auto d = t.quoted ? parseNumber(t.literal) : text::parseDotDecimal(t.literal);
      if (d) v = Value(*d);
      break;
    }
    case Type::Integer: {
      auto i = parseInteger(t.literal);
      if (i) v = Value(static_cast<std::int64_t>(*i));
      break;
    }
    case Type::Date: {
      // The Brazilian form is tried first and the ISO form after it.
      auto d = wire::Date::parseBr(t.literal);
      if (!d) d = wire::Date::parseIso(t.literal);
      if (d) v = Value(*d);
      break;
    }
    case Type::Boolean: {
      auto b = text::parseBoolean(t.literal);
      if (b) v = Value(*b);
      break;
    }
    case Type::Null:
      break;
  }
  if (!v)
    throw DataError("Filtro inválido: '" + t.literal + "' não é um valor para o campo " + f.name() +
                    ".");
  return *v;
}

}  // namespace

void RecordSet::setFilter(std::string text) {
  // Parsing and resolving into locals come first, so a faulty text throws while the old filter is
  // still in force.
  std::vector<FilterTerm> raw = parseFilter(text);
  std::vector<Term> terms;
  // Without fields the parsed terms are kept as they are; open() or the next load resolves them.
  const bool resolvable = !fields_.empty();
  if (resolvable)
    for (const FilterTerm& t : raw)
      terms.push_back({fieldByName(t.field).index(), literalFor(fieldByName(t.field), t)});
  // A pending edit is posted while the old filter still applies.
  if (active() && filtered_) checkBrowseMode();
  filterText_ = std::move(text);
  impl_->rawTerms = std::move(raw);
  impl_->terms = std::move(terms);
  impl_->termsResolved = resolvable;
  if (active() && filtered_) {
    impl_->rebuildView(true, fields_);
    // `cur` has to fit the new view before first() runs, because its BeforeScroll handlers may
    // read the current record.
    impl_->cur = impl_->view.empty() ? -1 : 0;
    first();
  }
}

// Filter and index texts given before the fields were defined take their fields now.
void RecordSet::resolveTexts() {
  // Both lists are built aside and moved in together, so an unknown name or a bad literal leaves
  // the old ones in place.
  std::vector<Term> terms;
  for (const FilterTerm& t : impl_->rawTerms) {
    const Field& f = fieldByName(t.field);
    terms.push_back({f.index(), literalFor(f, t)});
  }
  std::vector<int> indexFields;
  for (const std::string& n : splitNames(indexText_)) indexFields.push_back(fieldByName(n).index());
  impl_->terms = std::move(terms);
  impl_->indexFields = std::move(indexFields);
  impl_->termsResolved = true;
}

void RecordSet::setFiltered(bool on) {
  if (on == filtered_) return;
  if (active()) checkBrowseMode();
  filtered_ = on;
  if (active()) {
    impl_->rebuildView(filtered_, fields_);
    impl_->cur = impl_->view.empty() ? -1 : 0;
    first();
  }
}

bool RecordSet::locate(std::string_view fieldNames, const std::vector<Value>& values,
                       LocateOptions options) {
  requireActive();
  const std::vector<std::string> names = splitNames(fieldNames);
  if (names.empty() || names.size() != values.size())
    fail("Locate: " + std::to_string(values.size()) + " valores para os campos '" +
         std::string(fieldNames) + "'.");
  // Text fields compare through `text` with the caller's options; fields of other types compare
  // `value` for equality.
  struct Key {
    const Field* field;
    Value value;
    std::string text;
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Field& f = fieldByName(names[i]);
    Key k{&f, Value(), {}};
    const Value& v = values[i];
    if (f.type() == Type::Text) {
      // The sought value is turned into text whatever its type, so a text field can be searched
      // with a number.
      k.text = text::valueAsText(v);
    } else if (v.isNull() || fitOf(v, f.type()) != Fit::Bad) {
      k.value = fitOf(v, f.type()) == Fit::Convert ? converted(v, f.type()) : v;
    } else if (v.type() == Type::Text) {
      // Marked as quoted, so a text sought in a Number field is read in the operator's form:
      // "1.234,5", not "1234.5".
      FilterTerm t{f.name(), v.text(), true};
      try {
        k.value = literalFor(f, t);
      } catch (const DataError&) {
        return false;  // a text that is no value of the field matches no record
      }
    } else {
      return false;
    }
    keys.push_back(std::move(k));
  }
  // A pending edit is settled first, so the search sees the posted values and the final order of
  // the view.
  checkBrowseMode();
  const auto matches = [&](const Record* r) {
    for (const Key& k : keys) {
      const Value& v = r->values[static_cast<std::size_t>(k.field->index())];
      if (k.field->type() == Type::Text) {
        if (!text::textMatches(textOf(v), k.text, options.caseInsensitive, options.partialKey))
          return false;
      } else if (!(v == k.value)) {
        return false;
      }
    }
    return true;
  };
  // Goes through the view from its first row, not from the cursor. Without a match the cursor
  // stays and no scroll events fire.
  for (std::size_t i = 0; i < impl_->view.size(); ++i)
    if (matches(impl_->view[i])) {
      BeforeScroll(*this);
      scrollTo(static_cast<int>(i), false, false);
      AfterScroll(*this);
      return true;
    }
  return false;
}

void RecordSet::setIndexFieldNames(std::string names) {
  std::vector<int> fields;
  // A set still without fields keeps the names for the layout its first packet brings.
  if (!fields_.empty())
    for (const std::string& n : splitNames(names)) fields.push_back(fieldByName(n).index());
  if (active()) checkBrowseMode();
  indexText_ = std::move(names);
  impl_->indexFields = std::move(fields);
  if (!active()) return;
  // The record itself is remembered, not its row, so it stays current wherever the new order puts
  // it.
  const Record* keep = impl_->current();
  impl_->rebuildView(filtered_, fields_);
  impl_->cur = keep ? impl_->find(keep) : (impl_->view.empty() ? -1 : 0);
  notify(static_cast<int>(Notice::Content));
}

// --- change log ------------------------------------------------------------------------------

int RecordSet::changeCount() const {
  return impl_->changes;
}

wire::Packet RecordSet::delta() {
  if (active()) checkBrowseMode();
  wire::Packet p;
  p.fields = fieldDefs();
  for (const Record* r : impl_->order) {
    if (r->deleted) {
      // Added and deleted between two merges, the record leaves nothing to report.
      if (r->state == RowState::Inserted) continue;
      p.rows.push_back(r->values);
      p.states.push_back(RowState::Deleted);
      // The deleted row goes out with its values before any edit. `rows`, `states` and `originals`
      // get one entry each per change and must stay in step.
      p.originals.push_back(r->original ? *r->original : r->values);
    } else if (r->state != RowState::Unchanged) {
      p.rows.push_back(r->values);
      p.states.push_back(r->state);
      p.originals.push_back(r->state == RowState::Modified ? *r->original : wire::Row{});
    }
  }
  return p;
}

void RecordSet::mergeChangeLog() {
  if (!active()) return;
  checkBrowseMode();
  Impl& m = *impl_;
  // Just the pointers go; the records stay in the pool until dropRecords. The view needs no
  // change, since deleted records left it when they were deleted.
  std::erase_if(m.order, [](const Record* r) { return r->deleted; });
  m.deletedCount = 0;
  m.changes = 0;
  for (Record* r : m.order) {
    r->original.reset();
    r->state = RowState::Unchanged;
  }
  ++m.version;
}

void RecordSet::cancelUpdates() {
  if (!active()) return;
  cancel();
  Impl& m = *impl_;
  // Inserted records go first, whether deleted or not, so the loop below restores loaded ones
  // only.
  std::erase_if(m.order, [](const Record* r) { return r->state == RowState::Inserted; });
  for (Record* r : m.order) {
    if (r->original) r->values = std::move(*r->original);
    r->original.reset();
    r->state = RowState::Unchanged;
    r->deleted = false;
  }
  m.deletedCount = 0;
  m.changes = 0;
  ++m.version;
  // The old view may still point to inserted records and lacks the deleted ones that have come
  // back.
  m.rebuildView(filtered_, fields_);
  m.cur = m.view.empty() ? -1 : 0;
  bof_ = true;
  eof_ = m.view.empty();
  notify(static_cast<int>(Notice::Content));
}

RowState RecordSet::updateStatus() const {
  if (state_ == DataSetState::Insert) return RowState::Inserted;
  const Record* r = impl_->current();
  return r ? r->state : RowState::Unchanged;
}

// --- Data ------------------------------------------------------------------------------------

wire::Packet RecordSet::data() {
  // A pending edit is posted or cancelled first, so the packet matches the records.
  if (active()) checkBrowseMode();
  wire::Packet p;
  p.fields = fieldDefs();
  p.rows.reserve(impl_->order.size());
  wire::RowBlocks blocks;
  // Follows `order`, so records hidden by the filter are included and the index has no effect.
  for (const Record* r : impl_->order)
    if (!r->deleted) p.rows.push_back(blocks.copy(r->values));
  return p;
}

// Visits records hidden by the filter too, in the order they were added. An edit not yet posted is
// not seen.
void RecordSet::forEachRecord(const std::function<void(const wire::Row&)>& visit) const {
  for (const Record* r : impl_->order)
    if (!r->deleted) visit(r->values);
}

void RecordSet::setData(const wire::Packet& packet) {
  loadPacket(packet, nullptr);
}

void RecordSet::setData(wire::Packet&& packet) {
  // `packet` is a named variable here and binds as const for the checks; the pointer is what
  // allows its rows to be moved out.
  loadPacket(packet, &packet);
}

void RecordSet::loadPacket(const wire::Packet& packet, wire::Packet* owned) {
  // Everything is checked before anything changes.
  if (packet.isDelta()) fail("Um pacote de alterações não pode ser carregado como dados.");
  const std::size_t width = packet.fields.size();
  if (width == 0) fail("Pacote de dados sem campos.");
  for (std::size_t i = 0; i < width; ++i) {
    if (packet.fields[i].type == Type::Null)
      fail("Pacote de dados: tipo inválido no campo '" + packet.fields[i].name + "'.");
    for (std::size_t j = 0; j < i; ++j)
      if (text::equalsIgnoreAsciiCase(packet.fields[i].name, packet.fields[j].name))
        fail("Pacote de dados: campo '" + packet.fields[i].name + "' repetido.");
  }

  // column[k]: the packet column that fills field k of the resulting layout.
  std::vector<std::size_t> column(width);
  const bool keepFields = impl_->definedFields;
  // When the packet repeats the layout taken from an earlier one, the Field objects are kept and
  // no Layout notice is sent.
  bool sameDynamic = !keepFields && fields_.size() == width;
  if (keepFields) {
    std::string why;
    if (fields_.size() != width)
      why = std::to_string(width) + " campos no pacote, " + std::to_string(fields_.size()) +
            " no conjunto";
    std::vector<bool> used(width, false);
    // Columns are matched by name in any order: for fields A, B and a packet with B, A, column
    // becomes {1, 0}. Types must agree, while sizes are not compared.
    for (std::size_t k = 0; why.empty() && k < fields_.size(); ++k) {
      std::size_t c = 0;
      while (c < width && !text::equalsIgnoreAsciiCase(packet.fields[c].name, fields_[k]->name()))
        ++c;
      if (c == width) {
        why = "falta o campo " + fields_[k]->name();
      } else if (packet.fields[c].type != fields_[k]->type()) {
        why = "campo " + fields_[k]->name() + " é " +
              std::string(wire::typeName(packet.fields[c].type)) + " no pacote e " +
              std::string(wire::typeName(fields_[k]->type())) + " no conjunto";
      } else {
        column[k] = c;
        used[c] = true;
      }
    }
    if (!why.empty())
      fail("O pacote de dados não corresponde aos campos do conjunto (" + why + ").");
  } else {
    for (std::size_t k = 0; k < width; ++k) {
      column[k] = k;
      if (sameDynamic) {
        const Field& f = *fields_[k];
        sameDynamic = f.name() == packet.fields[k].name && f.type() == packet.fields[k].type &&
                      f.size() == packet.fields[k].size;
      }
    }
  }
  // With columns already in field order, an owned row can be moved whole instead of value by
  // value.
  bool identity = true;
  for (std::size_t k = 0; k < width; ++k) identity = identity && column[k] == k;

  std::vector<Type> types(width);
  for (std::size_t k = 0; k < width; ++k) types[k] = packet.fields[column[k]].type;
  // Remembers whether any value needs converting, so that a load without such values skips the
  // conversion pass.
  bool anyConvert = false;
  for (std::size_t r = 0; r < packet.rows.size(); ++r) {
    const wire::Row& row = packet.rows[r];
    if (row.size() != width)
      fail("Pacote de dados: a linha " + std::to_string(r + 1) + " tem " +
           std::to_string(row.size()) + " valores para " + std::to_string(width) + " campos.");
    for (std::size_t k = 0; k < width; ++k) {
      const Fit fit = fitOf(row[column[k]], types[k]);
      if (fit == Fit::Bad)
        fail("Pacote de dados: valor " + std::string(wire::typeName(row[column[k]].type())) +
             " na linha " + std::to_string(r + 1) + " do campo " + packet.fields[column[k]].name +
             " (" + std::string(wire::typeName(types[k])) + ").");
      anyConvert = anyConvert || fit == Fit::Convert;
    }
  }

  // The filter and the index must still name fields of the new layout.
  std::vector<Term> terms;
  std::vector<int> indexFields;
  // Looks the name up in the packet, not in fields_, which may still hold the previous layout.
  const auto indexIn = [&](std::string_view name) -> int {
    for (std::size_t k = 0; k < width; ++k)
      if (text::equalsIgnoreAsciiCase(packet.fields[column[k]].name, text::trimBlanks(name)))
        return static_cast<int>(k);
    fail("Campo '" + std::string(name) + "' do filtro ou do índice não existe no pacote.");
  };
  // Resolved again for every load: the texts may predate the fields, or name them in another
  // place of a new layout.
  for (const FilterTerm& t : impl_->rawTerms) {
    const int k = indexIn(t.field);
    // A temporary field that does not join fields_; literalFor needs just its name and type.
    const Field probe(*this, packet.fields[column[static_cast<std::size_t>(k)]].name,
                      types[static_cast<std::size_t>(k)], 0, k);
    terms.push_back({k, literalFor(probe, t)});
  }
  for (const std::string& n : splitNames(indexText_)) indexFields.push_back(indexIn(n));

  // Comes after all the checks, so a refused packet leaves the loaded records and a pending edit
  // as they were.
  if (active()) close();
  BeforeOpen(*this);

  Impl& m = *impl_;
  bool layoutChanged = false;
  if (!keepFields && !sameDynamic) {
    fields_.clear();
    for (std::size_t k = 0; k < width; ++k) {
      const wire::FieldDef& d = packet.fields[k];
      fields_.push_back(std::unique_ptr<Field>(new Field(
          *this, d.name, d.type, d.type == Type::Text ? d.size : 0, static_cast<int>(k))));
    }
    layoutChanged = true;
  }
  m.terms = std::move(terms);
  m.termsResolved = true;
  m.indexFields = std::move(indexFields);
  m.dropRecords();
  // appendFrame uses these to find each field's column in the frames that follow this load.
  m.loadColumns = column;
  m.loadTypes = types;
  m.frameBlocks.reset();
  m.order.reserve(packet.rows.size());
  wire::RowBlocks blocks;
  for (std::size_t r = 0; r < packet.rows.size(); ++r) {
    Record& rec = m.pool.emplace_back();
    rec.id = m.nextId++;
    if (owned && identity) {
      rec.values = std::move(owned->rows[r]);
    } else {
      const wire::Row& src = packet.rows[r];
      rec.values = blocks.make(width);
      for (std::size_t k = 0; k < width; ++k) {
        if (owned)
          rec.values[k] = std::move(owned->rows[r][column[k]]);
        else
          rec.values[k] = src[column[k]];
      }
    }
    if (anyConvert)
      for (std::size_t k = 0; k < width; ++k)
        if (fitOf(rec.values[k], types[k]) == Fit::Convert)
          rec.values[k] = converted(rec.values[k], types[k]);
    // Packet order becomes the order of addition, which breaks ties in the index.
    rec.seq = r;
    m.order.push_back(&rec);
  }
  // The rows were moved from, so they are removed and not left behind as empty shells.
  if (owned) owned->rows.clear();
  ++m.version;
  m.rebuildView(filtered_, fields_);
  m.cur = m.view.empty() ? -1 : 0;
  bof_ = true;
  eof_ = m.view.empty();
  discardEdit();
  // Set after the fields, view and cursor are ready, because listeners may read them as soon as
  // the notice arrives.
  setState(DataSetState::Browse);
  if (layoutChanged) notify(static_cast<int>(Notice::Layout));
  AfterOpen(*this);
  if (!m.view.empty()) AfterScroll(*this);
}

void RecordSet::appendFrame(const wire::Frame& frame) {
  requireActive();
  // Unlike most calls here, this one does not settle a pending edit but refuses, leaving the edit
  // untouched.
  if (state_ != DataSetState::Browse)
    fail("Conjunto em edição: o quadro de dados não pode ser anexado.");
  Impl& m = *impl_;
  const std::size_t width = fields_.size();
  // Frames rely on the column mapping of the last setData; a set that was merely opened has none
  // and is refused.
  if (m.loadColumns.size() != width || frame.width() != width)
    fail("O quadro de dados não corresponde aos campos do conjunto.");
  for (std::size_t k = 0; k < width; ++k) {
    const wire::ColumnKind kind = frame.kind(m.loadColumns[k]);
    const Type t = m.loadTypes[k];
    // Number is the one type fed by two column kinds, cents and floating point.
    const bool fits = t == Type::Text ? kind == wire::ColumnKind::Text
                      : t == Type::Number
                          ? kind == wire::ColumnKind::Cents || kind == wire::ColumnKind::Float
                      : t == Type::Integer ? kind == wire::ColumnKind::Integer
                      : t == Type::Boolean ? kind == wire::ColumnKind::Boolean
                                           : kind == wire::ColumnKind::Date;
    if (!fits || t != fields_[k]->type())
      fail("O quadro de dados não corresponde ao campo " + fields_[k]->name() + ".");
  }
  if (!m.frameBlocks) m.frameBlocks = std::make_unique<wire::RowBlocks>();
  const std::uint64_t seq = m.order.empty() ? 0 : m.order.back()->seq + 1;
  // Frames are read column by column, so this list gives the record for a row number while the
  // values are filled in.
  std::vector<Record*> added;
  added.reserve(frame.rows());
  m.order.reserve(m.order.size() + frame.rows());
  for (std::size_t r = 0; r < frame.rows(); ++r) {
    // The state stays Unchanged, so appended rows count as loaded data and not as changes.
    Record& rec = m.pool.emplace_back();
    rec.id = m.nextId++;
    rec.values = m.frameBlocks->make(width);
    rec.seq = seq + r;
    m.order.push_back(&rec);
    added.push_back(&rec);
  }
  // Values must be in place before the filter and index below look at the records.
  for (std::size_t k = 0; k < width; ++k)
    frame.eachValue(m.loadColumns[k],
                    [&](std::size_t r, Value&& v) { added[r]->values[k] = std::move(v); });
  ++m.version;
  if (!m.termsResolved) resolveTexts();
  const bool wasEmpty = m.view.empty();
  for (Record* rec : added) {
    if (!m.matchesFilter(*rec, filtered_)) continue;
    if (m.indexFields.empty()) {
      // New records have the highest `seq`, so without an index their place is at the end.
      m.view.push_back(rec);
      continue;
    }
    auto at =
        std::upper_bound(m.view.begin(), m.view.end(), rec,
                         [&m](const Record* a, const Record* b) { return m.indexLess(a, b); });
    const int pos = static_cast<int>(at - m.view.begin());
    m.view.insert(at, rec);
    // Keeps the cursor on its record: with the cursor at 3, a row placed at 2 or 3 moves it to 4,
    // and one placed at 4 leaves it.
    if (m.cur >= 0 && pos <= m.cur) ++m.cur;
  }
  if (wasEmpty && !m.view.empty()) {
    m.cur = 0;
    bof_ = true;
    eof_ = false;
  }
  notify(static_cast<int>(Notice::Content));
}

void RecordSet::emptyDataSet() {
  requireActive();
  // The pending edit is discarded and the change log goes with the records, so delta() will not
  // report them as deleted.
  discardEdit();
  impl_->dropRecords();
  bof_ = eof_ = true;
  setState(DataSetState::Browse);
  notify(static_cast<int>(Notice::Content));
}

// --- rows for grids --------------------------------------------------------------------------

int RecordSet::displayRowCount() const {
  // The record being inserted takes a row of its own although it is not in the view yet.
  return static_cast<int>(impl_->view.size()) + (state_ == DataSetState::Insert ? 1 : 0);
}

int RecordSet::displayRow() const {
  return state_ == DataSetState::Insert ? impl_->insertPos : impl_->cur;
}

const Value& RecordSet::displayValue(int row, int fieldIndex) const {
  const auto f = static_cast<std::size_t>(fieldIndex);
  // A negative field index becomes a huge unsigned number in the cast and is caught by the same
  // bound.
  if (row < 0 || row >= displayRowCount() || f >= fields_.size()) return kNull;
  const Impl& m = *impl_;
  if (state_ == DataSetState::Insert) {
    if (row == m.insertPos) return m.buffer[f];
    // Rows below the insert lie one lower in the view: with insertPos 2, row 2 is the buffer and
    // row 3 is view[2].
    if (row > m.insertPos) --row;
  } else if (state_ == DataSetState::Edit && row == m.cur) {
    return m.buffer[f];
  }
  return m.view[static_cast<std::size_t>(row)]->values[f];
}

std::string RecordSet::displayText(int row, int fieldIndex) const {
  if (row < 0 || row >= displayRowCount()) return {};
  const Field& f = field(fieldIndex);
  const Impl& m = *impl_;
  const wire::Row* r = nullptr;
  if ((state_ == DataSetState::Insert && row == m.insertPos) ||
      (state_ == DataSetState::Edit && row == m.cur)) {
    r = &m.buffer;
  } else {
    int vr = row;
    if (state_ == DataSetState::Insert && row > m.insertPos) --vr;
    r = &m.view[static_cast<std::size_t>(vr)]->values;
  }
  // Puts the previous pointer back on leaving, also when formatting throws; otherwise later field
  // reads would keep using this row.
  struct Restore {
    const wire::Row*& slot;
    const wire::Row* saved;
    ~Restore() { slot = saved; }
  } restore{impl_->readOverride, impl_->readOverride};
  // readValue looks here first, so another row is formatted without moving the cursor or firing
  // scroll events.
  impl_->readOverride = r;
  return f.displayText();
}

}  // namespace toolkit
