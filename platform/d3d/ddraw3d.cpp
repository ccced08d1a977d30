// Display devices, their enumeration, surfaces, palettes and clippers.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster.h"

namespace platform::d3d {
namespace {

// Upper bound for the width and height CreateSurface accepts. At 32 bits a full-size surface takes
// 16384 * 4 * 16384 = 2^30 bytes, so the byte counts worked out there still fit a DWORD.
constexpr DWORD kMaxSide = 16384;

// The one shared list behind SetDisplayDevices and DisplayDevices. As a function-local static it
// is filled with the defaults on first use, so it does not depend on the order in which globals
// are initialised.
std::vector<DisplayDeviceRecord>& Devices() {
    static std::vector<DisplayDeviceRecord> devices = DefaultDisplayDevices();
    return devices;
}

// A planned failure for one kind of call: the first skip calls pass, the next times calls return
// code, and later ones pass again.
struct Fault {
    HRESULT code = DD_OK;
    int times = 0;
    int skip = 0;
};

std::map<Call, Fault>& Faults() {
    static std::map<Call, Fault> faults;
    return faults;
}

} // namespace

// QueryDevice checks a surface's depth against dwDeviceRenderBitDepth, so with this description it
// accepts 16- and 32-bit targets and refuses 8- and 24-bit ones.
D3DDEVICEDESC SoftwareDeviceDesc() {
    D3DDEVICEDESC d{};
    d.dwSize = sizeof(D3DDEVICEDESC);
    d.dwFlags = D3DDD_COLORMODEL;
    d.dcmColorModel = D3DCOLOR_RGB;
    d.dtcTransformCaps.dwSize = sizeof(D3DTRANSFORMCAPS);
    d.bClipping = TRUE;
    d.dlcLightingCaps.dwSize = sizeof(D3DLIGHTINGCAPS);
    d.dpcLineCaps.dwSize = sizeof(D3DPRIMCAPS);
    d.dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
    d.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE;
    d.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_16;
    d.dwMaxVertexCount = 2048;
    d.dwMinTextureWidth = d.dwMinTextureHeight = 1;
    d.dwMaxTextureWidth = d.dwMaxTextureHeight = 1024;
    return d;
}

std::vector<DDPIXELFORMAT> SoftwareTextureFormats() {
    std::vector<DDPIXELFORMAT> formats;
    DDPIXELFORMAT f;
    // The two indexed entries set no colour masks, because their pixels are palette indices.
    f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED4;
    f.dwRGBBitCount = 4;
    formats.push_back(f);
    f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    f.dwRGBBitCount = 8;
    formats.push_back(f);
    formats.push_back(MakePixelFormat565());
    formats.push_back(MakePixelFormat555());
    // Four bits for each of the colours and alpha. The assignment replaces the whole of f, so
    // nothing is left over from the indexed formats above.
    f = {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    formats.push_back(f);
    // Five bits per colour, with the top bit as alpha.
    f = {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
    formats.push_back(f);
    return formats;
}

std::vector<DisplayDeviceRecord> DefaultDisplayDevices() {
    DisplayDeviceRecord display;
    display.description = "Display";
    display.name = "display";
    Direct3DDeviceRecord software;
    software.guid = {0x54415256, 0x4C33, 0x4431, {0x53, 0x6F, 0x66, 0x74, 0x77, 0x61, 0x72, 0x65}};
    software.description = "Software emulation";
    software.name = "Software";
    software.emulation = SoftwareDeviceDesc();
    // Nothing but the size is filled in for hardware. QueryDevice turns to the emulation
    // description when hardware.dcmColorModel is zero.
    software.hardware.dwSize = sizeof(D3DDEVICEDESC);
    software.textureFormats = SoftwareTextureFormats();
    display.devices.push_back(software);
    return {display};
}

// An empty list brings the defaults back instead of leaving no device. The old records are
// destroyed, so references and pointers taken from DisplayDevices() before this call must not be
// used after it.
void SetDisplayDevices(std::vector<DisplayDeviceRecord> devices) {
    Devices() = devices.empty() ? DefaultDisplayDevices() : std::move(devices);
}

const std::vector<DisplayDeviceRecord>& DisplayDevices() {
    return Devices();
}

// Replaces any earlier plan for the same call, including its remaining counts. With times 2 and
// skip 1, the first call passes, the second and third fail, and the fourth passes.
void FailCall(Call call, HRESULT code, int times, int skip) {
    Faults()[call] = {code, times, skip};
}

void ClearFaults() {
    Faults().clear();
}

// Asking has a side effect: it uses up one skip or one failure of the plan, so it must be asked
// once per real call. The code pointer may be null.
bool CallFails(Call call, HRESULT* code) {
    auto it = Faults().find(call);
    // A used-up plan stays in the map with times at zero and is treated like no plan. Testing
    // times first means skip is not counted down for a plan that can no longer fail anything.
    if (it == Faults().end() || it->second.times <= 0)
        return false;
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    --it->second.times;
    if (code)
        *code = it->second.code;
    return true;
}

// Turns a bit count into its DDBD_ flag. An unknown count gives 0, which matches no capability
// mask, so the test in QueryDevice refuses it.
DWORD DepthFlag(DWORD bits) {
    switch (bits) {
    case 1:
        return DDBD_1;
    case 2:
        return DDBD_2;
    case 4:
        return DDBD_4;
    case 8:
        return DDBD_8;
    case 16:
        return DDBD_16;
    case 24:
        return DDBD_24;
    case 32:
        return DDBD_32;
    default:
        return 0;
    }
}

// Position of the lowest set bit, found by shifting right until a one arrives: 0x07E0 gives 5.
int MaskShift(DWORD mask) {
    // Without this test the loop below would never end, as a zero mask has no set bit to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Counts the ones left after the mask is shifted down: 0x07E0 becomes 0x3F, which gives 6. A zero
// mask gives 0.
int MaskBits(DWORD mask) {
    mask >>= MaskShift(mask);
    int bits = 0;
    while (mask) {
        bits += int(mask & 1u);
        mask >>= 1;
    }
    return bits;
}

} // namespace platform::d3d

using platform::d3d::Call;
using platform::d3d::CallFails;

// Returns the planned error from the function it stands in, so it fits only functions returning
// HRESULT. The do/while makes it a single statement that takes a semicolon. Where it stands
// matters: a return placed before it does not use up a planned failure.
#define D3D_FAULT(call)                                                                            \
    do {                                                                                           \
        HRESULT fault_ = DD_OK;                                                                    \
        if (CallFails(call, &fault_))                                                              \
            return fault_;                                                                         \
    } while (0)

// A callback returning false ends the walk early, and the result is still DD_OK.
HRESULT DirectDrawEnumerate(const DDENUMCALLBACK& callback) {
    D3D_FAULT(Call::DirectDrawEnumerate);
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // A copy: a callback may change nothing of the list it walks.
    const std::vector<platform::d3d::DisplayDeviceRecord> devices = platform::d3d::DisplayDevices();
    // A device without a GUID is reported with a null pointer, the same value that selects it in
    // DirectDrawCreate.
    for (const auto& d : devices)
        if (!callback(d.hasGuid ? &d.guid : nullptr, d.description.c_str(), d.name.c_str()))
            break;
    return DD_OK;
}

// A null guid picks the first record that has no GUID; otherwise the first record whose GUID is
// equal is taken. If none fits, the result is DDERR_INVALIDPARAMS.
HRESULT DirectDrawCreate(const GUID* guid, DWORD windowWidth, DWORD windowHeight,
                         std::shared_ptr<CDirectDraw>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    // Cleared before anything can fail, so the caller never keeps an old object beside an error
    // code. The other creating methods here follow the same order.
    out->reset();
    D3D_FAULT(Call::DirectDrawCreate);
    // Points into the shared list, so the list must not be replaced before the object below has
    // been built from the record.
    const platform::d3d::DisplayDeviceRecord* record = nullptr;
    for (const auto& d : platform::d3d::DisplayDevices())
        if (guid ? d.hasGuid && d.guid == *guid : !d.hasGuid) {
            record = &d;
            break;
        }
    if (!record)
        return DDERR_INVALIDPARAMS;
    std::unique_ptr<CDisplayDevice> device;
    // This is the overload that makes the CDisplayDevice for the window size, not a recursive
    // call.
    const HRESULT hr = DirectDrawCreate(windowWidth, windowHeight, &device);
    if (hr != DD_OK)
        return hr;
    *out = std::make_shared<CDirectDraw>(*record, std::move(device));
    return DD_OK;
}

// Palettes and clippers

CDDPalette::CDDPalette(DWORD caps, const PALETTEENTRY* entries) : m_caps(caps) {
    // Entries passed without DDPCAPS_INITIALIZE are ignored.
    if (entries && (caps & DDPCAPS_INITIALIZE)) {
        // The caller's array must hold this many entries: 16 for a 4-bit palette, 256 otherwise.
        const size_t n = (caps & DDPCAPS_4BIT) ? 16 : 256;
        std::copy(entries, entries + n, m_entries.begin());
    }
}

HRESULT CDDPalette::GetCaps(DWORD* caps) const {
    if (!caps)
        return DDERR_INVALIDPARAMS;
    *caps = m_caps;
    return DD_OK;
}

HRESULT CDDPalette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) const {
    // Comparing count with 256 - start avoids the overflow that start + count could have, and
    // testing start first keeps the subtraction from wrapping. From start 250, a count of 6 passes
    // and 7 is refused.
    if (!entries || start > 256 || count > 256 - start)
        return DDERR_INVALIDPARAMS;
    std::copy(m_entries.begin() + start, m_entries.begin() + start + count, entries);
    return DD_OK;
}

HRESULT CDDPalette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
    if (!entries || start > 256 || count > 256 - start)
        return DDERR_INVALIDPARAMS;
    std::copy(entries, entries + count, m_entries.begin() + start);
    // Counts successful writes, so a holder can tell that the entries have changed since it last
    // looked.
    ++m_version;
    return DD_OK;
}

HRESULT CDDClipper::SetHWnd(DWORD, void* window) {
    m_window = window;
    return DD_OK;
}

// The display device

CDirectDraw::CDirectDraw(const platform::d3d::DisplayDeviceRecord& record,
                         std::unique_ptr<CDisplayDevice> device)
    : m_record(record), m_device(std::move(device)) {}

// Surfaces are held by shared pointers elsewhere and may outlive this object. Clearing m_owner
// makes their methods answer DDERR_INVALIDOBJECT and keeps their destructors from calling back
// here. The screen parts are released in this body because m_device is still alive at that point.
CDirectDraw::~CDirectDraw() {
    for (CDDSurface* s : m_surfaces) {
        s->m_owner = nullptr;
        // Surfaces of the display device go with it.
        s->m_screen.reset();
    }
}

// Called from the surface's destructor. m_surfaces holds plain pointers, so an entry left behind
// would dangle and be followed by LoseSurfaces or the destructor above.
void CDirectDraw::Forget(CDDSurface* surface) {
    m_surfaces.erase(std::remove(m_surfaces.begin(), m_surfaces.end(), surface), m_surfaces.end());
}

// Books bytes against the card's total, or refuses and changes nothing. With a total of 1000 and
// 900 in use, 100 bytes are granted and 101 are not. A total of 0 means no video memory, so every
// request is refused.
bool CDirectDraw::TakeVideoMemory(DWORD bytes) {
    const DWORD total = m_record.hardware.dwVidMemTotal;
    // std::min keeps the unsigned subtraction from wrapping should m_videoUsed ever exceed the
    // total.
    if (total == 0 || bytes > total - std::min(total, m_videoUsed))
        return false;
    m_videoUsed += bytes;
    return true;
}

HRESULT CDirectDraw::GetCaps(DDCAPS* hardware, DDCAPS* emulation) const {
    D3D_FAULT(Call::GetCaps);
    // Either pointer may be null. The free amount is worked out from what surfaces have taken so
    // far, replacing the figure in the record.
    if (hardware) {
        *hardware = m_record.hardware;
        hardware->dwVidMemFree =
            m_record.hardware.dwVidMemTotal - std::min(m_record.hardware.dwVidMemTotal, m_videoUsed);
    }
    if (emulation)
        *emulation = m_record.emulation;
    return DD_OK;
}

HRESULT CDirectDraw::GetDisplayMode(DDSURFACEDESC* desc) const {
    D3D_FAULT(Call::GetDisplayMode);
    if (!desc)
        return DDERR_INVALIDPARAMS;
    *desc = DDSURFACEDESC{};
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // Until a display mode is set, the window's size stands in for the mode's size.
    desc->dwWidth = m_device->IsModeSet() ? m_device->ModeWidth() : m_device->WindowWidth();
    desc->dwHeight = m_device->IsModeSet() ? m_device->ModeHeight() : m_device->WindowHeight();
    desc->ddpfPixelFormat = m_device->DisplayFormat();
    return DD_OK;
}

HRESULT CDirectDraw::EnumDisplayModes(
    const std::function<HRESULT(const DDSURFACEDESC&)>& callback) const {
    D3D_FAULT(Call::EnumDisplayModes);
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (const DisplayMode& m : m_device->Backend().Modes()) {
        DDSURFACEDESC d;
        d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = m.width;
        d.dwHeight = m.height;
        d.ddpfPixelFormat = m.format;
        // A cancelled enumeration still counts as success.
        if (callback(d) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT CDirectDraw::SetCooperativeLevel(void* window, DWORD flags) {
    D3D_FAULT(Call::SetCooperativeLevel);
    return m_device->SetCooperativeLevel(window, flags);
}

HRESULT CDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits) {
    D3D_FAULT(Call::SetDisplayMode);
    return m_device->SetDisplayMode(width, height, bits);
}

HRESULT CDirectDraw::RestoreDisplayMode() {
    return m_device->RestoreDisplayMode();
}

HRESULT CDirectDraw::FlipToGDISurface() {
    return DD_OK;
}

SIZE CDirectDraw::WindowClientSize() const {
    return {LONG(m_device->WindowWidth()), LONG(m_device->WindowHeight())};
}

void CDirectDraw::SetWindowClientSize(DWORD width, DWORD height) {
    m_device->SetWindowSize(width, height);
}

void CDirectDraw::SetCaption(const char* text) {
    m_device->Backend().SetCaption(text);
}

// Surfaces with a screen part are left to the display device, and their IsLost asks that part. The
// rest are marked here, except those in system memory, which keep their pixels.
void CDirectDraw::LoseSurfaces() {
    m_device->LoseSurfaces(false);
    for (CDDSurface* s : m_surfaces)
        if (!s->m_screen && !(s->m_caps & DDSCAPS_SYSTEMMEMORY))
            s->m_lost = true;
}

HRESULT CDirectDraw::CreateClipper(DWORD, std::shared_ptr<CDDClipper>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    D3D_FAULT(Call::CreateClipper);
    *out = std::make_shared<CDDClipper>();
    return DD_OK;
}

HRESULT CDirectDraw::CreatePalette(DWORD caps, const PALETTEENTRY* entries,
                                   std::shared_ptr<CDDPalette>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    D3D_FAULT(Call::CreatePalette);
    // One of the two size flags is required, and DDPCAPS_INITIALIZE needs entries to read from.
    if (!(caps & (DDPCAPS_4BIT | DDPCAPS_8BIT)) || ((caps & DDPCAPS_INITIALIZE) && !entries))
        return DDERR_INVALIDPARAMS;
    *out = std::make_shared<CDDPalette>(caps, entries);
    return DD_OK;
}

// shared_from_this needs this object to be owned by a shared_ptr already, as DirectDrawCreate
// arranges.
HRESULT CDirectDraw::QueryDirect3D(std::shared_ptr<CDirect3D>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    D3D_FAULT(Call::QueryDirect3D);
    *out = std::make_shared<CDirect3D>(shared_from_this());
    return DD_OK;
}

HRESULT CDirectDraw::GetAvailableVidMem(DWORD, DWORD* total, DWORD* free) const {
    const DWORD all = m_record.hardware.dwVidMemTotal;
    if (total)
        *total = all;
    // Surfaces in non-local video memory do not lower this figure, because CreateSurface books
    // nothing for them.
    if (free)
        *free = all - std::min(all, m_videoUsed);
    return DD_OK;
}

// Returns how many entries were written, which may be fewer than asked: start 250 with count 10
// writes 6, the greys 250 to 255. A null array or a start past the end gives 0.
UINT CDirectDraw::GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const {
    if (!entries || start >= 256)
        return 0;
    count = std::min<UINT>(count, 256 - start);
    // A grey ramp: the screen has no palette of its own.
    for (UINT i = 0; i < count; ++i) {
        const BYTE g = BYTE(start + i);
        entries[i] = {g, g, g, 0};
    }
    return count;
}

namespace {

// Compares depth, colour masks and the indexed and alpha flags; other flag bits may differ.
// CreateSurface uses it to decide whether a surface can live in the display device.
bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
    return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask &&
           a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask &&
           (a.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 | DDPF_ALPHAPIXELS)) ==
               (b.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 | DDPF_ALPHAPIXELS));
}

// Rounds a row up to whole 32-bit units. Three 16-bit pixels are 48 bits, (48 + 31) / 32 = 2
// units, so 8 bytes. The product is taken in 64 bits so a large width cannot overflow it.
LONG RowBytes(DWORD width, DWORD bits) {
    return LONG(((ULONGLONG(width) * bits + 31) / 32) * 4);
}

} // namespace

