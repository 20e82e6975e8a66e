/*
 * Lays out the fixed-size page where the author chooses the book's start page, pictures, window
 * size and place, output folder and options, and carries those choices between the widgets and the
 * shared WizardModel. load() fills the widgets when the program shows the page; save() writes them
 * back when it is hidden and before a compile, a preview or a step back. The size and position
 * controls are a view of m_editors: input goes there first, through signals or eventFilter(), and
 * showEditors() copies the outcome back. Compile and Previous store the window's position and then
 * emit a signal, leaving the work itself to whoever is connected.
 */
#include "creator/wizard/build_settings_page.h"

#include "creator/core/book_head.h"
#include "creator/core/preview_request.h"
#include "creator/wizard/folder_list.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"
#include "creator/wizard/wizard_settings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QSignalBlocker>
#include <QTemporaryFile>

namespace quillary {

namespace {

using Editor = DisplayEditors::Editor;

// The right column of groups ends at 402 + 370 = 772 and the Quit button at 682 + 90 = 772, which
// leaves the same 20 pixels at the right edge as at the left. A change of width has to move both.
constexpr QSize kPageSize(792, 571);
// The output name field takes this many characters.
constexpr int kOutputNameLength = 25;
// An open file list is this much wider than its widest entry.
constexpr int kOpenListMargin = 25;

// The page's four groups.
struct GroupPlace {
    const char* name;
    QRect rect;
    const char* caption; // picture heading the group, or none
};
// The rows stand in GroupIndex order, because the constructor finds a control's parent group by
// that index. A null caption, as for the output group, means that no heading picture is made.
constexpr GroupPlace kGroups[] = {
    {"picturesGroup", {20, 16, 370, 300}, "caption_pictures.svg"},
    {"displayGroup", {402, 16, 370, 300}, "caption_display.svg"},
    {"outputGroup", {20, 326, 370, 180}, nullptr},
    {"otherGroup", {402, 326, 370, 190}, "caption_other.svg"},
};
enum GroupIndex { Pictures, Display, Output, Other };

// A label or a control in a group.
struct ControlPlace {
    const char* name;
    GroupIndex group;
    // Measured from the group's top left corner, not the page's: the control becomes a child of
    // the group box.
    QRect rect;
    const char16_t* text; // a label's text, or empty for a control
    const char16_t* hint;
    int maxLength; // editors only
};
// The skin label must stay the last row: the constructor hides whichever label it made last,
// together with the skin box. A new label goes above it, or it would be the one to vanish.
constexpr ControlPlace kLabels[] = {
    {"startPageLabel", Pictures, {16, 38, 300, 18}, u"Start Page: ", u"", 0},
    {"splashLabel", Pictures, {16, 98, 300, 18}, u"Intro splash box  image: ", u"", 0},
    {"logoLabel", Pictures, {16, 158, 300, 18}, u"Logo image:", u"", 0},
    {"iconLabel", Pictures, {16, 218, 300, 18}, u"Custom icon:", u"", 0},
    {"sizeLabel", Display, {16, 38, 200, 18}, u"Window size:", u"", 0},
    {"widthLabel", Display, {16, 94, 70, 18}, u"Width", u"", 0},
    {"heightLabel", Display, {100, 94, 70, 18}, u"Height", u"", 0},
    {"positionLabel", Display, {16, 150, 200, 18}, u"Window position:", u"", 0},
    {"topLabel", Display, {16, 206, 70, 18}, u"Top", u"", 0},
    {"leftLabel", Display, {100, 206, 70, 18}, u"Left", u"", 0},
    {"headLabel", Other, {16, 133, 80, 18}, u"eBook for:", u"", 0},
    {"skinLabel", Display, {232, 38, 120, 18}, u"Product skin:", u"", 0},
};
// The order matters: the constructor pairs row i with the i-th entry of its fileBoxes and roles
// arrays.
constexpr ControlPlace kFileBoxes[] = {
    {"startPageBox", Pictures, {16, 56, 338, 24}, u"", u"eBook  Start Page", 0},
    {"splashBox", Pictures, {16, 116, 338, 24}, u"", u"Splash Box image. JPG images only", 0},
    {"logoBox",
     Pictures,
     {16, 176, 338, 24},
     u"",
     u"Top corner logo image. Image format should be 60x64 (Height x Width)",
     0},
    {"iconBox", Pictures, {16, 236, 338, 24}, u"", u"Custom runtime icon", 0},
};
// Same order as kEditorOrder below and the constructor's editors array. Swapping two rows in one
// of them alone would tie a field to the wrong value.
constexpr ControlPlace kEditors[] = {
    {"widthEdit", Display, {16, 112, 70, 24}, u"", u"Custom window size", DisplayEditors::kMaxLength},
    {"heightEdit", Display, {100, 112, 70, 24}, u"", u"Custom window size", DisplayEditors::kMaxLength},
    {"topEdit", Display, {16, 224, 70, 24}, u"", u"Custom window position", DisplayEditors::kMaxLength},
    {"leftEdit", Display, {100, 224, 70, 24}, u"", u"Custom window position", DisplayEditors::kMaxLength},
};
// Besides giving the order, this array is what editorOf() points into, so its entries must live as
// long as the program does.
constexpr Editor kEditorOrder[] = {Editor::Width, Editor::Height, Editor::Top, Editor::Left};
// The system the book runs on, under the three switches.
constexpr ControlPlace kHeadBox = {
    "headBox",
    Other,
    {100, 130, 120, 24},
    u"",
    u"The system the eBook runs on. A book for Windows needs bookview.exe beside quillary or installed with it",
    0};

QString text(const char16_t* utf16) {
    return QString::fromUtf16(utf16);
}

// The picture is requested at the size of `rect`, so the label needs no scaling. The parent owns
// the label, and callers may ignore the returned pointer.
QLabel* pictureCaption(const QString& picture, const QRect& rect, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setGeometry(rect);
    label->setPixmap(creatorPicture(picture, rect.size()));
    return label;
}

// The pressed look is derived from the normal pixmap, so a button needs one picture file. `name`
// also yields the second name handed to the button: "quitButton" gives "quitButtonPressed".
PictureButton* pictureButton(const QString& name, const QString& picture, const QRect& rect, QWidget* parent,
                             const QString& accessibleName) {
    const QPixmap pixmap = creatorPicture(picture, rect.size());
    return new PictureButton(name, name + QStringLiteral("Pressed"), pixmap, pressedPicture(pixmap), rect, parent,
                             PictureButton::PressRule::AllButRight, accessibleName);
}

// The tick set here lasts until the first load(), which replaces it with the model's value.
QCheckBox* checkBox(const QString& name, const QString& text, const QString& hint, int top, QWidget* group) {
    auto* check = new QCheckBox(text, group);
    check->setObjectName(name);
    check->setGeometry(16, top, 300, 22);
    check->setChecked(true);
    check->setToolTip(hint);
    return check;
}

// The output folder field's hint, as the page starts.
QString outputFolderHint() {
    return BuildSettingsPage::tr("Use directory box on the left to change output directory");
}

} // namespace

// Reports through closedUp() that an open list has closed, whether or not an entry was picked.
void CloseUpComboBox::hidePopup() {
    // Qt also calls this when no list is open (the window losing activation, say): that is no close-up.
    const bool open = view()->isVisible();
    // The base call hides the view, so whether it was open has to be read before this line.
    QComboBox::hidePopup();
    // Queued, so the receiver runs from the event loop once the call that closed the list has
    // returned, and reads the box's index as it stands by then.
    if (open)
        QMetaObject::invokeMethod(this, &CloseUpComboBox::closedUp, Qt::QueuedConnection);
}

// Builds all the widgets once; their contents come later, from load(). The page keeps a reference
// to `model`, which must outlive it. Each control is a child of its group box or of the page and
// is deleted with it, so the member pointers own nothing.
BuildSettingsPage::BuildSettingsPage(WizardModel& model)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_model(model) {
    setUpForm(this, QStringLiteral("BuildSettingsPage"), tr("Quillary - ebook creation - Step 2"), kPageSize,
              kFormBackground);

    QGroupBox* groups[std::size(kGroups)];
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
        groups[i] = new QGroupBox(this);
        groups[i]->setObjectName(QLatin1String(kGroups[i].name));
        groups[i]->setGeometry(kGroups[i].rect);
        if (kGroups[i].caption)
            pictureCaption(QLatin1String(kGroups[i].caption), QRect(12, 10, 300, 22), groups[i]);
    }
    QLabel* skinLabel = nullptr;
    for (const ControlPlace& place : kLabels) {
        auto* label = new QLabel(text(place.text), groups[place.group]);
        label->setObjectName(QLatin1String(place.name));
        label->setGeometry(place.rect);
        skinLabel = label; // the table ends with the hidden skin box's label
    }
    QComboBox** fileBoxes[] = {&m_startPageBox, &m_splashBox, &m_logoBox, &m_iconBox};
    const PickRole roles[] = {PickRole::StartPage, PickRole::Splash, PickRole::Logo, PickRole::Icon};
    // The three arrays are read in step: i = 1 makes "splashBox", stores it in m_splashBox and
    // gives its picks PickRole::Splash. The role is captured by value, since `roles` is gone once
    // the constructor returns.
    for (std::size_t i = 0; i < std::size(kFileBoxes); ++i) {
        const ControlPlace& place = kFileBoxes[i];
        auto* box = new QComboBox(groups[place.group]);
        box->setObjectName(QLatin1String(place.name));
        box->setGeometry(place.rect);
        box->setToolTip(text(place.hint));
        limitOpenList(box);
        // Keeps the box's size hint from following its longest file name. load() widens the open
        // list instead, so that long names can still be read there.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Only the author's picks move a file: activated() is not sent for selections made from code.
        connect(box, &QComboBox::activated, this, [this, box, role = roles[i]] { moveForward(box, role); });
        *fileBoxes[i] = box;
    }

