#include "creator/wizard/build_settings_page.h"

#include "creator/wizard/folder_list.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace quillary {

namespace {

using Editor = DisplayEditors::Editor;

constexpr QSize kPageSize(792, 571);
// An open file list is this much wider than its widest entry.
constexpr int kOpenListMargin = 25;

// The page's four groups.
struct GroupPlace {
    const char* name;
    QRect rect;
    const char* caption; // picture heading the group, or none
};
constexpr GroupPlace kGroups[] = {
    {"GroupPictures", {20, 16, 370, 300}, "caption_pictures.svg"},
    {"GroupDisplay", {402, 16, 370, 300}, "caption_display.svg"},
    {"GroupOutput", {20, 326, 370, 180}, nullptr},
    {"GroupOther", {402, 326, 370, 110}, "caption_other.svg"},
};
enum GroupIndex { Pictures, Display, Output, Other };

// A label or a control in a group.
struct ControlPlace {
    const char* name;
    GroupIndex group;
    QRect rect;
    const char16_t* text; // a label's text, or empty for a control
    const char16_t* hint;
    int maxLength; // editors only
};
constexpr ControlPlace kLabels[] = {
    {"Label1", Pictures, {16, 38, 300, 18}, u"Start Page: ", u"", 0},
    {"Label2", Pictures, {16, 98, 300, 18}, u"Intro splash box  image: ", u"", 0},
    {"Label3", Pictures, {16, 158, 300, 18}, u"Logo image:", u"", 0},
    {"Label4", Pictures, {16, 218, 300, 18}, u"Custom icon:", u"", 0},
    {"Label5", Display, {16, 38, 200, 18}, u"Window size:", u"", 0},
    {"Label6", Display, {16, 94, 70, 18}, u"Width", u"", 0},
    {"Label7", Display, {100, 94, 70, 18}, u"Height", u"", 0},
    {"Label8", Display, {16, 150, 200, 18}, u"Window position:", u"", 0},
    {"Label9", Display, {16, 206, 70, 18}, u"Top", u"", 0},
    {"Label10", Display, {100, 206, 70, 18}, u"Left", u"", 0},
    {"Label11", Display, {232, 38, 120, 18}, u"Product skin:", u"", 0},
};
constexpr ControlPlace kFileBoxes[] = {
    {"ComboBox4", Pictures, {16, 56, 338, 24}, u"", u"eBook  Start Page", 0},
    {"ComboBox5", Pictures, {16, 116, 338, 24}, u"", u"Splash Box image. JPG images only", 0},
    {"ComboBox6",
     Pictures,
     {16, 176, 338, 24},
     u"",
     u"Top corner logo image. Image format should be 60x64 (Height x Width)",
     0},
    {"ComboBox7", Pictures, {16, 236, 338, 24}, u"", u"Custom runtime icon", 0},
};
constexpr ControlPlace kEditors[] = {
    {"Edit1", Display, {16, 112, 70, 24}, u"", u"Custom window size", DisplayEditors::kMaxLength},
    {"Edit2", Display, {100, 112, 70, 24}, u"", u"Custom window size", DisplayEditors::kMaxLength},
    {"Edit4", Display, {16, 224, 70, 24}, u"", u"Custom window position", DisplayEditors::kMaxLength},
    {"Edit5", Display, {100, 224, 70, 24}, u"", u"Custom window position", DisplayEditors::kMaxLength},
};
constexpr Editor kEditorOrder[] = {Editor::Width, Editor::Height, Editor::Top, Editor::Left};

QString text(const char16_t* utf16) {
    return QString::fromUtf16(utf16);
}

QLabel* pictureCaption(const QString& picture, const QRect& rect, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setGeometry(rect);
    label->setPixmap(creatorPicture(picture, rect.size()));
    return label;
}

PictureButton* pictureButton(const char* up, const char* down, const QString& picture, const QRect& rect,
                             QWidget* parent, const QString& accessibleName) {
    const QPixmap pixmap = creatorPicture(picture, rect.size());
    return new PictureButton(QLatin1String(up), QLatin1String(down), pixmap, pressedPicture(pixmap), rect, parent,
                             PictureButton::PressRule::AllButRight, accessibleName);
}

// The output folder field's hint, as the page starts.
QString outputFolderHint() {
    return BuildSettingsPage::tr("Use directory box on the left to change output directory");
}

} // namespace

void CloseUpComboBox::hidePopup() {
    // Qt also calls this when no list is open (the window losing activation, say): that is no close-up.
    const bool open = view()->isVisible();
    QComboBox::hidePopup();
    if (open)
        QMetaObject::invokeMethod(this, &CloseUpComboBox::closedUp, Qt::QueuedConnection);
}

