#pragma once
// Where the reader was in a book: the page, how far down it and the zoom, kept per book between runs.
#include "container/book_index.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace quillary::viewer {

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
    // Keeps `place` for `identity`, replacing the file whole (a new file renamed over the old one), so a
    // crash never leaves half a file. A page address longer than kMaxStoredPage is kept without its
    // fragment, and when it is still too long the book's place is forgotten: a page must not grow the
    // file every book rewrites at every page turn. Returns false when the file could not be written;
    // reading goes on.
    bool save(const QString& identity, const ReadingPlace& place) const;

    // The longest page address kept, in bytes: with the scroll position and zoom, a place stays under 2 KB.
    static constexpr qsizetype kMaxStoredPage = 1800;

    QString location() const { return m_path; }

private:
    QString m_path;
};

} // namespace quillary::viewer
