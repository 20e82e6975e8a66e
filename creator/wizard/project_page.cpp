#include "creator/wizard/project_page.h"

#include "creator/core/book_choices.h"
#include "creator/wizard/directory_picker.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolTip>
#include <QValidator>

#include <functional>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace quillary {

namespace {

// Refuses a product text that its option field could not hold whole as UTF-8 (a typed or pasted
// character that would overflow it does not get in), where the editor's own limit counts characters.
// `refused` runs for each refusal, so the editor can say why nothing happened.
class ProductTextValidator final : public QValidator {
public:
    ProductTextValidator(std::function<void()> refused, QObject* parent)
        : QValidator(parent), m_refused(std::move(refused)) {}
    State validate(QString& input, int&) const override {
        if (productTextFits(input))
            return Acceptable;
        m_refused();
        return Invalid;
    }

private:
    std::function<void()> m_refused;
};

struct EditRow {
    const char* name;
    const char* label;
    int left, top; // in the group box
    const char* hint;
    int maxLength;
    bool readOnly;
};

// The product information group's editors.
constexpr EditRow kProductEdits[] = {
    {"titleEdit", "eBookTitle :", 10, 38, "eBook title to display in the title bar", kProductTextChars, false},
    {"authorEdit", "Author :", 10, 81, "Author name to display in the About Window", kProductTextChars, false},
    {"homePageEdit", "Home Page Url :", 10, 129,
     "Home page of the eBook to display in the About Window, as a full web address (https://...)", kProductTextChars,
     false},
    {"emailEdit", "Email Address :", 10, 177, "Email address to display in the About Window", kProductTextChars, false},
};

// The filter group's editors.
constexpr EditRow kFilterEdits[] = {
    {"documentExtensionsEdit", "Document extensions:", 8, 29,
     "Project files extensions. Format \"*.ext\"  ,separated with commas", 160, false},
    {"imageExtensionsEdit", "Image extensions:", 8, 75, "Supported image files", 32767, true},
    {"multimediaExtensionsEdit", nullptr, 8, 139,
     "Supported multimedia files ( up  to 16MB per each file )  : "
     "*.wav,*.mp3,*.wma,*.wmv,*.mpg,*.mpeg,*.avi,*.asf,*.mov,*.qt,*.rm,*.ra",
     32767, true},
};

// Where the chosen start folder is named: beside the heading over the file list.
constexpr QRect kStartFolderPlace(436, 66, 333, 20);

// A folder as the author reads it: without the closing "/" (the root keeps it).
QString shownFolder(const QString& folder) {
    return folder.isEmpty() ? folder : QDir::cleanPath(folder);
}

// What the file list says in its place when a scan of `folder` found nothing: the system's reason when
// the folder cannot be read, else whether it is empty or holds no file the filters take.
QString emptyListMessage(const QString& folder) {
    const QString shown = shownFolder(folder);
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return ProjectPage::tr("The folder %1 cannot be read: %2.")
            .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    if (empty)
        return ProjectPage::tr("The folder %1 is empty.").arg(shown);
    return ProjectPage::tr("No file in the folder %1 or its subfolders matches the extensions on the left.").arg(shown);
}

QLineEdit* addEdit(const EditRow& row, QWidget* group) {
    if (row.label) {
        auto* label = new QLabel(QString::fromUtf8(row.label), group);
        label->move(row.left, row.top - 17);
    }
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QLatin1String(row.name));
    edit->setGeometry(row.left, row.top, 241, 21);
    edit->setToolTip(QString::fromUtf8(row.hint));
    edit->setMaxLength(row.maxLength);
    edit->setReadOnly(row.readOnly);
    return edit;
}

} // namespace

