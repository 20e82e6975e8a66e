// Where the window's navigations go, decided by the rules alone: no browser engine, no widget.
#include "viewer/browser/navigation_rules.h"

#include <QTest>

#include <optional>

using namespace quillary::viewer;

// The data tables below have columns of these types, and QTest keeps column values by their meta
// type.
Q_DECLARE_METATYPE(quillary::viewer::NavigationKind)
Q_DECLARE_METATYPE(quillary::viewer::NavigationAction)
Q_DECLARE_METATYPE(quillary::viewer::MediaKind)
Q_DECLARE_METATYPE(quillary::viewer::NavigationRules::PanelAction)

namespace {

// Must be the port written in kBook: the rules compare it with the port of each address.
constexpr int kPort = 8123;
const QString kBook = QStringLiteral("http://127.0.0.1:8123");
// A fixed time instead of the real clock, so the limits can be tested to the millisecond. It is
// large enough that taking a gesture's age from it stays positive: 100000 - 3000 is 97000.
constexpr qint64 kNow = 100000;
// Stands for "the reader never clicked" in the tables; navigation() turns it into an empty
// readerActionAt. Real gesture times here are positive, so the two cannot be confused.
constexpr qint64 kNoGesture = -1;

// One step of a sequence: what the browser asks, and what the rules must answer.
struct Step {
    // The sequence rows fill these fields by position. A new field belongs at the end, or every
    // row has to change; newWindow and forwardFirst are both bool, so swapping them would still
    // compile.
    QString url;
    NavigationKind kind = NavigationKind::Link;
    qint64 at = kNow;
    // A point in time on the same clock as `at`, not an age like the gestureAgo column of
    // single_data().
    qint64 gestureAt = kNoGesture;
    bool newWindow = false;
    bool forwardFirst = false; // Forward was pressed just before
    NavigationAction expected = NavigationAction::Stay;
};

// Builds what the browser control would ask, from plain values. Both the single rows and the
// sequences go through it, so the meaning of kNoGesture is settled in one place.
Navigation navigation(const QString& url, NavigationKind kind, bool mainFrame, bool newWindow, qint64 at,
                      qint64 gestureAt) {
    Navigation asked;
    asked.url = url;
    asked.kind = kind;
    asked.mainFrame = mainFrame;
    asked.newWindow = newWindow;
    asked.at = at;
    // The rules first ask whether there is a gesture at all. Passing -1 on as a time would make it
    // a very old gesture and also record it as used.
    if (gestureAt != kNoGesture)
        asked.readerActionAt = gestureAt;
    return asked;
}

} // namespace

// Comes after Step is complete and outside the unnamed namespace, because the macro specializes a
// Qt template.
Q_DECLARE_METATYPE(QList<Step>)

class TestNavigationRules : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot with the one of the same name ending in _data, and runs the test once for
    // each row that one adds. Renaming one without the other breaks the pair.
    void single_data();
    void single();
    void sequences_data();
    void sequences();
    void bookPortFollowsTheServer();
    void searchPanel_data();
    void searchPanel();
};

