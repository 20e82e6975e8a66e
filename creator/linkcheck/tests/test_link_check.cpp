#include "creator/linkcheck/link_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <mutex>

#include <sys/stat.h>

using namespace quillary;

Q_DECLARE_METATYPE(quillary::LinkKind)

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

QString describe(const QList<LinkFinding>& findings) {
    QStringList lines;
    for (const LinkFinding& f : findings)
        lines << QStringLiteral("%1:%2:%3 %4 %5 -> %6")
                     .arg(f.file)
                     .arg(f.line)
                     .arg(f.column)
                     .arg(linkKindText(f.kind), f.reference, f.target);
    return lines.join(u'\n');
}

} // namespace

// The fixture: a book folder with a few files in the book, a few left out, and one file beside it.
//   outside.png                 beside the folder
//   book/page.html              the page under test (rewritten by each row; in the book)
//   book/page two.html          in the book
//   book/pictures/logo.png      in the book
//   book/pictures/big.png       left out
//   book/Caps/Photo.jpg         in the book
//   book/.hidden/secret.png     left out (a hidden folder)
//   book/sub/inner.html         in the book
//   book/css/base.css           in the book
//   book/café.png               in the book
class TestLinkCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void references_data();
    void references();
    void markup_data();
    void markup();
    void positions();
    void externalAddresses();
    void styleSheetFile();
    void pageInItsDeclaredCharacterSet_data();
    void pageInItsDeclaredCharacterSet();
    void unreadablePageIsReported();
    void pipeInPlaceOfAPageIsNotWaitedOn();
    void hostilePages_data();
    void hostilePages();
    void eachLimitStopsOnlyItsPage_data();
    void eachLimitStopsOnlyItsPage();
    void deepTreeIsFreedWithoutRecursion();
    void findingsPastTheListingLimitsAreCounted();
    void brokenLinkAmongManyAddressesIsNamed();
    void findingsFollowTheBookOrder();
    void listenerIsHandedEveryPageOnce();
    void sampleBookIsClean();

private:
    LinkReport checkPage(const QByteArray& html);
    QString book(const QString& relative) const { return m_root.path() + QStringLiteral("/book/") + relative; }

    QTemporaryDir m_root;
    QList<ScanEntry> m_bookFiles;
    QHash<QString, LinkKind> m_leftOutWhy;
};

void TestLinkCheck::initTestCase() {
    QVERIFY(m_root.isValid());
    writeFile(m_root.path() + QStringLiteral("/outside.png"), "png");
    const QStringList inBook{QStringLiteral("page.html"),         QStringLiteral("page two.html"),
                             QStringLiteral("pictures/logo.png"), QStringLiteral("Caps/Photo.jpg"),
                             QStringLiteral("sub/inner.html"),    QStringLiteral("css/base.css"),
                             QStringLiteral("café.png")};
    for (const QString& f : inBook) {
        writeFile(book(f), "x");
        m_bookFiles << ScanEntry{u'/' + f.toLower(), book(f)};
    }
    // Two files whose names differ only in case: the book holds the first under the one path.
    writeFile(book(QStringLiteral("Twin.png")), "x");
    writeFile(book(QStringLiteral("twin.png")), "x");
    m_bookFiles << ScanEntry{QStringLiteral("/twin.png"), book(QStringLiteral("Twin.png"))};
    // Left out on purpose, and past the file limit.
    for (const QString& f : {QStringLiteral("pictures/skipped.png"), QStringLiteral("pictures/late.png")})
        writeFile(book(f), "x");
    m_leftOutWhy.insert(book(QStringLiteral("pictures/skipped.png")), LinkKind::Excluded);
    m_leftOutWhy.insert(book(QStringLiteral("pictures/late.png")), LinkKind::OverLimit);
    writeFile(book(QStringLiteral("_sources/old/page.txt")), "x");
    m_leftOutWhy.insert(book(QStringLiteral("_sources/")), LinkKind::Excluded);
    writeFile(book(QStringLiteral("pictures/big.png")), "x");
    writeFile(book(QStringLiteral(".hidden/secret.png")), "x");
}