ProjectPage::ProjectPage(WizardModel& model)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_model(model) {
    setUpForm(this, QStringLiteral("ProjectPage"), tr("Quillary - ebook creation - Step 1 of 2"), QSize(792, 571),
              kFormBackground);

    auto* logo = new LinkPicture(QStringLiteral("logo"), QStringLiteral("logo.svg"), QRect(44, 12, 228, 66),
                                 makerSiteUrl(), this);
    logo->setCursor(Qt::WhatsThisCursor);
    logo->setToolTip(tr("Visit the Quillary web site"));

    auto* product = new QGroupBox(tr(" Product Information "), this);
    product->setGeometry(24, 84, 265, 260);
    QLineEdit** productEdits[] = {&m_titleEdit, &m_authorEdit, &m_homePageEdit, &m_emailEdit};
    for (std::size_t i = 0; i < std::size(kProductEdits); ++i) {
        QLineEdit* edit = addEdit(kProductEdits[i], product);
        *productEdits[i] = edit;
        const QString hint = QString::fromUtf8(kProductEdits[i].hint);
        // A full field says so in its hint, and once at the editor when it fills up or refuses a
        // character, so text that stops going in is never a mystery.
        edit->setValidator(
            new ProductTextValidator([this, edit, hint] { showProductTextFull(edit, hint, true); }, edit));
        connect(edit, &QLineEdit::textChanged, this, [this, edit, hint](const QString& text) {
            const bool wasFull = edit->toolTip() != hint;
            if (productTextFull(text))
                showProductTextFull(edit, hint, !wasFull);
            else if (wasFull)
                edit->setToolTip(hint);
        });
    }

    auto* filters = new QGroupBox(this);
    filters->setGeometry(24, 347, 265, 170);
    m_documentsEdit = addEdit(kFilterEdits[0], filters);
    m_imagesEdit = addEdit(kFilterEdits[1], filters);
    m_multimediaEdit = addEdit(kFilterEdits[2], filters);
    const ScanFilters defaults;
    m_documentsEdit->setText(defaults.documents);
    m_imagesEdit->setText(defaults.images);
    m_multimediaEdit->setText(defaults.multimedia);
    for (QLineEdit* edit : {m_documentsEdit, m_imagesEdit, m_multimediaEdit})
        edit->setCursorPosition(0);
    m_includeMultimedia = new QCheckBox(tr("Include multimedia extensions:"), filters);
    m_includeMultimedia->setObjectName(QStringLiteral("includeMultimediaCheck"));
    m_includeMultimedia->setGeometry(8, 116, 241, 21);
    m_includeMultimedia->setChecked(defaults.includeMultimedia);
    // Off unless the author means it: a link on disk out of the start folder may reach private files.
    m_followOutsideLinks = new QCheckBox(tr("Follow links that lead out of the start folder"), this);
    m_followOutsideLinks->setObjectName(QStringLiteral("followOutsideLinksCheck"));
    m_followOutsideLinks->setGeometry(320, 452, 340, 21);
    m_followOutsideLinks->setChecked(defaults.followOutsideLinks);
    m_followOutsideLinks->setToolTip(
        tr("Take in what links on disk lead to outside the start folder (Refresh to scan again). Off, such "
           "links are left out: a downloaded site may link private folders."));

    auto* heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("fileListHeading"));
    heading->setGeometry(316, 61, 114, 30);
    heading->setPixmap(creatorPicture(QStringLiteral("heading.svg"), heading->size()));

    m_startFolder = new QLabel(this);
    m_startFolder->setObjectName(QStringLiteral("startFolderLabel"));
    m_startFolder->setGeometry(kStartFolderPlace);
    m_startFolder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_startFolder->setTextFormat(Qt::PlainText);

    m_folderList = new QListWidget(this);
    m_folderList->setObjectName(QStringLiteral("folderList"));
    m_folderList->hide();

    m_fileList = new QListWidget(this);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    m_fileList->setGeometry(320, 88, 449, 313);
    m_fileList->setToolTip(tr("Use check box to include files in this project"));
    m_fileList->setUniformItemSizes(true);
    m_fileList->viewport()->setCursor(Qt::PointingHandCursor);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(12);
    m_fileList->setFont(listFont);
    QPalette listColours = m_fileList->palette();
    listColours.setColor(QPalette::Base, QColor(232, 231, 206));
    listColours.setColor(QPalette::Text, QColor(96, 96, 96));
    m_fileList->setPalette(listColours);
    m_fileList->setStyleSheet(QStringLiteral("QListWidget::item { height: 16px; }"));
    connect(m_fileList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_fileList->setToolTip(item->text()); });
    m_fileList->setAccessibleName(tr("Files of the book"));
    // In the list's place when a scan finds nothing: why.
    m_emptyList = new QLabel(m_fileList->viewport());
    m_emptyList->setObjectName(QStringLiteral("emptyListMessage"));
    m_emptyList->setGeometry(m_fileList->viewport()->rect().adjusted(24, 24, -24, -24));
    m_emptyList->setAlignment(Qt::AlignCenter);
    m_emptyList->setWordWrap(true);
    m_emptyList->setTextFormat(Qt::PlainText);
    m_emptyList->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyList->hide();

    m_scanProgress = new QProgressBar(this);
    m_scanProgress->setObjectName(QStringLiteral("scanProgress"));
    m_scanProgress->setGeometry(320, 404, 449, 6);
    m_scanProgress->setRange(0, 100);
    m_scanProgress->setTextVisible(false);
    m_scanProgress->setEnabled(false);
    m_scanProgress->hide();

    // The buttons, left to right along the file list, then the shell's along the bottom.
    struct ButtonRow {
        const char* name;
        const char* picture;
        QRect place;
        const char* hint;
        const char* accessibleName;
        void (ProjectPage::*clicked)();
    };
    static const ButtonRow kButtons[] = {
        {"browseButton",
         "browse.svg",
         {314, 411, 99, 29},
         "Browse for start folder",
         "Browse",
         &ProjectPage::browseClicked},
        {"refreshButton", "refresh.svg", {409, 411, 99, 29}, "Refresh folder", "Refresh", &ProjectPage::refreshClicked},
        {"deselectAllButton",
         "deselect.svg",
         {698, 407, 38, 39},
         "Deselect all files",
         "Deselect all files",
         &ProjectPage::deselectAllClicked},
        {"selectAllButton",
         "selectall.svg",
         {734, 407, 38, 39},
         "Add all directory files to your eBook",
         "Select all files",
         &ProjectPage::selectAllClicked},
        {"nextButton", "next.svg", {667, 520, 108, 41}, "Next step: build settings", "Next", &ProjectPage::nextClicked},
        {"helpButton", "help.svg", {20, 529, 82, 38}, "Help", "Help", &ProjectPage::helpClicked},
        {"aboutButton", "about.svg", {117, 529, 82, 38}, "About Quillary", "About", &ProjectPage::aboutRequested},
        {"whatsNewButton",
         "whatsnew.svg",
         {214, 529, 82, 38},
         "What's new",
         "What's new",
         &ProjectPage::whatsNewClicked},
    };
    PictureButton* buttons[std::size(kButtons)];
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonRow& row = kButtons[i];
        const QString name = QLatin1String(row.name);
        const QPixmap up = creatorPicture(QLatin1String(row.picture), row.place.size());
        buttons[i] = new PictureButton(name, name + QStringLiteral("Pressed"), up, pressedPicture(up), row.place, this,
                                       PictureButton::PressRule::AllButRight, tr(row.accessibleName));
        buttons[i]->setToolTip(tr(row.hint));
        connect(buttons[i], &PictureButton::clicked, this, row.clicked);
    }

    // The author's way through the page: product information and filters on the left, then the start
    // folder, the files and Next, then the shell's buttons.
    chainTabOrder({m_titleEdit, m_authorEdit, m_homePageEdit, m_emailEdit, m_documentsEdit, m_imagesEdit,
                   m_includeMultimedia, m_multimediaEdit, buttons[0], buttons[1], m_fileList, buttons[2], buttons[3],
                   m_followOutsideLinks, buttons[4], buttons[5], buttons[6], buttons[7]});
    restoreFocusOnEnable(this);
    installKeyPreview(this, this);
    centreOnDesktop(this);
}

