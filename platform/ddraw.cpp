/*
 * Keeps a display device and its surfaces in plain memory and hands changed rectangles of the
 * primary surface to a video backend. DirectDrawCreate takes the backend from the factory, or a
 * headless one; the device then wants a cooperative level before a display mode or a primary.
 * Pixels enter a surface through Lock, MarkDirty and Unlock, or through WriteRect and WriteRects,
 * which can leave out what is unchanged. Changes of mode or window size mark the primary lost
 * until Restore. Device and surfaces hold plain pointers to each other and unhook themselves when
 * destroyed, so either may go first.
 */
#include "platform/ddraw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/smallvector.h"

namespace {

// Keeps the size sums small: at 32 bits a row takes at most 65536 bytes before padding, well
// within a LONG.
constexpr DWORD kMaxSurfaceSide = 16384;

// A local static is built on first use, so a factory can be set even while other statics are being
// initialised. It stays empty until then.
platform::VideoBackendFactory& Factory() {
    static platform::VideoBackendFactory factory;
    return factory;
}

} // namespace

DDPIXELFORMAT MakePixelFormat565() {
    return {DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F};
}

DDPIXELFORMAT MakePixelFormat555() {
    // The top bit belongs to no channel. The red mask differs from those of the other two formats,
    // and Restore relies on that to tell them apart.
    return {DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F};
}

DDPIXELFORMAT MakePixelFormat888() {
    return {DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF};
}