// Each row is one navigation put to fresh rules, so the rows do not depend on their order. The
// values after newRow() must follow the columns in order and type: the literals for gestureAgo are
// wrapped in qint64 because a plain int would not match the column.
void TestNavigationRules::single_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<NavigationKind>("kind");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<qint64>("gestureAgo"); // how long ago the reader clicked; kNoGesture: never
    QTest::addColumn<NavigationAction>("action");
    QTest::addColumn<MediaKind>("media");
    QTest::addColumn<bool>("restartsProgress");

    using K = NavigationKind;
    using A = NavigationAction;
    const auto none = MediaKind::None;
    // The book's own pages, whatever asked for them.
    QTest::newRow("book page, link") << kBook + "/doc/index.html" << K::Link << true << false << kNoGesture << A::Stay
                                     << none << true;
    QTest::newRow("book page, typed") << kBook + "/index.html" << K::Typed << true << false << kNoGesture << A::Stay
                                      << none << true;
    QTest::newRow("book page, form") << kBook + "/find?q=1" << K::Form << true << false << kNoGesture << A::Stay << none
                                     << true;
    QTest::newRow("book page, redirect") << kBook + "/a.html" << K::Redirect << true << false << kNoGesture << A::Stay
                                         << none << true;
    // The kind is Other and mainFrame is false, yet the answer is the same as for a link: neither
    // matters for an address of the book.
    QTest::newRow("book page in a frame")
        << kBook + "/f.html" << K::Other << false << false << kNoGesture << A::Stay << none << true;
    QTest::newRow("a name with a media word inside is a page")
        << kBook + "/std/struct.Range.html" << K::Link << true << false << kNoGesture << A::Stay << none << true;
    // "move" begins with "mov", so looking for a media extension just anywhere in the address
    // would take this page for a film.
    QTest::newRow("keyword.move.html is a page")
        << kBook + "/keyword.move.html" << K::Link << true << false << kNoGesture << A::Stay << none << true;
    // Only the end of the path may decide: here the last part is index.html, and the folder's .wav
    // must not count.
    QTest::newRow("a media word in a folder is no media")
        << kBook + "/sounds.wav/index.html" << K::Link << true << false << kNoGesture << A::Stay << none << true;
    QTest::newRow("a media word in the query is no media")
        << kBook + "/page.html?file=x.mp3" << K::Link << true << false << kNoGesture << A::Stay << none << true;
    // No forwardPressed() came before, so the hold does not apply and the PDF opens like a page.
    QTest::newRow("the book's PDF without Forward")
        << kBook + "/manual.pdf" << K::Link << true << false << kNoGesture << A::Stay << none << true;

    // Media links by their own extension, any letter case, in the page or in a frame.
    QTest::newRow("wav") << kBook + "/tone.wav" << K::Link << true << false << kNoGesture << A::PlayMedia
                         << MediaKind::Wav << true;
    QTest::newRow("MP3 upper case") << kBook + "/Song.MP3" << K::Link << true << false << kNoGesture << A::PlayMedia
                                    << MediaKind::Mp3 << true;
    QTest::newRow("mpeg is its own kind")
        << kBook + "/film.mpeg" << K::Link << true << false << kNoGesture << A::PlayMedia << MediaKind::Mpeg << true;
    QTest::newRow("wmv with a query") << kBook + "/clip.wmv?t=3" << K::Link << true << false << kNoGesture
                                      << A::PlayMedia << MediaKind::Wmv << true;
    // decide() looks for media without asking about the frame, so a media file in a frame goes to
    // the media panel too.
    QTest::newRow("media in a frame") << kBook + "/a.avi" << K::Other << false << false << kNoGesture << A::PlayMedia
                                      << MediaKind::Avi << true;
    // Going back is the window's own doing, but that only exempts web sites from the gesture rule;
    // media is still played in the panel.
    QTest::newRow("media by the back button")
        << kBook + "/a.wma" << K::BackForward << true << false << kNoGesture << A::PlayMedia << MediaKind::Wma << true;

    // Web sites and mail only from a reader's click, within three seconds of it.
    QTest::newRow("https link after a click")
        << "https://example.org/" << K::Link << true << false << qint64(10) << A::OpenOutside << none << false;
    QTest::newRow("http link after a click")
        << "http://example.org/a" << K::Link << true << false << qint64(10) << A::OpenOutside << none << false;
    // The last millisecond that counts: the age must be less than kReaderActionMs, and 2999 is
    // less than 3000.
    QTest::newRow("mailto after a key") << "mailto:a@example.org" << K::Link << true << false << qint64(2999)
                                        << A::OpenOutside << none << false;
    // Just over the edge: 3000 is not less than 3000, so the click no longer counts.
    QTest::newRow("click three seconds ago is too old")
        << "https://example.org/" << K::Link << true << false << qint64(3000) << A::Refuse << none << false;
    QTest::newRow("web site without a click")
        << "https://example.org/" << K::Link << true << false << kNoGesture << A::Refuse << none << false;
    // A redirect counts as coming from the page, unlike a typed address, so it needs a gesture and
    // has none.
    QTest::newRow("script redirect to a web site")
        << "https://example.org/" << K::Redirect << true << false << kNoGesture << A::Refuse << none << false;
    // A form is the page's doing as well. Only the address goes to the outside program, as for a
    // link.
    QTest::newRow("form to a web site after a click")
        << "https://example.org/post" << K::Form << true << false << qint64(5) << A::OpenOutside << none << false;
    QTest::newRow("mailto without a click")
        << "mailto:a@example.org" << K::Other << true << false << kNoGesture << A::Refuse << none << false;
    // mailto is decided before the frame is looked at, so it takes the same way out as in the main
    // frame. A web site in a frame, by contrast, stays there.
    QTest::newRow("mailto in a frame is the reader's too")
        << "mailto:a@example.org" << K::Other << false << false << qint64(5) << A::OpenOutside << none << false;
    // Scheme and host are the book's, but 9999 is not the port set with setBookPort(), and all
    // three must match.
    QTest::newRow("another port of this machine is a web site")
        << "http://127.0.0.1:9999/" << K::Link << true << false << qint64(5) << A::OpenOutside << none << false;
    // Host and port match here and only the scheme differs: the book is served over http alone.
    QTest::newRow("https on the book's port is a web site")
        << "https://127.0.0.1:8123/" << K::Link << true << false << qint64(5) << A::OpenOutside << none << false;

    // What the window itself goes to, and what the author put in a frame, stay.
    QTest::newRow("web site in a frame") << "https://example.org/map" << K::Other << false << false << kNoGesture
                                         << A::Stay << none << true;
    // Typed, BackForward and Reload are not from the page, so the outside rule is not asked and no
    // gesture is needed.
    QTest::newRow("web site typed") << "https://example.org/" << K::Typed << true << false << kNoGesture << A::Stay
                                    << none << true;
    QTest::newRow("web site by back and forward")
        << "https://example.org/" << K::BackForward << true << false << kNoGesture << A::Stay << none << true;
    QTest::newRow("web site reloaded") << "https://example.org/" << K::Reload << true << false << kNoGesture << A::Stay
                                       << none << true;

    // The browser's own schemes stay; about:blank changes nothing.
    QTest::newRow("about:blank") << "about:blank" << K::Typed << true << false << kNoGesture << A::Stay << none
                                 << false;
    // Only the exact address about:blank returns early. Other about: addresses run on to the end
    // of decide(), which is why the progress restarts here.
    QTest::newRow("about:srcdoc") << "about:srcdoc" << K::Other << false << false << kNoGesture << A::Stay << none
                                  << true;
    // The scheme of this address is blob, although the book's address stands inside it, so it is
    // kept as the browser's own and not as a book page.
    QTest::newRow("blob") << "blob:http://127.0.0.1:8123/5f0c" << K::Other << true << false << kNoGesture << A::Stay
                          << none << true;
    QTest::newRow("data") << "data:text/html,hi" << K::Link << true << false << kNoGesture << A::Stay << none << true;
    QTest::newRow("the PDF viewer's frame") << "chrome-extension://mhjfbmdgcfjbbpaeojofohoefgiehjai/index.html"
                                            << K::Other << false << false << kNoGesture << A::Stay << none << true;

    // Every other scheme goes nowhere, clicked or not.
    QTest::newRow("file") << "file:///etc/passwd" << K::Link << true << false << qint64(5) << A::Refuse << none
                          << false;
    // The click is 5 ms old, so it is the scheme and not a missing gesture that refuses this.
    QTest::newRow("ssh") << "ssh://host" << K::Link << true << false << qint64(5) << A::Refuse << none << false;
    // The freedom of frames covers http and https only; the scheme check applies to them as to the
    // main frame.
    QTest::newRow("smb in a frame") << "smb://host/share" << K::Other << false << false << qint64(5) << A::Refuse
                                    << none << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << K::Link << true << false << qint64(5) << A::Refuse << none
                                << false;
    QTest::newRow("an application's own")
        << "zoommtg://join" << K::Link << true << false << qint64(5) << A::Refuse << none << false;

    // New windows never open: a web site or mail goes out on a click, the book's pages go nowhere.
    QTest::newRow("new window, book page")
        << kBook + "/page2.html" << K::Link << true << true << qint64(5) << A::Refuse << none << false;
    // New windows are decided before media is looked for, so the tone is not played either.
    QTest::newRow("new window, book media")
        << kBook + "/tone.wav" << K::Link << true << true << qint64(5) << A::Refuse << none << false;
    QTest::newRow("new window, web site after a click")
        << "https://example.org/" << K::Link << true << true << qint64(5) << A::OpenOutside << none << false;
    QTest::newRow("new window, web site without a click")
        << "https://example.org/" << K::Link << true << true << kNoGesture << A::Refuse << none << false;
    QTest::newRow("new window, mailto after a click")
        << "mailto:a@example.org" << K::Link << true << true << qint64(5) << A::OpenOutside << none << false;
    // The same address stays when the window itself goes there; the new window check comes first
    // and about:blank is no web address.
    QTest::newRow("new window, about:blank")
        << "about:blank" << K::Other << true << true << qint64(5) << A::Refuse << none << false;
}