ProjectPage::~ProjectPage() = default;

void ProjectPage::setDirectoryPicker(DirectoryPicker* picker) {
    m_picker = picker;
    showStartFolder(picker->currentFolder());
    connect(picker, &DirectoryPicker::currentFolderChanged, this, &ProjectPage::showStartFolder);
}

void ProjectPage::showStartFolder(const QString& folder) {
    const QString text = tr("Start folder: %1").arg(shownFolder(folder));
    m_startFolder->setText(m_startFolder->fontMetrics().elidedText(text, Qt::ElideMiddle, m_startFolder->width()));
    m_startFolder->setToolTip(shownFolder(folder));
    m_startFolder->setAccessibleName(text);
}

void ProjectPage::showProductTextFull(QLineEdit* edit, const QString& hint, bool tellNow) {
    const QString note = productTextFullNote();
    edit->setToolTip(hint + QLatin1Char('\n') + note);
    if (tellNow && edit->isVisible())
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), note, edit);
}

QString ProjectPage::creatorFolder() const {
    return m_model.job.creatorFile.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : QFileInfo(m_model.job.creatorFile).absolutePath();
}

void ProjectPage::updateOutputFolder(const QString& startFolder) {
    if (m_model.outputFolderChosen)
        return;
    const OutputFolderDefault start =
        defaultOutputFolder(creatorFolder(), startFolder, QDir::homePath(), m_model.folderTakesNewFiles);
    m_model.job.outputFolder = start.folder;
    m_model.outputFolderNote = start.note;
}

