#pragma once
// A creator file for tests: program bytes up to byte 650000, then a stand-in viewer stub.
#include "container/constants.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <random>

namespace quillary::testing {

// Random bytes without the '<' that every section marker starts with, so the stub hides no marker.
inline QByteArray fakeStub(qsizetype size = 380002) {
    std::mt19937 random(11);
    QByteArray stub(size, Qt::Uninitialized);
    for (auto& b : stub) {
        b = static_cast<char>(random());
        if (b == '<')
            b = '(';
    }
    return stub;
}

// A stand-in Windows head: a program's signature "MZ" and the stand-in stub's bytes, `size` in all (at
// least 380000 and even, as every head is), without a marker anywhere.
inline QByteArray fakeWindowsHead(qsizetype size = 380000) {
    QByteArray head = fakeStub(size);
    head[0] = 'M';
    head[1] = 'Z';
    return head;
}

// Writes the creator file to `path` and returns its stub, or an empty array when it cannot be written.
inline QByteArray writeFakeCreator(const QString& path) {
    const QByteArray stub = fakeStub();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.write(QByteArray(container::kStubOffset, 'P')) ||
        file.write(stub) != stub.size())
        return {};
    return stub;
}

} // namespace quillary::testing