namespace {

// Whether the rows of source (from the rectangle's top-left pixel) and the rectangle's rows of
// pixels share bytes; 16 bits a pixel.
bool Overlap(const void* source, LONG sourcePitch, const void* pixels, LONG pitch, const RECT& r) {
    // Addresses are compared as integers, since ordering pointers into unrelated arrays is
    // unspecified. The source already points at the rectangle's first pixel; pixels is the start
    // of the surface and must be moved there.
    const auto s = reinterpret_cast<uintptr_t>(source);
    const auto d = reinterpret_cast<uintptr_t>(pixels) + uintptr_t(r.top) * uintptr_t(pitch) +
                   uintptr_t(r.left) * 2;
    const auto bytes = uintptr_t(r.right - r.left) * 2;
    const auto rows = uintptr_t(r.bottom - r.top);
    // Compares the whole spans from first to last byte, so two rectangles side by side in one
    // picture count as overlapping too. The rectangle must not be empty, or rows - 1 would wrap
    // round.
    return s < d + (rows - 1) * uintptr_t(pitch) + bytes &&
           d < s + (rows - 1) * uintptr_t(sourcePitch) + bytes;
}

// The rectangle's rows from source into pixels; where they overlap, as if through a copy
// aside (rows from the bottom up when the target lies further on).
void CopyRect(const void* source, LONG sourcePitch, void* pixels, LONG pitch, const RECT& r) {
    const auto* s = static_cast<const BYTE*>(source);
    BYTE* d = static_cast<BYTE*>(pixels) + ptrdiff_t(r.top) * pitch + ptrdiff_t(r.left) * 2;
    const size_t bytes = size_t(r.right - r.left) * 2;
    const LONG rows = r.bottom - r.top;
    if (!Overlap(source, sourcePitch, pixels, pitch, r)) {
        for (LONG y = 0; y < rows; ++y)
            std::memcpy(d + ptrdiff_t(y) * pitch, s + ptrdiff_t(y) * sourcePitch, bytes);
    } else if (reinterpret_cast<uintptr_t>(d) > reinterpret_cast<uintptr_t>(s)) {
        // With the target one row further down, writing row 0 first would destroy source row 1
        // before it was read; from the bottom up each row is read in time. memmove covers an
        // overlap within a row.
        for (LONG y = rows - 1; y >= 0; --y)
            std::memmove(d + ptrdiff_t(y) * pitch, s + ptrdiff_t(y) * sourcePitch, bytes);
    } else {
        for (LONG y = 0; y < rows; ++y)
            std::memmove(d + ptrdiff_t(y) * pitch, s + ptrdiff_t(y) * sourcePitch, bytes);
    }
}

// Pixel (r.left, r.top) of a 16-bit picture whose rows are pitch bytes apart.
const BYTE* At(const void* picture, LONG pitch, const RECT& r) {
    // Turns the start of a picture into the first-pixel pointer that Overlap, CopyRect and
    // TrimUnchanged take as their source.
    return static_cast<const BYTE*>(picture) + ptrdiff_t(r.top) * pitch + ptrdiff_t(r.left) * 2;
}

// Leaves out the rows at the top and the bottom of r, then the columns at its left and right, that
// pixels (the surface, pitch bytes a row) hold as source has them (from r's top-left pixel,
// sourcePitch bytes a row), moving source with r's top-left corner; false, with r as it was, when
// no row differs.
bool TrimUnchanged(CRect& r, const void*& source, LONG sourcePitch, const BYTE* pixels,
                       LONG pitch) {
    const auto* from = static_cast<const BYTE*>(source);
    const size_t bytes = size_t(r.Width()) * 2;
    // Holds from and r by reference, so neither may move before the last call of it.
    auto same = [&](LONG y) {
        return std::memcmp(from + ptrdiff_t(y - r.top) * sourcePitch,
                           pixels + ptrdiff_t(y) * pitch + ptrdiff_t(r.left) * 2, bytes) == 0;
    };
    LONG top = r.top;
    while (top < r.bottom && same(top))
        ++top;
    if (top == r.bottom)
        return false;
    LONG bottom = r.bottom;
    // Needs no lower limit: row top is known to differ, so the loop ends there at the latest.
    while (same(bottom - 1))
        --bottom;
    from += ptrdiff_t(top - r.top) * sourcePitch;
    // Then the columns at the left and the right that no row left changes. A row that holds
    // nothing new moves neither; the others are read four pixels at a time up to the first
    // difference.
    auto pixel = [](const BYTE* p, LONG x) {
        // Read through memcpy because a row need not be aligned for the wider type.
        std::uint16_t v;
        std::memcpy(&v, p + ptrdiff_t(x) * 2, 2);
        return v;
    };
    auto four = [](const BYTE* p, LONG x) {
        std::uint64_t v;
        std::memcpy(&v, p + ptrdiff_t(x) * 2, 8);
        return v;
    };
    const LONG width = r.Width();
    // Start crossed over, so that the first row read sets both. Width 10 with differences at
    // columns 3 and 6 gives left = 3 and right = 7 (one past the last); later rows are then read
    // only outside columns 3 to 6.
    LONG left = width, right = 0;
    for (LONG y = top; y < bottom; ++y) {
        const BYTE* s = from + ptrdiff_t(y - top) * sourcePitch;
        const BYTE* d = pixels + ptrdiff_t(y) * pitch + ptrdiff_t(r.left) * 2;
        // The first and last rows are known to differ from the trimming above, so comparing them
        // whole again would be wasted.
        if (y != top && y != bottom - 1 && std::memcmp(s, d, bytes) == 0)
            continue;
        LONG x = 0;
        // A block of four is read only if it ends by left; the single steps below find the exact
        // column in a differing block or finish the last few pixels.
        while (x + 4 <= left && four(s, x) == four(d, x))
            x += 4;
        while (x < left && pixel(s, x) == pixel(d, x))
            ++x;
        left = std::min(left, x);
        x = width;
        while (x - 4 >= right && four(s, x - 4) == four(d, x - 4))
            x -= 4;
        while (x > right && pixel(s, x - 1) == pixel(d, x - 1))
            --x;
        right = std::max(right, x);
    }
    source = from + ptrdiff_t(left) * 2;
    r.top = top;
    r.bottom = bottom;
    // Taken from the old left edge, so it must come before r.left moves: with r.left = 100, left =
    // 3 and right = 7 the result is 103 to 107.
    r.right = r.left + right;
    r.left += left;
    return true;
}

} // namespace

// The source points at the rectangle's first pixel, while pixels is the start of the surface. The
// copy comes first so that Show reads the new pixels.
void CVideoBackend::CopyAndShow(const void* source, LONG sourcePitch, void* pixels, LONG pitch,
                                const RECT& changed) {
    CopyRect(source, sourcePitch, pixels, pitch, changed);
    Show(pixels, pitch, changed);
}

void CVideoBackend::ShowRects(const void* pixels, LONG pitch, const RECT* rects, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Show(pixels, pitch, rects[i]);
}

