#include "creator/search/search_index.h"

#include "creator/scan/page_encoding.h"
#include "creator/search/page_chrome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

static void initSearchTemplate() {
    Q_INIT_RESOURCE(search);
}

namespace quillary {

namespace {

// How the index is written. The search page carries these (book.format) and its script reads the index
// by them, so that the two sides cannot drift apart.
// Digits of the index's numbers: 64 characters that need no escaping in HTML or JavaScript. A number is
// written most significant digit first, in base kMoreDigits; every digit but its last is one of the
// upper half, which says that more digits follow.
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
constexpr int kMoreDigits = 32;
// A posting's weight, one digit: a page's occurrences of the term up to kMostCounted, plus kInHeading
// when a heading holds it, plus kInTitle when the title does.
constexpr int kMostCounted = 15;
constexpr int kInHeading = 16;
constexpr int kInTitle = 32;
// The mark before a block's first term, which is written whole.
constexpr char kBlockMark = '~';
static_assert(sizeof kDigits - 1 == 2 * kMoreDigits && kMostCounted + kInHeading + kInTitle < 2 * kMoreDigits);
// Terms per block of the index (see SearchIndexBuilder::index).
constexpr std::size_t kIndexBlock = 64;

// Words too common to find anything with, in sorted order; the page's script drops them from queries
// as well.
constexpr std::string_view kStopWords[] = {
    "a",    "all",  "also", "an",    "and",  "are",  "as",   "at",    "be",  "been",  "but",  "by",    "can",   "for",
    "from", "has",  "have", "if",    "in",   "into", "is",   "it",    "its", "may",   "more", "not",   "of",    "on",
    "one",  "only", "or",   "other", "so",   "such", "than", "that",  "the", "their", "then", "there", "these", "they",
    "this", "to",   "was",  "we",    "were", "what", "when", "which", "who", "will",  "with", "would", "you",   "your"};

// A name or word of up to eight ASCII letters and digits as one number, its bytes from the low end: as
// none of them is zero, names of different lengths never share one. Longer ones are all 0.
[[gnu::always_inline]] constexpr std::uint64_t shortKey(std::string_view word) {
    std::uint64_t key = 0;
    if (word.size() <= 8)
        for (std::size_t i = 0; i < word.size(); ++i)
            key |= std::uint64_t(static_cast<unsigned char>(word[i])) << (8 * i);
    return key;
}

// The keys of `words`, sorted: a word is looked for by comparing numbers, not strings.
template <std::size_t N> constexpr std::array<std::uint64_t, N> sortedKeys(const std::string_view (&words)[N]) {
    std::array<std::uint64_t, N> keys{};
    for (std::size_t i = 0; i < N; ++i)
        keys[i] = shortKey(words[i]);
    std::sort(keys.begin(), keys.end());
    return keys;
}

template <std::size_t N> bool hasKey(const std::array<std::uint64_t, N>& keys, std::uint64_t key) {
    return std::binary_search(keys.begin(), keys.end(), key);
}

// The stop words' keys in a table of 256 places, each at its hash or the first free place after it:
// a word is looked for in one or two steps, where a search of the sorted keys takes six.
constexpr std::array<std::uint64_t, 256> kStopWordTable = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::string_view word : kStopWords) {
        const std::uint64_t key = shortKey(word);
        std::size_t at = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 56);
        while (table[at] != 0)
            at = (at + 1) & 255;
        table[at] = key;
    }
    return table;
}();

bool isStopWord(std::string_view word) {
    if (word.size() > 5)
        return false;
    const std::uint64_t key = shortKey(word);
    for (std::size_t at = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 56); kStopWordTable[at] != 0;
         at = (at + 1) & 255)
        if (kStopWordTable[at] == key)
            return true;
    return false;
}

