// The project page with its directory picker and warning window, driven as an author drives them, over a
// real folder tree. The shell wires the windows together as the program does.
#include "creator/wizard/about_window.h"
#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/directory_picker.h"
#include "creator/wizard/folder_list.h"
#include "creator/wizard/project_page.h"
#include "creator/wizard/quit_window.h"
#include "creator/wizard/warning_window.h"
#include "creator/wizard/wizard_shell.h"

#include "creator/testing/without_root_rights.h"
#include "wizard_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

using namespace quillary;
using quillary::test::click;
using quillary::test::control;

namespace {

const QStringList kBookFiles{
    "book/index.html",         "book/About.HTM",      "book/notes.txt",        "book/style.css",
    "book/zeta/page.htm",      "book/pics/cover.jpg", "book/pics/diagram.png", "book/sounds/chime.wav",
    "book/.drafts/secret.htm", "book/Readme.md",
};

} // namespace

class TestProjectPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void refreshListsSortedAndUnticked();
    void filterFieldsDecideTheScan();
    void pickerWays_data();
    void pickerWays();
    void pickerDoubleClickOpensAFolder();
    void pickerKeysOpenFolders();
    void nextHandsOverWithChosenAndContentFiles();
    void noPageTickedShowsTheWarning_data();
    void noPageTickedShowsTheWarning();
    void pageComesBackAtWizardPosition();
    void productTextLimitCountsStoredBytes_data();
    void productTextLimitCountsStoredBytes();
    void filesThatCannotGoInAreReported();
    void warningClosedAnyWayGivesThePageBack_data();
    void warningClosedAnyWayGivesThePageBack();
    void outputFolderWhenTheCreatorsFolderIsReadOnly();
    void emptyListSaysWhy_data();
    void emptyListSaysWhy();
    void pageNamesTheStartFolder();
    void linksOutOfTheFolderAreLeftOutUnlessFollowed();

private:
    // Shows the wizard, waits for the project page's first activation, then points the picker at `folder`.
    void startAt(const QString& folder);
    QListWidget* list() { return control<QListWidget>(m_shell->projectPage(), "fileList"); }
    QStringList entries(Qt::CheckState state);
    void tick(const QStringList& names);
    // How the list shows a file of the "book" folder, and the path the book stores it under.
    QString shown(const QString& relative) const { return m_prefix + relative; }
    static QString bookPath(const QString& relative) { return QStringLiteral("/") + relative; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WizardShell> m_shell;
    QString m_prefix; // the fixture's "book" folder as the list shows it, ending in "/"
    bool m_ended = false;
};

void TestProjectPage::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    test::writeTree(m_dir->path(), kBookFiles);
    test::writeTree(m_dir->path(), {"images/a.jpg", "images/b.png", "images/sub/c.gif"});
    m_prefix = QDir(m_dir->filePath("book")).absolutePath() + "/";
    m_shell = std::make_unique<WizardShell>();
    m_ended = false;
    m_shell->setEndApplication([this] { m_ended = true; });
}

void TestProjectPage::cleanup() {
    m_shell.reset();
    m_dir.reset();
}

void TestProjectPage::startAt(const QString& folder) {
    m_shell->start();
    QVERIFY(QTest::qWaitForWindowActive(m_shell->projectPage()));
    // The first activation points the picker at the creator's own folder.
    QCOMPARE(m_shell->directoryPicker()->currentFolder(), QCoreApplication::applicationDirPath());
    QCOMPARE(m_shell->model().job.outputFolder, QCoreApplication::applicationDirPath());
    m_shell->directoryPicker()->setCurrentFolder(folder);
}

QStringList TestProjectPage::entries(Qt::CheckState state) {
    QStringList found;
    for (int i = 0; i < list()->count(); ++i) {
        if (list()->item(i)->checkState() == state)
            found << list()->item(i)->text();
    }
    return found;
}

