#pragma once
// The compilation status window, which stands over the build settings page while a book is made.
#include "creator/core/ebook_compiler.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quillary {

class CompileSession;
class PictureButton;

class StatusWindow : public QWidget {
    Q_OBJECT
public:
    // Starts the compiles `session` asks for and shows their reports; `session` must outlive the window.
    explicit StatusWindow(CompileSession& session);
    ~StatusWindow() override;

signals:
    // The window holds the build settings page (true: from the show that starts a compile) and lets it
    // go (false: DONE). The page takes no input while it is held.
    void holdingPage(bool held);
    // After a compile has ended and DONE is shown.
    void compileFinished(quillary::CompileOutcome outcome);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // DONE: hides the window and lets the page below go; the lines stay until the next compile.
    void doneClicked();

    // Stop: the compile ends within a piece of a file, writing nothing; DONE follows as after any end.
    void stopClicked();

    void beginRequestedCompile();
    void showEnd(CompileOutcome outcome);
    // The bar moves with the bytes stored, so a large film moves it too; a book of empty files moves it
    // by files. Its maximum stays the number of chosen files.
    void showProgress();

    CompileSession& m_session;
    QPlainTextEdit* m_lines = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_pleaseWait = nullptr;
    PictureButton* m_done = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer* m_startTimer = nullptr;
    int m_stepsDone = 0;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
};

} // namespace quillary
