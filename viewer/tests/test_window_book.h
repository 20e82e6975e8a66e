#pragma once
// Small eBooks for the window's tests: a fake viewer stub followed by a real container.
#include "server/tests/test_book.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <string>
#include <vector>

namespace windowtest {

// How long a page, a script or a media file may take to load: generous, CI machines are small and shared.
inline constexpr int kLoadTimeout = 30000;

// Runs `script` in `page` and waits for its answer; "<no answer>" when none comes in time.
inline QVariant runScript(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, kLoadTimeout))
        return QStringLiteral("<no answer>");
    return result;
}

using testbook::BookFile;

// Writes a book with a 380000-byte stub that holds no marker to `out`.
inline bool writeBook(const QString& out, const quillary::container::BookSettings& settings,
                      const std::vector<BookFile>& files) {
    return testbook::writeBook(out, QByteArray(380000, 'S'), files, settings);
}

inline QByteArray jpeg(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

inline QByteArray icon(QColor colour) {
    QImage image(QSize(32, 32), QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return bytes;
}

// A WAV file of `milliseconds` of a quiet 440 Hz tone: 8000 samples a second, 8 bits, one channel.
inline QByteArray wav(int milliseconds) {
    const quint32 samples = static_cast<quint32>(milliseconds) * 8;
    QByteArray bytes;
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](quint16 v) {
        bytes.append(static_cast<char>(v & 0xFF));
        bytes.append(static_cast<char>(v >> 8));
    };
    bytes.append("RIFF");
    u32(36 + samples);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);    // PCM
    u16(1);    // one channel
    u32(8000); // samples a second
    u32(8000); // bytes a second
    u16(1);    // bytes a sample
    u16(8);    // bits a sample
    bytes.append("data");
    u32(samples);
    for (quint32 i = 0; i < samples; ++i)
        bytes.append(static_cast<char>(128 + ((i / 9) % 2 == 0 ? 20 : -20)));
    return bytes;
}

// A one-page PDF whose document title is `title`.
inline QByteArray pdf(const QByteArray& title) {
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length 47 >>\nstream\nBT /F1 18 Tf 30 100 Td (A page in a book) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (" + title + ") >>",
    };
    QByteArray bytes = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(bytes.size());
        bytes += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = bytes.size();
    bytes += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        bytes += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    bytes += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
             " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return bytes;
}

// The pages every test book carries.
inline std::vector<BookFile> samplePages() {
    return {
        {"/book/index.html",
         "<html><head><title>Start</title></head><body style='font-family:sans-serif;margin:24px'>"
         "<h1 id='t'>Hello from the book</h1><p>The first page of a little book.</p>"
         "<p><a id='next' href='page2.html'>Next page</a></p>"
         "<a id='pop' href='page2.html' target='_blank' style='position:absolute;left:0;top:200px;"
         "width:300px;height:60px;display:block;background:#dde'>Opens a new window</a></body></html>"},
        {"/book/page2.html", "<html><head><title>Second</title></head><body><h1 id='t'>Second page</h1></body></html>"},
        {"/book/music/a.wav", QByteArray(64, 'w')},
        {"/book/cover.jpg", jpeg(QSize(406, 284), QColor(40, 90, 160))},
        {"/book/logo.jpg", jpeg(QSize(64, 60), QColor(200, 120, 30))},
        {"/book/logo.jpeg", jpeg(QSize(64, 60), QColor(30, 160, 60))},
        {"/book/book.ico", icon(QColor(160, 30, 120))},
        {"/book/letter.doc", QByteArray("not a page: the browser would save it")},
        {"/book/music/tone.wav", wav(4000)},
        {"/book/paper.pdf", pdf("Quillary test paper")},
        // API pages whose names hold a media or document extension before their own.
        {"/book/std/struct.range.html", "<html><body><h1 id='t'>Struct Range</h1></body></html>"},
        {"/book/std/keyword.move.html", "<html><body><h1 id='t'>Keyword move</h1></body></html>"},
        {"/book/std/trait.asfd.html", "<html><body><h1 id='t'>Trait AsFd</h1></body></html>"},
        {"/book/std/fn.raw_eq.html", "<html><body><h1 id='t'>Function raw_eq</h1></body></html>"},
    };
}

} // namespace windowtest
