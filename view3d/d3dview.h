// CD3DView: the second renderer of the battle map. It draws the terrain as pre-transformed,
// pre-lit textured triangles with a Z-buffer through the three-dimensional display layer
// (platform/d3d/d3d.h) instead of the display layer's terrain rasterisers. The display layer
// makes it only when DisplayFlags holds DisplayFlagD3DView, which nothing in the game sets.
//
// Creation (setup.cpp): the display device, the mode and driver tables and the choice between
// them, window or full-screen buffers, the screen palette, the Z-buffer, the device, texture
// formats, the viewport and the render state. The mesh (mesh.cpp): every frame the visible
// cells with eight rows above and below become screen-space vertices lit from the light window,
// cut at the screen's top and bottom, binned by terrain texture into 32 batches and packed into
// execute buffers that never hold more vertices than the device takes; RenderScene runs them in
// one scene. The textures (textures.cpp): the table of textures by key, loaded from prepared
// surfaces or image files, their handles, release and reload. Presenting and display changes
// (present.cpp): the blit to the window, lost surfaces, mode, window, driver and texture-format
// changes, pause, the save area under the cursor and the statistics overlay.
//
// A DirectX failure inside is a CDirectXException* caught by the operation that started the
// work, which shows its text in a message box (error icon, no caption), releases what it made
// and returns 0. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/graphics/d3dviewbase.h"
#include "foundation/graphics/dxerror.h"
#include "platform/d3d/d3d.h"

// Driver and mode markers.
inline constexpr int ChooseAutomatically = -25;
inline constexpr int UseWindow = -24;
inline constexpr int NoneFound = -100;

// The DDBD_ flag of a bit depth, NoneFound for another.
int BitDepthToFlag(int bits);

struct DisplayModeRecord {
    DDSURFACEDESC desc;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    BOOL usable = 0;
};

struct DriverRecord {
    char name[30] = {};
    char description[50] = {};
    D3DDEVICEDESC desc{};
    GUID guid{};
    BOOL isHardware = 0;
    BOOL doesTextures = 0;
    BOOL doesZBuffer = 0;
    BOOL canRenderWindowed = 0;
};

struct TextureFormatRecord {
    DDSURFACEDESC desc;
    BOOL palettised = 0;
    int redBits = 0;
    int blueBits = 0;
    int greenBits = 0;
    int indexBits = 0;
};

struct TerrainRenderState {
    BOOL zBufferOn = 1;
    BOOL perspective = 1;
    DWORD shadeMode = D3DSHADE_GOURAUD;
    DWORD textureFilter = D3DFILTER_LINEAR;
    DWORD textureBlend = D3DTBLEND_MODULATE;
    DWORD fillMode = D3DFILL_SOLID;
    BOOL dithering = 0;
    BOOL specular = 1;
    BOOL antialiasing = 1;
    BOOL fogOn = 0;
    DWORD fogColour = 0x808080;
    DWORD fogMode = D3DFOG_LINEAR;
    float fogStart = 6.0f;
    float fogEnd = 11.0f;
};

struct TextureRecord {
    std::shared_ptr<CD3DTexture> texture;
    std::shared_ptr<CDDSurface> surface;
    D3DTEXTUREHANDLE handle = 0;
    std::string file = "Checker.ppm";
    // The prepared surface the texture was loaded from (the terrain tiles), kept for reloads;
    // null for a texture of an image file.
    std::shared_ptr<CDDSurface> source;
};

struct MaterialRecord {
    std::shared_ptr<CD3DMaterial> material;
    D3DMATERIALHANDLE handle = 0;
};

struct BatchSegment {
    DWORD textureKey = 0;
    DWORD firstTriangle = 0;
    DWORD triangleCount = 0;
};

// Triangles of one texture, in storage sized once to the device's vertex limit.
struct PolygonBatch {
    LONG vertexCount = 0;
    LONG triangleCount = 0;
    std::vector<D3DTLVERTEX> vertices;
    std::vector<D3DTRIANGLE> triangles;
    DWORD textureKey = 0;

