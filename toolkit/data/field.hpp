#pragma once
// A field of a record set: its definition (name, type, size, label, formats, mask, flags) and
// typed access to its value in the set's current record.
//
// Reading a field reads the current record (the edit buffer while the set is in edit or insert);
// writing needs the set in edit or insert. Every write is checked before anything changes: a
// value of the wrong type, an unparseable text, a read-only field or a set that is not being
// edited is a DataError and leaves the record as it was. OnValidate runs with the new value in
// place and may refuse (throw or Abort): the old value comes back.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "toolkit/core/event.hpp"
#include "wire/date.hpp"
#include "wire/value.hpp"

namespace toolkit {

class RecordSet;

// Errors of record sets, fields and filters: unknown field, wrong type, a text that is not a
// value of the field's type, an operation the set's state does not allow, a filter that does
// not parse, a packet whose layout does not match. The message is the operator's text.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DataSetState : std::uint8_t { Inactive, Browse, Edit, Insert };

class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  // --- definition -------------------------------------------------------------------------
  const std::string& name() const { return name_; }
  wire::Type type() const { return type_; }
  int size() const { return size_; }  // characters, text fields only; 0 = unlimited
  int index() const { return index_; }
  RecordSet& dataSet() const { return *set_; }

  // The label grids use for the column; the field name when none was given.
  const std::string& displayLabel() const { return label_.empty() ? name_ : label_; }
  void setDisplayLabel(std::string s) { label_ = std::move(s); }
  // Number fields: "#,##0.00", "#,#####0.00000", "0.00" (see toolkit/data/format.hpp).
  const std::string& displayFormat() const { return displayFormat_; }
  void setDisplayFormat(std::string s) { displayFormat_ = std::move(s); }
  // The format of text() while editing; display format when empty.
  const std::string& editFormat() const { return editFormat_; }
  void setEditFormat(std::string s) { editFormat_ = std::move(s); }
  // Kept as written (">aaaa;0; "); data-aware edits interpret it.
  const std::string& editMask() const { return editMask_; }
  void setEditMask(std::string s) { editMask_ = std::move(s); }
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool b) { readOnly_ = b; }
  // A required field that is null refuses the post.
  bool required() const { return required_; }
  void setRequired(bool b) { required_ = b; }
  bool visible() const { return visible_; }
  void setVisible(bool b) { visible_ = b; }

  // --- value of the current record --------------------------------------------------------
  const wire::Value& value() const;
  // The value as loaded or last merged, before the pending changes of this record (null for
  // an inserted record).
  wire::Value oldValue() const;
  bool isNull() const { return value().isNull(); }

  // Stores v, which must be null or of the field's type (an integral number is accepted by an
  // integer field, an integer by a number field). Text longer than size() is cut to size();
  // an empty text stores null.
  void setValue(const wire::Value& v);
  void clear() { setValue(wire::Value()); }

  // The host's conversions. Null reads as "", 0, 0, the empty date, false.
  // asString: numbers in the Brazilian form without grouping ("1234,5"), dates "dd/mm/yyyy",
  // booleans "True"/"False". asInteger of a number rounds half away from zero.
  // Reading a text that is not a number with asFloat/asInteger is a DataError.
  std::string asString() const;
  double asFloat() const;
  std::int64_t asInteger() const;
  wire::Date asDateTime() const;
  bool asBoolean() const;

  // Writers convert to the field's type; an empty text stores null.
  void setAsString(std::string_view s);
  void setAsFloat(double d);
  void setAsInteger(std::int64_t i);
  void setAsDateTime(wire::Date d);  // the empty date (0) stores null
  void setAsBoolean(bool b);

  // Texts for controls: through OnGetText when assigned (the handler starts from ""), else the
  // edit format (text) or display format (displayText) for numbers, dd/mm/yyyy for dates.
  std::string text() const;
  std::string displayText() const;
  // Through OnSetText when assigned (the handler stores the value itself), else setAsString.
  void setText(const std::string& s);

  // (field, text to fill, display text wanted)
  Event<Field&, std::string&, bool> OnGetText;
  Event<Field&, const std::string&> OnSetText;
  // After a value was stored.
  Event<Field&> OnChange;
  // Before a value is stored, with the new value already readable; throw or Abort to refuse.
  Event<Field&> OnValidate;

 private:
  friend class RecordSet;
  Field(RecordSet& set, std::string name, wire::Type type, int size, int index)
      : set_(&set), name_(std::move(name)), type_(type), size_(size), index_(index) {}
  std::string defaultText(bool display) const;
  wire::Value convertText(std::string_view s) const;
  [[noreturn]] void wrongType(wire::Type given) const;

  RecordSet* set_;
  std::string name_;
  wire::Type type_;
  int size_;
  int index_;
  std::string label_, displayFormat_, editFormat_, editMask_;
  bool readOnly_ = false, required_ = false, visible_ = true;
};

}  // namespace toolkit