void ProjectPage::scan(bool tickAll) {
    m_scanProgress->setEnabled(true);
    m_scanProgress->show();
    ScanFilters filters;
    filters.documents = m_documentsEdit->text();
    filters.images = m_imagesEdit->text();
    filters.multimedia = m_multimediaEdit->text();
    filters.includeMultimedia = m_includeMultimedia->isChecked();
    filters.followOutsideLinks = m_followOutsideLinks->isChecked();
    // The scan runs to its end inside this handler and takes no input meanwhile; only the bar is
    // painted at each step, so a long scan shows its progress.
    // An earlier eBook where this one will be written never goes into the new book.
    const QString startFolder = m_picker ? m_picker->currentFolder() : QString();
    updateOutputFolder(startFolder);
    const QString earlierBook = earlierEbookAt(outputPath(m_model.job.outputFolder, m_model.job.outputName));
    m_scan = scanFolder(
        startFolder, filters,
        [this](int position) {
            m_scanProgress->setValue(position);
            m_scanProgress->repaint();
        },
        earlierBook);
    if (m_picker && !m_scan.startFolder.isEmpty())
        m_picker->setCurrentFolder(m_scan.startFolder);

    m_folderList->clear();
    m_folderList->addItems(m_scan.folders);
    // Entries come sorted from the scan; their row is their index in m_scan.entries. The list shows each
    // file's full path; the book stores only the part below the start folder.
    m_fileList->clear();
    for (const ScanEntry& entry : m_scan.entries) {
        auto* item = new QListWidgetItem(m_scan.startFolder + entry.bookPath.mid(1), m_fileList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(tickAll ? Qt::Checked : Qt::Unchecked);
    }
    m_fileList->setToolTip(tr("Use check box to include files in this project"));
    if (m_scan.entries.isEmpty()) {
        m_emptyList->setText(emptyListMessage(m_scan.startFolder.isEmpty() ? startFolder : m_scan.startFolder));
        m_emptyList->show();
    } else {
        m_emptyList->hide();
        m_emptyList->clear();
    }
    m_fileList->setAccessibleDescription(m_emptyList->text());
    reportLeftOut();
}

void ProjectPage::reportLeftOut() {
    // The book cannot hold these files, so the author hears of them rather than miss them later.
    QStringList lines;
    for (const QString& path : m_scan.collisions)
        lines << tr("%1 (another file has the same book path)").arg(path);
    for (const QString& path : m_scan.rejected)
        lines << tr("%1 (its name cannot be stored in an eBook)").arg(path);
    if (!m_scan.outsideLinksFollowed)
        for (const QString& link : m_scan.linksOutside)
            lines << tr("%1 (a link leading out of the book's folder; the switch below the list takes such links in)")
                         .arg(link);
    const int leftOut = int(lines.size()) + m_scan.overCap;
    if (m_scan.overCap > 0)
        lines << (m_scan.overCap == 1
                      ? tr("1 more matching file: this list holds at most %1 files; quillary build makes "
                           "larger books from a terminal")
                      : tr("%1 more matching files: this list holds at most %2 files; quillary build makes "
                           "larger books from a terminal")
                            .arg(m_scan.overCap))
                     .arg(kMaxScanEntries);
    if (lines.isEmpty())
        return;
    auto* box =
        new QMessageBox(QMessageBox::Information, tr("Quillary"),
                        leftOut == 1 ? tr("1 file found cannot go into the book and is not listed.")
                                     : tr("%1 files found cannot go into the book and are not listed.").arg(leftOut),
                        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("leftOutMessage"));
    box->setDetailedText(lines.join(QLatin1Char('\n')));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void ProjectPage::browseClicked() {
    m_model.wizardPosition = pos();
    emit browseRequested();
}

void ProjectPage::helpClicked() {
    openInShell(helpPageUrl());
}

void ProjectPage::whatsNewClicked() {
    openInShell(whatsNewUrl());
}

void ProjectPage::refreshClicked() {
    scan(false);
}

void ProjectPage::acceptFolder() {
    scan(true);
    QCoreApplication::processEvents();
    show();
    activateWindow();
}

void ProjectPage::selectAllClicked() {
    for (int i = 0; i < m_fileList->count(); ++i)
        m_fileList->item(i)->setCheckState(Qt::Checked);
}

void ProjectPage::deselectAllClicked() {
    for (int i = 0; i < m_fileList->count(); ++i)
        m_fileList->item(i)->setCheckState(Qt::Unchecked);
}

void ProjectPage::nextClicked() {
    QList<ScanEntry> ticked;
    m_model.tickedEntries.clear();
    for (int i = 0; i < m_fileList->count(); ++i) {
        if (m_fileList->item(i)->checkState() == Qt::Checked) {
            ticked << m_scan.entries.at(i);
            m_model.tickedEntries << m_scan.entries.at(i).bookPath;
        }
    }
    const ChosenBook book = chooseFiles(ticked, m_scan.contentExtensions);
    m_model.job.chosenFiles.clear();
    for (const ScanEntry& e : book.chosenFiles)
        m_model.job.chosenFiles << BookFile{e.bookPath, e.sourcePath};
    m_model.contentFileList = book.contentFileList;
    m_model.job.settings.title = m_titleEdit->text().toStdString();
    m_model.job.settings.author = m_authorEdit->text().toStdString();
    m_model.job.settings.homePage = m_homePageEdit->text().toStdString();
    m_model.job.settings.email = m_emailEdit->text().toStdString();
    if (m_model.contentFileList.isEmpty()) {
        setEnabled(false);
        emit noPageChosen();
        return;
    }
    m_model.wizardPosition = pos();
    emit nextAccepted();
}

bool ProjectPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit quitRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        isActiveWindow() ? activated() : deactivated();
    QWidget::changeEvent(event);
}

void ProjectPage::activated() {
    if (m_firstActivation) {
        m_firstActivation = false;
        m_model.wizardPosition = pos();
        if (m_picker)
            m_picker->setCurrentFolder(creatorFolder());
        // No start folder is chosen yet.
        updateOutputFolder(QString());
        return;
    }
    move(m_model.wizardPosition);
}

void ProjectPage::deactivated() {
    if (isVisible())
        m_model.wizardPosition = pos();
}

void ProjectPage::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

} // namespace quillary
