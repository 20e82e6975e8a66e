#pragma once
// The book's own pictures (icon, logo, splash) decoded by the Windows Imaging Component, which reads
// JPEG, PNG, GIF, BMP and ICO without a library of ours.
#include <windows.h>

#include <cstdint>
#include <span>

namespace quillary::windowshead {

// A decoded picture: a 32-bit top-down bitmap with premultiplied alpha, owned by the value.
class Picture {
public:
    Picture() = default;
    ~Picture();
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Decodes `bytes`; an empty picture when they are no picture the system can read. COM must be
    // initialised on the calling thread.
    static Picture decode(std::span<const std::uint8_t> bytes);

    bool isNull() const { return m_bitmap == nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Draws the picture scaled to fit `box` (keeping its shape), centred in it.
    void drawFitted(HDC dc, const RECT& box) const;
    // An icon made from the picture (the caller destroys it), or nullptr.
    HICON makeIcon() const;

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace quillary::windowshead
