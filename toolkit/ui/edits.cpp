/*
 * Keeps the text, selection and modified flag of the edits and applies the changes that keys,
 * pastes and the program make to them. A typed change is first worked out on a copy of display_;
 * only if it is allowed and changes something does beginModify() run, and applyDisplay() then
 * stores the result. applyDisplay() also serves showText(), and it reports through textChanged(),
 * which sets modified_ and runs OnChange. Number and date edits build on this by filtering
 * characters and by checking or reformatting the text on exit.
 */
#include "toolkit/ui/edits.hpp"

#include <algorithm>

#include "toolkit/data/format.hpp"
#include "toolkit/ui/form.hpp"
#include "toolkit/ui/utf8.hpp"

namespace toolkit {

namespace {

int len(const std::u32string& s) {
  return static_cast<int>(s.size());
}

}  // namespace

CustomEdit::CustomEdit(std::string name) : Control(std::move(name)) {
  setTabStop(true);
  setColor(Color::Window);
}

std::string CustomEdit::text() const {
  return mask_.empty() ? utf8::encode(display_) : mask_.value(utf8::encode(display_));
}

std::string CustomEdit::editText() const {
  return utf8::encode(display_);
}

void CustomEdit::setText(std::string_view s) {
  showText(s);
}

std::u32string CustomEdit::converted(std::u32string s) const {
  if (charCase_ == CharCase::Upper) {
    for (char32_t& c : s) c = utf8::toUpper(c);
  } else if (charCase_ == CharCase::Lower) {
    for (char32_t& c : s) c = utf8::toLower(c);
  }
  return s;
}

// The edit's own case is applied before the mask, so a position with its own case conversion has
// the last word.
void CustomEdit::showText(std::string_view value) {
  std::u32string u = converted(utf8::decode(value));
  if (!mask_.empty()) u = utf8::decode(mask_.display(utf8::encode(u)));
  applyDisplay(std::move(u), -1, false);
}

void CustomEdit::showTextQuietly(std::string_view value) {
  quiet_ = true;
  // The guard clears quiet_ even if showText() throws. textChanged() still runs meanwhile, so
  // modified_ is updated and only OnChange is held back.
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{quiet_};
  showText(value);
}

void CustomEdit::applyDisplay(std::u32string display, int caret, bool byOperator) {
  // An equal text is no change: modified_ keeps its value and OnChange does not run. A caret of -1
  // asks for the end of a new text and leaves the selection alone here.
  if (display == display_) {
    if (caret >= 0) setSelection(caret, 0);
    return;
  }
  // Text and caret are in place before anyone is told, because an OnChange handler may read them.
  display_ = std::move(display);
  selStart_ = caret < 0 ? len(display_) : std::min(caret, len(display_));
  selLength_ = 0;
  changed(Property::Text);
  textChanged(byOperator);
}

void CustomEdit::textChanged(bool byOperator) {
  modified_ = byOperator;
  if (!quiet_) OnChange(*this);
}

void CustomEdit::setReadOnly(bool on) {
  if (readOnly_ == on) return;
  readOnly_ = on;
  changed(Property::ReadOnly);
}

void CustomEdit::setMaxLength(int n) {
  if (maxLength_ == n) return;
  // A negative limit becomes 0, no limit. Text already in the edit is not cut.
  maxLength_ = n < 0 ? 0 : n;
  changed(Property::MaxLength);
}

void CustomEdit::setCharCase(CharCase c) {
  if (charCase_ == c) return;
  charCase_ = c;
  changed(Property::CharCase);
  // Counts as a program change, so modified_ is cleared if the conversion alters the text.
  applyDisplay(converted(display_), -1, false);
}

void CustomEdit::setMaskObject(const std::string& maskText) {
  if (mask_.text() == maskText) return;
  // Read before mask_ is replaced, since text() takes the value out through the current mask.
  const std::string value = text();
  // An entry handler that swaps the mask keeps the entry's "everything selected".
  const bool allSelected = selLength_ > 0 && selLength_ == len(display_);
  mask_ = EditMask(maskText);
  // Set directly rather than through applyDisplay(): the value is only shown differently, so
  // OnChange does not run and modified_ stays.
  display_ = mask_.empty() ? utf8::decode(value) : utf8::decode(mask_.display(value));
  selStart_ = allSelected ? 0 : len(display_);
  selLength_ = allSelected ? len(display_) : 0;
  changed(Property::EditMask);
  changed(Property::Text);
}

void CustomEdit::setEditMask(std::string_view mask) {
  maskText_ = std::string(mask);
  setMaskObject(maskText_);
}

void CustomEdit::setSelection(int start, int length) {
  const int n = len(display_);
  start = std::clamp(start, 0, n);
  // Depends on the start already limited above: in a text of 5, a request for (3, 10) selects (3,
  // 2).
  length = std::clamp(length, 0, n - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  changed(Property::Selection);
}

void CustomEdit::selectAll() {
  setSelection(0, len(display_));
}

void CustomEdit::enterDefault() {
  if (autoSelect_) selectAll();
}

bool CustomEdit::acceptChar(KeyChar& c) {
  return c >= 32 && c != 127;
}

// Filters the key, tries it on a copy, and asks beginModify() only when the text would really
// change. In a single-line edit Return is dropped as a control character.
void CustomEdit::keyPressDefault(KeyChar c) {
  if (c == U'\r' && multiLine()) c = U'\n';
  const bool erase = c == 8;
  if (!erase && c != U'\n' && (c < 32 || c == 127)) return;
  if (!canModify()) return;
  // acceptChar() takes the key by reference and may replace it, so the case conversion comes after
  // it.
  if (!erase && c != U'\n' && !acceptChar(c)) return;
  if (!erase) {
    c = charCase_ == CharCase::Upper   ? utf8::toUpper(c)
        : charCase_ == CharCase::Lower ? utf8::toLower(c)
                                       : c;
  }

  // The change the key makes on a display, or false when the key is refused there.
  auto compute = [&](std::u32string& d, int& caret) {
    // Starts from display_ on each call, so the key can be tried once before beginModify() and
    // again after it.
    d = display_;
    const int from = selStart_, to = selStart_ + selLength_;
    if (!mask_.empty()) {
      if (erase) {
        if (selLength_ > 0) {
          mask_.clearRange(d, from, to);
          caret = from;
        } else {
          // Under a mask nothing shifts: Backspace at 3 in "12/34" steps over the slash, blanks
          // position 1 and gives "1_/34".
          int p = mask_.priorInput(from);
          if (p < 0) return false;
          mask_.clearRange(d, p, p + 1);
          caret = p;
        }
        return true;
      }
      if (selLength_ > 0) mask_.clearRange(d, from, to);
      caret = from;
      return mask_.typeChar(d, caret, c);
    }
    if (erase) {
      if (selLength_ > 0) {
        d.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(selLength_));
        caret = from;
      } else {
        if (from == 0) return false;
        d.erase(static_cast<std::size_t>(from - 1), 1);
        caret = from - 1;
      }
      return true;
    }
    d.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(selLength_));
    d.insert(d.begin() + from, c);
    const int limit = effectiveMaxLength();
    // Measured after the selection is gone, so an edit at its limit of 5 still takes a key typed
    // over selected text but refuses a sixth character.
    if (limit > 0 && len(d) > limit) return false;
    caret = from + 1;
    return true;
  };