// Unlike CopyAndShow, takes the start of a whole source picture and finds each rectangle in it at
// its own position. All copies are done before anything is shown.
void CVideoBackend::CopyAndShowRects(const void* source, LONG sourcePitch, void* pixels,
                                     LONG pitch, const RECT* rects, size_t count) {
    for (size_t i = 0; i < count; ++i)
        CopyRect(At(source, sourcePitch, rects[i]), sourcePitch, pixels, pitch, rects[i]);
    ShowRects(pixels, pitch, rects, count);
}

// Offers those of three fixed sizes that the backend has at 16 bits, the one depth SetDisplayMode
// accepts.
std::vector<DisplayMode> CVideoBackend::Modes() const {
    std::vector<DisplayMode> modes;
    const DWORD sizes[3][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes)
        if (HasMode(size[0], size[1], 16))
            modes.push_back({size[0], size[1], ModeFormat()});
    return modes;
}

// Surfaces

CDisplaySurface::CDisplaySurface(CDisplayDevice* device, DWORD caps, DWORD width, DWORD height,
                                 const DDPIXELFORMAT& format, LONG pitch, bool fullScreen)
    : m_device(device), m_caps(caps), m_width(width), m_height(height), m_format(format),
      m_pitch(pitch), m_fullScreen(fullScreen),
      m_pixels(static_cast<size_t>(pitch) * height, BYTE{0}) {}

// The pointer is null once the device has gone, and there is no list left to leave.
CDisplaySurface::~CDisplaySurface() {
    if (m_device)
        m_device->Forget(this);
}

// Gives out the pixels' address and starts a new round of dirty marks. One lock at a time, even
// for separate rectangles; a failure leaves desc and the surface as they were.
HRESULT CDisplaySurface::Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD) {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    if (m_lost)
        return DDERR_SURFACELOST;
    if (m_device->m_lockFault != DD_OK)
        return m_device->m_lockFault;
    if (m_locked)
        return DDERR_SURFACEBUSY;
    size_t offset = 0;
    if (rect) {
        const CRect r(*rect);
        if (r.IsRectEmpty() || r.left < 0 || r.top < 0 || r.right > LONG(m_width) ||
            r.bottom > LONG(m_height))
            return DDERR_INVALIDRECT;
        // Only the address moves; the size reported stays that of the whole surface. With 16 bits
        // and a pitch of 1280, a rectangle at (10, 2) starts at byte 2 * 1280 + 10 * 2 = 2580.
        offset = size_t(r.top) * size_t(m_pitch) + size_t(r.left) * (m_format.dwRGBBitCount / 8);
    }
    // Filled whole at once: callers copy it straight away, and a copy of what was just
    // written field by field waits for every field.
    DDSURFACEDESC d;
    d.dwFlags =
        DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
    d.dwHeight = m_height;
    d.dwWidth = m_width;
    d.lPitch = m_pitch;
    d.lpSurface = m_pixels.data() + offset;
    d.dwCaps = m_caps;
    d.ddpfPixelFormat = m_format;
    *desc = d;
    m_locked = true;
    // Marks made before the lock are dropped here, so MarkDirty has to be called between Lock and
    // Unlock.
    m_anyDirty = false;
    m_dirty.SetRectEmpty();
    return DD_OK;
}

HRESULT CDisplaySurface::Unlock(void*) {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    if (!m_locked)
        return DDERR_NOTLOCKED;
    m_locked = false;
    // Without a mark everything counts as changed, so a caller that marks nothing still gets its
    // pixels shown. Marks may reach beyond the surface and are cut to it here. Other surfaces, and
    // a lost primary, are just unlocked.
    if (IsPrimary() && !m_lost) {
        const CRect whole(0, 0, LONG(m_width), LONG(m_height));
        CRect changed = whole;
        if (m_anyDirty)
            changed.IntersectRect(m_dirty, whole);
        if (!changed.IsRectEmpty()) {
            m_device->m_backend->Show(m_pixels.data(), m_pitch, changed);
            // Several partial shows do not add up: only one that covers every pixel clears the
            // flag.
            if (changed == whole)
                m_screenBehind = false;
        }
    }
    return DD_OK;
}

