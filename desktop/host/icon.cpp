/*
 * Paints the program's icon with QPainter at seven pixel sizes and hands out one shared QIcon.
 * Every measure is a fraction of the side, so the same drawing code serves each size.
 */
#include "desktop/host/icon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace desktop {

namespace {

QPixmap drawIcon(int size) {
  QPixmap p(size, size);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing, true);
  const qreal s = size;
  // The ground: a rounded square in the navy of the accounts.
  QPainterPath ground;
  ground.addRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.18, s * 0.18);
  g.fillPath(ground, QColor(31, 78, 121));
  // The ledger: a white sheet with its lines.
  const QRectF sheet(s * 0.16, s * 0.14, s * 0.50, s * 0.64);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(250, 250, 250));
  g.drawRoundedRect(sheet, s * 0.04, s * 0.04);
  // The pen scales with the side but never falls below one pixel: at 16 it would be 0.72 and
  // becomes 1, at 256 it is 11.52.
  g.setPen(QPen(QColor(31, 78, 121), std::max(1.0, s * 0.045)));
  for (int i = 0; i < 4; ++i) {
    const qreal y = sheet.top() + sheet.height() * (0.2 + 0.2 * i);
    g.drawLine(QPointF(sheet.left() + s * 0.07, y), QPointF(sheet.right() - s * 0.07, y));
  }
  // The coin over the sheet's corner.
  const QRectF coin(s * 0.46, s * 0.46, s * 0.42, s * 0.42);
  g.setPen(QPen(QColor(150, 105, 10), std::max(1.0, s * 0.04)));
  g.setBrush(QColor(240, 185, 40));
  g.drawEllipse(coin);
  g.setPen(QPen(QColor(150, 105, 10), std::max(1.0, s * 0.035)));
  g.setBrush(Qt::NoBrush);
  g.drawEllipse(coin.adjusted(s * 0.07, s * 0.07, -s * 0.07, -s * 0.07));
  return p;
}

}  // namespace

QIcon programIcon() {
  // Built on the first call and kept for later ones. A QPixmap needs the GUI application object,
  // so that must exist before the first call.
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) i.addPixmap(drawIcon(size));
    return i;
  }();
  return icon;
}

}  // namespace desktop
