#pragma once
// The keys every reader knows from a web browser, mapped to what the eBook's window does with them.
#include <Qt>

namespace quillary::viewer {

enum class ReaderAction {
    None,
    Back,
    Forward,
    Refresh,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Print,
    Find,         // opens the find bar
    FindNext,     // F3, Enter in the find bar
    FindPrevious, // Shift+F3, Shift+Enter in the find bar
    Search,       // the whole book's search panel
    Close,        // Escape: a bar or panel of ours first, then the book's own Escape rule
};

// The action of a key press; None for every key the page handles itself (Home, End, arrows, typing).
ReaderAction readerActionForKey(int key, Qt::KeyboardModifiers modifiers);
// The action of a mouse button (the side buttons most mice have for back and forward).
ReaderAction readerActionForButton(Qt::MouseButton button);

// The zoom factor one step in or out from `current`, along the steps browsers use (25 % to 500 %).
double nextZoomFactor(double current, int direction);

} // namespace quillary::viewer