LinkReport TestLinkCheck::checkPage(const QByteArray& html) {
    QFile f(book(QStringLiteral("page.html")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(html);
    f.close();
    return checkLinks(m_root.path() + QStringLiteral("/book/"), m_bookFiles, {}, m_leftOutWhy);
}

void TestLinkCheck::references_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QList<LinkKind>>("kinds");
    QTest::addColumn<QStringList>("targets"); // relative to the fixture root; "ABS:" rows are taken as they are

    using K = LinkKind;
    const QString root = m_root.path();
    QTest::newRow("sound: relative, escapes, query and fragment, backslash, root-relative, ./ and ..")
        << QStringLiteral("<img src=\"pictures/logo.png\"><a href=\"page%20two.html?x=1#s\">2</a>"
                          "<img src=\"pictures\\logo.png\"><img src=\"/Caps/Photo.jpg\">"
                          "<a href=\"./sub/../page two.html\">3</a><img src=\"caf%C3%A9.png\">")
        << QList<K>{} << QStringList{};
    QTest::newRow("\"/\" is the book's folder, as on a web server whose root it is")
        << QStringLiteral("<link rel=stylesheet href=\"/css/base.css\"><a href=\"/sub/../page.html\">p</a>"
                          "<a href=\"/../../page.html\">p</a><img src=\"/outside.png\"><img src=\"%1/book/page.html\">")
               .arg(root)
        << QList<K>{K::Missing, K::Missing} << QStringList{"book/outside.png", "book" + root + "/book/page.html"};
    QTest::newRow("links no browser loads are not followed")
        << QStringLiteral("<link rel=\"canonical\" href=\"file:///home/me/book/page.html\">"
                          "<link rel=\"alternate\" href=\"gone.xml\"><link rel=\"next prev\" href=\"gone.html\">"
                          "<link href=\"nowhere.html\"><link rel=\"shortcut icon\" href=\"gone.ico\">"
                          "<link rel=\"preload\" href=\"gone.woff2\">")
        << QList<K>{K::Missing, K::Missing} << QStringList{"book/gone.ico", "book/gone.woff2"};
    QTest::newRow("ignored: fragments, scripts, data, tel, the page itself, empty")
        << QStringLiteral("<a href=\"#top\">a</a><a href=\"javascript:void(0)\">b</a>"
                          "<img src=\"data:image/png;base64,AAAA\"><a href=\"tel:123\">c</a>"
                          "<a href=\"?x=1\">d</a><img src=\"\"><a href=\"  \">e</a>")
        << QList<K>{} << QStringList{};
    QTest::newRow("missing page") << QStringLiteral("<a href=\"missing.html\">m</a>") << QList<K>{K::Missing}
                                  << QStringList{"book/missing.html"};
    QTest::newRow("missing poster, object data, body background")
        << QStringLiteral("<body background=\"paper.gif\"><video poster=\"poster.jpg\"></video>"
                          "<object data=\"movie.swf\"></object>")
        << QList<K>{K::Missing, K::Missing, K::Missing}
        << QStringList{"book/paper.gif", "book/poster.jpg", "book/movie.swf"};
    QTest::newRow("missing style sheet and SVG sprite")
        << QStringLiteral("<link rel=stylesheet href=\"css/nothere.css\"><svg><use xlink:href=\"icons.svg#i\"/></svg>")
        << QList<K>{K::Missing, K::Missing} << QStringList{"book/css/nothere.css", "book/icons.svg"};
    QTest::newRow("second srcset candidate missing")
        << QStringLiteral("<img srcset=\"pictures/logo.png 1x, gone.png 2x\">") << QList<K>{K::Missing}
        << QStringList{"book/gone.png"};
    QTest::newRow("url() in a style attribute and @import in a style element")
        << QStringLiteral("<div style=\"background: url('bg.png')\"></div><style>@import \"print.css\";</style>")
        << QList<K>{K::Missing, K::Missing} << QStringList{"book/bg.png", "book/print.css"};
    QTest::newRow("outside the folder: climbs above the root")
        << QStringLiteral("<img src=\"../outside.png\"><img src=\"sub/../../outside.png\">")
        << QList<K>{K::Outside, K::Outside} << QStringList{"outside.png", "outside.png"};
    QTest::newRow("climbs above the root but the window finds the file there")
        << QStringLiteral("<img src=\"../pictures/logo.png\">") << QList<K>{} << QStringList{};
    QTest::newRow("outside: above the root, file: and drive paths")
        << QStringLiteral("<img src=\"../../../../../../../../../../etc/hosts\"><a href=\"file:///etc/hosts\">f</a>"
                          "<a href=\"C:\\books\\x.htm\">c</a>")
        << QList<K>{K::Outside, K::Outside, K::Outside}
        << QStringList{"ABS:/etc/hosts", "ABS:file:///etc/hosts", "ABS:C:\\books\\x.htm"};
    QTest::newRow("left out by the filters and by a hidden folder")
        << QStringLiteral("<img src=\"pictures/big.png\"><img src=\".hidden/secret.png\">")
        << QList<K>{K::LeftOut, K::LeftOut} << QStringList{"book/pictures/big.png", "book/.hidden/secret.png"};
    QTest::newRow("letter case differs from a file in the book")
        << QStringLiteral("<img src=\"caps/photo.JPG\">") << QList<K>{K::LetterCase}
        << QStringList{"book/Caps/Photo.jpg"};
    QTest::newRow("letter case differs from a file left out")
        << QStringLiteral("<img src=\"Pictures/BIG.png\">") << QList<K>{K::LeftOut}
        << QStringList{"book/pictures/big.png"};
    QTest::newRow("left out by --exclude (itself or its folder) and by the file limit")
        << QStringLiteral("<img src=\"pictures/skipped.png\"><img src=\"pictures/late.png\">"
                          "<a href=\"_sources/old/page.txt\">s</a>")
        << QList<K>{K::Excluded, K::OverLimit, K::Excluded}
        << QStringList{"book/pictures/skipped.png", "book/pictures/late.png", "book/_sources/old/page.txt"};
    QTest::newRow("two files differ only in case: the exact name and another case")
        << QStringLiteral("<img src=\"twin.png\"><img src=\"Twin.png\"><img src=\"TWIN.png\">")
        << QList<K>{K::CaseTwin, K::LetterCase} << QStringList{"book/twin.png", "book/Twin.png"};
    QTest::newRow("a folder") << QStringLiteral("<a href=\"sub/\">s</a><a href=\"Sub\">S</a>")
                              << QList<K>{K::Folder, K::Folder} << QStringList{"book/sub", "book/sub"};
    QTest::newRow("base href moves relative references")
        << QStringLiteral("<base href=\"sub/\"><a href=\"inner.html\">i</a><a href=\"page.html\">p</a>")
        << QList<K>{K::Missing} << QStringList{"book/sub/page.html"};
    QTest::newRow("web base href makes relative references web addresses")
        << QStringLiteral("<base href=\"https://example.org/\"><img src=\"x.png\">") << QList<K>{} << QStringList{};
}

void TestLinkCheck::references() {
    QFETCH(QString, html);
    QFETCH(QList<LinkKind>, kinds);
    QFETCH(QStringList, targets);
    const LinkReport r = checkPage("<!DOCTYPE html>\n<title>t</title>\n" + html.toUtf8());
    QVERIFY2(r.broken.size() == kinds.size(), qPrintable(describe(r.broken)));
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const LinkFinding& f = r.broken[i];
        QVERIFY2(f.kind == kinds[i], qPrintable(describe(r.broken)));
        const QString expected =
            targets[i].startsWith(QLatin1String("ABS:")) ? targets[i].mid(4) : m_root.path() + u'/' + targets[i];
        QCOMPARE(f.target, expected);
        if (f.kind == LinkKind::CaseTwin)
            QCOMPARE(f.served, book(QStringLiteral("Twin.png")));
        QCOMPARE(f.file, book(QStringLiteral("page.html")));
        QCOMPARE(f.line, 3);
    }
}

