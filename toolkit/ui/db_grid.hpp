#pragma once
// DBGrid: the rows of a record set (through a data source) in columns bound to fields.
//
// The grid's current row is the set's current record; its selected column is its own. A cell
// can be written when the grid's Editing option is on, neither the grid, the column nor the
// field is read-only, and the source allows editing: writing puts the set into edit, and the
// typed text goes through the cell editor (editorText(), which the field's OnSetText may read)
// into Field::setText. Moving to another row posts, as the set does.
//
// Keys (after OnKeyDown, which may swallow them): Up/Down/PgUp/PgDn move rows (Down on the
// last row appends a record when editing is possible), Left/Right and Tab (with the Tabs
// option) move columns, Insert inserts, Ctrl+Delete deletes after the form's confirmation
// (ConfirmDelete option), Escape cancels the cell editor or the record's edit, Return and F2
// store the cell editor's text. Typed characters go into the cell editor; its text is stored
// when the cell, the row or the grid is left, on Return, and before the set posts.
//
// Painting is the view's: cellAppearance() answers, for a row and column, the text, colours,
// font and picture, after OnCellAppearance had its say.

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/data/data_source.hpp"
#include "toolkit/ui/control.hpp"

namespace toolkit {

class Image;
class DBGrid;

enum class ButtonStyle : std::uint8_t { Auto, Ellipsis };

class Column {
 public:
  Column(DBGrid& grid, std::string fieldName);
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  DBGrid& grid() const { return *grid_; }
  int index() const;
  const std::string& fieldName() const { return fieldName_; }
  // The field in the grid's set; nullptr while closed or unknown.
  Field* field() const;
  // The title; the field's display label when none was given.
  std::string title() const;
  void setTitle(std::string t);
  int width() const { return width_; }
  void setWidth(int w);
  Alignment alignment() const { return alignment_; }
  void setAlignment(Alignment a);
  Alignment titleAlignment() const { return titleAlignment_; }
  void setTitleAlignment(Alignment a);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on);
  bool visible() const { return visible_; }
  void setVisible(bool on);
  ButtonStyle buttonStyle() const { return buttonStyle_; }
  void setButtonStyle(ButtonStyle s);
  Color color() const { return color_; }
  void setColor(Color c);

 private:
  friend class DBGrid;
  void changed();
  DBGrid* grid_;
  std::string fieldName_;
  std::string title_;
  int width_ = 64;
  Alignment alignment_ = Alignment::Left;
  Alignment titleAlignment_ = Alignment::Left;
  bool readOnly_ = false;
  bool visible_ = true;
  ButtonStyle buttonStyle_ = ButtonStyle::Auto;
  Color color_ = Color::Default;
};

enum class GridOption : std::uint8_t {
  Editing,
  AlwaysShowEditor,
  Titles,
  Indicator,
  ColumnResize,
  ColLines,
  RowLines,
  Tabs,
  RowSelect,
  AlwaysShowSelection,
  ConfirmDelete,
  CancelOnExit,
  Count_
};

// A cell being painted.
struct CellInfo {
  const DBGrid* grid = nullptr;
  int row = 0;  // display row (RecordSet::displayRow numbering)
  int column = 0;
  const Column* col = nullptr;
  bool selected = false;  // the current row and column
  bool focused = false;   // ... and the grid has the focus
  bool editing = false;   // the cell editor is shown in it
  // A field's value on the painted row.
  const wire::Value& value(std::string_view fieldName) const;
  std::string displayText(std::string_view fieldName) const;
};

struct CellAppearance {
  std::string text;  // the field's display text on the row
  bool showText = true;
  Alignment alignment = Alignment::Left;
  Color background = Color::Default;
  Color fontColor = Color::Default;
  bool bold = false;
  // A picture drawn in the cell, offset from its top-left corner.
  const Image* picture = nullptr;
  int pictureLeft = 0;
  int pictureTop = 0;
};

class DBGrid : public Control {
 public:
  explicit DBGrid(std::string name);
  ~DBGrid() override;
  std::string_view className() const override { return "DBGrid"; }
  bool focusable() const override { return true; }

  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source);
  void setDataSource(DataSource& source) { setDataSource(&source); }
  RecordSet* dataSet() const { return link_.dataSet(); }

  // --- columns -----------------------------------------------------------------------------
  Column& addColumn(std::string fieldName, std::string title = {}, int width = 64);
  int columnCount() const { return static_cast<int>(columns_.size()); }
  Column& column(int index) const { return *columns_.at(static_cast<std::size_t>(index)); }
  // By field name (case-insensitive); nullptr when no column shows that field.
  Column* columnByField(std::string_view fieldName) const;
  void clearColumns();

  // --- options and state -------------------------------------------------------------------
  bool option(GridOption o) const { return options_.test(static_cast<std::size_t>(o)); }
  void setOption(GridOption o, bool on);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on);
  int selectedIndex() const { return selected_; }
  // Moves the selected column from the program (no column events).
  void setSelectedIndex(int index);
  Column* selectedColumn() const;
  Field* selectedField() const;
  // The current row (display numbering), -1 when the set is closed or empty.
  int row() const;
  int rowCount() const;
  // Whether the selected cell can be written now.
  bool canEditCell() const;

  // --- the cell editor ---------------------------------------------------------------------
  bool editorMode() const { return editorMode_; }
  const std::string& editorText() const { return editorText_; }
  // Stores the editor's text into the selected field (Field::setText) and closes the editor.
  void commitEditor();
  void cancelEditor();

  // --- painting ------------------------------------------------------------------------------
  CellAppearance cellAppearance(int row, int column);

  Event<Control&> OnColEnter;
  Event<Control&> OnColExit;
  Event<Control&> OnEditButtonClick;
  Event<DBGrid&, const CellInfo&, CellAppearance&> OnCellAppearance;

 protected:
  void exitDefault() override;
  void keyDownDefault(Key& key, ShiftState shift) override;
  // Typing into the selected cell opens the cell editor (when the cell can be written) and
  // collects the characters; backspace takes the last one back.
  void keyPressDefault(KeyChar c) override;

 private:
  friend class Form;
  friend class Column;
  class Link : public DataLink {
   public:
    explicit Link(DBGrid& owner) : owner_(owner) {}
    using DataLink::edit;

   protected:
    void activeChanged() override;
    void editingChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled(int) override;
    void recordChanged(Field* field) override;
    void updateData() override;

   private:
    DBGrid& owner_;
  };
  // The operator's actions (through Form's entry points).
  void moveToRow(int row);
  void selectColumn(int index);  // with OnColExit / OnColEnter
  bool writeCell(std::string_view text);
  void moveRows(int distance);

  Link link_;
  std::vector<std::unique_ptr<Column>> columns_;
  std::bitset<static_cast<std::size_t>(GridOption::Count_)> options_;
  int selected_ = 0;
  bool readOnly_ = false;
  bool editorMode_ = false;
  std::string editorText_;
};

}  // namespace toolkit