    // Storage for the limit, emptied.
    void Size(DWORD limit);
    // Whether a polygon of the kind (1 triangle, 2 quad, 3 pentagon) still fits.
    bool HasRoom(int kind) const;
    // Appends the polygon's 3, 4 or 5 vertices and its 1, 2 or 3 triangles: a quad as (0, 1, 2)
    // and (1, 3, 2), a pentagon as (0, 1, 2), (3, 2, 1) and (4, 3, 1). Another kind, or one
    // that does not fit, adds nothing; returns whether it was added.
    bool AddPolygon(const D3DTLVERTEX* polygon, int kind);
};

// A table by 32-bit key: 17 buckets, key >> 4 mod 17 choosing the bucket, a new key entering
// at the head of its bucket; walked bucket by bucket in that order.
template <class T>
class CKeyTable {
public:
    T* Find(DWORD key) {
        for (auto& e : m_buckets[Bucket(key)])
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    // The entry of the key, made with T{} when missing.
    T& Get(DWORD key) {
        if (T* t = Find(key))
            return *t;
        auto& b = m_buckets[Bucket(key)];
        b.insert(b.begin(), {key, T{}});
        return b.front().second;
    }
    void Remove(DWORD key) {
        auto& b = m_buckets[Bucket(key)];
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it->first == key) {
                b.erase(it);
                return;
            }
    }
    void Clear() {
        for (auto& b : m_buckets)
            b.clear();
    }
    size_t Count() const {
        size_t n = 0;
        for (const auto& b : m_buckets)
            n += b.size();
        return n;
    }
    // The keys in walking order.
    std::vector<DWORD> Keys() const {
        std::vector<DWORD> keys;
        for (const auto& b : m_buckets)
            for (const auto& e : b)
                keys.push_back(e.first);
        return keys;
    }

private:
    static size_t Bucket(DWORD key) { return (key >> 4) % 17; }
    std::array<std::vector<std::pair<DWORD, T>>, 17> m_buckets;
};

// The cut corners of one cell: slots 0 to 4.
using ScratchPolygon = std::array<D3DTLVERTEX, 5>;

// Cuts the cell quad in slots 0 to 3 (top left, top right, bottom left, bottom right) at the
// clip rectangle's top or bottom edge: 0 nothing is left, 1 a triangle, 2 the quad, 3 a
// pentagon, in the slots' first 3, 4 or 5 entries.
int ClipQuad(ScratchPolygon& polygon, const RECT& clip);

// Where a cell's tile word (low 13 bits) is in the textures: type (0 to 63; 16 and more have no
// texture) and variant choose the texture, column and row the tile in it. Water (bits 6 and up
// 8 to 11) cycles through its four classes every 4 frames, with the phase (c + 1) x r.
struct TileTexture {
    int type = 0;
    int variant = 0;
    int column = 0;
    int row = 0;
};
TileTexture DecodeTile(WORD tile, LONG frameCounter, int r, int c);

// The colour and specular colour of a cell corner of light L (0 brightest, 94 darkest).
std::pair<DWORD, DWORD> VertexColours(int light);

// Whether the command line holds the switch as a whole argument (a blank-separated word outside
// double quotes).
bool HasArgument(const char* commandLine, const char* argument);

class CD3DView : public CD3DViewBase {
public:
    CD3DView();
    ~CD3DView() override;
    CD3DView(const CD3DView&) = delete;
    CD3DView& operator=(const CD3DView&) = delete;

    // --- Creation (setup.cpp)
    BOOL Init(void* window, const char* commandLine) override;
    BOOL CreateAll(DWORD flags, void* window);
    void ReleaseAll();

    // --- The display layer's view of it
    CDisplayDevice* Device() override;
    CDisplaySurface* FrontBuffer() override;
    CDisplaySurface* RenderTarget() override;
    bool NonLocalBackBuffer() const override { return nonLocalBackBuffer != 0; }
    int TextureIndexBits() const override;
    DDPIXELFORMAT TextureFormat() const override;

