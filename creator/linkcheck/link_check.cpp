#include "creator/linkcheck/link_check.h"

#include "container/result.h"
#include "creator/linkcheck/html_tokens.h"
#include "creator/linkcheck/nesting_gauge.h"
#include "creator/scan/in_order_pool.h"
#include "creator/scan/page_encoding.h"
#include "creator/scan/source_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace quillary {

using namespace std::literals;

namespace {

using Clock = std::chrono::steady_clock;

// No file name is this long (a path has at most 4096 bytes); a longer address is kept cut to this.
constexpr std::size_t kMaxAddressBytes = 8192;
const QString kCutMark = QStringLiteral("\u2026");
// Characters of a cut address that a report shows.
constexpr qsizetype kShownOfCutAddress = 100;

QString shown(const QString& text, bool cut) {
    return cut ? text.left(kShownOfCutAddress) + kCutMark : text;
}

// The byte tests run once or more for every byte of a page: always inlined, whatever the build optimises for.
[[gnu::always_inline]] inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

[[gnu::always_inline]] inline bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[gnu::always_inline]] inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// A place in a file: line and column from 1, columns in characters.
struct TextPosition {
    int line = 1;
    int column = 1;
};

// Moves `pos` over UTF-8 `text` up to (not including) byte `end`, counting characters, not bytes.
TextPosition advance(TextPosition pos, std::string_view text, std::size_t end) {
    end = std::min(end, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++pos.line;
            pos.column = 1;
        } else if (c == '\r') {
            // "\r\n" counts once, at its "\n"; a lone "\r" ends a line as in HTML.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            ++pos.line;
            pos.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++pos.column;
        }
    }
    return pos;
}

// Positions in one text asked for in increasing order, each found from the one before: a text with
// many references is walked once, not once per reference.
class PositionTracker {
public:
    PositionTracker(std::string_view text, TextPosition origin) : m_text(text), m_origin(origin), m_pos(origin) {}
    TextPosition at(std::size_t index) {
        if (index < m_index) { // never happens in order; counted afresh rather than wrong
            m_index = 0;
            m_pos = m_origin;
        }
        m_pos = advance(m_pos, m_text.substr(m_index), index - m_index);
        m_index = index;
        return m_pos;
    }

private:
    std::string_view m_text;
    TextPosition m_origin;
    TextPosition m_pos;
    std::size_t m_index = 0;
};

// An address as read from a page, at most kMaxAddressBytes of it; `cut` says there was more.
struct Address {
    std::string text;
    bool cut = false;

    void append(std::string_view piece) {
        if (cut)
            return;
        if (text.size() + piece.size() > kMaxAddressBytes) {
            cut = true;
            text.append(piece.substr(0, kMaxAddressBytes - text.size()));
            // Never ends inside a character: drops a last character's incomplete bytes.
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                text.pop_back();
            if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
                text.pop_back();
            return;
        }
        text.append(piece);
    }
    static Address of(std::string_view value) {
        Address a;
        a.append(value.substr(0, kMaxAddressBytes + 1));
        return a;
    }
    void trim() {
        std::size_t b = 0;
        while (b < text.size() && isAsciiSpace(text[b]))
            ++b;
        std::size_t e = text.size();
        while (e > b && isAsciiSpace(text[e - 1]) && !cut)
            --e;
        text = text.substr(b, e - b);
    }
};

bool hasExtension(const QString& bookPath, std::initializer_list<const char*> extensions) {
    for (const char* e : extensions)
        if (bookPath.endsWith(QLatin1String(e), Qt::CaseInsensitive))
            return true;
    return false;
}

// The scheme of an absolute address ("http" for "http://x"), lower-cased, or empty for a relative one.
QString schemeOf(QStringView ref) {
    if (ref.isEmpty() || !((ref[0] >= u'a' && ref[0] <= u'z') || (ref[0] >= u'A' && ref[0] <= u'Z')))
        return {};
    for (qsizetype i = 1; i < ref.size(); ++i) {
        const QChar c = ref[i];
        if (c == u':')
            return ref.left(i).toString().toLower();
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.')
            return {};
    }
    return {};
}

// Removes what a browser removes from an address before it uses it: leading and trailing spaces and
// control characters, and every tab and line break inside.
QString cleanAddress(const QString& ref) {
    QString out = ref;
    if (std::any_of(ref.cbegin(), ref.cend(), [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; }))
        out.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    qsizetype b = 0;
    qsizetype e = out.size();
    while (b < e && out[b].unicode() <= 0x20)
        ++b;
    while (e > b && out[e - 1].unicode() <= 0x20)
        --e;
    return out.mid(b, e - b);
}