QStringList stopWords() {
    QStringList words;
    for (std::string_view word : kStopWords)
        words << QString::fromLatin1(word.data(), qsizetype(word.size()));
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

// ASCII letters and digits lower-cased; 0 for the other ASCII characters, which part words.
constexpr std::array<char, 128> kAsciiWord = [] {
    std::array<char, 128> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = char(c);
    for (int c = 'a'; c <= 'z'; ++c)
        table[std::size_t(c)] = table[std::size_t(c - 'a' + 'A')] = char(c);
    return table;
}();

// A very long "word" is a hash or a data address: nobody searches for it.
constexpr qsizetype kLongestTerm = 40;

// The terms of text already folded, as UTF-8 to `take`.
template <typename Take> void foldedTerms(const QString& folded, Take& take) {
    const QList<uint> chars = folded.toUcs4();
    qsizetype i = 0;
    const qsizetype n = chars.size();
    auto takeChars = [&](qsizetype from, qsizetype count) {
        const QByteArray term = QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[from]), count).toUtf8();
        take(std::string_view(term.constData(), std::size_t(term.size())));
    };
    while (i < n) {
        const char32_t c = chars[i];
        if (isCjk(c)) {
            qsizetype end = i;
            while (end < n && isCjk(chars[end]))
                ++end;
            if (end - i == 1)
                takeChars(i, 1);
            for (qsizetype k = i; k + 1 < end; ++k)
                takeChars(k, 2);
            i = end;
        } else if (isWordChar(c)) {
            qsizetype end = i;
            while (end < n && isWordChar(chars[end]) && !isCjk(chars[end]))
                ++end;
            if (end - i >= 2 && end - i <= kLongestTerm) {
                const QByteArray word =
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(&chars[i]), end - i).toUtf8();
                if (!isStopWord(std::string_view(word.constData(), std::size_t(word.size()))))
                    takeChars(i, end - i);
            }
            i = end;
        } else {
            ++i;
        }
    }
}

// Calls `take` with each search term of `text` (see searchTerms) as UTF-8. ASCII punctuation and
// spaces part every word and fold to themselves, so the text is taken a stretch between them at a
// time: a stretch of ASCII letters and digits (nearly every word of most pages) is one word, lower-cased
// here; only a stretch with other characters is folded and read by the rules for every script.
template <typename Take> void forEachTerm(QStringView text, Take&& take) {
    const char16_t* const p = text.utf16();
    const qsizetype n = text.size();
    char word[kLongestTerm];
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80 && !kAsciiWord[p[i]]) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool ascii = true;
        while (end < n && (p[end] >= 0x80 || kAsciiWord[p[end]])) {
            ascii = ascii && p[end] < 0x80;
            ++end;
        }
        if (!ascii) {
            foldedTerms(foldText(text.sliced(i, end - i).toString()), take);
        } else if (end - i >= 2 && end - i <= kLongestTerm) {
            for (qsizetype k = i; k < end; ++k)
                word[k - i] = kAsciiWord[p[k]];
            const std::string_view term(word, std::size_t(end - i));
            if (!isStopWord(term))
                take(term);
        }
        i = end;
    }
}

bool isAsciiWordChar(char16_t c) {
    return c < 0x80 && kAsciiWord[c];
}

// Calls `take` with each ASCII name whose words are joined by "-", "." or "::" ("f-string", "os.path",
// "std::vec::vec"), lower-cased, as one more term: the words are terms of their own too, and a query
// for the whole name finds the pages that write it so.
template <typename Take> void forEachCompound(QStringView text, Take&& take) {
    const char16_t* const p = text.utf16();
    const qsizetype n = text.size();
    auto joinerAt = [&](qsizetype at) -> qsizetype { // the joiner's length at `at` when a word follows it
        if (at < n && (p[at] == '-' || p[at] == '.') && at + 1 < n && isAsciiWordChar(p[at + 1]))
            return 1;
        if (at + 1 < n && p[at] == ':' && p[at + 1] == ':' && at + 2 < n && isAsciiWordChar(p[at + 2]))
            return 2;
        return 0;
    };
    char term[kLongestTerm];
    qsizetype i = 0;
    while (i < n) {
        if (!isAsciiWordChar(p[i]) || (i > 0 && (isAsciiWordChar(p[i - 1]) || p[i - 1] >= 0x80))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        int joins = 0;
        for (;;) {
            while (end < n && isAsciiWordChar(p[end]))
                ++end;
            const qsizetype joiner = joinerAt(end);
            if (!joiner)
                break;
            end += joiner;
            ++joins;
        }
        // A name glued to other letters is no name of its own.
        if (joins > 0 && end - i <= kLongestTerm && (end == n || p[end] < 0x80)) {
            for (qsizetype k = i; k < end; ++k)
                term[k - i] = p[k] < 0x80 && kAsciiWord[p[k]] ? kAsciiWord[p[k]] : char(p[k]);
            take(std::string_view(term, std::size_t(end - i)));
        }
        i = end;
    }
}

// The title without the site's name behind it: "os.path" of "os.path — Python 3.11 documentation".
QString titleHead(QString title) {
    for (const char* separator : {" \u2014 ", " \u2013 ", " - ", " | "}) {
        const qsizetype at = title.indexOf(QString::fromUtf8(separator));
        if (at > 0)
            title.truncate(at);
    }
    return title;
}

// Whether UTF-8 `a` comes before `b` in the order of their UTF-16 forms, as the page's script compares
// strings: the order of code points, but for U+E000 to U+FFFF (lead bytes 0xEE and 0xEF), which UTF-16
// puts behind every character past U+FFFF. Strings that agree up to a byte agree up to a character
// boundary or within characters of one length, so the first byte that differs decides.
bool utf16Less(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() < b.size();
    const auto rank = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0xEE || byte == 0xEF ? byte + 0x10 : unsigned(byte);
    };
    return rank(a[i]) < rank(b[i]);
}

