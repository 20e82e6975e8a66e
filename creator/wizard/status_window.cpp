#include "creator/wizard/status_window.h"

#include "creator/core/book_choices.h"
#include "creator/wizard/compile_session.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace quillary {

namespace {

// The compiler starts this long after the window has been shown and drawn.
constexpr int kStartDelayMs = 500;

} // namespace

StatusWindow::StatusWindow(CompileSession& session)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_session(session) {
    setUpForm(this, QStringLiteral("StatusWindow"), tr("Compilation status"), QSize(385, 252), kFormBackground);

    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName(QStringLiteral("statusLines"));
    m_lines->setGeometry(12, 12, 361, 150);
    m_lines->setReadOnly(true);
    m_lines->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap inside the window, so a failure's reason (a long path and the system's words) reads
    // without scrolling sideways; a path without spaces breaks anywhere.
    m_lines->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_lines->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->setAccessibleName(tr("Compilation status"));
    m_lines->setTabChangesFocus(true);

    auto* caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("progressCaption"));
    caption->setGeometry(12, 172, 170, 20);
    caption->setPixmap(creatorPicture(QStringLiteral("caption_progress.svg"), caption->size()));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("compileProgress"));
    m_progress->setGeometry(186, 174, 187, 16);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    // PLEASE WAIT and DONE share the place below the bar.
    const QRect waitPlace(122, 204, 140, 36);
    m_pleaseWait = new QLabel(this);
    m_pleaseWait->setObjectName(QStringLiteral("pleaseWait"));
    m_pleaseWait->setGeometry(waitPlace);
    m_pleaseWait->setPixmap(creatorPicture(QStringLiteral("please_wait.svg"), waitPlace.size()));
    const QRect donePlace(142, 204, 100, 36);
    const QPixmap done = creatorPicture(QStringLiteral("done.svg"), donePlace.size());
    m_done =
        new PictureButton(QStringLiteral("doneButton"), QStringLiteral("doneButtonPressed"), done, pressedPicture(done),
                          donePlace, this, PictureButton::PressRule::AllButRight, tr("DONE"));
    m_done->hide();
    connect(m_done, &PictureButton::clicked, this, &StatusWindow::doneClicked);
    // Stop stands beside PLEASE WAIT while a compile runs. It never has the focus first: an Enter meant
    // for DONE must not stop the next compile.
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setGeometry(293, 208, 80, 28);
    m_stop->setAutoDefault(false);
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &StatusWindow::stopClicked);

    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("startTimer"));
    m_startTimer->setInterval(kStartDelayMs);
    connect(m_startTimer, &QTimer::timeout, this, [this] {
        m_startTimer->stop();
        m_session.start();
    });

    connect(&m_session, &CompileSession::lineReported, m_lines, &QPlainTextEdit::appendPlainText);
    connect(&m_session, &CompileSession::stepReported, this, [this] {
        ++m_stepsDone;
        showProgress();
    });
    connect(&m_session, &CompileSession::bytesReported, this, [this](qint64 done, qint64 total) {
        m_bytesDone = done;
        m_bytesTotal = total;
        showProgress();
    });
    connect(&m_session, &CompileSession::compileFinished, this, &StatusWindow::showEnd);

    centreOnDesktop(this);
}

StatusWindow::~StatusWindow() = default;

void StatusWindow::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        beginRequestedCompile();
    QWidget::showEvent(event);
}

void StatusWindow::beginRequestedCompile() {
    // Shown without a request pending (brought back by the window system, say), nothing changes.
    if (!m_session.takeRequest())
        return;
    m_done->hide();
    m_pleaseWait->show();
    m_stop->setEnabled(true);
    m_stop->show();
    m_lines->clear();
    m_stepsDone = 0;
    m_bytesDone = m_bytesTotal = 0;
    m_progress->setValue(0);
    m_progress->setMaximum(static_cast<int>(m_session.model().job.chosenFiles.size()));
    emit holdingPage(true);
    for (const QString& line : {tr("Quillary may lock for a while..."), QString(), tr("Compilation status:")})
        m_lines->appendPlainText(line);
    for (const QString& warning : productWarnings(m_session.model().job.settings))
        m_lines->appendPlainText(warning);
    m_startTimer->start();
}

void StatusWindow::showProgress() {
    const int files = m_progress->maximum();
    const qint64 value = m_bytesTotal > 0 ? files * m_bytesDone / m_bytesTotal : m_stepsDone;
    m_progress->setValue(static_cast<int>(std::min<qint64>(value, files)));
}

void StatusWindow::stopClicked() {
    m_stop->setEnabled(false);
    m_session.stop();
}

void StatusWindow::showEnd(CompileOutcome outcome) {
    m_pleaseWait->hide();
    m_stop->hide();
    m_done->show();
    // Enter or Space closes the window at once; Tab reaches the lines.
    m_done->setFocus(Qt::OtherFocusReason);
    m_lines->setEnabled(true);
    emit compileFinished(outcome);
}

void StatusWindow::doneClicked() {
    hide();
    emit holdingPage(false);
}

void StatusWindow::closeEvent(QCloseEvent* event) {
    // Only DONE takes the window away: the page stays disabled until the author has seen the result.
    event->ignore();
}

} // namespace quillary