// An absolute path with "." and ".." resolved; ".." at the root stays at the root, as in a web address.
QString cleanPath(const QString& absolute) {
    QString path = QDir::cleanPath(absolute);
    while (path.startsWith(QLatin1String("/..")) && (path.size() == 3 || path[3] == u'/'))
        path.remove(0, 3);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

// Where relative references of one page point: a folder on disk, or a web address set by <base href>.
struct Base {
    QString folder; // below the book's folder, as the window's address shows it: "/a/b", empty for the root
    QUrl web;       // valid when the page's <base href> is a web address
};

// A limit in words, rounded up: "64 MB", "2 KB".
QString sizeText(qint64 bytes) {
    if (bytes < (1 << 20))
        return QStringLiteral("%1 KB").arg((bytes + 1023) >> 10);
    return QStringLiteral("%1 MB").arg((bytes + (1 << 20) - 1) >> 20);
}

// Thrown by the check's own walk when a file has taken its time; caught per file.
struct OutOfTime {};

// The file path a local address asks the book for: backslashes read as "/", "?query" and "#fragment"
// dropped, percent escapes decoded.
QString localPath(const QString& ref) {
    QString path = ref;
    path.replace(u'\\', u'/');
    qsizetype cut = path.size();
    for (QChar end : {u'?', u'#'})
        if (const qsizetype at = path.indexOf(end); at >= 0 && at < cut)
            cut = at;
    path.truncate(cut);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(path.toUtf8()));
}

// A reference as a page or style sheet writes it, with the place it points from.
struct Reference {
    Address address;
    TextPosition at;
    Base base;
};

// A reference as far as it can be followed without looking at the disk or at what the files before
// it found: where it points, and for what it may be, its finding.
struct Resolved {
    enum What {
        Sound,   // names a file of the book as written: `target` is its book path
        Address, // a web or mail address: `finding` is ready
        Broken,  // broken whatever the disk holds (a file: address, one cut for its length): `finding` is ready
        Local,   // names no file of the book as written: to be classified with `target` (the window's address)
                 // and `above`
    } what = Sound;
    LinkFinding finding;
    QString target;
    QString above;
};

// What reading one file gave.
struct FileReading {
    bool unreadable = false;
    Result<void, QString> checked;  // fails with why it was not checked
    std::vector<Resolved> resolved; // its references that may be reported, in the order the file writes them
    // Its sound references, which only count: how many, and the book paths they find, each once (a
    // page of a million links to one picture holds one).
    int sound = 0;
    QSet<QString> reached;
    Clock::time_point deadline; // when the file's time is up, its references' lookups included
};

QString tookTooLong(const LinkCheckLimits& limits) {
    return QStringLiteral("reading it took longer than the link check's %1 seconds").arg(limits.maxSeconds);
}

// Reads one page or style sheet and gathers its references. It looks nothing up and shares nothing,
// so several read at once.
class PageReader {
public:
    // `book`: the book's files, book path -> real path; only read, so that several read at once.
    PageReader(const QString& startExact, const QString& root, const LinkCheckLimits& limits,
               const QHash<QString, QString>& book)
        : m_startExact(startExact), m_root(root), m_limits(limits), m_book(book) {}