// Markup that hides references, shows them in unusual places or writes them in unusual ways: each row
// lists the missing references the check must report, as written (references decoded), in page order.
void TestLinkCheck::markup_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("references");

    QTest::newRow("character references: named, old names without ';', numbers, and what is no reference")
        << QByteArray("<a href=\"a&amp;b.html\">x</a><a href=\"c&copy=1.html\">y</a><a href=\"d&copy.html\">z</a>"
                      "<img src=\"e&#x41;&#66;&notit;&#;.png\"><img src=\"f&#128;&#0;&#x110000;&NotAName;.png\">")
        // In an attribute "&notit;" stays as written: "&not" is read without ";" only in text.
        << QStringList{"a&b.html", "c&copy=1.html", "d\u00A9.html", "eAB&notit;&#;.png",
                       "f\u20AC\uFFFD\uFFFD&NotAName;.png"};
    QTest::newRow("hidden: comments, scripts, text-only elements, doctype and processing instructions")
        << QByteArray("<!-- <img src=\"c1.png\"> --><!--> <img src=\"s1.png\"> <!---> <img src=\"s2.png\">"
                      "<!-- a --!><img src=\"s3.png\">"
                      "<script>var s = \"<img src='c2.png'>\";</script>"
                      "<script><!-- document.write(\"<script>x</script>\"); <img src='c3.png'> --></script>"
                      "<textarea><img src=\"c4.png\"></textarea><title><img src=\"c5.png\"></title>"
                      "<xmp><img src=\"c6.png\"></xmp><iframe src=\"frame.html\"><img src=\"c7.png\"></iframe>"
                      "<!DOCTYPE html PUBLIC \"x>\"><img src=\"s4.png\"><?php echo \"<img src=c8.png>\" ?>"
                      "<img src=\"s5.png\"><script src=\"s.js\"/><img src=\"c10.png\"></script>"
                      "<plaintext><img src=\"c9.png\">")
        << QStringList{"s1.png", "s2.png", "s3.png", "frame.html", "s4.png", "s5.png", "s.js"};
    QTest::newRow("shown: templates, noscript, table content, SVG and MathML")
        << QByteArray("<template><img src=\"t.png\"></template><noscript><img src=\"n.png\"></noscript>"
                      "<table><a href=\"fostered.html\">f</a><tr><td background=\"cell.png\">c</td></tr></table>"
                      "<svg><style><![CDATA[ .a { fill: url(paint.svg#g) } ]]></style>"
                      "<use xlink:href=\"sprite.svg#i\"/><image href=\"pic.png\"/></svg>"
                      "<div xlink:href=\"not-svg.png\"></div><math><mi><img src=\"m.png\"></mi></math>")
        << QStringList{"t.png",       "n.png",        "fostered.html", "cell.png",
                       "paint.svg#g", "sprite.svg#i", "pic.png",       "m.png"};
    QTest::newRow("attribute syntax: capitals, repeats, no quotes, spaces, slashes, a tag the page ends in")
        << QByteArray("<IMG SRC=\"Upper.png\" src=\"second.png\"><img src=unquoted.png alt=x>"
                      "<a href = \"spaced.html\" >s</a><a/href=\"slash.html\">t</a><a href=\"lt<gt>.html\">u</a>"
                      "<img alt=\"a\"src=\"glued.png\"><img src=\"end.png\" title=\"unclosed")
        << QStringList{"Upper.png", "unquoted.png", "spaced.html", "slash.html", "lt<gt>.html", "glued.png"};
    QTest::newRow("written once, reported once; a second body adds only what the first lacks")
        << QByteArray("<body background=\"b1.png\"><p>t<a href=\"once.html\">a<p>b</a>c"
                      "<body background=\"b2.png\" bgcolor=\"red\" style=\"background: url(b3.png)\">")
        << QStringList{"b1.png", "once.html", "b3.png"};
    QTest::newRow("a base written after references moves them too")
        << QByteArray("<a href=\"x.html\">x</a><BASE HREF=\"sub/\"><base href=\"other/\"><a href=\"y.html\">y</a>")
        << QStringList{"x.html", "y.html"};
}

