#include "creator/wizard/form_basics.h"

#include "creator/wizard/picture_button.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>

namespace quillary {

void setUpForm(QWidget* form, const QString& objectName, const QString& caption, QSize clientSize,
               const QColor& background) {
    form->setObjectName(objectName);
    form->setWindowTitle(caption);
    form->setFixedSize(clientSize);
    form->setAutoFillBackground(true);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, background);
    form->setPalette(palette);
}

void centreOnDesktop(QWidget* form) {
    if (const QScreen* screen = form->screen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}

void centreOver(QWidget* form, const QWidget* over) {
    form->move(over->frameGeometry().center() - form->rect().center());
}

void installKeyPreview(QWidget* form, QObject* filter) {
    form->installEventFilter(filter);
    for (QWidget* child : form->findChildren<QWidget*>())
        child->installEventFilter(filter);
}

QUrl makerSiteUrl() {
    QString site = QStringLiteral(QUILLARY_MAKER_SITE);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site);
}

QUrl whatsNewUrl() {
    return QUrl(makerSiteUrl().toString() + QStringLiteral("/whatsnew"));
}

QUrl helpPageUrl() {
    return helpPageUrl(QCoreApplication::applicationDirPath());
}

QUrl helpPageUrl(const QString& programFolder) {
    const QDir folder(programFolder);
    const QString beside = folder.filePath(QStringLiteral("quillaryhelp.html"));
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral(QUILLARY_INSTALLED_HELP_DIR "/quillaryhelp.html")));
    return QUrl::fromLocalFile(!QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside);
}

LinkPicture::LinkPicture(const QString& objectName, const QString& pictureName, const QRect& geometry, QUrl url,
                         QWidget* parent)
    : QLabel(parent), m_url(std::move(url)) {
    setObjectName(objectName);
    setGeometry(geometry);
    setPixmap(creatorPicture(pictureName, geometry.size()));
}

void LinkPicture::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void LinkPicture::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openInShell(m_url);
}

void openInShell(const QUrl& url) {
    (void)QDesktopServices::openUrl(url);
}

} // namespace quillary
