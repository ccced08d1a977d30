// The host's map messages: the scenario it names, the dead-object runs over the inner area and
// the area layers switched on and off over blocks of cells.
#include <memory>
#include <string>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/d3dviewbase.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/dxerror.h"
#include "foundation/text/font.h"
#include "platform/msgbox.h"
#include "shell/shellglobals.h"

namespace {

// Changes the battle view's terrain from data the host sends. LoadScenario checks the name, reads
// the map and makes the view ready; until it has put a terrain in m_terrain, the other two methods
// change nothing. ApplyDeadObjectRuns rewrites the burnt bit from run lengths, while
// ApplyAreaCells sets or clears one layer bit per cell in cellMarks and applies the side effects
// of the few layers that have them.
constexpr char kMapSuffix[] = ".tvm";
constexpr char kScenarioFolder[] = "scenario\\";
// Area layers with a reaction of their own.
constexpr int kLayerDeadObjects = 3;
constexpr int kLayerBright = 12;
constexpr int kLayerDark = 17;
constexpr BYTE kDarkShade = 80;
// The block's cell mask has this many bits; a layer is a bit of a 32-bit mark.
constexpr int kMaskBits = 96;
constexpr int kLayers = 32;

// Packs a cell into a map key, x in the low byte and y in the high one: (3, 2) gives 0x0203. Keys
// are distinct only while both coordinates stay below 256.
WORD CellKey(int x, int y) {
    return static_cast<WORD>(x | y << 8);
}

} // namespace

bool IsScenarioName(std::string_view name) {
    // The array's size counts the closing zero, so the suffix is 4 characters. A name must be
    // longer than that: "a.tvm" passes, ".tvm" alone does not.
    const size_t suffix = sizeof kMapSuffix - 1;
    if (name.size() <= suffix || name.find("..") != std::string_view::npos)
        return false;
    // The cast matters where char is signed: a byte above 0x7F would otherwise be negative and be
    // refused as a control character.
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20)
            return false;
    for (size_t i = 0; i < suffix; ++i) {
        const char c = name[name.size() - suffix + i];
        // Only the name's side is lowered, and only for A to Z, so kMapSuffix itself must stay in
        // lower case.
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kMapSuffix[i])
            return false;
    }
    return true;
}

void CBattleView::LoadScenario(const char* name, int missionNumber) {
    // The view is ready for a battle once the scenario's terrain is in place.
    Ready = 0;
    // The old terrain goes before the new one is read, so a refused name or a failed read leaves
    // the view with none and Ready at 0.
    SetTerrainMap(nullptr);
    std::unique_ptr<CTerrainMap> map;
    if (name && IsScenarioName(name)) {
        // In single player, or with a mission number, the map comes from the scenario folder;
        // otherwise the bare name is the path.
        const bool scenario = SessionMode == SessionSinglePlayer || missionNumber != 0;
        const std::string path = (scenario ? std::string(kScenarioFolder) : std::string()) + name;
        map = CTerrainMap::Read(path.c_str());
    } else if (TraceMessages) {
        MessageLog.Add("Refused scenario name.", TextRampLightGrey, 30000);
    }
    // Reached both for a refused name and for a file that gave no map; either way the battle is
    // closed.
    if (!map) {
        PassToRoot(MsgCloseBattle);
        return;
    }
    SetTerrainMap(std::move(map));
    Ready = 1;
    fogChanged = 1;
    PassToPanel(BattlePanel::RightColumn, MsgViewReady, reinterpret_cast<WPARAM>(this));
    UpdateDayLight(1);
    LoadTerrainTiles(m_terrain->TerrainGroupMask());
    // The three-dimensional view (never selected) takes the terrain textures the tile loader
    // prepared; one that can't be loaded is said in a message box.
    if ((DisplayFlags & DisplayFlagD3DView) && D3DView) {
        try {
            D3DView->LoadTerrainTextures(TerrainTextureSurfaces);
        } catch (CDirectXException* e) {
            // The exception is thrown as a pointer, so the handler takes ownership and frees it.
            // The battle goes on, as Ready is already 1.
            std::unique_ptr<CDirectXException> owned(e);
            MessageBox(nullptr, owned->message.c_str(), nullptr, MB_OK | MB_ICONERROR);
        }
    }
}

