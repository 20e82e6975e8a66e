#pragma once
// A real library made to look like an older release of itself: the versions named are renamed out of their
// series ("Qt_6.4" becomes "Qx_6.4"), in its string table and in its version definitions' hashes, as
// ld.so compares both.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace oldlibrary {

// The ELF hash that version records carry.
inline quint32 elfHash(const QByteArray& name) {
    quint32 hash = 0;
    for (const char c : name) {
        hash = (hash << 4) + static_cast<unsigned char>(c);
        const quint32 high = hash & 0xf0000000u;
        if (high)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

// `library` without `versions`; empty when one of them is not named exactly once, or its definition is
// not found.
inline QByteArray withoutVersions(QByteArray library, const QList<QByteArray>& versions) {
    for (const QByteArray& version : versions) {
        QByteArray renamed = version;
        renamed[1] = 'x';
        const QByteArray name = '\0' + version + '\0';
        if (library.count(name) != 1)
            return {};
        library.replace(library.indexOf(name) + 1, version.size(), renamed);
        // The definition: vd_version 1, vd_flags, vd_ndx, vd_cnt 1 or 2, then the hash.
        QByteArray hash(4, '\0');
        qToLittleEndian(elfHash(version), hash.data());
        int found = 0;
        for (qsizetype at = library.indexOf(hash, 8); at >= 0; at = library.indexOf(hash, at + 1)) {
            const quint16 recordVersion = qFromLittleEndian<quint16>(library.constData() + at - 8);
            const quint16 count = qFromLittleEndian<quint16>(library.constData() + at - 2);
            if (recordVersion != 1 || count < 1 || count > 2)
                continue;
            qToLittleEndian(elfHash(renamed), library.data() + at);
            ++found;
        }
        if (found != 1)
            return {};
    }
    return library;
}

} // namespace oldlibrary
