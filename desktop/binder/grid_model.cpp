/*
 * Presents a toolkit grid to Qt's item views as a table model and paints its cells. The model
 * keeps only the list of visible grid columns; rows, texts, colours and the cell under edit are
 * read from the grid each time the view asks. Edits go the other way, through the form's
 * `editCell`. The delegate learns what to draw from the model's extra roles: an open editor, a
 * picture light, an ellipsis button or plain text. Since little is cached, a change in the grid
 * shows only once `refresh` or `reload` has announced it.
 */
#include "desktop/binder/grid_model.hpp"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "desktop/binder/binder.hpp"

namespace desktop {

namespace {

// `Left` leaves the switch, so the last return serves it and any value outside the enum. Text is
// centred vertically in each case.
Qt::Alignment qtAlign(toolkit::Alignment a) {
  switch (a) {
    case toolkit::Alignment::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case toolkit::Alignment::Center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case toolkit::Alignment::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// False for a column without a field, so callers can pass `field()` unchecked.
bool numeric(const toolkit::Field* f) {
  return f && (f->type() == wire::Type::Number || f->type() == wire::Type::Integer);
}

}  // namespace

// The first colour word found anywhere in the picture's name decides. A name with none of them
// gives an empty string, hence no tip. `pictureColor` tests the same words in the same order, and
// the two must stay in step or a light and its tip would disagree.
QString pictureMeaning(const std::string& picture) {
  if (picture.find("amarelo") != std::string::npos)
    return QStringLiteral("Amarelo: em aberto, vence na data de processamento ou depois");
  if (picture.find("vermelho") != std::string::npos)
    return QStringLiteral("Vermelho: em aberto e vencida na data de processamento");
  if (picture.find("cinza") != std::string::npos) return QStringLiteral("Cinza: baixada");
  return {};
}

QColor pictureColor(const std::string& picture) {
  if (picture.find("amarelo") != std::string::npos) return QColor(230, 190, 0);
  if (picture.find("vermelho") != std::string::npos) return QColor(210, 30, 30);
  if (picture.find("cinza") != std::string::npos) return QColor(150, 150, 150);
  // A picture of no known colour still gets a dark grey light, though it has no tip.
  return QColor(80, 80, 80);
}

GridModel::GridModel(toolkit::Form& form, toolkit::DBGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), form_(form), grid_(grid) {
  reload();
}

// Needed whenever columns are shown, hidden or reordered, or the number of rows changes: `refresh`
// announces new contents only, not a new shape. The reset makes views drop their indexes, which
// may point at columns that have moved.
void GridModel::reload() {
  beginResetModel();
  columns_.clear();
  // With grid columns 0 to 3 and column 1 hidden, `columns_` is {0, 2, 3}: model column 1 is grid
  // column 2, and `modelColumn(1)` is -1.
  for (int i = 0; i < grid_.columnCount(); ++i)
    if (grid_.column(i).visible()) columns_.push_back(i);
  endResetModel();
}

void GridModel::refresh() {
  // An empty table has no corner cells to make valid indexes of.
  if (rowCount() == 0 || columnCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  // The vertical header holds the current row's marker, which moves without any cell changing.
  emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// `selectedIndex` counts grid columns, hidden ones included, so the model column is translated
// before the comparison.
bool GridModel::editing(const QModelIndex& index) const {
  return grid_.editorMode() && index.isValid() && index.row() == grid_.row() &&
         gridColumn(index.column()) == grid_.selectedIndex();
}

int GridModel::modelColumn(int gridColumn) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == gridColumn) return static_cast<int>(i);
  return -1;
}

int GridModel::gridColumn(int modelColumn) const {
  if (modelColumn < 0 || modelColumn >= static_cast<int>(columns_.size())) return -1;
  return columns_[static_cast<std::size_t>(modelColumn)];
}

int GridModel::rowCount(const QModelIndex& parent) const {
  // A table is flat: cells have no children, and Qt asks for them with a valid parent.
  if (parent.isValid()) return 0;
  return grid_.rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  // The row count is read live, so an index taken earlier may lie past the end by now.
  if (!index.isValid() || index.row() >= grid_.rowCount()) return {};
  int col = gridColumn(index.column());
  if (col < 0) return {};
  // Sorts out the roles before the cell's appearance is computed, as views ask for many roles per
  // cell. A new role that depends on the appearance must be listed here as well as in the second
  // switch, or it ends in the default.
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::TextAlignmentRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case kPictureRole:
    case kHideTextRole:
    case Qt::ToolTipRole:
      break;
    case kEditingRole:
      return editing(index);
    case kButtonRole:
      return index.row() == grid_.row() &&
             grid_.column(col).buttonStyle() == toolkit::ButtonStyle::Ellipsis;
    default:
      return {};
  }
  // While the editor is open its unsaved text stands in for the field's value.
  if (editing(index) && (role == Qt::DisplayRole || role == Qt::EditRole))
    return QString::fromStdString(grid_.editorText());
  toolkit::CellAppearance look =
      const_cast<toolkit::DBGrid&>(grid_).cellAppearance(index.row(), col);
  switch (role) {
    case Qt::DisplayRole:
      if (!look.showText || look.picture) return QString();
      return QString::fromStdString(look.text);
    case Qt::EditRole: {
      // The editor starts from the field's edit text, as the headless cell editor does.
      const toolkit::Column& c = grid_.column(col);
      // The field is consulted for the grid's current row only; other rows start from their
      // displayed text.
      if (toolkit::Field* f = c.field(); f && index.row() == grid_.row())
        return QString::fromStdString(f->text());
      return QString::fromStdString(look.text);
    }
    case Qt::TextAlignmentRole: {
      toolkit::Alignment a = look.alignment;
      // Left counts as "not chosen" for figures, so a numeric column cannot be set left; centre
      // and right are kept.
      if (a == toolkit::Alignment::Left && numeric(grid_.column(col).field()))
        a = toolkit::Alignment::Right;
      return QVariant::fromValue(qtAlign(a));
    }
    case Qt::BackgroundRole: {
      QColor c = qtColor(look.background);
      if (c.isValid()) return c;
      // An empty variant leaves the colour to the view's palette.
      return {};
    }
    case Qt::ForegroundRole: {
      QColor c = qtColor(look.fontColor);
      if (c.isValid()) return c;
      return {};
    }
    case Qt::FontRole:
      if (look.bold) {
        // Only the weight is set; the delegate resolves the rest from the view's own font.
        QFont f;
        f.setBold(true);
        return f;
      }
      return {};
    case kPictureRole:
      return look.picture ? QString::fromStdString(look.picture->picture()) : QString();
    case kHideTextRole:
      return !look.showText || look.picture != nullptr;
    case Qt::ToolTipRole:
      // A status light says what its colour means; a text reads whole, however narrow its
      // column.
      if (look.picture) return pictureMeaning(look.picture->picture());
      if (!look.showText || look.text.empty()) return {};
      return QString::fromStdString(look.text);
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Vertical) {
    if (role == Qt::DisplayRole) return section == grid_.row() ? QStringLiteral("▸") : QString();
    return {};
  }
  int col = gridColumn(section);
  if (col < 0) return {};
  const toolkit::Column& c = grid_.column(col);
  if (role == Qt::DisplayRole) return QString::fromStdString(c.title());
  if (role == Qt::TextAlignmentRole) {
    // The title of a column of figures stands over its figures, on the right.
    toolkit::Alignment a = c.titleAlignment();
    // Figures whose column is centred keep a left title, since their cells are not moved to the
    // right either.
    if (a == toolkit::Alignment::Left &&
        (c.alignment() == toolkit::Alignment::Right ||
         (c.alignment() == toolkit::Alignment::Left && numeric(c.field()))))
      a = toolkit::Alignment::Right;
    return QVariant::fromValue(qtAlign(a));
  }
  if (role == Qt::ToolTipRole) return QString::fromStdString(c.title());
  return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  int col = gridColumn(index.column());
  if (col < 0) return f;
  const toolkit::Column& c = grid_.column(col);
  toolkit::Field* field = c.field();
  // Grid, column and field must all allow editing, and a column without a field has nothing to
  // write to.
  if (grid_.option(toolkit::GridOption::Editing) && !grid_.readOnly() && !c.readOnly() && field &&
      !field->readOnly())
    f |= Qt::ItemIsEditable;
  return f;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  int col = gridColumn(index.column());
  if (col < 0) return false;
  toolkit::Outcome o = form_.editCell(grid_, index.row(), col, value.toString().toStdString());
  // Called for every outcome, not just success, so the listener also hears of edits that did not
  // go through.
  if (afterEdit) afterEdit(o);
  return o == toolkit::Outcome::Done;
}

QRect ellipsisRect(const QRect& cell) {
  // `right()` is the last pixel inside the cell, hence the +1. A cell 100 wide and 20 high
  // starting at 0 gives a button over pixels 82 to 99, and the text keeps 0 to 81.
  const int side = std::min(18, cell.height());
  return QRect(cell.right() - side + 1, cell.top(), side, cell.height());
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  paintWithButton(painter, option, index);
  // The current cell of the grid with the focus is framed, so that the focus shows.
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    painter->save();
    painter->setPen(QPen(option.palette.highlight().color().darker(170), 1));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so it is
    // shrunk to stay within the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

void GridDelegate::paintWithButton(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  if (!index.data(kButtonRole).toBool()) {
    paintCell(painter, option, index);
    return;
  }
  // The cell narrowed by the button, then the button itself.
  const QRect button = ellipsisRect(option.rect);
  QStyleOptionViewItem narrowed = option;
  narrowed.rect.setRight(button.left() - 1);
  paintCell(painter, narrowed, index);
  QStyleOptionButton b;
  b.rect = button;
  b.text = QStringLiteral("…");
  b.state = QStyle::State_Enabled | QStyle::State_Raised;
  const QWidget* w = option.widget;
  (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, painter, w);
}

void GridDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  if (index.data(kEditingRole).toBool()) {
    // The open cell editor: what was typed so far, from the left, with the caret after it.
    painter->save();
    QRect r = option.rect.adjusted(0, 0, -1, -1);
    painter->fillRect(r, option.palette.base());
    painter->setPen(option.palette.highlight().color());
    painter->drawRect(r);
    QString text = index.data(Qt::DisplayRole).toString();
    // For a cell 100 wide, `r` is 99 and `inner` 92, so the text may take 90. The caret, one pixel
    // after it, then falls on the last pixel of `inner`.
    QRect inner = r.adjusted(4, 1, -3, -1);
    QFontMetrics fm(option.font);
    // A text wider than the cell shows its end, where the typing goes on.
    QString shown = text;
    while (!shown.isEmpty() && fm.horizontalAdvance(shown) > inner.width() - 2) shown.remove(0, 1);
    painter->setFont(option.font);
    painter->setPen(option.palette.text().color());
    painter->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
    int x = inner.left() + fm.horizontalAdvance(shown) + 1;
    painter->drawLine(x, inner.top() + 2, x, inner.bottom() - 2);
    painter->restore();
    return;
  }
  QString picture = index.data(kPictureRole).toString();
  if (picture.isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell is cleared with the grid's brush and the light drawn 4 pixels from its left edge.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text.clear();
  // The base class fills the option again from the index it is given; an invalid one has no data,
  // so the cleared text stays cleared.
  QStyledItemDelegate::paint(painter, opt, QModelIndex());
  painter->save();
  painter->fillRect(option.rect, index.data(Qt::BackgroundRole).isValid()
                                     ? index.data(Qt::BackgroundRole).value<QColor>()
                                     : option.palette.base().color());
  painter->setRenderHint(QPainter::Antialiasing, true);
  // The light is at most 13 across and shrinks in low rows, centred in a 17-pixel slot. A row 20
  // high gives 13, drawn 6 from the left and 3 from the top; a row 14 high gives 10, at 7 and 2.
  int d = std::min(13, option.rect.height() - 4);
  QRect light(option.rect.left() + 4 + (17 - d) / 2,
              option.rect.top() + (option.rect.height() - d) / 2, d, d);
  QColor c = pictureColor(picture.toStdString());
  painter->setPen(c.darker(150));
  painter->setBrush(c);
  painter->drawEllipse(light);
  painter->restore();
}

}  // namespace desktop
