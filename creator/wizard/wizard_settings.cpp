#include "creator/wizard/wizard_settings.h"

#include <QSettings>

namespace quillary {

namespace {

const QString kHeadKey = QStringLiteral("BuildSettings/EbookFor");
const QString kName = QStringLiteral("Quillary"); // organisation and application alike

} // namespace

HeadPlatform keptHeadChoice() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, kName, kName);
    HeadPlatform platform = HeadPlatform::Linux;
    platformFromKey(settings.value(kHeadKey).toString(), &platform);
    return platform;
}

void keepHeadChoice(HeadPlatform platform) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kName, kName);
    settings.setValue(kHeadKey, platformKey(platform));
}

} // namespace quillary
