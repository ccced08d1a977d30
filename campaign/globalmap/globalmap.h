// The global map: the painted country between battles, with the pictures of the sites whose
// missions were taken and the hero's flag that walks along the roads from site to site. At home
// (map point 0, the town) every taken mission lies as a rolled-up scroll along the top of the
// screen, with the home scroll at the right edge; the pointer unrolls a scroll to its briefing
// and payment, a click takes its mission and sends the hero walking there. A walk leaves a
// trail of red balls behind the flag and a cross where it leads; arriving ends the screen and
// tells the main window which map point was reached (1127): a battle starts there, or at home
// the town opens. Any key or a click beside the scrolls makes a walk arrive at once.
//
// The sites and their sensitive rectangles come from "Scenario\GlobalMap.reg"; the roads from
// the path map, built into routes each time the screen is shown. The hero's place (the marker)
// stays while the screen is hidden; the campaign saves whether it is at home.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "campaign/state/routes.h"
#include "shell/panel.h"
#include "shell/stepareas.h"

class CA16;
class CBmp64k;
class CSound;

// One scroll of the global map: a taken mission, or the home scroll (mission 0).
struct CMapObjectRecord {
    RECT scroll = {0, 0, 0, 0}; // relative to the screen's corner
    RECT text = {0, 0, 0, 0};   // where the lines are centred
    int shown = 1;              // middle pieces shown; 1 rolled up
    int full = 1;               // middle pieces unrolled
    int mission = 10;
    int mapObject = 0;
    std::string title;
    std::vector<std::string> lines;
    int chosen = 0;
};

class CGlobalMapScreen : public CPanel {
public:
    // Main text lines: the home scroll's text and the payment's caption.
    static constexpr int HomeTextLine = 261;
    static constexpr int PaymentLine = 262;
    // Each redraw walks this many route points; a trail ball every this many points.
    static constexpr int StepPoints = 8;
    // The screen is drawn again at most this often (ms).
    static constexpr DWORD RedrawPeriod = 100;
    // A global map file's sites beyond this many are not read.
    static constexpr int kMaxSites = 1024;

    CGlobalMapScreen(LONG id, const RECT& rect);
    ~CGlobalMapScreen() override;

    void CreateChildren() override;
    void Activate() override;
    void Deactivate(UINT result) override;

    // The site's name under the pointer, for a site without a picture or one whose mission's
    // picture the map shows.
    const char* GetText() const override;
    void Draw() override;
    void DrawBackground(const RECT&) override {}
    // The per-pass draw message draws the screen when its period has passed.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseMove(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnLButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnRButtonDown(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnRButtonUp(WPARAM keys, LONG x, LONG y) override;
    LRESULT OnKeyDown(WPARAM key) override;
    LRESULT OnChar(WPARAM key) override;

    // Reads the sites of "Scenario\GlobalMap.reg".
    void LoadGlobalMap();
    // The sites read again and the hero on mission 10's site (start-up, a new campaign).
    void Reload();
    // The walk route from one map point to another, which becomes the target (two equal points
    // from home to home; straight there when no road leads there).
    void MoveHeroTo(CMapPoint from, CMapPoint to);
    // A walk under way arrives at the next redraw.
    void SkipWalk();
    // Ends the screen (its result OK).
    void Close();
    // Rolls up and unrolls the scrolls for the pointer (screen coordinates); the scroll under
    // it, -1 for none or once a scroll was chosen.
    int HoverScrolls(LONG x, LONG y);

    // The campaign's hooks: the marker at home, placed, or walking home or to a map object's
    // point (the screen is shown first when it is not).
    bool MarkerAtHome() const;
    // Where the flags that wave at rest (the hero's, and the home site's under the pointer)
    // change from the frame the last draw showed to the one the next shows: for each flag the
    // rectangle round the pixels the two frames draw, apart from the other flag's.
    CStepAreas WavingFlags() const;
    void PlaceMarker(bool home, int mapObject);
    void WalkTo(bool home, int mapObject);

    CMapPoint Marker() const { return m_marker; }
    CMapPoint Target() const { return m_target; }
    // The map point of a site (map object), home for one that does not exist or is left out.
    CMapPoint SitePoint(int mapObject) const;
    // A site of the map file without its point or its whole rectangle: no place of the map (no
    // scroll, no tooltip, no walk's end).
    bool SiteLeftOut(int mapObject) const;
    const CPointArray& WalkRoute() const { return m_walk; }
    int Progress() const { return m_progress; }
    const std::vector<CMapObjectRecord>& Scrolls() const { return m_scrolls; }
    const CPointArray& MapPoints() const { return m_mapPoints; }
    const std::vector<RECT>& MapRects() const { return m_mapRects; }
    int HoveredPoint() const { return m_hovered; }
    RECT InfoRect() const { return m_infoRect; }
    bool Shown() const { return m_active; }

private:
    void FreeArt();
    void BuildScrolls();
    void DrawScroll(const CMapObjectRecord& scroll, LONG ox, LONG oy) const;
    // The parts of a draw: the map and its sites' pictures; the flags (the hero's at `at`) with
    // their current frames; the scrolls. Each leaves out what lies outside the clipping
    // rectangle.
    void DrawMap(LONG ox, LONG oy) const;
    void DrawFlags(LONG ox, LONG oy, CMapPoint at) const;
    void DrawScrolls(LONG ox, LONG oy) const;
    // The flags' next frames.
    void StepFlags();
    // A tick at rest: the flags' areas drawn (clipped to each) and presented, then stepped.
    void DrawWavingFlags();
    void ResizeScroll(CMapObjectRecord& scroll) const;
    void PlayStep();

    // Sites, by map object.
    std::vector<int> m_pictureLess;
    std::vector<bool> m_leftOut;
    std::vector<RECT> m_mapRects;
    CPointArray m_mapPoints;
    // Routes of the path map and their map points, while shown.
    CRouteTable m_routes;
    CPointArray m_routePoints;
    CPointArray m_walk;
    LONG m_heroWidth = 10;
    LONG m_heroHeight = 20;
    POINT m_infoAnchor = {0, 0};
    CMapPoint m_marker;
    CMapPoint m_target;
    RECT m_infoRect = {0, 0, 0, 0};
    int m_hovered = -1;
    int m_homeFlagFrame = 0;
    int m_progress = 0;
    int m_flagFrame = 0;
    int m_crossCounter = 0;
    std::vector<CMapObjectRecord> m_scrolls;
    std::unique_ptr<CSound> m_scrollUp, m_scrollDown, m_steps[2];
    int m_step = 0;
    bool m_active = false;
    DWORD m_lastDraw = 0;
    // Whether the back buffer holds the map's last draw, and what had come to the window then.
    bool m_wholeDrawn = false;
    DWORD m_seen = 0;

    std::unique_ptr<CBmp64k> m_map, m_hero, m_ball;
    std::unique_ptr<CA16> m_homeFlag, m_flag, m_cross;
    // The drawn rectangle of each frame of the flags, read once at loading.
    std::vector<RECT> m_homeFlagBounds, m_flagBounds;
    std::unique_ptr<CBmp64k> m_scrollPieces[3], m_homePieces[3];
};

// Installs the global map's maker and its answers to the campaign (the marker's place and
// walks), and the main window's reload of its sites.
void InstallGlobalMap();
