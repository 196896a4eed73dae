/*
 * Builds printable documents as HTML and paints them page by page on a paged device. The statement
 * and list builders fill a title, a footer, the HTML and the images it refers to, and can append a
 * payoff breakdown or a payments projection. One paint routine serves both the PDF file and the
 * print preview, so they share pagination and footer. Building and painting are separate: a
 * document can be painted many times without reading the contract data again.
 */
#include "desktop/forms/print_documents.hpp"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

#include "Cli_pag16000/summary/summary.hpp"
#include "desktop/forms/projection_chart.hpp"

namespace desktop {
namespace {

// Values from the data pass through here before joining the markup, so a name like "A & B <C>"
// prints as written instead of being parsed as tags.
QString esc(const std::string& s) {
  return QString::fromStdString(s).toHtmlEscaped();
}

// Shared by both documents: body text, the header grid, the table with titles that repeat, the
// numbers right-aligned with room inside their cells, the totals row set apart.
const char* const kStyle =
    "<style>"
    "body{font-family:'DejaVu Sans',sans-serif;font-size:9pt}"
    "h1{font-size:14pt;margin-bottom:2pt}"
    "p.sub{font-size:8pt;color:#444;margin-top:0}"
    "table.cab td{padding:1pt 10pt 1pt 0}"
    "td.rot{font-weight:bold;color:#333}"
    "table.grade{border-collapse:collapse}"
    "table.grade th{background-color:#e0e0e0;font-weight:bold;border:1px solid #888}"
    "table.grade td{border:1px solid #bbb}"
    "tr.total td{background-color:#f0f0f0;font-weight:bold;border-top:2px solid #333}"
    "</style>";

// The time is taken when the document is built, so repainting a preview keeps the same time on the
// footer. An empty name drops the " por " part.
QString footerOf(const std::string& who) {
  return "Emitido em " + QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm") +
         (who.empty() ? QString() : " por " + QString::fromStdString(who));
}

// The three texts go in one arg() call, which substitutes them in a single pass; with chained
// calls a "%1" inside a cell's own text would be replaced too.
QString cell(const std::string& text, bool number, const char* tag = "td") {
  return QString("<%1 align='%2'>%3</%1>").arg(tag, number ? "right" : "left", esc(text));
}

// The payoff's breakdown, as the payoff window shows it, after the accounts.
QString payoffHtml(const pag16000::Quitacao& q) {
  QString html =
      "<h2 style='font-size:11pt'>Quitação em " + esc(q.data) + "</h2><p>Taxa: " + esc(q.taxa) +
      "</p><table class='grade' width='100%' cellspacing='0' cellpadding='4'><thead><tr>" +
      cell("Conta", false, "th") + cell("Parcela", false, "th") + cell("Vencimento", false, "th") +
      cell("Valor", true, "th") + cell("Dias", true, "th") + cell("Desconto", true, "th") +
      cell("Valor presente", true, "th") + "</tr></thead>";
  // One lambda writes the detail lines and the total, so their cells stay in the order of the
  // titles above.
  const auto row = [](const pag16000::Quitacao::Linha& l, const char* cls) {
    return QString("<tr class='%1'>").arg(cls) + cell(l.conta, false) + cell(l.parcela, false) +
           cell(l.vencimento, false) + cell(l.valor, true) + cell(l.dias, true) +
           cell(l.desconto, true) + cell(l.presente, true) + "</tr>";
  };
  for (const auto& l : q.linhas) html += row(l, "");
  html += row(q.total, "total");
  html += "</table><p><b>Valor para quitação em " + esc(q.data) + ": " + esc(q.total.presente) +
          "</b></p>";
  return html;
}

// The payments ahead: the chart as a picture, the month table under it with its totals, as the
// projection window shows them.
QString projectionHtml(const pag16000::Projecao& p, QMap<QString, QImage>& images) {
  // 16 by 8 cm on the page: the picture drawn at three times the chart's own pixels, so that
  // its lines and labels stay sharp at a printer's resolution.
  const QSize chart(720, 360);
  // The key must equal the src of the img tag below, since paintDocument registers the picture
  // under it.
  images.insert("projecao-grafico.png", projectionChartImage(p, chart, 3));
  QString html = "<h2 style='font-size:11pt;page-break-before:always'>Projeção de pagamentos</h2>";
  // With no months, front() and back() would be undefined, so the sentence giving the period is
  // left out.
  if (!p.meses.empty())
    html += "<p class='sub'>Contas em aberto dos contratos listados, com vencimento de " +
            esc(p.meses.front().rotulo) + " a " + esc(p.meses.back().rotulo) + ". " +
            projectionOverdue(p).toHtmlEscaped() + "</p>";
  // The size is the 16 by 8 cm at 96 pixels per inch: 16 / 2.54 × 96 is about 605, and half of
  // that 302. It keeps the 2:1 shape of the chart, so nothing is stretched.
  html += "<p align='center'><img src='projecao-grafico.png' width='605' height='302'></p>";
  const QStringList titles = projectionTitles();
  html += "<table class='grade' width='100%' cellspacing='0' cellpadding='3'><thead><tr>";
  for (int c = 0; c < titles.size(); ++c) html += cell(titles[c].toStdString(), c > 0, "th");
  html += "</tr></thead>";
  const QList<QStringList> rows = projectionTable(p);
  for (int r = 0; r < rows.size(); ++r) {
    // The last row of projectionTable gets the totals style, so the totals must stay last there.
    html += r + 1 == rows.size() ? "<tr class='total'>" : "<tr>";
    for (int c = 0; c < rows[r].size(); ++c) html += cell(rows[r][c].toStdString(), c > 0);
    html += "</tr>";
  }
  return html + "</table>";
}

}  // namespace

// `payoff` may be null, and then the statement ends after the accounts. Both arguments are only
// read here; the result holds its own text.
PrintedDocument statementDocument(const pag16000::Extrato& e, const pag16000::Quitacao* payoff) {
  PrintedDocument d;
  d.title = "Extrato de Empréstimo/Leasing";
  d.footer = footerOf(e.operador);
  QString html = "<html><head><meta charset='utf-8'>" + QString(kStyle) + "</head><body><h1>" +
                 d.title + "</h1>";
  // The header in two columns of label and value, so that it takes half the height.
  html += "<table class='cab' width='100%' cellspacing='0' cellpadding='2'>";
  // Rounded up, so an odd count leaves the gap at the bottom right: five entries give half = 3 and
  // the rows (0,3), (1,4) and (2, empty). The entries read down the left column first.
  const std::size_t half = (e.cabecalho.size() + 1) / 2;
  for (std::size_t i = 0; i < half; ++i) {
    html += "<tr>";
    for (std::size_t j : {i, i + half}) {
      if (j < e.cabecalho.size())
        html += "<td class='rot'>" + esc(e.cabecalho[j].label) + "</td><td>" +
                esc(e.cabecalho[j].value) + "</td>";
      else
        html += "<td></td><td></td>";
    }
    html += "</tr>";
  }
  html += "</table><br>";
  html += "<table class='grade' width='100%' cellspacing='0' cellpadding='4'><thead><tr>" +
          cell("Conta", false, "th") + cell("Parcela", false, "th") +
          cell("Vencimento", false, "th") + cell("Valor", true, "th") + cell("Juros", true, "th") +
          cell("Valor Boleto", true, "th") + cell("Situação", false, "th") + "</tr></thead>";
  for (const auto& c : e.contas)
    html += "<tr>" + cell(c.conta, false) + cell(c.parcela, false) + cell(c.vencimento, false) +
            cell(c.valor, true) + cell(c.juros, true) + cell(c.liquido, true) +
            cell(c.situacao, false) + "</tr>";
  const auto& t = e.total;
  // The total has no due date, but its empty cell must stay, or the amounts would slide one column
  // to the left.
  html += "<tr class='total'>" + cell(t.conta, false) + cell(t.parcela, false) + cell("", false) +
          cell(t.valor, true) + cell(t.juros, true) + cell(t.liquido, true) +
          cell(t.situacao, false) + "</tr></table>";
  if (payoff) html += payoffHtml(*payoff);
  html += "</body></html>";
  d.html = html;
  return d;
}

PrintedDocument listDocument(const pag16000::Listagem& l, const QString& criteria,
                             const pag16000::Projecao* projection) {
  PrintedDocument d;
  d.title = "Listagem de Empréstimos/Leasing";
  d.footer = footerOf(l.operador);
  QString html = "<html><head><meta charset='utf-8'>" + QString(kStyle) + "</head><body><h1>" +
                 d.title + "</h1><p class='sub'>Empresa " + esc(l.empresa) +
                 (criteria.isEmpty() ? QString() : " · " + criteria.toHtmlEscaped()) + "</p>";
  html += "<table class='grade' width='100%' cellspacing='0' cellpadding='3'><thead><tr>";
  for (const auto& c : l.colunas) html += cell(c.titulo, c.numero, "th");
  html += "</tr></thead>";
  for (const auto& row : l.linhas) {
    html += "<tr>";
    // Bounded by both sizes, so a row longer than the column list is cut and a shorter one ends
    // early.
    for (std::size_t i = 0; i < row.size() && i < l.colunas.size(); ++i)
      html += cell(row[i], l.colunas[i].numero);
    html += "</tr>";
  }
  // The totals are one text across the whole table. The minimum of 1 keeps the colspan valid for a
  // list without columns.
  html += "<tr class='total'><td colspan='" +
          QString::number(std::max<std::size_t>(1, l.colunas.size())) + "'>" + esc(l.totais) +
          "</td></tr></table>";
  // The projection adds its chart to this document's images, so its HTML and d.images must travel
  // together.
  if (projection) html += projectionHtml(*projection, d.images);
  d.html = html + "</body></html>";
  return d;
}

int paintDocument(const PrintedDocument& doc, QPagedPaintDevice& device) {
  QTextDocument text;
  // The device is set before the content, so that text is measured at its resolution and not at
  // the screen's.
  text.documentLayout()->setPaintDevice(&device);
  // The pictures are registered before setHtml, so that the layout finds them under the names used
  // in the HTML.
  for (auto it = doc.images.cbegin(); it != doc.images.cend(); ++it)
    text.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
  text.setHtml(doc.html);
  QPainter painter(&device);
  const qreal width = device.width(), height = device.height();
  // A footer of two lines of 8 pt under a rule, whatever the device's resolution.
  QFont small("DejaVu Sans");
  small.setPointSizeF(8);
  painter.setFont(small);
  const qreal line = painter.fontMetrics().height();
  // Half a line down to the rule, half a line more to the text and 1.5 lines for the text add up
  // to 2.5, so the footer ends exactly at the bottom of the page.
  const qreal footer = 2.5 * line;
  const qreal body = height - footer;
  text.setPageSize(QSizeF(width, body));
  // Valid only once the page size is set, and needed before the loop because each footer prints
  // the total.
  const int pages = text.pageCount();
  for (int page = 0; page < pages; ++page) {
    // The device starts with its first page open; asking for one there would leave a blank sheet
    // in front.
    if (page > 0) device.newPage();
    painter.save();
    const QRectF clip(0, page * body, width, body);
    // The document is one tall strip: with a body of 3000 units, page index 2 covers 6000 to 9000
    // and is moved up by 6000. The clip is set after the move, in strip coordinates, and keeps
    // neighbouring pages out of the footer.
    painter.translate(0, -page * body);
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    // Otherwise the text would take the application's palette, which is light under a dark theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    text.documentLayout()->draw(&painter, context);
    // Drops the shift and the clip; the footer is placed in page coordinates, below the clipped
    // area.
    painter.restore();
    painter.setFont(small);
    painter.setPen(QPen(Qt::gray, 0));
    painter.drawLine(QPointF(0, body + line * 0.5), QPointF(width, body + line * 0.5));
    painter.setPen(Qt::black);
    const QRectF foot(0, body + line, width, line * 1.5);
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, doc.footer);
    painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                     QString("página %1 de %2").arg(page + 1).arg(pages));
  }
  return pages;
}

bool writeDocumentPdf(const PrintedDocument& doc, const QString& path, QString* error) {
  {
    // QPdfWriter says nothing when it cannot open its file: find out first.
    QFile probe(path);
    // The probe creates or empties the file and closes at the end of its block, before the PDF
    // writer opens the same path.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      if (error) *error = probe.errorString();
      return false;
    }
  }
  QPdfWriter writer(path);
  // Page layout and resolution come before painting, because paintDocument takes its page size in
  // device units from them.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter));
  writer.setResolution(300);
  writer.setTitle(doc.title);
  writer.setCreator("pag16000");
  paintDocument(doc, writer);
  return true;
}

void previewDocument(const PrintedDocument& doc, QPrinter& printer, QWidget* parent) {
  printer.setDocName(doc.title);
  QPrintPreviewDialog preview(&printer, parent);
  preview.setObjectName("aux_previewImpressao");
  preview.setWindowTitle("Visualizar impressão - " + doc.title);
  // The dialog asks for the pages again when the page setup changes, and each time the whole
  // document is laid out afresh for that printer. Capturing `doc` by reference works because
  // exec() returns before the caller's document can go away.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&doc](QPrinter* p) { paintDocument(doc, *p); });
  preview.exec();
}

}  // namespace desktop