    // Reads the file at `path`, a page or a style sheet, and hands a page to `listener` under `index`;
    // `check`: whether its references are gathered too (not for a second book path of a page already
    // read).
    FileReading read(const QString& path, bool page, bool check, qsizetype index, PageListener* listener) {
        FileReading reading;
        // Never waits on a pipe that took the file's place since the scan.
        const Result<OpenedSource, SourceRefusal> opened = openSourceFile(path);
        QFile f;
        if (!opened || !f.open(opened->fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (opened)
                ::close(opened->fd);
            reading.unreadable = true;
            return reading;
        }
        const QString tooLarge =
            QStringLiteral("larger than the %1 the link check reads").arg(sizeText(m_limits.maxFileBytes));
        if (opened->size > m_limits.maxFileBytes) {
            reading.checked = Error{tooLarge};
            return reading;
        }
        // One byte more than fstat said shows a file that grew since; it is read on up to the limit.
        QByteArray bytes = f.read(opened->size + 1);
        while (bytes.size() <= m_limits.maxFileBytes) {
            const QByteArray more = f.read(std::min<qint64>(1 << 20, m_limits.maxFileBytes + 1 - bytes.size()));
            if (more.isEmpty())
                break;
            bytes += more;
        }
        f.close();
        if (bytes.size() > m_limits.maxFileBytes) {
            reading.checked = Error{tooLarge};
            return reading;
        }

        const bool listened = page && listener;
        if (!check) {
            if (listened)
                listener->read(index, bytes, utf8PageText(bytes, true));
            return reading;
        }
        m_deadline = reading.deadline = Clock::now() + std::chrono::seconds(m_limits.maxSeconds);
        // The page's own address: its path below the book's folder, which is the site root.
        const QString address = path.startsWith(m_startExact) ? path.mid(m_root.size()) : path;
        const Base base{address.left(address.lastIndexOf(u'/')), {}};
        std::vector<Reference> references;
        m_references = &references;
        try {
            // The listener keeps the bytes as read; otherwise they become the text in place.
            const QByteArray text = listened ? utf8PageText(bytes, page) : utf8PageText(std::move(bytes), page);
            if (listened)
                listener->read(index, bytes, text);
            const std::string_view view(text.constData(), std::size_t(text.size()));
            if (page)
                reading.checked = checkPage(view, base);
            else
                checkStyleSheet(view, TextPosition{}, base);
            // Nothing of a file read only in part is reported.
            if (reading.checked) {
                reading.resolved.reserve(references.size());
                for (const Reference& r : references) {
                    tick();
                    std::optional<Resolved> resolved = resolve(path, r);
                    if (resolved && resolved->what == Resolved::Sound) {
                        ++reading.sound;
                        reading.reached.insert(std::move(resolved->target));
                    } else if (resolved) {
                        reading.resolved.push_back(std::move(*resolved));
                    }
                }
            }
        } catch (const OutOfTime&) {
            reading.checked = Error{tookTooLong(m_limits)};
        }
        if (!reading.checked) {
            reading.resolved.clear();
            reading.sound = 0;
            reading.reached.clear();
        }
        return reading;
    }

private:
    // Now and then: has the file taken its time?
    void tick() {
        if ((++m_ticks & 0xFFF) == 0 && Clock::now() > m_deadline)
            throw OutOfTime{};
    }

    void follow(const Address& address, TextPosition at, const Base& base) {
        m_references->push_back(Reference{address, at, base});
    }

    // Follows a reference of the file at `path` as far as the book's own list takes it; nothing for one
    // that names no file (a fragment, data:, javascript: and the like).
    std::optional<Resolved> resolve(const QString& path, const Reference& r) const {
        const Address& address = r.address;
        const QString written = QString::fromStdString(address.text);
        const QString ref = cleanAddress(written);
        if (ref.isEmpty() || ref.startsWith(u'#'))
            return std::nullopt;
        // The finding is made only for what may be reported: most references are sound. A cut address
        // is shown by its start and a mark where it was cut.
        auto found = [&](Resolved::What what, LinkKind kind, QString target) {
            Resolved out;
            out.what = what;
            out.finding =
                LinkFinding{path,
                            r.at.line,
                            r.at.column,
                            kind,
                            address.cut ? written.trimmed().left(kShownOfCutAddress) + kCutMark : written.trimmed(),
                            std::move(target),
                            {}};
            return out;
        };
        const QString scheme = schemeOf(ref);
        if (scheme == QLatin1String("mailto"))
            return found(Resolved::Address, LinkKind::MailAddress, shown(ref, address.cut));
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
            scheme == QLatin1String("ws") || scheme == QLatin1String("wss") || ref.startsWith(QLatin1String("//")) ||
            ref.startsWith(QLatin1String("\\\\")))
            return found(Resolved::Address, LinkKind::WebAddress, shown(ref, address.cut));
        // A file: address or a drive path ("C:\..."): the book's window opens neither.
        if (scheme == QLatin1String("file") || scheme.size() == 1)
            return found(Resolved::Broken, LinkKind::Outside, shown(ref, address.cut));
        if (!scheme.isEmpty())
            return std::nullopt; // data:, javascript:, about:, tel: and the like name no file
        if (r.base.web.isValid())
            return found(Resolved::Address, LinkKind::WebAddress,
                         shown(r.base.web.resolved(QUrl(ref)).toString(), address.cut));
        const QString local = localPath(ref);
        if (local.isEmpty())
            return std::nullopt; // "?x=1" names the page itself
        // The window's address: ".." stops at the book's root, as in any web address.
        const QString asked = local.startsWith(u'/') ? local : r.base.folder + u'/' + local;
        const QString target = cleanPath(asked);
        // Longer than any path a file can have: no need to look.
        if (address.cut)
            return found(Resolved::Broken, LinkKind::Missing, shown(m_root + target, true));
        QString lower = target.toLower();
        if (const auto it = m_book.constFind(lower); it != m_book.cend() && *it == m_root + target) {
            Resolved sound;
            sound.target = std::move(lower);
            return sound;
        }
        Resolved out = found(Resolved::Local, LinkKind::Missing, {});
        out.target = target;
        // Where the author meant it to point, when that lies above the book's folder.
        const QString climbed = QDir::cleanPath(asked);
        if (climbed.startsWith(QLatin1String("/..")))
            out.above = cleanPath(m_root + climbed);
        return out;
    }

    // A <link> the browser fetches: style sheets, icons, preloads and manifests. "canonical", "alternate",
    // "next", "license" and the like only name a page; no browser loads them, so they cannot break it.
    static bool browserLoads(const HtmlTokenizer& link) {
        const HtmlAttribute* rel = link.attribute("rel");
        if (!rel)
            return false;
        static const QStringList loaded{QStringLiteral("stylesheet"),       QStringLiteral("icon"),
                                        QStringLiteral("apple-touch-icon"), QStringLiteral("mask-icon"),
                                        QStringLiteral("preload"),          QStringLiteral("modulepreload"),
                                        QStringLiteral("prefetch"),         QStringLiteral("manifest")};
        std::string value;
        appendDecoded(rel->written(), true, value);
        const QStringList tokens = QString::fromStdString(value).toLower().simplified().split(u' ', Qt::SkipEmptyParts);
        return std::any_of(tokens.cbegin(), tokens.cend(), [](const QString& t) { return loaded.contains(t); });
    }