// Takes one of three paths: the primary surface with an optional back buffer, a depth buffer, or a
// plain, texture or render-target surface. Video memory is booked before the surface object
// exists, so an error return in between must give it back by hand.
HRESULT CDirectDraw::CreateSurface(const DDSURFACEDESC& desc, std::shared_ptr<CDDSurface>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    D3D_FAULT(Call::CreateSurface);
    if (!(desc.dwFlags & DDSD_CAPS))
        return DDERR_INVALIDPARAMS;
    DWORD caps = desc.dwCaps;
    const DDPIXELFORMAT screenFormat = m_device->DisplayFormat();

    // Where a surface of the bytes goes: DDSCAPS_SYSTEMMEMORY or DDSCAPS_VIDEOMEMORY (with
    // DDSCAPS_NONLOCALVIDMEM) added to the caps, the video memory it takes in taken.
    auto placed = [this](DWORD& c, DWORD bytes, DWORD* taken) -> HRESULT {
        *taken = 0;
        // System memory wins if the caller also asked for video memory, and the conflicting flags
        // are dropped so the caps describe the real place.
        if (c & DDSCAPS_SYSTEMMEMORY) {
            c &= ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM);
            return DD_OK;
        }
        // Needs the device's support, but takes nothing from the card's own memory, so taken stays
        // 0.
        if (c & DDSCAPS_NONLOCALVIDMEM) {
            if (!(m_record.hardware.dwCaps2 & DDCAPS2_NONLOCALVIDMEM))
                return DDERR_INVALIDCAPS;
            c |= DDSCAPS_VIDEOMEMORY;
            return DD_OK;
        }
        // Tried both when video memory was asked for and when no place was named.
        if (TakeVideoMemory(bytes)) {
            c |= DDSCAPS_VIDEOMEMORY;
            *taken = bytes;
            return DD_OK;
        }
        // An explicit wish for video memory fails when it is full; without one, the surface falls
        // back to system memory below.
        if (c & DDSCAPS_VIDEOMEMORY)
            return DDERR_OUTOFVIDEOMEMORY;
        c |= DDSCAPS_SYSTEMMEMORY;
        return DD_OK;
    };
    // Makes the part of a surface whose pixels the display device holds, used for surfaces in the
    // screen's format.
    auto screenSurface = [this](DWORD displayCaps, DWORD w, DWORD h,
                                std::unique_ptr<CDisplaySurface>* s) {
        DDSURFACEDESC d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwCaps = displayCaps;
        d.dwWidth = w;
        d.dwHeight = h;
        return m_device->CreateSurface(d, s);
    };
    auto make = [this](DWORD c, DWORD w, DWORD h, const DDPIXELFORMAT& f, DWORD z) {
        std::shared_ptr<CDDSurface> s(new CDDSurface(this, c, w, h, f, z));
        // Registered by plain pointer, so the list does not keep the surface alive; its destructor
        // takes the entry out again.
        m_surfaces.push_back(s.get());
        return s;
    };

    if (caps & DDSCAPS_PRIMARYSURFACE) {
        std::unique_ptr<CDisplaySurface> screen;
        DDSURFACEDESC d;
        d.dwFlags = DDSD_CAPS;
        d.dwCaps = DDSCAPS_PRIMARYSURFACE;
        HRESULT hr = m_device->CreateSurface(d, &screen);
        if (hr != DD_OK)
            return hr;
        // The primary's size comes from the display device; any width and height in desc are not
        // read.
        const DWORD w = screen->Width(), h = screen->Height();
        // The primary is always reported as video memory, whatever the caller asked, and is not
        // booked against the total.
        DWORD frontCaps = (caps & ~DDSCAPS_SYSTEMMEMORY) | DDSCAPS_VIDEOMEMORY;
        std::shared_ptr<CDDSurface> back;
        if (caps & DDSCAPS_FLIP) {
            // A flipping primary must be described as complex and name at least one back buffer.
            if (!(desc.dwFlags & DDSD_BACKBUFFERCOUNT) || desc.dwBackBufferCount == 0 ||
                !(caps & DDSCAPS_COMPLEX))
                return DDERR_INVALIDPARAMS;
            // The back buffer inherits the caller's other caps, such as DDSCAPS_3DDEVICE, so it
            // can be a render target as well.
            DWORD backCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) |
                             DDSCAPS_BACKBUFFER;
            DWORD taken = 0;
            hr = placed(backCaps, DWORD(RowBytes(w, screenFormat.dwRGBBitCount)) * h, &taken);
            if (hr != DD_OK)
                return hr;
            std::unique_ptr<CDisplaySurface> backScreen;
            hr = screenSurface(DDSCAPS_OFFSCREENPLAIN | (backCaps & DDSCAPS_SYSTEMMEMORY), w, h,
                               &backScreen);
            if (hr != DD_OK) {
                // No surface object owns these bytes yet, so no destructor would return them.
                GiveVideoMemory(taken);
                return hr;
            }
            back = make(backCaps, w, h, screenFormat, 0);
            back->m_screen = std::move(backScreen);
            // From here on the surface's destructor gives the bytes back.
            back->m_videoBytes = taken;
            frontCaps |= DDSCAPS_FRONTBUFFER;
        }
        *out = make(frontCaps, w, h, screenFormat, 0);
        (*out)->m_screen = std::move(screen);
        // The front surface shares ownership of the back buffer, which callers reach through
        // GetAttachedSurface.
        if (back)
            (*out)->m_attached.push_back(back);
        return DD_OK;
    }

    // Both size flags and sizes from 1 to kMaxSide are required from here on; the primary path
    // above needs neither.
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
        desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > platform::d3d::kMaxSide ||
        desc.dwHeight > platform::d3d::kMaxSide)
        return DDERR_INVALIDPARAMS;
    const DWORD w = desc.dwWidth, h = desc.dwHeight;

    if (caps & DDSCAPS_ZBUFFER) {
        // A missing depth flag becomes 0 bits, which the next test refuses.
        const DWORD bits = (desc.dwFlags & DDSD_ZBUFFERBITDEPTH) ? desc.dwZBufferBitDepth : 0;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return DDERR_INVALIDPARAMS;
        DWORD taken = 0;
        HRESULT hr = placed(caps, DWORD(RowBytes(w, bits)) * h, &taken);
        if (hr != DD_OK)
            return hr;
        *out = make(caps, w, h, DDPIXELFORMAT{}, bits);
        (*out)->m_videoBytes = taken;
        return DD_OK;
    }

    // Without a format of its own, the surface takes the screen's.
    const DDPIXELFORMAT format =
        (desc.dwFlags & DDSD_PIXELFORMAT) ? desc.ddpfPixelFormat : screenFormat;
    const DWORD bits = format.dwRGBBitCount;
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return DDERR_INVALIDPARAMS;
    // An indexed format must have the matching depth: 4 bits for DDPF_PALETTEINDEXED4, 8 for
    // DDPF_PALETTEINDEXED8. Formats with neither flag pass.
    if ((format.dwFlags & DDPF_PALETTEINDEXED4) ? bits != 4
                                                : (format.dwFlags & DDPF_PALETTEINDEXED8) && bits != 8)
        return DDERR_INVALIDPARAMS;
    DWORD taken = 0;
    HRESULT hr = placed(caps, DWORD(RowBytes(w, bits)) * h, &taken);
    if (hr != DD_OK)
        return hr;
    // A plain surface or render target in the screen's format gets its pixels from the display
    // device. Textures and other formats keep their own pixels in m_pixels.
    const bool onScreen = !(caps & DDSCAPS_TEXTURE) && SameFormat(format, screenFormat) &&
                          (caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE));
    // Tested after the memory was booked, so the bytes go back before the refusal.
    if (!(caps & (DDSCAPS_TEXTURE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE))) {
        GiveVideoMemory(taken);
        return DDERR_INVALIDCAPS;
    }
    std::unique_ptr<CDisplaySurface> screen;
    if (onScreen) {
        hr = screenSurface(DDSCAPS_OFFSCREENPLAIN | (caps & DDSCAPS_SYSTEMMEMORY), w, h, &screen);
        if (hr != DD_OK) {
            GiveVideoMemory(taken);
            return hr;
        }
    }
    *out = make(caps, w, h, format, 0);
    (*out)->m_videoBytes = taken;
    if (screen)
        (*out)->m_screen = std::move(screen);
    else
        (*out)->m_pitch = RowBytes(w, bits);
    // Sized from the pitch just set, so that assignment must come first. The pixels start at zero.
    if (!screen)
        (*out)->m_pixels.assign(size_t((*out)->m_pitch) * h, BYTE{0});
    return DD_OK;
}

