#pragma once
// Test eBooks: a stand-in viewer stub followed by a container written with the real container writer.
#include "container/container_writer.h"
#include "container/key_table.h"
#include "container/options_record.h"

#include <QByteArray>
#include <QString>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testbook {

struct BookFile {
    std::string path;
    QByteArray bytes;
};

// Bytes that differ from position to position, so that a shifted key index or a wrong offset shows.
inline QByteArray noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Writes `stub`, then a container of `files` with the options of `settings`, to `target`.
// False on failure.
inline bool writeBook(const QString& target, const QByteArray& stub, const std::vector<BookFile>& files,
                      quillary::container::BookSettings settings, int seed = 23) {
    using namespace quillary::container;
    std::ofstream out(target.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(stub.constData(), stub.size());
    StreamSink sink(out);
    const KeyTable keys(seed, kCreatorKeyCount);
    ContainerWriter writer(sink, keys);
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (const BookFile& f : files) {
        paths.push_back(f.path);
        sizes.push_back(f.bytes.size());
    }
    if (!writer.writeSections(OptionsRecord::fromSettings(settings), paths, sizes))
        return false;
    for (const BookFile& f : files) {
        // Pieces of an odd size: the key index must run on across them.
        writer.beginPayload();
        for (qsizetype at = 0; at < f.bytes.size(); at += 65537) {
            const auto piece = f.bytes.sliced(at, std::min<qsizetype>(65537, f.bytes.size() - at));
            if (!writer.writePayloadPiece(std::span(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                                                    static_cast<std::size_t>(piece.size()))))
                return false;
        }
    }
    return writer.writeTrailer(1700000000) && out.flush().good();
}

// The same with default settings, a title and the given start page.
inline bool writeBook(const QString& target, const QByteArray& stub, const std::vector<BookFile>& files,
                      const std::string& startPage, int seed = 23) {
    quillary::container::BookSettings settings;
    settings.title = "Test book";
    settings.startPage = startPage;
    return writeBook(target, stub, files, settings, seed);
}

} // namespace testbook