void appendNumber(QByteArray& out, quint32 value) {
    // Most significant digit first; every digit but the last is marked by the upper half of the digits.
    char digits[8];
    int n = 0;
    do {
        digits[n++] = static_cast<char>(value % kMoreDigits);
        value /= kMoreDigits;
    } while (value != 0);
    for (int i = n - 1; i >= 0; --i)
        out.append(kDigits[digits[i] + (i > 0 ? kMoreDigits : 0)]);
}

// The page's text read in one pass over its bytes. A page's words need no document tree, and building
// one costs several times more than the whole rest of a compile.
class PageScanner {
public:
    explicit PageScanner(const QByteArray& html) : m_p(html.constData()), m_end(html.constData() + html.size()) {
        m_text.reserve(std::size_t(html.size()));
    }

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
        page.text = QString::fromUtf8(m_text.data(), qsizetype(m_text.size())).simplified();
        if (page.title.isEmpty() && !page.headings.isEmpty())
            page.title = page.headings.first().text;
        return page;
    }

private:
    static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

    static bool startsWithNoCase(const char* p, const char* end, std::string_view word) {
        if (end - p < static_cast<std::ptrdiff_t>(word.size()))
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (lowerAscii(p[i]) != word[i])
                return false;
        return true;
    }

    // Moves past the next "<"; false, at the page's end, when there is none.
    bool toNextTag() {
        const char* lt = static_cast<const char*>(std::memchr(m_p, '<', static_cast<std::size_t>(m_end - m_p)));
        m_p = lt ? lt + 1 : m_end;
        return lt != nullptr;
    }

    // Moves past the next "</name" (any case) and its ">"; the end of the page when there is none.
    void skipPast(std::string_view closing) {
        while (toNextTag()) {
            if (startsWithNoCase(m_p, m_end, closing)) {
                const char* gt = static_cast<const char*>(std::memchr(m_p, '>', static_cast<std::size_t>(m_end - m_p)));
                m_p = gt ? gt + 1 : m_end;
                return;
            }
        }
    }

    // Moves past the end of the element whose opening tag named `name` (lower case) was just read,
    // counting the elements of that name nested in it; the end of the page when it never ends.
    void skipElement(std::string_view name) {
        int depth = 1;
        while (toNextTag()) {
            if (m_end - m_p >= 3 && m_p[0] == '!' && m_p[1] == '-' && m_p[2] == '-') {
                const char* close = std::search(m_p + 3, m_end, "-->", "-->" + 3);
                m_p = close == m_end ? m_end : close + 3;
                continue;
            }
            const bool closing = m_p < m_end && *m_p == '/';
            const char* at = closing ? m_p + 1 : m_p;
            if (!startsWithNoCase(at, m_end, name))
                continue;
            const char* after = at + name.size();
            if (after < m_end && *after != '>' && *after != '/' && !std::isspace(static_cast<unsigned char>(*after)))
                continue;
            const char* gt = static_cast<const char*>(std::memchr(after, '>', static_cast<std::size_t>(m_end - after)));
            const bool selfClosing = gt && gt > after && gt[-1] == '/';
            if (closing)
                --depth;
            else if (!selfClosing)
                ++depth;
            m_p = gt ? gt + 1 : m_end;
            if (depth == 0)
                return;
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
            m_title.append(bytes.data(), std::size_t(bytes.size()));
            return;
        }
        m_text.append(bytes.data(), std::size_t(bytes.size()));
        if (m_headingLevel)
            m_heading.append(bytes.data(), std::size_t(bytes.size()));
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
            code = QByteArray(name.data() + (hex ? 2 : 1), qsizetype(name.size() - (hex ? 2 : 1)))
                       .toUInt(&ok, hex ? 16 : 10);
            if (!ok)
                code = 0;
        } else {
            static const std::pair<std::string_view, char32_t> named[] = {
                {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},
                {"nbsp", 0xA0},    {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026}, {"rsquo", 0x2019},
                {"lsquo", 0x2018}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"copy", 0xA9},     {"reg", 0xAE},
                {"trade", 0x2122}, {"laquo", 0xAB},   {"raquo", 0xBB},   {"middot", 0xB7},   {"bull", 0x2022},
                {"rarr", 0x2192},  {"larr", 0x2190},  {"times", 0xD7},   {"eacute", 0xE9},   {"egrave", 0xE8},
                {"agrave", 0xE0},  {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},     {"szlig", 0xDF},
                {"ccedil", 0xE7},  {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},     {"Eacute", 0xC9},
                {"shy", 0xAD},     {"zwj", 0x200D},   {"zwnj", 0x200C},  {"thinsp", 0x2009}, {"ensp", 0x2002}};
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

    void flushHeading() {
        if (!m_headingLevel)
            return;
        PageText::Heading heading;
        heading.level = m_headingLevel;
        heading.text = QString::fromUtf8(m_heading.data(), qsizetype(m_heading.size())).simplified();
        heading.id = m_headingId;
        if (!heading.text.isEmpty())
            m_page.headings.append(heading);
        m_headingLevel = 0;
        m_heading.clear();
        m_headingId.clear();
    }

    void tag() {
        const char* start = m_p + 1;
        if (m_end - start >= 3 && start[0] == '!' && start[1] == '-' && start[2] == '-') {
            const char* close = std::search(start + 3, m_end, "-->", "-->" + 3);
            m_p = close == m_end ? m_end : close + 3;
            return;
        }
        const bool closing = start < m_end && *start == '/';
        const char* name = closing ? start + 1 : start;
        const char* nameEnd = name;
        // Custom elements (rustdoc's "rustdoc-toolbar") have a "-" in their name.
        while (nameEnd < m_end && static_cast<unsigned char>(*nameEnd) < 0x80 &&
               (kAsciiWord[std::size_t(*nameEnd)] || (*nameEnd == '-' && nameEnd > name)))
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
        // Only names of up to eight letters matter here; longer ones all have the key 0.
        char lowered[8];
        const std::size_t nameSize = static_cast<std::size_t>(nameEnd - name);
        for (std::size_t i = 0; i < std::min(nameSize, sizeof lowered); ++i)
            lowered[i] = lowerAscii(name[i]);
        const std::string_view tagName(lowered, std::min(nameSize, sizeof lowered));
        const std::uint64_t key = nameSize <= sizeof lowered ? shortKey(tagName) : 0;

        // A site's navigation repeats on every page: it would match every query and fill every snippet.
        // (Navigation bars and the like are theme chrome, page_chrome.h.)
        static constexpr auto hidden = sortedKeys(kHiddenTextTags);
        if (!closing && hasKey(hidden, key)) {
            skipPast(std::string("/").append(tagName));
            return;
        }
        if (key == shortKey("article") || key == shortKey("main"))
            m_contentDepth = std::max(0, m_contentDepth + (closing ? -1 : 1));
        if (!closing && !attributes.ends_with('/')) {
            std::string fullName(name, nameEnd);
            for (char& c : fullName)
                c = lowerAscii(c);
            if (isChromeElement(fullName, attributes, m_contentDepth > 0)) {
                skipElement(fullName);
                append(QByteArrayView(" ", 1));
                return;
            }
        }
        // Words on both sides of a tag stay apart, as a browser shows them (inline tags may glue words,
        // but a space too many never hides a word). Links count as apart: a row of them reads as words.
        static constexpr auto inlineTags = sortedKeys(kInlineTags);
        if (!hasKey(inlineTags, key))
            append(QByteArrayView(" ", 1));
        if (key == shortKey("title")) {
            if (!closing && m_page.title.isEmpty())
                m_inTitle = true;
            else if (closing && m_inTitle) {
                m_inTitle = false;
                m_page.title = QString::fromUtf8(m_title.data(), qsizetype(m_title.size())).simplified();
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
            if (id.empty() && key == shortKey("a"))
                id = attributeValue(attributes, "name");
            m_headingId = QString::fromUtf8(id);
        }
    }

    const char* m_p;
    const char* m_end;
    PageText m_page;
    // Plain strings: appending to them is a few instructions, and a page appends some thousand times.
    std::string m_text;
    std::string m_title;
    std::string m_heading;
    QString m_headingId;
    int m_headingLevel = 0;
    int m_contentDepth = 0; // <article> and <main> elements open around the text being read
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
    return PageScanner(utf8PageText(html, true)).scan();
}