void TestLinkCheck::markup() {
    QFETCH(QByteArray, html);
    QFETCH(QStringList, references);
    const LinkReport r = checkPage(html);
    QStringList found;
    for (const LinkFinding& f : r.broken)
        found << f.reference;
    QCOMPARE(found, references);
    if (QByteArray(QTest::currentDataTag()).startsWith("a base"))
        QCOMPARE(r.broken[1].target, book(QStringLiteral("sub/y.html")));
}

void TestLinkCheck::positions() {
    // Lines and columns point at the reference itself; a tab is one column.
    const LinkReport r = checkPage("<!DOCTYPE html>\n"
                                   "<p>\t<img alt=\"\" src=\"a.png\">\n"
                                   "<img srcset=\"pictures/logo.png 1x,\n"
                                   "   y.png 2x\">\n"
                                   "<style>\n"
                                   "  body { background: url( \"z.png\" ) }\n"
                                   "</style><div style='color: red;\n"
                                   "  background: URL(w.png)'></div>\r\n"
                                   "<img src=b.png>");
    QVERIFY2(r.broken.size() == 5, qPrintable(describe(r.broken)));
    const QList<std::pair<int, int>> expected{{2, 22}, {4, 4}, {6, 28}, {8, 19}, {9, 10}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(r.broken[i].line, expected[i].first);
        QCOMPARE(r.broken[i].column, expected[i].second);
    }
    QCOMPARE(r.broken[3].reference, QStringLiteral("w.png"));
}

void TestLinkCheck::externalAddresses() {
    const LinkReport r =
        checkPage("<a href=\"https://example.org/a\">a</a>\n<a href=\"mailto:team@example.org\">m</a>"
                  "<script src=\"//cdn.example.org/x.js\"></script><a href=\"HTTP://EXAMPLE.ORG\">b</a>");
    QVERIFY(r.broken.isEmpty());
    QCOMPARE(r.referencesChecked, 0);
    QCOMPARE(r.external.size(), 4);
    QCOMPARE(r.external[0].kind, LinkKind::WebAddress);
    QCOMPARE(r.external[1].kind, LinkKind::MailAddress);
    QCOMPARE(r.external[1].line, 2);
    QCOMPARE(r.external[1].target, QStringLiteral("mailto:team@example.org"));
    QCOMPARE(r.external[2].kind, LinkKind::WebAddress);
    QCOMPARE(r.external[3].kind, LinkKind::WebAddress);
}

