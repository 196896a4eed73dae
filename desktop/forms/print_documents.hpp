#pragma once
// The two documents an operator hands out, the contract statement and the contract list, each
// rendered once for every output: the same pages go to a printer (through the print preview)
// and to a PDF file. A page holds the document's part that fits, the table's column titles again
// at the top of every page that continues it, and a footer with the issue date and time, the
// operator and "página x de y".

#include <QImage>
#include <QMap>
#include <QString>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace pag16000 {
struct Extrato;
struct Listagem;
struct Projecao;
struct Quitacao;
}  // namespace pag16000

namespace desktop {

struct PrintedDocument {
  QString title;   // the PDF's title, the print job's name
  QString html;    // the body
  QString footer;  // the footer's left part: "Emitido em 19/12/2026 17:42 por DEMO - ..."
  QMap<QString, QImage> images;  // the pictures the body shows, by the name its <img> gives
};

// With a payoff, its breakdown follows the accounts.
PrintedDocument statementDocument(const pag16000::Extrato& statement,
                                  const pag16000::Quitacao* payoff = nullptr);
// With a projection of the payments ahead, its chart and month table follow the list, on a
// page of their own.
PrintedDocument listDocument(const pag16000::Listagem& list, const QString& criteria,
                             const pag16000::Projecao* projection = nullptr);

// Paints the document's pages on the device (a printer or a PDF writer, already set up with its
// page size and margins); the number of pages.
int paintDocument(const PrintedDocument& doc, QPagedPaintDevice& device);
// Writes the document as PDF (A4); false, with the reason, when the file cannot be written.
bool writeDocumentPdf(const PrintedDocument& doc, const QString& path, QString* error = nullptr);
// The print preview of the document on the printer; with no printer installed the printer
// writes PDF, so the preview opens all the same and prints to a file.
void previewDocument(const PrintedDocument& doc, QPrinter& printer, QWidget* parent);

}  // namespace desktop
