#include "creator/wizard/status_window.h"

#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace quillary {

namespace {

// The compiler starts this long after the window has been shown and drawn.
constexpr int kStartDelayMs = 500;

} // namespace

StatusWindow::StatusWindow(WizardModel& model)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_model(model) {
    setUpForm(this, QStringLiteral("StatusWindow"), tr("Compilation status"), QSize(385, 252), kFormBackground);

    CompileMemo1 = new QPlainTextEdit(this);
    CompileMemo1->setObjectName(QStringLiteral("CompileMemo1"));
    CompileMemo1->setGeometry(12, 12, 361, 150);
    CompileMemo1->setReadOnly(true);
    CompileMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap inside the window, so a failure's reason (a long path and the system's words) reads
    // without scrolling sideways; a path without spaces breaks anywhere.
    CompileMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    CompileMemo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    CompileMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CompileMemo1->setAccessibleName(tr("Compilation status"));
    CompileMemo1->setTabChangesFocus(true);

    Image3 = new QLabel(this);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(12, 172, 170, 20);
    Image3->setPixmap(creatorPicture(QStringLiteral("caption_progress.svg"), Image3->size()));
    CompileProgress1 = new QProgressBar(this);
    CompileProgress1->setObjectName(QStringLiteral("CompileProgress1"));
    CompileProgress1->setGeometry(186, 174, 187, 16);
    CompileProgress1->setRange(0, 100);
    CompileProgress1->setValue(0);
    CompileProgress1->setTextVisible(false);

    // PLEASE WAIT and DONE share the place below the bar.
    const QRect buttonPlace(122, 204, 140, 36);
    Image4 = new QLabel(this);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setGeometry(buttonPlace);
    Image4->setPixmap(creatorPicture(QStringLiteral("please_wait.svg"), buttonPlace.size()));
    const QRect donePlace(142, 204, 100, 36);
    const QPixmap done = creatorPicture(QStringLiteral("done.svg"), donePlace.size());
    Image1 = new PictureButton(QStringLiteral("Image1"), QStringLiteral("Image2"), done, pressedPicture(done),
                               donePlace, this, PictureButton::PressRule::AllButRight, tr("DONE"));
    Image1->hide();
    connect(Image1, &PictureButton::clicked, this, &StatusWindow::Image1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kStartDelayMs);
    connect(Timer1, &QTimer::timeout, this, &StatusWindow::Timer1Timer);

    centreOnDesktop(this);
}

StatusWindow::~StatusWindow() = default;

void StatusWindow::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QWidget::showEvent(event);
}

void StatusWindow::FormShow() {
    // Shown without a request pending (brought back by the window system, say), nothing changes.
    if (!m_model.compileRequested)
        return;
    m_model.compileRequested = false;
    Image1->hide();
    Image4->show();
    CompileMemo1->clear();
    CompileProgress1->setValue(0);
    CompileProgress1->setMaximum(static_cast<int>(m_model.job.chosenFiles.size()));
    if (m_page)
        m_page->setEnabled(false);
    for (const QString& line : {tr("Quillary may lock for a while..."), QString(), tr("Compilation status:")})
        CompileMemo1->appendPlainText(line);
    for (const QString& warning : productWarnings(m_model.job.settings))
        CompileMemo1->appendPlainText(warning);
    Timer1->start();
}

void StatusWindow::Timer1Timer() {
    Timer1->stop();
    if (!m_page)
        return;
    // The compiler reads the page's controls now, as they stand when it starts.
    m_page->saveTo(m_model.job);
    if (!m_page->runner().start(m_model.job, *this))
        compileEnded(CompileOutcome::Stopped);
}

void StatusWindow::statusLine(const QString& line) {
    CompileMemo1->appendPlainText(line);
}

void StatusWindow::progressStep() {
    CompileProgress1->setValue(CompileProgress1->value() + 1);
}

void StatusWindow::compileEnded(CompileOutcome outcome) {
    if (m_page && !m_page->runner().isRunning()) {
        // The size editors show what the compiler wrote for a fixed size entry.
        m_model.job.settings = m_page->runner().job().settings;
        m_page->showCompiledSize(m_model.job.settings);
    }
    Image4->hide();
    Image1->show();
    // Enter or Space closes the window at once; Tab reaches the lines.
    Image1->setFocus(Qt::OtherFocusReason);
    CompileMemo1->setEnabled(true);
    emit compileFinished(outcome);
}

void StatusWindow::Image1Click() {
    if (m_page)
        m_page->setEnabled(true);
    hide();
    // The keyboard goes back to the page, to the control it was on.
    if (m_page)
        m_page->activateWindow();
}

void StatusWindow::closeEvent(QCloseEvent* event) {
    // Only DONE takes the window away: the page stays disabled until the author has seen the result.
    event->ignore();
}

} // namespace quillary