    // Attributes whose value is one address. `background` is the classic pages' body and table picture.
    static bool isAddressAttribute(std::string_view name) {
        return name == "href"sv || name == "src"sv || name == "poster"sv || name == "data"sv || name == "background"sv;
    }

    // How the content of an element that has just started is read, as the browser's tree building
    // decides it. <noscript> holds markup, as for a reader without scripts, so its links are checked.
    static void readContent(HtmlTokenizer& tokens, bool foreign) {
        if (foreign)
            return; // inside SVG and MathML every element holds markup
        // "/>" closes nothing in HTML: a "<script src=x.js/>" still holds the text up to "</script>".
        const std::string_view name = tokens.name();
        if (name == "script"sv)
            tokens.readContentAs(HtmlText::ScriptData);
        else if (name == "style"sv || name == "xmp"sv || name == "iframe"sv || name == "noembed"sv ||
                 name == "noframes"sv)
            tokens.readContentAs(HtmlText::RawText);
        else if (name == "title"sv || name == "textarea"sv)
            tokens.readContentAs(HtmlText::RcData);
        else if (name == "plaintext"sv)
            tokens.readContentAs(HtmlText::PlainText);
    }

    // Where the page's first <base href> points, or `base` when it has none. Read ahead of the page's
    // references, since the base holds for those written before it as well; most pages have no
    // "<base" at all, and are not read twice.
    Base pageBase(std::string_view html, const Base& base) {
        bool mayHave = false;
        for (std::size_t at = html.find('<'); at != std::string_view::npos && !mayHave; at = html.find('<', at + 1))
            mayHave = equalsIgnoringAsciiCase(html.substr(at + 1, 4), "base");
        if (!mayHave)
            return base;
        HtmlTokenizer tokens(html, false);
        NestingGauge gauge;
        for (HtmlTokenizer::Token t = tokens.next(); t != HtmlTokenizer::Token::End; t = tokens.next()) {
            tick();
            if (t == HtmlTokenizer::Token::EndTag) {
                gauge.end(tokens.name());
            } else if (t == HtmlTokenizer::Token::StartTag) {
                if (tokens.name() == "base"sv) {
                    if (const HtmlAttribute* href = tokens.attribute("href")) {
                        std::string value;
                        appendDecoded(href->written(), true, value);
                        const Address written = Address::of(value);
                        return written.cut ? base : rebase(base, cleanAddress(QString::fromStdString(written.text)));
                    }
                }
                gauge.start(tokens.name(), tokens.selfClosing());
                readContent(tokens, gauge.foreign());
            }
            tokens.setForeign(gauge.foreign());
        }
        return base;
    }

    // Checks a page given as UTF-8 in one pass over its tags; fails with why it could not be checked whole.
    Result<void, QString> checkPage(std::string_view html, Base base) {
        base = pageBase(html, base);
        PositionTracker where(html, TextPosition{});
        HtmlTokenizer tokens(html, false);
        tokens.setMostAttributes(m_limits.maxAttributes + 1);
        NestingGauge gauge;
        bool foreignStyle = false; // inside an SVG or MathML <style>, whose text comes as ordinary text
        std::unordered_set<std::string> mergedNames[2]; // attributes the page's <html> and <body> have had
        for (HtmlTokenizer::Token t = tokens.next(); t != HtmlTokenizer::Token::End; t = tokens.next()) {
            tick();
            if (t == HtmlTokenizer::Token::StartTag) {
                if (tokens.attributesWritten() > m_limits.maxAttributes)
                    return Error{QStringLiteral("an element with more than %1 attributes").arg(m_limits.maxAttributes)};
                if (gauge.start(tokens.name(), tokens.selfClosing()) > m_limits.maxNesting)
                    return Error{QStringLiteral("elements nested more than %1 deep").arg(m_limits.maxNesting)};
                // A second <html> or <body> adds only the attributes the first one lacks.
                std::unordered_set<std::string>* merged = tokens.name() == "html"sv   ? &mergedNames[0]
                                                          : tokens.name() == "body"sv ? &mergedNames[1]
                                                                                      : nullptr;
                if (tokens.name() != "base"sv)
                    checkAttributes(tokens, base, where, gauge.foreign(), merged);
                readContent(tokens, gauge.foreign());
            } else if (t == HtmlTokenizer::Token::EndTag) {
                gauge.end(tokens.name());
            } else if (tokens.textKind() == HtmlText::RawText && tokens.name() == "style"sv) {
                checkStyleSheet(tokens.text(), where.at(tokens.tokenAt()), base);
            } else if (foreignStyle && tokens.textKind() == HtmlText::CData) {
                checkStyleSheet(tokens.text(), where.at(tokens.tokenAt()), base);
            } else if (foreignStyle) {
                std::string text;
                appendDecoded(tokens.text(), false, text);
                checkStyleSheet(text, where.at(tokens.tokenAt()), base);
            }
            const bool foreign = gauge.foreign();
            tokens.setForeign(foreign);
            foreignStyle = foreign && gauge.inStyle();
            tokens.setWantData(foreignStyle);
        }
        return {};
    }

