#pragma once
// The eBook's info box, who made the book and where to reach them.
#include <QLabel>
#include <QWidget>

namespace quillary::container {
class OptionsRecord;
}

namespace quillary::viewer {

class ClickLabel;

class InfoBox : public QWidget {
    Q_OBJECT
public:
    // `options` (the book's settings) and `mainWindow` must outlive the box.
    InfoBox(const quillary::container::OptionsRecord& options, QWidget* mainWindow);

    // Fills the three lines from the book's settings, centres the box over the main window and shows it.
    void showInfoBox();

    // Every way of closing the box: hides it and leaves the main window shown and usable.
    void closeBox();

    // The address the maker's banner opens.
    static QString makerSite();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void authorClicked();
    void homePageClicked();
    void makerBannerClicked();

    ClickLabel* m_authorLine = nullptr;
    ClickLabel* m_homePageLine = nullptr;
    ClickLabel* m_emailLine = nullptr;
    ClickLabel* m_makerBanner = nullptr;
    const quillary::container::OptionsRecord& m_options;
    QWidget* m_mainWindow;
};

// A label that reports a left click.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    // Presses stay with the label, so that they never count as a click on the box's background.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace quillary::viewer
