// The three-dimensional display layer: display devices with their modes, surfaces (with lock,
// palette, clipper, attached Z-buffer and back buffer), and a Direct3D device that draws
// transformed-and-lit triangles from execute buffers into a surface with a viewport, materials,
// textures and their handles.
//
// Underneath there is one display, that of platform/ddraw.h (the SDL window, or headless in
// tests): the primary surface, a full-screen back buffer and every off-screen surface of the
// screen's own format are surfaces of its CDisplayDevice, so that the display layer of the game
// draws into them as into its own. Textures, Z-buffers and surfaces of other formats are memory
// of this layer. The one Direct3D device renders in software and deterministically: the same
// triangles always give the same pixels.
//
// The enumeration offers the devices of DisplayDevices(): by default the display (the primary,
// without a GUID, no 3D hardware, no video memory) with one emulation device, the software
// device. Tests put other records there (a secondary card with 3D hardware, a hardware device, a
// small video memory, more devices); whatever a record says, the device renders in software.
//
// Objects are shared: a released interface is a reset pointer. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/d3dtypes.h"
#include "platform/ddraw.h"

class CDirectDraw;
class CDDSurface;
class CD3DDevice;
class CD3DTexture;
class CD3DMaterial;
class CD3DViewport;
struct RasterTexture;

namespace platform::d3d {

// One Direct3D device as the enumeration reports it.
struct Direct3DDeviceRecord {
    GUID guid{};
    std::string description;
    std::string name;
    D3DDEVICEDESC hardware{};  // a colour model here makes it a hardware device
    D3DDEVICEDESC emulation{};
    // The texture formats it offers, in order.
    std::vector<DDPIXELFORMAT> textureFormats;
};

// One display device: the primary (no GUID) or another card.
struct DisplayDeviceRecord {
    bool hasGuid = false;
    GUID guid{};
    std::string description;
    std::string name;
    DDCAPS hardware;   // DDCAPS_3D: 3D hardware; dwVidMemTotal: video memory for surfaces
    DDCAPS emulation;
    std::vector<Direct3DDeviceRecord> devices;
};

// The description of the software device: RGB colour model in emulation, perspective-correct
// textures, 16-bit Z-buffer, renders at 16 and 32 bits, at most 2048 vertices an execute.
D3DDEVICEDESC SoftwareDeviceDesc();
// The texture formats of the software device: 4-bit and 8-bit palettised, 16-bit 5-6-5 and
// 5-5-5, and two with alpha (4-4-4-4 and 1-5-5-5).
std::vector<DDPIXELFORMAT> SoftwareTextureFormats();
// The default device list: the display with the software device.
std::vector<DisplayDeviceRecord> DefaultDisplayDevices();
// The devices the enumeration offers; an empty list restores the default.
void SetDisplayDevices(std::vector<DisplayDeviceRecord> devices);
const std::vector<DisplayDeviceRecord>& DisplayDevices();

// Calls that tests make fail.
enum class Call {
    DirectDrawEnumerate,
    DirectDrawCreate,
    GetCaps,
    GetDisplayMode,
    EnumDisplayModes,
    QueryDirect3D,
    EnumDevices,
    SetCooperativeLevel,
    SetDisplayMode,
    CreateSurface,
    CreateClipper,
    CreatePalette,
    QueryDevice,
    EnumTextureFormats,
    CreateViewport,
    AddViewport,
    SetViewport,
    CreateMaterial,
    CreateExecuteBuffer,
    LockExecuteBuffer,
    BeginScene,
    Execute,
    EndScene,
    TextureLoad,
    TextureHandle,
    Restore,
    Count
};
// The call fails with the code `times` times, after `skip` calls that go through.
void FailCall(Call call, HRESULT code, int times = 1, int skip = 0);
// No call fails any more.
void ClearFaults();
// Whether the call fails now (counts it); the layer's own check.
bool CallFails(Call call, HRESULT* code);

// The depth flag of a bit count (DDBD_...), 0 for another count.
DWORD DepthFlag(DWORD bits);
// The bits set in a channel mask, counted past its trailing zeros.
int MaskBits(DWORD mask);
int MaskShift(DWORD mask);

} // namespace platform::d3d

// Enumeration of display devices: guid (null for the primary), description, name.
using DDENUMCALLBACK = std::function<BOOL(const GUID* guid, const char* description, const char* name)>;
HRESULT DirectDrawEnumerate(const DDENUMCALLBACK& callback);
// The display device of the GUID (null: the primary). Its normal primary surface has the
// window's client size.
HRESULT DirectDrawCreate(const GUID* guid, DWORD windowWidth, DWORD windowHeight,
                         std::shared_ptr<CDirectDraw>* out);

