#pragma once
// The payments ahead of the listed contracts ("Projeção de pagamentos") as the operator sees
// them, made once for the window and for the list's printout: the projection itself, its
// stacked bar chart (principal and interest per month) and its month table with the totals.

#include <QList>
#include <QString>
#include <QStringList>

class QChart;
class QImage;
class QSize;

namespace pag16000 {
class TfrmEmprestimo;
struct Projecao;
}  // namespace pag16000

namespace desktop {

// The open accounts of the list's contracts from the processing date on, 24 months.
pag16000::Projecao listProjection(const pag16000::TfrmEmprestimo& form);

// The chart, owned by the caller (a QChartView takes it over).
QChart* projectionChart(const pag16000::Projecao& projection);
// The chart drawn on a white picture of `size` pixels, at `scale` times its resolution.
QImage projectionChartImage(const pag16000::Projecao& projection, const QSize& size,
                            qreal scale = 1);

// The month table: "Mês", "Contas", "Principal", "Juros", "Total"; a row per month, then the
// totals ("Total").
QStringList projectionTitles();
QList<QStringList> projectionTable(const pag16000::Projecao& projection);
// "Em atraso (fora da projeção): 2 contas, 1.234,56", or "Nenhuma conta em atraso."
QString projectionOverdue(const pag16000::Projecao& projection);

}  // namespace desktop
