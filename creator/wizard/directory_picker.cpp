#include "creator/wizard/directory_picker.h"

#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace quillary {

namespace {

constexpr int kPathRole = Qt::UserRole;

} // namespace

TForm2::TForm2()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setUpForm(this, QStringLiteral("TForm2"), tr("eBook Directory"), QSize(398, 279), kPickerBackground);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(8, 12, 209, 24);
    DriveComboBox1->setToolTip(tr("Mounted file systems"));

    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(8, 40, 209, 233);
    DirectoryListBox1->setToolTip(tr("Double click your eBook directory"));
    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this, &TForm2::DirectoryListBox1DblClick);

    auto* decoration = new QLabel(this);
    decoration->setObjectName(QStringLiteral("Image2"));
    decoration->setGeometry(251, 30, 120, 80);
    decoration->setPixmap(creatorPicture(QStringLiteral("folders.svg"), decoration->size()));

    const QSize acceptSize(120, 38);
    const QPixmap up = creatorPicture(QStringLiteral("accept.svg"), acceptSize);
    Image1 = new PictureButton(QStringLiteral("Image1"), QStringLiteral("Image3"), up, pressedPicture(up),
                               QRect(QPoint(251, 128), acceptSize), this);
    Image1->setToolTip(tr("Accept selected directory"));
    connect(Image1, &PictureButton::clicked, this, &TForm2::Image1Click);

    fillMountPoints();
    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { setCurrentFolder(DriveComboBox1->itemData(index).toString()); });

    installKeyPreview(this, this);
    centreOnDesktop(this);
    setCurrentFolder(QDir::rootPath());
}

void TForm2::fillMountPoints() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    }
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    if (!roots.contains(QDir::rootPath()))
        roots.prepend(QDir::rootPath());
    for (const QString& root : roots)
        DriveComboBox1->addItem(QDir::toNativeSeparators(root), root);
}

void TForm2::setCurrentFolder(const QString& folder) {
    const QDir dir(folder.isEmpty() ? QDir::rootPath() : folder);
    m_folder = QDir::cleanPath(dir.absolutePath());

    // The mount box shows the deepest mount point that holds the folder.
    int mount = 0;
    qsizetype longest = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemData(i).toString();
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if ((m_folder == root || (m_folder + QLatin1Char('/')).startsWith(prefix)) && root.size() > longest) {
            longest = root.size();
            mount = i;
        }
    }
    DriveComboBox1->setCurrentIndex(mount);

    // The way down from the root, each folder indented under its parent, the opened one last; then its
    // subfolders one step further in. Hidden folders are left out, as the scan leaves them out.
    DirectoryListBox1->clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList way;
    for (QDir up(m_folder);;) {
        way.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& path : way) {
        const QString name = QDir(path).isRoot() ? QDir::toNativeSeparators(path) : QDir(path).dirName();
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + name, DirectoryListBox1);
        item->setData(kPathRole, path);
        ++depth;
    }
    DirectoryListBox1->setCurrentRow(DirectoryListBox1->count() - 1);
    QListWidgetItem* opened = DirectoryListBox1->currentItem();
    const QStringList subfolders =
        QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        auto* item = new QListWidgetItem(closed, QString(depth * 2, QLatin1Char(' ')) + name, DirectoryListBox1);
        item->setData(kPathRole, QDir(m_folder).filePath(name));
    }
    DirectoryListBox1->scrollToItem(opened, QAbstractItemView::PositionAtTop);
}

void TForm2::DirectoryListBox1DblClick(QListWidgetItem* item) {
    if (item)
        setCurrentFolder(item->data(kPathRole).toString());
}

void TForm2::Image1Click() {
    emit accepted();
    hide();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Image1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::mousePressEvent(QMouseEvent* event) {
    // A click on the picker's background closes it, as a click anywhere outside does.
    QWidget::mousePressEvent(event);
    hide();
}

void TForm2::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        hide();
    QWidget::changeEvent(event);
}

} // namespace quillary