    // --- Terrain mesh and scene (mesh.cpp)
    void BuildTerrainMesh(const RECT* cells, const D3DTerrainPlanes* map,
                          const BYTE* lights) override;
    BOOL RenderScene() override;
    BOOL BuildTerrainExecuteBuffer(const std::vector<D3DTRIANGLE>& triangles,
                                   const std::vector<D3DTLVERTEX>& vertices,
                                   const std::vector<BatchSegment>& segments);
    void ReleaseExecuteBuffers();
    BOOL ExecuteBatch(const std::vector<D3DTRIANGLE>& triangles,
                      const std::vector<D3DTLVERTEX>& vertices, DWORD textureKey);
    BOOL SetUpBackground();
    BOOL CreateBackgroundMaterial();
    BOOL AddMaterial(DWORD key, D3DMATERIAL* description);
    BOOL CreateTerrainMaterial();
    void ReleaseMaterials();
    BOOL DrawTestTriangle();
    BOOL BuildSegmentedBuffer(const std::vector<D3DTRIANGLE>& triangles,
                              const std::vector<D3DTLVERTEX>& vertices,
                              const std::vector<BatchSegment>& segments);
    BOOL ExecuteSingleBuffer();
    // Shows every texture for the wait (2000 ms in the game; tests pass 0).
    BOOL ShowTextures(DWORD waitMs = 2000);

    // --- Batches and textures (textures.cpp)
    static BOOL AddPolygonToBatches(std::vector<PolygonBatch>& batches, DWORD key,
                                    const D3DTLVERTEX* polygon, int kind, DWORD limit);
    BOOL LoadTerrainTextures(D3DTerrainSurfaces& surfaces) override;
    BOOL LoadTextureSurf(DWORD key, bool* inVideo, std::shared_ptr<CDDSurface> source);
    BOOL LoadTextureSurf(DWORD key, bool* inVideo);
    BOOL ReloadTextureSurf(DWORD key);
    BOOL GetTextureHandle(DWORD key);
    void ReleaseTexture(DWORD key);
    void ReleaseAllTextures();
    BOOL LoadAllTextures();
    BOOL AddTexture(DWORD key, const char* file);
    std::shared_ptr<CDDSurface> CreateSurfaceFromImage(const char* file,
                                                       const DDSURFACEDESC& format, DWORD caps);
    std::shared_ptr<CDDSurface> CreateTextureSurface(DWORD width, DWORD height) override;
    std::shared_ptr<CDDPalette> CreatePalette(PALETTEENTRY* entries, int count) override;

    // --- Presenting, recovery and display changes (present.cpp)
    BOOL SelectMode(DWORD width, DWORD height, DWORD bits) override;
    BOOL Present() override;
    BOOL PresentRect(const RECT* rect);
    BOOL ClearViewport() override;
    BOOL RestoreSurfaces() override;
    BOOL SaveUnderCursor(LONG x, LONG y);
    BOOL RestoreUnderCursor();
    BOOL ChangeMode(int index);
    BOOL ChangeWindowSize(int width, int height);
    void ResizeWindow(int width, int height, BOOL fromFullScreen);
    BOOL ChangeDriver(int driver);
    BOOL HandleResize(int kind, int width, int height);
    BOOL ChangeTextureFormat(int index);
    BOOL Pause(BOOL pause);
    BOOL DrawStatistics();
    // The mouse pointer is let go where the view confined it (pause, focus lost, release).
    void FocusLost() override;
    void ReleaseCursorClip();
    DWORD GetTotalVideoMemory();
    DWORD GetFreeVideoMemory();

    // --- Steps of creation (setup.cpp); each throws CDirectXException* on a failed call
    void CreateDirectDraw(DWORD flags);
    void ReadDesktopMode();
    void EnumerateDisplayModes();
    void CreateDirect3D();
    void EnumerateDrivers();
    void VerifyDriverAndMode(int* driver, int* mode);
    void ChooseDriver(int* driver, DWORD depthFlags);
    void ChooseMode(int* mode, DWORD depthFlags);
    void MarkUsableModes(int driver);
    void ReadClientArea();
    void SetCooperativeLevel(BOOL fullScreen);
    void SetDisplayMode(int width, int height, int bitsPerPixel);
    void RestoreDisplayMode();
    void CreateBuffers(int width, int height, int bitsPerPixel, BOOL fullScreen, BOOL hardware);
    HRESULT MakeSurface(DDSURFACEDESC* description, std::shared_ptr<CDDSurface>* surfaceOut);
    HRESULT GetSurfaceDesc(DDSURFACEDESC* description, CDDSurface* surface);
    void ClearBuffers();
    void CreateScreenPalette();
    void CreateZBuffer(int width, int height, int driver);
    void CreateDevice(int driver);
    void EnumerateTextureFormats();
    // Throws, saying why, when the viewport can't be made.
    BOOL CreateViewport(int width, int height);
    void ReleaseViewport();
    BOOL SetRenderState();
    void CreateStatisticsFont();
    void ReadTextureMemory();
    // The message box of a caught exception; the exception is deleted.
    void Report(CDirectXException* e);
    // Releases the device and every surface (not DirectDraw and Direct3D).
    void ReleaseSurfaces();

