#include "viewer/media/media_framework.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QVersionNumber>
#include <QtGlobal>

#include <dlfcn.h>

#include <array>

namespace quillary::viewer {

namespace {

// Where an element comes from, as the package managers name it.
struct Source {
    const char* debian;
    const char* fedora;
};
constexpr Source kCore{"libgstreamer1.0-0", "gstreamer1"};
constexpr Source kBase{"gstreamer1.0-plugins-base", "gstreamer1-plugins-base"};
constexpr Source kGood{"gstreamer1.0-plugins-good", "gstreamer1-plugins-good"};
constexpr Source kBad{"gstreamer1.0-plugins-bad", "gstreamer1-plugins-bad-free"};
constexpr Source kUgly{"gstreamer1.0-plugins-ugly", "gstreamer1-plugins-ugly-free"};
constexpr Source kLibav{"gstreamer1.0-libav", "gstreamer1-plugin-libav"};
constexpr Source kQtMultimedia{"libqt6multimedia6", "qt6-qtmultimedia"};

struct Element {
    const char* name;
    const Source* source;
};

// What Qt's player builds its pipeline from; without one of them it cannot even be made.
constexpr std::array kForPlaying{
    Element{"queue", &kCore},         Element{"input-selector", &kCore}, Element{"identity", &kCore},
    Element{"uridecodebin", &kBase},  Element{"videoconvert", &kBase},   Element{"videoscale", &kBase},
    Element{"audioconvert", &kBase},  Element{"audioresample", &kBase},  Element{"volume", &kBase},
    Element{"autoaudiosink", &kGood},
};

// The demuxers and decoders each kind of the book's media needs (MPEG program streams, ASF and the
// Windows Media codecs are what the sets beyond the good one bring).
QList<Element> elementsFor(MediaKind kind) {
    switch (kind) {
    case MediaKind::Wav:
        return {{"wavparse", &kGood}};
    case MediaKind::Mp3:
        return {{"mpegaudioparse", &kGood}, {"mpg123audiodec", &kGood}};
    case MediaKind::Avi:
        return {{"avidemux", &kGood}, {"jpegdec", &kGood}, {"avdec_mpeg4", &kLibav}};
    case MediaKind::Mpe:
    case MediaKind::Mpg:
    case MediaKind::Mpeg:
        return {{"mpegpsdemux", &kBad}, {"mpegvideoparse", &kBad}, {"avdec_mpeg2video", &kLibav}};
    case MediaKind::Asf:
    case MediaKind::Wmv:
        return {{"asfdemux", &kUgly}, {"avdec_wmv2", &kLibav}, {"avdec_wmav2", &kLibav}};
    case MediaKind::Wma:
        return {{"asfdemux", &kUgly}, {"avdec_wmav2", &kLibav}};
    case MediaKind::None:
        break;
    }
    return {};
}

bool usesGStreamer() {
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    if (!chosen.isEmpty())
        return chosen == "gstreamer";
    // From 6.5 on, Qt plays through its FFmpeg backend unless told otherwise.
    return QVersionNumber::fromString(QLatin1String(qVersion())) < QVersionNumber(6, 5);
}

// GStreamer, reached through the loader rather than linked: the window program starts where it is
// missing, and Qt's own backend loads the same library later.
class GStreamer {
public:
    GStreamer() {
        m_library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            return;
        using Init = int (*)(int*, char***, void**);
        const auto init = reinterpret_cast<Init>(::dlsym(m_library, "gst_init_check"));
        m_find = reinterpret_cast<Find>(::dlsym(m_library, "gst_element_factory_find"));
        m_unref = reinterpret_cast<Unref>(::dlsym(m_library, "gst_object_unref"));
        m_ready = init && m_find && m_unref && init(nullptr, nullptr, nullptr);
    }

    bool has(const char* element) const {
        void* factory = m_ready ? m_find(element) : nullptr;
        if (factory)
            m_unref(factory);
        return factory != nullptr;
    }

private:
    using Find = void* (*)(const char*);
    using Unref = void (*)(void*);
    void* m_library = nullptr; // kept loaded: GStreamer cannot be unloaded once started
    Find m_find = nullptr;
    Unref m_unref = nullptr;
    bool m_ready = false;
};

const GStreamer& gstreamer() {
    static const GStreamer instance;
    return instance;
}

// Whether Qt Multimedia can load a backend plug-in at all: without one, Qt ends the program as soon as
// anything of it is made. Loading it here is what Qt would do first; it stays loaded.
bool backendLoadable() {
    static const bool loadable = [] {
        for (const QString& folder : QCoreApplication::libraryPaths()) {
            const QDir plugins(folder + QStringLiteral("/multimedia"));
            for (const QString& name : plugins.entryList({QStringLiteral("*.so")}, QDir::Files))
                if (QPluginLoader(plugins.filePath(name)).load())
                    return true;
        }
        return false;
    }();
    return loadable;
}

constexpr Element kBackend{"Qt Multimedia's backend plug-in", &kQtMultimedia};

QList<Element> missing(const QList<Element>& elements) {
    QList<Element> absent;
    if (!backendLoadable())
        return {kBackend};
    if (!usesGStreamer())
        return absent;
    for (const Element& element : elements)
        if (!gstreamer().has(element.name))
            absent.append(element);
    return absent;
}

QList<Element> missingElementsFor(MediaKind kind) {
    return missing(QList<Element>(kForPlaying.begin(), kForPlaying.end()) + elementsFor(kind));
}

QStringList namesOf(const QList<Element>& elements) {
    QStringList names;
    for (const Element& element : elements)
        names.append(QString::fromLatin1(element.name));
    return names;
}

} // namespace

QStringList MediaFramework::missingForPlaying() {
    static const QStringList names = namesOf(missing(QList<Element>(kForPlaying.begin(), kForPlaying.end())));
    return names;
}

QStringList MediaFramework::missingFor(MediaKind kind) {
    return namesOf(missingElementsFor(kind));
}

QString MediaFramework::installHint(MediaKind kind) {
    QStringList debian, fedora;
    for (const Element& element : missingElementsFor(kind)) {
        const QString deb = QString::fromLatin1(element.source->debian);
        if (!debian.contains(deb)) {
            debian.append(deb);
            fedora.append(QString::fromLatin1(element.source->fedora));
        }
    }
    if (debian.isEmpty())
        return {};
    return QStringLiteral("To play it here, install GStreamer's %1: sudo apt install %2 (Debian, Ubuntu) or sudo dnf "
                          "install %3 (Fedora).")
        .arg(debian.size() == 1 ? QStringLiteral("plug-in set") : QStringLiteral("plug-in sets"), debian.join(u' '),
             fedora.join(u' '));
}

} // namespace quillary::viewer