void TestLinkCheck::styleSheetFile() {
    checkPage("x");
    // Comments are skipped, strings and escapes read, and references resolve against the sheet's folder.
    writeFile(book(QStringLiteral("css/base.css")),
              "/* url(no.png) */\n@import url(\"gone.css\");\n@import 'base.css' screen;\n"
              ".a { background: url(../pictures/logo.png) }\n.b { background: url(\"../pictures/\\62 ig.png\") }\n"
              "@font-face { src: url(../fonts/f.woff2) format('woff2'), url(data:font/woff2;base64,AA) }\n");
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book"), m_bookFiles);
    QCOMPARE(r.filesChecked, 4); // three pages, one style sheet; pictures are not read
    QVERIFY2(r.broken.size() == 3, qPrintable(describe(r.broken)));
    QCOMPARE(r.broken[0].target, book(QStringLiteral("css/gone.css")));
    QCOMPARE(r.broken[0].line, 2);
    QCOMPARE(r.broken[0].column, 14);
    QCOMPARE(r.broken[1].kind, LinkKind::LeftOut);
    QCOMPARE(r.broken[1].target, book(QStringLiteral("pictures/big.png")));
    QCOMPARE(r.broken[2].target, book(QStringLiteral("fonts/f.woff2")));
    QCOMPARE(r.broken[2].line, 6);
    writeFile(book(QStringLiteral("css/base.css")), "x");
}

void TestLinkCheck::pageInItsDeclaredCharacterSet_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("declared windows-1252") << QByteArray("<meta charset=\"windows-1252\"><img src=\"caf\xe9.png\">");
    QTest::newRow("undeclared, not UTF-8") << QByteArray("<img src=\"caf\xe9.png\">");
    QTest::newRow("UTF-8") << QByteArray("<meta charset=\"utf-8\"><img src=\"caf\xc3\xa9.png\">");
}

void TestLinkCheck::pageInItsDeclaredCharacterSet() {
    QFETCH(QByteArray, html);
    const LinkReport r = checkPage(html);
    QVERIFY2(r.broken.isEmpty(), qPrintable(describe(r.broken)));
    QCOMPARE(r.referencesChecked, 1);
}

void TestLinkCheck::unreadablePageIsReported() {
    const QString gone = book(QStringLiteral("gone.html"));
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"), {ScanEntry{gone.toLower(), gone}});
    QCOMPARE(r.unreadable, QStringList{gone});
    QCOMPARE(r.filesChecked, 0);
}

void TestLinkCheck::pipeInPlaceOfAPageIsNotWaitedOn() {
    // Found as a page by the scan, a pipe with no writer by the time the check reads it.
    const QString pipe = book(QStringLiteral("pipe.html"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"), {ScanEntry{pipe.toLower(), pipe}});
    QFile::remove(pipe);
    QCOMPARE(r.unreadable, QStringList{pipe});
    QCOMPARE(r.filesChecked, 0);
}

// Generated pages that once crashed the check (a deep tree freed recursively overflowed the stack) or
// stalled it (work growing with the square of the nesting, of an element's attributes or of a srcset's
// candidates), and a style sheet whose unclosed url( took 20 times its size in memory. Each now ends
// within the bound its row gives, with the default limits.
void TestLinkCheck::hostilePages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("unchecked"); // the reason given, or empty when the file is checked
    QTest::addColumn<int>("broken");        // broken links counted, listed or not

    auto repeat = [](const QByteArray& piece, int times) { return piece.repeated(times); };
    QByteArray srcset = "<img srcset=\"";
    for (int i = 0; i < 50000; ++i)
        srcset += QByteArray("a") + QByteArray::number(i) + ".png 1x, ";
    srcset += "\">";
    QByteArray attributes = "<p";
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    attributes += ">";
    const QString deep = QStringLiteral("elements nested more than 1000 deep");

    // Bound: the gauge stops at the 1001st level, a few milliseconds (it crashed at 70,000 before).
    QTest::newRow("tables nested 70,000 deep") << "deep.html" << repeat("<table><tr><td>", 70000) << deep << 0;
    QTest::newRow("templates nested 300,000 deep") << "templates.html" << repeat("<template>", 300000) << deep << 0;
    // Bound: as above (40,000 took the parser 23 s, 80,000 took 91 s).
    QTest::newRow("40,000 open divs") << "divs.html" << repeat("<div>", 40000) << deep << 0;
    QTest::newRow("40,000 divs closed with />, which HTML ignores")
        << "divs2.html" << repeat("<div/>", 40000) << deep << 0;
    // Bound: the gauge stops at the 501st attribute (the parser took 27 s).
    QTest::newRow("one element with 40,000 attributes")
        << "attributes.html" << attributes << QStringLiteral("an element with more than 500 attributes") << 0;
    // Bound: linear in the attribute, well under a second (32 s before, 200,000 never ended).
    QTest::newRow("50,000 srcset candidates") << "srcset.html" << srcset << QString() << 50000;
    // Bound: the address is kept to 8 KB, so memory stays near the sheet's size (1 GB for 50 MB before).
    QTest::newRow("unclosed url( over 4 MB") << "css/unclosed.css"
                                             << "a { background: url(" + QByteArray(4 << 20, 'x') << QString() << 1;
    QTest::newRow("an href of 4 MB") << "long.html"
                                     << "<a href=\"" + QByteArray(4 << 20, 'y') + "\">x</a>" << QString() << 1;
}

void TestLinkCheck::hostilePages() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, unchecked);
    QFETCH(int, broken);
    const QString path = book(name);
    writeFile(path, content);
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"), {ScanEntry{path.toLower(), path}});
    QFile::remove(path);
    if (!unchecked.isEmpty()) {
        QCOMPARE(r.unchecked.size(), 1);
        QCOMPARE(r.unchecked[0].file, path);
        QCOMPARE(r.unchecked[0].reason, unchecked);
        QCOMPARE(r.filesChecked, 0);
        QVERIFY(r.broken.isEmpty());
        return;
    }
    QVERIFY(r.unchecked.isEmpty());
    QCOMPARE(r.filesChecked, 1);
    QCOMPARE(r.brokenCount(), broken);
    QCOMPARE(r.broken.size(), std::min(broken, LinkCheckLimits{}.listedPerFile));
    if (broken == 1) {
        // Shown by its start, marked where it was cut; never looked up.
        QCOMPARE(r.broken[0].kind, LinkKind::Missing);
        QVERIFY(r.broken[0].reference.endsWith(QStringLiteral("\u2026")));
        QVERIFY(r.broken[0].reference.size() < 200);
        QCOMPARE(r.broken[0].line, 1);
    } else {
        // Every candidate keeps its own column, counted from the one before.
        const LinkFinding& last = r.broken.last();
        QCOMPARE(last.reference, QStringLiteral("a999.png"));
        QCOMPARE(last.column, int(content.indexOf("a999.png")) + 1);
    }
}

