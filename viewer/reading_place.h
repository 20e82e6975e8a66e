#pragma once
// Where the reader was in a book: the page, how far down it and the zoom, kept per book between runs.
#include "container/book_index.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace bookview {

struct ReadingPlace {
    QString page;   // a book path with its query and fragment, as the server is asked for it
    QPointF scroll; // the page's scroll position in CSS pixels
    double zoom = 1.0;
};

class ReadingPlaces {
public:
    // The current user's places: an INI file in the user's configuration folder.
    static ReadingPlaces forCurrentUser();
    // Places kept in the INI file `iniPath` (created with its folder when first written).
    explicit ReadingPlaces(QString iniPath) : m_path(std::move(iniPath)) {}

    // A book's identity: the same for every copy of a book, wherever it lies and whatever its file is
    // called; different books differ. Made of its title, author, start page and the list of its files.
    static QString bookIdentity(const quillary::container::BookIndex& book);

    // The place kept for the book `identity`; nothing when none was kept or it cannot be read.
    std::optional<ReadingPlace> load(const QString& identity) const;
    // Keeps `place` for `identity`. Returns false when the file could not be written; reading goes on.
    bool save(const QString& identity, const ReadingPlace& place) const;

    QString location() const { return m_path; }

private:
    QString m_path;
};

} // namespace bookview