class CDDPalette {
public:
    CDDPalette(DWORD caps, const PALETTEENTRY* entries);
    HRESULT GetCaps(DWORD* caps) const;
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) const;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries);
    const std::array<PALETTEENTRY, 256>& Entries() const { return m_entries; }
    // Raised by every change of the entries.
    unsigned Version() const { return m_version; }

private:
    DWORD m_caps;
    std::array<PALETTEENTRY, 256> m_entries{};
    unsigned m_version = 1;
};

class CDDClipper {
public:
    HRESULT SetHWnd(DWORD flags, void* window);
    void* Window() const { return m_window; }

private:
    void* m_window = nullptr;
};

class CDDSurface : public std::enable_shared_from_this<CDDSurface> {
public:
    ~CDDSurface();
    CDDSurface(const CDDSurface&) = delete;
    CDDSurface& operator=(const CDDSurface&) = delete;

    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags);
    HRESULT Unlock(void* data);
    HRESULT IsLost() const;
    // The contents after a restore are cleared.
    HRESULT Restore();
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) const;
    // The attached surface with all of the caps (a flipping chain's back buffer, a Z-buffer).
    HRESULT GetAttachedSurface(DWORD caps, std::shared_ptr<CDDSurface>* out) const;
    // Attaches a Z-buffer of the same size.
    HRESULT AddAttachedSurface(const std::shared_ptr<CDDSurface>& surface);
    HRESULT SetPalette(const std::shared_ptr<CDDPalette>& palette);
    std::shared_ptr<CDDPalette> Palette() const { return m_palette; }
    HRESULT SetClipper(const std::shared_ptr<CDDClipper>& clipper);
    // A colour fill (DDBLT_COLORFILL with fx) or a copy of the source rectangle of the same size
    // (no stretching); both clipped to this surface and the copy to the source. Null rectangles
    // are the whole surface.
    HRESULT Blt(const RECT* destination, CDDSurface* source, const RECT* sourceRect, DWORD flags,
                const DDBLTFX* fx);
    // The texture interface of a texture surface.
    HRESULT QueryTexture(std::shared_ptr<CD3DTexture>* out);
    // The Direct3D device of the GUID rendering into this surface (DDSCAPS_3DDEVICE).
    HRESULT QueryDevice(const GUID& guid, std::shared_ptr<CD3DDevice>* out);

    // Opaque text in the layer's small font (11 pixels high), its top left at (x, y); colours
    // are 0x00BBGGRR. extent gets the text's size.
    HRESULT DrawText(LONG x, LONG y, const char* text, DWORD textColour, DWORD backColour,
                     SIZE* extent = nullptr);
    static SIZE TextExtent(const char* text);

    DWORD Width() const { return m_width; }
    DWORD Height() const { return m_height; }
    DWORD Caps() const { return m_caps; }
    const DDPIXELFORMAT& Format() const { return m_format; }
    // The display-layer surface this one is, or null for memory of this layer.
    CDisplaySurface* Screen() const { return m_screen.get(); }
    // Raised by every change of the pixels through this layer (unlocks, loads, restores, fills).
    unsigned Version() const { return m_version; }
    void Touch() { ++m_version; }
    // The pixels for the renderer: the row start and pitch (no lock; null when lost or gone).
    BYTE* PixelsForDrawing(LONG* pitch);
    // The attached Z-buffer, or null.
    CDDSurface* ZBuffer() const;
    CDirectDraw* Owner() const { return m_owner; }

private:
    friend class CDirectDraw;
    CDDSurface(CDirectDraw* owner, DWORD caps, DWORD width, DWORD height,
               const DDPIXELFORMAT& format, DWORD zBits);

    CDirectDraw* m_owner;
    DWORD m_caps;
    DWORD m_width;
    DWORD m_height;
    DDPIXELFORMAT m_format;
    DWORD m_zBits;
    LONG m_pitch = 0;
    DWORD m_videoBytes = 0;
    std::unique_ptr<CDisplaySurface> m_screen;
    std::vector<BYTE> m_pixels;
    bool m_lost = false;
    bool m_locked = false;
    unsigned m_version = 1;
    std::vector<std::shared_ptr<CDDSurface>> m_attached;
    std::shared_ptr<CDDPalette> m_palette;
    std::shared_ptr<CDDClipper> m_clipper;
    std::weak_ptr<CD3DTexture> m_texture;
};