void TestLinkCheck::eachLimitStopsOnlyItsPage_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("reason"); // how the reason starts; empty: the page is checked
    QTest::newRow("size") << "size"
                          << "larger than the 1 KB the link check reads";
    QTest::newRow("time") << "time"
                          << "reading it took longer than the link check's 0 seconds";
    QTest::newRow("nesting") << "nesting"
                             << "elements nested more than 10 deep";
    QTest::newRow("attributes") << "attributes"
                                << "an element with more than 2 attributes";
    // Each of the hostile page's elements has three attributes: a limit of three passes them all.
    QTest::newRow("attributes, just at the limit") << "attributes 3"
                                                   << "";
    // It ends in twenty nested elements: a limit of twenty passes them, nineteen does not.
    QTest::newRow("nesting, just at the limit") << "nesting 20"
                                                << "";
    QTest::newRow("nesting, one past the limit") << "nesting 19"
                                                 << "elements nested more than 19 deep";
}

void TestLinkCheck::eachLimitStopsOnlyItsPage() {
    QFETCH(QString, limit);
    QFETCH(QString, reason);
    // The hostile page has a broken link before the place where it passes the limit; the small page
    // beside it has one too. Only the small page's is reported: a page read in part reports nothing.
    const QString hostile = book(QStringLiteral("hostile.html"));
    const QString small = book(QStringLiteral("small.html"));
    writeFile(hostile, "<img src=\"first.png\">" + QByteArray("<b x=1 y=2 z=3><i>text</i></b>").repeated(20000) +
                           QByteArray("<div>").repeated(20));
    writeFile(small, "<img src=\"second.png\">");
    LinkCheckLimits limits;
    if (limit == QLatin1String("size")) {
        limits.maxFileBytes = 100; // the small page has 22 bytes
    } else if (limit == QLatin1String("time")) {
        limits.maxSeconds = 0; // the small page has too few tags to look at the clock
    } else if (limit.startsWith(QLatin1String("nesting"))) {
        limits.maxNesting = limit.size() > 7 ? limit.mid(8).toInt() : 10;
    } else {
        limits.maxAttributes = limit.endsWith(QLatin1String(" 3")) ? 3 : 2;
    }
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"),
                                    {ScanEntry{hostile.toLower(), hostile}, ScanEntry{small.toLower(), small}}, limits);
    QFile::remove(hostile);
    QFile::remove(small);
    if (reason.isEmpty()) {
        QVERIFY(r.unchecked.isEmpty());
        QCOMPARE(r.filesChecked, 2);
        QVERIFY2(r.broken.size() == 2, qPrintable(describe(r.broken)));
        return;
    }
    QCOMPARE(r.unchecked.size(), 1);
    QCOMPARE(r.unchecked[0].file, hostile);
    QVERIFY2(r.unchecked[0].reason.startsWith(reason), qPrintable(r.unchecked[0].reason));
    QCOMPARE(r.filesChecked, 1);
    QCOMPARE(r.referencesChecked, 1);
    QVERIFY2(r.broken.size() == 1, qPrintable(describe(r.broken)));
    QCOMPARE(r.broken[0].file, small);
}

