// The polygon batches and the texture table: textures by key, loaded from prepared surfaces or
// image files through a system-memory source, their handles, release and reload, and images
// turned into texture surfaces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/pixmap.h"
#include "view3d/d3dview.h"

namespace {

// The exception is allocated with new and thrown as a pointer, so a handler has to name
// CDirectXException*, as AddTexture does, and whoever finally handles it owns the object.
[[noreturn]] void Throw(const char* text, HRESULT result) {
    throw new CDirectXException(text, result);
}

[[noreturn]] void Throw(const char* text) {
    throw new CDirectXException(text);
}

// Vertices and triangles of a polygon of the kind.
constexpr int kVertices[4] = {0, 3, 4, 5};
// Both tables are indexed by kind. Entry 0 only fills the slot, since HasRoom refuses kinds
// outside 1 to 3; kind 3, for instance, takes five vertices and three triangles.
constexpr int kTriangles[4] = {0, 1, 2, 3};

// An image file's path on disk: the name where it is, else in the first search path that has
// it.
std::string ImagePath(const char* file) {
    const std::string name = file ? file : "";
    if (GetPathKind(name.c_str()) == 1)
        return name;
    for (const std::string& dir : TheFileSystem().SearchPaths()) {
        const std::string path = JoinSearchPath(dir, name);
        if (GetPathKind(path.c_str()) == 1)
            return path;
    }
    // Nothing matched, so the caller gets the bare name and its own attempt to load it decides the
    // outcome.
    return name;
}

} // namespace

// Batches

void PolygonBatch::Size(DWORD limit) {
    // The same limit sizes both arrays, and the counts return to zero so that filling starts at
    // the front. A batch that was never sized has empty arrays, so HasRoom refuses every polygon
    // for it.
    vertices.assign(limit, D3DTLVERTEX{});
    triangles.assign(limit, D3DTRIANGLE{});
    vertexCount = 0;
    triangleCount = 0;
}

// Vertices and triangles are checked together before anything is written, so a polygon goes in
// whole or not at all. With a limit of 10 and 6 vertices used, kind 2 still fits (6 + 4 = 10) but
// kind 3 does not (6 + 5 = 11).
bool PolygonBatch::HasRoom(int kind) const {
    if (kind < 1 || kind > 3)
        return false;
    return size_t(vertexCount) + size_t(kVertices[kind]) <= vertices.size() &&
           size_t(triangleCount) + size_t(kTriangles[kind]) <= triangles.size();
}

bool PolygonBatch::AddPolygon(const D3DTLVERTEX* polygon, int kind) {
    if (!polygon || !HasRoom(kind))
        return false;
    // The index of the polygon's first vertex is taken before vertexCount moves, because the
    // triangles below refer to positions in the whole batch, not in the polygon.
    const LONG n = vertexCount;
    std::copy(polygon, polygon + kVertices[kind], vertices.begin() + n);
    auto triangle = [this](LONG a, LONG b, LONG c) {
        D3DTRIANGLE& t = triangles[size_t(triangleCount++)];
        // Indices are stored as WORDs, so a batch must not hold more than 65536 vertices or the
        // higher ones would wrap around.
        t.v1 = WORD(a);
        t.v2 = WORD(b);
        t.v3 = WORD(c);
    };
    switch (kind) {
    case 1:
        triangle(n, n + 1, n + 2);
        break;
    // Vertices arrive in strip order, with the outline running 0, 1, 3, 2. The second triangle
    // crosses the shared edge 1-2 in the opposite direction to the first, so both wind the same
    // way and are treated alike by culling.
    case 2:
        triangle(n, n + 1, n + 2);
        triangle(n + 1, n + 3, n + 2);
        break;
    // Kind 3 has the outline 0, 1, 4, 3, 2. The three triangles share the edges 1-2 and 1-3, each
    // crossed in opposite directions by its two neighbours, which keeps one winding throughout.
    // With n = 10 they are 10 11 12, 13 12 11 and 14 13 11.
    default:
        triangle(n, n + 1, n + 2);
        triangle(n + 3, n + 2, n + 1);
        triangle(n + 4, n + 3, n + 1);
        break;
    }
    vertexCount += kVertices[kind];
    return true;
}