void TestProjectPage::tick(const QStringList& names) {
    for (int i = 0; i < list()->count(); ++i) {
        QListWidgetItem* item = list()->item(i);
        item->setCheckState(names.contains(item->text().mid(m_prefix.size())) ? Qt::Checked : Qt::Unchecked);
    }
}

void TestProjectPage::refreshListsSortedAndUnticked() {
    startAt(m_dir->filePath("book"));
    ProjectPage* page = m_shell->projectPage();
    auto* bar = control<QProgressBar>(page, "scanProgress");
    QList<int> steps;
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) { steps << v; });
    click(page, "refreshButton");

    // Sorted ignoring case, lower-cased, the hidden folder and unmatched files left out, nothing ticked.
    const QStringList expected{shown("about.htm"),      shown("index.html"),       shown("notes.txt"),
                               shown("pics/cover.jpg"), shown("pics/diagram.png"), shown("sounds/chime.wav"),
                               shown("style.css"),      shown("zeta/page.htm")};
    QCOMPARE(entries(Qt::Unchecked), expected);
    QVERIFY(entries(Qt::Checked).isEmpty());
    // The bar starts at 1, climbs, and ends at 0, still shown.
    QVERIFY(steps.size() > 3);
    QCOMPARE(steps.first(), 1);
    QCOMPARE(steps.last(), 0);
    QVERIFY(std::is_sorted(steps.begin(), steps.end() - 1));
    QVERIFY(bar->isVisible());
    // FolderList: the start folder first, then its subfolders; the hidden one is not walked.
    QCOMPARE(control<QListWidget>(page, "folderList")->count(), 4);

    click(page, "selectAllButton");
    QCOMPARE(entries(Qt::Checked), expected);
    click(page, "deselectAllButton");
    QCOMPARE(entries(Qt::Unchecked), expected);

    // A click on an entry makes its full text the list's hint.
    const QRect third = list()->visualItemRect(list()->item(2));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(list()->toolTip(), expected[2]);
    tick({"index.html", "pics/cover.jpg"});
    test::photograph(page, QStringLiteral("project_page"));
}

void TestProjectPage::filterFieldsDecideTheScan() {
    startAt(m_dir->filePath("book"));
    ProjectPage* page = m_shell->projectPage();
    auto* documents = control<QLineEdit>(page, "documentExtensionsEdit");
    QCOMPARE(documents->maxLength(), 160);
    QVERIFY(control<QLineEdit>(page, "imageExtensionsEdit")->isReadOnly());
    documents->setText(QStringLiteral("*.txt"));
    control<QCheckBox>(page, "includeMultimediaCheck")->setChecked(false);
    click(page, "refreshButton");
    QCOMPARE(entries(Qt::Unchecked),
             (QStringList{shown("notes.txt"), shown("pics/cover.jpg"), shown("pics/diagram.png")}));
    QCOMPARE(page->lastScan().contentExtensions, QStringList{".txt"});
}

void TestProjectPage::pickerWays_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("scans");
    QTest::newRow("accept button") << "accept" << true;
    QTest::newRow("Enter in the folder list") << "enter-list" << true;
    QTest::newRow("Enter in the mount box") << "enter-mounts" << true;
    QTest::newRow("Escape in the folder list") << "escape-list" << false;
    QTest::newRow("Escape in the mount box") << "escape-mounts" << false;
    QTest::newRow("click on the background") << "background" << false;
}

