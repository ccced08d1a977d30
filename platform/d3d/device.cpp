// The Direct3D interface, materials, textures, viewports, execute buffers and the software
// device that runs them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/d3d.h"
#include "platform/d3d/raster.h"

using platform::d3d::Call;
using platform::d3d::CallFails;

// Leaves the enclosing function with the HRESULT that CallFails stores when it reports the named
// call as failing, and otherwise falls through. The hidden return means it only fits functions
// returning HRESULT, and whatever ran before it has already taken effect. The do/while wrapper
// makes it a single statement.
#define D3D_FAULT(call)                                                                            \
    do {                                                                                           \
        HRESULT fault_ = DD_OK;                                                                    \
        if (CallFails(call, &fault_))                                                              \
            return fault_;                                                                         \
    } while (0)

namespace {

// Copies the bytes out instead of casting the pointer, because records in an execute buffer can
// start at any byte offset. There is no bounds check: the caller must know that sizeof(T) bytes
// are readable at p.
template <class T>
T ReadAt(const BYTE* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// State arrays hold DWORDs, so a float state is kept as its bit pattern: 1.0f becomes 0x3F800000,
// not 1.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Undoes FloatBits when Run hands the fog range to the rasteriser.
float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

BYTE ColourByte(float c) {
    // Written as a negated test so that NaN also ends up as 0 and never reaches lround.
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    // Rounds to nearest with halves going up, so 0.5 gives 127.5 and then 128.
    return BYTE(std::lround(c * 255.0f));
}

// A channel of n bits scaled to 8.
unsigned Widen(unsigned value, int bits) {
    // With no bits, top below would be zero and the division would fail.
    if (bits <= 0)
        return 0;
    // Wide channels keep their top 8 bits; an 8-bit channel passes through unchanged.
    if (bits >= 8)
        return (value >> (bits - 8)) & 0xFF;
    const unsigned top = (1u << bits) - 1;
    // Scales with rounding so that full intensity stays full. For 5 bits top is 31: 31 gives (7905
    // + 15) / 31 = 255, and 16 gives (4080 + 15) / 31 = 132.
    return (value * 255 + top / 2) / top;
}

} // namespace

// Direct3D

HRESULT CDirect3D::EnumDevices(const D3DENUMDEVICESCALLBACK& callback) const {
    D3D_FAULT(Call::EnumDevices);
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Iterates over a copy, so a callback that alters the owner's record cannot invalidate the
    // loop.
    const std::vector<platform::d3d::Direct3DDeviceRecord> devices = m_owner->Record().devices;
    for (const auto& d : devices) {
        // The callback gets the address of a local copy, so writing through it does not change the
        // list.
        GUID guid = d.guid;
        // Cancelling only stops the listing; the call still returns DD_OK.
        if (callback(&guid, d.description.c_str(), d.name.c_str(), &d.hardware, &d.emulation) ==
            D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT CDirect3D::CreateViewport(std::shared_ptr<CD3DViewport>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    // Cleared before the fault check, so a caller never keeps an old viewport after a failure.
    out->reset();
    D3D_FAULT(Call::CreateViewport);
    *out = std::make_shared<CD3DViewport>();
    return DD_OK;
}

HRESULT CDirect3D::CreateMaterial(std::shared_ptr<CD3DMaterial>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    D3D_FAULT(Call::CreateMaterial);
    *out = std::make_shared<CD3DMaterial>();
    return DD_OK;
}

// Materials

HRESULT CD3DMaterial::SetMaterial(const D3DMATERIAL& material) {
    // The caller must fill in dwSize. On a mismatch the stored material stays as it was.
    if (material.dwSize != sizeof(D3DMATERIAL))
        return DDERR_INVALIDPARAMS;
    m_material = material;
    return DD_OK;
}

HRESULT CD3DMaterial::GetMaterial(D3DMATERIAL* material) const {
    if (!material)
        return DDERR_INVALIDPARAMS;
    *material = m_material;
    return DD_OK;
}

// A handle belongs to the device that issued it: it is a position in that device's table, so it
// means nothing to another device.
HRESULT CD3DMaterial::GetHandle(CD3DDevice* device, D3DMATERIALHANDLE* handle) {
    if (!device || !handle)
        return DDERR_INVALIDPARAMS;
    *handle = device->HandleOf(this);
    return DD_OK;
}

// Textures

HRESULT CD3DTexture::Load(CD3DTexture* source) {
    D3D_FAULT(Call::TextureLoad);
    if (!source || !source->m_surface || !m_surface)
        return DDERR_INVALIDPARAMS;
    CDDSurface& from = *source->m_surface;
    CDDSurface& to = *m_surface;
    // The pixels are copied as raw bytes without conversion, so both surfaces must agree in size
    // and bits per pixel.
    if (from.Width() != to.Width() || from.Height() != to.Height() ||
        from.Format().dwRGBBitCount != to.Format().dwRGBBitCount)
        return D3DERR_TEXTURE_LOAD_FAILED;
    DDSURFACEDESC s, d;
    HRESULT hr = from.Lock(nullptr, &s, DDLOCK_WAIT);
    if (hr != DD_OK)
        return hr;
    hr = to.Lock(nullptr, &d, DDLOCK_WAIT);
    if (hr != DD_OK) {
        // The source is already locked here and must be released before the error goes back.
        from.Unlock(s.lpSurface);
        return hr;
    }
    // Rounds up to whole bytes for formats below 8 bits: 5 texels of 4 bits are 20 bits, (20 + 7)
    // / 8 = 3 bytes. The 64-bit product keeps the multiplication from overflowing.
    const size_t rowBytes = size_t((ULONGLONG(to.Width()) * to.Format().dwRGBBitCount + 7) / 8);
    // Each surface steps by its own pitch, since the two may pad their rows differently. Only the
    // rowBytes that hold texels are copied.
    for (DWORD y = 0; y < to.Height(); ++y)
        std::memcpy(static_cast<BYTE*>(d.lpSurface) + size_t(y) * size_t(d.lPitch),
                    static_cast<const BYTE*>(s.lpSurface) + size_t(y) * size_t(s.lPitch), rowBytes);
    to.Unlock(d.lpSurface);
    from.Unlock(s.lpSurface);
    // Colours are copied into the destination's own palette, so the two surfaces do not come to
    // share one palette object. Nothing happens unless both have a palette.
    if (from.Palette() && to.Palette())
        to.Palette()->SetEntries(0, 0, 256, from.Palette()->Entries().data());
    return DD_OK;
}

HRESULT CD3DTexture::GetHandle(CD3DDevice* device, D3DTEXTUREHANDLE* handle) {
    if (!device || !handle)
        return DDERR_INVALIDPARAMS;
    D3D_FAULT(Call::TextureHandle);
    *handle = device->HandleOf(this);
    return DD_OK;
}

// Converts the surface to 0x00RRGGBB texels for DrawTriangle and caches the result until the
// surface or palette version changes. The texture owns the returned data, so the pointer is good
// only until a later call rebuilds the cache or the texture is destroyed. Null means there is
// nothing to sample, for example because the surface is lost.
const RasterTexture* CD3DTexture::Texels() {
    if (!m_surface || !m_surface->Owner() || m_surface->IsLost() == DDERR_SURFACELOST)
        return nullptr;
    const std::shared_ptr<CDDPalette> palette = m_surface->Palette();
    const unsigned paletteOf = palette ? palette->Version() : 0;
    // Palette changes count as well as pixel changes, because the cached texels already contain
    // the looked-up colours.
    if (m_texels && m_texelsOf == m_surface->Version() && m_paletteOf == paletteOf)
        return m_texels.get();
    LONG pitch = 0;
    const BYTE* pixels = m_surface->PixelsForDrawing(&pitch);
    if (!pixels)
        return nullptr;
    auto t = std::make_shared<RasterTexture>();
    const DDPIXELFORMAT& f = m_surface->Format();
    t->width = int(m_surface->Width());
    t->height = int(m_surface->Height());
    t->texels.assign(size_t(t->width) * size_t(t->height), 0);
    const DWORD masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    int shift[3], bits[3];
    for (int k = 0; k < 3; ++k) {
        shift[k] = platform::d3d::MaskShift(masks[k]);
        bits[k] = platform::d3d::MaskBits(masks[k]);
    }
    for (int y = 0; y < t->height; ++y) {
        const BYTE* row = pixels + ptrdiff_t(y) * pitch;
        for (int x = 0; x < t->width; ++x) {
            DWORD texel = 0;
            if (f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) {
                // Two 4-bit texels share a byte, the even column in the low half: 0x2A gives index
                // 10 for x = 0 and index 2 for x = 1.
                unsigned index = (f.dwFlags & DDPF_PALETTEINDEXED8)
                                     ? row[x]
                                     : (x % 2 == 0 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                // An indexed surface without a palette yields black texels, not a failure.
                if (palette) {
                    const PALETTEENTRY& e = palette->Entries()[index];
                    texel = DWORD(e.peRed) << 16 | DWORD(e.peGreen) << 8 | e.peBlue;
                }
            } else {
                const size_t bytes = f.dwRGBBitCount / 8;
                DWORD p = 0;
                // Copies only the bytes of this texel into a zeroed DWORD, so the neighbouring
                // texel does not leak into the upper bits and the last texel is not read past its
                // end.
                std::memcpy(&p, row + size_t(x) * bytes, bytes);
                // Red, green and blue go to bits 16, 8 and 0. With a red mask of 0xF800, a pixel
                // of 0xF800 isolates 31, which widens to 255 and lands as 0xFF0000.
                for (int k = 0; k < 3; ++k)
                    texel |= DWORD(Widen((p & masks[k]) >> shift[k], bits[k])) << (16 - 8 * k);
            }
            t->texels[size_t(y) * size_t(t->width) + size_t(x)] = texel;
        }
    }
    // Replaces the old cache only once the new one is complete; pointers returned earlier may
    // dangle from here on.
    m_texels = std::move(t);
    m_texelsOf = m_surface->Version();
    m_paletteOf = paletteOf;
    return m_texels.get();
}

// Viewports

HRESULT CD3DViewport::SetViewport(const D3DVIEWPORT& viewport) {
    D3D_FAULT(Call::SetViewport);
    // A viewport must be added to a device before it can be given its rectangle.
    if (!m_device)
        return D3DERR_SETVIEWPORTDATA_FAILED;
    if (viewport.dwWidth == 0 || viewport.dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    m_viewport = viewport;
    // Clear and Execute refuse the viewport until this is set. A rejected call above leaves the
    // previous rectangle in force.
    m_set = true;
    return DD_OK;
}

HRESULT CD3DViewport::GetViewport(D3DVIEWPORT* viewport) const {
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = m_viewport;
    return DD_OK;
}

HRESULT CD3DViewport::SetBackground(D3DMATERIALHANDLE material) {
    if (!m_device || !m_device->Material(material))
        return DDERR_INVALIDPARAMS;
    // Only the handle is kept. Clear looks it up each time, so later changes to the material's
    // diffuse colour show without another call here.
    m_background = material;
    return DD_OK;
}

// Fills the listed rectangles in the target, the depth buffer or both, depending on flags. With a
// count of zero nothing is filled; there is no implied whole-viewport clear.
HRESULT CD3DViewport::Clear(DWORD count, const D3DRECT* rects, DWORD flags) {
    if (!m_device || !m_set)
        return DDERR_INVALIDOBJECT;
    if (count > 0 && !rects)
        return DDERR_INVALIDPARAMS;
    CDDSurface* target = m_device->Target();
    const CRect whole(0, 0, LONG(target->Width()), LONG(target->Height()));
    // Stays 0 when the background handle is unset or its material no longer exists.
    DWORD fill = 0;
    if (const CD3DMaterial* m = m_device->Material(m_background)) {
        const D3DCOLORVALUE& c = m->Material().diffuse;
        fill = PackPixel(target->Format(), ColourByte(c.r), ColourByte(c.g), ColourByte(c.b));
    }
    LONG pitch = 0;
    // Both surfaces are resolved before anything is written, so a lost depth buffer is reported
    // while the target is still untouched.
    BYTE* pixels = (flags & D3DCLEAR_TARGET) ? target->PixelsForDrawing(&pitch) : nullptr;
    if ((flags & D3DCLEAR_TARGET) && !pixels)
        return DDERR_SURFACELOST;
    CDDSurface* depth = (flags & D3DCLEAR_ZBUFFER) ? target->ZBuffer() : nullptr;
    LONG depthPitch = 0;
    BYTE* depths = depth ? depth->PixelsForDrawing(&depthPitch) : nullptr;
    if (depth && !depths)
        return DDERR_SURFACELOST;
    const size_t bytes = target->Format().dwRGBBitCount / 8;
    const size_t depthBytes = depth ? depth->Width() ? (depthPitch / depth->Width()) : 0 : 0;
    for (DWORD i = 0; i < count; ++i) {
        CRect r(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
        // Rectangles are clipped to the target surface, not to the viewport, which keeps the row
        // writes below inside the pixels.
        r.IntersectRect(r, whole);
        if (r.IsRectEmpty())
            continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            if (pixels) {
                BYTE* row = pixels + ptrdiff_t(y) * pitch;
                for (LONG x = r.left; x < r.right; ++x)
                    std::memcpy(row + size_t(x) * bytes, &fill, bytes);
            }
            // The depth surface may be smaller than the target, so its rows and columns are
            // limited separately.
            if (depths && y < LONG(depth->Height())) {
                BYTE* row = depths + ptrdiff_t(y) * depthPitch;
                const LONG right = std::min(r.right, LONG(depth->Width()));
                // Filling with 0xFF bytes sets 16-bit depths to 65535, the largest value
                // DrawTriangle produces, so any new depth passes a less-or-equal test.
                if (right > r.left)
                    std::memset(row + size_t(r.left) * depthBytes, 0xFF,
                                size_t(right - r.left) * depthBytes);
            }
        }
    }
    if (pixels)
        target->Touch();
    if (depths)
        depth->Touch();
    return DD_OK;
}

// Execute buffers

HRESULT CD3DExecuteBuffer::Lock(D3DEXECUTEBUFFERDESC* desc) {
    D3D_FAULT(Call::LockExecuteBuffer);
    if (!desc)
        return DDERR_INVALIDPARAMS;
    // One lock at a time: a second Lock fails until Unlock is called.
    if (m_locked)
        return D3DERR_EXECUTE_LOCKED;
    desc->dwFlags = D3DDEB_BUFSIZE;
    desc->dwBufferSize = DWORD(m_bytes.size());
    // Points straight at the buffer's own storage, so the caller's writes need no copy back.
    // Execute refuses the buffer while it is locked.
    desc->lpData = m_bytes.data();
    m_locked = true;
    return DD_OK;
}

HRESULT CD3DExecuteBuffer::Unlock() {
    if (!m_locked)
        return D3DERR_EXECUTE_NOT_LOCKED;
    m_locked = false;
    return DD_OK;
}

HRESULT CD3DExecuteBuffer::SetExecuteData(const D3DEXECUTEDATA& data) {
    if (m_locked)
        return D3DERR_EXECUTE_LOCKED;
    // Offsets and lengths are stored unchecked; Run compares them with the buffer size before
    // using them.
    m_data = data;
    return DD_OK;
}

HRESULT CD3DExecuteBuffer::GetExecuteData(D3DEXECUTEDATA* data) const {
    if (!data)
        return DDERR_INVALIDPARAMS;
    *data = m_data;
    return DD_OK;
}

// The device

CD3DDevice::CD3DDevice(std::shared_ptr<CDDSurface> target,
                       const platform::d3d::Direct3DDeviceRecord& record)
    : m_target(std::move(target)), m_record(record) {
    m_render[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = 1;
    // Depth testing starts on only if a depth buffer is attached at this moment. One attached
    // later has to be enabled through the render state.
    m_render[D3DRENDERSTATE_ZENABLE] = m_target->ZBuffer() ? 1 : 0;
    m_render[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    m_render[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    m_render[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    m_render[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    m_render[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    m_render[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    m_render[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    m_render[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    m_render[D3DRENDERSTATE_SPECULARENABLE] = 1;
    // Fog distances are floats in a DWORD array, so they go in as bit patterns and Run turns them
    // back.
    m_light[D3DLIGHTSTATE_FOGSTART] = FloatBits(1.0f);
    m_light[D3DLIGHTSTATE_FOGEND] = FloatBits(100.0f);
    // The hardware description counts only if it names a colour model; otherwise the emulation
    // limits apply.
    const D3DDEVICEDESC& desc = record.hardware.dcmColorModel ? record.hardware : record.emulation;
    // The pool never exceeds 65536 entries, all that a triangle's 16-bit indices can reach. A
    // limit of 1024 gives 1024 entries, while 0 or 100000 gives 65536.
    m_pool.resize(desc.dwMaxVertexCount ? std::min<DWORD>(desc.dwMaxVertexCount, 65536) : 65536);
}

// Viewports are shared and can outlive the device, but they point back to it with a raw pointer.
// Clearing that makes their later calls fail instead of following a dead pointer.
CD3DDevice::~CD3DDevice() {
    for (const auto& v : m_viewports)
        v->m_device = nullptr;
}

HRESULT CD3DDevice::GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) const {
    // Either pointer may be null when the caller wants only one description.
    if (hardware)
        *hardware = m_record.hardware;
    if (emulation)
        *emulation = m_record.emulation;
    return DD_OK;
}

HRESULT CD3DDevice::EnumTextureFormats(
    const std::function<HRESULT(const DDSURFACEDESC&)>& callback) const {
    D3D_FAULT(Call::EnumTextureFormats);
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (const DDPIXELFORMAT& f : m_record.textureFormats) {
        DDSURFACEDESC d;
        d.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
        d.dwCaps = DDSCAPS_TEXTURE;
        d.ddpfPixelFormat = f;
        // As in EnumDevices, cancelling ends the loop but is not an error.
        if (callback(d) == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT CD3DDevice::AddViewport(const std::shared_ptr<CD3DViewport>& viewport) {
    D3D_FAULT(Call::AddViewport);
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    // A viewport belongs to one device at a time and must be deleted from its old one first.
    if (viewport->m_device && viewport->m_device != this)
        return DDERR_INVALIDPARAMS;
    // Adding it again succeeds without a second list entry, so a single DeleteViewport is enough
    // to remove it.
    if (viewport->m_device == this)
        return DD_OK;
    viewport->m_device = this;
    m_viewports.push_back(viewport);
    return DD_OK;
}

HRESULT CD3DDevice::DeleteViewport(CD3DViewport* viewport) {
    auto it = std::find_if(m_viewports.begin(), m_viewports.end(),
                           [viewport](const auto& v) { return v.get() == viewport; });
    if (it == m_viewports.end())
        return DDERR_INVALIDPARAMS;
    (*it)->m_device = nullptr;
    // This may drop the last reference and destroy the viewport, which is why its back pointer is
    // cleared beforehand.
    m_viewports.erase(it);
    return DD_OK;
}

HRESULT CD3DDevice::CreateExecuteBuffer(const D3DEXECUTEBUFFERDESC& desc,
                                        std::shared_ptr<CD3DExecuteBuffer>* out) {
    if (!out)
        return DDERR_INVALIDPARAMS;
    out->reset();
    D3D_FAULT(Call::CreateExecuteBuffer);
    // The size must be flagged as valid, nonzero and at most 64 << 20, or 67,108,864 bytes.
    if (!(desc.dwFlags & D3DDEB_BUFSIZE) || desc.dwBufferSize == 0 ||
        desc.dwBufferSize > (64u << 20))
        return D3DERR_EXECUTE_CREATE_FAILED;
    *out = std::make_shared<CD3DExecuteBuffer>(desc.dwBufferSize);
    return DD_OK;
}

HRESULT CD3DDevice::BeginScene() {
    D3D_FAULT(Call::BeginScene);
    // Scenes do not nest. The flag set below is what Execute requires before it runs a buffer.
    if (m_inScene)
        return DDERR_GENERIC;
    m_inScene = true;
    return DD_OK;
}

HRESULT CD3DDevice::EndScene() {
    D3D_FAULT(Call::EndScene);
    if (!m_inScene)
        return DDERR_GENERIC;
    m_inScene = false;
    return DD_OK;
}

// Returns the position in the table plus one, keeping 0 free to mean no texture. The table holds
// weak references, so a handle does not keep its texture alive. The texture must be non-null and
// owned by a shared_ptr, as shared_from_this needs one.
D3DTEXTUREHANDLE CD3DDevice::HandleOf(CD3DTexture* texture) {
    // A texture already in the table gets the same handle again, so this search has to come before
    // any slot is reused.
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_textures[i].lock().get() == texture)
            return D3DTEXTUREHANDLE(i + 1);
    // Reuses the slot of a destroyed texture before growing the table. With slots A, expired, C, a
    // new texture gets handle 2, so an old copy of handle 2 now names the new texture.
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_textures[i].expired()) {
            m_textures[i] = texture->shared_from_this();
            return D3DTEXTUREHANDLE(i + 1);
        }
    m_textures.push_back(texture->shared_from_this());
    return D3DTEXTUREHANDLE(m_textures.size());
}

// Same scheme as for textures but with its own table, so material 1 and texture 1 are unrelated.
D3DMATERIALHANDLE CD3DDevice::HandleOf(CD3DMaterial* material) {
    for (size_t i = 0; i < m_materials.size(); ++i)
        if (m_materials[i].lock().get() == material)
            return D3DMATERIALHANDLE(i + 1);
    for (size_t i = 0; i < m_materials.size(); ++i)
        if (m_materials[i].expired()) {
            m_materials[i] = material->shared_from_this();
            return D3DMATERIALHANDLE(i + 1);
        }
    m_materials.push_back(material->shared_from_this());
    return D3DMATERIALHANDLE(m_materials.size());
}

CD3DMaterial* CD3DDevice::Material(D3DMATERIALHANDLE handle) const {
    if (handle == 0 || handle > m_materials.size())
        return nullptr;
    // The temporary shared_ptr is gone on return, so the raw pointer is valid only while someone
    // else owns the material.
    return m_materials[handle - 1].lock().get();
}

// Null for 0, for an unknown handle and for a destroyed texture; Run then draws untextured. The
// caller does not gain ownership.
CD3DTexture* CD3DDevice::Texture(D3DTEXTUREHANDLE handle) const {
    if (handle == 0 || handle > m_textures.size())
        return nullptr;
    return m_textures[handle - 1].lock().get();
}

DWORD CD3DDevice::RenderState(DWORD state) const {
    // Unknown states read as 0 instead of going past the array.
    return state < m_render.size() ? m_render[state] : 0;
}

DWORD CD3DDevice::LightState(DWORD state) const {
    return state < m_light.size() ? m_light[state] : 0;
}

HRESULT CD3DDevice::Execute(CD3DExecuteBuffer* buffer, CD3DViewport* viewport, DWORD flags) {
    D3D_FAULT(Call::Execute);
    (void)flags;
    // The viewport must have been added to this very device and had SetViewport succeed.
    if (!buffer || !viewport || viewport->m_device != this || !viewport->m_set)
        return DDERR_INVALIDPARAMS;
    // Buffers run only between BeginScene and EndScene, and only once unlocked.
    if (!m_inScene || buffer->IsLocked())
        return D3DERR_EXECUTE_FAILED;
    D3DEXECUTEDATA data;
    buffer->GetExecuteData(&data);
    return Run(buffer->Bytes().data(), buffer->Bytes().size(), data, viewport);
}

// Walks the instruction list: state records update the device, vertex records fill the pool, and
// triangle records draw from the pool with the state current at that point. States persist into
// later calls. An error stops the walk but does not undo what earlier instructions changed or
// drew.
HRESULT CD3DDevice::Run(const BYTE* bytes, size_t size, const D3DEXECUTEDATA& data,
                        CD3DViewport* viewport) {
    const size_t vertexBytes = size_t(data.dwVertexCount) * sizeof(D3DTLVERTEX);
    // Each offset is tested first, so the subtraction after it cannot wrap. For a size of 100 and
    // an offset of 90, a length of 20 is refused because 20 > 10.
    if (data.dwVertexOffset > size || vertexBytes > size - data.dwVertexOffset ||
        data.dwInstructionOffset > size || data.dwInstructionLength > size - data.dwInstructionOffset)
        return D3DERR_EXECUTE_FAILED;
    const BYTE* vertices = bytes + data.dwVertexOffset;
    size_t pos = data.dwInstructionOffset;
    const size_t end = pos + data.dwInstructionLength;
    // One past the highest pool entry filled during this run. It starts at zero, so a buffer must
    // process vertices before its triangles can refer to them.
    size_t poolValid = 0;

    // Running out of room for another header ends the walk normally, so a closing D3DOP_EXIT is
    // not required.
    while (pos + sizeof(D3DINSTRUCTION) <= end) {
        const D3DINSTRUCTION in = ReadAt<D3DINSTRUCTION>(bytes + pos);
        pos += sizeof(D3DINSTRUCTION);
        const size_t recordBytes = size_t(in.bSize) * in.wCount;
        // Checked here once for all opcodes, so the cases below need only verify that each record
        // is large enough.
        if (recordBytes > end - pos)
            return D3DERR_EXECUTE_FAILED;
        const BYTE* record = bytes + pos;
        switch (in.bOpcode) {
        case D3DOP_EXIT:
            return DD_OK;
        case D3DOP_STATERENDER:
        case D3DOP_STATELIGHT:
            // bSize is the stride between records. Larger ones are accepted and their extra bytes
            // ignored; smaller ones would make ReadAt run past the record. An empty instruction
            // reads nothing, so its size does not matter.
            if (in.wCount && in.bSize < sizeof(D3DSTATE))
                return D3DERR_EXECUTE_FAILED;
            for (WORD i = 0; i < in.wCount; ++i) {
                const D3DSTATE st = ReadAt<D3DSTATE>(record + size_t(i) * in.bSize);
                if (in.bOpcode == D3DOP_STATERENDER) {
                    // The type is used directly as an array index, so it must be in range. States
                    // set earlier in the same instruction stay set.
                    if (st.dtstStateType >= m_render.size())
                        return D3DERR_EXECUTE_FAILED;
                    m_render[st.dtstStateType] = st.dwArg[0];
                } else {
                    if (st.dtstStateType >= m_light.size())
                        return D3DERR_EXECUTE_FAILED;
                    m_light[st.dtstStateType] = st.dwArg[0];
                }
            }
            break;
        case D3DOP_PROCESSVERTICES:
            if (in.wCount && in.bSize < sizeof(D3DPROCESSVERTICES))
                return D3DERR_EXECUTE_FAILED;
            for (WORD i = 0; i < in.wCount; ++i) {
                const D3DPROCESSVERTICES pv =
                    ReadAt<D3DPROCESSVERTICES>(record + size_t(i) * in.bSize);
                // Only copies: the vertices come transformed and lit.
                if ((pv.dwFlags & 7) != D3DPROCESSVERTICES_COPY ||
                    size_t(pv.wStart) + pv.dwCount > data.dwVertexCount ||
                    size_t(pv.wDest) + pv.dwCount > m_pool.size())
                    return D3DERR_EXECUTE_FAILED;
                std::memcpy(m_pool.data() + pv.wDest, vertices + size_t(pv.wStart) * sizeof(D3DTLVERTEX),
                            size_t(pv.dwCount) * sizeof(D3DTLVERTEX));
                // Copying 3 vertices from wStart 4 to wDest 0 puts vertices 4 to 6 in pool entries
                // 0 to 2 and makes this at least 3.
                poolValid = std::max(poolValid, size_t(pv.wDest) + pv.dwCount);
            }
            break;
        case D3DOP_TRIANGLE: {
            if (in.wCount == 0)
                break;
            if (in.bSize < sizeof(D3DTRIANGLE))
                return D3DERR_EXECUTE_FAILED;
            // Target and state are rebuilt for each triangle instruction, so state changes between
            // two of them take effect.
            RasterTarget target;
            target.pixels = m_target->PixelsForDrawing(&target.pitch);
            if (!target.pixels)
                return DDERR_SURFACELOST;
            target.format = m_target->Format();
            const D3DVIEWPORT& vp = viewport->Viewport();
            CRect clip(LONG(vp.dwX), LONG(vp.dwY), LONG(vp.dwX + vp.dwWidth),
                       LONG(vp.dwY + vp.dwHeight));
            // DrawTriangle relies on this clip alone to stay inside the surface, so a viewport
            // reaching beyond the target has to be cut down here.
            clip.IntersectRect(clip, CRect(0, 0, LONG(m_target->Width()), LONG(m_target->Height())));
            target.clip = clip;
            RasterState state;
            state.shadeMode = m_render[D3DRENDERSTATE_SHADEMODE];
            state.perspective = m_render[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
            state.filter = m_render[D3DRENDERSTATE_TEXTUREMAG];
            state.blend = m_render[D3DRENDERSTATE_TEXTUREMAPBLEND];
            state.zFunc = m_render[D3DRENDERSTATE_ZFUNC];
            state.zWrite = m_render[D3DRENDERSTATE_ZWRITEENABLE] != 0;
            state.specular = m_render[D3DRENDERSTATE_SPECULARENABLE] != 0;
            state.cull = m_render[D3DRENDERSTATE_CULLMODE];
            // Fog needs both the render state switch and a fog mode from the light states.
            state.fog = m_render[D3DRENDERSTATE_FOGENABLE] != 0 &&
                        m_light[D3DLIGHTSTATE_FOGMODE] != D3DFOG_NONE;
            state.fogColour = m_render[D3DRENDERSTATE_FOGCOLOR];
            state.fogMode = m_light[D3DLIGHTSTATE_FOGMODE];
            state.fogStart = BitsFloat(m_light[D3DLIGHTSTATE_FOGSTART]);
            state.fogEnd = BitsFloat(m_light[D3DLIGHTSTATE_FOGEND]);
            if (m_render[D3DRENDERSTATE_ZENABLE]) {
                CDDSurface* depth = m_target->ZBuffer();
                LONG depthPitch = 0;
                BYTE* depths = depth && depth->Format().dwRGBBitCount == 0
                                   ? depth->PixelsForDrawing(&depthPitch)
                                   : nullptr;
                DDSURFACEDESC dd;
                // Depth testing is turned on only for a 16-bit buffer at least as large as the
                // target, because DrawTriangle reads it as WORDs at the same coordinates as the
                // pixels. Otherwise the triangles are drawn without it.
                if (depths && depth->GetSurfaceDesc(&dd) == DD_OK && dd.dwZBufferBitDepth == 16 &&
                    depth->Width() >= m_target->Width() && depth->Height() >= m_target->Height()) {
                    target.depth = reinterpret_cast<WORD*>(depths);
                    target.depthPitch = depthPitch;
                    state.zEnable = true;
                }
            }
            if (CD3DTexture* texture = Texture(m_render[D3DRENDERSTATE_TEXTUREHANDLE]))
                state.texture = texture->Texels();
            for (WORD i = 0; i < in.wCount; ++i) {
                const D3DTRIANGLE t = ReadAt<D3DTRIANGLE>(record + size_t(i) * in.bSize);
                // Indices are checked before the pool is read. Triangles ahead of a bad one have
                // already been drawn.
                if (t.v1 >= poolValid || t.v2 >= poolValid || t.v3 >= poolValid)
                    return D3DERR_EXECUTE_FAILED;
                // Counts triangles that cover at least one pixel position inside the clip, even if
                // the depth test then rejects every pixel.
                if (DrawTriangle(target, state, m_pool[t.v1], m_pool[t.v2], m_pool[t.v3]))
                    ++m_triangles;
            }
            m_target->Touch();
            break;
        }
        // Status records are checked for size and then skipped.
        case D3DOP_SETSTATUS:
            if (in.wCount && in.bSize < sizeof(D3DSTATUS))
                return D3DERR_EXECUTE_FAILED;
            break;
        default:
            return D3DERR_EXECUTE_FAILED;
        }
        // Steps by the size declared in the header, whatever the case above consumed.
        pos += recordBytes;
    }
    return DD_OK;
}
