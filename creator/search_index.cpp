#include "search_index.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>


#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

static void initSearchTemplate() {
    Q_INIT_RESOURCE(search);
}

namespace quillary {

namespace {

// Digits of the index's numbers: 64 characters that need no escaping in HTML or JavaScript.
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

// Words too common to find anything with; the page's script drops them from queries as well.
const QStringList& stopWords() {
    static const QStringList words = {
        QStringLiteral("a"),     QStringLiteral("an"),    QStringLiteral("and"),   QStringLiteral("are"),
        QStringLiteral("as"),    QStringLiteral("at"),    QStringLiteral("be"),    QStringLiteral("but"),
        QStringLiteral("by"),    QStringLiteral("for"),   QStringLiteral("from"),  QStringLiteral("has"),
        QStringLiteral("have"),  QStringLiteral("in"),    QStringLiteral("is"),    QStringLiteral("it"),
        QStringLiteral("its"),   QStringLiteral("of"),    QStringLiteral("on"),    QStringLiteral("or"),
        QStringLiteral("that"),  QStringLiteral("the"),   QStringLiteral("this"),  QStringLiteral("to"),
        QStringLiteral("was"),   QStringLiteral("were"),  QStringLiteral("which"), QStringLiteral("will"),
        QStringLiteral("with"),  QStringLiteral("you"),   QStringLiteral("your"),  QStringLiteral("can"),
        QStringLiteral("not"),   QStringLiteral("if"),    QStringLiteral("when"),  QStringLiteral("than"),
        QStringLiteral("then"),  QStringLiteral("there"), QStringLiteral("these"), QStringLiteral("they"),
        QStringLiteral("their"), QStringLiteral("been"),  QStringLiteral("all"),   QStringLiteral("also"),
        QStringLiteral("into"),  QStringLiteral("may"),   QStringLiteral("more"),  QStringLiteral("one"),
        QStringLiteral("only"),  QStringLiteral("other"), QStringLiteral("so"),    QStringLiteral("such"),
        QStringLiteral("we"),    QStringLiteral("what"),  QStringLiteral("who"),   QStringLiteral("would")};
    return words;
}

bool isCjk(char32_t c) {
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

bool isWordChar(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Letters without accents, lower case: decomposed, the combining accents dropped.
QString foldText(const QString& text) {
    // Most pages are mostly ASCII, which has nothing to decompose.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toLower();
}

void appendNumber(QByteArray& out, quint32 value) {
    // Most significant digit first; every digit but the last is marked by the upper half of the digits.
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>(value & 31);
        value >>= 5;
    } while (value != 0);
    for (int i = n - 1; i >= 0; --i)
        out.append(kDigits[digits[i] + (i > 0 ? 32 : 0)]);
}

// The page's text read in one pass over its bytes. A page's words need no document tree, and building
// one costs several times more than the whole rest of a compile.
class PageScanner {
public:
    explicit PageScanner(const QByteArray& html) : m_p(html.constData()), m_end(html.constData() + html.size()) {}

    PageText scan() {
        while (m_p < m_end) {
            if (*m_p == '<')
                tag();
            else if (*m_p == '&')
                entity();
            else
                textRun();
        }
        flushHeading();
        PageText page = std::move(m_page);
        page.text = QString::fromUtf8(m_text).simplified();
        if (page.title.isEmpty() && !page.headings.isEmpty())
            page.title = page.headings.first().text;
        return page;
    }

private:
    static bool startsWithNoCase(const char* p, const char* end, std::string_view word) {
        if (end - p < static_cast<std::ptrdiff_t>(word.size()))
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(p[i])) != word[i])
                return false;
        return true;
    }

