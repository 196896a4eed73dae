// Writes the Qt Designer forms of the two screens from their headless control trees.
//
//   pag16000-gen-ui <output folder>
//
// Every control stands in the form with its component name as object name, its caption,
// hint, shortcut and items, and the Tab key's order comes from the headless tab order. The
// layout is worked out from the tree: a label starts a row and the controls after it stand
// beside it; group boxes, grids and page controls take whole rows; a long column of fields is
// split into two. Helper objects that have no headless counterpart are named "lay_..." or
// "aux_..." so that the binder's name check passes over them.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cli_pag16000/screen/emprestimo.hpp"
#include "toolkit/ui/ui.hpp"
#ifdef PAG_HAVE_FILTRO
#include "Cli_pag16010/filtro_lanc_cont_pagar.hpp"
#endif

namespace {

using toolkit::Control;

// Makes a text fit for XML content and for attributes in double quotes. Each source character is
// looked at once, so the "&" of an entity just written is not escaped again: "A & <B>" becomes "A
// &amp; &lt;B&gt;". Bytes of accented UTF-8 letters pass through unchanged.
std::string esc(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Labels that stand inside the row of the field before them rather than starting a row.
const std::set<std::string> kInlineLabels = {"lblAoMes", "lblNrDocuFin"};

// Collects the XML of one form in memory; nothing reaches the disk until write() gets the finished
// text. form() makes a new Writer for each form, so the serial numbers start again at 1 and the
// same tree gives the same helper names.
class Writer {
 public:
  std::ostringstream out;
  int serial = 0;

  // One counter serves every kind of helper, so a layout "lay_1" may be followed by a label
  // "aux_lbl2". Object names stay distinct within the form as long as all numbered helpers come
  // from here.
  std::string aux(const std::string& kind) { return kind + std::to_string(++serial); }

  // The value goes out as it stands. Text from a control must go through str(), which escapes it;
  // direct calls are for enums, sets and other fixed words.
  void prop(int ind, const std::string& name, const std::string& kind, const std::string& value) {
    pad(ind);
    out << "<property name=\"" << name << "\"><" << kind << ">" << value << "</" << kind
        << "></property>\n";
  }
  void str(int ind, const std::string& name, std::string_view value) {
    prop(ind, name, "string", esc(value));
  }
  void boolProp(int ind, const std::string& name, bool v) {
    prop(ind, name, "bool", v ? "true" : "false");
  }
  void size(int ind, const std::string& name, int w, int h) {
    pad(ind);
    out << "<property name=\"" << name << "\"><size><width>" << w << "</width><height>" << h
        << "</height></size></property>\n";
  }
  void pad(int ind) { out << std::string(static_cast<std::size_t>(ind), ' '); }
};

// Decides the shape of the layout: a control named here closes the field row before it and takes
// the full width in rowsOf(). Whatever is not named here is set beside a label.
bool isFullRow(const Control& c) {
  return dynamic_cast<const toolkit::GroupBox*>(&c) || dynamic_cast<const toolkit::DBGrid*>(&c) ||
         dynamic_cast<const toolkit::PageControl*>(&c) || dynamic_cast<const toolkit::Panel*>(&c) ||
         dynamic_cast<const toolkit::RadioGroup*>(&c) || dynamic_cast<const toolkit::Memo*>(&c) ||
         dynamic_cast<const toolkit::DBMemo*>(&c);
}

bool skipped(const Control& c) {
  return dynamic_cast<const toolkit::Menu*>(&c) != nullptr;  // menus go to the menu bar
}

// Characters an edit holds, for its width.
int editChars(const toolkit::CustomEdit& e) {
  // The first rule that fits wins: the kind of edit, then its mask, then its length limit, then
  // the type and size of its field, and 20 when nothing is known.
  if (dynamic_cast<const toolkit::DateEdit*>(&e)) return 10;
  if (dynamic_cast<const toolkit::NumberEdit*>(&e)) return 14;
  // A masked edit is measured by the text it holds now, with 2 as the floor when that text is
  // empty or a single character.
  if (!e.editMask().empty()) return std::max(2, static_cast<int>(e.editText().size()));
  // With a limit of 6, a field of size 15 gives min(15, max(6, 10)) = 10 and a field of size 8
  // gives 8. With a limit of 12, a field of size 15 stays at 12.
  if (auto* db = dynamic_cast<const toolkit::DBEdit*>(&e); db && e.maxLength() > 0) {
    // Stored values may be longer than what is typed now (a branch's longer document
    // numbers): room for ten characters when the field holds them.
    if (db->dataSource() && db->dataSource()->dataSet())
      if (auto* f = db->dataSource()->dataSet()->findField(db->dataField());
          f && f->size() > e.maxLength())
        return std::min(f->size(), std::max(e.maxLength(), 10));
  }
  if (e.maxLength() > 0) return e.maxLength();
  if (auto* db = dynamic_cast<const toolkit::DBEdit*>(&e)) {
    // Reached by an edit without a length limit, so the bound field decides. An edit without a
    // source, a data set or a matching field falls through to the 20 at the end.
    if (db->dataSource() && db->dataSource()->dataSet()) {
      if (auto* f = db->dataSource()->dataSet()->findField(db->dataField())) {
        if (f->type() == wire::Type::Date) return 10;
        if (f->type() == wire::Type::Number || f->type() == wire::Type::Integer) return 12;
        if (f->size() > 0) return f->size();
      }
    }
  }
  return 20;
}

// Fields that stand side by side after one label (a bank account's code, then the bank, the
// agency and the account it stands for) get a short label each, or nothing says which is which.
const char* inlineCaption(const Control& c) {
  // Returns null for anything but a bound edit on one of the listed fields, which the caller takes
  // as "no extra label".
  auto* e = dynamic_cast<const toolkit::DBEdit*>(&c);
  if (!e) return nullptr;
  static const std::pair<const char*, const char*> captions[] = {
      {"CDBANCO", "Banco"}, {"CDAGENCIA", "Agência"}, {"CDCONTCORR", "Conta"}};
  for (auto [field, caption] : captions)
    if (e->dataField() == field) return caption;
  return nullptr;
}

// A read-only companion showing a name: it takes the room left in its row.
bool isCompanion(const toolkit::CustomEdit& e) {
  // The limit is exclusive: an edit on a numeric field without a length limit counts 12 characters
  // and so keeps a fixed width, even when it is read-only and outside the Tab order.
  return e.readOnly() && !e.tabStop() && editChars(e) > 12 &&
         !dynamic_cast<const toolkit::NumberEdit*>(&e) &&
         !dynamic_cast<const toolkit::DateEdit*>(&e);
}

// widget() and rowsOf() call each other: a container's widget lays out its children through
// rowsOf(), which writes each child through widget(). The recursion follows the control tree down
// to the controls that hold nothing.
void widget(Writer& w, const Control& c, int ind);

void rowsOf(Writer& w, const Control& container, int ind);

// Writes the whole element of an edit, closing tag included, as widget() returns through here
// without using its own open and close helpers.
void edit(Writer& w, const toolkit::CustomEdit& e, int ind) {
  bool memo = dynamic_cast<const toolkit::Memo*>(&e) || dynamic_cast<const toolkit::DBMemo*>(&e);
  w.pad(ind);
  w.out << "<widget class=\"" << (memo ? "QPlainTextEdit" : "QLineEdit") << "\" name=\"" << e.name()
        << "\">\n";
  if (memo) {
    // 16777215 is Qt's "no limit" for a widget's size, so the memo is held to 46 pixels in height
    // and may grow in width. Without tabChangesFocus, a QPlainTextEdit would take the Tab key as
    // text and hold the operator in the field.
    w.size(ind + 1, "maximumSize", 16777215, 46);
    w.prop(ind + 1, "tabChangesFocus", "bool", "true");
  } else {
    // Two characters to spare: the font here is wider than the one the sizes were made for.
    int chars = std::min(editChars(e) + 2, 60);
    // A date edit of 10 characters gives (10 + 2) * 7 + 14 = 98 pixels. The cap of 60 characters
    // keeps the widest edit at 434.
    int px = chars * 7 + 14;
    // A companion gets only a minimum, so it can stretch: 40 characters would come to 308 pixels,
    // but it asks for 110 and takes what the row has left. Other edits have the same minimum and
    // maximum width and keep their size; one character comes to 35 and is raised to 36.
    if (isCompanion(e)) {
      w.size(ind + 1, "minimumSize", std::min(px, 110), 0);
    } else {
      w.size(ind + 1, "minimumSize", std::max(px, 36), 0);
      w.size(ind + 1, "maximumSize", std::max(px, 36), 16777215);
    }
    if (dynamic_cast<const toolkit::NumberEdit*>(&e))
      w.prop(ind + 1, "alignment", "set", "Qt::AlignRight|Qt::AlignVCenter");
  }
  if (!e.hint().empty()) w.str(ind + 1, "toolTip", e.hint());
  w.pad(ind);
  w.out << "</widget>\n";
}

// Writes one control and, for containers, everything inside it. The kinds are tried in order and
// the first match wins, so a more special kind must stand before a more general one: a RadioGroup
// is tried before a GroupBox, and a new kind must be placed with that in mind.
void widget(Writer& w, const Control& c, int ind) {
  const std::string& n = c.name();
  auto open = [&](const char* cls) {
    w.pad(ind);
    w.out << "<widget class=\"" << cls << "\" name=\"" << n << "\">\n";
  };
  // Properties common to the kinds are written last, just before the closing tag. A hidden control
  // is still written, with visible set to false, so that its name exists in the form.
  auto close = [&] {
    if (!c.hint().empty()) w.str(ind + 1, "toolTip", c.hint());
    if (!c.visible()) w.boolProp(ind + 1, "visible", false);
    w.pad(ind);
    w.out << "</widget>\n";
  };
  if (auto* e = dynamic_cast<const toolkit::CustomEdit*>(&c)) {
    edit(w, *e, ind);
  } else if (dynamic_cast<const toolkit::Label*>(&c)) {
    open("QLabel");
    w.str(ind + 1, "text", c.caption());
    close();
  } else if (auto* im = dynamic_cast<const toolkit::Image*>(&c)) {
    open("QLabel");
    // Equal minimum and maximum sizes keep the picture's place at the size the headless control
    // has, whatever the layout around it does.
    w.size(ind + 1, "minimumSize", im->width(), im->height());
    w.size(ind + 1, "maximumSize", im->width(), im->height());
    close();
  } else if (auto* sb = dynamic_cast<const toolkit::SpeedButton*>(&c)) {
    open("QToolButton");
    bool lookup = dynamic_cast<const framework::TBtnPesquisa*>(&c) != nullptr;
    if (lookup) {
      w.str(ind + 1, "text", "...");
      auto* b = static_cast<const framework::TBtnPesquisa*>(&c);
      // The title becomes the tooltip only when there is no hint, because close() writes the hint
      // as a toolTip and the property must not appear twice.
      if (c.hint().empty() && !b->Title.empty()) w.str(ind + 1, "toolTip", b->Title);
    } else {
      // A button without a caption shows its hint as text, since the form carries no icon for it
      // and it would otherwise be blank.
      w.str(ind + 1, "text", c.caption().empty() ? c.hint() : c.caption());
      w.prop(ind + 1, "toolButtonStyle", "enum", "Qt::ToolButtonTextOnly");
      w.boolProp(ind + 1, "autoRaise", true);
    }
    // With no focus policy the button leaves the focus in the field the operator is working on,
    // both when it is clicked and when Tab is pressed.
    w.prop(ind + 1, "focusPolicy", "enum", "Qt::NoFocus");
    (void)sb;
    close();
  } else if (dynamic_cast<const toolkit::Button*>(&c)) {
    open("QPushButton");
    w.str(ind + 1, "text", c.caption());
    close();
  } else if (auto* cb = dynamic_cast<const toolkit::CheckBox*>(&c)) {
    open("QCheckBox");
    w.str(ind + 1, "text", c.caption());
    if (cb->allowGrayed()) w.boolProp(ind + 1, "tristate", true);
    close();
  } else if (dynamic_cast<const toolkit::RadioButton*>(&c)) {
    open("QRadioButton");
    w.str(ind + 1, "text", c.caption());
    close();
  } else if (auto* combo = dynamic_cast<const toolkit::ComboBox*>(&c)) {
    open("QComboBox");
    for (const auto& item : combo->items()) {
      w.pad(ind + 1);
      w.out << "<item><property name=\"text\"><string>" << esc(item)
            << "</string></property></item>\n";
    }
    w.size(ind + 1, "minimumSize", 110, 0);
    close();
  } else if (auto* rg = dynamic_cast<const toolkit::RadioGroup*>(&c)) {
    open("QGroupBox");
    w.str(ind + 1, "title", c.caption());
    w.pad(ind + 1);
    w.out << "<layout class=\"QHBoxLayout\" name=\"" << w.aux("lay_") << "\">\n";
    int i = 0;
    // The headless group has items, not child controls, so each button gets a made-up name from
    // the group and the item's position: a group G gives aux_G_0, aux_G_1 and so on. The position
    // is the item's index, so the order must be kept.
    for (const auto& item : rg->items()) {
      w.pad(ind + 2);
      w.out << "<item><widget class=\"QRadioButton\" name=\"aux_" << n << "_" << i++
            << "\"><property name=\"text\"><string>" << esc(item)
            << "</string></property></widget></item>\n";
    }
    w.pad(ind + 1);
    w.out << "</layout>\n";
    close();
  } else if (auto* g = dynamic_cast<const toolkit::DBGrid*>(&c)) {
    open("QTableView");
    // Only the height has a floor; a width of 0 leaves the grid free to follow its column of the
    // layout.
    w.size(ind + 1, "minimumSize", 0, 84);
    (void)g;
    close();
  } else if (auto* pc = dynamic_cast<const toolkit::PageControl*>(&c)) {
    open("QTabWidget");
    // A page is written here rather than through widget(), because its caption must be an
    // attribute of the page, from which the QTabWidget takes the tab's title. Its contents then go
    // through rowsOf() like those of any container.
    for (int i = 0; i < pc->pageCount(); ++i) {
      const auto& sheet = pc->page(i);
      w.pad(ind + 1);
      w.out << "<widget class=\"QWidget\" name=\"" << sheet.name() << "\">\n";
      w.pad(ind + 2);
      w.out << "<attribute name=\"title\"><string>" << esc(sheet.caption())
            << "</string></attribute>\n";
      rowsOf(w, sheet, ind + 2);
      w.pad(ind + 1);
      w.out << "</widget>\n";
    }
    close();
  } else if (auto* gb = dynamic_cast<const toolkit::GroupBox*>(&c)) {
    open("QGroupBox");
    w.str(ind + 1, "title", gb->caption());
    rowsOf(w, c, ind + 1);
    close();
  } else {
    // Panels and anything else that holds controls.
    open("QFrame");
    // A control of a kind not tried above also ends here, as a frame under its own name.
    w.prop(ind + 1, "frameShape", "enum", "QFrame::StyledPanel");
    rowsOf(w, c, ind + 1);
    close();
  }
}

// One line of the layout to be, in one of two shapes. A field row has full false, perhaps a label,
// and its fields in items, which may be empty. A full row has no label and one item, or two groups
// side by side. The pointers belong to the control tree, which must outlive the rows.
struct Row {
  const Control* label = nullptr;
  std::vector<const Control*> items;  // beside the label, or the whole row when full
  bool full = false;
  // Stacked under the last group of a row of groups side by side (a label and its memo),
  // where the shorter group leaves room.
  std::vector<const Control*> under;
};

bool isMemo(const Control& c) {
  return dynamic_cast<const toolkit::Memo*>(&c) || dynamic_cast<const toolkit::DBMemo*>(&c);
}

// Groups a container's children, in their given order, into rows without writing anything. Label,
// edit, edit, grid gives two rows: the label with its two edits, then the grid alone. A second
// pass then tucks a label and its memo under a pair of groups.
std::vector<Row> rowsFor(const Control& container) {
  std::vector<Row> rows;
  for (const auto& child : container.children()) {
    const Control& c = *child;
    if (skipped(c)) continue;
    if (isFullRow(c)) {
      // Group boxes one after the other stand side by side, except on a page of their own.
      bool group = dynamic_cast<const toolkit::GroupBox*>(&c) &&
                   !dynamic_cast<const toolkit::RadioGroup*>(&c);
      // A pair is the limit: a third group in succession finds two items in the last row and
      // starts a row of its own. The test for an empty list must come first, as back() needs a
      // row.
      bool besideLast = group && !rows.empty() && rows.back().full &&
                        dynamic_cast<const toolkit::GroupBox*>(rows.back().items.back()) &&
                        !dynamic_cast<const toolkit::TabSheet*>(&container) &&
                        rows.back().items.size() < 2;
      if (besideLast) {
        rows.back().items.push_back(&c);
      } else {
        rows.push_back({nullptr, {&c}, true, {}});
      }
      continue;
    }
    bool isLabel = dynamic_cast<const toolkit::Label*>(&c) != nullptr;
    // An inline label needs an open field row to stand in. As the first control, or right after a
    // full row, it starts a row like any other label.
    bool inlineLabel =
        isLabel && kInlineLabels.count(c.name()) && !rows.empty() && !rows.back().full;
    if (isLabel && !inlineLabel) {
      rows.push_back({&c, {}, false, {}});
    } else if (rows.empty() || rows.back().full) {
      // With no open field row, the control starts one without a label. Such rows are the ones
      // rowsOf() examines for a range.
      rows.push_back({nullptr, {&c}, false, {}});
    } else {
      rows.back().items.push_back(&c);
    }
  }
  // A label and its memo after groups side by side go under the last group.
  for (std::size_t i = 0; i + 2 < rows.size() + 1 && i + 1 < rows.size(); ++i) {
    // A memo is a full row, so the first pass always parts it from its label and the two are rows
    // i + 1 and i + 2 here. Two groups, a label and a memo come in as three rows and leave as one.
    Row& groups = rows[i];
    if (!groups.full || groups.items.size() < 2) continue;
    Row& next = rows[i + 1];
    bool labelOnly = !next.full && next.label && next.items.empty();
    if (labelOnly && i + 2 < rows.size() && rows[i + 2].full && rows[i + 2].items.size() == 1 &&
        isMemo(*rows[i + 2].items[0])) {
      // The pointers must be copied before the erase, which removes the label's and the memo's
      // rows and leaves `next` dangling. `groups` stays valid because it stands before the erased
      // range.
      groups.under = {next.label, rows[i + 2].items[0]};
      rows.erase(rows.begin() + static_cast<long>(i) + 1, rows.begin() + static_cast<long>(i) + 3);
    }
  }
  return rows;
}

// Writes the layout of a container: a plain horizontal one for a toolbar, otherwise a grid in
// which a field row uses a label column and a field column, and a full row spans all columns. With
// many field rows there are two such pairs of columns.
void rowsOf(Writer& w, const Control& container, int ind) {
  std::vector<Row> rows = rowsFor(container);
  // A toolbar: a panel of tool buttons only.
  bool toolbar = !container.children().empty();
  // A single child of another kind makes it an ordinary container. An empty container is not a
  // toolbar either and gets a grid without items.
  for (const auto& ch : container.children())
    if (!dynamic_cast<const toolkit::SpeedButton*>(ch.get())) toolbar = false;
  if (toolbar) {
    w.pad(ind);
    w.out << "<layout class=\"QHBoxLayout\" name=\"" << w.aux("lay_") << "\">\n";
    w.pad(ind + 1);
    w.out << "<property name=\"spacing\"><number>2</number></property>\n";
    w.pad(ind + 1);
    w.out << "<property name=\"leftMargin\"><number>2</number></property>"
          << "<property name=\"topMargin\"><number>2</number></property>"
          << "<property name=\"rightMargin\"><number>2</number></property>"
          << "<property name=\"bottomMargin\"><number>2</number></property>\n";
    for (const auto& ch : container.children()) {
      w.pad(ind + 1);
      w.out << "<item>\n";
      widget(w, *ch, ind + 2);
      w.pad(ind + 1);
      w.out << "</item>\n";
    }
    w.pad(ind + 1);
    // The spacer at the end takes the spare width, so the buttons stay together on the left.
    w.out << "<item><spacer name=\"" << w.aux("lay_") << "\"><property name=\"orientation\">"
          << "<enum>Qt::Horizontal</enum></property></spacer></item>\n";
    w.pad(ind);
    w.out << "</layout>\n";
    return;
  }

  // Label rows split into two columns when there are many of them.
  std::vector<int> fieldRows;
  // Full rows do not count towards the split: seven field rows and three grids stay in one pair of
  // columns, while eight field rows alone are split.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows[i].full) fieldRows.push_back(static_cast<int>(i));
  bool twoColumns = fieldRows.size() >= 8;

  w.pad(ind);
  // The stretch gives the spare width to the two field columns and leaves the label columns as
  // wide as their texts.
  w.out << "<layout class=\"QGridLayout\" name=\"" << w.aux("lay_") << "\""
        << (twoColumns ? " columnstretch=\"0,1,0,1\"" : "") << ">\n";
  w.pad(ind + 1);
  w.out << "<property name=\"verticalSpacing\"><number>2</number></property>\n";
  w.pad(ind + 1);
  w.out << "<property name=\"leftMargin\"><number>3</number></property>"
        << "<property name=\"topMargin\"><number>2</number></property>"
        << "<property name=\"rightMargin\"><number>3</number></property>"
        << "<property name=\"bottomMargin\"><number>2</number></property>\n";
  int gridRow = 0;
  // Rounded up, so with an odd number the left column gets the extra row: 9 field rows give 5 on
  // the left and 4 on the right.
  int half = static_cast<int>((fieldRows.size() + 1) / 2);
  int fieldIndex = 0;
  int firstFieldGridRow = -1;
  int lastGridRow = 0;
  for (const Row& r : rows) {
    if (r.full) {
      // lastGridRow is one past the lowest grid row used so far, so a full row goes below both
      // columns, not just below the last field written.
      int at = std::max(gridRow, lastGridRow);
      w.pad(ind + 1);
      w.out << "<item row=\"" << at << "\" column=\"0\" colspan=\"" << (twoColumns ? 4 : 2)
            << "\">\n";
      if (r.items.size() == 1) {
        widget(w, *r.items[0], ind + 2);
      } else {
        w.pad(ind + 2);
        w.out << "<layout class=\"QHBoxLayout\" name=\"" << w.aux("lay_") << "\">\n";
        for (const Control* c : r.items) {
          w.pad(ind + 3);
          w.out << "<item>\n";
          // rowsFor() fills `under` with exactly two controls, the label and its memo, or leaves
          // it empty. They share a vertical layout with the last group, so the first group can use
          // the full height beside them.
          if (c == r.items.back() && !r.under.empty()) {
            w.pad(ind + 4);
            w.out << "<layout class=\"QVBoxLayout\" name=\"" << w.aux("lay_") << "\">\n";
            for (const Control* part : {c, r.under[0], r.under[1]}) {
              w.pad(ind + 5);
              w.out << "<item>\n";
              widget(w, *part, ind + 6);
              w.pad(ind + 5);
              w.out << "</item>\n";
            }
            w.pad(ind + 4);
            w.out << "</layout>\n";
          } else {
            widget(w, *c, ind + 4);
          }
          w.pad(ind + 3);
          w.out << "</item>\n";
        }
        w.pad(ind + 2);
        w.out << "</layout>\n";
      }
      w.pad(ind + 1);
      w.out << "</item>\n";
      gridRow = at + 1;
      lastGridRow = gridRow;
      continue;
    }
    int column = 0;
    int at = gridRow;
    if (twoColumns) {
      // Nine field rows in succession from grid row 1 make half 5: the first five take rows 1 to 5
      // at column 0, and the sixth starts again at row 1 in column 2.
      if (firstFieldGridRow < 0) firstFieldGridRow = gridRow;
      if (fieldIndex >= half) {
        column = 2;
        at = firstFieldGridRow + (fieldIndex - half);
      } else {
        at = firstFieldGridRow + fieldIndex;
      }
      ++fieldIndex;
    }
    if (r.label) {
      w.pad(ind + 1);
      w.out << "<item row=\"" << at << "\" column=\"" << column << "\">\n";
      widget(w, *r.label, ind + 2);
      w.pad(ind + 1);
      w.out << "</item>\n";
    }
    w.pad(ind + 1);
    // The fields go into the column after the label's even when the row has no label, so that they
    // line up with the fields above and below.
    w.out << "<item row=\"" << at << "\" column=\"" << column + 1 << "\">\n";
    w.pad(ind + 2);
    w.out << "<layout class=\"QHBoxLayout\" name=\"" << w.aux("lay_") << "\">\n";
    w.pad(ind + 3);
    w.out << "<property name=\"spacing\"><number>4</number></property>\n";
    bool expanding = false;
    // Two edits of a kind with no label of their own stand for a range: "até" between them.
    bool range = !r.label && r.items.size() == 2 &&
                 dynamic_cast<const toolkit::CustomEdit*>(r.items[0]) &&
                 r.items[0]->className() == r.items[1]->className();
    for (const Control* c : r.items) {
      // The first control of the row is left out, as the row's own label already names it; only
      // those after it need a caption.
      if (const char* caption = inlineCaption(*c); caption && c != r.items.front()) {
        w.pad(ind + 3);
        w.out << "<item><widget class=\"QLabel\" name=\"" << w.aux("aux_lbl")
              << "\"><property name=\"text\"><string>" << caption
              << "</string></property></widget></item>\n";
      }
      // The word goes before the second edit. Two date edits without a label read as "from até
      // to"; two edits of different classes get nothing between them.
      if (range && c == r.items[1]) {
        w.pad(ind + 3);
        w.out << "<item><widget class=\"QLabel\" name=\"" << w.aux("aux_ate")
              << "\"><property name=\"text\"><string>até</string></property></widget></item>\n";
      }
      w.pad(ind + 3);
      w.out << "<item>\n";
      widget(w, *c, ind + 4);
      w.pad(ind + 3);
      w.out << "</item>\n";
      if (auto* e = dynamic_cast<const toolkit::CustomEdit*>(c); e && isCompanion(*e))
        expanding = true;
    }
    // The other edits have a fixed width, so a spacer takes the rest and keeps them next to the
    // label. With a companion in the row it is left out, or it would compete for the room the
    // companion should fill.
    if (!expanding) {
      w.pad(ind + 3);
      w.out << "<item><spacer name=\"" << w.aux("lay_") << "\"><property name=\"orientation\">"
            << "<enum>Qt::Horizontal</enum></property></spacer></item>\n";
    }
    w.pad(ind + 2);
    w.out << "</layout>\n";
    w.pad(ind + 1);
    w.out << "</item>\n";
    // With one pair of columns the next row simply goes below. With two, gridRow only tells a
    // following full row where to go, since field rows are placed from firstFieldGridRow.
    if (!twoColumns) gridRow = at + 1;
    lastGridRow = std::max(lastGridRow, at + 1);
    if (twoColumns) gridRow = lastGridRow;
  }
  w.pad(ind);
  w.out << "</layout>\n";
}

// Writes a menu and the menus nested in it. Submenus come first as child widgets; the second loop
// then lists every item in its order by name, which refers either to such a submenu or to an
// action written by actions(). A caption of "-" is a separator.
void menu(Writer& w, const toolkit::MenuItem& m, int ind) {
  w.pad(ind);
  w.out << "<widget class=\"QMenu\" name=\"" << m.name() << "\">\n";
  w.str(ind + 1, "title", m.caption());
  for (auto* it : m.items()) {
    if (!it->items().empty()) menu(w, *it, ind + 1);
  }
  for (auto* it : m.items()) {
    w.pad(ind + 1);
    if (it->caption() == "-")
      w.out << "<addaction name=\"separator\"/>\n";
    else
      w.out << "<addaction name=\"" << it->name() << "\"/>\n";
  }
  w.pad(ind);
  w.out << "</widget>\n";
}

// Writes one action for each item that can be chosen, however deep it stands. An item with items
// of its own is passed through, because menu() has already written it as a QMenu of that name, and
// a second object of the same name must not appear.
void actions(Writer& w, const toolkit::Menu& m, int ind) {
  for (auto* it : m.items()) {
    if (!it->items().empty()) {
      actions(w, *it, ind);
      continue;
    }
    if (it->caption() == "-") continue;
    w.pad(ind);
    w.out << "<action name=\"" << it->name() << "\">\n";
    w.str(ind + 1, "text", it->caption());
    if (!it->shortcut().empty()) w.str(ind + 1, "shortcut", it->shortcut());
    if (!it->hint().empty()) w.str(ind + 1, "toolTip", it->hint());
    if (it->radioItem()) w.boolProp(ind + 1, "checkable", true);
    w.pad(ind);
    w.out << "</action>\n";
  }
}

// Controls that take the Tab key, in its order.
void tabStops(const Control& c, std::vector<std::string>& out) {
  // The pointers are sorted in a copy, so the order of the children, which the layout follows, is
  // not touched. The sort is stable: controls with the same tab order keep their order in the
  // tree.
  std::vector<const Control*> kids;
  for (const auto& ch : c.children()) kids.push_back(ch.get());
  std::stable_sort(kids.begin(), kids.end(), [](const Control* a, const Control* b) {
    return a->tabOrder() < b->tabOrder();
  });
  for (const Control* k : kids) {
    if (skipped(*k)) continue;
    // A page control is not listed itself, but its pages are still walked. Children follow their
    // container at once: A, then a group with B and C, then D gives A, B, C, D when the group
    // itself takes no Tab.
    if (k->focusable() && k->tabStop() && !dynamic_cast<const toolkit::PageControl*>(k))
      out.push_back(k->name());
    tabStops(*k, out);
  }
}

// Builds the complete text of one .ui file. The top-level children are sorted into the main menu,
// the panels and the rest, the widgets are written in that order of kind, and the actions and the
// Tab order follow from the same tree. The two kinds of window differ in where the layout and the
// menu bar stand.
std::string form(const toolkit::Form& f, bool dialog, int width, int height) {
  Writer w;
  w.out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- Written by pag16000-gen-ui from the headless form " << f.name()
        << "; regenerate rather than edit. -->\n"
        << "<ui version=\"4.0\">\n <class>" << f.name() << "</class>\n";
  w.out << " <widget class=\"" << (dialog ? "QDialog" : "QMainWindow") << "\" name=\"" << f.name()
        << "\">\n";
  w.out << "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>" << width
        << "</width><height>" << height << "</height></rect></property>\n";
  w.str(2, "windowTitle", f.caption());

  const toolkit::MainMenu* mainMenu = nullptr;
  std::vector<const Control*> panels, rest;
  for (const auto& ch : f.children()) {
    // Must be tested before skipped(), which passes over menus of every kind and would lose the
    // main menu too.
    if (auto* mm = dynamic_cast<const toolkit::MainMenu*>(ch.get())) {
      mainMenu = mm;
    } else if (skipped(*ch)) {
      continue;
    } else if (dynamic_cast<const toolkit::Panel*>(ch.get())) {
      panels.push_back(ch.get());
    } else {
      rest.push_back(ch.get());
    }
  }
  int ind = 2;
  // A QMainWindow shows its contents in a central widget, so the layout goes into one made for it.
  // A dialog carries the layout itself.
  if (!dialog) {
    w.out << "  <widget class=\"QWidget\" name=\"aux_central\">\n";
    ind = 3;
  }
  w.pad(ind);
  w.out << "<layout class=\"QVBoxLayout\" name=\"lay_root\">\n";
  w.pad(ind + 1);
  w.out << "<property name=\"spacing\"><number>2</number></property>"
        << "<property name=\"leftMargin\"><number>2</number></property>"
        << "<property name=\"topMargin\"><number>2</number></property>"
        << "<property name=\"rightMargin\"><number>2</number></property>"
        << "<property name=\"bottomMargin\"><number>2</number></property>\n";
  if (dialog && mainMenu) {
    // A dialog's menu holds only shortcuts; the binder keeps them working.
    w.pad(ind + 1);
    w.out << "<item>\n";
    w.pad(ind + 2);
    w.out << "<widget class=\"QMenuBar\" name=\"" << mainMenu->name() << "\">\n";
    // Items with a menu of their own are written first as widgets; the loop after it puts all
    // items on the bar in order.
    for (auto* it : mainMenu->items())
      if (!it->items().empty()) menu(w, *it, ind + 3);
    for (auto* it : mainMenu->items()) {
      w.pad(ind + 3);
      w.out << "<addaction name=\"" << it->name() << "\"/>\n";
    }
    w.boolProp(ind + 3, "visible", false);
    w.pad(ind + 2);
    w.out << "</widget>\n";
    w.pad(ind + 1);
    w.out << "</item>\n";
  }
  // Panels come out above everything else, whatever their place among the form's children; within
  // each list the order of the tree is kept.
  for (const Control* c : panels) {
    w.pad(ind + 1);
    w.out << "<item>\n";
    widget(w, *c, ind + 2);
    w.pad(ind + 1);
    w.out << "</item>\n";
  }
  for (const Control* c : rest) {
    w.pad(ind + 1);
    w.out << "<item>\n";
    widget(w, *c, ind + 2);
    w.pad(ind + 1);
    w.out << "</item>\n";
  }
  w.pad(ind);
  w.out << "</layout>\n";
  if (!dialog) w.out << "  </widget>\n";
  // The main window's menu bar is a direct child of the window, so it can only be written once the
  // central widget has been closed.
  if (!dialog && mainMenu) {
    w.out << "  <widget class=\"QMenuBar\" name=\"" << mainMenu->name() << "\">\n";
    for (auto* it : mainMenu->items())
      if (!it->items().empty()) menu(w, *it, 3);
    for (auto* it : mainMenu->items()) w.out << "   <addaction name=\"" << it->name() << "\"/>\n";
    w.out << "  </widget>\n";
  }
  // The actions are children of the window and are found by name, so they may follow the menus
  // that refer to them. Both kinds of window need them.
  if (mainMenu) actions(w, *mainMenu, 2);
  w.out << " </widget>\n";
  std::vector<std::string> stops;
  tabStops(f, stops);
  if (!stops.empty()) {
    w.out << " <tabstops>\n";
    for (const auto& s : stops) w.out << "  <tabstop>" << s << "</tabstop>\n";
    w.out << " </tabstops>\n";
  }
  w.out << " <resources/>\n <connections/>\n</ui>\n";
  return w.out.str();
}

// Replaces the file. Binary mode keeps the line ends as "\n" on every platform, so the same form
// gives the same bytes. The stream test also catches a file that could not be opened, and the
// exception ends the run in main().
void write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
  std::cout << "wrote " << file.string() << "\n";
}

}  // namespace

// Returns 2 for a wrong call, 1 when a form could not be built or written, and 0 otherwise. The
// folder must exist, as nothing here creates it, and a form already written stays when a later one
// fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pag16000-gen-ui <output folder>\n";
    return 2;
  }
  std::filesystem::path dir = argv[1];
  try {
    pag16000::TfrmEmprestimo screen;
    write(dir / "emprestimo.ui", form(screen, false, 836, 611));
#ifdef PAG_HAVE_FILTRO
    // The filter form gets a function that returns a fixed day in place of the machine's date, so
    // the date it receives here is the same on every run.
    pag16000::TfrmFiltroLancContPagar filtro([] { return wire::Date::fromCivil(2026, 12, 14); });
    write(dir / "filtro_lanc_cont_pagar.ui", form(filtro, true, 560, 420));
#endif
  } catch (const std::exception& e) {
    std::cerr << "pag16000-gen-ui: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