void TestProjectPage::pickerWays() {
    QFETCH(QString, way);
    QFETCH(bool, scans);
    startAt(m_dir->filePath("book"));
    ProjectPage* page = m_shell->projectPage();
    click(page, "browseButton"); // Browse
    DirectoryPicker* picker = m_shell->directoryPicker();
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    if (way == "accept")
        test::photograph(picker, QStringLiteral("directory_picker"));

    auto* folders = control<QListWidget>(picker, "folderList");
    auto* mounts = control<QComboBox>(picker, "driveBox");
    if (way == "accept")
        click(picker, "acceptButton");
    else if (way == "enter-list")
        QTest::keyClick(folders, Qt::Key_Return);
    else if (way == "enter-mounts")
        QTest::keyClick(mounts, Qt::Key_Enter);
    else if (way == "escape-list")
        QTest::keyClick(folders, Qt::Key_Escape);
    else if (way == "escape-mounts")
        QTest::keyClick(mounts, Qt::Key_Escape);
    else
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(300, 250));

    QVERIFY(!picker->isVisible());
    QVERIFY(page->isVisible());
    QVERIFY(!m_ended); // Escape in the picker never reaches the page's quit question
    if (scans) {
        QCOMPARE(list()->count(), 8);
        QCOMPARE(entries(Qt::Checked).size(), 8); // accepting ticks every entry
    } else {
        QCOMPARE(list()->count(), 0);
    }
    QVERIFY(!m_shell->quitWindow()->isVisible());
}

void TestProjectPage::pickerDoubleClickOpensAFolder() {
    startAt(m_dir->path());
    DirectoryPicker* picker = m_shell->directoryPicker();
    auto* folders = control<QListWidget>(picker, "folderList");
    const auto doubleClick = [&](QListWidgetItem* item) {
        const QPoint at = folders->visualItemRect(item).center();
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, at);
    };
    const auto find = [&](const QString& name) -> QListWidgetItem* {
        for (int i = 0; i < folders->count(); ++i) {
            if (folders->item(i)->text().trimmed() == name)
                return folders->item(i);
        }
        return nullptr;
    };
    QListWidgetItem* book = find("book");
    QVERIFY(book);
    QVERIFY(find("images"));
    picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(picker));
    doubleClick(book);
    QCOMPARE(picker->currentFolder(), QDir(m_dir->filePath("book")).absolutePath());
    QVERIFY(find("pics") && find("sounds") && find("zeta"));
    QVERIFY(!find(".drafts"));
    // The way back up is in the list: its parent opens with a double click too.
    QListWidgetItem* up = find(QDir(m_dir->path()).dirName());
    QVERIFY(up);
    doubleClick(up);
    QCOMPARE(picker->currentFolder(), QDir(m_dir->path()).absolutePath());
}

// The keyboard's way through the picker: typed letters find a folder by its name, Space opens it,
// Backspace goes up, Enter accepts the opened folder.
void TestProjectPage::pickerKeysOpenFolders() {
    startAt(m_dir->path());
    DirectoryPicker* picker = m_shell->directoryPicker();
    click(m_shell->projectPage(), "browseButton");
    QVERIFY(QTest::qWaitForWindowActive(picker));
    auto* folders = control<QListWidget>(picker, "folderList");
    QVERIFY(folders->hasFocus());
    QTest::keyClicks(folders, QStringLiteral("bo"));
    QCOMPARE(folders->currentItem()->text().trimmed(), QStringLiteral("book"));
    QTest::keyClick(folders, Qt::Key_Space);
    QCOMPARE(picker->currentFolder(), QDir(m_dir->filePath("book")).absolutePath());
    QTest::keyClick(folders, Qt::Key_Backspace);
    QCOMPARE(picker->currentFolder(), QDir(m_dir->path()).absolutePath());
    // Letters right after opening a folder look for a name in it, not go on with the letters before.
    QTest::keyClicks(folders, QStringLiteral("im"));
    QCOMPARE(folders->currentItem()->text().trimmed(), QStringLiteral("images"));
    QTest::keyClick(folders, Qt::Key_Space);
    QTest::keyClicks(folders, QStringLiteral("s"));
    QTest::keyClick(folders, Qt::Key_Space);
    QCOMPARE(picker->currentFolder(), QDir(m_dir->filePath("images/sub")).absolutePath());
    QTest::keyClick(folders, Qt::Key_Return);
    QVERIFY(!picker->isVisible());
    QCOMPARE(entries(Qt::Checked), QStringList{QDir(m_dir->filePath("images/sub")).absolutePath() + "/c.gif"});
}