    // Moves past the next "</name" (any case) and its ">"; the end of the page when there is none.
    void skipPast(std::string_view closing) {
        while (m_p < m_end) {
            const char* lt = static_cast<const char*>(std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p)));
            if (!lt) {
                m_p = m_end;
                return;
            }
            m_p = lt + 1;
            if (startsWithNoCase(m_p, m_end, closing)) {
                const char* gt = static_cast<const char*>(std::memchr(m_p, '>', static_cast<std::size_t>(m_end - m_p)));
                m_p = gt ? gt + 1 : m_end;
                return;
            }
        }
    }

    // Text up to the next tag or character reference.
    void textRun() {
        const char* p = m_p;
        while (p < m_end && *p != '<' && *p != '&')
            ++p;
        append(QByteArrayView(m_p, p - m_p));
        m_p = p;
    }

    void append(QByteArrayView bytes) {
        // The title is the page's name, not its text (browsers do not show it in the page either).
        if (m_inTitle) {
            m_title.append(bytes);
            return;
        }
        m_text.append(bytes);
        if (m_headingLevel)
            m_heading.append(bytes);
    }

    // Character references: numbers, and the names pages use most; others stay as written.
    void entity() {
        const char* semi = static_cast<const char*>(std::memchr(m_p, ';', std::min<std::size_t>(12, m_end - m_p)));
        if (!semi) {
            append(QByteArrayView("&", 1));
            ++m_p;
            return;
        }
        const std::string_view name(m_p + 1, static_cast<std::size_t>(semi - m_p - 1));
        char32_t code = 0;
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            bool ok = false;
            code = QByteArray(name.data() + (hex ? 2 : 1), qsizetype(name.size() - (hex ? 2 : 1))).toUInt(&ok, hex ? 16 : 10);
            if (!ok)
                code = 0;
        } else {
            static const std::pair<std::string_view, char32_t> named[] = {
                {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
                {"nbsp", 0xA0},     {"mdash", 0x2014},  {"ndash", 0x2013},  {"hellip", 0x2026}, {"rsquo", 0x2019},
                {"lsquo", 0x2018},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"copy", 0xA9},     {"reg", 0xAE},
                {"trade", 0x2122},  {"laquo", 0xAB},    {"raquo", 0xBB},    {"middot", 0xB7},   {"bull", 0x2022},
                {"rarr", 0x2192},   {"larr", 0x2190},   {"times", 0xD7},    {"eacute", 0xE9},   {"egrave", 0xE8},
                {"agrave", 0xE0},   {"auml", 0xE4},     {"ouml", 0xF6},     {"uuml", 0xFC},     {"szlig", 0xDF},
                {"ccedil", 0xE7},   {"Auml", 0xC4},     {"Ouml", 0xD6},     {"Uuml", 0xDC},     {"Eacute", 0xC9},
                {"shy", 0xAD},      {"zwj", 0x200D},    {"zwnj", 0x200C},   {"thinsp", 0x2009}, {"ensp", 0x2002}};
            for (const auto& [entityName, value] : named)
                if (entityName == name)
                    code = value;
        }
        if (code == 0 || code > 0x10FFFF) {
            append(QByteArrayView(m_p, semi + 1 - m_p));
        } else {
            const QByteArray utf8 = QString::fromUcs4(&code, 1).toUtf8();
            append(utf8);
        }
        m_p = semi + 1;
    }

    static std::string_view attributeValue(std::string_view attributes, std::string_view name) {
        std::size_t at = 0;
        while ((at = attributes.find(name, at)) != std::string_view::npos) {
            const bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(attributes[at - 1]));
            std::size_t i = at + name.size();
            at = i;
            if (!startsWord)
                continue;
            while (i < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[i])))
                ++i;
            if (i >= attributes.size() || attributes[i] != '=')
                continue;
            ++i;
            while (i < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[i])))
                ++i;
            if (i >= attributes.size())
                return {};
            const char quote = attributes[i];
            if (quote == '"' || quote == '\'') {
                const std::size_t close = attributes.find(quote, i + 1);
                return attributes.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
            }
            std::size_t e = i;
            while (e < attributes.size() && !std::isspace(static_cast<unsigned char>(attributes[e])) && attributes[e] != '>')
                ++e;
            return attributes.substr(i, e - i);
        }
        return {};
    }

    void flushHeading() {
        if (!m_headingLevel)
            return;
        PageText::Heading heading;
        heading.level = m_headingLevel;
        heading.text = QString::fromUtf8(m_heading).simplified();
        heading.id = m_headingId;
        if (!heading.text.isEmpty())
            m_page.headings.append(heading);
        m_headingLevel = 0;
        m_heading.clear();
        m_headingId.clear();
    }

    void tag() {
        const char* start = m_p + 1;
        if (startsWithNoCase(start, m_end, "!--")) {
            const char* close = std::search(start + 3, m_end, "-->", "-->" + 3);
            m_p = close == m_end ? m_end : close + 3;
            return;
        }
        const bool closing = start < m_end && *start == '/';
        const char* name = closing ? start + 1 : start;
        const char* nameEnd = name;
        while (nameEnd < m_end && (std::isalnum(static_cast<unsigned char>(*nameEnd))))
            ++nameEnd;
        if (nameEnd == name && !(name < m_end && (*name == '!' || *name == '?'))) {
            append(QByteArrayView("<", 1)); // a "<" that starts no tag is text
            ++m_p;
            return;
        }
        // The tag's end: the first ">" outside quotes.
        const char* p = nameEnd;
        char quote = 0;
        while (p < m_end && (quote || *p != '>')) {
            if (quote && *p == quote)
                quote = 0;
            else if (!quote && (*p == '"' || *p == '\''))
                quote = *p;
            ++p;
        }
        const std::string_view attributes(nameEnd, static_cast<std::size_t>(p - nameEnd));
        m_p = p < m_end ? p + 1 : m_end;
        std::string tagName(name, nameEnd);
        for (char& c : tagName)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

        if (!closing) {
            // A site's navigation repeats on every page: it would match every query and fill every snippet.
            for (const char* hidden : {"script", "style", "noscript", "template", "iframe", "object", "textarea", "nav"}) {
                if (tagName == hidden) {
                    skipPast("/" + tagName);
                    return;
                }
            }
        }
        // Words on both sides of a tag stay apart, as a browser shows them (inline tags may glue words,
        // but a space too many never hides a word). Links count as apart: a row of them reads as words.
        const bool inlineTag = tagName == "b" || tagName == "i" || tagName == "em" ||
                               tagName == "strong" || tagName == "span" || tagName == "code" || tagName == "sup" ||
                               tagName == "sub" || tagName == "small" || tagName == "u" || tagName == "tt";
        if (!inlineTag)
            append(QByteArrayView(" ", 1));
        if (tagName == "title") {
            if (!closing && m_page.title.isEmpty())
                m_inTitle = true;
            else if (closing && m_inTitle) {
                m_inTitle = false;
                m_page.title = QString::fromUtf8(m_title).simplified();
            }
            return;
        }
        if (tagName.size() == 2 && tagName[0] == 'h' && tagName[1] >= '1' && tagName[1] <= '6') {
            flushHeading();
            if (!closing) {
                m_headingLevel = tagName[1] - '0';
                m_headingId = QString::fromUtf8(attributeValue(attributes, "id"));
            }
            return;
        }
        // An anchor inside a heading names it when the heading has no id of its own.
        if (!closing && m_headingLevel && m_headingId.isEmpty()) {
            std::string_view id = attributeValue(attributes, "id");
            if (id.empty() && tagName == "a")
                id = attributeValue(attributes, "name");
            m_headingId = QString::fromUtf8(id);
        }
    }

    const char* m_p;
    const char* m_end;
    PageText m_page;
    QByteArray m_text;
    QByteArray m_title;
    QByteArray m_heading;
    QString m_headingId;
    int m_headingLevel = 0;
    bool m_inTitle = false;
};