    m_sizeBox = new QComboBox(groups[Display]);
    m_sizeBox->setObjectName(QStringLiteral("sizeBox"));
    m_sizeBox->setGeometry(16, 56, 200, 24);
    m_sizeBox->setToolTip(tr("Select window size"));
    m_sizeBox->addItems(DisplayEditors::sizeEntries());
    limitOpenList(m_sizeBox);
    // The choice goes to m_editors first, as it may change the fields' texts too; showEditors()
    // then brings every control into line.
    connect(m_sizeBox, &QComboBox::activated, this, [this](int entry) {
        m_editors.chooseSize(entry);
        showEditors();
    });
    m_positionBox = new CloseUpComboBox(groups[Display]);
    m_positionBox->setObjectName(QStringLiteral("positionBox"));
    m_positionBox->setGeometry(16, 168, 200, 24);
    m_positionBox->setToolTip(tr("Select position on the desktop"));
    m_positionBox->addItems(DisplayEditors::positionEntries());
    limitOpenList(m_positionBox);
    connect(m_positionBox, &QComboBox::activated, this, [this](int entry) {
        m_editors.choosePosition(entry);
        showEditors();
    });
    // Closing the list without picking applies the entry that is shown. After a pick this runs in
    // addition to the activated() handler above, so choosePosition() has to bear being called
    // twice in a row.
    connect(m_positionBox, &CloseUpComboBox::closedUp, this, [this] {
        m_editors.choosePosition(m_positionBox->currentIndex());
        showEditors();
    });
    // The toolbar style box is kept hidden: every book uses the default toolbar.
    m_skinBox = new QComboBox(groups[Display]);
    m_skinBox->setObjectName(QStringLiteral("skinBox"));
    m_skinBox->setGeometry(232, 56, 120, 24);
    m_skinBox->addItems({QStringLiteral("Default"), QStringLiteral("Biz buttons2"), QString()});
    // An index of -1 marks the box as not yet set; the first load() turns it into 0. Though
    // hidden, the box is still read: save() stores its current text as the button skin.
    m_skinBox->setCurrentIndex(-1);
    limitOpenList(m_skinBox);
    m_skinBox->hide();
    skinLabel->hide();