// Surfaces

CDDSurface::CDDSurface(CDirectDraw* owner, DWORD caps, DWORD width, DWORD height,
                       const DDPIXELFORMAT& format, DWORD zBits)
    : m_owner(owner), m_caps(caps), m_width(width), m_height(height), m_format(format),
      m_zBits(zBits) {
    // Depth buffers get their pixels here, filled with 0xFF so every value starts at its largest,
    // such as 0xFFFF at 16 bits. Colour surfaces get theirs in CreateSurface.
    if (zBits) {
        m_pitch = RowBytes(width, zBits);
        m_pixels.assign(size_t(m_pitch) * height, BYTE{0xFF});
    }
}

CDDSurface::~CDDSurface() {
    // With the display device already gone there is no account to credit and no list to leave.
    if (m_owner) {
        m_owner->GiveVideoMemory(m_videoBytes);
        m_owner->Forget(this);
    }
}

// Gives direct access to the pixels until Unlock. A surface with a screen part passes the call on;
// otherwise one lock at a time is allowed, and a lost surface refuses.
HRESULT CDDSurface::Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    if (m_screen) {
        const HRESULT hr = m_screen->Lock(rect, desc, flags);
        // The screen part was made with its own reduced caps, so the caller is shown this
        // surface's instead.
        if (hr == DD_OK)
            desc->dwCaps = m_caps;
        return hr;
    }
    if (m_lost)
        return DDERR_SURFACELOST;
    if (m_locked)
        return DDERR_SURFACEBUSY;
    size_t offset = 0;
    const DWORD bits = m_zBits ? m_zBits : m_format.dwRGBBitCount;
    if (rect) {
        const CRect r(*rect);
        // A rectangle reaching outside the surface is refused, not clipped.
        if (r.IsRectEmpty() || r.left < 0 || r.top < 0 || r.right > LONG(m_width) ||
            r.bottom > LONG(m_height))
            return DDERR_INVALIDRECT;
        // Byte position of the rectangle's first pixel. With a pitch of 64 and 16 bits, left 10
        // and top 2 give 2 * 64 + 10 * 16 / 8 = 148. At 4 bits an odd left rounds down to the byte
        // holding that pixel.
        offset = size_t(r.top) * size_t(m_pitch) + size_t(r.left) * bits / 8;
    }
    DDSURFACEDESC d;
    d.dwFlags =
        DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
    d.dwHeight = m_height;
    d.dwWidth = m_width;
    d.lPitch = m_pitch;
    // The pointer starts at the rectangle, while the width and height reported above are those of
    // the whole surface.
    d.lpSurface = m_pixels.data() + offset;
    d.dwCaps = m_caps;
    d.ddpfPixelFormat = m_format;
    if (m_zBits) {
        d.dwFlags |= DDSD_ZBUFFERBITDEPTH;
        d.dwZBufferBitDepth = m_zBits;
    }
    *desc = d;
    m_locked = true;
    return DD_OK;
}