void TestNavigationRules::single() {
    QFETCH(QString, url);
    QFETCH(NavigationKind, kind);
    QFETCH(bool, mainFrame);
    QFETCH(bool, newWindow);
    QFETCH(qint64, gestureAgo);
    QFETCH(NavigationAction, action);
    QFETCH(MediaKind, media);
    QFETCH(bool, restartsProgress);

    // New rules for each row: a gesture used up or an outside open in one row must not refuse the
    // next.
    NavigationRules rules;
    rules.setBookPort(kPort);
    // An age of 10 becomes the time 99990. The marker is passed through untouched, because 100000
    // - (-1) would be 100001, a gesture in the future.
    const NavigationDecision decision = rules.decide(
        navigation(url, kind, mainFrame, newWindow, kNow, gestureAgo == kNoGesture ? kNoGesture : kNow - gestureAgo));
    // The action comes first because QCOMPARE leaves the test at the first difference, and a wrong
    // action explains the other two.
    QCOMPARE(decision.action, action);
    QCOMPARE(decision.media, media);
    QCOMPARE(decision.restartsProgress, restartsProgress);
}

// Each row is a list of navigations put to the same rules one after the other, for the answers
// that depend on what came before: the used gesture, the last outside open and the held Forward.
void TestNavigationRules::sequences_data() {
    // The times keep the two outside limits apart. The second try on one click comes 1500 ms
    // later, past the 1000 ms limit, so only the used gesture refuses it. The second click within
    // a second is a new one, so only the 999 ms since the last open refuse it.
    QTest::addColumn<QList<Step>>("steps");
    using A = NavigationAction;
    const QString web = QStringLiteral("https://example.org/");
    // The hold remembers this address. A second Forward to it passes and forgets it again, so a
    // later Forward to the same PDF is held once more.
    const QString pdf = kBook + "/manual.pdf";
    const QString page = kBook + "/index.html";

    // One gesture opens one address; the page's second try on the same click goes nowhere.
    QTest::newRow("one open per click") << QList<Step>{
        {web, NavigationKind::Link, kNow, kNow - 10, false, false, A::OpenOutside},
        {web + "b", NavigationKind::Other, kNow + 1500, kNow - 10, false, false, A::Refuse},
    };
    // The book's pages never use up a gesture.
    QTest::newRow("a book page keeps the click") << QList<Step>{
        {page, NavigationKind::Link, kNow, kNow - 10, false, false, A::Stay},
        {web, NavigationKind::Link, kNow + 5, kNow - 10, false, false, A::OpenOutside},
    };
    // Two clicks within a second open one address; a second later the next click opens again.
    QTest::newRow("one open per second") << QList<Step>{
        {web, NavigationKind::Link, kNow, kNow - 10, false, false, A::OpenOutside},
        {web, NavigationKind::Link, kNow + 999, kNow + 990, false, false, A::Refuse},
        {web, NavigationKind::Link, kNow + 2000, kNow + 1990, false, false, A::OpenOutside},
    };
    // Without a gesture nothing opened, so the time of the last open stays unset and the click 5
    // ms later is served at once, not after a second.
    QTest::newRow("a refused open starts no second") << QList<Step>{
        {web, NavigationKind::Link, kNow, kNoGesture, false, false, A::Refuse},
        {web, NavigationKind::Link, kNow + 10, kNow + 5, false, false, A::OpenOutside},
    };
    // New windows and links share the click and the second.
    QTest::newRow("new window and link share the click") << QList<Step>{
        {web, NavigationKind::Link, kNow, kNow - 10, true, false, A::OpenOutside},
        {web, NavigationKind::Link, kNow + 1, kNow - 10, false, false, A::Refuse},
    };
    // Forward into a PDF is held back once; the second Forward goes there.
    QTest::newRow("forward into a PDF") << QList<Step>{
        {pdf, NavigationKind::BackForward, kNow, kNoGesture, false, true, A::HoldForward},
        {pdf, NavigationKind::BackForward, kNow, kNoGesture, false, true, A::Stay},
        {page, NavigationKind::Link, kNow, kNoGesture, false, false, A::Stay},
        {pdf, NavigationKind::BackForward, kNow, kNoGesture, false, true, A::HoldForward},
    };
    // The whole address is compared, fragment included. "#p2" makes it a different one, so it is
    // held although the file is the same.
    QTest::newRow("forward into another PDF is held again") << QList<Step>{
        {pdf, NavigationKind::BackForward, kNow, kNoGesture, false, true, A::HoldForward},
        {pdf + "#p2", NavigationKind::BackForward, kNow, kNoGesture, false, true, A::HoldForward},
    };
    // ".pdf" anywhere in the address counts, as it always has.
    QTest::newRow("forward into an address naming .pdf") << QList<Step>{
        {page + "#.pdf", NavigationKind::BackForward, kNow, kNoGesture, false, true, A::HoldForward},
    };
    // Forward onto a page ends the hold; about:blank, a refused scheme and an outside open do not.
    QTest::newRow("forward onto a page clears the hold") << QList<Step>{
        {page, NavigationKind::BackForward, kNow, kNoGesture, false, true, A::Stay},
        {pdf, NavigationKind::Link, kNow, kNoGesture, false, false, A::Stay},
    };
    // Forward is pressed only before the first step. The next ones return from decide() before it
    // reaches the hold, so the flag is still set at the PDF. That last step is a Link: the hold
    // goes by the flag and the address, not by the kind.
    QTest::newRow("the hold outlives what the window does not take up") << QList<Step>{
        {QStringLiteral("about:blank"), NavigationKind::Typed, kNow, kNoGesture, false, true, A::Stay},
        {QStringLiteral("ssh://host"), NavigationKind::Link, kNow, kNoGesture, false, false, A::Refuse},
        {web, NavigationKind::Link, kNow, kNow - 10, false, false, A::OpenOutside},
        {kBook + "/new.html", NavigationKind::Link, kNow, kNoGesture, true, false, A::Refuse},
        {pdf, NavigationKind::Link, kNow, kNoGesture, false, false, A::HoldForward},
    };
}

