// The client's display of buildings (CStructure), wooden bridges (CBridge) and item sacks lying
// on the map (CBackPack). Structures and bridges take their tiles from the structure catalogue
// entry of their kind, sacks from the sack sprite set of the interface artwork.
//
// A structure's sprite set holds, for W = TileWidth and F = FullHeight, the W x F tiles of the
// intact building (row by row from the top; the rows above the TileHeight footprint hold its
// upper part), then for every animation phase after the first one tile for each character of
// AnimMask that is not '-', then the W x F tiles of the ruin. A bridge is a nine-part picture:
// corners, edges and middle, spread over any width and height.
//
// Main thread only.
#pragma once

#include <vector>

#include "battle/gameobject.h"

class CStructureSpriteFile;

class CStructure : public CGameObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    GameObjectClass ClassTag() const override { return GameObjectClass::Structure; }

    // The catalogue entry of kind, null when there is none.
    const CStructureSpriteFile* Desc() const;

    // Slots 8 and 9: the entry's footprint (1 by 1 without an entry).
    int GetWidthCells() const override;
    int GetHeightCells() const override;
    // Slot 10: the tiles of the view cell (a, b) relative to the view origin.
    void DrawBody(int a, int b, int light) override;
    // Slot 11: the same tiles as skewed shadows from the sun; the ruin's once the hit points
    // are gone, indestructible or not.
    void DrawShadow(int a, int b, int light) override;
    // Slot 12: the health bar with its two marks, once per frame (at the structure's top-left
    // view cell); nothing for an indestructible structure.
    void DrawOverlay(int a, int b, int shade) override;
    // Slot 13: a block of the owner's colour over the footprint, while the structure's cell is
    // in sight.
    void DrawOnMinimap(int left, int top, int scaleShift) override;
    // Slot 14: layer 1, every cell of the footprint.
    void RegisterInLayers() override;
    // Slot 15: the animation moves on while the structure is in sight. Never asks to go.
    int Tick() override;
    // Slot 16: with the lighting option, a light of the entry's radius over the footprint,
    // pulsing when the entry says so, while the structure stands.
    void AddLight() override;
    // Slot 19: 0 in sight (any block of the footprint and the rows above it), 1 explored, 2
    // never seen; 1 when the structure was selected and left sight (it is deselected). Owners
    // that share sight are always in sight.
    int UpdateFog() override;

    // One tile to draw: the frame of the sprite set and its screen row.
    struct Tile {
        int frame = 0;
        int y = 0;
        int row = 0; // the tile row of the picture, 0 the top
        bool operator==(const Tile&) const = default;
    };
    // The tiles the view cell (a, b) draws, in drawing order (bottom row first). shadow: the
    // ruin takes over whenever the hit points are gone. Frames the set does not hold are left
    // out by the drawing.
    virtual std::vector<Tile> TilesAt(int a, int b, bool shadow) const;
    // The light level of this frame (lower is brighter): 32, or pulsing around it.
    int LightLevel() const;

protected:
    // Rows of the picture above the footprint (FullHeight - TileHeight).
    virtual int RowsAbove() const;
    // The body frame of tile index i (r x W + c) at the animation phase; the ruin's when
    // ruined.
    int FrameOfTile(int i, int phase, bool ruined) const;
    // Draws the tiles with the body set (and the overlay set with smoothing) at column a.
    void DrawTiles(int a, const std::vector<Tile>& tiles, int light) const;
};

class CBridge : public CStructure {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    GameObjectClass ClassTag() const override { return GameObjectClass::Bridge; }

    CBridge() = default;
    CBridge(int width, int height) { SetSize(width, height); }

    int GetWidthCells() const override { return bridgeWidth; }
    int GetHeightCells() const override { return bridgeHeight; }
    // Slot 21.
    void SetSize(int width, int height);

    int bridgeWidth = 0;
    int bridgeHeight = 0;

protected:
    int RowsAbove() const override { return 0; }
};

// Every bridge the client makes is drawn this way: the nine-part picture, no shadow.
class CVerticalWoodenBridge : public CBridge {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    GameObjectClass ClassTag() const override { return GameObjectClass::VerticalWoodenBridge; }

    CVerticalWoodenBridge() = default;
    CVerticalWoodenBridge(int width, int height) : CBridge(width, height) {}

    void DrawBody(int a, int b, int light) override;
    void DrawShadow(int, int, int) override {}
    // The nine-part frame of the view cell: 0 top-left, 1 top, 2 top-right, 3 left, 4 middle,
    // 5 right, 6 bottom-left, 7 bottom, 8 bottom-right; the top and left win over the others
    // on a bridge one cell wide or high.
    std::vector<Tile> TilesAt(int a, int b, bool shadow) const override;
};

class CBackPack : public CGameObject {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    GameObjectClass ClassTag() const override { return GameObjectClass::BackPack; }

    // The appearances of the sack set; the host's larger ones show as the last.
    static constexpr int LastAppearance = 5;

    int GetWidthCells() const override { return 1; }
    int GetHeightCells() const override { return 1; }
    // Slot 10: frame kind of the sack set, standing on the cell's centre.
    void DrawBody(int a, int b, int light) override;
    // Slot 11: the same frame as a skewed shadow.
    void DrawShadow(int a, int b, int light) override;
    // Slot 14: layer 0.
    void RegisterInLayers() override;
};