void TestProjectPage::nextHandsOverWithChosenAndContentFiles() {
    startAt(m_dir->filePath("book"));
    ProjectPage* page = m_shell->projectPage();
    click(page, "refreshButton");
    tick({"about.htm", "pics/cover.jpg", "notes.txt", "sounds/chime.wav", "style.css"});
    QTest::keyClicks(control<QLineEdit>(page, "titleEdit"), QStringLiteral("My book"));
    QTest::keyClicks(control<QLineEdit>(page, "emailEdit"), QStringLiteral("me@example.org"));
    const QPoint where = page->pos();
    click(page, "nextButton");

    const WizardModel& model = m_shell->model();
    QStringList chosen;
    for (const BookFile& f : model.job.chosenFiles)
        chosen << f.bookPath;
    QCOMPARE(chosen, (QStringList{bookPath("about.htm"), bookPath("notes.txt"), bookPath("pics/cover.jpg"),
                                  bookPath("sounds/chime.wav"), bookPath("style.css")}));
    QCOMPARE(model.tickedEntries, chosen);
    // The file on disk keeps its own spelling.
    QCOMPARE(model.job.chosenFiles[0].sourcePath, QDir(m_dir->filePath("book")).absoluteFilePath("About.HTM"));
    QCOMPARE(model.contentFileList, (QStringList{bookPath("about.htm"), bookPath("notes.txt"),
                                                 bookPath("sounds/chime.wav"), bookPath("style.css")}));
    QCOMPARE(model.job.settings.title, std::string("My book"));
    QCOMPARE(model.job.settings.email, std::string("me@example.org"));

    QVERIFY(!page->isVisible());
    QWidget* buildPage = m_shell->buildSettingsPage();
    QVERIFY(buildPage->isVisible());
    QCOMPARE(model.wizardPosition, where);
    QCOMPARE(buildPage->pos(), where);
    QVERIFY(!m_shell->warningWindow()->isVisible());
}

void TestProjectPage::noPageTickedShowsTheWarning_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("ticked");
    QTest::newRow("only pictures ticked") << "book" << QStringList{"pics/cover.jpg", "pics/diagram.png"};
    QTest::newRow("nothing ticked") << "book" << QStringList{};
    QTest::newRow("a tree of pictures, all ticked") << "images" << QStringList{"*"};
    QTest::newRow("an empty start folder") << "images/sub/none" << QStringList{"*"};
}

void TestProjectPage::noPageTickedShowsTheWarning() {
    QFETCH(QString, folder);
    QFETCH(QStringList, ticked);
    startAt(m_dir->filePath(folder));
    ProjectPage* page = m_shell->projectPage();
    click(page, "refreshButton");
    if (ticked == QStringList{"*"})
        click(page, "selectAllButton");
    else
        tick(ticked);
    click(page, "nextButton");

    WarningWindow* warning = m_shell->warningWindow();
    QVERIFY(warning->isVisible());
    QVERIFY(!page->isEnabled());
    QVERIFY(page->isVisible());
    QVERIFY(!m_shell->buildSettingsPage()->isVisible());
    QCOMPARE(warning->toolTip(), QStringLiteral("Click OK and select at least one file."));
    QVERIFY(m_shell->model().contentFileList.isEmpty());
    if (QTest::currentDataTag() == QByteArray("only pictures ticked"))
        test::photograph(warning, QStringLiteral("warning_window"));

    // The OK picture swaps for the right button too, but only a left click answers it.
    auto* ok = control<PictureButton>(warning, "okButton");
    QTest::mousePress(ok, Qt::RightButton, {}, QPoint(10, 10));
    QVERIFY(ok->downShown());
    QTest::mouseRelease(ok, Qt::RightButton, {}, QPoint(10, 10));
    QVERIFY(warning->isVisible());
    click(warning, "okButton");
    QVERIFY(!warning->isVisible());
    QVERIFY(page->isEnabled());
}