// The common gate of WriteRect and WriteRects: the tests of Lock, and 16 bits besides, as the
// copying helpers count two bytes a pixel.
HRESULT CDisplaySurface::CanWrite(const void* source) const {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    if (!source)
        return DDERR_INVALIDPARAMS;
    if (m_format.dwRGBBitCount != 16)
        return DDERR_UNSUPPORTED;
    if (m_lost)
        return DDERR_SURFACELOST;
    if (m_device->m_lockFault != DD_OK)
        return m_device->m_lockFault;
    if (m_locked)
        return DDERR_SURFACEBUSY;
    return DD_OK;
}

// A rectangle partly outside is refused, not clipped. Refusing empty ones also gives Overlap and
// TrimUnchanged the rows and columns they count on.
bool CDisplaySurface::Inside(const CRect& r) const {
    return !r.IsRectEmpty() && r.left >= 0 && r.top >= 0 && r.right <= LONG(m_width) &&
           r.bottom <= LONG(m_height);
}

// Copies one rectangle, with source at its first pixel, and shows it if this is the primary.
// Leaving out unchanged edges rests on the screen showing what the surface holds, so it is not
// done while m_screenBehind is set: equal pixels may still need showing then.
HRESULT CDisplaySurface::WriteRect(const RECT& rect, const void* source, LONG sourcePitch,
                                   bool onlyChanges) {
    if (const HRESULT hr = CanWrite(source); hr != DD_OK)
        return hr;
    // A copy, because trimming shrinks it and moves source along with it.
    CRect r(rect);
    if (!Inside(r))
        return DDERR_INVALIDRECT;
    // The rows and columns that hold nothing new at the edges are left out.
    if (onlyChanges && IsPrimary() && !m_screenBehind &&
        !Overlap(source, sourcePitch, m_pixels.data(), m_pitch, r) &&
        !TrimUnchanged(r, source, sourcePitch, m_pixels.data(), m_pitch))
        return DD_OK;
    const bool whole = r == CRect(0, 0, LONG(m_width), LONG(m_height));
    // Memory that lies apart goes to the backend as one copy-and-show step. An overlapping source
    // needs CopyRect's careful row order first.
    if (IsPrimary() && !Overlap(source, sourcePitch, m_pixels.data(), m_pitch, r)) {
        m_device->m_backend->CopyAndShow(source, sourcePitch, m_pixels.data(), m_pitch, r);
        if (whole)
            m_screenBehind = false;
        return DD_OK;
    }
    CopyRect(source, sourcePitch, m_pixels.data(), m_pitch, r);
    if (IsPrimary()) {
        m_device->m_backend->Show(m_pixels.data(), m_pitch, r);
        if (whole)
            m_screenBehind = false;
    }
    return DD_OK;
}

// Here source is the start of a picture laid out like the surface, and each rectangle names the
// same place in both.
HRESULT CDisplaySurface::WriteRects(const RECT* rects, size_t count, const void* source,
                                    LONG sourcePitch, bool onlyChanges) {
    if (const HRESULT hr = CanWrite(source); hr != DD_OK)
        return hr;
    if (!rects && count > 0)
        return DDERR_INVALIDPARAMS;
    // All are checked before a pixel moves, so one bad rectangle leaves the surface untouched.
    for (size_t i = 0; i < count; ++i)
        if (!Inside(rects[i]))
            return DDERR_INVALIDRECT;
    const CRect all(0, 0, LONG(m_width), LONG(m_height));
    platform::SmallVector<RECT, 8> shown;
    shown.reserve(count);
    bool whole = false, overlap = false;
    // Nothing is copied in this loop, so each rectangle is compared with the surface as it was
    // before the call.
    for (size_t i = 0; i < count; ++i) {
        CRect r(rects[i]);
        const void* from = At(source, sourcePitch, r);
        const bool apart = !Overlap(from, sourcePitch, m_pixels.data(), m_pitch, r);
        // The rows and columns that hold nothing new at the edges are left out.
        if (onlyChanges && IsPrimary() && !m_screenBehind && apart &&
            !TrimUnchanged(r, from, sourcePitch, m_pixels.data(), m_pitch))
            continue;
        // One rectangle has to cover the surface by itself; two halves do not count.
        whole = whole || r == all;
        overlap = overlap || !apart;
        shown.push_back(r);
    }
    if (shown.empty())
        return DD_OK;
    // A single overlapping rectangle sends the whole batch down the slower way, copies first and
    // then one call to show them.
    if (IsPrimary() && !overlap) {
        m_device->m_backend->CopyAndShowRects(source, sourcePitch, m_pixels.data(), m_pitch,
                                              shown.data(), shown.size());
    } else {
        for (const RECT& r : shown)
            CopyRect(At(source, sourcePitch, r), sourcePitch, m_pixels.data(), m_pitch, r);
        if (IsPrimary())
            m_device->m_backend->ShowRects(m_pixels.data(), m_pitch, shown.data(), shown.size());
    }
    if (IsPrimary() && whole)
        m_screenBehind = false;
    return DD_OK;
}

