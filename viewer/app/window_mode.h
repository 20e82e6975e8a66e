#pragma once
#include "viewer/chrome/dialogs.h"
#include "viewer/chrome/restriction_store.h"

#include "container/book_index.h"

#include <memory>

namespace quillary::viewer {

class MainWindow;
class InfoBox;
class SplashWindow;

// The eBook's three windows, made in their order: the main window (which loads nothing itself: it is
// given the book), the info box and the splash window. Destroyed in the reverse order.
class ViewerWindows {
public:
    ViewerWindows(quillary::container::BookIndex book, RestrictionStore restrictions,
                  Dialogs dialogs = Dialogs::standard());
    ~ViewerWindows();

    MainWindow& main() { return *m_main; }
    InfoBox& infoBox() { return *m_infoBox; }
    SplashWindow& splash() { return *m_splash; }

private:
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<InfoBox> m_infoBox;
    std::unique_ptr<SplashWindow> m_splash;
};

// Opens the eBook's window over the book behind the running program and runs until it ends. Returns
// the process exit code; a file that cannot be read or a port that cannot be had ends with 1.
int runWindow(int argc, char** argv);

} // namespace quillary::viewer