    QLineEdit** editors[] = {&m_widthEdit, &m_heightEdit, &m_topEdit, &m_leftEdit};
    for (std::size_t i = 0; i < std::size(kEditors); ++i) {
        const ControlPlace& place = kEditors[i];
        auto* edit = new QLineEdit(groups[place.group]);
        edit->setObjectName(QLatin1String(place.name));
        edit->setGeometry(place.rect);
        edit->setToolTip(text(place.hint));
        edit->setMaxLength(place.maxLength);
        // Set before the signal is connected, so the starting text does not run through the rules.
        edit->setText(m_editors.text(kEditorOrder[i]));
        // Typed, pasted or undone: every change goes through the rules. The page's own writes are
        // made with the signals blocked, so they run no rule twice.
        connect(edit, &QLineEdit::textChanged, this, [this, e = kEditorOrder[i]](const QString& now) {
            // showEditors() may rewrite the very field being typed in, when the rules made
            // something else of the text.
            m_editors.setText(e, now);
            showEditors();
        });
        *editors[i] = edit;
    }

    m_driveBox = new QComboBox(groups[Output]);
    m_driveBox->setObjectName(QStringLiteral("driveBox"));
    m_driveBox->setGeometry(12, 14, 170, 24);
    limitOpenList(m_driveBox);
    m_folderList = new DirectoryListBox(groups[Output]);
    m_folderList->setObjectName(QStringLiteral("outputFolderList"));
    m_folderList->setGeometry(12, 42, 170, 126);
    m_folderList->setToolTip(tr("Select output directory"));
    m_folderList->linkDriveBox(m_driveBox);
    pictureCaption(QStringLiteral("caption_output_folder.svg"), QRect(196, 14, 170, 20), groups[Output]);
    m_outputFolderEdit = new QLineEdit(groups[Output]);
    m_outputFolderEdit->setObjectName(QStringLiteral("outputFolderEdit"));
    m_outputFolderEdit->setGeometry(196, 38, 162, 24);
    // Read-only, so its text comes from the folder list and from load(). save() takes the output
    // folder from this field, which is why it must always agree with the list.
    m_outputFolderEdit->setReadOnly(true);
    m_outputFolderEdit->setToolTip(outputFolderHint());
    pictureCaption(QStringLiteral("caption_output_name.svg"), QRect(196, 80, 170, 20), groups[Output]);
    m_outputNameEdit = new QLineEdit(groups[Output]);
    m_outputNameEdit->setObjectName(QStringLiteral("outputNameEdit"));
    m_outputNameEdit->setGeometry(196, 104, 162, 24);
    m_outputNameEdit->setMaxLength(kOutputNameLength);
    m_outputNameEdit->setToolTip(tr("You can change output filename here"));
    // load() moves the list too, and raises m_showingOutputFolder around that so it does not count
    // as a pick. A real pick is noted in m_outputFolderPicked and reaches the model's
    // outputFolderChosen in save().
    connect(m_folderList, &DirectoryListBox::directoryChanged, this, [this](const QString& folder) {
        m_outputFolderEdit->setText(folder);
        if (!m_showingOutputFolder && !m_outputFolderPicked && !m_model.outputFolderChosen) {
            // The author's own pick: from now on the folder no longer follows the start folder.
            m_outputFolderPicked = true;
            m_outputFolderEdit->setToolTip(outputFolderHint());
        }
    });