class CDirect3D;

class CDirectDraw : public std::enable_shared_from_this<CDirectDraw> {
public:
    CDirectDraw(const platform::d3d::DisplayDeviceRecord& record,
                std::unique_ptr<CDisplayDevice> device);
    ~CDirectDraw();
    CDirectDraw(const CDirectDraw&) = delete;
    CDirectDraw& operator=(const CDirectDraw&) = delete;

    HRESULT GetCaps(DDCAPS* hardware, DDCAPS* emulation) const;
    // The mode the display is in: its size and format.
    HRESULT GetDisplayMode(DDSURFACEDESC* desc) const;
    // Every exclusive mode, as a description of width, height and format.
    HRESULT EnumDisplayModes(const std::function<HRESULT(const DDSURFACEDESC&)>& callback) const;
    HRESULT SetCooperativeLevel(void* window, DWORD flags);
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits);
    HRESULT RestoreDisplayMode();
    HRESULT FlipToGDISurface();
    HRESULT CreateSurface(const DDSURFACEDESC& desc, std::shared_ptr<CDDSurface>* out);
    HRESULT CreateClipper(DWORD flags, std::shared_ptr<CDDClipper>* out);
    HRESULT CreatePalette(DWORD caps, const PALETTEENTRY* entries,
                          std::shared_ptr<CDDPalette>* out);
    // The Direct3D interface of this device.
    HRESULT QueryDirect3D(std::shared_ptr<CDirect3D>* out);
    // Video memory for surfaces of the caps (textures: the whole video memory).
    HRESULT GetAvailableVidMem(DWORD caps, DWORD* total, DWORD* free) const;
    // The screen's system palette.
    UINT GetSystemPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;

    // The window the device shows in: the client area's origin on the screen (the primary's
    // pixel it starts at) and its size.
    POINT ClientOrigin() const { return m_clientOrigin; }
    void SetClientOrigin(POINT origin) { m_clientOrigin = origin; }
    SIZE WindowClientSize() const;
    void SetWindowClientSize(DWORD width, DWORD height);
    void SetCaption(const char* text);

    CDisplayDevice* Device() const { return m_device.get(); }
    const platform::d3d::DisplayDeviceRecord& Record() const { return m_record; }
    // Surfaces report lost until restored: all but those in system memory.
    void LoseSurfaces();

private:
    friend class CDDSurface;
    bool TakeVideoMemory(DWORD bytes);
    void GiveVideoMemory(DWORD bytes) { m_videoUsed -= bytes; }
    void Forget(CDDSurface* surface);

    platform::d3d::DisplayDeviceRecord m_record;
    std::unique_ptr<CDisplayDevice> m_device;
    DWORD m_videoUsed = 0;
    POINT m_clientOrigin{0, 0};
    std::vector<CDDSurface*> m_surfaces;
};

using D3DENUMDEVICESCALLBACK =
    std::function<HRESULT(const GUID* guid, const char* description, const char* name,
                          const D3DDEVICEDESC* hardware, const D3DDEVICEDESC* emulation)>;

class CDirect3D {
public:
    explicit CDirect3D(std::shared_ptr<CDirectDraw> owner) : m_owner(std::move(owner)) {}
    HRESULT EnumDevices(const D3DENUMDEVICESCALLBACK& callback) const;
    HRESULT CreateViewport(std::shared_ptr<CD3DViewport>* out);
    HRESULT CreateMaterial(std::shared_ptr<CD3DMaterial>* out);

private:
    std::shared_ptr<CDirectDraw> m_owner;
};

class CD3DMaterial : public std::enable_shared_from_this<CD3DMaterial> {
public:
    HRESULT SetMaterial(const D3DMATERIAL& material);
    HRESULT GetMaterial(D3DMATERIAL* material) const;
    HRESULT GetHandle(CD3DDevice* device, D3DMATERIALHANDLE* handle);
    const D3DMATERIAL& Material() const { return m_material; }

private:
    D3DMATERIAL m_material{};
};