HRESULT CDDSurface::Unlock(void* data) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    // Raised before the checks, so even an unlock that ends in an error counts as a possible
    // change of the pixels.
    ++m_version;
    if (m_screen)
        return m_screen->Unlock(data);
    if (!m_locked)
        return DDERR_NOTLOCKED;
    m_locked = false;
    // A surface lost while it was locked is still unlocked, and the caller learns of the loss
    // here.
    return m_lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT CDDSurface::IsLost() const {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (m_screen)
        return m_screen->IsLost();
    return m_lost ? DDERR_SURFACELOST : DD_OK;
}

// Makes a lost surface usable again but does not bring its picture back; the caller has to draw or
// load it anew. On a surface that is not lost it does nothing and uses up no planned failure.
HRESULT CDDSurface::Restore() {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (IsLost() != DDERR_SURFACELOST)
        return DD_OK;
    D3D_FAULT(Call::Restore);
    ++m_version;
    if (m_screen)
        return m_screen->Restore();
    // Back to the state of a new surface: the largest depth for a depth buffer, zero for the rest.
    std::fill(m_pixels.begin(), m_pixels.end(), BYTE(m_zBits ? 0xFF : 0));
    m_lost = false;
    return DD_OK;
}

HRESULT CDDSurface::GetSurfaceDesc(DDSURFACEDESC* desc) const {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (!desc)
        return DDERR_INVALIDPARAMS;
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwHeight = m_height;
    d.dwWidth = m_width;
    // m_pitch is not set for surfaces with a screen part, so that part must be asked.
    d.lPitch = m_screen ? m_screen->Pitch() : m_pitch;
    d.dwCaps = m_caps;
    d.ddpfPixelFormat = m_format;
    if (m_zBits) {
        d.dwFlags |= DDSD_ZBUFFERBITDEPTH;
        d.dwZBufferBitDepth = m_zBits;
    }
    *desc = d;
    return DD_OK;
}