BuildSettingsPage::BuildSettingsPage(WizardModel& model)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_model(model), m_compiler(std::make_unique<EbookCompiler>()) {
    setUpForm(this, QStringLiteral("BuildSettingsPage"), tr("Quillary - ebook creation - Step 2"), kPageSize, kFormBackground);
    m_runner = new CompileRunner(*m_compiler, this);

    QGroupBox* groups[std::size(kGroups)];
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
        groups[i] = new QGroupBox(this);
        groups[i]->setObjectName(QLatin1String(kGroups[i].name));
        groups[i]->setGeometry(kGroups[i].rect);
        if (kGroups[i].caption)
            pictureCaption(QLatin1String(kGroups[i].caption), QRect(12, 10, 300, 22), groups[i]);
    }
    for (const ControlPlace& place : kLabels) {
        auto* label = new QLabel(text(place.text), groups[place.group]);
        label->setObjectName(QLatin1String(place.name));
        label->setGeometry(place.rect);
    }
    QComboBox** fileBoxes[] = {&ComboBox4, &ComboBox5, &ComboBox6, &ComboBox7};
    for (std::size_t i = 0; i < std::size(kFileBoxes); ++i) {
        const ControlPlace& place = kFileBoxes[i];
        auto* box = new QComboBox(groups[place.group]);
        box->setObjectName(QLatin1String(place.name));
        box->setGeometry(place.rect);
        box->setToolTip(text(place.hint));
        limitOpenList(box);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        *fileBoxes[i] = box;
    }
    const PickRole roles[] = {PickRole::StartPage, PickRole::Splash, PickRole::Logo, PickRole::Icon};
    for (std::size_t i = 0; i < std::size(roles); ++i) {
        QComboBox* box = *fileBoxes[i];
        // Only the author's picks move a file: activated() is not sent for selections made from code.
        connect(box, &QComboBox::activated, this, [this, box, role = roles[i]] { moveForward(box, role); });
    }

    ComboBox2 = new QComboBox(groups[Display]);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(16, 56, 200, 24);
    ComboBox2->setToolTip(tr("Select window size"));
    ComboBox2->addItems(DisplayEditors::sizeEntries());
    limitOpenList(ComboBox2);
    connect(ComboBox2, &QComboBox::activated, this, [this](int entry) {
        m_editors.chooseSize(entry);
        showEditors();
    });
    ComboBox3 = new CloseUpComboBox(groups[Display]);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->setGeometry(16, 168, 200, 24);
    ComboBox3->setToolTip(tr("Select position on the desktop"));
    ComboBox3->addItems(DisplayEditors::positionEntries());
    limitOpenList(ComboBox3);
    connect(ComboBox3, &QComboBox::activated, this, [this](int entry) {
        m_editors.choosePosition(entry);
        showEditors();
    });
    connect(ComboBox3, &CloseUpComboBox::closedUp, this, [this] {
        m_editors.choosePosition(ComboBox3->currentIndex());
        showEditors();
    });
    // The toolbar style box is kept hidden: every book uses the default toolbar.
    ComboBox1 = new QComboBox(groups[Display]);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(232, 56, 120, 24);
    ComboBox1->addItems({QStringLiteral("Default"), QStringLiteral("Biz buttons2"), QString()});
    ComboBox1->setCurrentIndex(-1);
    limitOpenList(ComboBox1);
    ComboBox1->hide();
    groups[Display]->findChild<QLabel*>(QStringLiteral("Label11"))->hide();

    QLineEdit** editors[] = {&Edit1, &Edit2, &Edit4, &Edit5};
    for (std::size_t i = 0; i < std::size(kEditors); ++i) {
        const ControlPlace& place = kEditors[i];
        auto* edit = new QLineEdit(groups[place.group]);
        edit->setObjectName(QLatin1String(place.name));
        edit->setGeometry(place.rect);
        edit->setToolTip(text(place.hint));
        edit->setMaxLength(place.maxLength);
        edit->setText(m_editors.text(kEditorOrder[i]));
        // Typed, pasted or undone: every change goes through the rules. The page's own writes are
        // made with the signals blocked, so they run no rule twice.
        connect(edit, &QLineEdit::textChanged, this, [this, e = kEditorOrder[i]](const QString& now) {
            m_editors.setText(e, now);
            showEditors();
        });
        *editors[i] = edit;
    }

    DriveComboBox1 = new QComboBox(groups[Output]);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(12, 14, 170, 24);
    limitOpenList(DriveComboBox1);
    DirectoryListBox1 = new DirectoryListBox(groups[Output]);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(12, 42, 170, 126);
    DirectoryListBox1->setToolTip(tr("Select output directory"));
    DirectoryListBox1->linkDriveBox(DriveComboBox1);
    pictureCaption(QStringLiteral("caption_output_folder.svg"), QRect(196, 14, 170, 20), groups[Output]);
    DeployEdit = new QLineEdit(groups[Output]);
    DeployEdit->setObjectName(QStringLiteral("DeployEdit"));
    DeployEdit->setGeometry(196, 38, 162, 24);
    DeployEdit->setReadOnly(true);
    DeployEdit->setToolTip(outputFolderHint());
    pictureCaption(QStringLiteral("caption_output_name.svg"), QRect(196, 80, 170, 20), groups[Output]);
    OutNameEdit1 = new QLineEdit(QStringLiteral("ebook.exe"), groups[Output]);
    OutNameEdit1->setObjectName(QStringLiteral("OutNameEdit1"));
    OutNameEdit1->setGeometry(196, 104, 162, 24);
    OutNameEdit1->setMaxLength(25);
    OutNameEdit1->setToolTip(tr("You can change output filename here"));
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this, [this](const QString& folder) {
        DeployEdit->setText(folder);
        m_model.job.outputFolder = folder;
        if (!m_showingOutputFolder && !m_model.outputFolderChosen) {
            // The author's own pick: from now on the folder no longer follows the start folder.
            m_model.outputFolderChosen = true;
            DeployEdit->setToolTip(outputFolderHint());
        }
    });

    PrintCheck = new QCheckBox(tr("Allow Printing"), groups[Other]);
    PrintCheck->setObjectName(QStringLiteral("PrintCheck"));
    PrintCheck->setGeometry(16, 40, 300, 22);
    PrintCheck->setChecked(true);
    PrintCheck->setToolTip(tr("You can disable printing by unchecking this option"));
    QuitESCcheck = new QCheckBox(tr("Quit with ESC"), groups[Other]);
    QuitESCcheck->setObjectName(QStringLiteral("QuitESCcheck"));
    QuitESCcheck->setGeometry(16, 70, 300, 22);
    QuitESCcheck->setChecked(true);
    QuitESCcheck->setToolTip(tr("ESC key causes eBook to quit"));

    Image1 = pictureButton("Image1", "Image8", QStringLiteral("previous.svg"), QRect(20, 516, 108, 41), this,
                           tr("Previous"));
    Image9 = pictureButton("Image9", "Image10", QStringLiteral("compile.svg"), QRect(474, 516, 190, 41), this,
                           tr("Compile your ebook"));
    Image2 = pictureButton("Image2", "Image7", QStringLiteral("quit.svg"), QRect(682, 516, 90, 41), this,
                           tr("Quit"));
    Image2->setToolTip(tr("Quit from Quillary"));
    connect(Image1, &PictureButton::clicked, this, &BuildSettingsPage::Image1Click);
    connect(Image9, &PictureButton::clicked, this, &BuildSettingsPage::Image9Click);
    connect(Image2, &PictureButton::clicked, this, &BuildSettingsPage::endRequested);

    // Down each group in turn, then the buttons from left to right.
    applyTabOrder(this, {"ComboBox4", "ComboBox5", "ComboBox6", "ComboBox7", "ComboBox2", "Edit1", "Edit2",
                       "ComboBox3", "Edit4", "Edit5", "DriveComboBox1", "DirectoryListBox1", "DeployEdit",
                       "OutNameEdit1", "PrintCheck", "QuitESCcheck", "Image1", "Image9", "Image2"});
    restoreFocusOnEnable(this);
    // Key preview: the page sees every key (and the editors' clicks and exits) before the control does.
    installKeyPreview(this, this);
    showEditors(); // no position entry until the first show
    centreOnDesktop(this);
}