// One rules object serves all the steps of a row, so their order matters. Every step is asked for
// the main frame.
void TestNavigationRules::sequences() {
    QFETCH(QList<Step>, steps);
    NavigationRules rules;
    rules.setBookPort(kPort);
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps.at(i);
        // As in the window, the press comes before the navigation it causes; it only sets a flag
        // that a later decide() reads.
        if (step.forwardFirst)
            rules.forwardPressed();
        const NavigationDecision decision =
            rules.decide(navigation(step.url, step.kind, true, step.newWindow, step.at, step.gestureAt));
        // Names the step in the message, since the row's name alone would not tell which one
        // failed. The test stops there: later steps build on the state this one left.
        QVERIFY2(decision.action == step.expected, qPrintable(QStringLiteral("step %1: %2").arg(i).arg(step.url)));
    }
}

void TestNavigationRules::bookPortFollowsTheServer() {
    // A server that restarted on another port makes the old address a web site, and the new one the book.
    NavigationRules rules;
    rules.setBookPort(kPort);
    QVERIFY(rules.isBookAddress(QUrl(kBook + "/index.html")));
    // The same object is told the new port, as the router does before each decision; nothing of
    // the old port is kept.
    rules.setBookPort(9000);
    QVERIFY(!rules.isBookAddress(QUrl(kBook + "/index.html")));
    QVERIFY(rules.isBookAddress(QUrl(QStringLiteral("http://127.0.0.1:9000/index.html"))));
    QVERIFY(!rules.isBookAddress(QUrl(QStringLiteral("http://localhost:9000/index.html"))));
    // The click 10 ms before is needed: as a web site the old address would be refused without
    // one.
    const NavigationDecision decision =
        rules.decide(navigation(kBook + "/index.html", NavigationKind::Link, true, false, kNow, kNow - 10));
    QCOMPARE(decision.action, NavigationAction::OpenOutside);
}

