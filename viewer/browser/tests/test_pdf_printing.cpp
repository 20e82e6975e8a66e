// Printing a PDF that cannot be printed: the reader is told why, and nothing is written.
#include "viewer/browser/pdf_printing.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace quillary::viewer;

// The `way` column is stored and fetched by its meta-type. The macro specialises a Qt template, so
// it has to stand outside every namespace and name the enum in full.
Q_DECLARE_METATYPE(quillary::viewer::PdfPrintWay)

namespace {

// A real two-page document.
QByteArray twoPages() {
    QByteArray document;
    QBuffer out(&document);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawText(40, 60, QStringLiteral("First page"));
    writer.newPage();
    painter.drawText(40, 60, QStringLiteral("Second page"));
    // Ending the painter makes the writer finish the PDF, so `document` is whole before it is
    // returned and not only once the locals are destroyed.
    painter.end();
    return document;
}

} // namespace

class TestPdfPrinting : public QObject {
    Q_OBJECT

private slots:
    void failureSaysWhyAndWritesNothing_data();
    void failureSaysWhyAndWritesNothing();

private:
    // One folder serves all the rows, so a file left behind by one row would also fail the
    // empty-folder check of the rows after it.
    QTemporaryDir m_dir;
};

void TestPdfPrinting::failureSaysWhyAndWritesNothing_data() {
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<QString>("output"); // inside the test's folder
    QTest::addColumn<PdfPrintWay>("way");
    QTest::addColumn<QString>("reason"); // what the message starts with; %1 is the output's path

    const QByteArray document = twoPages();
    const QString cannotRead = QStringLiteral("The PDF document cannot be read.");
    QTest::newRow("not a PDF") << QByteArray("%PDF- in name only") << QStringLiteral("out.pdf") << PdfPrintWay::Chosen
                               << cannotRead;
    // The only unreadable row that asks for drawn pages: the same message is expected whichever
    // way is chosen.
    QTest::newRow("no bytes at all") << QByteArray() << QStringLiteral("out.pdf") << PdfPrintWay::Drawn << cannotRead;
    // The cut takes away the end of the file, where a PDF keeps the trailer that leads a reader to
    // its objects.
    QTest::newRow("half a document") << document.first(document.size() / 2) << QStringLiteral("out.pdf")
                                     << PdfPrintWay::Chosen << cannotRead;
    // The document itself would be copied to a file whose folder is missing.
    QTest::newRow("copied into a missing folder")
        << document << QStringLiteral("missing/out.pdf") << PdfPrintWay::Chosen << QStringLiteral("Cannot write %1: ");
    // Drawn pages need the printer, which cannot open its file.
    QTest::newRow("drawn into a missing folder") << document << QStringLiteral("missing/out.pdf") << PdfPrintWay::Drawn
                                                 << QStringLiteral("The printer cannot be used.");
}

void TestPdfPrinting::failureSaysWhyAndWritesNothing() {
    QFETCH(QByteArray, pdf);
    QFETCH(QString, output);
    QFETCH(PdfPrintWay, way);
    QFETCH(QString, reason);
    QVERIFY(m_dir.isValid());
    // For "missing/out.pdf" this names a folder that is not created here, which is what makes the
    // last two rows fail.
    const QString path = QDir(m_dir.path()).filePath(output);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);

    const auto printed = printPdfDocument(pdf, printer, way);
    // A failed check returns at once, so error() below is read only when there is an error.
    QVERIFY(!printed);
    // Only a reason with a place marker goes through arg(), which warns when it finds none:
    // "Cannot write %1: " gets the full output path, the others stay as they are.
    const QString expected = reason.contains(QLatin1String("%1")) ? reason.arg(path) : reason;
    QVERIFY2(printed.error().startsWith(expected), qPrintable(printed.error()));
    // A prefix ending in ": " promises a cause after it, so a message that stops there fails
    // although startsWith() accepted it.
    if (expected.endsWith(QLatin1String(": ")))
        QVERIFY2(printed.error().size() > expected.size(), "the message names no cause");
    QVERIFY(!QFile::exists(path));
    // Also catches a file left directly in the folder under another name, which the check of
    // `path` would miss.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(TestPdfPrinting)
#include "test_pdf_printing.moc"
