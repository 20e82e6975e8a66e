#pragma once
// The five browser restriction values the eBook switches on while it is the active application.
#include <QString>
#include <QStringList>

namespace quillary::viewer {

class RestrictionStore {
public:
    // The order in which a handler writes the five values.
    enum class Order {
        Standard,  // NoBrowserContextMenu, NoFileNew, NoBrowserSaveAs, NoSelectDownloadDir, NoTheaterMode
        Deactivate // NoBrowserContextMenu, NoBrowserSaveAs, NoFileNew, NoSelectDownloadDir, NoTheaterMode
    };

    // The current user's store: on Windows the policy key itself, elsewhere an INI file in the user's
    // configuration folder that holds the same key path and value names.
    static RestrictionStore forCurrentUser();
    // A store in the INI file `iniPath` (created with its folder when missing).
    explicit RestrictionStore(QString iniPath);

    // Writes `value` into all five values in `order`. Returns false when the store could not be written;
    // callers go on with their other steps regardless.
    bool write(int value, Order order = Order::Standard) const;

    // Reads one value back; -1 when it is missing. For diagnostics and tests.
    int read(const QString& name) const;

    static QStringList names(Order order);
    // The key path the values live under, with "/" separators.
    static QString keyPath();
    QString location() const { return m_path; }

private:
    RestrictionStore(QString path, bool native) : m_path(std::move(path)), m_native(native) {}
    QString m_path;
    bool m_native = false;
};

} // namespace quillary::viewer