// Keeps one bounding box, not a list: marks of 10 x 10 in the top-left and bottom-right corners of
// 640 x 480 make the whole surface dirty. Empty marks are ignored and do not count as a mark.
void CDisplaySurface::MarkDirty(const RECT& rect) {
    if (CRect(rect).IsRectEmpty())
        return;
    if (m_anyDirty)
        m_dirty.UnionRect(m_dirty, rect);
    else
        m_dirty = rect;
    m_anyDirty = true;
}

HRESULT CDisplaySurface::IsLost() const {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    return m_lost ? DDERR_SURFACELOST : DD_OK;
}

// Makes a lost surface usable again but not its contents: the pixels come back zeroed and have to
// be drawn anew. A surface that is not lost keeps them.
HRESULT CDisplaySurface::Restore() {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    if (!m_lost)
        return DD_OK;
    // Each failure uses up one of the count: at 2, two restores of lost surfaces fail and the
    // third goes on.
    if (m_device->m_failRestores > 0) {
        --m_device->m_failRestores;
        return DDERR_WRONGMODE;
    }
    if (IsPrimary()) {
        // A primary comes back only in the mode it was made for.
        const CDisplayDevice& d = *m_device;
        const DWORD w = d.m_modeSet ? d.m_modeWidth : d.m_windowWidth;
        const DWORD h = d.m_modeSet ? d.m_modeHeight : d.m_windowHeight;
        // A primary made in a 640 x 480 mode therefore stays lost after RestoreDisplayMode, until
        // that mode is set again. The red mask stands for the whole format.
        if (d.m_exclusive != m_fullScreen || d.m_modeSet != m_inMode || w != m_width ||
            h != m_height || d.CurrentFormat().dwRBitMask != m_format.dwRBitMask)
            return DDERR_WRONGMODE;
        // On failure the surface stays lost with its pixels untouched, so Restore can be tried
        // again.
        if (!m_device->m_backend->OpenScreen(m_width, m_height, m_format, m_fullScreen))
            return DDERR_GENERIC;
        // The new screen need not match the zeroed pixels, so unchanged edges are not left out
        // until the whole surface has been shown.
        m_screenBehind = true;
    }
    std::fill(m_pixels.begin(), m_pixels.end(), BYTE{0});
    m_lost = false;
    return DD_OK;
}

HRESULT CDisplaySurface::GetPixelFormat(DDPIXELFORMAT* format) const {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    if (!format)
        return DDERR_INVALIDPARAMS;
    *format = m_format;
    return DD_OK;
}

// Answers for lost and locked surfaces too. The address is null and its flag left out, as only
// Lock gives it.
HRESULT CDisplaySurface::GetSurfaceDesc(DDSURFACEDESC* desc) const {
    if (!m_device)
        return DDERR_INVALIDOBJECT;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    desc->dwSize = sizeof(DDSURFACEDESC);
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwHeight = m_height;
    desc->dwWidth = m_width;
    desc->lPitch = m_pitch;
    desc->lpSurface = nullptr;
    desc->dwCaps = m_caps;
    desc->ddpfPixelFormat = m_format;
    return DD_OK;
}

// Device

CDisplayDevice::CDisplayDevice(std::unique_ptr<CVideoBackend> backend, DWORD windowWidth,
                               DWORD windowHeight)
    : m_backend(std::move(backend)), m_windowWidth(windowWidth), m_windowHeight(windowHeight) {}

// The surfaces belong to their callers and may live on; with a null device their methods return
// DDERR_INVALIDOBJECT and their destructor skips Forget.
CDisplayDevice::~CDisplayDevice() {
    for (CDisplaySurface* s : m_surfaces)
        s->m_device = nullptr;
}

