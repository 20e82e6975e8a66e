/*
 * Writes and reads integer restriction values through a QSettings object opened afresh for each
 * call, so a store itself holds just a path and a format flag. Both directions go through open(),
 * which lets callers use bare value names whichever format is behind them.
 */
#include "viewer/chrome/restriction_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace quillary::viewer {

namespace {

std::unique_ptr<QSettings> open(const QString& path, bool native) {
    if (native)
        return std::make_unique<QSettings>(path, QSettings::NativeFormat);
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // The group stays open for the object's short life, so "NoFileNew" lands under keyPath() +
    // "/NoFileNew".
    settings->beginGroup(RestrictionStore::keyPath());
    return settings;
}

} // namespace

QString RestrictionStore::keyPath() {
    return QStringLiteral("Software/Policies/Microsoft/Internet Explorer/Restrictions");
}

RestrictionStore RestrictionStore::forCurrentUser() {
#ifdef Q_OS_WIN
    // keyPath() separates with "/", while a registry path takes backslashes.
    return RestrictionStore(QStringLiteral("HKEY_CURRENT_USER\\") + keyPath().replace('/', '\\'), true);
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return RestrictionStore(folder + QStringLiteral("/Quillary/bookview.ini"));
#endif
}

RestrictionStore::RestrictionStore(QString iniPath) : m_path(std::move(iniPath)) {}

QStringList RestrictionStore::names(Order order) {
    if (order == Order::Deactivate)
        return {QStringLiteral("NoBrowserContextMenu"), QStringLiteral("NoBrowserSaveAs"), QStringLiteral("NoFileNew"),
                QStringLiteral("NoSelectDownloadDir"), QStringLiteral("NoTheaterMode")};
    return {QStringLiteral("NoBrowserContextMenu"), QStringLiteral("NoFileNew"), QStringLiteral("NoBrowserSaveAs"),
            QStringLiteral("NoSelectDownloadDir"), QStringLiteral("NoTheaterMode")};
}

bool RestrictionStore::write(int value, Order order) const {
    if (!m_native) {
        // QSettings would fail late and quietly; a folder that cannot be made is the usual failure.
        const QFileInfo file(m_path);
        if (!QDir().mkpath(file.absolutePath()))
            return false;
    }
    auto settings = open(m_path, m_native);
    for (const QString& name : names(order))
        settings->setValue(name, value);
    // Forces the pending values out now; without it, status() would be asked before a failed file
    // write could show.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

int RestrictionStore::read(const QString& name) const {
    auto settings = open(m_path, m_native);
    bool ok = false;
    // Text that is not a number also clears ok, so it reads as -1 just like a missing value.
    const int value = settings->value(name).toInt(&ok);
    return ok ? value : -1;
}

} // namespace quillary::viewer