    // Base for a page's <base href>: relative and root-relative values move the folder, web addresses
    // make every relative reference a web address.
    static Base rebase(const Base& page, const QString& href) {
        const QString scheme = schemeOf(href);
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            return Base{{}, QUrl(href)};
        if (href.startsWith(QLatin1String("//")))
            return Base{{}, QUrl(QStringLiteral("http:") + href)};
        const QString path = localPath(href);
        if (!scheme.isEmpty() || path.isEmpty())
            return page;
        // The base names a file or a folder ending in "/"; references resolve against its folder.
        const QString resolved = path.startsWith(u'/') ? path : page.folder + u'/' + path;
        QString folder = cleanPath(resolved.left(resolved.lastIndexOf(u'/') + 1));
        if (folder == u'/')
            folder.clear();
        return Base{folder, {}};
    }

    void checkAttributes(const HtmlTokenizer& tokens, const Base& base, PositionTracker& where, bool foreign,
                         std::unordered_set<std::string>* merged) {
        const bool link = tokens.name() == "link"sv;
        std::string value;
        for (const HtmlAttribute& attr : tokens.attributes()) {
            if (merged) {
                if (!merged->emplace(attr.name).second)
                    continue;
            }
            // SVG's old xlink:href is its href.
            const std::string_view name = foreign && attr.name == "xlink:href"sv ? std::string_view("href") : attr.name;
            const bool srcset = name == "srcset"sv;
            const bool style = name == "style"sv;
            if ((!srcset && !style && !isAddressAttribute(name)) || attr.raw.empty())
                continue;
            if (link && name == "href"sv && !browserLoads(tokens))
                continue;
            value.clear();
            appendDecoded(attr.written(), true, value);
            const TextPosition at = where.at(attr.rawAt + (attr.quoted() ? 1 : 0));
            if (style) {
                checkStyleSheet(value, at, base);
            } else if (srcset) {
                checkSrcset(value, attr.raw.substr(attr.quoted() ? 1 : 0), at, base);
            } else {
                follow(Address::of(value), at, base);
            }
        }
    }

    // Each candidate is placed where its text first occurs in the attribute as written, searched for
    // from the end of the one before, and only a little further than its own length: a candidate that
    // was written with entities is not found and takes the place where the search began.
    void checkSrcset(std::string_view value, std::string_view written, TextPosition at, const Base& base) {
        PositionTracker where(written, at);
        std::size_t from = 0;
        for (const std::string_view candidate : srcsetAddresses(value)) {
            tick();
            const std::size_t window = candidate.size() * 12 + 64;
            const std::size_t found = written.substr(0, std::min(written.size(), from + window)).find(candidate, from);
            TextPosition p = where.at(std::min(from, written.size()));
            if (found != std::string_view::npos) {
                p = where.at(found);
                from = found + candidate.size();
            }
            follow(Address::of(candidate), p, base);
        }
    }

    // The addresses of a srcset value: candidates are separated by commas; each is an address followed
    // by optional descriptors ("2x", "640w"). An address may itself hold commas (data: addresses), so
    // only the commas that end it count.
    static std::vector<std::string_view> srcsetAddresses(std::string_view value) {
        std::vector<std::string_view> out;
        std::size_t i = 0;
        const std::size_t n = value.size();
        while (i < n) {
            while (i < n && (isAsciiSpace(value[i]) || value[i] == ','))
                ++i;
            const std::size_t start = i;
            while (i < n && !isAsciiSpace(value[i]))
                ++i;
            std::string_view address = value.substr(start, i - start);
            if (address.empty())
                break;
            if (address.back() == ',') {
                while (!address.empty() && address.back() == ',')
                    address.remove_suffix(1);
            } else {
                int depth = 0;
                while (i < n && (depth > 0 || value[i] != ',')) {
                    if (value[i] == '(')
                        ++depth;
                    else if (value[i] == ')' && depth > 0)
                        --depth;
                    ++i;
                }
            }
            if (!address.empty())
                out.push_back(address);
        }
        return out;
    }

    // Whether the CSS word `word` (ASCII, lower case) starts at css[at], not inside a longer name.
    static bool startsWordAt(std::string_view css, std::size_t at, std::string_view word) {
        if (at + word.size() > css.size() || !equalsIgnoringAsciiCase(css.substr(at, word.size()), word))
            return false;
        if (at == 0)
            return true;
        const auto before = static_cast<unsigned char>(css[at - 1]);
        // Every character beyond ASCII may be part of a CSS name.
        return !(std::isalnum(before) || before == '-' || before == '_' || before >= 0x80);
    }

