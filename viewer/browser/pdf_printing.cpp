/*
 * Prints a PDF in one of two ways: its bytes are saved unchanged when the printer writes a PDF
 * file of the whole document in one copy, otherwise each page is drawn to an image and painted on
 * the printer. The document is loaded and the page range settled first, because that choice
 * depends on both. A failure returns false and puts its reason in the optional error string.
 */
#include "viewer/browser/pdf_printing.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace quillary::viewer {

namespace {

// Enough for print to look sharp, and an A4 page stays under 40 MB while it is drawn.
constexpr double kMaxDrawnDpi = 300.0;

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

bool printPdfDocument(const QByteArray& pdf, QPrinter& printer, QString* error, PdfPrintWay way) {
    // Declared before the document so that it is destroyed after it: the document reads from this
    // device.
    QBuffer source;
    source.setData(pdf);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return fail(error, QStringLiteral("The PDF document cannot be read."));
    const int pages = document.pageCount();

    int first = 1;
    int last = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // In a document of 10 pages, a range of 8 to 20 becomes 8 to 10; a last page of 0 means
        // the end.
        first = std::clamp(printer.fromPage(), 1, pages);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, first, pages);
    }
    const bool wholeDocument = first == 1 && last == pages;

    // The saved bytes hold every page exactly once, so a part of the document or several copies
    // must be drawn.
    if (way == PdfPrintWay::Chosen && printer.outputFormat() == QPrinter::PdfFormat &&
        !printer.outputFileName().isEmpty() && wholeDocument && printer.copyCount() == 1) {
        // The target is replaced only by commit(), so a failed write leaves an existing file as it
        // was.
        QSaveFile out(printer.outputFileName());
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
            return fail(error, QStringLiteral("Cannot write %1: %2").arg(printer.outputFileName(), out.errorString()));
        return true;
    }

    QPainter painter;
    if (!painter.begin(&printer))
        return fail(error, QStringLiteral("The printer cannot be used."));
    const QRect area = painter.viewport();
    const double dpi = std::max(1, printer.resolution());
    // At 1200 dpi this is 0.25, a sixteenth of the pixels; at 300 dpi or less it is 1.
    const double drawnScale = std::min(1.0, kMaxDrawnDpi / dpi);
    for (int page = first; page <= last; ++page) {
        // begin() has already started the first sheet, so only later pages ask for one.
        if (page > first && !printer.newPage()) {
            painter.end();
            return fail(error, QStringLiteral("The printer stopped after page %1.").arg(page - 1));
        }
        // Pages count from 1 here and from 0 in QPdfDocument.
        const QSizeF points = document.pagePointSize(page - 1);
        if (points.isEmpty())
            continue;
        // The page at the printer's resolution, fitted into the printable area.
        const QSize fitted = (points * dpi / 72.0).toSize().scaled(area.size(), Qt::KeepAspectRatio);
        QRect place(QPoint(), fitted);
        place.moveCenter(area.center());
        // A very narrow page could round to a width of 0, hence at least one pixel each way.
        const QSize drawn = (QSizeF(fitted) * drawnScale).toSize().expandedTo(QSize(1, 1));
        QImage image = document.render(page - 1, drawn);
        if (image.isNull()) {
            painter.end();
            return fail(error, QStringLiteral("Page %1 of the PDF document cannot be drawn.").arg(page));
        }
        painter.fillRect(place, Qt::white); // the page's own background may be transparent
        // Stretches the smaller image back to the full place on the sheet.
        painter.drawImage(place, image);
    }
    painter.end();
    return true;
}

} // namespace quillary::viewer
