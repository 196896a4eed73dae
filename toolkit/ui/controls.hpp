#pragma once
// The plain controls: labels, buttons, tick boxes, radio buttons and groups, drop-down lists,
// pictures. Edits are in edits.hpp, menus in menu.hpp, data-aware controls in db_controls.hpp
// and db_grid.hpp.

#include <string>
#include <vector>

#include "toolkit/ui/control.hpp"

namespace toolkit {

class Label : public Control {
 public:
  explicit Label(std::string name);
  std::string_view className() const override { return "Label"; }
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment a);

 private:
  Alignment alignment_ = Alignment::Left;
};

// A push button: takes the focus when clicked (the control left runs its exit events first,
// and a refusal there cancels the click). A non-zero modal result closes a modal form.
class Button : public Control {
 public:
  explicit Button(std::string name);
  std::string_view className() const override { return "Button"; }
  bool focusable() const override { return true; }
  int modalResult() const { return modalResult_; }
  void setModalResult(int r) { modalResult_ = r; }

 protected:
  void keyPressDefault(KeyChar c) override;
  bool clickDefault() override;

 private:
  int modalResult_ = 0;
};

// A toolbar button: never takes the focus, so clicking it runs no exit event of the control
// being edited (data-aware edits still write their text before a post).
class SpeedButton : public Control {
 public:
  explicit SpeedButton(std::string name);
  std::string_view className() const override { return "SpeedButton"; }
  // Visible and enabled up to the form.
  bool canClick() const;
  // Name of the picture shown on the button, for the view.
  const std::string& glyph() const { return glyph_; }
  void setGlyph(std::string g) { glyph_ = std::move(g); }

 private:
  std::string glyph_;
};

enum class CheckState : std::uint8_t { Unchecked, Checked, Grayed };

// A tick box. A click moves unchecked -> checked -> grayed (when allowGrayed) -> unchecked and
// then runs OnClick; setting the state from the program runs nothing.
class CheckBox : public Control {
 public:
  explicit CheckBox(std::string name);
  std::string_view className() const override { return "CheckBox"; }
  bool focusable() const override { return true; }
  CheckState state() const { return state_; }
  void setState(CheckState s);
  // True in the checked state only (grayed is not checked).
  bool checked() const { return state_ == CheckState::Checked; }
  void setChecked(bool on) { setState(on ? CheckState::Checked : CheckState::Unchecked); }
  bool allowGrayed() const { return allowGrayed_; }
  void setAllowGrayed(bool on) { allowGrayed_ = on; }

 protected:
  void keyPressDefault(KeyChar c) override;
  bool clickDefault() override;

 private:
  CheckState state_ = CheckState::Unchecked;
  bool allowGrayed_ = false;
};

// Radio buttons with the same parent exclude each other. A click checks the button and runs
// OnClick, also when it was checked already.
class RadioButton : public Control {
 public:
  explicit RadioButton(std::string name);
  std::string_view className() const override { return "RadioButton"; }
  bool focusable() const override { return true; }
  bool checked() const { return checked_; }
  void setChecked(bool on);

 protected:
  void keyPressDefault(KeyChar c) override;
  bool clickDefault() override;

 private:
  bool checked_ = false;
};

// A group of exclusive choices given as items. Choosing (Form::chooseItem) sets the index and
// runs OnClick; setting it from the program runs nothing.
class RadioGroup : public Control {
 public:
  explicit RadioGroup(std::string name);
  std::string_view className() const override { return "RadioGroup"; }
  bool focusable() const override { return true; }
  const std::vector<std::string>& items() const { return items_; }
  void setItems(std::vector<std::string> items);
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int i);  // -1 for none; out of range is std::out_of_range
  int columns() const { return columns_; }
  void setColumns(int n) { columns_ = n; }

 private:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  int columns_ = 1;
};

enum class ComboStyle : std::uint8_t { DropDown, DropDownList };

// A drop-down list. With DropDownList (the default) the text is always one of the items or
// empty. Choosing an item (Form::chooseItem, or the arrow keys) runs OnClick and then OnChange;
// setting the index from the program runs nothing.
class ComboBox : public Control {
 public:
  explicit ComboBox(std::string name);
  std::string_view className() const override { return "ComboBox"; }
  bool focusable() const override { return true; }
  ComboStyle style() const { return style_; }
  void setStyle(ComboStyle s) { style_ = s; }
  const std::vector<std::string>& items() const { return items_; }
  void setItems(std::vector<std::string> items);
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int i);  // -1 for none; out of range is std::out_of_range
  // The chosen item's text ("" when none).
  std::string text() const override;
  // Chooses the item with exactly this text (none when absent, for a drop-down list).
  void setText(std::string_view s) override;
  Event<Control&> OnChange;

 protected:
  void keyDownDefault(Key& key, ShiftState shift) override;
  // A letter chooses the next item that starts with it (from the top again after the last), as
  // an operator picks "PRICE" with P.
  void keyPressDefault(KeyChar c) override;

 private:
  friend class Form;
  // The operator's choice: events included.
  void choose(int index);
  ComboStyle style_ = ComboStyle::DropDownList;
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  std::string freeText_;
};

// A picture holder. The picture is a name the view maps to artwork (the status lights of the
// grids are such pictures); the toolkit never loads images.
class Image : public Control {
 public:
  explicit Image(std::string name);
  std::string_view className() const override { return "Image"; }
  const std::string& picture() const { return picture_; }
  void setPicture(std::string p);
  int width() const { return width_; }
  int height() const { return height_; }
  void setSize(int w, int h) {
    width_ = w;
    height_ = h;
  }
  // The colour drawn as transparent (the lights use olive).
  Color transparentColor() const { return transparentColor_; }
  void setTransparentColor(Color c) { transparentColor_ = c; }

 private:
  std::string picture_;
  int width_ = 0, height_ = 0;
  Color transparentColor_ = Color::Default;
};

}  // namespace toolkit