    // Finds url(...) and @import "..." in a style sheet, a <style> element or a style attribute whose
    // text, UTF-8, starts at `origin`.
    void checkStyleSheet(std::string_view css, TextPosition origin, const Base& base) {
        const std::size_t n = css.size();
        std::size_t i = 0;
        bool afterImport = false;
        PositionTracker where(css, origin);
        while (i < n) {
            tick();
            const char c = css[i];
            if (c == '/' && i + 1 < n && css[i + 1] == '*') {
                const std::size_t end = css.find("*/", i + 2);
                i = end == std::string_view::npos ? n : end + 2;
            } else if (c == '"' || c == '\'') {
                const std::size_t start = i + 1;
                const Address s = readCssString(css, i);
                if (afterImport)
                    follow(s, where.at(start), base);
                afterImport = false;
            } else if (c == '@' && startsWordAt(css, i + 1, "import")) {
                afterImport = true;
                i += 7;
            } else if (startsWordAt(css, i, "url(")) {
                i += 4;
                while (i < n && isAsciiSpace(css[i]))
                    ++i;
                const std::size_t start = i < n && (css[i] == '"' || css[i] == '\'') ? i + 1 : i;
                Address s;
                if (start > i) {
                    s = readCssString(css, i);
                } else {
                    while (i < n && css[i] != ')') {
                        if (css[i] == '\\' && i + 1 < n)
                            s.append(readCssEscape(css, i));
                        else
                            s.append(css.substr(i++, 1));
                    }
                }
                s.trim();
                follow(s, where.at(start), base);
                while (i < n && css[i] != ')')
                    ++i;
                ++i;
                afterImport = false;
            } else {
                if (c == ';' || c == '{')
                    afterImport = false;
                ++i;
            }
        }
    }

    // Reads the CSS string that starts at css[i] (its quote) and leaves i behind its closing quote.
    static Address readCssString(std::string_view css, std::size_t& i) {
        const char quote = css[i++];
        Address s;
        while (i < css.size() && css[i] != quote && css[i] != '\n') {
            if (css[i] == '\\' && i + 1 < css.size() && css[i + 1] == '\n')
                i += 2;
            else if (css[i] == '\\' && i + 1 < css.size())
                s.append(readCssEscape(css, i));
            else
                s.append(css.substr(i++, 1));
        }
        if (i < css.size() && css[i] == quote)
            ++i;
        return s;
    }

    // A CSS escape at css[i]: "\" and up to six hex digits with one optional space after them, or "\"
    // and any one character. Leaves i behind it; returns the character as UTF-8.
    static std::string readCssEscape(std::string_view css, std::size_t& i) {
        ++i;
        std::size_t end = i;
        while (end < css.size() && end - i < 6 && std::isxdigit(static_cast<unsigned char>(css[end])))
            ++end;
        if (end == i) {
            // One whole character, however many bytes it takes.
            std::size_t next = i + 1;
            while (next < css.size() && (static_cast<unsigned char>(css[next]) & 0xC0) == 0x80)
                ++next;
            const std::string one(css.substr(i, next - i));
            i = next;
            return one;
        }
        const char32_t code = char32_t(std::stoul(std::string(css.substr(i, end - i)), nullptr, 16));
        i = end;
        if (i < css.size() && isAsciiSpace(css[i]))
            ++i;
        const char32_t shown = code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code;
        return QString::fromUcs4(&shown, 1).toStdString();
    }

    const QString& m_startExact;
    const QString& m_root;
    const LinkCheckLimits& m_limits;
    const QHash<QString, QString>& m_book;
    Clock::time_point m_deadline;
    unsigned m_ticks = 0;
    std::vector<Reference>* m_references = nullptr;
};

class Checker {
public:
    Checker(const QString& startFolder, const QList<ScanEntry>& bookFiles, const LinkCheckLimits& limits,
            const QHash<QString, LinkKind>& leftOutWhy, PageListener* listener)
        : m_listener(listener), m_startExact(startFolder), m_root(startFolder.chopped(1)), m_limits(limits),
          m_leftOutWhy(leftOutWhy) {
        for (const ScanEntry& e : bookFiles)
            if (!m_book.contains(e.bookPath))
                m_book.insert(e.bookPath, e.sourcePath);
    }

