// CMiniMap: the small picture of the whole playable map at the top of the right-hand column.
// The terrain is coloured from the terrain colour sheet (MiniMapData: a column per terrain
// class and variant, a row per tile number) and shaded by relief; ground never explored shows
// the frame's background, ground explored but out of sight is dimmed; the display objects put
// their marks on it and a white frame shows what the battle view shows. A left click gives the
// selected units the order of the cursor at the clicked cell (or centres the view), a right
// click centres the view.
//
// The picture is redrawn at most once every RedrawInterval ticks of the view (message 1032
// lets the next draw through); the fog pass runs only when the view's fog changed, otherwise
// the picture composed last time is drawn again. The shaded picture is rebuilt on 1028 (the
// daylight update).
//
// Main thread only.
#pragma once

#include <memory>

#include "shell/panel.h"

class CBattleView;
class CBmp64k;
class CTerrainMap;

class CMiniMap : public CPanel {
public:
    static constexpr LONG PanelId = 5;
    // The picture is centred on this point of the minimap.
    static constexpr LONG CentreX = 72;
    static constexpr LONG CentreY = 82;
    // Two draws closer than this many view ticks draw once.
    static constexpr int RedrawInterval = 11;
    // The scale shift of a half-size picture.
    static constexpr int HalfSize = -1;

    // Where the picture of a w x h cell map lies in the minimap and how large it is; a map
    // cell is 1 << shift pixels square (shift 0 .. 2), at half size a pixel is 2 x 2 cells.
    struct Placement {
        int shift = 0;
        LONG left = 0;
        LONG top = 0;
        LONG width = 0;
        LONG height = 0;
    };
    static Placement PlacementFor(int mapWidth, int mapHeight);

    CMiniMap(LONG id, const RECT& rect);
    ~CMiniMap() override;

    // The frame, the picture, the object marks and the view frame; nothing without a view or
    // a terrain map, over the shop screen, or within RedrawInterval ticks of the last draw.
    void Draw() override;
    // 1026 draw (redraw, then the cursor), 1027 the view, 1028 rebuild, 1032 draw next time.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Clicks on the picture only. A held left button acts again only when the cell changes;
    // a held right button centres as a right click.
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM flags, LONG x, LONG y) override;

    // Builds the shaded picture (and an empty composed one) from the view's terrain map.
    void Rebuild();
    // Selects the cursor while the pointer lies over the minimap.
    void UpdateCursor() const;
    // The cursor for the screen point (a CursorId, or MapCursorDrag while an item is dragged):
    // the scroll arrows at the screen's edges, on the picture with something selected the
    // command mode's, else sdefault.
    int ChooseCursor(LONG x, LONG y) const;
    // The map cell under a screen point; false when the point is off the picture (or there is
    // no terrain map).
    bool CellAt(LONG x, LONG y, POINT* cell) const;
    // The screen point of the cell's top-left picture pixel.
    POINT CellPoint(int cellX, int cellY) const;
    // The placement for the view's terrain map; all zero without one.
    Placement CurrentPlacement() const;

    // A 16-bit pixel with each channel times f / 32 (at most the channel's top), f at least 0.
    static WORD ShadePixel(WORD pixel, int f);
    // Each channel the average of the four pixels' (without carries between channels).
    static WORD AverageOfFour(WORD a, WORD b, WORD c, WORD d);
    // The relief factor of a cell: 96 less the mean of its four corner heights, at least 0.
    static int ReliefFactor(const CTerrainMap& map, int x, int y);
    // The colour sheet's pixel for a tile word; 0 for a column or row the sheet lacks.
    static WORD SheetColour(const CBmp64k* sheet, WORD tile);

    CBattleView* view = nullptr;
    std::unique_ptr<CBmp64k> mapPicture;
    std::unique_ptr<CBmp64k> composedPicture;
    int scaleShift = 0;
    int lastDrawTick = -100;

private:
    // Acts on a left click at the cell: the cursor's order, or centring.
    void ClickAt(LONG x, LONG y, POINT cell);
    void CentreOn(POINT cell);
    // Replaces or dims the picture's cells on the screen by their fog, with the frame picture
    // under them; (ox, oy) is the picture's screen corner, (X, Y) the minimap's.
    void ApplyFog(const CTerrainMap& map, LONG ox, LONG oy, LONG X, LONG Y) const;
    void DrawViewFrame(LONG ox, LONG oy) const;

    // The cell of the last left-button action; x -1 when none since the button went down.
    POINT m_lastLeftCell{-1, -1};
};
