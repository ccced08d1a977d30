// The battle's information window lent to a full screen (hero creation, the hero list, the inn,
// the training school): taken from wherever it stands onto the screen's right edge, told the
// battle view it shows the party from, and given back to the battle's right column.
#pragma once

class CBattleView;
class CInfoWindow;
class CVisualObject;

// Moves the window (none: nothing) onto the screen's right edge of the 640-wide layout.
void LendInfoWindow(CVisualObject& screen, CInfoWindow* info, CBattleView* view);
// Gives the lent window back to the main window's right column and forgets it.
void ReturnInfoWindow(CVisualObject& screen, CInfoWindow*& info);
