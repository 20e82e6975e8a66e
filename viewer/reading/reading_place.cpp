/*
 * Stores one group per book in an INI file, named by a hash that bookIdentity() makes from the
 * book's details. Both load() and save() open the file afresh, so nothing is cached between calls.
 * load() checks what it reads, because the file may be damaged or edited by hand.
 */
#include "viewer/reading/reading_place.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace quillary::viewer {

using quillary::container::OptionField;

ReadingPlaces ReadingPlaces::forCurrentUser() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return ReadingPlaces(folder + QStringLiteral("/Quillary/reading-places.ini"));
}

QString ReadingPlaces::bookIdentity(const quillary::container::BookIndex& book) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&](const std::string& text) {
        hash.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        // The line end keeps neighbouring fields apart: "ab", "c" and "a", "bc" would otherwise
        // hash alike. Changing the fields or their order gives every book a new identity and loses
        // the places kept so far.
        hash.addData(QByteArrayView("\n", 1));
    };
    add(book.options().get(OptionField::BookTitle));
    add(book.options().get(OptionField::AuthorName));
    add(book.options().get(OptionField::StartPage));
    for (const auto& entry : book.entries())
        add(entry.path);
    // 32 hex digits are the first 128 bits of the hash. File contents do not enter it, so a book
    // whose text alone changed keeps its place.
    return QString::fromLatin1(hash.result().toHex().left(32));
}

std::optional<ReadingPlace> ReadingPlaces::load(const QString& identity) const {
    if (!QFileInfo::exists(m_path))
        return std::nullopt;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(identity);
    ReadingPlace place;
    place.page = settings.value(QStringLiteral("page")).toString();
    // The limit counts UTF-8 bytes, not characters, just as save() does.
    if (place.page.isEmpty() || !place.page.startsWith(QLatin1Char('/')) || place.page.toUtf8().size() > kMaxStoredPage)
        return std::nullopt;
    place.scroll = QPointF(settings.value(QStringLiteral("scrollX"), 0.0).toDouble(),
                           settings.value(QStringLiteral("scrollY"), 0.0).toDouble());
    // A scroll position that is not finite falls back to the top, while the page itself is still
    // used.
    if (!std::isfinite(place.scroll.x()) || !std::isfinite(place.scroll.y()))
        place.scroll = QPointF();
    const double zoom = settings.value(QStringLiteral("zoom"), 1.0).toDouble();
    // The browser takes 25 % to 500 %; a value from a damaged file is no reason to show nothing.
    place.zoom = std::isfinite(zoom) && zoom >= 0.25 && zoom <= 5.0 ? zoom : 1.0;
    return place;
}

bool ReadingPlaces::save(const QString& identity, const ReadingPlace& place) const {
    QString page = place.page;
    // A 1700-byte path with a 300-byte fragment is over the limit and is cut to 1700. An address
    // without "#" stays as it is and, if too long, is dropped below.
    if (page.toUtf8().size() > kMaxStoredPage)
        page.truncate(page.indexOf(QLatin1Char('#')) >= 0 ? page.indexOf(QLatin1Char('#')) : page.size());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    // Makes sync() fail where the file cannot be replaced atomically, instead of writing over it
    // in place.
    settings.setAtomicSyncRequired(true);
    if (page.toUtf8().size() > kMaxStoredPage) {
        // Runs before beginGroup(), since the key would otherwise be looked for inside the book's
        // own group. True here means that the removal was written.
        settings.remove(identity);
        settings.sync();
        return settings.status() == QSettings::NoError;
    }
    settings.beginGroup(identity);
    settings.setValue(QStringLiteral("page"), page);
    settings.setValue(QStringLiteral("scrollX"), place.scroll.x());
    settings.setValue(QStringLiteral("scrollY"), place.scroll.y());
    settings.setValue(QStringLiteral("zoom"), place.zoom);
    settings.endGroup();
    // Writes now, so that status() tells of this write; left to the destructor, it would come
    // after the result was returned.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace quillary::viewer