  std::u32string d;
  int caret = 0;
  if (!compute(d, caret)) return;
  // Stepping over a literal only moves the caret, so it must not start an edit.
  if (d == display_) {
    setSelection(caret, 0);
    return;
  }
  if (!beginModify()) return;
  // Starting the edit may have shown the record afresh.
  if (!compute(d, caret)) return;
  applyDisplay(std::move(d), caret, true);
}

void CustomEdit::keyDownDefault(Key& key, ShiftState shift) {
  const int n = len(display_);
  switch (key) {
    case keys::Left:
      // With a selection, Left and Right collapse it to its near end instead of moving by one: for
      // 2 to 5 they go to 2 and 5.
      setSelection(selLength_ > 0 ? selStart_ : std::max(selStart_ - 1, 0), 0);
      break;
    case keys::Right:
      setSelection(selLength_ > 0 ? selStart_ + selLength_ : std::min(selStart_ + 1, n), 0);
      break;
    case keys::Home:
      setSelection(0, 0);
      break;
    case keys::End:
      setSelection(n, 0);
      break;
    case keys::Delete: {
      if (!shift.none() || !canModify()) return;
      std::u32string d = display_;
      const int from = selStart_;
      if (!mask_.empty()) {
        if (selLength_ > 0) {
          mask_.clearRange(d, from, from + selLength_);
        } else {
          // On a literal, Delete blanks the next input position: at 2 in "12/34" it gives "12/_4".
          // The caret stays at 2.
          int p = mask_.nextInput(from);
          if (p >= mask_.width()) return;
          mask_.clearRange(d, p, p + 1);
        }
      } else if (selLength_ > 0) {
        d.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(selLength_));
      } else {
        if (from >= n) return;
        d.erase(static_cast<std::size_t>(from), 1);
      }
      // Deleting what is already blank must not start an edit.
      if (d == display_) return;
      if (!beginModify()) return;
      if (!mask_.empty()) {
        // Keep the positions the data set refresh may have changed.
        d = display_;
        if (selLength_ > 0) {
          mask_.clearRange(d, from, from + selLength_);
        } else {
          int p = mask_.nextInput(from);
          mask_.clearRange(d, p, p + 1);
        }
      }
      applyDisplay(std::move(d), from, true);
      break;
    }
    default:
      break;
  }
}

// Replaces the whole text whatever is selected. A text over the limit is cut to fit, where typing
// would refuse the key.
void CustomEdit::pasteText(std::string_view s) {
  if (!canModify()) return;
  auto compute = [&] {
    std::u32string u = converted(utf8::decode(s));
    if (!mask_.empty()) return utf8::decode(mask_.display(utf8::encode(u)));
    const int limit = effectiveMaxLength();
    if (limit > 0 && len(u) > limit) u.resize(static_cast<std::size_t>(limit));
    return u;
  };
  if (compute() == display_) return;
  if (!beginModify()) return;
  // Worked out again because beginModify() is virtual and may change the mask or limit in use.
  std::u32string d = compute();
  const int caret = len(d);
  applyDisplay(std::move(d), caret, true);
}

