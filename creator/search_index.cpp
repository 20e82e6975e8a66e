#include "search_index.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <gumbo.h>

#include <algorithm>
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

QString collapseSpaces(const QString& text) {
    return text.simplified();
}

// Puts the children of an element or the document on `stack`, the first one on top.
void pushChildren(std::vector<const GumboNode*>& stack, const GumboNode* node) {
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = children.length; i > 0; --i)
        stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
}

struct Walker {
    PageText page;
    QString text;
    QString firstHeading;

    static bool hidden(GumboTag tag) {
        return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
               tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_IFRAME ||
               tag == GUMBO_TAG_OBJECT;
    }

    static int headingLevel(GumboTag tag) {
        switch (tag) {
        case GUMBO_TAG_H1: return 1;
        case GUMBO_TAG_H2: return 2;
        case GUMBO_TAG_H3: return 3;
        case GUMBO_TAG_H4: return 4;
        case GUMBO_TAG_H5: return 5;
        case GUMBO_TAG_H6: return 6;
        default: return 0;
        }
    }

    static QString attribute(const GumboNode* node, const char* name) {
        const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
        return a ? QString::fromUtf8(a->value) : QString();
    }

    // The text under `node`, without its hidden parts; an explicit stack keeps deep pages from
    // exhausting the program's own.
    static void collect(const GumboNode* root, QString& out, QString* firstId) {
        std::vector<const GumboNode*> stack{root};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
                out += QString::fromUtf8(node->v.text.text);
                continue;
            }
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
                continue;
            if (node->type == GUMBO_NODE_ELEMENT) {
                if (hidden(node->v.element.tag))
                    continue;
                if (firstId && firstId->isEmpty()) {
                    *firstId = attribute(node, "id");
                    if (firstId->isEmpty() && node->v.element.tag == GUMBO_TAG_A)
                        *firstId = attribute(node, "name");
                }
                out += QLatin1Char(' ');
            }
            pushChildren(stack, node);
        }
    }

    void walk(const GumboNode* root) {
        std::vector<const GumboNode*> stack{root};
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
                text += QString::fromUtf8(node->v.text.text);
                continue;
            }
            if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
                continue;
            if (node->type == GUMBO_NODE_ELEMENT) {
                const GumboTag tag = node->v.element.tag;
                if (tag == GUMBO_TAG_TITLE) {
                    QString title;
                    collect(node, title, nullptr);
                    if (page.title.isEmpty())
                        page.title = collapseSpaces(title);
                    continue;
                }
                if (hidden(tag))
                    continue;
                if (const int level = headingLevel(tag)) {
                    PageText::Heading heading;
                    heading.level = level;
                    QString words;
                    // The heading's own id, else one of an element inside it (a common anchor form).
                    QString id = attribute(node, "id");
                    collect(node, words, id.isEmpty() ? &id : nullptr);
                    heading.text = collapseSpaces(words);
                    heading.id = id;
                    if (!heading.text.isEmpty()) {
                        page.headings.append(heading);
                        if (firstHeading.isEmpty())
                            firstHeading = heading.text;
                    }
                    text += QLatin1Char(' ') + words + QLatin1Char(' ');
                    continue;
                }
                text += QLatin1Char(' ');
            }
            pushChildren(stack, node);
        }
    }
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
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
    Walker walker;
    // <title> lives in the head, which the visible text leaves out: read it first.
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty() && walker.page.title.isEmpty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        if (node->v.element.tag == GUMBO_TAG_TITLE) {
            QString title;
            Walker::collect(node, title, nullptr);
            walker.page.title = collapseSpaces(title);
            break;
        }
        if (node->v.element.tag == GUMBO_TAG_BODY)
            continue;
        pushChildren(stack, node);
    }
    walker.walk(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    PageText page = std::move(walker.page);
    page.text = collapseSpaces(walker.text);
    if (page.title.isEmpty())
        page.title = walker.firstHeading;
    return page;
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
