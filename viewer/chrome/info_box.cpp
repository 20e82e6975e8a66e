/*
 * Shows a small fixed-size window with the book's author, home page and e-mail, laid out in pixels
 * by the constructor and filled from the options at each showing. Clicks on the labels arrive as
 * signals and open an address outside or put the box away. A click on the bare area, certain keys,
 * the close request and the loss of activation all end in closeBox(), which hides the box and
 * gives the main window back.
 */
#include "viewer/chrome/info_box.h"

#include "viewer/browser/outside_opener.h"
#include "viewer/widgets/clickable_picture.h"

#include "container/options_record.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

#ifndef QUILLARY_MAKER_SITE
// A build may define its own address; it must be a string literal, because makerSite() hands it to
// QStringLiteral.
#define QUILLARY_MAKER_SITE "https://quillary.example/"
#endif

namespace quillary::viewer {

using quillary::container::OptionField;

namespace {

// `place` is in the parent's pixels. The parent owns the label, so a caller that needs no signal
// from it can drop the pointer.
ClickLabel* picture(QWidget* parent, const char* name, const char* resource, QRect place) {
    auto* label = new ClickLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    showViewerPicture(label, resource, place.size());
    return label;
}

ClickLabel* line(QWidget* parent, const char* name, int top, const QColor& colour) {
    auto* label = new ClickLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(109, top, 188, 13);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPixelSize(11);
    label->setFont(bold);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // A fixed-size line: a longer text is cut at the label's edge.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Accepting the press keeps it from going on to InfoBox::mousePressEvent(), which would close the
// box before the release could count as a click.
void ClickLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the label before letting go cancels the click. The label is used again after
    // the signal, so a slot must not delete it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

QString InfoBox::makerSite() {
    return QStringLiteral(QUILLARY_MAKER_SITE);
}

// The box has no parent, so the main window does not own or delete it. The hints ask for a title
// bar without the usual buttons.
InfoBox::InfoBox(const quillary::container::OptionsRecord& options, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_options(options), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("infoBox"));
    setWindowTitle(QStringLiteral("eBook Info"));
    setFixedSize(301, 249);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(236, 232, 217));
    setPalette(background);

    picture(this, "bookPicture", "info_book.svg", QRect(113, 11, 74, 43));
    picture(this, "headingPicture", "info_heading.svg", QRect(91, 54, 120, 22));
    picture(this, "authorPicture", "info_author.svg", QRect(45, 82, 56, 63));

    m_authorLine = line(this, "authorLine", 87, QColor(96, 96, 96));
    m_homePageLine = line(this, "homePageLine", 108, QColor(0, 0, 204));
    m_homePageLine->setCursor(Qt::PointingHandCursor);
    m_emailLine = line(this, "emailLine", 130, QColor(96, 96, 96));
    m_emailLine->setCursor(Qt::ArrowCursor);

    m_makerBanner = picture(this, "makerBanner", "info_maker.svg", QRect(54, 149, 198, 96));
    m_makerBanner->setCursor(Qt::WhatsThisCursor);
    m_makerBanner->setToolTip(makerSite());

    connect(m_authorLine, &ClickLabel::clicked, this, &InfoBox::authorClicked);
    connect(m_homePageLine, &ClickLabel::clicked, this, &InfoBox::homePageClicked);
    connect(m_makerBanner, &ClickLabel::clicked, this, &InfoBox::makerBannerClicked);
}

void InfoBox::showInfoBox() {
    m_authorLine->setText(QString::fromStdString(m_options.get(OptionField::AuthorName)));
    m_homePageLine->setText(QString::fromStdString(m_options.get(OptionField::HomePage)));
    m_emailLine->setText(QString::fromStdString(m_options.get(OptionField::AuthorEmail)));
    const QRect over = m_mainWindow && m_mainWindow->isVisible()
                           ? m_mainWindow->frameGeometry()
                           : QGuiApplication::primaryScreen()->availableGeometry();
    // The box's own area is centred, not its frame: the frame is unknown before the first show, so
    // centring it would place the first showing apart from every later one.
    QRect place(QPoint(), size());
    // With the main window's frame at (100, 100) and 800 by 600 in size, the centre is (499, 399)
    // and the 301 by 249 box lands at (349, 275).
    place.moveCenter(over.center());
    setGeometry(place);
    show();
    raise();
    activateWindow();
}

void InfoBox::authorClicked() {
    hide();
    if (m_mainWindow)
        m_mainWindow->show();
}

// text() gives the whole address even where the label cuts it off, and fromUserInput() adds a
// scheme when the author left it out.
void InfoBox::homePageClicked() {
    // The result is ignored: a blank or odd address simply opens nothing.
    openOutside(QUrl::fromUserInput(m_homePageLine->text().trimmed()));
}

void InfoBox::makerBannerClicked() {
    openOutside(QUrl(makerSite()));
}

// Repeating this changes nothing further, so it does not matter if one dismissal reaches it by two
// routes.
void InfoBox::closeBox() {
    hide();
    if (m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->setEnabled(true);
    }
}

// Presses on the labels stop there, so only those on the bare background arrive here.
void InfoBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        closeBox();
    QWidget::mousePressEvent(event);
}

void InfoBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        closeBox();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void InfoBox::closeEvent(QCloseEvent* event) {
    // Closing only hides the box; it is made once and shown again later.
    event->ignore();
    closeBox();
}

void InfoBox::changeEvent(QEvent* event) {
    // Activation changes are reported for gaining as well as losing it, and hiding the box can
    // cause one too; only a loss while the box is showing closes it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        closeBox();
    QWidget::changeEvent(event);
}

} // namespace quillary::viewer