BuildSettingsPage::~BuildSettingsPage() = default;

QLineEdit* BuildSettingsPage::editor(Editor e) const {
    switch (e) {
    case Editor::Width:
        return Edit1;
    case Editor::Height:
        return Edit2;
    case Editor::Top:
        return Edit4;
    case Editor::Left:
        return Edit5;
    }
    return nullptr;
}

const DisplayEditors::Editor* BuildSettingsPage::editorOf(const QObject* object) const {
    for (const Editor& e : kEditorOrder)
        if (object == editor(e))
            return &e;
    return nullptr;
}

void BuildSettingsPage::showEditors() {
    for (Editor e : kEditorOrder) {
        QLineEdit* edit = editor(e);
        if (edit->text() != m_editors.text(e)) {
            const QSignalBlocker blocker(edit);
            edit->setText(m_editors.text(e));
        }
    }
    ComboBox2->setCurrentIndex(m_editors.sizeIndex());
    ComboBox3->setCurrentIndex(m_editors.positionIndex());
}

void BuildSettingsPage::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void BuildSettingsPage::FormShow() {
    ComboBox4->clear();
    ComboBox4->addItems(m_model.contentFileList);
    m_imageFileList = imageFileList(m_model.tickedEntries);
    ComboBox5->clear();
    ComboBox5->addItems(pictureChoices(PickRole::Splash, m_imageFileList));
    ComboBox6->clear();
    ComboBox6->addItems(pictureChoices(PickRole::Logo, m_imageFileList));
    ComboBox7->clear();
    ComboBox7->addItems(pictureChoices(PickRole::Icon, m_imageFileList));
    // The size and position entries are kept between shows; the file boxes start over every time.
    if (ComboBox1->currentIndex() < 0)
        ComboBox1->setCurrentIndex(0);
    if (m_editors.sizeIndex() < 0)
        m_editors.selectSize(0);
    if (m_editors.positionIndex() < 0)
        m_editors.selectPosition(DisplayEditors::kDesktopCenter);
    showEditors();
    for (QComboBox* box : {ComboBox4, ComboBox5, ComboBox6, ComboBox7}) {
        if (box->currentIndex() < 0 && box->count() > 0)
            box->setCurrentIndex(0);
    }
    // The output folder: where the project page pointed it first, and the author's choice since.
    const QString folder =
        m_model.job.outputFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_model.job.outputFolder;
    if (DirectoryListBox1->directory() != folder) {
        m_showingOutputFolder = true;
        DirectoryListBox1->setDirectory(folder);
        m_showingOutputFolder = false;
    }
    DeployEdit->setText(DirectoryListBox1->directory());
    // Not the creator's own folder, and not the author's pick: the hint says which folder and why.
    if (!m_model.outputFolderChosen && m_outputFolderNote != m_model.outputFolderNote) {
        m_outputFolderNote = m_model.outputFolderNote;
        // Rich text, so the long note wraps in the tip.
        DeployEdit->setToolTip(m_outputFolderNote.isEmpty()
                                   ? outputFolderHint()
                                   : QStringLiteral("<p>%1</p><p>%2</p>")
                                         .arg(m_outputFolderNote.toHtmlEscaped(), outputFolderHint().toHtmlEscaped()));
    }
    for (QComboBox* box : {ComboBox4, ComboBox5, ComboBox6, ComboBox7}) {
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        if (box->count() > 0)
            box->view()->setMinimumWidth(widest + kOpenListMargin);
    }
}

