#include "creator/link_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <gumbo.h>

#include <cctype>
#include <memory>
#include <vector>

namespace quillary {

namespace {

// A place in a file: line and column from 1, columns in characters.
struct TextPosition {
    int line = 1;
    int column = 1;
};

// Moves `pos` over `text` up to (not including) index `end`, counting characters, not UTF-16 units.
TextPosition advance(TextPosition pos, QStringView text, qsizetype end) {
    for (qsizetype i = 0; i < end && i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++pos.line;
            pos.column = 1;
        } else if (c == u'\r') {
            // "\r\n" counts once, at its "\n"; a lone "\r" ends a line as in HTML.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            ++pos.line;
            pos.column = 1;
        } else if (!c.isLowSurrogate()) {
            ++pos.column;
        }
    }
    return pos;
}

// Text of a page or style sheet. UTF-8 when the bytes are valid UTF-8; otherwise the character set the
// page declares, or Windows-1252 (what browsers assume for undeclared pages), or Latin-1.
QString decodeText(const QByteArray& bytes, bool html) {
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    if (html) {
        QStringDecoder declared = QStringDecoder::decoderForHtml(bytes);
        if (declared.isValid() && QByteArrayView(declared.name()) != "UTF-8")
            return declared.decode(bytes);
    }
    QStringDecoder western("windows-1252");
    if (western.isValid())
        return western.decode(bytes);
    return QString::fromLatin1(bytes);
}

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
    QString out;
    out.reserve(ref.size());
    for (QChar c : ref)
        if (c != u'\t' && c != u'\n' && c != u'\r')
            out += c;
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
    QString folder; // absolute, without a trailing "/" (empty for the root)
    QUrl web;       // valid when the page's <base href> is a web address
};

class Checker {
public:
    Checker(const QString& startFolder, const QList<ScanEntry>& bookFiles)
        : m_start(startFolder.toLower()), m_startExact(startFolder) {
        for (const ScanEntry& e : bookFiles)
            if (!m_book.contains(e.bookPath))
                m_book.insert(e.bookPath, e.sourcePath);
    }

    LinkReport run(const QList<ScanEntry>& bookFiles) {
        QSet<QString> seen;
        for (const ScanEntry& e : bookFiles) {
            const bool page = isLinkCheckedPage(e.bookPath);
            const bool sheet = !page && isLinkCheckedStyleSheet(e.bookPath);
            if ((!page && !sheet) || seen.contains(e.sourcePath))
                continue;
            seen.insert(e.sourcePath);
            QFile f(e.sourcePath);
            if (!f.open(QIODevice::ReadOnly)) {
                m_report.unreadable << e.sourcePath;
                continue;
            }
            const QByteArray bytes = f.readAll();
            ++m_report.filesChecked;
            m_file = e.sourcePath;
            Base base{QFileInfo(e.sourcePath).absolutePath(), {}};
            if (base.folder == u'/')
                base.folder.clear();
            if (page)
                checkPage(decodeText(bytes, true), base);
            else
                checkStyleSheet(decodeText(bytes, false), TextPosition{}, base);
        }
        return std::move(m_report);
    }

private:
    // Attributes whose value is one address. `background` is the classic pages' body and table picture.
    static bool isAddressAttribute(const char* name) {
        static const char* const names[] = {"href", "src", "poster", "data", "background"};
        for (const char* n : names)
            if (qstrcmp(name, n) == 0)
                return true;
        return false;
    }