// Finds the batch for the key by a linear search on the low 16 bits, so keys that differ only
// above them share one batch. A full batch makes the call return FALSE; no second batch is started
// for the same key. Adding a batch can move the list's storage, so references into the list must
// not be kept across calls.
BOOL CD3DView::AddPolygonToBatches(std::vector<PolygonBatch>& list, DWORD key,
                                   const D3DTLVERTEX* polygon, int kind, DWORD limit) {
    for (PolygonBatch& b : list)
        if (WORD(b.textureKey) == WORD(key))
            return b.AddPolygon(polygon, kind) ? TRUE : FALSE;
    PolygonBatch batch;
    batch.textureKey = key;
    // A new batch gets its storage before anything is written into it.
    batch.Size(limit);
    list.push_back(std::move(batch));
    return list.back().AddPolygon(polygon, kind) ? TRUE : FALSE;
}

// Textures

BOOL CD3DView::LoadTerrainTextures(D3DTerrainSurfaces& surfaces) {
    // One limit serves all the terrain batches, for their vertices and triangles alike.
    const DWORD limit = VertexLimit();
    for (int type = 0; type < D3DTerrainTypes; ++type)
        for (int variant = 0; variant < 2; ++variant) {
            // The key holds the type in its high byte and the variant in its low byte, while
            // surfaces and batches are packed in pairs: type 3, variant 1 has key 0x301 and index
            // 7.
            const DWORD key = DWORD(type) << 8 | DWORD(variant);
            const size_t i = size_t(2 * type + variant);
            PolygonBatch& batch = batches[i];
            batch.textureKey = key;
            if (currentDriver.doesTextures && surfaces[i]) {
                bool inVideo = false;
                // The call hands the surface over to the texture record, which keeps it as the
                // source for later loads. Failures inside throw, so the code after it runs only
                // with a loaded texture.
                LoadTextureSurf(key, &inVideo, std::move(surfaces[i]));
                surfaces[i].reset();
                if (!inVideo && currentDriver.isHardware) {
                    // Dropped rather than used from system memory; the type's other variant
                    // is not loaded either.
                    ReleaseTexture(key);
                    break;
                }
                // The handle can only be fetched once the texture interface exists, so this
                // follows the load. The batch gets its storage only after both steps have
                // succeeded.
                GetTextureHandle(key);
                batch.Size(limit);
            } else {
                // Without a texture the batch is emptied, but any storage it already has is left
                // as it is.
                batch.vertexCount = 0;
                batch.triangleCount = 0;
            }
        }
    CreateTerrainMaterial();
    return TRUE;
}

