/*
 * Builds the window's row of picture buttons from one table and switches them off and on around
 * page trips. The constructor only hands the table's pictures to PicturesAside; makeButtons()
 * creates the widgets and fills the public pointers, which are null until then, so it must run
 * before the other methods. A hold on the navigation buttons ends when the shared timer fires.
 */
#include "viewer/chrome/toolbar.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace quillary::viewer {

namespace {

// The toolbar, left to right; the search button sits in the gap between print and about.
struct ToolbarPlace {
    // A pointer to member lets one loop fill each named field.
    ClickablePicture* Toolbar::*button;
    const char* name;
    const char* picture;
    QSize size;
    int left;
    int restTop;
    const char* hint;
};
constexpr QSize kButton(68, 61);
// Neighbours may overlap by 2 pixels: home spans 2 to 70 and back starts at 68.
constexpr ToolbarPlace kToolbar[] = {
    {&Toolbar::home, "homeButton", "home.svg", kButton, 2, 0, "Home"},
    {&Toolbar::back, "backButton", "back.svg", kButton, 68, 0, "Back"},
    {&Toolbar::forward, "forwardButton", "forward.svg", kButton, 134, 0, "Forward"},
    {&Toolbar::stop, "stopButton", "stop.svg", kButton, 200, 0, "Stop"},
    {&Toolbar::refresh, "refreshButton", "refresh.svg", kButton, 266, 0, "Refresh"},
    {&Toolbar::print, "printButton", "print.svg", kButton, 332, 0, "Print"},
    {&Toolbar::search,
     "searchButton",
     "search.svg",
     {64, 61},
     400,
     0,
     "Search this eBook, and its contents (Ctrl+Shift+F)"},
    {&Toolbar::about, "aboutButton", "about.svg", kButton, 464, 0, "About this eBook"},
    {&Toolbar::quit, "quitButton", "quit.svg", {66, 60}, 530, 1, "Quit"},
};

} // namespace

Toolbar::Toolbar(QWidget* window) : QObject(window), m_window(window) {
    PicturesAside::Picture pictures[std::size(kToolbar)];
    for (std::size_t i = 0; i < std::size(kToolbar); ++i)
        pictures[i] = {kToolbar[i].picture, kToolbar[i].size};
    m_pictures = std::make_unique<PicturesAside>(pictures);
}

Toolbar::~Toolbar() = default;

void Toolbar::makeButtons() {
    for (const ToolbarPlace& place : kToolbar) {
        auto* button = new ClickablePicture(place.picture, place.size, place.restTop, m_window, m_pictures.get());
        button->setObjectName(QLatin1String(place.name));
        button->move(place.left, place.restTop);
        // Toolbar has no Q_OBJECT, so its tr() would use QObject's context; the one holding these
        // texts is named outright.
        button->setToolTip(QCoreApplication::translate("quillary::viewer::MainWindow", place.hint));
        this->*place.button = button;
    }
    setNavigationButtons(false);
    stop->setEnabled(false);

    logo = new QLabel(m_window);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setGeometry(698, 0, 64, 60);
    logo->setScaledContents(true);
    logo->setPixmap(viewerPicture("logo.svg", QSize(64, 60)));
    logo->setCursor(Qt::ArrowCursor);
    search->raise();

    buttonTimer = new QTimer(m_window);
    buttonTimer->setObjectName(QStringLiteral("buttonTimer"));
    buttonTimer->setInterval(900);
    buttonTimer->start();
    connect(buttonTimer, &QTimer::timeout, this, &Toolbar::buttonTimerFired);
}

void Toolbar::setNavigationButtons(bool enabled) {
    refresh->setEnabled(enabled);
    home->setEnabled(enabled);
    back->setEnabled(enabled);
    forward->setEnabled(enabled);
}

void Toolbar::holdNavigationButtons() {
    setNavigationButtons(false);
    // A running timer keeps its remaining time: with 300 ms left, the buttons return after 300 ms,
    // not a full interval.
    startButtonTimer();
}

void Toolbar::startButtonTimer() {
    // Enabling a timer that already runs leaves it running; QTimer::start() would restart it.
    if (!buttonTimer->isActive())
        buttonTimer->start();
}

void Toolbar::disallowPrinting() {
    print->setEnabled(false);
    print->setToolTip(QCoreApplication::translate("quillary::viewer::MainWindow", "Printing disabled"));
}

void Toolbar::placeLogo() {
    // In a window 800 wide, the 64-pixel logo goes to 800 - 64 - 5 = 731. logoPlaced() repeats
    // this sum, so the two must change together.
    logo->move(m_window->width() - logo->width() - 5, 0);
}

bool Toolbar::logoPlaced() const {
    return logo->pos() == QPoint(m_window->width() - logo->width() - 5, 0);
}

void Toolbar::buttonTimerFired() {
    setNavigationButtons(true);
    stop->setEnabled(true);
    // The timer is not single-shot; left running, it would keep enabling the buttons and cut later
    // holds short.
    buttonTimer->stop();
    buttonTimer->setInterval(1000);
}

} // namespace quillary::viewer
