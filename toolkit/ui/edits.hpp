#pragma once
// Edits: text, masked, number, date and multi-line.
//
// The text of an edit is a UTF-8 string; lengths, the caret and the selection count
// characters. With an edit mask the edit shows the picture (literals in place, blanks where
// nothing was typed: editText()) and text() is the stored value (see EditMask::value).
//
// Typing (Form::type) enters the edit first, which selects the whole text, so that what is
// typed replaces it, as an operator tabbing into a field sees it.

#include <string>
#include <vector>

#include "toolkit/ui/control.hpp"
#include "toolkit/ui/edit_mask.hpp"
#include "wire/date.hpp"

namespace toolkit {

class CustomEdit : public Control {
 public:
  explicit CustomEdit(std::string name);
  bool focusable() const override { return true; }

  // The stored value: the mask's value of the display, or the plain text.
  std::string text() const override;
  // Sets the text as the program does: the case conversion and the mask apply, the maximum
  // length does not; OnChange runs when the display changed.
  void setText(std::string_view s) override;
  // What the edit shows, mask literals and blanks included.
  std::string editText() const;
  void clear() { setText(""); }

  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on);
  // Characters; 0 means no limit. Ignored while a mask is set (the picture gives the width).
  int maxLength() const { return maxLength_; }
  void setMaxLength(int n);
  CharCase charCase() const { return charCase_; }
  void setCharCase(CharCase c);
  // The mask text (""): setting it re-shows the current value through the new picture.
  const std::string& editMask() const { return maskText_; }
  void setEditMask(std::string_view mask);
  const EditMask& mask() const { return mask_; }

  int selStart() const { return selStart_; }
  int selLength() const { return selLength_; }
  void setSelection(int start, int length);
  void selectAll();
  // Select the whole text when the focus arrives.
  bool autoSelect() const { return autoSelect_; }
  void setAutoSelect(bool on) { autoSelect_ = on; }
  // The operator changed the text since it was last set or stored.
  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }

  Event<Control&> OnChange;

 protected:
  // Whether typing may change the text now (read-only, a data set that cannot be edited).
  virtual bool canModify() const { return !readOnly_; }
  // Called once before a typed change is applied; a data-aware edit puts its set into edit
  // here. False refuses the key.
  virtual bool beginModify() { return true; }
  // Whether a typed printable character may go in at the caret (number edits filter here).
  virtual bool acceptChar(KeyChar& c);
  // After the display changed: by the operator (typing, pasting) or by the program.
  virtual void textChanged(bool byOperator);
  // Whether Return inserts a line break.
  virtual bool multiLine() const { return false; }
  // The length limit typing obeys (0: none).
  virtual int effectiveMaxLength() const { return maxLength_; }

  void enterDefault() override;
  void keyDownDefault(Key& key, ShiftState shift) override;
  void keyPressDefault(KeyChar c) override;

  // Shows a new text as the program sets it (OnChange runs when the display changed).
  void showText(std::string_view value);
  // The same without OnChange, for changes of structure rather than of content (a data
  // source losing its set, as when a screen is being destroyed).
  void showTextQuietly(std::string_view value);
  // Refuses (ControlError) an operator's text that leaves a required mask position empty.
  void checkMaskComplete() const;
  // Changes the picture in use without changing editMask() (a data-aware edit takes its
  // field's mask this way).
  void setMaskObject(const std::string& maskText);

 private:
  friend class Form;
  // The operator replaces the whole text (a paste over a selection of everything).
  void pasteText(std::string_view s);
  void applyDisplay(std::u32string display, int caret, bool byOperator);
  std::u32string converted(std::u32string s) const;

  std::u32string display_;
  std::string maskText_;
  EditMask mask_;
  int maxLength_ = 0;
  int selStart_ = 0, selLength_ = 0;
  CharCase charCase_ = CharCase::Normal;
  bool readOnly_ = false;
  bool autoSelect_ = true;
  bool modified_ = false;
  bool quiet_ = false;
};

class Edit : public CustomEdit {
 public:
  explicit Edit(std::string name) : CustomEdit(std::move(name)) {}
  std::string_view className() const override { return "Edit"; }
};

class MaskEdit : public CustomEdit {
 public:
  explicit MaskEdit(std::string name) : CustomEdit(std::move(name)) {}
  std::string_view className() const override { return "MaskEdit"; }
  // Every required position of the mask is filled (an empty mask is always complete).
  bool complete() const;

 protected:
  // Leaving the edit with a required position empty after typing is refused.
  void exitDefault() override { checkMaskComplete(); }
};

class Memo : public CustomEdit {
 public:
  explicit Memo(std::string name) : CustomEdit(std::move(name)) {}
  std::string_view className() const override { return "Memo"; }
  std::vector<std::string> lines() const;

 protected:
  bool multiLine() const override { return true; }
};

// A number in the Brazilian form (1.234,56). Typing takes digits, one decimal comma (the
// numeric keypad's "." types it too) up to `decimals` places and a leading minus. Leaving the
// edit shows the value in the display format again.
class NumberEdit : public CustomEdit {
 public:
  explicit NumberEdit(std::string name);
  std::string_view className() const override { return "NumberEdit"; }

  // The value of the text; an empty text is 0. A text that is not a number (set by the
  // program) is a ControlError.
  double value() const;
  void setValue(double v);
  int decimals() const { return decimals_; }
  void setDecimals(int d);
  // "#,##0.00" and the like (toolkit/data/format.hpp); empty: `decimals` places, grouped.
  const std::string& displayFormat() const { return displayFormat_; }
  void setDisplayFormat(std::string f);
  // The text the value shows with.
  std::string formatted(double v) const;

 protected:
  bool acceptChar(KeyChar& c) override;
  void exitDefault() override;

 private:
  int decimals_ = 2;
  std::string displayFormat_;
};

// A date typed as dd/mm/yyyy through the mask "99/99/9999;1; ". An empty edit is the empty
// date (0). Leaving the edit runs its validity check: a text that is not a date refuses the
// exit with a ControlError and the focus stays.
class DateEdit : public CustomEdit {
 public:
  explicit DateEdit(std::string name);
  std::string_view className() const override { return "DateEdit"; }

  // Nothing typed.
  bool empty() const;
  // The date; the empty date for an empty edit; a ControlError for a text that is no date.
  wire::Date date() const;
  void setDate(wire::Date d);
  // The validity check: a ControlError ("Data inválida: 31/02/2024.") unless the edit is empty
  // or holds a date.
  void validate() const;

 protected:
  void exitDefault() override;
};

}  // namespace toolkit