    m_printCheck = checkBox(QStringLiteral("printCheck"), tr("Allow Printing"),
                            tr("You can disable printing by unchecking this option"), 40, groups[Other]);
    m_quitWithEscCheck = checkBox(QStringLiteral("quitWithEscCheck"), tr("Quit with ESC"),
                                  tr("ESC key causes eBook to quit"), 70, groups[Other]);
    m_searchCheck =
        checkBox(QStringLiteral("searchCheck"), tr("Search and contents"),
                 tr("The eBook can be searched and lists its contents; untick to leave both out"), 100, groups[Other]);
    m_compressCheck =
        checkBox(QStringLiteral("compressCheck"), tr("Compress text files"),
                 tr("Pages, style sheets and scripts are stored compressed: a smaller eBook"), 160, groups[Other]);

    m_headBox = new QComboBox(groups[kHeadBox.group]);
    m_headBox->setObjectName(QLatin1String(kHeadBox.name));
    m_headBox->setGeometry(kHeadBox.rect);
    m_headBox->setToolTip(text(kHeadBox.hint));
    m_headBox->addItems({QStringLiteral("Linux"), QStringLiteral("Windows")}); // in HeadPlatform's order
    limitOpenList(m_headBox);
    // The entry's index is cast straight to the enum, so picking "Windows" gives value 1. The
    // output name does not change yet: save() adds any ending.
    connect(m_headBox, &QComboBox::activated, this, [this](int entry) {
        // Kept at once for the wizard's next run, however this one ends.
        m_model.job.headFor = static_cast<HeadPlatform>(entry);
        keepHeadChoice(m_model.job.headFor);
    });

