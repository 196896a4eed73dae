/*
 * Gives the standard controls their state and their response to clicks and keys. A setter changes
 * the state and notifies the form without running click events, while the key handlers go through
 * clickDefault or choose and then run the events. State is updated before OnClick, so a handler
 * reads the new value. Constructors set colours and tab stops while the control has no parent yet,
 * so those settings notify nobody.
 */
#include "toolkit/ui/controls.hpp"

#include <algorithm>

#include "toolkit/ui/form.hpp"
#include "toolkit/ui/utf8.hpp"

namespace toolkit {

Label::Label(std::string name) : Control(std::move(name)) {}

void Label::setAlignment(Alignment a) {
  if (alignment_ == a) return;
  alignment_ = a;
  changed(Property::Text);
}

Button::Button(std::string name) : Control(std::move(name)) {
  setTabStop(true);
  setColor(Color::ButtonFace);
}

bool Button::clickDefault() {
  // Zero means the button leaves the form's modal result alone. On a key press this runs before
  // OnClick, so a handler can still replace the result.
  if (modalResult_ != 0) {
    if (Form* f = form()) f->setModalResult(modalResult_);
  }
  return true;
}

void Button::keyPressDefault(KeyChar c) {
  if (c == U' ' || c == U'\r') {
    if (clickDefault()) OnClick(*this);
  }
}

SpeedButton::SpeedButton(std::string name) : Control(std::move(name)) {
  setColor(Color::ButtonFace);
}

// The same climb as canFocus without the focusable() test, since clicking does not depend on
// taking the focus.
bool SpeedButton::canClick() const {
  for (const Control* c = this; c; c = c->parent()) {
    if (!c->visible() || !c->enabled()) return false;
  }
  return true;
}

CheckBox::CheckBox(std::string name) : Control(std::move(name)) {
  setTabStop(true);
}

void CheckBox::setState(CheckState s) {
  if (state_ == s) return;
  state_ = s;
  changed(Property::Checked);
}

// Cycles unchecked, checked, grayed and back to unchecked; the grayed step is left out unless
// allowGrayed_ is set.
bool CheckBox::clickDefault() {
  switch (state_) {
    case CheckState::Unchecked:
      setState(CheckState::Checked);
      break;
    case CheckState::Checked:
      setState(allowGrayed_ ? CheckState::Grayed : CheckState::Unchecked);
      break;
    case CheckState::Grayed:
      setState(CheckState::Unchecked);
      break;
  }
  return true;
}

void CheckBox::keyPressDefault(KeyChar c) {
  if (c == U' ' && clickDefault()) OnClick(*this);
}

RadioButton::RadioButton(std::string name) : Control(std::move(name)) {
  setTabStop(true);
}

void RadioButton::setChecked(bool on) {
  // The others are cleared first, so a listener may briefly see no button checked but not two.
  // Only direct children of the same parent form the group, and unchecking a button leaves the
  // others alone.
  if (on && parent()) {
    for (const auto& sibling : parent()->children()) {
      auto* r = dynamic_cast<RadioButton*>(sibling.get());
      if (r && r != this && r->checked_) {
        r->checked_ = false;
        r->changed(Property::Checked);
      }
    }
  }
  if (checked_ == on) return;
  checked_ = on;
  changed(Property::Checked);
}

bool RadioButton::clickDefault() {
  setChecked(true);
  return true;
}

void RadioButton::keyPressDefault(KeyChar c) {
  if (c == U' ' && clickDefault()) OnClick(*this);
}

RadioGroup::RadioGroup(std::string name) : Control(std::move(name)) {
  setTabStop(true);
  setColor(Color::ButtonFace);
}

void RadioGroup::setItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // The selection is kept by position, not by text: index 2 survives a new list of three items and
  // becomes -1 with a list of two.
  if (itemIndex_ >= static_cast<int>(items_.size())) itemIndex_ = -1;
  changed(Property::Items);
}

void RadioGroup::setItemIndex(int i) {
  if (i < -1 || i >= static_cast<int>(items_.size())) {
    throw std::out_of_range("item " + std::to_string(i) + " of '" + name() + "'");
  }
  if (itemIndex_ == i) return;
  itemIndex_ = i;
  changed(Property::ItemIndex);
}

ComboBox::ComboBox(std::string name) : Control(std::move(name)) {
  setTabStop(true);
  setColor(Color::Window);
}

void ComboBox::setItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // Unlike RadioGroup, a new list always drops the selection.
  itemIndex_ = -1;
  changed(Property::Items);
  changed(Property::ItemIndex);
}

void ComboBox::setItemIndex(int i) {
  if (i < -1 || i >= static_cast<int>(items_.size())) {
    throw std::out_of_range("item " + std::to_string(i) + " of '" + name() + "'");
  }
  if (itemIndex_ == i) return;
  itemIndex_ = i;
  changed(Property::ItemIndex);
  changed(Property::Text);
}

std::string ComboBox::text() const {
  // A selected item hides freeText_, which setItemIndex does not clear; it shows again once the
  // index is -1.
  if (itemIndex_ >= 0) return items_[static_cast<std::size_t>(itemIndex_)];
  return style_ == ComboStyle::DropDown ? freeText_ : std::string();
}

// Selects the first item that is exactly equal, case included. Without a match, a DropDown keeps
// the text as free text and other styles end up empty. OnClick and OnChange do not run.
void ComboBox::setText(std::string_view s) {
  int found = -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == s) {
      found = static_cast<int>(i);
      break;
    }
  }
  // Set before the index, so listeners notified by setItemIndex already read the final text.
  freeText_ = found < 0 && style_ == ComboStyle::DropDown ? std::string(s) : std::string();
  setItemIndex(found);
  // setItemIndex returns early when the index stays -1, yet the free text may have changed, so the
  // notice is repeated here.
  changed(Property::Text);
}

void ComboBox::choose(int index) {
  setItemIndex(index);
  OnClick(*this);
  OnChange(*this);
}

void ComboBox::keyDownDefault(Key& key, ShiftState shift) {
  if (!shift.none() || items_.empty()) return;
  // With nothing selected (-1), both Down and Up lead to item 0.
  int i = itemIndex_;
  if (key == keys::Down) {
    i = std::min(i + 1, static_cast<int>(items_.size()) - 1);
  } else if (key == keys::Up) {
    i = std::max(i - 1, 0);
  } else {
    return;
  }
  // The key is swallowed even at the end of the list, where the index stays put and no events run.
  key = 0;
  if (i != itemIndex_) choose(i);
}

void ComboBox::keyPressDefault(KeyChar c) {
  if (style_ != ComboStyle::DropDownList || items_.empty()) return;
  if (!utf8::isLetter(c) && !utf8::isDigit(c)) return;
  const int n = static_cast<int>(items_.size());
  for (int step = 1; step <= n; ++step) {
    // Starts after the current item and wraps round to it last: with 3 items and index 2 the order
    // is 0, 1, 2. Repeating a letter thus steps through the items that begin with it.
    const int i = (itemIndex_ + step + n) % n;
    const std::u32string item = utf8::decode(items_[static_cast<std::size_t>(i)]);
    if (!item.empty() && utf8::toLower(item.front()) == utf8::toLower(c)) {
      // When the current item is the only match, the search ends without events.
      if (i != itemIndex_) choose(i);
      return;
    }
  }
}

Image::Image(std::string name) : Control(std::move(name)) {}

void Image::setPicture(std::string p) {
  if (picture_ == p) return;
  picture_ = std::move(p);
  changed(Property::Picture);
}

}  // namespace toolkit
