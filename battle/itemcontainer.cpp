// Giving a dragged item back when nothing takes it.
#include "battle/itemcontainer.h"

#include "battle/clientitem.h"
#include "foundation/graphics/cursor.h"
#include "shell/mainwindow.h"

// Selects the default cursor, hands the dragged item to its source or deletes it, and ends the
// drag last, since item, source and index are read from the window.
void ReturnDraggedItem() {
    CMainWindow* window = GetMainWindow();
    if (!window || !window->DragItem)
        return;
    if (GameCursors[CursorDefault])
        GameCursors[CursorDefault]->Select();
    auto* item = static_cast<CClientItem*>(window->DragItem);
    if (auto* source = static_cast<CItemContainer*>(window->DragSource))
        source->ReturnItem(item, window->DragIndex);
    else
        delete item;
    window->EndDragItem();
}
