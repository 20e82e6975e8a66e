#include "creator/book_choices.h"

#include <algorithm>

namespace quillary {

namespace {

// Matches case-sensitively and anywhere in the text, so "a.jpg.html" is a match for ".jpg" and
// "A.JPG" is not.
bool containsAny(const QString& text, std::initializer_list<QLatin1String> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](QLatin1String part) { return text.contains(part); });
}

} // namespace

bool productTextFits(const QString& text) {
    return text.size() <= kProductTextChars && text.toUtf8().size() <= kProductTextBytes;
}

QStringList imageFileList(const QStringList& ticked) {
    QStringList images;
    for (const QString& entry : ticked) {
        if (containsAny(entry, {QLatin1String(".jpg"), QLatin1String(".jpeg"), QLatin1String(".ico")}))
            images << entry;
    }
    return images;
}

bool offeredFor(PickRole role, const QString& bookPath) {
    switch (role) {
    case PickRole::Splash:
    case PickRole::Logo:
        return containsAny(bookPath, {QLatin1String(".jpg"), QLatin1String(".jpeg")});
    case PickRole::Icon:
        return bookPath.contains(QLatin1String(".ico"));
    case PickRole::StartPage:
        break;
    }
    return true;
}

QStringList pictureChoices(PickRole role, const QStringList& imageFiles) {
    QStringList choices{kDefaultPicture};
    for (const QString& entry : imageFiles) {
        if (offeredFor(role, entry))
            choices << entry;
    }
    return choices;
}

} // namespace quillary
