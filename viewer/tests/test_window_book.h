#pragma once
// Small eBooks for the window's tests: a fake viewer stub followed by a real container.
#include "viewer/server/tests/test_book.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace windowtest {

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
    };
}

} // namespace windowtest
