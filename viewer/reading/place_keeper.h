#pragma once
// Keeps the reader's place in the book: the first page of a run is where the reader left it, and every
// page loaded, scroll and zoom is written back.
#include "viewer/reading/reader_keys.h"
#include "viewer/reading/reading_place.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quillary::viewer {

class BrowserControl;

class PlaceKeeper : public QObject {
public:
    // `browser` and `book` must outlive the keeper; `bookPort` gives the port the book's server on
    // 127.0.0.1 listens on now.
    PlaceKeeper(BrowserControl* browser, const quillary::container::BookIndex& book, ReadingPlaces places,
                std::function<int()> bookPort, QObject* parent);

    void setPlaces(ReadingPlaces places) { m_places = std::move(places); }
    // The first page of a run: where the reader left this book (its zoom set at once), else `start`.
    // `root` is the server's address of the book's root.
    QString firstAddress(const QString& start, const QString& root);
    // ZoomIn, ZoomOut or ZoomReset on the page, kept with the place.
    void zoom(ReaderAction action);
    // Writes the current place, once a page of the book has shown.
    void remember();

    const ReadingPlace& place() const { return m_place; }
    const QString& identity() const { return m_identity; }

private:
    void pageLoaded();
    // The book path of a server address of ours, with query and fragment; empty for any other address.
    QString bookPathOf(const QUrl& url) const;

    BrowserControl* m_browser;
    const quillary::container::BookIndex& m_book;
    ReadingPlaces m_places;
    std::function<int()> m_bookPort;
    QString m_identity;
    ReadingPlace m_place;
    std::optional<ReadingPlace> m_restore; // applied once the first page has loaded
};

} // namespace quillary::viewer