PageText extractPageTextFromUtf8(const QByteArray& utf8) {
    return PageScanner(utf8).scan();
}

bool isIndexedPage(const QString& bookPath) {
    const QString lower = bookPath.toLower();
    for (const char* ending : {".html", ".htm", ".xhtml", ".shtml"})
        if (lower.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

QStringList searchTerms(const QString& text) {
    QStringList terms;
    auto take = [&](std::string_view term) { terms.append(QString::fromUtf8(term.data(), qsizetype(term.size()))); };
    forEachTerm(text, take);
    forEachCompound(text, take);
    return terms;
}

struct SearchIndexBuilder::Data {
    QJsonArray pages;    // [book path, title] per page
    QJsonArray contents; // per page: [page number, [[level, text, id], ...]]
    // Looked up by a view of the term, without making a string of each word read.
    struct TermHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view term) const { return std::hash<std::string_view>{}(term); }
    };
    std::unordered_map<std::string, int, TermHash, std::equal_to<>> numbers; // term (UTF-8) -> its number
    std::vector<std::vector<Posting>> postings;                              // by number, in page order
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

CountedPage countTerms(PageText page) {
    CountedPage counted;
    counted.page = std::move(page);
    struct TermHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view term) const { return std::hash<std::string_view>{}(term); }
    };
    std::unordered_map<std::string, std::size_t, TermHash, std::equal_to<>> at; // term -> its place in terms
    enum Where { InTitle, InHeading, InText };
    auto count = [&](const QString& text, Where where) {
        auto take = [&](std::string_view term) {
            auto found = at.find(term);
            if (found == at.end()) {
                found = at.emplace(std::string(term), counted.terms.size()).first;
                counted.terms.push_back(CountedPage::Term{found->first});
            }
            CountedPage::Term& t = counted.terms[found->second];
            // The title and headings are read again in the body text; their words count once there.
            if (where == InTitle)
                t.title = true;
            else if (where == InHeading)
                t.heading = true;
            else
                ++t.count;
        };
        forEachTerm(text, take);
        forEachCompound(text, take);
    };
    count(counted.page.title, InTitle);
    for (const PageText::Heading& heading : counted.page.headings)
        count(heading.text, InHeading);
    count(counted.page.text, InText);
    return counted;
}