    m_previousButton = pictureButton(QStringLiteral("previousButton"), QStringLiteral("previous.svg"),
                                     QRect(20, 516, 108, 41), this, tr("Previous"));
    m_compileButton = pictureButton(QStringLiteral("compileButton"), QStringLiteral("compile.svg"),
                                    QRect(474, 516, 190, 41), this, tr("Compile your ebook"));
    m_quitButton = pictureButton(QStringLiteral("quitButton"), QStringLiteral("quit.svg"), QRect(682, 516, 90, 41),
                                 this, tr("Quit"));
    m_quitButton->setToolTip(tr("Quit from Quillary"));
    connect(m_previousButton, &PictureButton::clicked, this, &BuildSettingsPage::previousClicked);
    connect(m_compileButton, &PictureButton::clicked, this, &BuildSettingsPage::compileClicked);
    m_previewButton = pictureButton(QStringLiteral("previewButton"), QStringLiteral("preview.svg"),
                                    QRect(300, 516, 120, 41), this, tr("Preview"));
    m_previewButton->setToolTip(tr("Show the chosen files as their eBook, live from the folder: each save "
                                   "repaints the page (quillary preview)"));
    connect(m_previewButton, &PictureButton::clicked, this, &BuildSettingsPage::previewClicked);
    // Started detached, so the preview runs on after this local QProcess is destroyed and after
    // the page closes. The result tells only whether the program started, and previewClicked()
    // turns false into its warning.
    m_startPreview = [](const QString& program, const QStringList& args) {
        QProcess preview;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child inherits the whole environment plus this variable, which holds the creator
        // program's own path, absolute and with symbolic links resolved.
        environment.insert(QString::fromLatin1(kPreviewCreatorVariable),
                           QFileInfo(ownProgramFile()).canonicalFilePath());
        preview.setProcessEnvironment(environment);
        preview.setProgram(program);
        preview.setArguments(args);
        return preview.startDetached();
    };
    // The button emits endRequested(), while Escape emits quitRequested() from eventFilter(): two
    // separate signals, to be connected separately.
    connect(m_quitButton, &PictureButton::clicked, this, &BuildSettingsPage::endRequested);

    // Down each group in turn, then the buttons from left to right.
    chainTabOrder({m_startPageBox,     m_splashBox,     m_logoBox,          m_iconBox,        m_sizeBox,
                   m_widthEdit,        m_heightEdit,    m_positionBox,      m_topEdit,        m_leftEdit,
                   m_driveBox,         m_folderList,    m_outputFolderEdit, m_outputNameEdit, m_printCheck,
                   m_quitWithEscCheck, m_searchCheck,   m_headBox,          m_compressCheck,  m_previousButton,
                   m_previewButton,    m_compileButton, m_quitButton});
    restoreFocusOnEnable(this);
    // Key preview: the page sees every key (and the editors' clicks and exits) before the control does.
    installKeyPreview(this, this);
    showEditors(); // no position entry until the first show
    centreOnDesktop(this);
}

// Defined here, where QTemporaryFile is a complete type, as deleting the preview list needs.
BuildSettingsPage::~BuildSettingsPage() = default;

QLineEdit* BuildSettingsPage::editor(Editor e) const {
    switch (e) {
    case Editor::Width:
        return m_widthEdit;
    case Editor::Height:
        return m_heightEdit;
    case Editor::Top:
        return m_topEdit;
    case Editor::Left:
        return m_leftEdit;
    }
    return nullptr;
}