// The search panel's rule is a static function without state, gesture or port: it compares each
// address with the panel's own page. The rows therefore have no gesture column.
void TestNavigationRules::searchPanel_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<NavigationKind>("kind");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<NavigationRules::PanelAction>("action");
    using K = NavigationKind;
    using P = NavigationRules::PanelAction;
    // Must name the same page as the home address in searchPanel(); rows add their own query to
    // it.
    const QString home = kBook + "/quillary-search.html";
    QTest::newRow("its page, typed") << home + "?panel" << K::Typed << true << P::Stay;
    QTest::newRow("its page, reloaded") << home + "?panel" << K::Reload << true << P::Stay;
    // Query and fragment are dropped from both addresses before they are compared, so this is
    // still the panel's page. A form is neither typed nor a reload; it may stay because the
    // address is the book's.
    QTest::newRow("its page with another query, by a form") << home + "?q=x" << K::Form << true << P::Stay;
    QTest::newRow("a book page opens in the window") << kBook + "/doc/a.html#x" << K::Link << true << P::OpenInWindow;
    // The panel's rule does not look for media. It hands the address on like any page of the book.
    QTest::newRow("a book media link opens in the window") << kBook + "/a.wav" << K::Link << true << P::OpenInWindow;
    // No click could change this: unlike the window, the panel has no way out to the reader's own
    // programs.
    QTest::newRow("a web site goes nowhere") << QStringLiteral("https://example.org/") << K::Link << true << P::Refuse;
    QTest::newRow("mailto goes nowhere") << QStringLiteral("mailto:a@example.org") << K::Link << true << P::Refuse;
    // A frame is decided before the address is compared with the home page, so a book page in a
    // frame stays instead of opening in the window.
    QTest::newRow("a book frame") << kBook + "/f.html" << K::Other << false << P::Stay;
    QTest::newRow("a data frame") << QStringLiteral("data:text/html,x") << K::Other << false << P::Stay;
    // Stricter than the window, where a web site in a frame stays.
    QTest::newRow("a web frame") << QStringLiteral("https://example.org/") << K::Other << false << P::Refuse;
}

void TestNavigationRules::searchPanel() {
    QFETCH(QString, url);
    QFETCH(NavigationKind, kind);
    QFETCH(bool, mainFrame);
    QFETCH(NavigationRules::PanelAction, action);
    // Carries the query "?panel", so the row with "?q=x" passes only if queries are ignored.
    const QUrl home(kBook + "/quillary-search.html?panel");
    QCOMPARE(NavigationRules::decideForPanel(QUrl(url), kind, mainFrame, home), action);
}

// Runs with a QCoreApplication and no display, which is enough because the rules use no widget.
// The .moc file has to be included below, since the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestNavigationRules)
#include "test_navigation_rules.moc"