class CD3DTexture : public std::enable_shared_from_this<CD3DTexture> {
public:
    explicit CD3DTexture(std::shared_ptr<CDDSurface> surface) : m_surface(std::move(surface)) {}
    // Copies the source texture's pixels (and palette entries) into this one's surface; both
    // of one size and format.
    HRESULT Load(CD3DTexture* source);
    HRESULT GetHandle(CD3DDevice* device, D3DTEXTUREHANDLE* handle);
    // The texels as 0x00RRGGBB for drawing, made again when the surface or its palette changed;
    // null when the surface is lost or gone.
    const RasterTexture* Texels();

private:
    std::shared_ptr<CDDSurface> m_surface;
    std::shared_ptr<RasterTexture> m_texels;
    unsigned m_texelsOf = 0;
    unsigned m_paletteOf = 0;
};

class CD3DViewport {
public:
    HRESULT SetViewport(const D3DVIEWPORT& viewport);
    HRESULT GetViewport(D3DVIEWPORT* viewport) const;
    HRESULT SetBackground(D3DMATERIALHANDLE material);
    // Clears the rectangles (relative to the surface) of the device's target to the background
    // material's diffuse colour and of its Z-buffer to the farthest depth.
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags);
    const D3DVIEWPORT& Viewport() const { return m_viewport; }
    CD3DDevice* Device() const { return m_device; }

private:
    friend class CD3DDevice;
    D3DVIEWPORT m_viewport;
    bool m_set = false;
    D3DMATERIALHANDLE m_background = 0;
    CD3DDevice* m_device = nullptr;
};

class CD3DExecuteBuffer {
public:
    explicit CD3DExecuteBuffer(DWORD size) : m_bytes(size, BYTE{0}) {}
    HRESULT Lock(D3DEXECUTEBUFFERDESC* desc);
    HRESULT Unlock();
    HRESULT SetExecuteData(const D3DEXECUTEDATA& data);
    HRESULT GetExecuteData(D3DEXECUTEDATA* data) const;
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    bool IsLocked() const { return m_locked; }

private:
    std::vector<BYTE> m_bytes;
    D3DEXECUTEDATA m_data;
    bool m_locked = false;
};

class CD3DDevice {
public:
    CD3DDevice(std::shared_ptr<CDDSurface> target, const platform::d3d::Direct3DDeviceRecord& record);
    ~CD3DDevice();
    CD3DDevice(const CD3DDevice&) = delete;
    CD3DDevice& operator=(const CD3DDevice&) = delete;

    HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) const;
    // Each texture format as a surface description with the pixel format.
    HRESULT EnumTextureFormats(const std::function<HRESULT(const DDSURFACEDESC&)>& callback) const;
    HRESULT AddViewport(const std::shared_ptr<CD3DViewport>& viewport);
    HRESULT DeleteViewport(CD3DViewport* viewport);
    HRESULT CreateExecuteBuffer(const D3DEXECUTEBUFFERDESC& desc,
                                std::shared_ptr<CD3DExecuteBuffer>* out);
    HRESULT BeginScene();
    HRESULT EndScene();
    // Runs the buffer's instructions on the viewport (one of this device's); anything that
    // reaches outside the buffer, its vertices or the vertex limit fails the call.
    HRESULT Execute(CD3DExecuteBuffer* buffer, CD3DViewport* viewport, DWORD flags);
    bool InScene() const { return m_inScene; }

    CDDSurface* Target() const { return m_target.get(); }
    // Handles: 0 is none.
    D3DTEXTUREHANDLE HandleOf(CD3DTexture* texture);
    D3DMATERIALHANDLE HandleOf(CD3DMaterial* material);
    CD3DMaterial* Material(D3DMATERIALHANDLE handle) const;
    CD3DTexture* Texture(D3DTEXTUREHANDLE handle) const;
    // The render state and light state values in force.
    DWORD RenderState(DWORD state) const;
    DWORD LightState(DWORD state) const;
    // Triangles drawn since the device was made.
    unsigned long long TrianglesDrawn() const { return m_triangles; }

private:
    HRESULT Run(const BYTE* bytes, size_t size, const D3DEXECUTEDATA& data, CD3DViewport* viewport);

    std::shared_ptr<CDDSurface> m_target;
    platform::d3d::Direct3DDeviceRecord m_record;
    std::vector<std::shared_ptr<CD3DViewport>> m_viewports;
    std::vector<std::weak_ptr<CD3DTexture>> m_textures;
    std::vector<std::weak_ptr<CD3DMaterial>> m_materials;
    std::array<DWORD, 64> m_render{};
    std::array<DWORD, 8> m_light{};
    std::vector<D3DTLVERTEX> m_pool;
    bool m_inScene = false;
    unsigned long long m_triangles = 0;
};
