#include "creator/wizard/folder_list.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace quillary {

namespace {

constexpr int kPathRole = Qt::UserRole;

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setIconSize(QSize(16, 16));
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::openItem);
    connect(this, &QListWidget::itemActivated, this, &DirectoryListBox::openItem);
}

void DirectoryListBox::setDirectory(const QString& folder) {
    QString target = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(target).isDir() && target != QDir::rootPath())
        target = QDir::cleanPath(target + QStringLiteral("/.."));
    clear();
    // Letters typed from here on look for a name in the new list.
    m_typing.invalidate();
    // The way down from the root, each step indented one more.
    QStringList steps = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
    QString path = QDir::rootPath();
    auto* root = new QListWidgetItem(open, path, this);
    root->setData(kPathRole, path);
    for (qsizetype depth = 0; depth < steps.size(); ++depth) {
        path = QDir::cleanPath(path + QLatin1Char('/') + steps[depth]);
        auto* item = new QListWidgetItem(open, QString(2 * (depth + 1), QLatin1Char(' ')) + steps[depth], this);
        item->setData(kPathRole, path);
    }
    setCurrentRow(count() - 1);
    QListWidgetItem* opened = currentItem();
    QStringList children = QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    children.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('.')); });
    QCollator collator(QLocale::c());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(children.begin(), children.end(), collator);
    for (const QString& child : children) {
        auto* item = new QListWidgetItem(closed, QString(2 * (steps.size() + 1), QLatin1Char(' ')) + child, this);
        item->setData(kPathRole, QDir::cleanPath(target + QLatin1Char('/') + child));
    }
    scrollToItem(opened, QAbstractItemView::PositionAtTop);
    if (target == m_directory)
        return;
    m_directory = target;
    selectDrive();
    emit directoryChanged(m_directory);
}

void DirectoryListBox::linkDriveBox(QComboBox* drives) {
    m_drives = drives;
    drives->clear();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    if (!roots.contains(QDir::rootPath()))
        roots << QDir::rootPath();
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    drives->addItems(roots);
    connect(drives, &QComboBox::activated, this, [this, drives](int index) { setDirectory(drives->itemText(index)); });
    selectDrive();
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier && !m_directory.isEmpty()) {
        if (event->key() == Qt::Key_Space) {
            openItem(currentItem());
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            setDirectory(QDir::cleanPath(m_directory + QStringLiteral("/..")));
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::keyboardSearch(const QString& search) {
    if (search.isEmpty() || count() == 0)
        return;
    // Letters typed in quick succession spell one name; a pause starts a new one.
    const bool goesOn = m_typing.isValid() && m_typing.elapsed() < QApplication::keyboardInputInterval();
    m_typed = goesOn ? m_typed + search : search;
    m_typing.start();
    // A name that goes on is looked for from the highlighted folder on, a new one from the next.
    const int from = std::max(0, currentRow()) + (goesOn ? 0 : 1);
    for (int i = 0; i < count(); ++i) {
        const int row = (from + i) % count();
        if (item(row)->text().trimmed().startsWith(m_typed, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            return;
        }
    }
}

void DirectoryListBox::openItem(QListWidgetItem* item) {
    if (item)
        setDirectory(item->data(kPathRole).toString());
}

void DirectoryListBox::selectDrive() {
    if (!m_drives || m_directory.isEmpty())
        return;
    // The mount point that holds the folder is the longest root that begins its path.
    int best = -1;
    for (int i = 0; i < m_drives->count(); ++i) {
        const QString root = m_drives->itemText(i);
        const bool holds =
            root == QDir::rootPath() || m_directory == root || m_directory.startsWith(root + QLatin1Char('/'));
        if (holds && (best < 0 || root.size() > m_drives->itemText(best).size()))
            best = i;
    }
    m_drives->setCurrentIndex(best);
}

} // namespace quillary