void TestProjectPage::pageComesBackAtWizardPosition() {
    startAt(m_dir->filePath("book"));
    ProjectPage* page = m_shell->projectPage();
    click(page, "refreshButton");
    click(page, "selectAllButton");
    click(page, "nextButton");
    QWidget* buildPage = m_shell->buildSettingsPage();
    QVERIFY(buildPage->isVisible());
    // The build settings page was dragged elsewhere and stored its place; Previous brings the project
    // page back there, with its ticks.
    m_shell->model().wizardPosition = QPoint(40, 30);
    QApplication::setActiveWindow(buildPage);
    click(buildPage, "previousButton");
    QVERIFY(page->isVisible());
    QVERIFY(!buildPage->isVisible());
    QCOMPARE(page->pos(), QPoint(40, 30));
    QCOMPARE(entries(Qt::Checked).size(), 8);

    // Every later activation moves the page to WizardPosition, which its deactivation keeps up to date.
    m_shell->model().wizardPosition = QPoint(70, 50);
    m_shell->aboutWindow()->show();
    m_shell->aboutWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_shell->aboutWindow()));
    QCOMPARE(m_shell->model().wizardPosition, page->pos()); // the about window stores the page's place
    m_shell->model().wizardPosition = QPoint(70, 50);
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    QCOMPARE(page->pos(), QPoint(70, 50));
}

void TestProjectPage::productTextLimitCountsStoredBytes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("ASCII stops at 95") << QString(120, 'a') << QString(95, 'a');
    QTest::newRow("two-byte letters stop at 49") << QString(60, QChar(0xE9)) << QString(49, QChar(0xE9));
    QTest::newRow("three-byte letters stop at 33") << QString(40, QChar(0x4E66)) << QString(33, QChar(0x4E66));
}

void TestProjectPage::productTextLimitCountsStoredBytes() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    startAt(m_dir->filePath("book"));
    for (const char* name : {"titleEdit", "authorEdit", "homePageEdit", "emailEdit"}) {
        auto* edit = control<QLineEdit>(m_shell->projectPage(), name);
        QVERIFY(edit);
        for (QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(edit->text(), kept);
        // The field says it is full, and stops saying so once there is room again.
        QVERIFY2(edit->toolTip().contains(productTextFullNote()), qPrintable(edit->toolTip()));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!edit->toolTip().contains(productTextFullNote()));
        QTest::keyClick(edit, Qt::Key_End);
        if (kept.at(0).unicode() > 127) {
            // A paste short enough in characters but too long in bytes is refused whole, never cut.
            edit->clear();
            edit->insert(kept.left(kept.size() - 1));
            edit->insert(QString(2, QChar(0xE9)));
            QCOMPARE(edit->text(), kept.left(kept.size() - 1));
        }
    }
}

void TestProjectPage::filesThatCannotGoInAreReported() {
    test::writeTree(m_dir->path(), {"clash/Page.htm", "clash/page.htm"});
    startAt(m_dir->filePath("clash"));
    click(m_shell->projectPage(), "refreshButton");
    QCOMPARE(list()->count(), 1);
    auto* message = control<QMessageBox>(m_shell->projectPage(), "leftOutMessage");
    QVERIFY(message->isVisible());
    QVERIFY(!message->isModal());
    QVERIFY(message->detailedText().contains(QStringLiteral("same book path")));
}