void SearchIndexBuilder::addPage(const QString& bookPath, const PageText& page) {
    addPage(bookPath, countTerms(page));
}

void SearchIndexBuilder::addPage(const QString& bookPath, const CountedPage& counted) {
    const PageText& page = counted.page;
    const int number = pageCount();
    d->pages.append(QJsonArray{bookPath, page.title});
    d->textChars += page.text.size();

    QJsonArray headings;
    for (const PageText::Heading& heading : page.headings) {
        // The contents names the first three levels; more would make it as long as the book.
        if (heading.level > 3 || headings.size() >= 40)
            continue;
        // A first heading that repeats the title (with or without the site's name) is not listed again.
        if (headings.isEmpty() && heading.level == 1 &&
            (heading.text == page.title || heading.text == titleHead(page.title)))
            continue;
        headings.append(QJsonArray{heading.level, heading.text.left(80), heading.id});
    }
    d->contents.append(QJsonArray{number, headings});

    for (const CountedPage::Term& t : counted.terms) {
        auto found = d->numbers.find(std::string_view(t.term));
        if (found == d->numbers.end()) {
            found = d->numbers.emplace(t.term, int(d->postings.size())).first;
            d->postings.emplace_back();
        }
        d->postings[std::size_t(found->second)].push_back(Posting{number, t.count, t.heading, t.title});
    }
}