HRESULT CDDSurface::GetAttachedSurface(DWORD caps, std::shared_ptr<CDDSurface>* out) const {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    // Every bit asked for must be present, and the first match wins. Asking for 0 therefore
    // returns the first attached surface.
    for (const auto& s : m_attached)
        if ((s->m_caps & caps) == caps) {
            *out = s;
            return DD_OK;
        }
    return DDERR_NOTFOUND;
}

// Takes depth buffers of exactly this surface's size, and one at most. Back buffers do not pass
// through here; CreateSurface attaches them itself.
HRESULT CDDSurface::AddAttachedSurface(const std::shared_ptr<CDDSurface>& surface) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (!surface || surface.get() == this || !(surface->m_caps & DDSCAPS_ZBUFFER) ||
        surface->m_width != m_width || surface->m_height != m_height)
        return DDERR_INVALIDPARAMS;
    for (const auto& s : m_attached)
        if (s->m_caps & DDSCAPS_ZBUFFER)
            return DDERR_SURFACEALREADYATTACHED;
    m_attached.push_back(surface);
    return DD_OK;
}

// The pointer is not owning: it stays good as long as the depth buffer remains attached and this
// surface lives.
CDDSurface* CDDSurface::ZBuffer() const {
    for (const auto& s : m_attached)
        if (s->m_caps & DDSCAPS_ZBUFFER)
            return s.get();
    return nullptr;
}