// A downloaded site may link the author's home: such links are neither listed nor ticked, and the report
// names each; the switch below the list takes them in on purpose, but a hidden folder stays out.
void TestProjectPage::linksOutOfTheFolderAreLeftOutUnlessFollowed() {
    test::writeTree(m_dir->path(), {"site/index.htm", "home/passwords.txt", "home/.ssh/id_ed25519.txt"});
    QVERIFY(QFile::link(m_dir->filePath("home/.ssh"), m_dir->filePath("site/theme")));
    QVERIFY(QFile::link(m_dir->filePath("home"), m_dir->filePath("site/vendor")));
    QVERIFY(QFile::link(m_dir->filePath("home/passwords.txt"), m_dir->filePath("site/notes.txt")));
    startAt(m_dir->filePath("site"));
    ProjectPage* page = m_shell->projectPage();
    const QString site = QDir(m_dir->filePath("site")).absolutePath() + "/";
    click(page, "refreshButton");
    click(page, "selectAllButton");
    QCOMPARE(entries(Qt::Checked), QStringList{site + "index.htm"});
    auto* message = control<QMessageBox>(page, "leftOutMessage");
    QVERIFY(message->isVisible());
    for (const char* name : {"vendor/ -> ", "notes.txt -> "})
        QVERIFY2(message->detailedText().contains(site + QLatin1String(name)), qPrintable(message->detailedText()));
    QVERIFY(message->detailedText().contains(QStringLiteral("a link leading out of the book's folder")));
    message->close();

    auto* follow = control<QCheckBox>(page, "followOutsideLinksCheck");
    QVERIFY(!follow->isChecked());
    follow->setChecked(true);
    click(page, "refreshButton");
    click(page, "selectAllButton");
    QCOMPARE(entries(Qt::Checked),
             (QStringList{site + "index.htm", site + "notes.txt", site + "vendor/passwords.txt"}));
}

// However the warning goes away, OK or its frame's close box (as the window manager closes it), the
// project page takes input again.
void TestProjectPage::warningClosedAnyWayGivesThePageBack_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("OK clicked") << "click";
    QTest::newRow("closed from the frame") << "frame";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Space") << "space";
}

void TestProjectPage::warningClosedAnyWayGivesThePageBack() {
    QFETCH(QString, way);
    startAt(m_dir->filePath("book"));
    ProjectPage* page = m_shell->projectPage();
    click(page, "refreshButton");
    click(page, "nextButton");
    WarningWindow* warning = m_shell->warningWindow();
    QVERIFY(QTest::qWaitForWindowActive(warning));
    QVERIFY(!page->isEnabled());
    if (way == "click")
        click(warning, "okButton");
    else if (way == "frame")
        QVERIFY(warning->windowHandle()->close());
    else
        QTest::keyClick(warning->windowHandle(),
                        way == "escape" ? Qt::Key_Escape : (way == "enter" ? Qt::Key_Return : Qt::Key_Space));
    QVERIFY(!warning->isVisible());
    QVERIFY(page->isEnabled());
    QTRY_VERIFY(page->isActiveWindow());
    // The page takes typing again.
    auto* title = control<QLineEdit>(page, "titleEdit");
    title->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Mine"));
    QCOMPARE(title->text(), QStringLiteral("Mine"));
    QCOMPARE(m_ended, false);
}

// A creator installed where the author cannot write: the output folder starts in the home folder, then
// follows the chosen start folder to its parent, and the folder field's hint says why. Once the author
// picks a folder on the build settings page, it stays.
void TestProjectPage::outputFolderWhenTheCreatorsFolderIsReadOnly() {
    const QString creatorFolder = QCoreApplication::applicationDirPath();
    m_shell->model().folderTakesNewFiles = [&](const QString& folder) { return folder != creatorFolder; };
    m_shell->start();
    QVERIFY(QTest::qWaitForWindowActive(m_shell->projectPage()));
    QCOMPARE(m_shell->model().job.outputFolder, QDir::homePath());
    QVERIFY(m_shell->model().outputFolderNote.contains(QStringLiteral("home folder")));

    m_shell->directoryPicker()->setCurrentFolder(m_dir->filePath("book"));
    m_shell->projectPage()->acceptFolder();
    const QString parent = QDir(m_dir->path()).absolutePath();
    QCOMPARE(m_shell->model().job.outputFolder, parent);
    click(m_shell->projectPage(), "nextButton");
    BuildSettingsPage* build = m_shell->buildSettingsPage();
    QVERIFY(build->isVisible());
    auto* field = control<QLineEdit>(build, "outputFolderEdit");
    QCOMPARE(field->text(), parent);
    QVERIFY2(
        field->toolTip().contains(QStringLiteral("Quillary's own folder %1 cannot take new files").arg(creatorFolder)),
        qPrintable(field->toolTip()));
    QVERIFY(field->toolTip().contains(QStringLiteral("beside the start folder, into %1.").arg(parent)));
    QVERIFY(field->toolTip().contains(QStringLiteral("Use directory box on the left to change output directory")));

    // The author's own pick holds across Previous and a new start folder.
    const QString picked = m_dir->filePath("images");
    control<DirectoryListBox>(build, "outputFolderList")->setDirectory(picked);
    QCOMPARE(field->toolTip(), QStringLiteral("Use directory box on the left to change output directory"));
    click(build, "previousButton");
    m_shell->directoryPicker()->setCurrentFolder(m_dir->filePath("book/zeta"));
    m_shell->projectPage()->acceptFolder();
    QCOMPARE(m_shell->model().job.outputFolder, picked);
    click(m_shell->projectPage(), "nextButton");
    QCOMPARE(field->text(), picked);
}