void TestLinkCheck::deepTreeIsFreedWithoutRecursion() {
    // With the nesting limit out of the way, a page 280,000 levels deep (tables, bodies, rows, cells)
    // is read to its end: a tree of it, freed recursively, once overflowed the stack. Nothing is
    // built now, and the gauge keeps its own stack.
    const QString path = book(QStringLiteral("deep.html"));
    writeFile(path, QByteArray("<table><tr><td>").repeated(70000) + "<img src=\"bottom.png\">");
    LinkCheckLimits limits;
    limits.maxNesting = 1 << 30;
    const LinkReport r =
        checkLinks(m_root.path() + QStringLiteral("/book/"), {ScanEntry{path.toLower(), path}}, limits);
    QFile::remove(path);
    QVERIFY(r.unchecked.isEmpty());
    QVERIFY2(r.broken.size() == 1, qPrintable(describe(r.broken)));
    QCOMPARE(r.broken[0].target, book(QStringLiteral("bottom.png")));
}

void TestLinkCheck::findingsPastTheListingLimitsAreCounted() {
    const QString one = book(QStringLiteral("one.html"));
    const QString two = book(QStringLiteral("two.html"));
    writeFile(one, QByteArray("<img src=a.png><a href=https://example.org/>w</a>").repeated(30));
    writeFile(two, QByteArray("<img src=b.png>").repeated(30));
    LinkCheckLimits limits;
    limits.listedPerFile = 20;
    limits.listedInAll = 35;
    limits.addressesPerFile = 10;
    limits.addressesInAll = 100;
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"),
                                    {ScanEntry{one.toLower(), one}, ScanEntry{two.toLower(), two}}, limits);
    QFile::remove(one);
    QFile::remove(two);
    // Broken links: 20 of the first page, then 15 of the second until the check's 35; addresses: 10.
    QCOMPARE(r.broken.size(), 35);
    QCOMPARE(r.external.size(), 10);
    QCOMPARE(r.brokenCount(), 60);
    QCOMPARE(r.externalCount(), 30);
    QCOMPARE(r.notListed.value(LinkKind::Missing) + int(r.broken.size()), 60);
    QCOMPARE(r.notListed.value(LinkKind::WebAddress) + int(r.external.size()), 30);
    QCOMPARE(r.referencesChecked, 60);
}

void TestLinkCheck::brokenLinkAmongManyAddressesIsNamed() {
    // Pages of API references carry thousands of web links; the one broken link after them is named.
    const QString page = book(QStringLiteral("api.html"));
    writeFile(page, QByteArray("<a href=https://docs.example.org/x>x</a>\n").repeated(3000) +
                        "<a href=copyright.html>Copyright</a>\n");
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"), {ScanEntry{page.toLower(), page}});
    QFile::remove(page);
    QVERIFY2(r.broken.size() == 1, qPrintable(describe(r.broken)));
    QCOMPARE(r.broken[0].reference, QStringLiteral("copyright.html"));
    QCOMPARE(r.broken[0].line, 3001);
    QCOMPARE(r.externalCount(), 3000);
}

void TestLinkCheck::findingsFollowTheBookOrder() {
    // Pages are read on several threads; the first, far larger than the rest, is read last, yet its
    // findings come first and the listing limit takes the first pages' findings, as one thread would.
    QList<ScanEntry> files;
    for (int i = 0; i < 40; ++i) {
        const QString path = book(QStringLiteral("order/p%1.html").arg(i));
        QByteArray html = "<img src=\"gone" + QByteArray::number(i) + ".png\">";
        if (i == 0)
            html += QByteArray("<p class=a>words <b>and</b> more</p>\n").repeated(60000);
        writeFile(path, html);
        files << ScanEntry{path.toLower(), path};
    }
    LinkCheckLimits limits;
    limits.listedInAll = 30;
    const LinkReport r = checkLinks(m_root.path() + QStringLiteral("/book/"), files, limits);
    QDir(book(QStringLiteral("order"))).removeRecursively();
    QCOMPARE(r.filesChecked, 40);
    QCOMPARE(r.broken.size(), 30);
    for (int i = 0; i < 30; ++i)
        QCOMPARE(r.broken[i].reference, QStringLiteral("gone%1.png").arg(i));
    QCOMPARE(r.brokenCount(), 40);
}