HRESULT CDDSurface::SetPalette(const std::shared_ptr<CDDPalette>& palette) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    // A null palette detaches the current one and is accepted for any format.
    if (palette && !(m_format.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)))
        return DDERR_NOTPALETTIZED;
    m_palette = palette;
    // The same indices now show other colours, so the surface counts as changed.
    ++m_version;
    return DD_OK;
}

HRESULT CDDSurface::SetClipper(const std::shared_ptr<CDDClipper>& clipper) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    m_clipper = clipper;
    return DD_OK;
}

// Direct access without a lock. It returns null, leaving pitch untouched, when the surface is lost
// or its display device is gone. It does not raise m_version.
BYTE* CDDSurface::PixelsForDrawing(LONG* pitch) {
    if (!m_owner || IsLost() == DDERR_SURFACELOST)
        return nullptr;
    if (m_screen) {
        *pitch = m_screen->Pitch();
        return m_screen->Pixels();
    }
    *pitch = m_pitch;
    return m_pixels.data();
}

// Fills a rectangle or copies one of equal size between surfaces of the same depth. There is no
// scaling or format conversion, and of the flags just DDBLT_COLORFILL is looked at.
HRESULT CDDSurface::Blt(const RECT* destination, CDDSurface* source, const RECT* sourceRect,
                        DWORD flags, const DDBLTFX* fx) {
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (IsLost() == DDERR_SURFACELOST || (source && source->IsLost() == DDERR_SURFACELOST))
        return DDERR_SURFACELOST;
    const DWORD bits = m_zBits ? m_zBits : m_format.dwRGBBitCount;
    // The copying below works in whole bytes, which 4-bit pixels do not fill.
    if (bits < 8)
        return DDERR_UNSUPPORTED;
    const size_t bytes = bits / 8;
    const CRect whole(0, 0, LONG(m_width), LONG(m_height));

    if (flags & DDBLT_COLORFILL) {
        if (!fx)
            return DDERR_INVALIDPARAMS;
        CRect r = destination ? CRect(*destination) : whole;
        // The fill is cut to the surface, and one lying wholly outside succeeds without touching a
        // pixel.
        r.IntersectRect(r, whole);
        if (r.IsRectEmpty())
            return DD_OK;
        DDSURFACEDESC d;
        HRESULT hr = Lock(nullptr, &d, DDLOCK_WAIT);
        if (hr != DD_OK)
            return hr;
        // Tells the display device which area is about to change, since the writes below go
        // straight to memory.
        if (m_screen)
            m_screen->MarkDirty(r);
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = static_cast<BYTE*>(d.lpSurface) + ptrdiff_t(y) * d.lPitch;
            // Copies the first bytes of the fill value as they lie in memory; on a little-endian
            // machine a 16-bit surface takes the low half of dwFillColor.
            for (LONG x = r.left; x < r.right; ++x)
                std::memcpy(row + size_t(x) * bytes, &fx->dwFillColor, bytes);
        }
        return Unlock(d.lpSurface);
    }

    if (!source)
        return DDERR_INVALIDPARAMS;
    if (!source->m_owner)
        return DDERR_INVALIDOBJECT;
    const DWORD sourceBits = source->m_zBits ? source->m_zBits : source->m_format.dwRGBBitCount;
    // Just the depths are compared: two 16-bit formats with different masks are copied bit for
    // bit.
    if (sourceBits != bits)
        return DDERR_UNSUPPORTED;
    CRect from = sourceRect ? CRect(*sourceRect)
                            : CRect(0, 0, LONG(source->m_width), LONG(source->m_height));
    // Without a destination the copy goes to the top left corner at the source rectangle's size.
    CRect to = destination ? CRect(*destination)
                           : CRect(0, 0, from.right - from.left, from.bottom - from.top);
    if (to.right - to.left != from.right - from.left || to.bottom - to.top != from.bottom - from.top)
        return DDERR_UNSUPPORTED;
    // Clip to both surfaces.
    const CRect sourceWhole(0, 0, LONG(source->m_width), LONG(source->m_height));
    // Cuts a to the bounds and b by the same amounts.
    auto clip = [](const CRect& bounds, CRect& a, CRect& b) {
        // How far a sticks out past each edge, or 0 where it stays inside.
        const LONG l = std::max<LONG>(0, bounds.left - a.left);
        const LONG t = std::max<LONG>(0, bounds.top - a.top);
        const LONG r = std::max<LONG>(0, a.right - bounds.right);
        const LONG d = std::max<LONG>(0, a.bottom - bounds.bottom);
        a = CRect(a.left + l, a.top + t, a.right - r, a.bottom - d);
        b = CRect(b.left + l, b.top + t, b.right - r, b.bottom - d);
    };
    // Cutting both rectangles together keeps pixels paired. Take to = (-5,0,15,10), from =
    // (0,0,20,10), a large destination and a source 12 wide. The first cut gives to (0,0,15,10)
    // and from (5,0,20,10); the second gives from (5,0,12,10) and to (0,0,7,10). The second cut
    // can only shrink to, so it stays within the destination.
    clip(whole, to, from);
    clip(sourceWhole, from, to);
    if (to.IsRectEmpty())
        return DD_OK;
    const size_t rowBytes = size_t(to.Width()) * bytes;

    // The source's rows, copied aside when both are one surface.
    DDSURFACEDESC s;
    HRESULT hr = source->Lock(nullptr, &s, DDLOCK_WAIT);
    if (hr != DD_OK)
        return hr;
    // The buffer is used for every source, so overlapping areas of one surface cannot overwrite
    // rows still to be read.
    std::vector<BYTE> rows(rowBytes * size_t(to.Height()));
    for (LONG y = 0; y < to.Height(); ++y)
        std::memcpy(rows.data() + size_t(y) * rowBytes,
                    static_cast<const BYTE*>(s.lpSurface) + ptrdiff_t(from.top + y) * s.lPitch +
                        size_t(from.left) * bytes,
                    rowBytes);
    // Must come before the destination is locked: when both are the same memory surface, a second
    // Lock would answer DDERR_SURFACEBUSY.
    source->Unlock(s.lpSurface);
    // A 16-bit primary takes the rows through WriteRect instead of Lock and Unlock, so m_version
    // is raised by hand here.
    if (m_screen && bits == 16 && m_screen->IsPrimary()) {
        hr = m_screen->WriteRect(to, rows.data(), LONG(rowBytes));
        ++m_version;
        return hr;
    }
    DDSURFACEDESC d;
    hr = Lock(nullptr, &d, DDLOCK_WAIT);
    if (hr != DD_OK)
        return hr;
    if (m_screen)
        m_screen->MarkDirty(to);
    for (LONG y = 0; y < to.Height(); ++y)
        std::memcpy(static_cast<BYTE*>(d.lpSurface) + ptrdiff_t(to.top + y) * d.lPitch +
                        size_t(to.left) * bytes,
                    rows.data() + size_t(y) * rowBytes, rowBytes);
    return Unlock(d.lpSurface);
}

