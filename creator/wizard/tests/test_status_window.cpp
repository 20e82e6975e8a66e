// The compilation status window over the build settings page: its opening lines and warnings, the
// compile it starts, its progress, its failures, and a whole wizard run that makes a real eBook.
#include "creator/wizard/status_window.h"

#include "container/book_index.h"
#include "creator/testing/fake_creator.h"
#include "creator/testing/without_root_rights.h"
#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/compile_session.h"
#include "creator/wizard/directory_picker.h"
#include "creator/wizard/folder_list.h"
#include "creator/wizard/picture_button.h"
#include "creator/wizard/project_page.h"
#include "creator/wizard/wizard_shell.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "wizard_test_support.h"

using namespace quillary;
using namespace quillary::test;

namespace {

QStringList memoLines(StatusWindow* window) {
    return control<QPlainTextEdit>(window, "statusLines")->toPlainText().split(QLatin1Char('\n'));
}

void pick(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    box->view()->setCurrentIndex(box->model()->index(index, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(box->window()); // the offscreen platform keeps the closed popup active
}

const QStringList kOpening{QStringLiteral("Quillary may lock for a while..."), QString(),
                           QStringLiteral("Compilation status:")};
const QStringList kNotCreated{QStringLiteral("Warning:"), QStringLiteral("eBook file cannot be created.."),
                              QStringLiteral("Output file already running?"), QStringLiteral("Compilation stopped.")};

// Holds the compile's worker once file `step` is stored, until release() (or the end of the test, so a
// failing check never leaves the worker waiting for ever).
class HeldWorker {
public:
    HeldWorker(CompileRunner& runner, int step) {
        QObject::connect(
            &runner, &CompileRunner::stepDone, &m_context,
            [this, step](int done) {
                if (done == step) {
                    m_held.release();
                    m_release.acquire();
                }
            },
            Qt::DirectConnection);
    }
    ~HeldWorker() { release(); }
    // Whether the worker holds by now (waiting up to `ms` with the event loop running).
    bool holds(int ms = 30000) {
        return QTest::qWaitFor([this] { return m_held.available() == 1; }, ms);
    }
    void release() {
        if (!m_released)
            m_release.release();
        m_released = true;
    }

private:
    QObject m_context;
    QSemaphore m_held, m_release;
    bool m_released = false;
};

// A book folder, a creator file that carries a viewer stub, an output folder and the wizard over them.
struct Wizard {
    QTemporaryDir dir;
    QByteArray stub;
    WizardShell shell;

    Wizard() {
        stub = testing::writeFakeCreator(dir.filePath(QStringLiteral("quillary")));
        shell.model().job.creatorFile = dir.filePath(QStringLiteral("quillary"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
    }
    // Compiles with the shipped quillary file of this build, whose stub is the real viewer (sanitizer builds
    // pack none and keep the stand-in).
    void useShippedCreator() {
#ifdef QUILLARY_SHIPPED_FILE
        QFile shipped(QStringLiteral(QUILLARY_SHIPPED_FILE));
        QVERIFY(shipped.open(QIODevice::ReadOnly) && shipped.seek(container::kStubOffset));
        stub = shipped.readAll();
        shell.model().job.creatorFile = shipped.fileName();
#endif
    }
    QString path(const QString& name) const {
        return dir.filePath(name);
    }
    BuildSettingsPage* page() const {
        return shell.buildSettingsPage();
    }
    StatusWindow* status() const {
        return shell.statusWindow();
    }

    // The chosen files as the project page would hand them over, straight into the model.
    void choose(const QStringList& names) {
        for (const QString& name : names) {
            const QString source = path(QStringLiteral("src/") + name);
            QDir().mkpath(QFileInfo(source).absolutePath());
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bytes of " + name.toUtf8());
            shell.model().job.chosenFiles << BookFile{source.toLower(), source};
            shell.model().tickedEntries << source.toLower();
            if (name.contains(QLatin1String(".htm")))
                shell.model().contentFileList << source.toLower();
        }
    }
    // The build settings page with `outputFolder` picked by the author.
    void showPage(const QString& outputFolder) {
        shell.model().job.outputFolder = outputFolder;
        shell.model().outputFolderChosen = true;
        shell.showBuildSettingsPage();
        QVERIFY(QTest::qWaitForWindowExposed(page()));
        QApplication::setActiveWindow(page());
    }
    void waitForDone() {
        QTRY_VERIFY_WITH_TIMEOUT(control<PictureButton>(status(), "doneButton")->isVisible(), 30000);
    }
};

} // namespace

class TestStatusWindow : public QObject {
    Q_OBJECT
private slots:
    void frame() {
        CompileSession session;
        StatusWindow window(session);
        QCOMPARE(window.windowTitle(), QStringLiteral("Compilation status"));
        QCOMPARE(window.size(), QSize(385, 252));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(control<QPlainTextEdit>(&window, "statusLines")->isReadOnly());
        QCOMPARE(control<QTimer>(&window, "startTimer")->interval(), 500);
        QVERIFY(!control<QTimer>(&window, "startTimer")->isActive());
        // Only DONE takes it away, not its frame.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
    }

    // The window needs no page: it starts the session's requested compile, shows its reports, and only
    // says when it holds the page below and when it lets it go.
    void observesTheSessionAlone() {
        QTemporaryDir dir;
        CompileSession session;
        WizardModel& model = session.model();
        model.job.creatorFile = dir.filePath(QStringLiteral("quillary"));
        QVERIFY(!testing::writeFakeCreator(model.job.creatorFile).isEmpty());
        test::writeTree(dir.path(), {QStringLiteral("src/index.html")});
        const QString source = dir.filePath(QStringLiteral("src/index.html"));
        model.job.chosenFiles << BookFile{source.toLower(), source};
        model.job.outputFolder = dir.path();
        // A fixed size entry: the compile writes its size back into the model.
        model.job.settings.sizePreset = "1280x1024";
        StatusWindow window(session);
        QSignalSpy held(&window, &StatusWindow::holdingPage);
        QSignalSpy finished(&session, &CompileSession::compileFinished);

        window.show(); // no request: nothing starts
        QVERIFY(held.isEmpty());
        QVERIFY(!control<QTimer>(&window, "startTimer")->isActive());
        window.hide();

        session.request();
        window.show();
        QCOMPARE(held.size(), 1);
        QCOMPARE(held.at(0).at(0).toBool(), true);
        QVERIFY(!session.takeRequest()); // the show took it
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).value<CompileOutcome>(), CompileOutcome::Done);
        QCOMPARE(memoLines(&window).last(), QStringLiteral("Compilation done..."));
        QCOMPARE(control<QProgressBar>(&window, "compileProgress")->value(), 1);
        QCOMPARE(model.job.settings.widthText, std::string("1280"));
        QCOMPARE(model.job.settings.heightText, std::string("1024"));
        click(&window, "doneButton");
        QCOMPARE(held.size(), 2);
        QCOMPARE(held.at(1).at(0).toBool(), false);
        QVERIFY(!window.isVisible());
    }

    // One compile at a time: a start while one runs ends at once as stopped, and the running one goes on.
    void aSecondStartIsStopped() {
        Wizard w;
        w.choose({QStringLiteral("index.html"), QStringLiteral("a.css"), QStringLiteral("b.css")});
        w.shell.model().job.outputFolder = w.path(QStringLiteral("out"));
        CompileSession& session = w.shell.session();
        HeldWorker held(session.runner(), 1);
        QSignalSpy finished(&session, &CompileSession::compileFinished);
        session.start();
        QVERIFY(held.holds());
        QVERIFY(session.isRunning());
        session.start();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<CompileOutcome>(), CompileOutcome::Stopped);
        held.release();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(1).at(0).value<CompileOutcome>(), CompileOutcome::Done);
        QVERIFY(QFileInfo(w.path(QStringLiteral("out/ebook.exe"))).isFile());
    }