// The first word says whether the first run is burnt, and the rest are run lengths of alternating
// value, laid row by row inside the border. {0, 3, 2} clears three cells and burns the next two;
// cells after the last run keep their state.
void CBattleView::ApplyDeadObjectRuns(const WORD* words, int count) {
    if (!m_terrain || !words || count <= 0)
        return;
    const int first = MapBorder, lastX = m_terrain->width - MapBorder - 1;
    const int lastY = m_terrain->height - MapBorder - 1;
    if (lastX < first || lastY < first)
        return;
    WORD value = words[0] ? TileBurnt : 0;
    int x = first, y = first;
    for (int k = 1; k < count; ++k) {
        for (int n = words[k]; n > 0; --n) {
            // The runs end at the end of the inner area.
            if (y > lastY)
                return;
            WORD& tile = m_terrain->tiles[m_terrain->Index(x, y)];
            // Only the burnt bit is replaced; the tile word's other bits stay.
            tile = static_cast<WORD>((tile & ~TileBurnt) | value);
            if (++x > lastX) {
                x = first;
                ++y;
            }
        }
        // The value flips even after a run of length 0, so a zero length joins the runs on either
        // side of it.
        value ^= TileBurnt;
    }
}

void CBattleView::ApplyAreaCells(int left, int top, int width, int height, int layer,
                                 const BYTE* mask, int on) {
    // A block of more than 96 cells, such as 10 by 10, is refused, since the mask holds 12 bytes.
    // The layer must be 0 to 31 for the shift below to be defined.
    if (!mask || width < 0 || height < 0 || width * height > kMaskBits || layer < 0 ||
        layer >= kLayers)
        return;
    const DWORD bit = 1u << layer;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const int n = j * width + i;
            // The mask runs row by row, lowest bit first: in a block 5 wide, cell (2, 1) is n = 7,
            // the top bit of byte 0.
            if (!((mask[n >> 3] >> (n & 7)) & 1))
                continue;
            const int x = left + i, y = top + j;
            if (!m_terrain || !m_terrain->Contains(x, y))
                continue;
            const WORD key = CellKey(x, y);
            WORD& tile = m_terrain->tiles[m_terrain->Index(x, y)];
            if (on) {
                if (DWORD* marks = cellMarks.Find(key))
                    *marks |= bit;
                else
                    cellMarks.Set(key, bit);
                if (layer == kLayerDeadObjects) {
                    const BYTE object = m_terrain->MapObject(x, y);
                    const CObjectDesc* desc = object ? GetObjectDesc(object - 1) : nullptr;
                    // This test must come before the burnt bit is set below: only a cell that was
                    // not yet burnt, and whose object has a dead form, starts a flash. Object
                    // numbers count from 1, with 0 for none.
                    if (!(tile & TileBurnt) && desc && desc->deadObject != -1)
                        flashCells.Set(key, 0);
                    ++ambientOriginX;
                    tile |= TileBurnt;
                } else if (layer == kLayerBright || layer == kLayerDark) {
                    const BYTE shade = layer == kLayerBright ? 0 : kDarkShade;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            m_terrain->SetShade(x + dx, y + dy, shade);
                }
            } else {
                if (DWORD* marks = cellMarks.Find(key)) {
                    *marks &= ~bit;
                    // An entry exists only while some layer is on at its cell. The marks pointer
                    // must not be used after the removal.
                    if (*marks == 0)
                        cellMarks.Remove(key);
                }
                if (layer == kLayerDeadObjects)
                    ++ambientOriginX;
                else if (layer == kLayerBright || layer == kLayerDark)
                    m_terrain->ShadeTerrain(x, y, 2, 2);
            }
            FullRedraw = 1;
        }
    }
    // Set once for the whole call, even when no cell of the block was on the map.
    if (!on)
        forceFullDirty = 1;
}
