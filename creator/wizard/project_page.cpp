#include "creator/wizard/project_page.h"

#include "creator/wizard/directory_picker.h"
#include "creator/wizard/picture_button.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>

namespace quillary {

TForm1::TForm1(WizardModel& model)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_model(model) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(tr("Quillary - ebook creation - Step 1"));
    setFixedSize(792, 571);

    CheckListBox2 = new QListWidget(this);
    CheckListBox2->setObjectName(QStringLiteral("CheckListBox2"));
    CheckListBox2->setGeometry(320, 88, 449, 313);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(320, 404, 449, 6);
    const QSize next(108, 41);
    Image2 = new PictureButton(
        QStringLiteral("Image2"), QStringLiteral("Image9"), creatorPicture(QStringLiteral("next.svg"), next),
        pressedPicture(creatorPicture(QStringLiteral("next.svg"), next)), QRect(QPoint(667, 520), next), this);
    connect(Image2, &PictureButton::clicked, this, &TForm1::Image2Click);

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TForm1::~TForm1() = default;

void TForm1::scan(bool tickAll) {
    m_scan = scanFolder(m_picker ? m_picker->currentFolder() : QString(), ScanFilters{},
                        [this](int position) { ProgressBar1->setValue(position); });
    CheckListBox2->clear();
    for (const ScanEntry& entry : m_scan.entries) {
        auto* item = new QListWidgetItem(entry.bookPath, CheckListBox2);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(tickAll ? Qt::Checked : Qt::Unchecked);
    }
}

void TForm1::Image6Click() {
    scan(false);
}

void TForm1::acceptFolder() {
    scan(true);
    QCoreApplication::processEvents();
    show();
}

void TForm1::Image4Click() {
    for (int i = 0; i < CheckListBox2->count(); ++i)
        CheckListBox2->item(i)->setCheckState(Qt::Checked);
}

void TForm1::Image5Click() {
    for (int i = 0; i < CheckListBox2->count(); ++i)
        CheckListBox2->item(i)->setCheckState(Qt::Unchecked);
}

void TForm1::Image2Click() {
    QList<ScanEntry> ticked;
    m_model.tickedEntries.clear();
    for (int i = 0; i < CheckListBox2->count(); ++i) {
        if (CheckListBox2->item(i)->checkState() == Qt::Checked) {
            ticked << m_scan.entries.at(i);
            m_model.tickedEntries << m_scan.entries.at(i).bookPath;
        }
    }
    const ChosenBook book = chooseFiles(ticked, m_scan.contentExtensions);
    m_model.job.chosenFiles.clear();
    for (const ScanEntry& e : book.chosenFiles)
        m_model.job.chosenFiles << BookFile{e.bookPath, e.sourcePath};
    m_model.contentFileList = book.contentFileList;
    if (m_model.contentFileList.isEmpty()) {
        setEnabled(false);
        emit noPageChosen();
        return;
    }
    m_model.wizardPosition = pos();
    emit nextAccepted();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        emit quitRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        isActiveWindow() ? FormActivate() : FormDeactivate();
    QWidget::changeEvent(event);
}

void TForm1::FormActivate() {
    if (m_firstActivation) {
        m_firstActivation = false;
        m_model.wizardPosition = pos();
        if (m_picker)
            m_picker->setCurrentFolder(QCoreApplication::applicationDirPath());
        m_model.job.outputFolder = QCoreApplication::applicationDirPath();
        return;
    }
    move(m_model.wizardPosition);
}

void TForm1::FormDeactivate() {
    m_model.wizardPosition = pos();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

} // namespace quillary