// Where one term occurs on one page.
struct Posting {
    int page = 0;
    int count = 0;
    bool heading = false;
    bool title = false;
};

} // namespace

PageText extractPageText(const QByteArray& html) {
    return PageScanner(html).scan();
}

bool isIndexedPage(const QString& bookPath) {
    const QString lower = bookPath.toLower();
    for (const char* ending : {".html", ".htm", ".xhtml", ".shtml"})
        if (lower.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

QStringList searchTerms(const QString& text) {
    static const QSet<QString> stops(stopWords().begin(), stopWords().end());
    const QString folded = foldText(text);
    const QList<uint> chars = folded.toUcs4();
    QStringList terms;
    qsizetype i = 0;
    const qsizetype n = chars.size();
    while (i < n) {
        const char32_t c = chars[i];
        if (isCjk(c)) {
            qsizetype end = i;
            while (end < n && isCjk(chars[end]))
                ++end;
            if (end - i == 1)
                terms.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), 1));
            for (qsizetype k = i; k + 1 < end; ++k)
                terms.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[k]), 2));
            i = end;
        } else if (isWordChar(c)) {
            qsizetype end = i;
            while (end < n && isWordChar(chars[end]) && !isCjk(chars[end]))
                ++end;
            // A very long "word" is a hash or a data address: nobody searches for it.
            if (end - i >= 2 && end - i <= 40) {
                QString word = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), end - i);
                if (!stops.contains(word))
                    terms.append(std::move(word));
            }
            i = end;
        } else {
            ++i;
        }
    }
    return terms;
}

