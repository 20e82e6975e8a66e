#pragma once
// Printing a PDF of the book: the document's own pages, not the browser's viewer around them.
#include <QByteArray>
#include <QString>

class QPrinter;

namespace quillary::viewer {

// How a PDF reaches the printer.
enum class PdfPrintWay {
    Chosen, // the document's own bytes for a PDF file of every page, drawn pages otherwise
    Drawn,  // always drawn, page by page
};

// Prints the PDF document `pdf` on `printer`, which the print dialog has set up: the pages of its
// range (every page when it names none), each scaled to fit the printable area with its
// proportions kept, drawn at up to 300 dots per inch. A printer that writes a PDF file of every
// page gets the document itself, text and all. Returns false, with `error` saying why, when the
// document cannot be read or the printer refuses; nothing is printed then.
bool printPdfDocument(const QByteArray& pdf, QPrinter& printer, QString* error, PdfPrintWay way = PdfPrintWay::Chosen);

} // namespace quillary::viewer