void CDisplayDevice::Forget(CDisplaySurface* surface) {
    m_surfaces.erase(std::remove(m_surfaces.begin(), m_surfaces.end(), surface), m_surfaces.end());
}

// A desktop format of 32 bits gives surfaces that can be locked but that WriteRect and WriteRects
// refuse.
DDPIXELFORMAT CDisplayDevice::CurrentFormat() const {
    return m_modeSet ? m_backend->ModeFormat() : m_backend->DesktopFormat();
}

void CDisplayDevice::LosePrimary() {
    for (CDisplaySurface* s : m_surfaces)
        if (s->IsPrimary())
            s->m_lost = true;
}

// Repeating the present size must not lose the primary. While a mode is set the size is only
// remembered, for when the mode ends.
void CDisplayDevice::SetWindowSize(DWORD width, DWORD height) {
    if (width == m_windowWidth && height == m_windowHeight)
        return;
    m_windowWidth = width;
    m_windowHeight = height;
    if (!m_modeSet)
        LosePrimary();
}

// Without the flag, surfaces created with DDSCAPS_SYSTEMMEMORY are spared.
void CDisplayDevice::LoseSurfaces(bool systemMemoryToo) {
    for (CDisplaySurface* s : m_surfaces)
        if (systemMemoryToo || !(s->m_caps & DDSCAPS_SYSTEMMEMORY))
            s->m_lost = true;
}

// Takes just these two exact values; anything else leaves the level as it was. The primary is not
// lost here, but a later Restore fails if the level no longer fits it.
HRESULT CDisplayDevice::SetCooperativeLevel(void*, DWORD flags) {
    if (flags == DDSCL_NORMAL)
        m_exclusive = false;
    else if (flags == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))
        m_exclusive = true;
    else
        return DDERR_INVALIDPARAMS;
    m_levelSet = true;
    return DD_OK;
}

HRESULT CDisplayDevice::SetDisplayMode(DWORD width, DWORD height, DWORD bits) {
    if (!m_levelSet)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (!m_exclusive)
        return DDERR_NOEXCLUSIVEMODE;
    if (bits != 16 || !m_backend->HasMode(width, height, bits))
        return DDERR_INVALIDMODE;
    // Setting the present mode again must not lose the primary.
    if (m_modeSet && m_modeWidth == width && m_modeHeight == height)
        return DD_OK;
    m_modeSet = true;
    m_modeWidth = width;
    m_modeHeight = height;
    // The backend's screen is not opened here; that waits until the primary is restored or created
    // anew.
    LosePrimary();
    return DD_OK;
}

// Succeeds without a mode too, and then loses nothing.
HRESULT CDisplayDevice::RestoreDisplayMode() {
    if (m_modeSet) {
        m_modeSet = false;
        m_modeWidth = m_modeHeight = 0;
        LosePrimary();
    }
    return DD_OK;
}

