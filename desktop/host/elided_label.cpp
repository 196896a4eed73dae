/*
 * Shortens a label's text only while painting, so text() stays whole for the width test and the
 * tooltip.
 */
#include "desktop/host/elided_label.hpp"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace desktop {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent), least_(40) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Caps the minimum width at least_: a text 300 pixels wide still lets the label shrink to 40,
// while one of 25 keeps 25.
QSize ElidedLabel::minimumSizeHint() const {
  QSize s = QLabel::minimumSizeHint();
  return {std::min(s.width(), least_), s.height()};
}

QSize ElidedLabel::sizeHint() const {
  return QLabel::sizeHint();
}

// Measured against the current width, so the answer changes with each resize.
bool ElidedLabel::elided() const {
  return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
  style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* e) {
  // The tooltip is the whole text whenever it shows shortened.
  if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && elided()) {
    // The cast relies on the ToolTip type checked above. A tooltip set explicitly goes to QLabel
    // instead.
    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(e);
}

}  // namespace desktop