// A scan that finds nothing says why in the list's place: an empty folder, no file the filters take, or a
// folder that cannot be read, with the system's reason. A scan that finds files takes the words away.
void TestProjectPage::emptyListSaysWhy_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty folder") << "images/sub/none"
                                  << "The folder %1 is empty.";
    QTest::newRow("no file matches")
        << "words"
        << "No file in the folder %1 or its subfolders matches the extensions on the left.";
    QTest::newRow("unreadable folder") << "locked"
                                       << "The folder %1 cannot be read: Permission denied.";
}

void TestProjectPage::emptyListSaysWhy() {
    QFETCH(QString, folder);
    QFETCH(QString, message);
    test::writeTree(m_dir->path(), {"words/readme.md", "locked/index.html"});
    QVERIFY(QDir().mkpath(m_dir->filePath("images/sub/none")));
    const QString path = QDir(m_dir->filePath(folder)).absolutePath();
    startAt(path);
    ProjectPage* page = m_shell->projectPage();
    auto* words = control<QLabel>(page, "emptyListMessage");
    QVERIFY(!words->isVisible());
    if (folder == "locked") {
        QVERIFY(testing::WithoutRootRights::openToAll(m_dir->path()));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        testing::WithoutRootRights ordinary;
        if (!ordinary.ok())
            QSKIP("root here cannot take an ordinary user's rights");
        click(page, "refreshButton");
    } else {
        click(page, "refreshButton");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(list()->count(), 0);
    QVERIFY(words->isVisible());
    QCOMPARE(words->text(), message.arg(path));
    QCOMPARE(list()->accessibleDescription(), words->text());
    if (folder == "locked")
        test::photograph(page, QStringLiteral("project_page_unreadable_folder"));

    m_shell->directoryPicker()->setCurrentFolder(m_dir->filePath("book"));
    click(page, "refreshButton");
    QCOMPARE(list()->count(), 8);
    QVERIFY(!words->isVisible());
}

// The page names the start folder that Refresh scans and the picker opened, whole in its hint.
void TestProjectPage::pageNamesTheStartFolder() {
    startAt(m_dir->filePath("book"));
    auto* label = control<QLabel>(m_shell->projectPage(), "startFolderLabel");
    const QString book = QDir(m_dir->filePath("book")).absolutePath();
    QCOMPARE(label->toolTip(), book);
    QVERIFY(label->isVisible());
    const QString deep = m_dir->filePath(QString(60, 'd') + "/" + QString(60, 'e'));
    QVERIFY(QDir().mkpath(deep));
    m_shell->directoryPicker()->setCurrentFolder(deep);
    QCOMPARE(label->toolTip(), QDir(deep).absolutePath());
    // A long path is shortened in the middle to fit, its end kept.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(label->text().startsWith(QStringLiteral("Start folder: /")));
    QVERIFY(label->text().endsWith(QString(10, 'e')));
}

QTEST_MAIN(TestProjectPage)
#include "test_project_page.moc"
