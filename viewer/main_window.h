#pragma once
// TForm1: the eBook's main window, a fixed browser frame with its own picture toolbar.
#include "browser_control.h"
#include "media_panel.h"
#include "picture_button.h"
#include "restriction_store.h"
#include "server/content_server.h"
#include "server_pump.h"

#include "container/book_index.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;

namespace bookview {

class TForm2;
class TForm5;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Runs the start-up sequence over the loaded `book`: hooks, window geometry on the primary screen,
    // caption, logo place, print switch, server start and the blank first page. When no port can be
    // had, says so in a message box and startFailed() is true; the caller then ends.
    TForm1(quillary::container::BookIndex book, RestrictionStore restrictions, QWidget* parent = nullptr);
    // Runs the last clean-up (FormDestroy).
    ~TForm1() override;

    // The info box and splash window, made after this window; both must outlive it or be detached.
    void attach(TForm2* infoBox, TForm5* splash);
    // What ending the application means; by default leaving the event loop.
    void setEndApplication(std::function<void()> end) { m_endApplication = std::move(end); }

    bool startFailed() const { return m_startFailed; }
    const quillary::container::BookIndex& book() const { return m_book; }
    quillary::server::ContentServer& server() { return *m_server; }
    // The server's address of a book path ("http://127.0.0.1:PORT/...").
    QString serverAddress(const QString& bookPath) const;
    const RestrictionStore& restrictions() const { return m_restrictions; }
    bool forwardPending() const { return m_forwardPending; }
    bool firstNavigationPending() const { return m_firstNavigation; }

    // The toolbar's actions and the window's handlers, named as the reader's documentation names them.
    void home1Click();
    void back1Click();
    void forward1Click();
    void stop1MouseUp();
    void refresh1Click();
    void print1Click();
    void about1Click();
    void quit1Click();
    void ButtonUPTimer();

    void WebBeforeNavigate2(const QString& url, bool* cancel);
    void WebNavigateError();
    void WebNewWindow2(bool* cancel);
    void WebProgressChange(int progress, int progressMax);
    void WebDocumentComplete();
    void WebDownloadRefused(const QString& fileName);
    void WebPrintFailed(const QString& reason);

    // A stop signal (SIGTERM, SIGINT, SIGHUP) arrived: the window closes with its usual clean-up and
    // the application ends.
    void StopSignalReceived();

    void AppActivate();
    void AppDeactivate();
    void FormActivate();
    void FormKeyDown(int key);

    // The window's controls.
    PictureButton* home1 = nullptr;
    PictureButton* back1 = nullptr;
    PictureButton* forward1 = nullptr;
    PictureButton* stop1 = nullptr;
    PictureButton* refresh1 = nullptr;
    PictureButton* print1 = nullptr;
    PictureButton* about1 = nullptr;
    PictureButton* quit1 = nullptr;
    QLabel* TheLogo = nullptr;
    QFrame* Panel5 = nullptr;
    BrowserControl* Web = nullptr;
    bookview::MediaPanel* MediaPanel = nullptr;
    QProgressBar* BrowseProgress = nullptr;
    QTimer ButtonUP;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // AppMessage and the key preview
    void showEvent(QShowEvent* event) override;                 // FormShow
    void paintEvent(QPaintEvent* event) override;               // FormPaint
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;     // FormActivate
    void closeEvent(QCloseEvent* event) override; // FormClose

private:
    void FormShow();
    void FormClose();
    void FormDestroy();
    bool webIsActiveControl() const;
    void setNavigationButtons(bool enabled);
    void enableButtonUP();
    void placeLogo();
    void openServer();
    void deleteTempMediaFile();
    // Reads a book file named by an option text; empty when it is not in the book or cannot be read.
    QByteArray readBookFile(const QString& name) const;
    QString option(quillary::container::OptionField field) const;

    quillary::container::BookIndex m_book;
    std::unique_ptr<quillary::server::ContentServer> m_server; // after m_book: it reads the book until it is gone
    std::unique_ptr<ServerPump> m_serverPump;
    RestrictionStore m_restrictions;
    TForm2* m_infoBox = nullptr;
    TForm5* m_splash = nullptr;
    std::function<void()> m_endApplication;

    QString m_allowPrint;
    QString m_quitWithEsc;
    bool m_firstShow = false;
    bool m_firstNavigation = false;
    bool m_forwardPending = false;
    // The PDF address Forward was last kept from; the next Forward there goes through.
    QString m_forwardRefusedPdf;
    bool m_startFailed = false;
    const QEvent* m_lastKey = nullptr; // compared, never followed
    QPointer<QWidget> m_lastKeyTarget;
};

} // namespace bookview