// Returns null when `object` is not one of the four fields, so the event filter can use the
// pointer both as a test and as the value.
const DisplayEditors::Editor* BuildSettingsPage::editorOf(const QObject* object) const {
    for (const Editor& e : kEditorOrder)
        if (object == editor(e))
            return &e;
    return nullptr;
}

// Copies one way, from m_editors to the widgets. Whatever changes m_editors in answer to input
// must call this afterwards, or the page shows old values.
void BuildSettingsPage::showEditors() {
    for (Editor e : kEditorOrder) {
        QLineEdit* edit = editor(e);
        // setText() moves the caret to the end and clears the undo history even when the text is
        // the same, so a field that already agrees is left alone.
        if (edit->text() != m_editors.text(e)) {
            // Without the blocker, textChanged() would hand the page's own text back to m_editors
            // and call this method again from inside the loop.
            const QSignalBlocker blocker(edit);
            edit->setText(m_editors.text(e));
        }
    }
    // Setting an index from code does not send activated(), so these two lines start no new
    // choice. An index of -1 shows no entry.
    m_sizeBox->setCurrentIndex(m_editors.sizeIndex());
    m_positionBox->setCurrentIndex(m_editors.positionIndex());
}

// A spontaneous event comes from the window system, for instance when a minimised window is
// restored. Loading then would overwrite choices the author has not saved yet.
void BuildSettingsPage::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        load();
    QWidget::showEvent(event);
}

// Saves when the program hides the page, not when the window system does. After Compile or
// Previous this is a second save of the same widgets, which does no harm.
void BuildSettingsPage::hideEvent(QHideEvent* event) {
    if (!event->spontaneous())
        save();
    QWidget::hideEvent(event);
}

// Fills the widgets from the model. The steps build on each other: lists before indexes, the
// folder list before the field that mirrors it, and the width of the open lists last, when their
// entries are known.
void BuildSettingsPage::load() {
    m_startPageBox->clear();
    m_startPageBox->addItems(m_model.contentFileList);
    const QStringList images = imageFileList(m_model.tickedEntries);
    m_splashBox->clear();
    m_splashBox->addItems(pictureChoices(PickRole::Splash, images));
    m_logoBox->clear();
    m_logoBox->addItems(pictureChoices(PickRole::Logo, images));
    m_iconBox->clear();
    m_iconBox->addItems(pictureChoices(PickRole::Icon, images));
    // The size and position entries are kept between shows; the file boxes start over every time.
    if (m_skinBox->currentIndex() < 0)
        m_skinBox->setCurrentIndex(0);
    // A negative index, as before the first show, takes the default: the first size and the
    // desktop centre. Otherwise the author's earlier choice stands.
    if (m_editors.sizeIndex() < 0)
        m_editors.selectSize(0);
    if (m_editors.positionIndex() < 0)
        m_editors.selectPosition(DisplayEditors::kDesktopCenter);
    showEditors();
    for (QComboBox* box : {m_startPageBox, m_splashBox, m_logoBox, m_iconBox}) {
        // A box without entries stays at -1. Its current text is then empty, and save() stores an
        // empty name for that file.
        if (box->currentIndex() < 0 && box->count() > 0)
            box->setCurrentIndex(0);
    }
    const container::BookSettings& settings = m_model.job.settings;
    m_printCheck->setChecked(settings.allowPrint);
    m_quitWithEscCheck->setChecked(settings.quitWithEsc);
    m_searchCheck->setChecked(m_model.job.searchIndex);
    m_compressCheck->setChecked(m_model.job.compress);
    m_headBox->setCurrentIndex(static_cast<int>(m_model.job.headFor));
    m_outputNameEdit->setText(m_model.job.outputName);
    // The output folder: where the project page pointed it first, and the author's choice since.
    const QString folder =
        m_model.job.outputFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_model.job.outputFolder;
    // An empty folder in the model has been replaced by the program's own folder. The flag is up
    // only during setDirectory(), so that directoryChanged() is not taken for the author's pick.
    if (m_folderList->directory() != folder) {
        m_showingOutputFolder = true;
        m_folderList->setDirectory(folder);
        m_showingOutputFolder = false;
    }
    // Taken from the list rather than from `folder`, so the field shows where the list really
    // stands, also when no change was signalled.
    m_outputFolderEdit->setText(m_folderList->directory());
    // Not the creator's own folder, and not the author's pick: the hint says which folder and why.
    if (!m_model.outputFolderChosen && m_outputFolderNote != m_model.outputFolderNote) {
        // Remembering the note means the hint is rewritten only when the note changes; otherwise a
        // tip that a click has set to the full path would be lost at every show. Both texts are
        // escaped, since a folder name may contain characters such as "&" that mean something in
        // rich text.
        m_outputFolderNote = m_model.outputFolderNote;
        // Rich text, so the long note wraps in the tip.
        m_outputFolderEdit->setToolTip(m_outputFolderNote.isEmpty() ? outputFolderHint()
                                                                    : QStringLiteral("<p>%1</p><p>%2</p>")
                                                                          .arg(m_outputFolderNote.toHtmlEscaped(),
                                                                               outputFolderHint().toHtmlEscaped()));
    }
    for (QComboBox* box : {m_startPageBox, m_splashBox, m_logoBox, m_iconBox}) {
        // Measured in the box's own font. If the widest entry takes 400 pixels, the open list
        // becomes at least 400 + 25 = 425 wide, even where the box itself is narrower.
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        if (box->count() > 0)
            box->view()->setMinimumWidth(widest + kOpenListMargin);
    }
}