// Copies a source surface into a newly created destination and leaves the surface and its texture
// interface in the record. The steps depend on one another: describe the source, create the
// destination in the same size and format, attach a palette if the format is indexed, load, then
// see where the memory ended up. A null source, such as an image that could not be read, becomes
// an exception here.
void CD3DView::MakeTextureDestination(DWORD key, std::shared_ptr<CDDSurface> source, bool* inVideo) {
    TextureRecord& record = textures.Get(key);
    if (record.surface)
        record.surface.reset();
    if (!source)
        Throw("Can't create src texture surface in LoadTextureSurf");
    std::shared_ptr<CD3DTexture> sourceTexture;
    lastResult = source->QueryTexture(&sourceTexture);
    if (lastResult != DD_OK)
        Throw("Failed to obtain D3D texture interface for a source texture.\n", lastResult);
    DDSURFACEDESC s;
    if (GetSurfaceDesc(&s, source.get()) != DD_OK)
        Throw("Could not get the surface description of the source texture.\n", lastResult);
    DDSURFACEDESC d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwWidth = s.dwWidth;
    d.dwHeight = s.dwHeight;
    d.ddpfPixelFormat = s.ddpfPixelFormat;
    // With DDSCAPS_ALLOCONLOAD the surface gets its memory only when the texture is loaded into
    // it. System memory is requested for a software driver; for hardware the placement is left
    // open and checked at the end.
    d.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD |
               (currentDriver.isHardware ? 0 : DDSCAPS_SYSTEMMEMORY);
    if (MakeSurface(&d, &record.surface) != DD_OK)
        Throw("Could not create the destination texture surface.\n", lastResult);
    // From here on the record holds a partly built texture, so each failure clears both pointers
    // before throwing. Otherwise later calls would find a record.texture that was never loaded.
    auto fail = [this, &record](const char* text) {
        record.texture.reset();
        record.surface.reset();
        Throw(text, lastResult);
    };
    const DWORD formatFlags = s.ddpfPixelFormat.dwFlags;
    if (formatFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) {
        // An indexed destination needs a palette of matching depth attached before Load. The
        // entries passed are only zeroes, and DDPCAPS_INITIALIZE is not given.
        const std::array<PALETTEENTRY, 256> zero{};
        std::shared_ptr<CDDPalette> destinationPalette;
        const DWORD caps = (formatFlags & DDPF_PALETTEINDEXED8) ? DDPCAPS_8BIT | DDPCAPS_ALLOW256
                                                                : DDPCAPS_4BIT;
        lastResult = directDraw->CreatePalette(caps, zero.data(), &destinationPalette);
        if (lastResult != DD_OK)
            fail("Failed to create a palette for the destination texture.\n");
        lastResult = record.surface->SetPalette(destinationPalette);
        if (lastResult != DD_OK)
            fail("Failed to set the destination texture's palette.\n");
    }
    lastResult = record.surface->QueryTexture(&record.texture);
    if (lastResult != DD_OK)
        fail("Failed to obtain D3D texture interface for a destination texture.\n");
    lastResult = record.texture->Load(sourceTexture.get());
    if (lastResult != DD_OK)
        fail("Could not load a source texture into a destination texture.\n");
    // These references are no longer needed. A source made from a file disappears here, whereas a
    // prepared one lives on through the record.
    sourceTexture.reset();
    source.reset();
    // The description is read again because the capabilities asked for do not say where the memory
    // was placed; that is known only after the load. The callers use the answer to drop textures
    // that a hardware driver did not get into video memory.
    if (GetSurfaceDesc(&d, record.surface.get()) != DD_OK)
        fail("Could not get the surface description of the loaded texture surface.\n");
    *inVideo = (d.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
}

BOOL CD3DView::LoadTextureSurf(DWORD key, bool* inVideo, std::shared_ptr<CDDSurface> source) {
    // The prepared surface stays with the record: a lost or released texture is loaded again
    // from it, not from the record's file.
    textures.Get(key).source = source;
    MakeTextureDestination(key, std::move(source), inVideo);
    return TRUE;
}

BOOL CD3DView::LoadTextureSurf(DWORD key, bool* inVideo) {
    TextureRecord& record = textures.Get(key);
    std::shared_ptr<CDDSurface> source = record.source;
    // The record's own source is preferred, and the image file is read only when there is none or
    // its memory was lost. The surface made from the file is not stored in the record, so the next
    // load reads the file again.
    if (!source || source->IsLost() == DDERR_SURFACELOST)
        source = CreateSurfaceFromImage(record.file.c_str(), currentTextureFormat.desc,
                                        DDSCAPS_SYSTEMMEMORY);
    MakeTextureDestination(key, std::move(source), inVideo);
    return TRUE;
}

// Refills the existing destination instead of building a new one, so the record's surface, texture
// interface and handle all stay the same. This needs a texture that was loaded earlier and not
// released.
BOOL CD3DView::ReloadTextureSurf(DWORD key) {
    TextureRecord& record = textures.Get(key);
    std::shared_ptr<CDDSurface> source = record.source;
    if (!source || source->IsLost() == DDERR_SURFACELOST)
        source = CreateSurfaceFromImage(record.file.c_str(), currentTextureFormat.desc,
                                        DDSCAPS_SYSTEMMEMORY);
    if (!source)
        Throw("Failed in ReloadTextureSurf\n");
    std::shared_ptr<CD3DTexture> sourceTexture;
    lastResult = source->QueryTexture(&sourceTexture);
    if (lastResult != DD_OK)
        Throw("Failed to obtain D3D texture interface for a source texture.\n", lastResult);
    // A record without a texture gets DDERR_INVALIDOBJECT in place of a call, so it takes the same
    // throwing path as a failed load.
    lastResult = record.texture ? record.texture->Load(sourceTexture.get()) : DDERR_INVALIDOBJECT;
    if (lastResult != DD_OK)
        Throw("Could not load a source texture into a destination texture.\n", lastResult);
    return TRUE;
}

// Each pass through MakeTextureDestination produces a new texture interface, so the handle has to
// be fetched again after every such load before drawing uses it.
BOOL CD3DView::GetTextureHandle(DWORD key) {
    TextureRecord& record = textures.Get(key);
    lastResult = record.texture ? record.texture->GetHandle(device.get(), &record.handle)
                                : DDERR_INVALIDOBJECT;
    if (lastResult != DD_OK)
        Throw("Could not get a handle to loaded texture.\n", lastResult);
    return TRUE;
}

void CD3DView::ReleaseTexture(DWORD key) {
    // The whole record goes, its source and file name included, so LoadAllTextures will not bring
    // this texture back.
    textures.Remove(key);
}

// Drops only the surfaces and texture interfaces. The records keep their sources and file names,
// from which LoadAllTextures can rebuild them.
void CD3DView::ReleaseAllTextures() {
    for (DWORD key : textures.Keys()) {
        TextureRecord& r = textures.Get(key);
        r.surface.reset();
        r.texture.reset();
    }
}

BOOL CD3DView::LoadAllTextures() {
    if (!currentDriver.doesTextures)
        return TRUE;
    for (DWORD key : textures.Keys()) {
        bool inVideo = false;
        LoadTextureSurf(key, &inVideo);
        // The first texture that lands outside video memory on a hardware driver is removed and
        // ends the loop, leaving the remaining keys unloaded. The result is still TRUE; real
        // failures arrive as exceptions.
        if (!inVideo && currentDriver.isHardware) {
            ReleaseTexture(key);
            break;
        }
        GetTextureHandle(key);
    }
    return TRUE;
}

BOOL CD3DView::AddTexture(DWORD key, const char* file) {
    constexpr int kMost = 15;
    // Every record in the table counts, those loaded from prepared surfaces included. With 15
    // present the next call throws before anything is changed.
    if (textures.Count() >= size_t(kMost)) {
        char text[64];
        std::snprintf(text, sizeof text, "Can only load %i textures.", kMost);
        Throw(text);
    }
    TextureRecord& record = textures.Get(key);
    // Clearing the record first matters when a key is used again: an old source left in place
    // would be preferred over the new file.
    record = TextureRecord{};
    record.file = file ? file : "";
    // If the driver has no textures, only the file name is recorded and the call succeeds.
    if (currentDriver.doesTextures) {
        try {
            bool inVideo = false;
            LoadTextureSurf(key, &inVideo);
            if (!inVideo && currentDriver.isHardware)
                ReleaseTexture(key);
            else
                GetTextureHandle(key);
        } catch (CDirectXException*) {
            // A failed load leaves no half-filled record behind, so it neither counts towards the
            // limit nor is tried again by LoadAllTextures. The same exception pointer is then
            // passed on.
            textures.Remove(key);
            throw;
        }
    }
    return TRUE;
}

// Takes the pixel format from the argument and the size from the image, then converts pixel by
// pixel. Failures here return null rather than throw, and the texture loaders pass that null to
// code that raises the exception.
std::shared_ptr<CDDSurface> CD3DView::CreateSurfaceFromImage(const char* file,
                                                             const DDSURFACEDESC& format,
                                                             DWORD caps) {
    if (!directDraw)
        return nullptr;
    CPixMap image;
    try {
        image.Load(ImagePath(file).c_str());
    } catch (const CDirectXException&) {
        return nullptr;
    }
    DDSURFACEDESC d = format;
    // Only these four fields of the copied description are to be used; the size and capabilities
    // are replaced below.
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(image.Width());
    d.dwHeight = DWORD(image.Height());
    d.dwCaps = caps | DDSCAPS_TEXTURE;
    std::shared_ptr<CDDSurface> surface;
    lastResult = directDraw->CreateSurface(d, &surface);
    if (lastResult != DD_OK)
        return nullptr;
    DDSURFACEDESC locked;
    lastResult = surface->Lock(nullptr, &locked, 0);
    if (lastResult != DD_OK)
        return nullptr;
    BYTE* pixels = static_cast<BYTE*>(locked.lpSurface);
    const LONG width = image.Width(), height = image.Height();
    const DDPIXELFORMAT& f = format.ddpfPixelFormat;

    if (f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) {
        const bool eight = (f.dwFlags & DDPF_PALETTEINDEXED8) != 0;
        const size_t most = eight ? 256 : 16;
        // The palette is built as the pixels are read: a colour takes the next free index at its
        // first appearance, and its position here is its palette entry. Colours are packed as
        // 0xRRGGBB, so red 255, green 128, blue 0 is 0xFF8000.
        std::vector<DWORD> colours;
        for (LONG y = 0; y < height; ++y) {
            // Rows are stepped by the locked pitch, which can be larger than the width of the
            // pixels.
            BYTE* row = pixels + ptrdiff_t(y) * locked.lPitch;
            for (LONG x = 0; x < width; ++x) {
                BYTE r = 0, g = 0, b = 0;
                image.GetPixelRGB(DWORD(y * width + x), r, g, b);
                const DWORD colour = DWORD(r) << 16 | DWORD(g) << 8 | b;
                auto found = std::find(colours.begin(), colours.end(), colour);
                size_t index;
                if (found != colours.end()) {
                    index = size_t(found - colours.begin());
                } else if (colours.size() < most) {
                    colours.push_back(colour);
                    index = colours.size() - 1;
                } else {
                    // A full palette: the nearest colour it holds, the first of equals.
                    index = 0;
                    // Distance is the sum of squared channel differences. The strict comparison
                    // below is what keeps the earliest entry on a tie.
                    long best = std::numeric_limits<long>::max();
                    for (size_t i = 0; i < colours.size(); ++i) {
                        const long dr = long(colours[i] >> 16 & 0xFF) - r;
                        const long dg = long(colours[i] >> 8 & 0xFF) - g;
                        const long db = long(colours[i] & 0xFF) - b;
                        const long distance = dr * dr + dg * dg + db * db;
                        if (distance < best) {
                            best = distance;
                            index = i;
                        }
                    }
                }
                // In 4-bit form two pixels share a byte, the even one in the low half. The even
                // pixel writes the whole byte and so clears the high half, which lets the odd one
                // be combined by OR: indices 3 and 10 give 0x03, then 0xA3. Left-to-right order is
                // therefore required.
                if (eight)
                    row[x] = BYTE(index);
                else if (x % 2 == 0)
                    row[x / 2] = BYTE(index);
                else
                    row[x / 2] = BYTE(row[x / 2] | index << 4);
            }
        }
        surface->Unlock(locked.lpSurface);
        std::array<PALETTEENTRY, 256> entries{};
        // Slots beyond the colours found are marked reserved. A 4-bit format collects at most 16
        // colours, so all its indices lie in the first 16 entries.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i < colours.size())
                entries[i] = {BYTE(colours[i] >> 16), BYTE(colours[i] >> 8), BYTE(colours[i]), 0};
            else
                entries[i].peFlags = D3DPAL_RESERVED;
        }
        std::shared_ptr<CDDPalette> imagePalette;
        lastResult = directDraw->CreatePalette(
            (eight ? DDPCAPS_8BIT | DDPCAPS_ALLOW256 : DDPCAPS_4BIT) | DDPCAPS_INITIALIZE,
            entries.data(), &imagePalette);
        if (lastResult != DD_OK)
            return nullptr;
        lastResult = surface->SetPalette(imagePalette);
        if (lastResult != DD_OK)
            return nullptr;
        return surface;
    }

    const DWORD masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    int shift[3];
    DWORD scale[3];
    for (int k = 0; k < 3; ++k) {
        shift[k] = platform::d3d::MaskShift(masks[k]);
        // Levels is the channel's largest value, and scale the divisor that brings 0 to 255 down
        // to it. For a 5-bit red mask 0xF800 the shift is 11, levels 31 and scale 255 / 31 = 8, so
        // a red of 200 becomes 25 and is stored as 0xC800. An empty mask would divide by zero,
        // hence the fallback to 1; the mask then removes the channel.
        const DWORD levels = masks[k] >> shift[k];
        scale[k] = levels ? std::max<DWORD>(1, 255 / levels) : 1;
    }
    const DWORD bits = f.dwRGBBitCount;
    // Pixels are written as 1, 2 or 4 whole bytes. Other depths give null, after unlocking the
    // surface.
    if (bits != 8 && bits != 16 && bits != 32) {
        surface->Unlock(locked.lpSurface);
        return nullptr;
    }
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = pixels + ptrdiff_t(y) * locked.lPitch;
        for (LONG x = 0; x < width; ++x) {
            BYTE c[3] = {0, 0, 0};
            image.GetPixelRGB(DWORD(y * width + x), c[0], c[1], c[2]);
            DWORD p = 0;
            for (int k = 0; k < 3; ++k)
                p |= ((c[k] / scale[k]) << shift[k]) & masks[k];
            // Copies the low bytes of p, which relies on little-endian order. Bits outside the
            // three masks stay zero.
            std::memcpy(row + size_t(x) * (bits / 8), &p, bits / 8);
        }
    }
    surface->Unlock(locked.lpSurface);
    return surface;
}

