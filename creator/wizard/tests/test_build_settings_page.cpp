// The build settings page: its editors driven by keys and clicks, its boxes picked from their open
// lists, its lists refilled on every show, and its way to the output folder.
#include "creator/cli/cli_output.h"
#include "creator/cli/cli_request.h"
#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/compile_session.h"

#include "creator/wizard/directory_picker.h"
#include "creator/wizard/folder_list.h"
#include "creator/wizard/project_page.h"
#include "creator/wizard/quit_window.h"
#include "creator/wizard/wizard_shell.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "wizard_test_support.h"

using namespace quillary;
using namespace quillary::test;

namespace {

// Picks entry `index` from the box's open list with the keyboard, as the author does.
void pick(QComboBox* box, int index) {
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    box->view()->setCurrentIndex(box->model()->index(index, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
    QCoreApplication::processEvents(); // the close-up rule runs behind the pick
    // The offscreen platform leaves the closed popup as the active window.
    QApplication::setActiveWindow(box->window());
}

// Focus in `widget`, in the active window, so that leaving it is an exit the page sees.
void giveFocus(QWidget* widget) {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::MouseFocusReason);
    QVERIFY(widget->hasFocus());
}

// A project the way the project page hands it over: chosen book paths, the pages among them and the ticks.
void handOver(WizardModel& model, const QStringList& chosen) {
    model.job.chosenFiles.clear();
    model.contentFileList.clear();
    for (const QString& path : chosen) {
        model.job.chosenFiles << BookFile{path, path};
        if (path.endsWith(QLatin1String(".html")))
            model.contentFileList << path;
    }
    model.tickedEntries = chosen;
}

QStringList chosenPaths(const WizardModel& model) {
    QStringList paths;
    for (const BookFile& f : model.job.chosenFiles)
        paths << f.bookPath;
    return paths;
}

struct Page {
    WizardModel model;
    BuildSettingsPage page{model};
    QLineEdit* edit(const char* name) { return control<QLineEdit>(&page, name); }
    QComboBox* box(const char* name) { return control<QComboBox>(&page, name); }
    void show() {
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
    }
};

} // namespace

class TestBuildSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void startsWithItsDefaults() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QCOMPARE(p.page.windowTitle(), QStringLiteral("Quillary - ebook creation - Step 2"));
        QCOMPARE(p.page.size(), QSize(792, 571));
        QCOMPARE(p.box("sizeBox")->currentText(), QStringLiteral("1024x768"));
        QCOMPARE(p.edit("widthEdit")->text(), QStringLiteral("1024"));
        QCOMPARE(p.edit("heightEdit")->text(), QStringLiteral("768"));
        QCOMPARE(p.box("positionBox")->currentText(), QStringLiteral("Desktop Center"));
        QCOMPARE(p.edit("topEdit")->text(), QString());
        QCOMPARE(p.edit("leftEdit")->text(), QString());
        QVERIFY(!p.box("skinBox")->isVisible());
        QCOMPARE(p.box("skinBox")->currentText(), QStringLiteral("Default"));
        QVERIFY(control<QCheckBox>(&p.page, "printCheck")->isChecked());
        QVERIFY(control<QCheckBox>(&p.page, "quitWithEscCheck")->isChecked());
        QCOMPARE(p.edit("outputNameEdit")->text(), QStringLiteral("ebook.exe"));
        QCOMPARE(p.edit("outputNameEdit")->maxLength(), 25);
        for (const char* name : {"widthEdit", "heightEdit", "topEdit", "leftEdit"})
            QCOMPARE(p.edit(name)->maxLength(), 4);
        QCOMPARE(p.box("startPageBox")->maxVisibleItems(), 30);
        QCOMPARE(p.box("logoBox")->toolTip(),
                 QStringLiteral("Top corner logo image. Image format should be 60x64 (Height x Width)"));
        // The key seed and key table of this run are there from the wizard's start on.
        const CompileSession session;
        QVERIFY(session.compiler().keySeed() >= 10 && session.compiler().keySeed() <= 29);
    }

    // Clicking empties a size editor; "0" is swallowed while it is empty; typing a size keeps "Custom"
    // until the author picks a fixed size again.
    void sizeEditorsByKeysAndClicks() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QLineEdit* width = p.edit("widthEdit");
        QTest::mouseClick(width, Qt::LeftButton);
        QCOMPARE(width->text(), QString());
        QCOMPARE(p.box("sizeBox")->currentText(), QStringLiteral("Custom"));
        QTest::keyClick(width, Qt::Key_0);
        QCOMPARE(width->text(), QString());
        QTest::keyClicks(width, QStringLiteral("1x0-2 4"));
        QCOMPARE(width->text(), QStringLiteral("1024"));
        QCOMPARE(p.box("sizeBox")->currentText(), QStringLiteral("Custom"));
        pick(p.box("sizeBox"), 1);
        QCOMPARE(p.box("sizeBox")->currentText(), QStringLiteral("1024x768"));
        pick(p.box("sizeBox"), 3);
        QCOMPARE(width->text(), QStringLiteral("1280"));
        QCOMPARE(p.edit("heightEdit")->text(), QStringLiteral("1024"));
    }

    // Pasting goes through the rules from the context menu; the keyboard's paste, cut, undo and caret keys
    // do nothing in the four editors.
    void editorKeysAndPaste_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        // Each starts from "12" with the caret at its end, then the key, then "9".
        QTest::newRow("Home") << "widthEdit" << int(Qt::Key_Home) << 0 << "129";
        QTest::newRow("Left arrow") << "heightEdit" << int(Qt::Key_Left) << 0 << "129";
        QTest::newRow("Delete after Home") << "topEdit" << int(Qt::Key_Home) << 0 << "129";
        QTest::newRow("Insert") << "leftEdit" << int(Qt::Key_Insert) << 0 << "129";
        QTest::newRow("Shift+Insert pastes nothing") << "widthEdit" << int(Qt::Key_Insert) << shift << "129";
        QTest::newRow("Ctrl+V pastes nothing") << "topEdit" << int(Qt::Key_V) << ctrl << "129";
        QTest::newRow("Ctrl+Z undoes nothing") << "widthEdit" << int(Qt::Key_Z) << ctrl << "129";
        QTest::newRow("Ctrl+X cuts nothing") << "leftEdit" << int(Qt::Key_X) << ctrl << "129";
        QTest::newRow("Enter") << "heightEdit" << int(Qt::Key_Return) << 0 << "129";
    }
    void editorKeysAndPaste() {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QGuiApplication::clipboard()->setText(QStringLiteral("7"));
        QLineEdit* edit = p.edit(qPrintable(name));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Backspace); // position editors start empty: nothing to erase
        if (name == QLatin1String("widthEdit") || name == QLatin1String("heightEdit"))
            QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("12"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QTest::keyClick(edit, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
        if (QTest::currentDataTag() == QByteArrayLiteral("Delete after Home"))
            QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_9);
        QCOMPARE(edit->text(), expected);
    }

    void contextMenuPasteRunsTheRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("box");
        QTest::newRow("size 12a4 empties") << "widthEdit"
                                           << "12a4"
                                           << ""
                                           << "Custom";
        QTest::newRow("size 0800 empties") << "heightEdit"
                                           << "0800"
                                           << ""
                                           << "Custom";
        QTest::newRow("size 800 is a fixed width") << "widthEdit"
                                                   << "800"
                                                   << "800"
                                                   << "1024x768";
        QTest::newRow("position 12a4 empties") << "topEdit"
                                               << "12a4"
                                               << ""
                                               << "Desktop Center";
        QTest::newRow("position 250 is Custom") << "leftEdit"
                                                << "250"
                                                << "250"
                                                << "Custom";
    }
    void contextMenuPasteRunsTheRules() {
        QFETCH(QString, name);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        QFETCH(QString, box);
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QLineEdit* edit = p.edit(qPrintable(name));
        QGuiApplication::clipboard()->setText(pasted);
        edit->selectAll();
        edit->paste(); // what the context menu's Paste does
        QCOMPARE(edit->text(), expected);
        const bool size = name == QLatin1String("widthEdit") || name == QLatin1String("heightEdit");
        QCOMPARE(p.box(size ? "sizeBox" : "positionBox")->currentText(), box);
    }

    // Only the left button empties a size editor: the right one opens the editor's menu over the text as
    // it stands, so its Paste has something to replace.
    void sizeEditorEmptiesOnTheLeftButtonOnly_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("box");
        QTest::newRow("width, left button") << "widthEdit" << int(Qt::LeftButton) << ""
                                            << "Custom";
        QTest::newRow("width, right button") << "widthEdit" << int(Qt::RightButton) << "1024"
                                             << "1024x768";
        QTest::newRow("height, right button") << "heightEdit" << int(Qt::RightButton) << "768"
                                              << "1024x768";
        QTest::newRow("height, middle button") << "heightEdit" << int(Qt::MiddleButton) << "768"
                                               << "1024x768";
    }
    void sizeEditorEmptiesOnTheLeftButtonOnly() {
        QFETCH(QString, name);
        QFETCH(int, button);
        QFETCH(QString, expected);
        QFETCH(QString, box);
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QTest::mouseClick(p.edit(qPrintable(name)), Qt::MouseButton(button));
        QCOMPARE(p.edit(qPrintable(name))->text(), expected);
        QCOMPARE(p.box("sizeBox")->currentText(), box);
    }

    // Every drop-down list opens at most 30 rows high and scrolls beyond: 2000 start pages do not cover
    // the screen.
    void openListsKeepToThirtyRows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"startPageBox", "splashBox", "logoBox", "iconBox", "sizeBox", "positionBox", "driveBox"})
            QTest::addRow("build settings page, %s", name) << "BuildSettingsPage" << name;
        QTest::newRow("directory picker, drive box") << "DirectoryPicker"
                                                     << "driveBox";
    }
    void openListsKeepToThirtyRows() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        Page p;
        DirectoryPicker picker;
        QStringList pages;
        for (int i = 0; i < 2000; ++i)
            pages << QStringLiteral("/book/page%1.html").arg(i, 4, 10, QLatin1Char('0'));
        handOver(p.model, pages);
        p.show();
        QWidget* form = &p.page;
        if (window == "DirectoryPicker") {
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            form = &picker;
        }
        auto* box = control<QComboBox>(form, qPrintable(name));
        QVERIFY(box);
        QCOMPARE(box->maxVisibleItems(), 30);
        for (int i = box->count(); i < 2000; ++i)
            box->addItem(QStringLiteral("entry %1").arg(i));
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
        const int row = box->view()->sizeHintForRow(0);
        const int height = box->view()->window()->height();
        box->hidePopup();
        QVERIFY2(height <= 31 * row + 12 && height >= 29 * row,
                 qPrintable(QStringLiteral("%1 px for rows of %2 px").arg(height).arg(row)));
    }

    // The position editors follow their box and the author's keys; leaving one empty puts "0" in it
    // unless the window is centred.
    void positionEditorsByPicksKeysAndExits() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QComboBox* position = p.box("positionBox");
        QLineEdit* top = p.edit("topEdit");
        QLineEdit* left = p.edit("leftEdit");
        pick(position, 2);
        QCOMPARE(top->text(), QStringLiteral("0"));
        QCOMPARE(left->text(), QStringLiteral("0"));
        QCOMPARE(position->currentText(), QStringLiteral("Top & Left"));

        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(top->width() - 4, top->height() / 2));
        QCOMPARE(top->text(), QStringLiteral("0")); // a click does not empty a position editor
        QTest::keyClick(top, Qt::Key_Backspace);
        QTest::keyClick(top, Qt::Key_5);
        QCOMPARE(top->text(), QStringLiteral("5"));
        QCOMPARE(left->text(), QStringLiteral("0"));
        QCOMPARE(position->currentText(), QStringLiteral("Custom"));

        // "05" empties at the 5; leaving the empty editor for the next one puts "0" back.
        giveFocus(left);
        QTest::keyClick(left, Qt::Key_Backspace);
        QTest::keyClicks(left, QStringLiteral("05"));
        QCOMPARE(left->text(), QString());
        QTest::keyClick(left, Qt::Key_Tab);
        QVERIFY(!left->hasFocus());
        QCOMPARE(left->text(), QStringLiteral("0"));

        pick(position, 0);
        QCOMPARE(top->text(), QString());
        QCOMPARE(left->text(), QString());
        QCOMPARE(position->currentText(), QStringLiteral("Desktop Center"));
        giveFocus(top);
        QTest::keyClick(top, Qt::Key_Tab);
        QCOMPARE(top->text(), QString()); // centred: empty stays empty
    }

    // Closing the open position list without a pick applies its entry again, as a pick does.
    void closingThePositionListAppliesItsEntry() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        QComboBox* position = p.box("positionBox");
        pick(position, 2);
        QTest::keyClicks(p.edit("topEdit"), QStringLiteral("7"));
        QCOMPARE(position->currentText(), QStringLiteral("Custom"));
        position->showPopup();
        QTRY_VERIFY(position->view()->isVisible());
        QTest::keyClick(position->view(), Qt::Key_Escape);
        QTRY_VERIFY(!position->view()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(p.edit("topEdit")->text(), QStringLiteral("0"));
        QCOMPARE(position->currentText(), QStringLiteral("Top & Left"));
        QVERIFY(p.page.isVisible()); // Escape in the open list closes the list, not the creator
    }

    // A pick moves the chosen file to its place only with more than 5 chosen files; "Default" moves nothing.
    void picksMoveChosenFilesForward_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<int>("place");
        QTest::newRow("splash, 6 files") << 6 << "splashBox"
                                         << "/b/z.jpg" << 1;
        QTest::newRow("splash, 5 files") << 5 << "splashBox"
                                         << "/b/z.jpg" << 4;
        QTest::newRow("logo, 6 files") << 6 << "logoBox"
                                       << "/b/z.jpg" << 2;
        QTest::newRow("icon, 6 files") << 6 << "iconBox"
                                       << "/b/y.ico" << 3;
        QTest::newRow("start page, 6 files") << 6 << "startPageBox"
                                             << "/b/x.html" << 0;
        QTest::newRow("Default logo, 6 files") << 6 << "logoBox"
                                               << "Default" << -1;
    }
    void picksMoveChosenFilesForward() {
        QFETCH(int, files);
        QFETCH(QString, box);
        QFETCH(QString, picked);
        QFETCH(int, place);
        QStringList chosen{QStringLiteral("/b/a.html"), QStringLiteral("/b/b.html"), QStringLiteral("/b/x.html"),
                           QStringLiteral("/b/y.ico"),  QStringLiteral("/b/z.jpg"),  QStringLiteral("/b/zz.html")};
        chosen = chosen.mid(0, files);
        Page p;
        handOver(p.model, chosen);
        p.show();
        QComboBox* combo = p.box(qPrintable(box));
        if (picked == QLatin1String("Default")) // picked away from "Default" and back
            pick(combo, 1);
        const QStringList before = chosenPaths(p.model);
        pick(combo, combo->findText(picked));
        QCOMPARE(combo->currentText(), picked);
        const QStringList after = chosenPaths(p.model);
        if (place < 0) {
            QCOMPARE(after, before);
        } else {
            QCOMPARE(after.indexOf(picked), place);
            QCOMPARE(after.size(), chosen.size());
        }
    }

    // Every show refills the file boxes from the project page and starts them over; the size and
    // position stay as the author left them.
    void secondShowResetsThePicturesButKeepsTheDisplay() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/a.html"), QStringLiteral("/b/b.htm"), QStringLiteral("/b/logo.JPG"),
                           QStringLiteral("/b/s.jpeg"), QStringLiteral("/b/i.ico"), QStringLiteral("/b/i.png")});
        p.model.contentFileList = {QStringLiteral("/b/a.html"), QStringLiteral("/b/b.htm")};
        p.show();
        auto items = [](QComboBox* box) {
            QStringList list;
            for (int i = 0; i < box->count(); ++i)
                list << box->itemText(i);
            return list;
        };
        QCOMPARE(items(p.box("startPageBox")), p.model.contentFileList);
        QCOMPARE(items(p.box("splashBox")), (QStringList{QStringLiteral("Default"), QStringLiteral("/b/s.jpeg")}));
        QCOMPARE(items(p.box("logoBox")), items(p.box("splashBox")));
        QCOMPARE(items(p.box("iconBox")), (QStringList{QStringLiteral("Default"), QStringLiteral("/b/i.ico")}));
        pick(p.box("startPageBox"), 1);
        pick(p.box("splashBox"), 1);
        pick(p.box("iconBox"), 1);
        pick(p.box("sizeBox"), 0);
        pick(p.box("positionBox"), 1);
        control<QCheckBox>(&p.page, "printCheck")->setChecked(false);
        p.page.hide();

        p.model.tickedEntries.removeOne(QStringLiteral("/b/i.ico"));
        p.show();
        QCOMPARE(p.box("startPageBox")->currentText(), QStringLiteral("/b/a.html"));
        QCOMPARE(p.box("splashBox")->currentText(), QStringLiteral("Default"));
        QCOMPARE(items(p.box("iconBox")), QStringList{QStringLiteral("Default")});
        QCOMPARE(p.box("sizeBox")->currentText(), QStringLiteral("800x600"));
        QCOMPARE(p.edit("widthEdit")->text(), QStringLiteral("800"));
        QCOMPARE(p.box("positionBox")->currentText(), QStringLiteral("Top & Left"));
        QCOMPARE(p.edit("topEdit")->text(), QStringLiteral("0"));
        QVERIFY(!control<QCheckBox>(&p.page, "printCheck")->isChecked());
    }

    void openListIsAsWideAsTheLongestPath() {
        Page p;
        const QString longPath = QStringLiteral("/books/") + QString(120, QLatin1Char('w')) + QStringLiteral(".html");
        handOver(p.model, {QStringLiteral("/b/a.html"), longPath});
        p.show();
        QComboBox* start = p.box("startPageBox");
        QCOMPARE(start->view()->minimumWidth(), start->fontMetrics().horizontalAdvance(longPath) + 25);
        QCOMPARE(start->width(), 338); // the closed box keeps its width
        // The open list is that wide indeed.
        start->showPopup();
        QTRY_VERIFY(start->view()->isVisible());
        QVERIFY(start->view()->width() >= start->fontMetrics().horizontalAdvance(longPath) + 25);
        start->hidePopup();
    }

    // The directory list sets the output folder; a root folder takes the name without a separator.
    void outputFolderFromTheDirectoryList_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << "/"
                              << "/ebook.exe";
        QTest::newRow("folder") << "/tmp"
                                << "/tmp/ebook.exe";
    }
    void outputFolderFromTheDirectoryList() {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.model.job.outputFolder = QDir::homePath();
        p.show();
        QCOMPARE(p.edit("outputFolderEdit")->text(), QDir::homePath());
        auto* list = control<DirectoryListBox>(&p.page, "outputFolderList");
        list->setDirectory(folder);
        QCOMPARE(p.edit("outputFolderEdit")->text(), folder);
        QCOMPARE(p.edit("outputFolderEdit")->toolTip(),
                 QStringLiteral("Use directory box on the left to change output directory"));
        QTest::mouseClick(p.edit("outputFolderEdit"), Qt::LeftButton);
        QCOMPARE(p.edit("outputFolderEdit")->toolTip(), folder);
        // Leaving the page saves the folder; it stays the output folder across Previous and Next.
        click(&p.page, "previousButton");
        QCOMPARE(outputPath(p.model.job.outputFolder, p.model.job.outputName), path);
        QVERIFY(p.model.outputFolderChosen);
        p.page.hide();
        p.show();
        QCOMPARE(p.edit("outputFolderEdit")->text(), folder);
    }

    // A double click in the directory list opens a folder; the drive box follows and can go back to a root.
    void directoryListOpensFolders() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Books/Out")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".hidden")));
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.model.job.outputFolder = dir.path();
        p.show();
        auto* list = control<DirectoryListBox>(&p.page, "outputFolderList");
        QVERIFY(list->findItems(QStringLiteral(".hidden"), Qt::MatchEndsWith).isEmpty());
        const auto books = list->findItems(QStringLiteral("Books"), Qt::MatchEndsWith);
        QCOMPARE(books.size(), 1);
        const QRect where = list->visualItemRect(books.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where.center());
        QCOMPARE(p.edit("outputFolderEdit")->text(), dir.path() + QStringLiteral("/Books"));
        QVERIFY(!list->findItems(QStringLiteral("Out"), Qt::MatchEndsWith).isEmpty());
        QComboBox* drives = p.box("driveBox");
        QVERIFY(drives->currentIndex() >= 0);
        QVERIFY((dir.path() + QStringLiteral("/Books")).startsWith(drives->currentText()));
        const int root = drives->findText(QStringLiteral("/"));
        QVERIFY(root >= 0);
        pick(drives, root);
        QCOMPARE(p.edit("outputFolderEdit")->text(), QStringLiteral("/"));
    }

    // Escape anywhere on the page asks whether to quit; yes ends the creator. QUIT ends it at once.
    void escapeAsksQuitEnds() {
        WizardShell shell;
        int ended = 0;
        shell.setEndApplication([&] { ++ended; });
        handOver(shell.model(), {QStringLiteral("/b/index.html")});
        shell.showBuildSettingsPage();
        BuildSettingsPage* page = shell.buildSettingsPage();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        QTest::keyClick(control<QLineEdit>(page, "widthEdit"), Qt::Key_Escape);
        QTRY_VERIFY(shell.quitWindow()->isVisible());
        QCOMPARE(ended, 0);
        click(shell.quitWindow(), "yesButton");
        QCOMPARE(ended, 1);
        QCOMPARE(control<QWidget>(page, "quitButton")->toolTip(), QStringLiteral("Quit from Quillary"));
        click(page, "quitButton");
        QCOMPARE(ended, 2);
    }

    // The search switch stands under the other two switches, alike in font and size, ticked at first;
    // leaving the page saves it into the model and the next show brings it back as saved.
    void searchSwitchBesideTheOthers() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        auto* print = control<QCheckBox>(&p.page, "printCheck");
        auto* quit = control<QCheckBox>(&p.page, "quitWithEscCheck");
        auto* search = control<QCheckBox>(&p.page, "searchCheck");
        QCOMPARE(search->text(), QStringLiteral("Search and contents"));
        QVERIFY(search->isChecked());
        QVERIFY(search->isVisible());
        QCOMPARE(search->parentWidget(), print->parentWidget());
        QCOMPARE(search->font(), print->font());
        QCOMPARE(search->size(), print->size());
        QCOMPARE(search->x(), print->x());
        QCOMPARE(search->y() - quit->y(), quit->y() - print->y());
        // Whole inside its group, clear of the buttons below.
        QVERIFY(search->parentWidget()->rect().contains(search->geometry()));
        QVERIFY(search->parentWidget()->geometry().bottom() < control<QWidget>(&p.page, "compileButton")->y());
        photograph(&p.page, QStringLiteral("build-settings-page-search-switch"));

        search->setChecked(false);
        click(&p.page, "previousButton");
        QVERIFY(!p.model.job.searchIndex);
        p.page.hide();
        p.show();
        QVERIFY(!search->isChecked());
        // What the model holds at the next show is what the page shows.
        p.page.hide();
        p.model.job.searchIndex = true;
        p.show();
        QVERIFY(search->isChecked());
    }

    // The compression switch sits under the search switch, starts unticked and goes into the job.
    void compressSwitchGoesIntoTheJob() {
        Page p;
        handOver(p.model, {QStringLiteral("/b/index.html")});
        p.show();
        auto* search = control<QCheckBox>(&p.page, "searchCheck");
        auto* compress = control<QCheckBox>(&p.page, "compressCheck");
        QVERIFY(compress->isVisible());
        QVERIFY(!compress->isChecked());
        QCOMPARE(compress->parentWidget(), search->parentWidget());
        QCOMPARE(compress->x(), search->x());
        QVERIFY(compress->y() > search->y());
        QVERIFY(compress->parentWidget()->rect().contains(compress->geometry()));
        QVERIFY(compress->parentWidget()->geometry().bottom() < control<QWidget>(&p.page, "compileButton")->y());
        compress->setChecked(true);
        click(&p.page, "previousButton");
        QVERIFY(p.model.job.compress);
        p.page.hide();
        p.model.job.compress = false;
        p.show();
        QVERIFY(!compress->isChecked());
    }

    // "eBook for:" stands under the three switches, clear of every other control. A pick goes into the
    // model at once; leaving the page gives a Windows book's name without an extension ".exe" (shown in
    // the field where it has the room); and the next run of the wizard starts with the choice kept.
    void headChoice_data() {
        QTest::addColumn<int>("entry"); // picked from the open list
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("shown"); // in the field at the next show
        QTest::newRow("Linux keeps the name") << 0 << "book"
                                              << "book"
                                              << "book";
        QTest::newRow("Windows adds .exe") << 1 << "book"
                                           << "book.exe"
                                           << "book.exe";
        QTest::newRow("Windows keeps an extension") << 1 << "book.ebk"
                                                    << "book.ebk"
                                                    << "book.ebk";
        const QString longest(25, u'b');
        QTest::newRow("Windows, a name as long as the field") << 1 << longest << longest + ".exe" << longest;
    }
    void headChoice() {
        QFETCH(int, entry);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QString, shown);
        QTemporaryDir settings;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        {
            WizardShell shell;
            handOver(shell.model(), {QStringLiteral("/b/index.html")});
            shell.showBuildSettingsPage();
            BuildSettingsPage* page = shell.buildSettingsPage();
            QVERIFY(QTest::qWaitForWindowExposed(page));
            auto* box = control<QComboBox>(page, "headBox");
            auto* label = control<QLabel>(page, "headLabel");
            QCOMPARE(label->text(), QStringLiteral("eBook for:"));
            QCOMPARE(box->currentText(), QStringLiteral("Linux")); // nothing kept yet
            QCOMPARE(box->count(), 2);
            QCOMPARE(box->itemText(1), QStringLiteral("Windows"));
            // Under the search switch, inside its group, overlapping nothing, and the group clear of the buttons.
            QWidget* group = box->parentWidget();
            QCOMPARE(label->parentWidget(), group);
            QVERIFY(box->y() > control<QCheckBox>(page, "searchCheck")->geometry().bottom());
            for (QWidget* mine : {static_cast<QWidget*>(box), static_cast<QWidget*>(label)}) {
                QVERIFY(group->rect().contains(mine->geometry()));
                for (QWidget* other : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    QVERIFY2(other == box || other == label || !other->isVisible() ||
                                 !other->geometry().intersects(mine->geometry()),
                             qPrintable(other->objectName()));
            }
            QVERIFY(group->geometry().bottom() < control<QWidget>(page, "compileButton")->y());
            photograph(page, QStringLiteral("build-settings-page-head-choice"));

            pick(box, entry);
            QCOMPARE(shell.model().job.headFor, HeadPlatform(entry));
            control<QLineEdit>(page, "outputNameEdit")->setText(typed);
            click(page, "previousButton");
            QCOMPARE(shell.model().job.outputName, saved);
            shell.showBuildSettingsPage();
            QCOMPARE(control<QLineEdit>(page, "outputNameEdit")->text(), shown);
        }
        WizardShell next;
        QCOMPARE(next.model().job.headFor, HeadPlatform(entry));
        handOver(next.model(), {QStringLiteral("/b/index.html")});
        next.showBuildSettingsPage();
        QCOMPARE(control<QComboBox>(next.buildSettingsPage(), "headBox")->currentIndex(), entry);
    }

    // Previous goes back to the project page where this page stood; what was set here is still there.
    void previousKeepsTheSettings() {
        WizardShell shell;
        handOver(shell.model(), {QStringLiteral("/b/index.html")});
        shell.showBuildSettingsPage();
        BuildSettingsPage* page = shell.buildSettingsPage();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        pick(control<QComboBox>(page, "sizeBox"), 2);
        control<QLineEdit>(page, "outputNameEdit")->setText(QStringLiteral("mine.bin"));
        page->move(page->pos() + QPoint(7, 5));
        click(page, "previousButton");
        QTRY_VERIFY(shell.projectPage()->isVisible());
        QVERIFY(!page->isVisible());
        QCOMPARE(shell.model().wizardPosition, page->pos());
        shell.showBuildSettingsPage();
        QCOMPARE(control<QLineEdit>(page, "widthEdit")->text(), QStringLiteral("1152"));
        QCOMPARE(control<QLineEdit>(page, "outputNameEdit")->text(), QStringLiteral("mine.bin"));
    }

    // Preview starts the preview program on the folder of the chosen files, with exactly those files
    // and the page's settings, as the command line reads them back.
    void previewShowsTheChosenFilesWithTheSettings() {
        QTemporaryDir dir;
        const QString site = dir.filePath(QStringLiteral("Site/"));
        QVERIFY(QDir().mkpath(site + QStringLiteral("Pics")));
        Page p;
        p.model.job.chosenFiles.clear();
        for (const char* name : {"Index.html", "more.html", "Pics/Logo.jpg"}) {
            QFile file(site + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            p.model.job.chosenFiles << BookFile{u'/' + QString::fromLatin1(name).toLower(), file.fileName()};
        }
        p.model.contentFileList = {QStringLiteral("/index.html"), QStringLiteral("/more.html")};
        p.model.job.settings.title = "A book \"in\" preview";
        p.show();
        pick(p.box("startPageBox"), 1);
        control<QCheckBox>(&p.page, "printCheck")->setChecked(false);
        pick(p.box("sizeBox"), 0);
        QString program;
        QStringList args;
        QByteArray listed;
        p.page.setPreviewStarter([&](const QString& started, const QStringList& given) {
            program = started;
            args = given;
            QFile list(given.value(given.indexOf(QStringLiteral("--only")) + 1));
            if (list.open(QIODevice::ReadOnly))
                listed = list.readAll();
            return true;
        });
        QTest::mouseClick(control<QWidget>(&p.page, "previewButton"), Qt::LeftButton);
        QVERIFY(program.endsWith(QLatin1String("/quillary-preview")));
        QCOMPARE(args.value(0), QStringLiteral("preview"));
        QCOMPARE(listed, QByteArray("/index.html\n/more.html\n/pics/logo.jpg\n"));

        BuildRequest request;
        request.command = QStringLiteral("preview");
        QString out, err;
        QTextStream o(&out), e(&err);
        CliOutput output(o, e, false);
        QVERIFY2(!readRequest(args.mid(1), request, output), qPrintable(err));
        QCOMPARE(request.folder, site);
        QCOMPARE(request.start, site + QStringLiteral("more.html"));
        QCOMPARE(request.settings.title, std::string("A book \"in\" preview"));
        QVERIFY(!request.settings.allowPrint);
        QVERIFY(request.settings.quitWithEsc);
        QCOMPARE(request.settings.widthText, std::string("800"));
        QVERIFY(request.all);
        QVERIFY(!request.onlyFile.isEmpty());
    }
};

QTEST_MAIN(TestBuildSettingsPage)
#include "test_build_settings_page.moc"