    LinkReport run(const QList<ScanEntry>& bookFiles) {
        struct ToRead {
            QString path;
            bool page = false;
            bool check = false; // false for a page read again only for the listener, under another book path
            qsizetype index = 0;
        };
        QSet<QString> seen;
        std::vector<ToRead> files;
        for (qsizetype i = 0; i < bookFiles.size(); ++i) {
            const ScanEntry& e = bookFiles[i];
            const bool page = isLinkCheckedPage(e.bookPath);
            const bool sheet = !page && isLinkCheckedStyleSheet(e.bookPath);
            if (!page && !sheet)
                continue;
            const bool check = !seen.contains(e.sourcePath);
            if (!check && !(page && m_listener))
                continue;
            seen.insert(e.sourcePath);
            files.push_back(ToRead{e.sourcePath, page, check, i});
        }
        // Files are read on every core; their references are looked up here, in the files' order.
        inOrderOnAllCores<FileReading>(
            files.size(),
            [&](std::size_t i) {
                const ToRead& f = files[i];
                return PageReader(m_startExact, m_root, m_limits, m_book)
                    .read(f.path, f.page, f.check, f.index, m_listener);
            },
            [&](std::size_t i, FileReading&& reading) {
                const ToRead& f = files[i];
                if (f.check)
                    take(f.path, std::move(reading));
                if (f.page && m_listener)
                    m_listener->take(f.index);
            });
        return std::move(m_report);
    }

private:
    // Looks up the references of one file, in order, once all before it have been looked up.
    void take(const QString& path, FileReading&& reading) {
        if (reading.unreadable) {
            m_report.unreadable << path;
            return;
        }
        Result<void, QString> checked = std::move(reading.checked);
        if (checked) {
            m_deadline = reading.deadline;
            m_brokenListed.inFile = 0;
            m_addressesListed.inFile = 0;
            m_notListedInFile.clear();
            const qsizetype brokenBefore = m_report.broken.size();
            const qsizetype externalBefore = m_report.external.size();
            const int referencesBefore = m_report.referencesChecked;
            const int brokenListedBefore = m_brokenListed.inAll;
            const int addressesListedBefore = m_addressesListed.inAll;
            try {
                for (Resolved& r : reading.resolved) {
                    tick();
                    take(std::move(r));
                }
            } catch (const OutOfTime&) {
                checked = Error{tookTooLong(m_limits)};
                // Nothing of a file checked only in part is reported: its findings would look like all of them.
                m_report.broken.resize(brokenBefore);
                m_report.external.resize(externalBefore);
                m_report.referencesChecked = referencesBefore;
                m_brokenListed.inAll = brokenListedBefore;
                m_addressesListed.inAll = addressesListedBefore;
            }
        }
        if (!checked) {
            m_report.unchecked << UncheckedFile{path, checked.error()};
            return;
        }
        for (auto it = m_notListedInFile.cbegin(); it != m_notListedInFile.cend(); ++it)
            m_report.notListed[it.key()] += it.value();
        m_report.referencesChecked += reading.sound;
        m_report.reached.unite(reading.reached);
        ++m_report.filesChecked;
    }

    // Now and then: has the file taken its time?
    void tick() {
        if ((++m_ticks & 0xFFF) == 0 && Clock::now() > m_deadline)
            throw OutOfTime{};
    }

    // Lists a finding, or counts it once the file or the whole check has listed its share of its sort:
    // broken links and addresses each have their own.
    void record(QList<LinkFinding>& list, LinkFinding&& f) {
        const bool address = &list == &m_report.external;
        Listed& listed = address ? m_addressesListed : m_brokenListed;
        if (listed.inFile >= (address ? m_limits.addressesPerFile : m_limits.listedPerFile) ||
            listed.inAll >= (address ? m_limits.addressesInAll : m_limits.listedInAll)) {
            ++m_notListedInFile[f.kind];
            return;
        }
        ++listed.inFile;
        ++listed.inAll;
        list << std::move(f);
    }

    // Records one reference of the file, in order.
    void take(Resolved&& r) {
        switch (r.what) {
        case Resolved::Sound: // counted with its file
            return;
        case Resolved::Address:
            record(m_report.external, std::move(r.finding));
            return;
        case Resolved::Broken:
            ++m_report.referencesChecked;
            record(m_report.broken, std::move(r.finding));
            return;
        case Resolved::Local:
            ++m_report.referencesChecked;
            classify(std::move(r.finding), r.target, r.above);
            return;
        }
    }

    // `target` is the window's address (below the book's folder); `above` the file meant on disk when the
    // reference climbs above the book's folder, else empty.
    void classify(LinkFinding f, const QString& target, const QString& above) {
        const QString real = m_root + target;
        f.target = real;
        if (const auto it = m_book.constFind(target.toLower()); it != m_book.cend()) {
            if (*it == real) {
                m_report.reached.insert(target.toLower());
                return; // sound
            }
            if (QFileInfo::exists(real)) {
                // Two files whose names differ only in case: the book holds one of them under this path.
                f.kind = LinkKind::CaseTwin;
                f.served = *it;
            } else {
                f.kind = LinkKind::LetterCase;
                f.target = *it;
            }
            record(m_report.broken, std::move(f));
            return;
        }
        if (!above.isEmpty()) {
            f.kind = LinkKind::Outside;
            f.target = above;
            record(m_report.broken, std::move(f));
            return;
        }
        const QString existing = QFileInfo::exists(real) ? real : findIgnoringCase(real);
        if (existing.isEmpty()) {
            f.kind = LinkKind::Missing;
        } else {
            f.target = existing;
            f.kind = QFileInfo(existing).isDir() ? LinkKind::Folder : whyLeftOut(existing);
        }
        record(m_report.broken, std::move(f));
    }

    // Why an existing file of the folder is not in the book: named for it or for a folder above it
    // (ending in "/"), else the filters or a hidden folder.
    LinkKind whyLeftOut(const QString& path) const {
        if (m_leftOutWhy.isEmpty())
            return LinkKind::LeftOut;
        if (const auto it = m_leftOutWhy.constFind(path); it != m_leftOutWhy.cend())
            return *it;
        for (qsizetype slash = path.lastIndexOf(u'/'); slash >= m_startExact.size();
             slash = path.lastIndexOf(u'/', slash - 1)) {
            if (const auto it = m_leftOutWhy.constFind(path.left(slash + 1)); it != m_leftOutWhy.cend())
                return *it;
        }
        return LinkKind::LeftOut;
    }