namespace {

// Keeps what a check hands over, as the book's search does.
class RecordingListener final : public PageListener {
public:
    void read(qsizetype index, const QByteArray& bytes, const QByteArray& utf8) override {
        const std::lock_guard<std::mutex> lock(mutex);
        QVERIFY2(!taken.contains(index), "a page read after it was taken");
        ++reads[index];
        readBytes[index] = bytes;
        readText[index] = utf8;
    }
    void take(qsizetype index) override {
        const std::lock_guard<std::mutex> lock(mutex);
        taken << index;
    }

    std::mutex mutex;
    std::map<qsizetype, int> reads;
    std::map<qsizetype, QByteArray> readBytes;
    std::map<qsizetype, QByteArray> readText;
    QList<qsizetype> taken;
};

} // namespace

void TestLinkCheck::listenerIsHandedEveryPageOnce() {
    // Pages in another character set, past a limit and under two book paths, a style sheet and a
    // picture: the listener gets each page's text under each of its book paths, in book order, and the
    // check finds what it finds without one.
    const QString folder = book(QStringLiteral("listened/"));
    writeFile(folder + QStringLiteral("a.html"), "<img src=\"gone.png\"><p>plain</p>");
    writeFile(folder + QStringLiteral("old.htm"), "<meta charset=\"windows-1252\"><p>caf\xe9</p><img src=lost.png>");
    writeFile(folder + QStringLiteral("wide.html"), "<p " + QByteArray("a=1 ").repeated(600) + "><img src=x.png>");
    writeFile(folder + QStringLiteral("style.css"), "p { background: url(missing.png) }");
    writeFile(folder + QStringLiteral("logo.png"), "png");
    QList<ScanEntry> files;
    for (const char* name : {"a.html", "logo.png", "old.htm", "style.css", "wide.html"})
        files << ScanEntry{QStringLiteral("/") + QLatin1String(name), folder + QLatin1String(name)};
    files << ScanEntry{QStringLiteral("/again.html"), folder + QStringLiteral("a.html")};   // a link on disk
    files << ScanEntry{QStringLiteral("/gone.html"), folder + QStringLiteral("gone.html")}; // unreadable

    RecordingListener listener;
    const LinkReport heard = checkLinks(folder, files, {}, {}, &listener);
    const LinkReport alone = checkLinks(folder, files);
    QDir(folder).removeRecursively();

    QCOMPARE(listener.taken, (QList<qsizetype>{0, 2, 4, 5, 6}));
    QCOMPARE(listener.reads, (std::map<qsizetype, int>{{0, 1}, {2, 1}, {4, 1}, {5, 1}}));
    QCOMPARE(listener.readText[2], QByteArray("<meta charset=\"windows-1252\"><p>caf\xc3\xa9</p><img src=lost.png>"));
    QVERIFY(listener.readBytes[2].endsWith("caf\xe9</p><img src=lost.png>"));
    QCOMPARE(listener.readText[5], listener.readText[0]);

    QCOMPARE(describe(heard.broken), describe(alone.broken));
    QCOMPARE(heard.broken.size(), 3); // gone.png, lost.png and the style sheet's missing.png, once each
    QCOMPARE(heard.filesChecked, alone.filesChecked);
    QCOMPARE(heard.filesChecked, 3);
    QCOMPARE(heard.unchecked.size(), 1);
    QCOMPARE(heard.unreadable, alone.unreadable);
    QCOMPARE(heard.unreadable.size(), 1);
    QCOMPARE(heard.reached, alone.reached);
}

void TestLinkCheck::sampleBookIsClean() {
    // Every file of the sample book goes in, as `quillary build --all` takes it.
    ScanFilters all;
    all.documents = QStringLiteral("*.*");
    const ScanResult scan = scanFolder(QStringLiteral(QUILLARY_SAMPLE_BOOK), all);
    QVERIFY(scan.entries.size() > 5);
    const LinkReport r = checkLinks(scan.startFolder, scan.entries);
    QVERIFY2(r.broken.isEmpty(), qPrintable(describe(r.broken)));
    // What the pages link to is known by book path, for a choice under the file limit.
    QVERIFY(!r.reached.isEmpty());
    for (const QString& path : r.reached)
        QVERIFY2(std::any_of(scan.entries.cbegin(), scan.entries.cend(),
                             [&](const ScanEntry& e) { return e.bookPath == path; }),
                 qPrintable(path));
    QVERIFY(r.unreadable.isEmpty());
    QVERIFY(r.filesChecked >= 5);
    QVERIFY(r.referencesChecked > 10);
}

QTEST_GUILESS_MAIN(TestLinkCheck)
#include "test_link_check.moc"
