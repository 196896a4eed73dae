#pragma once
// A headless grid as a Qt table model: the rows of its record set in its columns, each cell as
// the grid's cellAppearance() gives it (the field's display text in the Brazilian formats,
// alignment, colours, the status picture). Qt's own cell editors are never opened: the keys
// typed into a cell go to the headless grid's cell editor (through the binder), and the cell
// shows that editor's text while it is open. setData, for a program that sets a cell, goes
// through the form's editCell entry point; the model never writes a field itself.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <functional>

#include "toolkit/ui/ui.hpp"

namespace desktop {

// Role of the picture name of a cell (a QString; empty when none).
inline constexpr int kPictureRole = Qt::UserRole + 1;
// Role telling that the cell's text is hidden under its picture (bool).
inline constexpr int kHideTextRole = Qt::UserRole + 2;
// Role telling that the cell shows the grid's open cell editor (bool): the text typed so far.
inline constexpr int kEditingRole = Qt::UserRole + 3;
// Role telling that the cell carries its column's "..." button (bool): the current row's cell
// of a column whose button style is Ellipsis. A click on it is the grid's edit-button click.
inline constexpr int kButtonRole = Qt::UserRole + 4;

class GridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  GridModel(toolkit::Form& form, toolkit::DBGrid& grid, QObject* parent = nullptr);

  toolkit::DBGrid& grid() const { return grid_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The grid's rows or columns changed.
  void reload();
  // The cells' look or the cell editor changed; rows and columns are the same.
  void refresh();
  // Whether the cell shows the open cell editor.
  bool editing(const QModelIndex& index) const;
  // Column of the model for a grid column index, and back (hidden columns are left out).
  int modelColumn(int gridColumn) const;
  int gridColumn(int modelColumn) const;

  // Runs after a cell edit went to the form.
  std::function<void(toolkit::Outcome)> afterEdit;

 private:
  toolkit::Form& form_;
  toolkit::DBGrid& grid_;
  std::vector<int> columns_;  // grid column of each model column
};

// Paints the status pictures (coloured lights on the cell's left), the open cell editor
// (a framed white cell with the typed text and a caret) and the "..." button of a cell, and
// leaves the rest to Qt.
class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  void paintWithButton(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const;
  void paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const;
};

// Where a cell's "..." button sits: a square at its right edge.
QRect ellipsisRect(const QRect& cell);

// The colour of a status picture name ("status-amarelo", ...).
QColor pictureColor(const std::string& picture);
// What the colour of a status picture says of its account, for the operator ("" when none).
QString pictureMeaning(const std::string& picture);

}  // namespace desktop