// Hands out the same texture object as long as somebody still holds it, and makes a new one after
// that. m_texture does not own it, so the surface alone does not keep the texture alive.
HRESULT CDDSurface::QueryTexture(std::shared_ptr<CD3DTexture>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    if (!(m_caps & DDSCAPS_TEXTURE))
        return DDERR_INVALIDCAPS;
    *out = m_texture.lock();
    if (!*out) {
        *out = std::make_shared<CD3DTexture>(shared_from_this());
        m_texture = *out;
    }
    return DD_OK;
}

// Makes a rendering device that draws to this surface, which needs DDSCAPS_3DDEVICE and a GUID
// from the owner's record.
HRESULT CDDSurface::QueryDevice(const GUID& guid, std::shared_ptr<CD3DDevice>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    if (!m_owner)
        return DDERR_INVALIDOBJECT;
    D3D_FAULT(Call::QueryDevice);
    if (!(m_caps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    for (const auto& r : m_owner->Record().devices)
        if (r.guid == guid) {
            // A hardware colour model of zero marks a device without hardware support, so its
            // emulation description is used.
            const D3DDEVICEDESC& desc = r.hardware.dcmColorModel ? r.hardware : r.emulation;
            // The first record with the GUID decides: an unsuitable depth ends the search with an
            // error. With the software description, 16 bits gives DDBD_16, which is in its mask,
            // while 24 bits gives DDBD_24, which is not.
            if (!(desc.dwDeviceRenderBitDepth & platform::d3d::DepthFlag(m_format.dwRGBBitCount)))
                return DDERR_INVALIDPIXELFORMAT;
            *out = std::make_shared<CD3DDevice>(shared_from_this(), r);
            return DD_OK;
        }
    return DDERR_NOTFOUND;
}