void CustomEdit::checkMaskComplete() const {
  // Only text the operator changed is held to the mask; an incomplete value set by the program
  // does not block the exit.
  if (mask_.empty() || !modified_ || mask_.complete(editText())) return;
  throw ControlError(const_cast<CustomEdit*>(this),
                     "Valor incompleto: preencha todas as posições obrigatórias.");
}

// --- MaskEdit, Memo ----------------------------------------------------------------------

bool MaskEdit::complete() const {
  // Looks at the display alone, whoever set it, unlike checkMaskComplete().
  return mask().empty() || mask().complete(editText());
}

// Splits at each line feed and drops a carriage return before it: "a\r\nb\n" gives "a", "b" and an
// empty last line. An empty text has no lines at all.
std::vector<std::string> Memo::lines() const {
  std::vector<std::string> out;
  const std::string t = text();
  std::size_t start = 0;
  if (t.empty()) return out;
  for (;;) {
    std::size_t nl = t.find('\n', start);
    std::string line = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// --- NumberEdit --------------------------------------------------------------------------

NumberEdit::NumberEdit(std::string name) : CustomEdit(std::move(name)) {}

void NumberEdit::setDecimals(int d) {
  // A text already shown is not reformatted; the new count matters from the next formatting or
  // key.
  decimals_ = std::max(d, 0);
}

void NumberEdit::setDisplayFormat(std::string f) {
  displayFormat_ = std::move(f);
}

std::string NumberEdit::formatted(double v) const {
  return displayFormat_.empty() ? formatFixed(v, decimals_, true) : formatNumber(v, displayFormat_);
}

double NumberEdit::value() const {
  std::string t = text();
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return 0;
  t = t.substr(b, t.find_last_not_of(' ') - b + 1);
  // What typing leaves on the way to a number ("-", "12,") reads as far as it goes.
  if (!t.empty() && t.back() == ',') t.pop_back();
  if (t.empty() || t == "-" || t == "+") return 0;
  if (auto v = parseNumber(t)) return *v;
  throw ControlError(const_cast<NumberEdit*>(this), "Valor inválido: " + t + ".");
}

void NumberEdit::setValue(double v) {
  setText(formatted(v));
}

bool NumberEdit::acceptChar(KeyChar& c) {
  // Judges the text as it will be once the selection is replaced, so a comma or minus that is
  // selected does not block a new one.
  std::u32string d = utf8::decode(editText());
  d.erase(static_cast<std::size_t>(selStart()), static_cast<std::size_t>(selLength()));
  const auto comma = d.find(U',');
  if (c >= U'0' && c <= U'9') {
    // Digits left of the comma are not limited. With two decimals, "12,5" takes another digit at
    // its end and "12,50" does not.
    if (comma != std::u32string::npos && static_cast<std::size_t>(selStart()) > comma) {
      // Only as many decimals as the edit has.
      auto decimalsTyped = static_cast<int>(d.size() - comma - 1);
      return decimalsTyped < decimals_;
    }
    return true;
  }
  if (c == U',' || c == U'.') {
    // Rewrites the caller's character, so the comma is what gets inserted.
    c = U',';
    return decimals_ > 0 && comma == std::u32string::npos;
  }
  if (c == U'-') return selStart() == 0 && d.find(U'-') == std::u32string::npos;
  return false;
}

void NumberEdit::exitDefault() {
  // An edit left blank stays blank instead of turning into a formatted zero.
  if (utf8::decode(editText()).find_first_not_of(U' ') == std::u32string::npos) return;
  // value() throws before anything is shown, so a text that is no number stays as typed. If the
  // format changes the text, OnChange runs and modified_ is cleared.
  showText(formatted(value()));
}

// --- DateEdit ----------------------------------------------------------------------------

DateEdit::DateEdit(std::string name) : CustomEdit(std::move(name)) {
  // The saved slashes make text() come out in the form date() parses. All positions are optional,
  // so the mask alone does not demand a full date.
  setEditMask("99/99/9999;1; ");
}

bool DateEdit::empty() const {
  // Asks the mask, because the display holds its slashes even when nothing is typed.
  return mask().blankDisplay(editText());
}

wire::Date DateEdit::date() const {
  if (empty()) return wire::Date();
  if (auto d = wire::Date::parseBr(text())) return *d;
  throw ControlError(const_cast<DateEdit*>(this), "Data inválida: " + text() + ".");
}

void DateEdit::setDate(wire::Date d) {
  setText(d.empty() ? std::string() : d.br());
}

// Calls date() only for the error it throws; the result is dropped.
void DateEdit::validate() const {
  (void)date();
}

void DateEdit::exitDefault() {
  validate();
}

}  // namespace toolkit