// Makes a system-memory surface in the current texture format and the requested size, without
// filling it. Null means that DirectDraw is absent or creation failed, with the code in lastResult
// for the latter.
std::shared_ptr<CDDSurface> CD3DView::CreateTextureSurface(DWORD width, DWORD height) {
    if (!directDraw)
        return nullptr;
    DDSURFACEDESC d = currentTextureFormat.desc;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    d.dwWidth = width;
    d.dwHeight = height;
    std::shared_ptr<CDDSurface> surface;
    lastResult = directDraw->CreateSurface(d, &surface);
    return lastResult == DD_OK ? surface : nullptr;
}

std::shared_ptr<CDDPalette> CD3DView::CreatePalette(PALETTEENTRY* entries, int count) {
    if (!directDraw || !entries)
        return nullptr;
    // The caller's array is changed and must have room for 256 entries whatever the count, since
    // the palette is initialised from all of them. A count of 200 marks entries 200 to 255 as
    // reserved; a negative count marks them all.
    for (int i = std::max(count, 0); i < 256; ++i)
        entries[i].peFlags = D3DPAL_RESERVED;
    std::shared_ptr<CDDPalette> result;
    lastResult = directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_INITIALIZE | DDPCAPS_ALLOW256,
                                           entries, &result);
    return lastResult == DD_OK ? result : nullptr;
}