    void checkPage(const QString& text, Base base) {
        const QByteArray utf8 = text.toUtf8();
        GumboOptions options = kGumboDefaultOptions;
        options.tab_stop = 1; // a tab is one column, as editors count it
        options.max_errors = 0;
        const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
            gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())),
            [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
        if (!output)
            return;

        // The first <base href> decides where every relative address of the page points.
        std::vector<const GumboNode*> stack{output->root};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            if (node->v.element.tag == GUMBO_TAG_BASE) {
                if (const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href")) {
                    base = rebase(base, cleanAddress(QString::fromUtf8(href->value)));
                    break;
                }
            }
            const GumboVector& children = node->v.element.children;
            for (unsigned i = children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(children.data[i]));
        }

        stack.assign(1, output->root);
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
                continue;
            const GumboElement& element = node->v.element;
            if (element.tag != GUMBO_TAG_BASE)
                checkAttributes(element, base);
            if (element.tag == GUMBO_TAG_STYLE) {
                for (unsigned i = 0; i < element.children.length; ++i) {
                    const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
                    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                        checkStyleSheet(QString::fromUtf8(child->v.text.text),
                                        {int(child->v.text.start_pos.line), int(child->v.text.start_pos.column)}, base);
                }
            }
            for (unsigned i = element.children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(element.children.data[i]));
        }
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

    // The file path a local address asks the book for: backslashes read as "/", "?query" and "#fragment"
    // dropped, percent escapes decoded.
    static QString localPath(const QString& ref) {
        QString path = ref;
        path.replace(u'\\', u'/');
        qsizetype cut = path.size();
        for (QChar end : {u'?', u'#'})
            if (const qsizetype at = path.indexOf(end); at >= 0 && at < cut)
                cut = at;
        path.truncate(cut);
        return QString::fromUtf8(QByteArray::fromPercentEncoding(path.toUtf8()));
    }

    void checkAttributes(const GumboElement& element, const Base& base) {
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const bool srcset = qstrcmp(attr->name, "srcset") == 0;
            const bool style = qstrcmp(attr->name, "style") == 0;
            if (!srcset && !style && !isAddressAttribute(attr->name))
                continue;
            const QString value = QString::fromUtf8(attr->value);
            const QString raw = QString::fromUtf8(attr->original_value.data, qsizetype(attr->original_value.length));
            TextPosition at{int(attr->value_start.line), int(attr->value_start.column)};
            const bool quoted = !raw.isEmpty() && (raw[0] == u'"' || raw[0] == u'\'');
            if (quoted)
                at = advance(at, raw, 1);
            if (style) {
                checkStyleSheet(value, at, base);
            } else if (srcset) {
                // Each candidate is placed where its text first occurs in the attribute as written.
                const QStringView inner = QStringView(raw).mid(quoted ? 1 : 0);
                qsizetype from = 0;
                for (const QString& candidate : srcsetAddresses(value)) {
                    const qsizetype found = inner.indexOf(candidate, from);
                    TextPosition p = at;
                    if (found >= 0) {
                        p = advance(at, inner, found);
                        from = found + candidate.size();
                    }
                    follow(candidate, p, base);
                }
            } else {
                follow(value, at, base);
            }
        }
    }

    // The addresses of a srcset value: candidates are separated by commas; each is an address followed
    // by optional descriptors ("2x", "640w"). An address may itself hold commas (data: addresses), so
    // only the commas that end it count.
    static QStringList srcsetAddresses(const QString& value) {
        QStringList out;
        qsizetype i = 0;
        const qsizetype n = value.size();
        while (i < n) {
            while (i < n && (value[i].isSpace() || value[i] == u','))
                ++i;
            const qsizetype start = i;
            while (i < n && !value[i].isSpace())
                ++i;
            QString address = value.mid(start, i - start);
            if (address.isEmpty())
                break;
            if (address.endsWith(u',')) {
                while (address.endsWith(u','))
                    address.chop(1);
            } else {
                int depth = 0;
                while (i < n && (depth > 0 || value[i] != u',')) {
                    if (value[i] == u'(')
                        ++depth;
                    else if (value[i] == u')' && depth > 0)
                        --depth;
                    ++i;
                }
            }
            if (!address.isEmpty())
                out << address;
        }
        return out;
    }

    // Finds url(...) and @import "..." in a style sheet, a <style> element or a style attribute whose
    // text starts at `origin`.
    void checkStyleSheet(const QString& css, TextPosition origin, const Base& base) {
        const qsizetype n = css.size();
        qsizetype i = 0;
        bool afterImport = false;
        TextPosition pos = origin;
        qsizetype posIndex = 0;
        auto positionOf = [&](qsizetype index) {
            pos = advance(pos, QStringView(css).mid(posIndex), index - posIndex);
            posIndex = index;
            return pos;
        };
        auto startsWordAt = [&](qsizetype at, QLatin1String word) {
            return QStringView(css).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
                   (at == 0 || !(css[at - 1].isLetterOrNumber() || css[at - 1] == u'-' || css[at - 1] == u'_'));
        };
        while (i < n) {
            const QChar c = css[i];
            if (c == u'/' && i + 1 < n && css[i + 1] == u'*') {
                const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? n : end + 2;
            } else if (c == u'"' || c == u'\'') {
                const qsizetype start = i + 1;
                const QString s = readCssString(css, i);
                if (afterImport)
                    follow(s, positionOf(start), base);
                afterImport = false;
            } else if (c == u'@' && startsWordAt(i + 1, QLatin1String("import"))) {
                afterImport = true;
                i += 7;
            } else if (startsWordAt(i, QLatin1String("url("))) {
                i += 4;
                while (i < n && css[i].isSpace())
                    ++i;
                const qsizetype start = i < n && (css[i] == u'"' || css[i] == u'\'') ? i + 1 : i;
                QString s;
                if (start > i) {
                    s = readCssString(css, i);
                } else {
                    while (i < n && css[i] != u')')
                        s += css[i] == u'\\' && i + 1 < n ? readCssEscape(css, i) : QString(css[i++]);
                }
                follow(s.trimmed(), positionOf(start), base);
                while (i < n && css[i] != u')')
                    ++i;
                ++i;
                afterImport = false;
            } else {
                if (c == u';' || c == u'{')
                    afterImport = false;
                ++i;
            }
        }
    }

    // Reads the CSS string that starts at css[i] (its quote) and leaves i behind its closing quote.
    static QString readCssString(const QString& css, qsizetype& i) {
        const QChar quote = css[i++];
        QString s;
        while (i < css.size() && css[i] != quote && css[i] != u'\n') {
            if (css[i] == u'\\' && i + 1 < css.size() && css[i + 1] == u'\n')
                i += 2;
            else if (css[i] == u'\\' && i + 1 < css.size())
                s += readCssEscape(css, i);
            else
                s += css[i++];
        }
        if (i < css.size() && css[i] == quote)
            ++i;
        return s;
    }

    // A CSS escape at css[i]: "\" and up to six hex digits with one optional space after them, or "\"
    // and any one character. Leaves i behind it.
    static QString readCssEscape(const QString& css, qsizetype& i) {
        ++i;
        qsizetype end = i;
        auto hex = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.toLatin1()); };
        while (end < css.size() && end - i < 6 && hex(css[end]))
            ++end;
        if (end == i)
            return QString(css[i++]);
        const char32_t code = char32_t(QStringView(css).mid(i, end - i).toUInt(nullptr, 16));
        i = end;
        if (i < css.size() && css[i].isSpace())
            ++i;
        return code == 0 || code > 0x10FFFF ? QString(QChar::ReplacementCharacter) : QString::fromUcs4(&code, 1);
    }

    void follow(const QString& written, TextPosition at, const Base& base) {
        const QString ref = cleanAddress(written);
        if (ref.isEmpty() || ref.startsWith(u'#'))
            return;
        LinkFinding f{m_file, at.line, at.column, LinkKind::Missing, written.trimmed(), {}};
        const QString scheme = schemeOf(ref);
        if (scheme == QLatin1String("mailto")) {
            f.kind = LinkKind::MailAddress;
            f.target = ref;
            m_report.external << f;
            return;
        }
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp") ||
            scheme == QLatin1String("ws") || scheme == QLatin1String("wss") || ref.startsWith(QLatin1String("//")) ||
            ref.startsWith(QLatin1String("\\\\"))) {
            f.kind = LinkKind::WebAddress;
            f.target = ref;
            m_report.external << f;
            return;
        }
        if (scheme == QLatin1String("file") || scheme.size() == 1) {
            // A file: address or a drive path ("C:\..."): the book's window opens neither.
            ++m_report.referencesChecked;
            f.kind = LinkKind::Outside;
            f.target = ref;
            m_report.broken << f;
            return;
        }
        if (!scheme.isEmpty())
            return; // data:, javascript:, about:, tel: and the like name no file
        if (base.web.isValid()) {
            f.kind = LinkKind::WebAddress;
            f.target = base.web.resolved(QUrl(ref)).toString();
            m_report.external << f;
            return;
        }
        const QString path = localPath(ref);
        if (path.isEmpty())
            return; // "?x=1" names the page itself
        ++m_report.referencesChecked;
        classify(f, cleanPath(path.startsWith(u'/') ? path : base.folder + u'/' + path));
    }

    void classify(LinkFinding f, const QString& target) {
        f.target = target;
        const QString bookPath = target.toLower();
        if (const auto it = m_book.constFind(bookPath); it != m_book.cend()) {
            if (*it == target)
                return; // sound
            f.kind = LinkKind::LetterCase;
            f.target = *it;
            m_report.broken << f;
            return;
        }
        if (!(bookPath + u'/').startsWith(m_start)) {
            f.kind = LinkKind::Outside;
        } else {
            const QString existing = QFileInfo::exists(target) ? target : findIgnoringCase(target);
            if (existing.isEmpty()) {
                f.kind = LinkKind::Missing;
            } else {
                f.target = existing;
                f.kind = QFileInfo(existing).isDir() ? LinkKind::Folder : LinkKind::LeftOut;
            }
        }
        m_report.broken << f;
    }

    // The path on disk that equals `path` but for letter case, or empty. Each folder is listed once, and
    // the folders above the start folder not at all when the path is written with its exact case.
    QString findIgnoringCase(const QString& path) {
        const bool underStart = path.startsWith(m_startExact);
        const QStringList parts = path.mid(underStart ? m_startExact.size() : 0).split(u'/', Qt::SkipEmptyParts);
        QString current = underStart ? m_startExact.chopped(1) : QString();
        for (const QString& part : parts) {
            const QString folder = current.isEmpty() ? QStringLiteral("/") : current;
            auto it = m_listings.find(folder);
            if (it == m_listings.end())
                it = m_listings.insert(folder, QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                      QDir::NoDotAndDotDot));
            QString match;
            for (const QString& name : *it) {
                if (name == part) {
                    match = name;
                    break;
                }
                if (match.isEmpty() && name.compare(part, Qt::CaseInsensitive) == 0)
                    match = name;
            }
            if (match.isEmpty())
                return {};
            current += u'/' + match;
        }
        return current;
    }

    QString m_start;                // the start folder, lower-cased, ending in "/"
    QString m_startExact;           // as given
    QHash<QString, QString> m_book; // book path -> real path
    QHash<QString, QStringList> m_listings;
    QString m_file;
    LinkReport m_report;
};

} // namespace

bool isLinkCheckedPage(const QString& bookPath) {
    return hasExtension(bookPath, {".htm", ".html", ".xhtml", ".shtml"});
}

bool isLinkCheckedStyleSheet(const QString& bookPath) {
    return hasExtension(bookPath, {".css"});
}

LinkReport checkLinks(const QString& startFolder, const QList<ScanEntry>& bookFiles) {
    QString start = startFolder;
    if (!start.endsWith(u'/'))
        start += u'/';
    return Checker(start, bookFiles).run(bookFiles);
}

QString linkKindText(LinkKind kind) {
    switch (kind) {
    case LinkKind::Missing:
        return QStringLiteral("missing");
    case LinkKind::Outside:
        return QStringLiteral("outside the book's folder");
    case LinkKind::LeftOut:
        return QStringLiteral("left out of the book");
    case LinkKind::LetterCase:
        return QStringLiteral("letter case differs");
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
