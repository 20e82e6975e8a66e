#pragma once
// The find bar: finds a text in the page the window shows, like a web browser's Ctrl+F.
#include <QFrame>
#include <QPointer>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEnginePage;
class QWebEngineFindTextResult;

namespace quillary::viewer {

class FindBar : public QFrame {
    Q_OBJECT
public:
    // Finds in `page`'s current page; the page is not owned and may go away first.
    explicit FindBar(QWebEnginePage* page, QWidget* parent = nullptr);

    // Shows the bar with its text selected and takes the keyboard; finds the text again when it has one.
    void open();
    // Hides the bar and clears the marks in the page.
    void close();
    // The next or the previous match of the bar's text; opens the bar first when it is hidden.
    void findNext();
    void findPrevious();

    QString text() const;
    void setText(const QString& text);
    // What the count shows: "3 of 12", "No matches", or nothing.
    QString countText() const;
    int matchCount() const { return m_matches; }
    int activeMatch() const { return m_active; }

signals:
    // A find has been answered by the page.
    void found(int matches, int active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // Enter and Shift+Enter in the text field
    void showEvent(QShowEvent* event) override;

private:
    void find(bool backward);
    void showResult(const QWebEngineFindTextResult& result);

    QPointer<QWebEnginePage> m_page;
    QLineEdit* m_edit = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    int m_matches = 0;
    int m_active = 0;
};

} // namespace quillary::viewer
