/*
 * Converts between a field's typed value and the forms callers use: numbers, dates, booleans and
 * text. The value itself lives in the record set; a field reaches it by index to read and through
 * editSlot() to write. The typed writers first convert to the field's own type and then go through
 * setValue(), which alone stores a value, runs OnValidate and OnChange and reports to the set.
 * Readers switch on the type of the stored value, so null has its own result in each. Control
 * texts pass through OnGetText and OnSetText when these are assigned.
 */
#include "toolkit/data/field.hpp"

#include <cmath>

#include "toolkit/data/format.hpp"
#include "toolkit/data/record_set.hpp"
#include "toolkit/data/text_util.hpp"

namespace toolkit {

using wire::Type;
using wire::Value;

namespace {

std::string_view typeLabel(Type t) {
  switch (t) {
    case Type::Null:
      return "nulo";
    case Type::Text:
      return "texto";
    case Type::Number:
      return "número";
    case Type::Integer:
      return "inteiro";
    case Type::Boolean:
      return "lógico";
    case Type::Date:
      return "data";
  }
  return "?";
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t roundToInteger(double d) {
  return static_cast<std::int64_t>(std::llround(d));
}

}  // namespace

// Never returns, which is why the readers below can end in this call without a return value.
void Field::wrongType(Type given) const {
  throw DataError("Campo '" + displayLabel() + "' é do tipo " + std::string(typeLabel(type_)) +
                  " e não aceita um valor do tipo " + std::string(typeLabel(given)) + ".");
}

const Value& Field::value() const {
  return set_->readValue(index_);
}

Value Field::oldValue() const {
  return set_->readOldValue(index_);
}

void Field::setValue(const Value& v) {
  // Asked for before the value is looked at, so a refusal by the set comes ahead of a complaint
  // about the type. The new value is built in nv, and a throw inside the switch therefore leaves
  // the slot untouched.
  Value& slot = set_->editSlot(*this);
  Value nv;
  switch (v.type()) {
    case Type::Null:
      break;
    case Type::Text:
      if (type_ != Type::Text) wrongType(v.type());
      // An empty text is no value, as in every text field the screens test with isNull; longer
      // texts are cut to the field's width, as the field can hold no more.
      if (v.text().empty()) break;
      // With size 5, "abcdefg" is stored as "abcde"; size 0 stores the text whole.
      nv = size_ > 0 ? Value(text::truncateChars(v.text(), size_)) : v;
      break;
    case Type::Number:
      // NaN and infinities are no amounts and could not travel in a packet.
      if (!std::isfinite(v.number()))
        throw DataError("Campo '" + displayLabel() + "': valor numérico inválido.");
      // An integer field takes 3.0 as 3 but refuses 3.5. The 9.2e18 bound keeps the cast inside
      // the 64-bit range, which ends near 9.22e18; a cast beyond it would be undefined.
      if (type_ == Type::Number) {
        nv = v;
      } else if (type_ == Type::Integer && v.number() == std::trunc(v.number()) &&
                 std::fabs(v.number()) < 9.2e18) {
        nv = Value(static_cast<std::int64_t>(v.number()));
      } else {
        wrongType(v.type());
      }
      break;
    case Type::Integer:
      if (type_ == Type::Integer)
        nv = v;
      else if (type_ == Type::Number)
        nv = Value(static_cast<double>(v.integer()));
      else
        wrongType(v.type());
      break;
    case Type::Boolean:
      if (type_ != Type::Boolean) wrongType(v.type());
      nv = v;
      break;
    case Type::Date:
      if (type_ != Type::Date) wrongType(v.type());
      if (!v.date().empty()) nv = v;  // the empty date is stored as null
      break;
  }
  // The new value goes in before OnValidate so that the handler reads it through the field. The
  // old one is kept aside and put back on any exception, Abort included.
  Value old = std::move(slot);
  slot = std::move(nv);
  try {
    OnValidate(*this);
  } catch (...) {
    slot = std::move(old);
    throw;
  }
  // From here the value stays stored even if OnChange throws. The set is told on both paths,
  // otherwise the controls would go on showing the old value.
  try {
    OnChange(*this);
  } catch (...) {
    set_->fieldChanged(*this);
    throw;
  }
  set_->fieldChanged(*this);
}

std::string Field::asString() const {
  return text::valueAsText(value());
}

// Blank text counts as 0, like null, while other text must parse. A boolean leaves the switch and
// is refused.
double Field::asFloat() const {
  const Value& v = value();
  switch (v.type()) {
    case Type::Null:
      return 0;
    case Type::Number:
      return v.number();
    case Type::Integer:
      return static_cast<double>(v.integer());
    case Type::Date:
      return v.date().serial();
    case Type::Text: {
      if (text::trimBlanks(v.text()).empty()) return 0;
      if (auto d = parseNumber(v.text())) return *d;
      throw DataError("'" + v.text() + "' não é um valor numérico válido.");
    }
    case Type::Boolean:
      break;
  }
  wrongType(v.type());
}

std::int64_t Field::asInteger() const {
  const Value& v = value();
  switch (v.type()) {
    case Type::Null:
      return 0;
    case Type::Integer:
      return v.integer();
    case Type::Number:
      return roundToInteger(v.number());
    case Type::Date:
      return v.date().dayNumber();
    case Type::Text: {
      if (text::trimBlanks(v.text()).empty()) return 0;
      if (auto i = parseInteger(v.text())) return *i;
      throw DataError("'" + v.text() + "' não é um valor inteiro válido.");
    }
    case Type::Boolean:
      break;
  }
  wrongType(v.type());
}

// Numbers are taken as date serials, the counterpart of asFloat() on a date.
wire::Date Field::asDateTime() const {
  const Value& v = value();
  switch (v.type()) {
    case Type::Null:
      return wire::Date();
    case Type::Date:
      return v.date();
    case Type::Number:
      return wire::Date(v.number());
    case Type::Integer:
      return wire::Date(static_cast<double>(v.integer()));
    case Type::Text: {
      if (text::trimBlanks(v.text()).empty()) return wire::Date();
      if (auto d = text::parseDateText(v.text())) return *d;
      throw DataError("'" + v.text() + "' não é uma data válida.");
    }
    case Type::Boolean:
      break;
  }
  wrongType(v.type());
}

// Any number other than zero is true, so 0.5 reads as true. Dates have no boolean reading and are
// refused.
bool Field::asBoolean() const {
  const Value& v = value();
  switch (v.type()) {
    case Type::Null:
      return false;
    case Type::Boolean:
      return v.boolean();
    case Type::Number:
      return v.number() != 0;
    case Type::Integer:
      return v.integer() != 0;
    case Type::Text: {
      if (text::trimBlanks(v.text()).empty()) return false;
      if (auto b = text::parseBoolean(v.text())) return *b;
      throw DataError("'" + v.text() + "' não é um valor lógico válido.");
    }
    case Type::Date:
      break;
  }
  wrongType(v.type());
}

Value Field::convertText(std::string_view s) const {
  // Text fields take the string as it is, blanks included: "  " stays two blanks here but becomes
  // null for the other types.
  if (type_ == Type::Text) return Value(s);
  if (text::trimBlanks(s).empty()) return Value();
  switch (type_) {
    case Type::Number:
      if (auto d = parseNumber(s)) return Value(*d);
      throw DataError("'" + std::string(s) + "' não é um valor numérico válido.");
    case Type::Integer:
      if (auto i = parseInteger(s)) return Value(static_cast<std::int64_t>(*i));
      throw DataError("'" + std::string(s) + "' não é um valor inteiro válido.");
    case Type::Date:
      if (auto d = text::parseDateText(s)) return Value(*d);
      throw DataError("'" + std::string(s) + "' não é uma data válida.");
    case Type::Boolean:
      if (auto b = text::parseBoolean(s)) return Value(*b);
      throw DataError("'" + std::string(s) + "' não é um valor lógico válido.");
    default:
      break;
  }
  return Value();
}

void Field::setAsString(std::string_view s) {
  set_->editSlot(*this);  // refuse before reading the text when the set is not editing
  setValue(convertText(s));
}

// Rounds for an integer field before storing, so 2.5 arrives as 3, whereas setValue() given the
// number 2.5 would refuse it. Text made from the number is still cut to the field's width by
// setValue().
void Field::setAsFloat(double d) {
  switch (type_) {
    case Type::Number:
      return setValue(Value(d));
    case Type::Integer:
      return setValue(Value(roundToInteger(d)));
    case Type::Text:
      return setValue(Value(formatGeneral(d)));
    case Type::Date:
      return setValue(Value(wire::Date(d)));
    default:
      break;
  }
  // Called only for its refusal: as in setValue(), a set that is not being edited is reported
  // before the wrong type.
  set_->editSlot(*this);
  wrongType(Type::Number);
}

void Field::setAsInteger(std::int64_t i) {
  switch (type_) {
    case Type::Number:
      // A double holds whole numbers exactly up to 2^53; larger ones may be rounded in a number
      // field.
      return setValue(Value(static_cast<double>(i)));
    case Type::Integer:
      return setValue(Value(i));
    case Type::Text:
      return setValue(Value(std::to_string(i)));
    case Type::Date:
      return setValue(Value(wire::Date(static_cast<double>(i))));
    default:
      break;
  }
  set_->editSlot(*this);
  wrongType(Type::Integer);
}

void Field::setAsDateTime(wire::Date d) {
  switch (type_) {
    case Type::Date:
      return setValue(Value(d));
    case Type::Number:
      return setValue(Value(d.serial()));
    case Type::Text:
      return setValue(Value(text::dateText(d)));
    default:
      break;
  }
  set_->editSlot(*this);
  wrongType(Type::Date);
}

// Narrower than asBoolean(): number and integer fields can be read as booleans but not written as
// such.
void Field::setAsBoolean(bool b) {
  switch (type_) {
    case Type::Boolean:
      return setValue(Value(b));
    case Type::Text:
      return setValue(Value(b ? "True" : "False"));
    default:
      break;
  }
  set_->editSlot(*this);
  wrongType(Type::Boolean);
}

std::string Field::defaultText(bool display) const {
  const Value& v = value();
  switch (v.type()) {
    case Type::Null:
      return {};
    case Type::Number:
    case Type::Integer: {
      const double d = v.type() == Type::Number ? v.number() : static_cast<double>(v.integer());
      // With display format "#,##0.00" and edit format "0.00", text() uses the second and
      // displayText() the first. The edit format never stands in for a missing display format; the
      // plain conversion does.
      const std::string& fmt = display || editFormat_.empty() ? displayFormat_ : editFormat_;
      if (fmt.empty()) return text::valueAsText(v);
      return formatNumber(d, fmt);
    }
    default:
      return text::valueAsText(v);
  }
}

std::string Field::text() const {
  // The handler replaces the default text entirely, so a string it leaves empty is returned empty.
  // It should read the value through asString() or the like, since calling text() or displayText()
  // would enter the same handler again. The cast is needed because the event takes a non-const
  // field.
  if (OnGetText) {
    std::string t;
    OnGetText(const_cast<Field&>(*this), t, false);
    return t;
  }
  return defaultText(false);
}

std::string Field::displayText() const {
  if (OnGetText) {
    std::string t;
    OnGetText(const_cast<Field&>(*this), t, true);
    return t;
  }
  return defaultText(true);
}

void Field::setText(const std::string& s) {
  // Nothing is converted or stored here when a handler is assigned. The handler should write
  // through setAsString() or another setter, because setText() on the same field would call it
  // again without end.
  if (OnSetText) {
    OnSetText(*this, s);
    return;
  }
  setAsString(s);
}

}  // namespace toolkit