// Copies the widgets into the model's job. It can run several times during one show, so it must
// not depend on being called just once.
void BuildSettingsPage::save() {
    container::BookSettings& s = m_model.job.settings;
    m_editors.store(s);
    s.buttonSkin = m_skinBox->currentText().toStdString();
    s.startPage = m_startPageBox->currentText().toStdString();
    s.splashFile = m_splashBox->currentText().toStdString();
    s.logoFile = m_logoBox->currentText().toStdString();
    s.iconFile = m_iconBox->currentText().toStdString();
    s.allowPrint = m_printCheck->isChecked();
    s.quitWithEsc = m_quitWithEscCheck->isChecked();
    m_model.job.searchIndex = m_searchCheck->isChecked();
    m_model.job.compress = m_compressCheck->isChecked();
    // Has to come before the output name is worked out below, because outputNameFor() is given
    // this platform.
    m_model.job.headFor = static_cast<HeadPlatform>(m_headBox->currentIndex());
    m_model.job.outputFolder = m_outputFolderEdit->text();
    // A book for Windows is named as Windows runs it: with ".exe" when its name has none. The field shows
    // the name the book gets, where it has the room.
    m_model.job.outputName = outputNameFor(m_outputNameEdit->text(), m_model.job.headFor);
    // setText() would cut a longer name at 25 characters. A 21-character name plus ".exe" just
    // fits; one of 23 would come to 27, so the field is not rewritten here.
    if (m_model.job.outputName.size() <= kOutputNameLength)
        m_outputNameEdit->setText(m_model.job.outputName);
    // From here on load() leaves the folder hint alone. The page's flag has done its work, and the
    // directoryChanged() handler does not raise it again once the model's is set.
    if (m_outputFolderPicked) {
        m_model.outputFolderChosen = true;
        m_outputFolderPicked = false;
    }
}

// ActivationChange arrives both when the window gains activation and when it loses it;
// isActiveWindow() lets only the gain move the page. While no position is stored, the window stays
// where it is.
void BuildSettingsPage::changeEvent(QEvent* event) {
    // Every page of the wizard stands where the one before it stood.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_model.wizardPosition.isNull())
        move(m_model.wizardPosition);
    QWidget::changeEvent(event);
}

void BuildSettingsPage::moveForward(QComboBox* box, PickRole role) {
    // The qualified name is needed: inside the class, plain moveForward would find this method and
    // hide the free function that reorders the chosen files.
    quillary::moveForward(m_model.job.chosenFiles, box->currentText(), role);
}