    // One folder's names: each name, and for each lower-cased name the first name (in name order) that
    // lowers to it.
    struct Listing {
        QSet<QString> names;
        QHash<QString, QString> byLowerName;
    };

    // The path on disk that equals `path` but for letter case, or empty. Each folder is listed once, and
    // the folders above the start folder not at all when the path is written with its exact case.
    QString findIgnoringCase(const QString& path) {
        const bool underStart = path.startsWith(m_startExact);
        const QStringList parts = path.mid(underStart ? m_startExact.size() : 0).split(u'/', Qt::SkipEmptyParts);
        QString current = underStart ? m_startExact.chopped(1) : QString();
        for (const QString& part : parts) {
            const QString folder = current.isEmpty() ? QStringLiteral("/") : current;
            auto it = m_listings.find(folder);
            if (it == m_listings.end()) {
                Listing listing;
                for (const QString& name :
                     QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                    listing.names.insert(name);
                    const QString lower = name.toLower();
                    if (!listing.byLowerName.contains(lower))
                        listing.byLowerName.insert(lower, name);
                }
                it = m_listings.insert(folder, listing);
            }
            QString match;
            if (it->names.contains(part))
                match = part;
            else
                match = it->byLowerName.value(part.toLower());
            if (match.isEmpty())
                return {};
            current += u'/' + match;
        }
        return current;
    }

    PageListener* m_listener;
    QString m_startExact; // the start folder as given, ending in "/"
    QString m_root;       // the same without its "/": a window address appended names the file
    const LinkCheckLimits& m_limits;
    const QHash<QString, LinkKind>& m_leftOutWhy;
    QHash<QString, QString> m_book; // book path -> real path
    QHash<QString, Listing> m_listings;
    Clock::time_point m_deadline;
    unsigned m_ticks = 0;
    struct Listed {
        int inFile = 0;
        int inAll = 0;
    };
    Listed m_brokenListed;
    Listed m_addressesListed;
    QMap<LinkKind, int> m_notListedInFile;
    LinkReport m_report;
};

} // namespace

int LinkReport::brokenCount() const {
    int count = int(broken.size());
    for (auto it = notListed.cbegin(); it != notListed.cend(); ++it)
        if (it.key() != LinkKind::WebAddress && it.key() != LinkKind::MailAddress)
            count += it.value();
    return count;
}

int LinkReport::externalCount() const {
    return int(external.size()) + notListed.value(LinkKind::WebAddress) + notListed.value(LinkKind::MailAddress);
}

bool isLinkCheckedPage(const QString& bookPath) {
    return hasExtension(bookPath, {".htm", ".html", ".xhtml", ".shtml"});
}

bool isLinkCheckedStyleSheet(const QString& bookPath) {
    return hasExtension(bookPath, {".css"});
}

namespace {

// The one place a check is made: the whole book's and the saved pages' alike.
[[gnu::noinline]] LinkReport runCheck(const QString& startFolder, const QList<ScanEntry>& bookFiles,
                                      const QList<ScanEntry>& pages, const LinkCheckLimits& limits,
                                      const QHash<QString, LinkKind>& leftOutWhy, PageListener* listener) {
    QString start = startFolder;
    if (!start.endsWith(u'/'))
        start += u'/';
    return Checker(start, bookFiles, limits, leftOutWhy, listener).run(pages);
}

} // namespace

LinkReport checkLinks(const QString& startFolder, const QList<ScanEntry>& bookFiles, const LinkCheckLimits& limits,
                      const QHash<QString, LinkKind>& leftOutWhy, PageListener* listener) {
    return runCheck(startFolder, bookFiles, bookFiles, limits, leftOutWhy, listener);
}

LinkReport checkLinksOf(const QString& startFolder, const QList<ScanEntry>& bookFiles, const QList<ScanEntry>& pages,
                        const QHash<QString, LinkKind>& leftOutWhy) {
    return runCheck(startFolder, bookFiles, pages, {}, leftOutWhy, nullptr);
}

QString linkKindText(LinkKind kind) {
    switch (kind) {
    case LinkKind::Missing:
        return QStringLiteral("missing");
    case LinkKind::Outside:
        return QStringLiteral("outside the book's folder");
    case LinkKind::LeftOut:
        return QStringLiteral("left out of the book");
    case LinkKind::Excluded:
        return QStringLiteral("left out by --exclude");
    case LinkKind::OverLimit:
        return QStringLiteral("left out by the file limit");
    case LinkKind::LetterCase:
        return QStringLiteral("letter case differs");
    case LinkKind::CaseTwin:
        return QStringLiteral("two files differ only in letter case");
    case LinkKind::Folder:
        return QStringLiteral("a folder, not a file");
    case LinkKind::WebAddress:
        return QStringLiteral("web address");
    case LinkKind::MailAddress:
        return QStringLiteral("e-mail address");
    }
    return {};
}

} // namespace quillary