// The caller owns the new surface; the device only lists it. Size, format and pitch are fixed at
// creation, so an off-screen surface keeps its old format when the mode changes.
HRESULT CDisplayDevice::CreateSurface(const DDSURFACEDESC& desc,
                                      std::unique_ptr<CDisplaySurface>* surface) {
    if (!surface)
        return DDERR_INVALIDPARAMS;
    // Destroys the surface held there before the search below, so a caller can replace its primary
    // through the same pointer.
    surface->reset();
    if (!(desc.dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    const DDPIXELFORMAT format = CurrentFormat();
    const DWORD bytes = format.dwRGBBitCount / 8;
    if (desc.dwCaps & DDSCAPS_PRIMARYSURFACE) {
        if (!m_levelSet)
            return DDERR_NOCOOPERATIVELEVELSET;
        // A lost primary still counts, so it has to be destroyed before another is made.
        for (const CDisplaySurface* s : m_surfaces)
            if (s->IsPrimary())
                return DDERR_PRIMARYSURFACEALREADYEXISTS;
        // A primary takes the size of the mode or window; a size in desc is ignored.
        const DWORD w = m_modeSet ? m_modeWidth : m_windowWidth;
        const DWORD h = m_modeSet ? m_modeHeight : m_windowHeight;
        if (w == 0 || h == 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide)
            return DDERR_INVALIDPARAMS;
        if (!m_backend->OpenScreen(w, h, format, m_exclusive))
            return DDERR_GENERIC;
        // Rows can be longer than their pixels: 640 pixels of 16 bits take 1280 bytes plus the
        // backend's padding, so callers must step by lPitch.
        surface->reset(new CDisplaySurface(this, desc.dwCaps, w, h, format,
                                           LONG(w * bytes) + m_backend->PitchPadding(),
                                           m_exclusive));
        (*surface)->m_inMode = m_modeSet;
    } else if (desc.dwCaps & DDSCAPS_OFFSCREENPLAIN) {
        if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        if (desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > kMaxSurfaceSide ||
            desc.dwHeight > kMaxSurfaceSide)
            return DDERR_INVALIDPARAMS;
        surface->reset(new CDisplaySurface(this, desc.dwCaps, desc.dwWidth, desc.dwHeight, format,
                                           LONG(desc.dwWidth * bytes) + m_backend->PitchPadding(),
                                           false));
    } else {
        return DDERR_INVALIDCAPS;
    }
    m_surfaces.push_back(surface->get());
    return DD_OK;
}

HRESULT DirectDrawCreate(DWORD windowWidth, DWORD windowHeight,
                         std::unique_ptr<CDisplayDevice>* device) {
    if (!device)
        return DDERR_INVALIDPARAMS;
    // Emptied first, so a factory that returns no backend leaves the caller with a null device.
    device->reset();
    std::unique_ptr<CVideoBackend> backend =
        Factory() ? Factory()() : std::make_unique<platform::CHeadlessVideo>();
    if (!backend)
        return DDERR_GENERIC;
    *device = std::make_unique<CDisplayDevice>(std::move(backend), windowWidth, windowHeight);
    return DD_OK;
}

// Headless backend

namespace platform {

// Swapping returns the former factory, so a caller can put it back later. An empty one brings back
// the headless default. Devices that exist keep their backend.
VideoBackendFactory SetVideoBackendFactory(VideoBackendFactory factory) {
    std::swap(factory, Factory());
    return factory;
}

// The options are copied into the factory, and each device created afterwards gets a backend of
// its own.
void UseHeadlessVideo(HeadlessVideoOptions options) {
    SetVideoBackendFactory([options] { return std::make_unique<CHeadlessVideo>(options); });
}

DDPIXELFORMAT CHeadlessVideo::DesktopFormat() const {
    if (m_options.desktopBits == 32)
        return MakePixelFormat888();
    return ModeFormat();
}

DDPIXELFORMAT CHeadlessVideo::ModeFormat() const {
    return m_options.format555 ? MakePixelFormat555() : MakePixelFormat565();
}

bool CHeadlessVideo::HasMode(DWORD width, DWORD height, DWORD bits) const {
    if (m_options.onlyDesktop || bits != 16)
        return false;
    return (width == 640 && height == 480) || (width == 800 && height == 600) ||
           (width == 1024 && height == 768);
}

bool CHeadlessVideo::OpenScreen(DWORD width, DWORD height, const DDPIXELFORMAT&, bool fullScreen) {
    // A refused opening changes neither the count nor the size kept.
    if (m_options.failOpen)
        return false;
    ++m_openCount;
    m_width = width;
    m_height = height;
    m_fullScreen = fullScreen;
    return true;
}

// Goes through ShowRects so that the counting is done in one place.
void CHeadlessVideo::Show(const void* pixels, LONG pitch, const RECT& changed) {
    ShowRects(pixels, pitch, &changed, 1);
}

void CHeadlessVideo::ShowRects(const void*, LONG, const RECT* rects, size_t count) {
    // Counts calls, not rectangles.
    ++m_showCount;
    m_lastShownRects.assign(rects, rects + count);
    // Starting from the first rectangle makes the unions below give the box around them all; with
    // none it ends up empty.
    m_lastShown = count > 0 ? CRect(rects[0]) : CRect();
    for (const CRect& r : m_lastShownRects) {
        if (r.IsRectEmpty())
            continue;
        // Adds up areas, so pixels in two rectangles count twice.
        m_shownPixels += LONGLONG(r.Width()) * r.Height();
        m_lastShown.UnionRect(m_lastShown, r);
    }
}

} // namespace platform