// Sees events before the controls do; returning true keeps an event from its control. Widgets in
// other windows are passed over. An open list or a message box is a window of its own, so Escape
// there closes it instead of asking to quit.
bool BuildSettingsPage::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    const Editor* e = editorOf(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            emit quitRequested();
            return true;
        }
        // For the four size and position fields, editorKey() decides whether the field gets to see
        // the key at all.
        if (e)
            return editorKey(*e, key);
        break;
    }
    case QEvent::MouseButtonPress:
        // A size editor empties on the left button only: the right one opens the editor's menu, whose
        // paste must find the text as it was.
        if (e && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_editors.click(*e);
            showEditors();
        } else if (watched == m_outputFolderEdit) {
            // The field is narrower than most paths: once clicked, hovering shows the whole folder.
            m_outputFolderEdit->setToolTip(m_outputFolderEdit->text());
        }
        // The click is not consumed: the base filter returns false, so the control still takes the
        // focus and handles the press itself.
        break;
    case QEvent::FocusOut: {
        // Leaving for another control of the page; the window losing activation is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup is no exit either. Opening the field's own menu takes the focus away for a
        // moment, and leave() would otherwise run before the author could choose Paste.
        if (e && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_editors.leave(*e);
            showEditors();
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true to swallow the key and false to let the line edit handle it.
bool BuildSettingsPage::editorKey(Editor e, QKeyEvent* event) {
    switch (event->key()) {
    // The caret cannot be moved and nothing can be deleted ahead of it from the keyboard.
    case Qt::Key_Delete:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Insert:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        // These must pass: Tab and Backtab move the focus, and the modifiers do nothing by
        // themselves.
        return false;
    default:
        break;
    }
    // Shortcuts (paste, cut, undo, select all) and keys without a character are swallowed.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() != Qt::Key_Backspace && (shortcut || event->text().size() != 1))
        return true;
    // Backspace reaches the rules as '\b', whatever text the event carries. Any other key has
    // exactly one character by now; one without text, such as F5, was swallowed above.
    const QChar typed = event->key() == Qt::Key_Backspace ? QChar(u'\b') : event->text().at(0);
    // The rules see the character before the field does, and may change the texts themselves. If
    // "5" is not swallowed, the line edit inserts it, and its textChanged() then sends the whole
    // new text through setText().
    const QChar passed = m_editors.keyPress(e, typed);
    showEditors();
    return passed == QChar(DisplayEditors::kSwallowed);
}

// Puts the size now held in the job's settings into the fields. Without this the next save() would
// store the fields' older texts over it.
void BuildSettingsPage::showCompiledSize() {
    m_editors.setText(Editor::Height, QString::fromStdString(m_model.job.settings.heightText));
    m_editors.setText(Editor::Width, QString::fromStdString(m_model.job.settings.widthText));
    showEditors();
}

void BuildSettingsPage::compileClicked() {
    // Saving comes before the signal, so whoever handles it finds the job complete and need not
    // wait for the page to hide.
    save();
    m_model.wizardPosition = pos();
    emit compileRequested();
}

void BuildSettingsPage::previewClicked() {
    // previewArguments() reads the job, so the widgets must be stored first. The page stays open,
    // and no window position is recorded.
    save();
    // The list lives until the next preview or the page's end: the preview reads it as it starts.
    m_previewList = std::make_unique<QTemporaryFile>();
    QByteArray paths;
    // One book path to a line, in UTF-8 and in the order of chosenFiles, with a line end after the
    // last one too.
    for (const BookFile& file : m_model.job.chosenFiles)
        paths += file.bookPath.toUtf8() + '\n';
    const QString program = previewProgramPath({});
    // The order of the tests counts: open() creates the file and gives it its name, write() must
    // take every byte, and flush() hands them to the system so that the other process can read
    // them. Only then is the preview started. A failure at any step stops the rest and ends in the
    // same message.
    if (!m_previewList->open() || m_previewList->write(paths) != paths.size() || !m_previewList->flush() ||
        !m_startPreview(program, previewArguments(m_model.job, m_previewList->fileName())))
        QMessageBox::warning(this, tr("Preview"),
                             tr("The preview cannot start: %1 is missing or cannot run. It comes with quillary; "
                                "build or install Quillary whole.")
                                 .arg(program));
}

void BuildSettingsPage::previousClicked() {
    save();
    // Stored before the signal, so that the page shown next can take this window's place when it
    // is activated.
    m_model.wizardPosition = pos();
    emit previousRequested();
}

} // namespace quillary