struct SearchIndexBuilder::Data {
    QJsonArray pages;    // [book path, title] per page
    QJsonArray contents; // per page: [page number, [[level, text, id], ...]]
    QHash<QString, std::vector<Posting>> terms;
    qint64 textChars = 0;
};

SearchIndexBuilder::SearchIndexBuilder() : d(std::make_unique<Data>()) {}
SearchIndexBuilder::~SearchIndexBuilder() = default;

int SearchIndexBuilder::pageCount() const {
    return static_cast<int>(d->pages.size());
}

qint64 SearchIndexBuilder::textChars() const {
    return d->textChars;
}

void SearchIndexBuilder::addPage(const QString& bookPath, const PageText& page) {
    const int number = pageCount();
    d->pages.append(QJsonArray{bookPath, page.title});
    d->textChars += page.text.size();

    QJsonArray headings;
    for (const PageText::Heading& heading : page.headings) {
        // The contents names the first three levels; more would make it as long as the book.
        if (heading.level > 3 || headings.size() >= 40)
            continue;
        if (headings.isEmpty() && heading.level == 1 && heading.text == page.title)
            continue;
        headings.append(QJsonArray{heading.level, heading.text.left(80), heading.id});
    }
    d->contents.append(QJsonArray{number, headings});

    QHash<QString, Posting> here;
    auto count = [&](const QString& text, bool title, bool heading) {
        for (const QString& term : searchTerms(text)) {
            Posting& p = here[term];
            p.page = number;
            // The title and headings are read again in the body text; their words count once there.
            if (title)
                p.title = true;
            else if (heading)
                p.heading = true;
            else
                ++p.count;
        }
    };
    count(page.title, true, false);
    for (const PageText::Heading& heading : page.headings)
        count(heading.text, false, true);
    count(page.text, false, false);
    for (auto it = here.begin(); it != here.end(); ++it)
        d->terms[it.key()].push_back(it.value());
}

QByteArray SearchIndexBuilder::index() const {
    // One line a term, in sorted order: how many characters it shares with the term before it, the rest
    // of the term, a tab, then per page the distance from the page before and one digit of weight
    // (occurrences up to 15, plus 16 for a heading, plus 32 for the title).
    QStringList sorted = d->terms.keys();
    std::sort(sorted.begin(), sorted.end());
    QByteArray out;
    QString previous;
    for (const QString& term : sorted) {
        qsizetype shared = 0;
        while (shared < std::min<qsizetype>({term.size(), previous.size(), 63}) && term[shared] == previous[shared])
            ++shared;
        // Never split a pair of UTF-16 halves.
        if (shared > 0 && term[shared - 1].isHighSurrogate())
            --shared;
        out.append(kDigits[shared]);
        out.append(term.mid(shared).toUtf8());
        out.append('\t');
        int last = 0;
        for (const Posting& p : d->terms.value(term)) {
            appendNumber(out, static_cast<quint32>(p.page - last));
            last = p.page;
            const int weight = std::min(p.count, 15) | (p.heading ? 16 : 0) | (p.title ? 32 : 0);
            out.append(kDigits[weight]);
        }
        out.append('\n');
        previous = term;
    }
    return out;
}

QByteArray SearchIndexBuilder::page() const {
    initSearchTemplate();
    QFile file(QStringLiteral(":/quillary/search/quillary-search.html"));
    file.open(QIODevice::ReadOnly);
    QByteArray page = file.readAll();
    QJsonObject book{{QStringLiteral("pages"), d->pages},
                     {QStringLiteral("contents"), d->contents},
                     {QStringLiteral("stopWords"), QJsonArray::fromStringList(stopWords())}};
    // Inside a script element nothing may close it early: "<" only occurs inside JSON strings, where
    // its escape means the same.
    const QByteArray json = QJsonDocument(book).toJson(QJsonDocument::Compact).replace("<", "\\u003c");
    const qsizetype bookAt = page.indexOf("@BOOK@");
    const qsizetype indexAt = page.indexOf("@INDEX@");
    if (bookAt < 0 || indexAt < bookAt)
        return {};
    return page.left(bookAt) + json + page.mid(bookAt + 6, indexAt - bookAt - 6) + index() + page.mid(indexAt + 7);
}

} // namespace quillary
