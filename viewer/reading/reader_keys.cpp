/*
 * Turns key presses, mouse buttons and zoom steps into answers without keeping any state, so the
 * caller carries out the action. Keys are sorted by the modifiers held first: Alt alone, then none
 * or Shift, then Ctrl with or without Shift. A combination that fits no group gives None.
 */
#include "viewer/reading/reader_keys.h"

#include <array>
#include <cmath>

namespace quillary::viewer {

namespace {

// Must stay in ascending order: nextZoomFactor() takes the first fitting step from either end, and
// the two ends are its limits.
constexpr std::array kZoomSteps = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                   1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

} // namespace

ReaderAction readerActionForKey(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad flag says where a key sits, not what it means: Ctrl with the keypad's + zooms too.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = held & Qt::ControlModifier;
    const bool shift = held & Qt::ShiftModifier;
    // Compared for equality, so Alt with a further modifier, such as Ctrl+Alt+Left, does not go
    // back.
    if (held == Qt::AltModifier) {
        if (key == Qt::Key_Left)
            return ReaderAction::Back;
        if (key == Qt::Key_Right)
            return ReaderAction::Forward;
        return ReaderAction::None;
    }
    if (held == Qt::NoModifier || held == Qt::ShiftModifier) {
        switch (key) {
        case Qt::Key_Back:
            return ReaderAction::Back;
        case Qt::Key_Forward:
            return ReaderAction::Forward;
        case Qt::Key_F5:
        case Qt::Key_Refresh:
            // Shift is let into this group for F3, so keys that mean something only without it
            // have to turn it down themselves.
            return shift ? ReaderAction::None : ReaderAction::Refresh;
        case Qt::Key_F3:
            return shift ? ReaderAction::FindPrevious : ReaderAction::FindNext;
        case Qt::Key_Escape:
            return shift ? ReaderAction::None : ReaderAction::Close;
        default:
            return ReaderAction::None;
        }
    }
    // On Windows AltGr can arrive as Ctrl with Alt; refusing the pair keeps characters typed that
    // way from setting off a shortcut.
    if (!ctrl || (held & (Qt::AltModifier | Qt::MetaModifier)))
        return ReaderAction::None;
    switch (key) {
    // "+" is Shift with "=" on most layouts; "=" alone is what browsers take as well.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return ReaderAction::ZoomIn;
    // Underscore is Shift with "-" on many layouts, so zooming out works with Shift held, as
    // zooming in does.
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return ReaderAction::ZoomOut;
    case Qt::Key_0:
        return shift ? ReaderAction::None : ReaderAction::ZoomReset;
    case Qt::Key_P:
        return shift ? ReaderAction::None : ReaderAction::Print;
    case Qt::Key_R:
        return shift ? ReaderAction::None : ReaderAction::Refresh;
    case Qt::Key_F:
        return shift ? ReaderAction::Search : ReaderAction::Find;
    case Qt::Key_G:
        return shift ? ReaderAction::FindPrevious : ReaderAction::FindNext;
    default:
        return ReaderAction::None;
    }
}

ReaderAction readerActionForButton(Qt::MouseButton button) {
    if (button == Qt::BackButton)
        return ReaderAction::Back;
    if (button == Qt::ForwardButton)
        return ReaderAction::Forward;
    return ReaderAction::None;
}

// The current factor need not be a step: from 1.2 one step in gives 1.25 and one step out 1.1. The
// margin of 0.005 absorbs rounding; without it, a 1.1 that comes back as 1.10000002 would step out
// to 1.1 again and seem stuck. At 5.0 a step in stays at 5.0. Any direction not above zero steps
// out.
double nextZoomFactor(double current, int direction) {
    if (direction > 0) {
        for (double step : kZoomSteps)
            if (step > current + 0.005)
                return step;
        return kZoomSteps.back();
    }
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < current - 0.005)
            return *it;
    return kZoomSteps.front();
}

} // namespace quillary::viewer
