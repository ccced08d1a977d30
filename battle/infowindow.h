// CInfoWindow: the 160 x 242 panel of the right-hand column that describes one object of the
// battle: the object under the pointer, else the one selected object. Picture mode shows its
// picture (for humans the portrait of what they wear), text mode its values; around them sit
// the spell book, backpack, mode and game-menu buttons (or two arrows on other screens).
//
// The portrait of the player's own hero is also an item container (code 1): worn items are
// dragged off it and items dropped on it are put on, each move reported to the host with an
// item move request. Items that the rules send back to the backpack go back to the container
// they were dragged from.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "battle/itemcontainer.h"
#include "shell/panel.h"

class CBattleView;
class CBmp256;
class CBmp64k;
class CClientItem;
class CGameObject;
class CStructure;
class CUnit;

// Messages the panels of the column send and take besides the view's.
inline constexpr UINT MsgSwitchInfoMode = 1042; // to the information window
inline constexpr UINT MsgLeftArrow = 1044;      // to the root
inline constexpr UINT MsgRightArrow = 1045;     // to the root
inline constexpr UINT MsgGameMenu = 1046;       // posted
inline constexpr UINT MsgOpenDocuments = 1123;  // posted
inline constexpr UINT MsgItemsChanged = 1133;   // to the root or the column: (the panel's id)

// What became of an item dropped on the window.
enum class DropOutcome {
    Nothing,        // nothing was dragged
    StaysOnPointer, // another player's unit
    SentBack,       // refused: back where it was dragged from
    PutToUse,       // back, and chosen for use
    OnePieceOn,     // one piece of a stack went on, the rest back
    PutOn,          // equipment went on
};

class CInfoWindow : public CPanel, public CItemContainer {
public:
    static constexpr LONG PanelId = 7;
    static constexpr LONG Width = 160;
    static constexpr LONG Height = 242;
    static constexpr LONG PictureWidth = 160;
    static constexpr LONG PictureHeight = 240;
    // The picture lies this far below the window's top.
    static constexpr LONG PictureTop = 2;
    static constexpr int WornSlots = 12;
    // The command mode of an item put to use.
    static constexpr int UseItemMode = 10;

    CInfoWindow(LONG id, const RECT& rect);
    ~CInfoWindow() override;

    // The tooltip of the region or worn item under the pointer; null while an item is dragged.
    const char* GetText() const override;
    void Draw() override;
    // 1026 draw, 1027 the view, 1032 and 1038 to 1040 redraw, 1042 mode switch.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Starts dragging the worn item under the pointer while the left button is held.
    LRESULT OnMouseMove(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM flags, LONG x, LONG y) override;
    // A dragged item is dropped on its worn slot; otherwise the buttons' clicks.
    LRESULT OnLButtonUp(WPARAM flags, LONG x, LONG y) override;
    // Takes the worn item under the pointer off.
    LRESULT OnLButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM flags, LONG x, LONG y) override;
    // Cancels the command mode or the selection (the view's 1029) in the battle.
    LRESULT OnRButtonUp(WPARAM flags, LONG x, LONG y) override;
    LRESULT OnRButtonDblClk(WPARAM flags, LONG x, LONG y) override;
    // Tab switches the mode (1042) unless the hero screens show the window.
    LRESULT OnKeyDown(WPARAM key) override;

    // --- The item container (infowindowitems.cpp)
    int ContainerCode() const override { return 1; }
    // A worn item dragged from here goes back on its slot of the unit it came from (when that
    // unit is still there and the slot is free; else it is dropped).
    void ReturnItem(CClientItem* item, int index) override;
    // Takes the item off worn slot 0 .. 11 of the window's unit for a drag: null, and nothing
    // changes, while an item is dragged, outside the battle and the shop, without an own unit,
    // for a slot outside 0 .. 11, and for the weapon hands of a unit striking, shooting or
    // casting. The slot becomes TakenIndex().
    std::unique_ptr<CClientItem> TakeItem(int slot);
    int TakenIndex() const { return m_takenIndex; }
    // Puts the dragged item on the worn slot of the window's unit. A drop on another player's
    // unit leaves the item on the pointer; without an own unit, on a busy weapon hand, for an
    // item the unit can't use, a spell it can't learn or a slot outside 0 .. 11 the item goes
    // back; an item used from the hand goes back and is chosen for use; of a stack one piece
    // goes on and the rest back; equipment goes on and what it displaces goes back. Only what
    // goes on is reported to the host.
    DropOutcome DropItem(int slot);

    // --- What the window shows
    bool IsPictureMode() const { return pictureMode != 0; }
    // The window has room for the structure panel's texts below it on the battle screen.
    bool IsTallScreen() const;
    // The object drawn: the hovered one in the battle (unless an item is dragged), else the
    // one selected object; null for none.
    CGameObject* ShownObject() const;
    // The unit tooltips and drags are about: the one selected object when it is a unit.
    CUnit* WindowUnit() const;
    // The worn slot + 1 shown at the screen point (0 for none or off the picture).
    int SlotAt(LONG x, LONG y) const;
    // Picks the cursor while the pointer lies over the window.
    void UpdateCursor() const;
    // The name of the picture last loaded from graphics\infowindow\ ("" for none).
    const std::string& PictureName() const { return m_pictureName; }

    CBattleView* view = nullptr;
    int needsRedraw = 0;
    int pictureMode = 1;

private:
    // The view's frame strip follows the mode.
    void ModeChanged();
    void DrawButtons(LONG L, LONG T) const;
    void DrawShown(LONG L, LONG T, LONG R);
    // Loads graphics\infowindow\<name>.bmp unless it is the one loaded last (the fallback's
    // picture when there is no such file and a fallback is given); an empty name shows black.
    void LoadPicture(const std::string& name, const std::string& fallback);
    void DrawPicture(LONG L, LONG T) const;
    // The first region under the point whose tooltip shows, or null.
    const char* RegionText(LONG x, LONG y) const;
    // An item refused or sent back goes back to where it was dragged from; the drag ends.
    void SendBack(CClientItem* item, int index);
    // The click sound of the interface.
    static void ClickSound();

    std::unique_ptr<CBmp64k> m_picture;
    std::unique_ptr<CBmp256> m_slotMap;
    std::string m_pictureName;
    // The unit whose portrait was drawn last (its mask names the slots), 0 for none.
    WORD m_portraitUnit = 0;
    // The unit a worn item is being dragged from.
    WORD m_dragUnit = 0;
    int m_takenIndex = -1;
    mutable std::string m_tooltip;
};

// Shared by the information window and the structure panel.
// The structure's texts (its building line, text line 19, its hit points) centred on x from
// the top y.
void DrawStructureTexts(const CStructure& structure, LONG x, LONG top);
// The described object: in the battle the hovered one unless an item is dragged, else the one
// selected object; null for none.
CGameObject* DescribedObject(const CBattleView* view);
// The column's cursor while the pointer lies inside the screen rectangle: the scroll arrows at
// the screen's edges in the battle, else the default; a drag shows its own. Selected only when
// the pointer shows another.
void SelectColumnCursor(const RECT& screenRect);

// The information window of the main window, or null.
CInfoWindow* FindInfoWindow();
