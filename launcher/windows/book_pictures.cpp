#include "book_pictures.h"

#include <wincodec.h>

#include <algorithm>
#include <utility>

namespace quillary::windowshead {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T> struct Com {
    T* p = nullptr;
    ~Com() {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

} // namespace

Picture::~Picture() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

Picture::Picture(Picture&& other) noexcept
    : m_bitmap(std::exchange(other.m_bitmap, nullptr)), m_width(other.m_width), m_height(other.m_height) {}

Picture& Picture::operator=(Picture&& other) noexcept {
    std::swap(m_bitmap, other.m_bitmap);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    return *this;
}

Picture Picture::decode(std::span<const std::uint8_t> bytes) {
    Picture picture;
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 8192 || height > 8192)
        return picture;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height); // top-down, as WIC hands the rows over
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return picture;
    if (FAILED(converter->CopyPixels(nullptr, width * 4, width * 4 * height, static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return picture;
    }
    picture.m_bitmap = bitmap;
    picture.m_width = static_cast<int>(width);
    picture.m_height = static_cast<int>(height);
    return picture;
}

void Picture::drawFitted(HDC dc, const RECT& box) const {
    if (!m_bitmap)
        return;
    const int boxWidth = box.right - box.left;
    const int boxHeight = box.bottom - box.top;
    // Scaled down to fit, never up: a small logo stays sharp.
    int width = m_width;
    int height = m_height;
    if (width > boxWidth || height > boxHeight) {
        if (static_cast<long long>(width) * boxHeight > static_cast<long long>(height) * boxWidth) {
            height = static_cast<int>(static_cast<long long>(height) * boxWidth / width);
            width = boxWidth;
        } else {
            width = static_cast<int>(static_cast<long long>(width) * boxHeight / height);
            height = boxHeight;
        }
    }
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, m_bitmap);
    SetStretchBltMode(dc, HALFTONE);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, box.left + (boxWidth - width) / 2, box.top + (boxHeight - height) / 2, std::max(width, 1),
               std::max(height, 1), source, 0, 0, m_width, m_height, blend);
    SelectObject(source, old);
    DeleteDC(source);
}

HICON Picture::makeIcon() const {
    if (!m_bitmap)
        return nullptr;
    HBITMAP mask = CreateBitmap(m_width, m_height, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, m_bitmap};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    return icon;
}

} // namespace quillary::windowshead
