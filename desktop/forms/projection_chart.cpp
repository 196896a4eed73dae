/*
 * Draws a payment projection as a stacked bar chart and lays the same figures out as rows of text.
 * The functions that draw or format read nothing but the projection passed in, so chart, table and
 * overdue line agree when they get the same one. The picture is made from the same chart that a
 * window would show, rendered through a private scene.
 */
#include "desktop/forms/projection_chart.hpp"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>

#include "Cli_pag16000/summary/summary.hpp"
#include "toolkit/data/format.hpp"

namespace desktop {
namespace {

QString money(double v) {
  return QString::fromStdString(toolkit::formatNumber(v, "#,##0.00"));
}

}  // namespace

pag16000::Projecao listProjection(const pag16000::TfrmEmprestimo& form) {
  return pag16000::ProjecaoPagamentos(form, pag16000::DataQuitacaoPadrao());
}

QChart* projectionChart(const pag16000::Projecao& projection) {
  auto* principal = new QBarSet("Principal");
  auto* interest = new QBarSet("Juros");
  principal->setColor(QColor(0x2f, 0x6d, 0xb5));
  interest->setColor(QColor(0xe0, 0x8a, 0x1e));
  QStringList months;
  double top = 0;
  // Both sets and the labels grow by one entry per month, so a position means the same month in
  // all three. The label cut takes characters 0 to 2 and those from 5 on: a label under five
  // characters makes substr throw.
  for (const auto& m : projection.meses) {
    *principal << m.principal;
    *interest << m.juros;
    // "12/26": the whole "12/2026" does not fit under a bar.
    months << QString::fromStdString(m.rotulo.substr(0, 3) + m.rotulo.substr(5));
    top = std::max(top, m.principal + m.juros);
  }
  auto* series = new QStackedBarSeries;
  series->append(principal);
  series->append(interest);
  auto* chart = new QChart;
  chart->addSeries(series);
  chart->setTitle("Vencimentos por mês (contratos da lista)");
  // The picture is rendered right after the chart is built, so the bars must have their full
  // height from the start.
  chart->setAnimationOptions(QChart::NoAnimation);
  // The amounts on the axis as the operator writes them: "150.000", not "150000".
  chart->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  chart->setLocalizeNumbers(true);
  auto* x = new QBarCategoryAxis;
  x->append(months);
  x->setLabelsAngle(-90);
  auto* y = new QValueAxis;
  // The bars are stacked, so the highest one is principal plus interest: 800 and 200 give 1000,
  // and the axis goes to 1050 before the rounding to nice numbers. With no months, or only zeros,
  // 0 to 1 keeps the range from being empty.
  y->setRange(0, top > 0 ? top * 1.05 : 1);
  y->applyNiceNumbers();
  y->setLabelFormat("%.0f");
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // The series can be attached only to axes the chart already has, so this follows addAxis.
  series->attachAxis(x);
  series->attachAxis(y);
  chart->legend()->setAlignment(Qt::AlignTop);
  return chart;
}

QImage projectionChartImage(const pag16000::Projecao& projection, const QSize& size, qreal scale) {
  // A scene of its own, never shown: the chart laid out at once at the picture's size.
  QGraphicsScene scene;
  QChart* chart = projectionChart(projection);
  // The scene takes ownership of the chart and deletes it on return.
  scene.addItem(chart);
  chart->setGeometry(QRectF(QPointF(0, 0), size));
  // No event loop runs here to carry out a pending layout, so it is forced before rendering.
  if (chart->layout()) chart->layout()->activate();
  scene.setSceneRect(chart->geometry());
  QImage image(size * scale, QImage::Format_RGB32);
  // Lets the painter work in units of `size` while the image holds more pixels: 600 x 300 at scale
  // 2 is 1200 x 600 pixels, still drawn as 600 x 300.
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  scene.render(&painter, QRectF(QPointF(0, 0), size), scene.sceneRect());
  return image;
}

QStringList projectionTitles() {
  return {"Mês", "Contas", "Principal", "Juros", "Total"};
}

QList<QStringList> projectionTable(const pag16000::Projecao& p) {
  QList<QStringList> rows;
  for (const auto& m : p.meses)
    rows << QStringList{QString::fromStdString(m.rotulo), QString::number(m.contas.size()),
                        money(m.principal), money(m.juros), money(m.principal + m.juros)};
  // The totals are the projection's own fields, not a sum of the rows above.
  rows << QStringList{"Total", QString::number(p.contas), money(p.principal), money(p.juros),
                      money(p.principal + p.juros)};
  return rows;
}

QString projectionOverdue(const pag16000::Projecao& p) {
  if (p.vencidas == 0) return "Nenhuma conta em atraso.";
  return QString("Em atraso (fora da projeção): %1 %2, %3")
      .arg(p.vencidas)
      .arg(p.vencidas == 1 ? "conta" : "contas")
      .arg(money(p.valorVencidas));
}

}  // namespace desktop