QByteArray SearchIndexBuilder::index() const {
    // One line a term, in sorted order: how many characters it shares with the term before it, the rest
    // of the term, a tab, then per page the distance from the page before and one digit of weight
    // (occurrences up to kMostCounted, plus kInHeading and kInTitle). The order and the shared
    // characters are those of UTF-16, as the page's script compares strings. Every kIndexBlock-th line
    // starts a block: "~" and its whole term, so that the script finds a term by reading the blocks'
    // first terms and one block, never the whole index.
    // Sorted as UTF-8, in UTF-16's order: tens of thousands of terms sort several times faster than as
    // strings of their own.
    std::vector<std::pair<std::string_view, int>> sorted;
    sorted.reserve(d->numbers.size());
    for (const auto& [term, number] : d->numbers)
        sorted.emplace_back(term, number);
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return utf16Less(a.first, b.first); });
    QByteArray out;
    QString previous;
    std::size_t line = 0;
    for (const auto& [utf8, number] : sorted) {
        const QString term = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        qsizetype shared = 0;
        while (shared < std::min<qsizetype>({term.size(), previous.size(), qsizetype(sizeof kDigits - 2)}) &&
               term[shared] == previous[shared])
            ++shared;
        // Never split a pair of UTF-16 halves.
        if (shared > 0 && term[shared - 1].isHighSurrogate())
            --shared;
        if (line++ % kIndexBlock == 0) {
            shared = 0;
            out.append(kBlockMark);
        } else {
            out.append(kDigits[shared]);
        }
        out.append(term.mid(shared).toUtf8());
        out.append('\t');
        int last = 0;
        for (const Posting& p : d->postings[std::size_t(number)]) {
            appendNumber(out, static_cast<quint32>(p.page - last));
            last = p.page;
            const int weight =
                std::min(p.count, kMostCounted) + (p.heading ? kInHeading : 0) + (p.title ? kInTitle : 0);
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
    QJsonObject book{
        {QStringLiteral("pages"), d->pages},
        {QStringLiteral("stopWords"), QJsonArray::fromStringList(stopWords())},
        {QStringLiteral("format"), QJsonObject{{QStringLiteral("digits"), QLatin1String(kDigits)},
                                               {QStringLiteral("moreDigits"), kMoreDigits},
                                               {QStringLiteral("mostCounted"), kMostCounted},
                                               {QStringLiteral("inHeading"), kInHeading},
                                               {QStringLiteral("inTitle"), kInTitle},
                                               {QStringLiteral("blockMark"), QString(QChar(kBlockMark))}}}};
    // Inside a script element nothing may close it early: "<" only occurs inside JSON strings, where
    // its escape means the same.
    auto scriptJson = [](const QJsonDocument& document) {
        return document.toJson(QJsonDocument::Compact).replace("<", "\\u003c");
    };
    QByteArray json = scriptJson(QJsonDocument(book));
    json.insert(json.size() - 1, ",\"chrome\":" + chromeRulesJson());
    // The contents on their own: the page reads them when the reader opens them, not before each search.
    const QByteArray contents = scriptJson(QJsonDocument(d->contents));
    QByteArray out;
    qsizetype from = 0;
    for (const auto& [marker, text] :
         {std::pair<QByteArrayView, QByteArray>{"@BOOK@", json}, {"@CONTENTS@", contents}, {"@INDEX@", index()}}) {
        const qsizetype at = page.indexOf(marker, from);
        if (at < 0)
            return {};
        out += page.mid(from, at - from) + text;
        from = at + marker.size();
    }
    return out + page.mid(from);
}

} // namespace quillary