    // Stop ends a compile within a piece of a file: nothing is written, the earlier book of that name is
    // kept byte for byte, no temporary file is left, and DONE gives the page back. The bar had moved by
    // bytes: a large film is most of the book, not one step of three.
    void stopKeepsTheEarlierBook() {
        Wizard w;
        w.choose({QStringLiteral("b.html"), QStringLiteral("index.html")});
        {
            QFile film(w.path(QStringLiteral("src/a.mpg")));
            QVERIFY(film.open(QIODevice::WriteOnly));
            QVERIFY(film.write(QByteArray(12 * 1024 * 1024, 'f')) == 12 * 1024 * 1024);
            w.shell.model().job.chosenFiles.prepend(BookFile{film.fileName().toLower(), film.fileName()});
        }
        const QString out = w.path(QStringLiteral("out"));
        w.showPage(out);
        click(w.page(), "compileButton");
        w.waitForDone();
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        click(w.status(), "doneButton");
        QFile earlier(out + QStringLiteral("/ebook.exe"));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray earlierBytes = earlier.readAll();
        earlier.close();

        // The worker holds once the film is stored, until Stop has been pressed.
        HeldWorker held(w.shell.session().runner(), 1);
        QSignalSpy finished(&w.shell.session(), &CompileSession::compileFinished);
        click(w.page(), "compileButton");
        QVERIFY(held.holds());
        auto* bar = control<QProgressBar>(w.status(), "compileProgress");
        QTRY_COMPARE(bar->value(), 2);
        auto* stop = control<QPushButton>(w.status(), "stopButton");
        QVERIFY(stop->isVisible());
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!stop->isEnabled());
        held.release();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(0).value<CompileOutcome>(), CompileOutcome::Cancelled);
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation stopped: no eBook was written."));
        QVERIFY(control<PictureButton>(w.status(), "doneButton")->isVisible());
        QVERIFY(!stop->isVisible());
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), earlierBytes);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("ebook.exe")});
        click(w.status(), "doneButton");
        QVERIFY(w.page()->isEnabled());
    }

    // Closing the build settings page while a compile runs asks first: No leaves the compile running,
    // Yes stops it and ends the program once it has ended, with nothing written.
    void closingDuringACompileAsks() {
        Wizard w;
        w.choose({QStringLiteral("index.html"), QStringLiteral("a.css"), QStringLiteral("b.css")});
        int ended = 0;
        w.shell.setEndApplication([&] { ++ended; });
        HeldWorker held(w.shell.session().runner(), 1);
        w.showPage(w.path(QStringLiteral("out")));
        click(w.page(), "compileButton");
        QVERIFY(held.holds());

        QVERIFY(!w.page()->close());
        auto* question = w.status()->findChild<QMessageBox*>(QStringLiteral("stopQuestion"));
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QTest::keyClick(question, Qt::Key_Escape); // No
        QTRY_VERIFY(!question->isVisible());
        QVERIFY(w.shell.session().isRunning());
        QVERIFY(w.page()->isVisible());

        QVERIFY(!w.page()->close());
        QTRY_VERIFY(question->isVisible());
        question->button(QMessageBox::Yes)->click();
        QCOMPARE(ended, 0); // not before the compile has ended
        held.release();
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 5000);
        QVERIFY(!w.shell.session().isRunning());
        QVERIFY(!QFileInfo::exists(w.path(QStringLiteral("out/ebook.exe"))));
    }

    // Each empty product text draws its warning, in a fixed order; a text of blanks is not empty.
    void warningsForMissingProductInformation_data() {
        QTest::addColumn<QStringList>("texts"); // title, author, home page, e-mail
        QTest::addColumn<QStringList>("warnings");
        const QString title = QStringLiteral("Warning: eBook has no Title.");
        const QString author = QStringLiteral("Warning: eBook has no Author.");
        const QString home = QStringLiteral("Warning: eBook has no Home Link.");
        const QString email = QStringLiteral("Warning: eBook has no Email Contact.");
        QTest::newRow("all empty") << QStringList{{}, {}, {}, {}} << QStringList{title, author, home, email};
        QTest::newRow("all given") << QStringList{"T", "A", "http://h", "e@x"} << QStringList{};
        QTest::newRow("blanks are text") << QStringList{" ", "  ", " ", " "} << QStringList{};
        QTest::newRow("home and e-mail missing") << QStringList{"T", "A", {}, {}} << QStringList{home, email};
    }
    void warningsForMissingProductInformation() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, warnings);
        Wizard w;
        w.choose({QStringLiteral("index.html")});
        auto& s = w.shell.model().job.settings;
        s.title = texts[0].toStdString();
        s.author = texts[1].toStdString();
        s.homePage = texts[2].toStdString();
        s.email = texts[3].toStdString();
        w.showPage(w.path(QStringLiteral("out")));
        click(w.page(), "compileButton");
        QVERIFY(w.status()->isVisible());
        // Before the start timer fires: the opening lines and the warnings, nothing of the compiler yet.
        QCOMPARE(memoLines(w.status()), kOpening + warnings);
        QVERIFY(control<QTimer>(w.status(), "startTimer")->isActive());
        w.waitForDone();
        QCOMPARE(memoLines(w.status()).mid(0, kOpening.size() + warnings.size()), kOpening + warnings);
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
    }

    // The output folder vanished: the four lines and the system's reason, DONE, and the page back after
    // DONE. The next compile starts over with an empty memo and an empty bar.
    void failureAThenAgain() {
        Wizard w;
        w.choose({QStringLiteral("index.html"), QStringLiteral("a.css")});
        // A long folder name: the line with the reason is wider than the window.
        const QString out = w.path(QStringLiteral("gone-") + QString(60, QLatin1Char('x')));
        QVERIFY(QDir().mkpath(out));
        w.showPage(out);
        QVERIFY(QDir(out).removeRecursively());
        click(w.page(), "compileButton");
        QVERIFY(!w.page()->isEnabled());
        w.waitForDone();
        const QStringList lines = memoLines(w.status());
        QCOMPARE(lines.mid(lines.size() - 5, 4), kNotCreated);
        QVERIFY2(lines.last().contains(QStringLiteral("does not exist")), qPrintable(lines.last()));
        // The reason wraps inside the window: all of it reads without scrolling sideways.
        auto* memo = control<QPlainTextEdit>(w.status(), "statusLines");
        QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
        QVERIFY(memo->document()->lastBlock().layout()->lineCount() > 1);
        QVERIFY(!control<QWidget>(w.status(), "pleaseWait")->isVisible());
        QVERIFY(!w.page()->isEnabled());
        QCOMPARE(control<QProgressBar>(w.status(), "compileProgress")->value(), 0);
        photograph(w.status(), QStringLiteral("status-window-failed"));
        click(w.status(), "doneButton");
        QVERIFY(w.page()->isEnabled());
        QVERIFY(!w.status()->isVisible());

        QVERIFY(QDir().mkpath(out));
        click(w.page(), "compileButton");
        QCOMPARE(memoLines(w.status()).first(), kOpening.first());
        QVERIFY(!memoLines(w.status()).contains(kNotCreated.first()));
        QCOMPARE(control<QProgressBar>(w.status(), "compileProgress")->value(), 0);
        QVERIFY(control<QWidget>(w.status(), "pleaseWait")->isVisible());
        w.waitForDone();
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        QVERIFY(QFileInfo(out + QStringLiteral("/ebook.exe")).isFile());
    }

    // "eBook for: Windows" makes a Windows book, named with ".exe", from the head beside the creator; with
    // no head there the memo says what is missing and where it was looked for, and nothing is written.
    void windowsBookOrTheMissingHead_data() {
        QTest::addColumn<bool>("headBeside");
        QTest::newRow("the head beside quillary") << true;
        QTest::newRow("no head anywhere") << false;
    }
    void windowsBookOrTheMissingHead() {
        QFETCH(bool, headBeside);
        QTemporaryDir settings; // the pick is kept there, not in this test's own settings
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        Wizard w;
        const QByteArray head = testing::fakeWindowsHead();
        if (headBeside) {
            QFile file(w.path(QStringLiteral("bookview.exe")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(head) == head.size());
        }
        w.choose({QStringLiteral("index.html"), QStringLiteral("a.css")});
        w.showPage(w.path(QStringLiteral("out")));
        pick(control<QComboBox>(w.page(), "headBox"), QStringLiteral("Windows"));
        control<QLineEdit>(w.page(), "outputNameEdit")->setText(QStringLiteral("book"));
        click(w.page(), "compileButton");
        w.waitForDone();
        const QStringList lines = memoLines(w.status());
        const QStringList written = QDir(w.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
        if (headBeside) {
            QCOMPARE(lines.last(), QStringLiteral("Compilation done..."));
            QCOMPARE(written, QStringList{QStringLiteral("book.exe")});
            QFile book(w.path(QStringLiteral("out/book.exe")));
            QVERIFY(book.open(QIODevice::ReadOnly));
            QCOMPARE(book.read(head.size()), head);
            auto index = container::BookIndex::load(book.fileName().toStdString());
            QVERIFY(index.ok() && index->hasContainer() && index->problems().empty());
        } else {
            const QString folder = QFileInfo(w.dir.path()).canonicalFilePath();
            QCOMPARE(
                lines.mid(lines.size() - 2),
                (QStringList{QStringLiteral("No Windows head: bookview.exe is neither beside quillary (%1/"
                                            "bookview.exe) nor installed (%2); build or install Quillary with "
                                            "its Windows head. eBooks for Linux are made as before (--for "
                                            "linux).")
                                 .arg(folder, QDir::cleanPath(folder + QStringLiteral("/" QUILLARY_INSTALLED_HELP_DIR
                                                                                      "/bookview.exe"))),
                             QStringLiteral("Compilation stopped.")}));
            QVERIFY(written.isEmpty());
            photograph(w.status(), QStringLiteral("status-window-no-windows-head"));
        }
        click(w.status(), "doneButton");
        QVERIFY(w.page()->isEnabled());
    }

    // A creator installed in a folder the author cannot write: the output folder starts beside the chosen
    // start folder, and the first compile succeeds there. Run as an ordinary user, as an author would.
    void readOnlyInstallCompilesIntoAWritableFolder() {
        Wizard w;
        QVERIFY(testing::WithoutRootRights::openToAll(w.dir.path()));
        const QString install = w.path(QStringLiteral("install"));
        QVERIFY(QDir().mkpath(install));
        w.shell.model().job.creatorFile = install + QStringLiteral("/quillary");
        QVERIFY(!testing::writeFakeCreator(w.shell.model().job.creatorFile).isEmpty());
        QVERIFY(QFile::setPermissions(install, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
        const auto writableAgain = qScopeGuard([&] {
            QFile::setPermissions(install, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const QString src = w.path(QStringLiteral("src"));
        test::writeTree(src, {QStringLiteral("index.html"), QStringLiteral("notes.txt")});

        testing::WithoutRootRights author;
        if (!author.ok())
            QSKIP("root here cannot take an ordinary user's rights");
        w.shell.start();
        QVERIFY(QTest::qWaitForWindowActive(w.shell.projectPage()));
        w.shell.directoryPicker()->setCurrentFolder(src);
        w.shell.projectPage()->acceptFolder();
        click(w.shell.projectPage(), "nextButton");
        QTRY_VERIFY(w.page()->isVisible());
        auto* folder = control<QLineEdit>(w.page(), "outputFolderEdit");
        QCOMPARE(folder->text(), w.dir.path());
        QVERIFY2(
            folder->toolTip().contains(QStringLiteral("Quillary's own folder %1 cannot take new files").arg(install)),
            qPrintable(folder->toolTip()));
        QApplication::setActiveWindow(w.page());
        click(w.page(), "compileButton");
        w.waitForDone();
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        QVERIFY(QFileInfo(w.path(QStringLiteral("ebook.exe"))).isFile());
        QVERIFY(!QFileInfo(install + QStringLiteral("/ebook.exe")).exists());
    }

    // A book made with the keyboard alone: Tab, arrows, Space and Enter, the picker's folder list included.
    void keyboardAloneMakesABook() {
        Wizard w;
        test::writeTree(w.path(QStringLiteral("src")),
                        {QStringLiteral("index.html"), QStringLiteral("pics/cover.jpg")});
        w.shell.start();
        ProjectPage* projectPage = w.shell.projectPage();
        QVERIFY(QTest::qWaitForWindowActive(projectPage));
        const auto focus = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        };
        const auto press = [](Qt::Key key) {
            QVERIFY(QGuiApplication::focusWindow());
            QTest::keyClick(QGuiApplication::focusWindow(), key);
        };
        // Tab until `name` has the focus, as the author does; never more than once round the window.
        const auto tabTo = [&](const QString& name) {
            for (int i = 0; i < 30 && focus() != name; ++i)
                press(Qt::Key_Tab);
            QCOMPARE(focus(), name);
        };

        QCOMPARE(focus(), QStringLiteral("titleEdit"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed book"));
        tabTo(QStringLiteral("browseButton"));
        press(Qt::Key_Return); // Browse
        DirectoryPicker* picker = w.shell.directoryPicker();
        QTRY_VERIFY(picker->isActiveWindow());
        QCOMPARE(focus(), QStringLiteral("folderList"));
        // The picker opens at the creator's folder; its subfolders follow it: out, src.
        auto* folders = control<QListWidget>(picker, "folderList");
        for (int i = 0; i < 5 && folders->currentItem()->text().trimmed() != QStringLiteral("src"); ++i)
            press(Qt::Key_Down);
        press(Qt::Key_Space); // open src
        QCOMPARE(picker->currentFolder(), w.path(QStringLiteral("src")));
        press(Qt::Key_Return); // accept
        QTRY_VERIFY(projectPage->isActiveWindow());
        QCOMPARE(control<QListWidget>(projectPage, "fileList")->count(), 2);
        tabTo(QStringLiteral("nextButton"));
        press(Qt::Key_Space); // Next
        BuildSettingsPage* page = w.page();
        QTRY_VERIFY(page->isActiveWindow());
        tabTo(QStringLiteral("compileButton"));
        press(Qt::Key_Return); // Compile
        QTRY_VERIFY(w.status()->isActiveWindow());
        w.waitForDone();
        QCOMPARE(focus(), QStringLiteral("doneButton"));
        press(Qt::Key_Return); // DONE
        QVERIFY(!w.status()->isVisible());
        QTRY_VERIFY(page->isActiveWindow());
        QCOMPARE(focus(), QStringLiteral("compileButton")); // back where the author was

        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        auto index = container::BookIndex::load(w.path(QStringLiteral("ebook.exe")).toStdString());
        QVERIFY(index.ok() && index->hasContainer());
        QCOMPARE(index->count(), std::size_t(3)); // the page, its picture and the book's search page
        QCOMPARE(index->options().get(container::OptionField::BookTitle), std::string("Typed book"));
    }

    // The build settings page's search switch decides whether the book gets its search page.
    void searchSwitchDecidesTheBook_data() {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("ticked") << true;
        QTest::newRow("unticked") << false;
    }
    void searchSwitchDecidesTheBook() {
        QFETCH(bool, ticked);
        Wizard w;
        w.choose({QStringLiteral("index.html"), QStringLiteral("a.css")});
        w.showPage(w.path(QStringLiteral("out")));
        control<QCheckBox>(w.page(), "searchCheck")->setChecked(ticked);
        click(w.page(), "compileButton");
        w.waitForDone();
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        auto index = container::BookIndex::load(w.path(QStringLiteral("out/ebook.exe")).toStdString());
        QVERIFY(index.ok());
        QCOMPARE(index->count(), std::size_t(ticked ? 3 : 2));
        QCOMPARE(index->entries().back().path == "/quillary-search.html", ticked);
    }

    // Shown with no compile requested, the window keeps what it showed and starts nothing.
    void showWithoutRequestChangesNothing() {
        Wizard w;
        w.choose({QStringLiteral("index.html")});
        w.showPage(w.path(QStringLiteral("out")));
        click(w.page(), "compileButton");
        w.waitForDone();
        click(w.status(), "doneButton");
        const QStringList before = memoLines(w.status());
        const QDateTime written = QFileInfo(w.path(QStringLiteral("out/ebook.exe"))).lastModified();
        w.status()->show();
        // Only the start timer starts a compile, and the show left it stopped. Whatever the show posted
        // has run once an event posted after it has.
        QVERIFY(!control<QTimer>(w.status(), "startTimer")->isActive());
        bool later = false;
        QTimer::singleShot(0, w.status(), [&] { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!w.shell.session().isRunning());
        QCOMPARE(memoLines(w.status()), before);
        QVERIFY(control<PictureButton>(w.status(), "doneButton")->isVisible());
        QVERIFY(w.page()->isEnabled());
        QCOMPARE(QFileInfo(w.path(QStringLiteral("out/ebook.exe"))).lastModified(), written);
    }

    // A book written into its own source folder is never scanned into the next one, even by a filter
    // that finds it, so a second run with every file ticked does not swallow the first book.
    void rebuildIntoTheSourceFolder() {
        Wizard w;
        w.choose({QStringLiteral("index.html"), QStringLiteral("a.css")});
        const QString src = w.path(QStringLiteral("src"));
        w.showPage(src);
        click(w.page(), "compileButton");
        w.waitForDone();
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        click(w.status(), "doneButton");
        QVERIFY(QFileInfo(src + QStringLiteral("/ebook.exe")).isFile());

        w.shell.showProjectPage();
        // A filter that finds the book itself.
        control<QLineEdit>(w.shell.projectPage(), "documentExtensionsEdit")
            ->setText(QStringLiteral("*.htm*,*.css,*.exe"));
        w.shell.directoryPicker()->setCurrentFolder(src);
        w.shell.projectPage()->acceptFolder();
        auto* list = control<QListWidget>(w.shell.projectPage(), "fileList");
        QStringList listed;
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        QCOMPARE(listed, QStringList({src + QStringLiteral("/a.css"), src + QStringLiteral("/index.html")}));
    }

    // From the project page to a book the viewer's reader accepts: the folder scanned and ticked, Next,
    // the pictures, size and switches chosen, Compile; the bar moves while the window stays responsive.
    void wholeWizardRunMakesAnEbook() {
        Wizard w;
        w.useShippedCreator();
        const QStringList names{QStringLiteral("index.html"),         QStringLiteral("chapter/two.htm"),
                                QStringLiteral("style.css"),          QStringLiteral("pictures/splash.jpg"),
                                QStringLiteral("pictures/logo.jpeg"), QStringLiteral("book.ico"),
                                QStringLiteral("notes.txt")};
        for (const QString& name : names) {
            const QString source = w.path(QStringLiteral("src/") + name);
            QVERIFY(QDir().mkpath(QFileInfo(source).absolutePath()));
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<p>" + name.toUtf8().repeated(50) + "</p>");
        }
        WizardModel& model = w.shell.model();
        w.shell.start();
        QVERIFY(QTest::qWaitForWindowExposed(w.shell.projectPage()));
        QTest::keyClicks(control<QLineEdit>(w.shell.projectPage(), "titleEdit"), QStringLiteral("Demo book"));
        QTest::keyClicks(control<QLineEdit>(w.shell.projectPage(), "authorEdit"), QStringLiteral("A. Author"));
        w.shell.directoryPicker()->setCurrentFolder(w.path(QStringLiteral("src")));
        w.shell.projectPage()->acceptFolder();
        click(w.shell.projectPage(), "nextButton");
        QTRY_VERIFY(w.page()->isVisible());
        QVERIFY(!w.shell.projectPage()->isVisible());
        QCOMPARE(model.job.chosenFiles.size(), names.size());
        QApplication::setActiveWindow(w.page());

        // The start folder is the book's root: book paths begin below it.
        pick(control<QComboBox>(w.page(), "startPageBox"), QStringLiteral("/chapter/two.htm"));
        pick(control<QComboBox>(w.page(), "splashBox"), QStringLiteral("/pictures/splash.jpg"));
        pick(control<QComboBox>(w.page(), "logoBox"), QStringLiteral("/pictures/logo.jpeg"));
        pick(control<QComboBox>(w.page(), "iconBox"), QStringLiteral("/book.ico"));
        pick(control<QComboBox>(w.page(), "sizeBox"), QStringLiteral("1152x864"));
        pick(control<QComboBox>(w.page(), "positionBox"), QStringLiteral("Custom"));
        QTest::keyClick(control<QLineEdit>(w.page(), "topEdit"), Qt::Key_Backspace);
        QTest::keyClicks(control<QLineEdit>(w.page(), "topEdit"), QStringLiteral("40"));
        QCOMPARE(control<QLineEdit>(w.page(), "topEdit")->text(), QStringLiteral("40"));
        QCOMPARE(control<QLineEdit>(w.page(), "leftEdit")->text(), QStringLiteral("0"));
        // A fixed width keeps the size box on its entry; the compile writes that entry's width back.
        control<QLineEdit>(w.page(), "widthEdit")->setText(QStringLiteral("800"));
        QCOMPARE(control<QComboBox>(w.page(), "sizeBox")->currentText(), QStringLiteral("1152x864"));
        control<QCheckBox>(w.page(), "printCheck")->setChecked(false);
        control<DirectoryListBox>(w.page(), "outputFolderList")->setDirectory(w.path(QStringLiteral("out")));
        auto* name = control<QLineEdit>(w.page(), "outputNameEdit");
        name->setText(QStringLiteral("demo.exe"));
        photograph(w.page(), QStringLiteral("build-settings-page"));

        // The worker holds after the third file until the window has been photographed mid-compile.
        HeldWorker held(w.shell.session().runner(), 3);
        click(w.page(), "compileButton");
        QVERIFY(w.status()->isVisible());
        QVERIFY(!w.page()->isEnabled());
        auto* bar = control<QProgressBar>(w.status(), "compileProgress");
        QCOMPARE(bar->maximum(), names.size());
        QVERIFY(held.holds()); // the start timer needs the event loop
        // The reports of the first three files are queued before the worker holds: let them arrive.
        QCoreApplication::processEvents();
        const int barAtThird = bar->value();
        QVERIFY(control<QWidget>(w.status(), "stopButton")->isVisible());
        QVERIFY(control<QWidget>(w.status(), "pleaseWait")->isVisible());
        QVERIFY(!control<QWidget>(w.status(), "doneButton")->isVisible());
        QVERIFY(memoLines(w.status()).contains(QStringLiteral("Compilation started...")));
        photograph(w.status(), QStringLiteral("status-window-compiling"));
        held.release();
        w.waitForDone();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(memoLines(w.status()).last(), QStringLiteral("Compilation done..."));
        QVERIFY(!memoLines(w.status()).contains(QStringLiteral("Warning: eBook has no Title.")));
        QVERIFY(memoLines(w.status()).contains(QStringLiteral("Warning: eBook has no Home Link.")));
        QCOMPARE(control<QLineEdit>(w.page(), "widthEdit")->text(), QStringLiteral("1152"));
        QVERIFY(!w.page()->isEnabled());
        photograph(w.status(), QStringLiteral("status-window-done"));
        click(w.status(), "doneButton");
        QVERIFY(w.page()->isEnabled());
        QVERIFY(!w.status()->isVisible());

        // The book as the viewer reads it: the picks moved forward, every file whole, the settings stored.
        const QString book = w.path(QStringLiteral("out/demo.exe"));
        QFile bookFile(book);
        QVERIFY(bookFile.open(QIODevice::ReadOnly));
        QVERIFY(bookFile.readAll().startsWith(w.stub));
        auto index = container::BookIndex::load(book.toStdString());
        QVERIFY(index.ok());
        QVERIFY(index->hasContainer());
        QVERIFY(index->problems().empty());
        // Every chosen file, and the book's own search page last.
        QCOMPARE(index->count(), static_cast<std::size_t>(names.size()) + 1);
        QCOMPARE(index->entries().back().path, std::string("/quillary-search.html"));
        QCOMPARE(QString::fromStdString(index->entry(0).path), QStringLiteral("/chapter/two.htm"));
        QCOMPARE(QString::fromStdString(index->entry(1).path), QStringLiteral("/pictures/splash.jpg"));
        QCOMPARE(QString::fromStdString(index->entry(2).path), QStringLiteral("/pictures/logo.jpeg"));
        QCOMPARE(QString::fromStdString(index->entry(3).path), QStringLiteral("/book.ico"));
        // The bar had moved by the bytes of the first three files, of all the book's files (its search
        // page too), on a scale of the chosen files.
        std::int64_t firstThree = 0, all = 0;
        for (std::size_t i = 0; i < index->count(); ++i)
            (i < 3 ? firstThree : all) += *index->entry(i).size;
        all += firstThree;
        QCOMPARE(barAtThird, static_cast<int>(names.size() * firstThree / all));
        for (std::size_t i = 0; i < static_cast<std::size_t>(model.job.chosenFiles.size()); ++i) {
            const BookFile& chosen = model.job.chosenFiles[static_cast<qsizetype>(i)];
            QCOMPARE(QString::fromStdString(index->entry(i).path), chosen.bookPath);
            QFile source(chosen.sourcePath);
            QVERIFY(source.open(QIODevice::ReadOnly));
            auto bytes = index->read(i);
            QVERIFY(bytes.ok());
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
                     source.readAll());
        }
        using container::OptionField;
        const auto& options = index->options();
        QCOMPARE(options.get(OptionField::StartPage), std::string("/chapter/two.htm"));
        QCOMPARE(options.get(OptionField::SplashFile), std::string("/pictures/splash.jpg"));
        QCOMPARE(options.get(OptionField::IconFile), std::string("/book.ico"));
        QCOMPARE(options.get(OptionField::WindowWidth), std::string("1152"));
        QCOMPARE(options.get(OptionField::WindowHeight), std::string("864"));
        QCOMPARE(QString::fromStdString(options.get(OptionField::WindowTop)), QStringLiteral("40"));
        QCOMPARE(options.get(OptionField::WindowLeft), std::string("0"));
        QCOMPARE(options.get(OptionField::BookTitle), std::string("Demo book"));
        QCOMPARE(options.get(OptionField::ButtonSkin), std::string("Default"));
        QCOMPARE(*index->keySeed(), w.shell.session().compiler().keySeed());
    }
};

QTEST_MAIN(TestStatusWindow)
#include "test_status_window.moc"
