#include "viewer/chrome/window_geometry.h"

#include <algorithm>
#include <optional>

namespace quillary::viewer {

namespace {

// Pixels taken off the height at the end, so that the window clears a task bar at the desktop's edge.
constexpr int kHeightAllowance = 28;
constexpr int kMinHeight = 160;
constexpr int kMinWidth = 700;

std::optional<int> number(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> position(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("d"))
        return std::nullopt;
    return number(text);
}

std::optional<int> size(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(" "))
        return std::nullopt;
    return number(text);
}

} // namespace

WindowGeometry computeWindowGeometry(const WindowSettings& settings, QSize desktop) {
    const int dw = desktop.width();
    const int dh = desktop.height();
    int left = 0;
    int top = 0;
    // The design-time size of the window, kept when the book gives no usable size.
    int width = 761;
    int height = 531;

    const auto topValue = position(settings.top);
    const auto leftValue = position(settings.left);
    const auto heightValue = size(settings.height);
    const auto widthValue = size(settings.width);

    if (topValue)
        top = *topValue;
    if (leftValue)
        left = *leftValue;
    if (heightValue && *heightValue < dh)
        height = std::max(*heightValue, kMinHeight);
    if (widthValue && *widthValue < dw)
        width = std::max(*widthValue, kMinWidth);

    const bool fullWidth = !widthValue || *widthValue >= dw;
    const bool fullHeight = !heightValue || *heightValue >= dh;
    if (fullWidth || fullHeight) {
        width = dw;
        height = dh;
        left = 0;
        top = 0;
    }

    const bool centre = (!topValue || !leftValue) && width < dw && height < dh;
    height -= kHeightAllowance;

    WindowGeometry result;
    if (centre) {
        // Centred as the window is first shown, with its final height.
        left = (dw - width) / 2;
        top = (dh - height) / 2;
        result.centred = true;
    }
    result.rect = QRect(left, top, width, height);
    return result;
}

} // namespace quillary::viewer