    // --- Members (the view's state, open to tests)
    void* window = nullptr;
    HRESULT lastResult = DD_OK;
    std::shared_ptr<CDirectDraw> directDraw;
    BOOL isPrimary = 1;
    std::shared_ptr<CDDSurface> frontBuffer, backBuffer, zBuffer, cursorSave;
    std::shared_ptr<CDDClipper> clipper;
    std::shared_ptr<CDDPalette> palette;
    std::array<PALETTEENTRY, 256> currentPalette{};
    std::array<PALETTEENTRY, 256> systemPalette{};
    LONG cursorSaveX = 0;
    LONG cursorSaveY = 0;
    BOOL cursorSaved = 0;
    std::shared_ptr<CDirect3D> direct3D;
    std::shared_ptr<CD3DDevice> device;
    std::shared_ptr<CD3DViewport> viewport;
    std::shared_ptr<CD3DExecuteBuffer> singleExecuteBuffer;
    std::vector<std::shared_ptr<CD3DExecuteBuffer>> executeBuffers;
    TerrainRenderState renderState;
    int desktopWidth = 0;
    int desktopHeight = 0;
    int desktopBitsPerPixel = 0;
    std::vector<DisplayModeRecord> displayModes;
    DisplayModeRecord currentMode;
    int currentModeIndex = 0;
    BOOL currentModeUsable = 0;
    std::vector<DriverRecord> drivers;
    DriverRecord currentDriver;
    int currentDriverIndex = 0;
    std::vector<TextureFormatRecord> textureFormats;
    TextureFormatRecord currentTextureFormat;
    int currentTextureFormatIndex = -1;
    CKeyTable<TextureRecord> textures;
    CKeyTable<MaterialRecord> materials;
    std::array<PolygonBatch, 32> batches;
    int clientX = 0;
    int clientY = 0;
    int renderWidth = 0;
    int renderHeight = 0;
    int savedWindowWidth = 0;
    int savedWindowHeight = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
    BOOL nonLocalBackBuffer = 0;
    BOOL systemMemoryOnly = 0;
    BOOL emulationOnly = 0;
    BOOL fullScreen = 0;
    BOOL created = 0;
    BOOL primaryPalettised = 0;
    BOOL paletteCreated = 0;
    BOOL renderingEnabled = 0;
    BOOL backBufferInVideo = 0;
    BOOL zBufferInVideo = 0;
    BOOL paused = 0;
    BOOL modeChangeInProgress = 0;
    BOOL minimized = 1;
    DWORD textureMemoryTotal = 0;
    DWORD textureMemoryFree = 0;
    // The view confined the mouse pointer (a full-screen mode).
    BOOL cursorConfined = 0;

    // The statistics overlay's counter, start time and value, shared by every view.
    static DWORD statisticsFrames;
    static DWORD statisticsStart;
    static bool statisticsStarted;
    static float framesPerSecond;

    // The limit of vertices an execute buffer holds: the device's, at most 65535 (16-bit
    // indexes and triangle counts).
    DWORD VertexLimit() const;

private:
    // Gathered triangles of whole batches, packed into execute buffers as they fill.
    struct Gathered {
        std::vector<D3DTLVERTEX> vertices;
        std::vector<D3DTRIANGLE> triangles;
        std::vector<BatchSegment> segments;
    };
    void Gather(Gathered& gathered, PolygonBatch& batch, DWORD limit);
    std::shared_ptr<CD3DExecuteBuffer> WriteExecuteBuffer(const std::vector<D3DTRIANGLE>& triangles,
                                                          const std::vector<D3DTLVERTEX>& vertices,
                                                          const std::vector<BatchSegment>& segments,
                                                          bool oneTexture, DWORD size);
    void MakeTextureDestination(DWORD key, std::shared_ptr<CDDSurface> source, bool* inVideo);
};

// Installs CD3DView as the display layer's view maker.
void InstallD3DView();
