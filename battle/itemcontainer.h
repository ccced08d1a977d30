// What the battle view asks of the container an item is dragged from (the main window's drag
// source): its code in item-move requests, and taking the item back when a drop fails.
#pragma once

class CClientItem;

class CItemContainer {
public:
    // 1 the worn items of the information window, 2 the backpack side panel, others the shop
    // and inventory views.
    virtual int ContainerCode() const = 0;
    // Takes the item back at the index (ownership passes).
    virtual void ReturnItem(CClientItem* item, int index) = 0;

protected:
    ~CItemContainer() = default;
};

// Ends the main window's drag with the dragged item (a CClientItem) back in the container it
// came from, or deleted when it came from none, and the default cursor selected: a release
// where nothing takes the item loses nothing. Nothing without a drag.
void ReturnDraggedItem();