void BuildSettingsPage::changeEvent(QEvent* event) {
    // Every page of the wizard stands where the one before it stood.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_model.wizardPosition.isNull())
        move(m_model.wizardPosition);
    QWidget::changeEvent(event);
}

void BuildSettingsPage::moveForward(QComboBox* box, PickRole role) {
    quillary::moveForward(m_model.job.chosenFiles, box->currentText(), role);
}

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
        } else if (watched == DeployEdit) {
            // The field is narrower than most paths: once clicked, hovering shows the whole folder.
            DeployEdit->setToolTip(DeployEdit->text());
        }
        break;
    case QEvent::FocusOut: {
        // Leaving for another control of the page; the window losing activation is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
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
        return false;
    default:
        break;
    }
    // Shortcuts (paste, cut, undo, select all) and keys without a character are swallowed.
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() != Qt::Key_Backspace && (shortcut || event->text().size() != 1))
        return true;
    const QChar typed = event->key() == Qt::Key_Backspace ? QChar(u'\b') : event->text().at(0);
    const QChar passed = m_editors.keyPress(e, typed);
    showEditors();
    return passed == QChar(DisplayEditors::kSwallowed);
}

void BuildSettingsPage::saveTo(CompileJob& job) const {
    container::BookSettings& s = job.settings;
    m_editors.store(s);
    s.buttonSkin = ComboBox1->currentText().toStdString();
    s.startPage = ComboBox4->currentText().toStdString();
    s.splashFile = ComboBox5->currentText().toStdString();
    s.logoFile = ComboBox6->currentText().toStdString();
    s.iconFile = ComboBox7->currentText().toStdString();
    s.allowPrint = PrintCheck->isChecked();
    s.quitWithEsc = QuitESCcheck->isChecked();
    job.outputFolder = DeployEdit->text();
    job.outputName = OutNameEdit1->text();
    // Every book from the wizard can be searched; the command line can leave it out.
    job.searchIndex = true;
}

void BuildSettingsPage::showCompiledSize(const container::BookSettings& settings) {
    m_editors.setText(Editor::Height, QString::fromStdString(settings.heightText));
    m_editors.setText(Editor::Width, QString::fromStdString(settings.widthText));
    showEditors();
}

void BuildSettingsPage::Image9Click() {
    m_model.compileRequested = true;
    m_model.wizardPosition = pos();
    emit compileRequested();
}

void BuildSettingsPage::Image1Click() {
    m_model.wizardPosition = pos();
    emit previousRequested();
}

} // namespace quillary
