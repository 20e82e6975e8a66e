#include "creator/wizard/form_basics.h"

#include "creator/wizard/picture_button.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

namespace quillary {

namespace {

// Remembers which control of its form had the focus last, and gives it back when the form is enabled.
class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QWidget* form) : QObject(form), m_form(form) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now && now->window() == m_form)
                m_last = now;
        });
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_form && event->type() == QEvent::EnabledChange && m_form->isEnabled() && m_last &&
            m_last->isEnabled() && m_last->isVisible())
            m_last->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QWidget* m_form;
    QPointer<QWidget> m_last;
};

} // namespace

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

void chainTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* next : controls) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

void restoreFocusOnEnable(QWidget* form) {
    new FocusKeeper(form);
}

void limitOpenList(QComboBox* box) {
    box->setMaxVisibleItems(kOpenListRows);
    // A list, not a menu: the one popup kind that keeps to the row limit in every style.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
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
