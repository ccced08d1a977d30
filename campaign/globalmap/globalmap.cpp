/*
 * The global map reads its numbered sites and the roads between them, and keeps a marker for where
 * the party stands. With the marker at home, Activate builds a row of scrolls, one for each taken
 * mission that has a site, and one for home. Pointing at a scroll unrolls it; clicking takes its
 * mission and starts a walk with MoveHeroTo. Each Draw moves the walk on, and the one that finds
 * it finished closes the screen and posts CommandMapBattle with the site's number. WM_DRAWFRAME
 * paces the drawing, and at rest only the flags are redrawn. InstallGlobalMap makes the map
 * reachable for the rest of the program.
 */
#include "campaign/globalmap/globalmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "battle/battleview.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/screenfiles.h"
#include "frontend/screensound.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/controls/uisound.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/passdue.h"
#include "shell/redrawgate.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

constexpr const char* kMapPicture = "main\\graphics\\Global.Map\\GMap.bmp";
constexpr const char* kFolder = "graphics\\Global.Map\\";
// Mission scroll pieces (top, middle, bottom), then the home scroll's.
const char* const kScrollFiles[3] = {"Scroll01.bmp", "Scroll02.bmp", "Scroll03.bmp"};
// The order is the one DrawScroll uses: top, repeated middle, bottom. ScrollP3 is the middle
// piece, so the names are not in number order.
const char* const kHomeFiles[3] = {"ScrollP1.bmp", "ScrollP3.bmp", "ScrollP2.bmp"};
// At most this many sites left out are named in the log.
constexpr int kLeftOutNamed = 8;
// The right-click rectangle's size.
constexpr LONG kInfoLeft = 100, kInfoTop = 100, kInfoRight = 350, kInfoLineHeight = 20;

// A sprite set of the marks, or null (said in the screen log).
std::unique_ptr<CA16> ReadMarks(const std::string& name) {
    return ReadScreenSprites(name);
}

// Like the two helpers below, this gives 0 for a missing picture, so the layout can be reckoned
// without testing each piece.
LONG Width(const std::unique_ptr<CBmp64k>& p) {
    return p ? p->GetWidth(0) : 0;
}
LONG Height(const std::unique_ptr<CBmp64k>& p) {
    return p ? p->GetHeight(0) : 0;
}
LONG FrameCount(const std::unique_ptr<CA16>& set) {
    return set ? set->FrameCount() : 0;
}

// The whole file as text, empty when it can't be read.
std::string WholeText(const std::string& name) {
    std::string text;
    if (!ReadGameText(name.c_str(), &text))
        ScreenLog(name + ": can't be read");
    return text;
}

// A rectangle's edge from its corner and size, held within the 32 bits it is kept in.
LONG Sum(int a, int b) {
    // The sum is made in 64 bits, where it can't overflow: 2147483647 + 10 comes back as
    // 2147483647.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<LONG>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}

bool StartsWith(const std::string& s, const char* prefix) {
    // A search backwards from position 0 can only match at the start, so this is a prefix test
    // that does not scan the text.
    return s.rfind(prefix, 0) == 0;
}

// The drawn rectangle of each frame of a set.
std::vector<RECT> FrameBounds(const std::unique_ptr<CA16>& set) {
    std::vector<RECT> bounds;
    // A frame's number is its index in the result; a missing set gives an empty list, which
    // WavingFlags takes as no flag.
    for (LONG f = 0; f < FrameCount(set); ++f)
        bounds.push_back(set->DrawnBounds(f));
    return bounds;
}

// Whether text drawn at `top`, a line of `height` high, may reach into the clipping rectangle:
// its glyphs stand within a line's height above their place and two below.
bool LineMeetsClip(LONG top, LONG height) {
    RECT clip;
    GetClipRect(&clip);
    // At least 1, so a height of 0 still leaves a margin. With height 16 and a clip top of 100, a
    // line at 66 is left out (66 + 32 + 2 = 100) and one at 67 is drawn.
    const LONGLONG reach = std::max<LONGLONG>(height, 1);
    return !(LONGLONG(top) + 2 * reach + 2 <= clip.top || LONGLONG(top) - reach >= clip.bottom);
}

// Whether a picture drawn with its corner at (x, y), of that size, meets the clipping rectangle:
// one that does not is left out (a tick at rest draws small places of the map).
bool MeetsClip(LONG x, LONG y, LONG width, LONG height) {
    RECT clip;
    GetClipRect(&clip);
    // Edges that merely touch do not meet: a picture 20 wide at x 80 ends at 100 and is left out
    // of a clip that starts there. The sums are widened so a far corner can't overflow.
    return x < clip.right && clip.left < LONGLONG(x) + width && y < clip.bottom &&
           clip.top < LONGLONG(y) + height;
}

CGlobalMapScreen* TheGlobalMap() {
    CMainWindow* w = GetMainWindow();
    // Null when there is no main window, or when its slot is empty or holds another kind of
    // screen; the callers below test for it.
    return w ? dynamic_cast<CGlobalMapScreen*>(w->GlobalMapScreen) : nullptr;
}

} // namespace

CGlobalMapScreen::CGlobalMapScreen(LONG id, const RECT& rect) : CPanel(id, rect) {
    CGlobalMapScreen::CreateChildren();
}

CGlobalMapScreen::~CGlobalMapScreen() {
    FreeArt();
}

void CGlobalMapScreen::CreateChildren() {
    // Every key is the screen's own (a walk arrives), so no control takes the focus.
    m_heroWidth = 10;
    // This and the width above stand until Activate has read Hero.bmp and takes its real size.
    m_heroHeight = 20;
    // -1 means no scroll is under the pointer. 0 can't serve for that, as it is the home site's
    // number.
    m_hovered = -1;
    m_progress = m_flagFrame = m_crossCounter = m_homeFlagFrame = 0;
    m_infoRect = {0, 0, 0, 0};
}

// Activate calls this before loading, and Deactivate and the destructor at the end. The bounds go
// with the sprite sets they were measured from.
void CGlobalMapScreen::FreeArt() {
    m_map.reset();
    m_hero.reset();
    m_ball.reset();
    m_homeFlag.reset();
    m_flag.reset();
    m_cross.reset();
    m_homeFlagBounds.clear();
    m_flagBounds.clear();
    for (auto& p : m_scrollPieces)
        p.reset();
    for (auto& p : m_homePieces)
        p.reset();
    for (std::unique_ptr<CSound>* s : {&m_scrollUp, &m_scrollDown, &m_steps[0], &m_steps[1]})
        StopUiSound(*s);
}

// The four lists run in step, one element a site, so each must get its element on every pass.
// Sections count from 1 and the lists from 0: MapObject1 is index 0, which the rest of the screen
// takes as home.
void CGlobalMapScreen::LoadGlobalMap() {
    m_pictureLess.clear();
    m_mapRects.clear();
    m_mapPoints.clear();
    m_leftOut.clear();
    try {
        CRegistry reg(kGlobalMapFile);
        int count = reg.GetInt("General", "ObjectCount", 0);
        if (count > kMaxSites) {
            ScreenLog("the global map has " + std::to_string(count) + " sites; the first " +
                      std::to_string(kMaxSites) + " are read");
            count = kMaxSites;
        }
        int leftOut = 0;
        std::string named;
        for (int k = 1; k <= count; ++k) {
            char section[32];
            std::snprintf(section, sizeof section, "MapObject%d", k);
            std::vector<int> point, rect;
            reg.GetIntArray(section, "MapPoint", point);
            reg.GetIntArray(section, "MapRect", rect);
            // A site without its point or its whole rectangle is left out: it keeps its number
            // (the sites after it keep theirs) but is no place of the map.
            const bool whole = point.size() >= 2 && rect.size() >= 4;
            if (!whole) {
                // The count goes on past the eighth site while the names stop, so the log line can
                // give the total and end its list with dots.
                if (++leftOut <= kLeftOutNamed)
                    named += (leftOut > 1 ? ", " : "") + std::to_string(k);
                point.assign(2, 0);
                rect.assign(4, 0);
            }
            m_leftOut.push_back(!whole);
            m_mapPoints.push_back({point[0], point[1]});
            // The file gives a corner and a size, the list holds edges: 10, 20, 30, 40 becomes
            // {10, 20, 40, 60}. A site left out gets an empty rectangle, which no pointer place
            // falls in.
            m_mapRects.push_back({rect[0], rect[1], Sum(rect[0], rect[2]), Sum(rect[1], rect[3])});
            // A missing key counts as "none" through the default, so such a site is marked as
            // having no picture.
            m_pictureLess.push_back(StartsWith(reg.GetString(section, "Picture", "none"), "none"));
        }
        if (leftOut > 0)
            ScreenLog("the global map's sites without the 2 values of their point or the 4 of "
                      "their rectangle are left out: " +
                      named + (leftOut > kLeftOutNamed ? ", ..." : "") + " (" +
                      std::to_string(leftOut) + " in all)");
    } catch (const std::exception& e) {
        ScreenLog(std::string("the global map's sites can't be read: ") + e.what());
    }
}

bool CGlobalMapScreen::SiteLeftOut(int mapObject) const {
    // A number out of range gives false, so this alone does not prove that a site exists;
    // SitePoint checks the range itself.
    return mapObject >= 0 && size_t(mapObject) < m_leftOut.size() && m_leftOut[size_t(mapObject)];
}

CMapPoint CGlobalMapScreen::SitePoint(int mapObject) const {
    if (mapObject >= 0 && size_t(mapObject) < m_mapPoints.size() && !SiteLeftOut(mapObject))
        return m_mapPoints[size_t(mapObject)];
    // A bad number, -1 for instance, or a site left out falls back to home, so a marker still gets
    // a place on the map. With no sites at all it is a default point.
    return m_mapPoints.empty() ? CMapPoint{} : m_mapPoints.front();
}

// Marker and target at one point with an empty walk is the state of rest; PlaceMarker sets the
// same. The marker goes to the first main mission's site, or home if that has none.
void CGlobalMapScreen::Reload() {
    LoadGlobalMap();
    m_marker = SitePoint(CCampaign::ReadMissionObjects(kFirstMainMission));
    m_target = m_marker;
    m_walk.clear();
    m_progress = 0;
}

bool CGlobalMapScreen::MarkerAtHome() const {
    // Points are compared, not site numbers, so another site at the very point of home would count
    // as home too.
    return !m_mapPoints.empty() && m_marker == m_mapPoints.front();
}

void CGlobalMapScreen::PlaceMarker(bool home, int mapObject) {
    // The marker can be placed before the screen has ever been opened, so the sites are read here
    // if need be.
    if (m_mapPoints.empty())
        LoadGlobalMap();
    m_marker = SitePoint(home ? 0 : mapObject);
    m_target = m_marker;
    m_walk.clear();
    m_progress = 0;
}

void CGlobalMapScreen::WalkTo(bool home, int mapObject) {
    // The screen is opened first because Activate loads the roads that MoveHeroTo searches; before
    // that the route table is empty and the walk would be a straight jump. The main window opens
    // the map when it is its own, otherwise the map activates itself.
    if (!m_active) {
        if (CMainWindow* w = GetMainWindow(); w && w->GlobalMapScreen == this)
            w->ShowGlobalMap();
        else
            Activate();
    }
    MoveHeroTo(m_marker, SitePoint(home ? 0 : mapObject));
}

// Only the walk is set up here. m_marker stays at the start until Draw finds the walk finished,
// and a new call restarts both counters.
void CGlobalMapScreen::MoveHeroTo(CMapPoint from, CMapPoint to) {
    m_target = to;
    m_walk = FindWalkRoute(m_routes, m_routePoints, from, to);
    // From home to home the walk is the two points (the routes' own first point is the map
    // point first in column order, not the town). With no road between two points (or a path
    // map that can't be used) the hero goes straight there, so that the walk still arrives.
    const bool home = !m_mapPoints.empty() && from == m_mapPoints.front();
    if (m_walk.empty() && (!(from == to) || home))
        m_walk = {from, to};
    m_progress = 0;
    m_crossCounter = 0;
}

void CGlobalMapScreen::SkipWalk() {
    // Zero means no walk, or one that no draw has moved yet; both are left alone.
    if (m_progress == 0)
        return;
    // Both counters are put where the next Draw takes the walk as arrived. With 100 points and 12
    // cross frames they become 101 and 13; that draw raises the second to 14, which is above 12 +
    // 1.
    m_progress = int(m_walk.size()) + 1;
    m_crossCounter = int(FrameCount(m_cross)) + 1;
}

// Sent as the message an OK button would send, so the screen ends by the panel's usual way.
void CGlobalMapScreen::Close() {
    HandleMessage(CMD_OK, 0, 0);
}

void CGlobalMapScreen::ResizeScroll(CMapObjectRecord& s) const {
    const LONG w2 = Width(m_scrollPieces[1]);
    s.scroll.right = s.scroll.left + w2;
    // Top, bottom and as many middle pieces as are shown: with pieces 20, 40 and 30 high, a rolled
    // scroll is 90 high and one showing 4 middles 210.
    s.scroll.bottom = s.scroll.top + Height(m_scrollPieces[0]) +
                      Height(m_scrollPieces[1]) * s.shown + Height(m_scrollPieces[2]);
}

void CGlobalMapScreen::BuildScrolls() {
    m_scrolls.clear();
    CCampaign& campaign = TheCampaign();
    const LONG w1 = Width(m_scrollPieces[0]), h1 = Height(m_scrollPieces[0]);
    const LONG w2 = Width(m_scrollPieces[1]), h2 = Height(m_scrollPieces[1]);
    const LONG h3 = Height(m_scrollPieces[2]);
    const LONG lineHeight = Font2 ? Font2->LineHeight() : 0;
    LONG x = 0;
    for (int d = campaign.FirstTaken(); d != -1; d = campaign.NextTaken()) {
        const int k = CCampaign::ReadMissionObjects(d);
        // A mission without a place on the map gets no scroll and takes up no room in the row.
        if (k == -1 || SiteLeftOut(k))
            continue;
        CMapObjectRecord s;
        s.scroll = {x + 4, 0, x + w1 - 10, h1 + h2 + h3};
        char name[64];
        std::snprintf(name, sizeof name, "main\\text\\battle\\m%d\\title.txt", d);
        s.title = WholeText(name);
        // The last two characters are cut, whatever they are, so the file should end in a CR LF
        // pair. The test keeps a shorter text from wrapping the unsigned size round.
        s.title.resize(s.title.size() >= 2 ? s.title.size() - 2 : 0);
        std::snprintf(name, sizeof name, "main\\text\\battle\\m%d\\briefmap.txt", d);
        if (Font2)
            s.lines = Font2->WrapText(s.scroll, WholeText(name));
        if (const int pay = campaign.GetPayment(d); pay != 0) {
            char line[128];
            // The 13 is a carriage return at the line's end; DrawScroll takes it off before
            // drawing.
            std::snprintf(line, sizeof line, "%s: %d%c", TextLine(PaymentLine), pay, 13);
            s.lines.emplace_back(line);
        }
        // The middle pieces the text needs, nearly rounded up, and one more that shows even when
        // rolled. 7 lines of 14 on pieces 40 high: 98 / 40 + 0.9 is 3.35, cut to 3, plus 1 makes
        // 4. Without a middle picture the division is avoided.
        s.full = h2 > 0 ? int(double(s.lines.size()) * lineHeight / h2 + 0.9) + 1 : 1;
        s.shown = 1;
        // The text begins below the first middle piece. With a top of 20, pieces of 40 and full 4
        // it runs from 60 to 180, which holds the 98 of the example above.
        s.text = {x + 8, h1 + h2, x + w2 - 6, h1 + h2 * s.full};
        s.mission = d;
        s.mapObject = k;
        m_scrolls.push_back(std::move(s));
        x += w1 + 2;
    }
    // The home scroll at the right edge.
    const LONG p1w = Width(m_homePieces[0]), p1h = Height(m_homePieces[0]);
    // The p numbers follow the file names: p3 is the repeated middle piece and p2 the bottom.
    const LONG p3w = Width(m_homePieces[1]), p3h = Height(m_homePieces[1]);
    const LONG p2h = Height(m_homePieces[2]);
    CMapObjectRecord home;
    home.scroll = {640 - p1w, 0, 640, p1h + p3h + p2h};
    const CTextTable& sites = GameText(TextSites);
    home.title = sites.Count() > 0 ? sites.GetText(0) : "";
    if (Font2)
        home.lines = Font2->WrapText(home.scroll, TextLine(HomeTextLine));
    home.full = 2;
    home.shown = 1;
    // Open, the home scroll has two middle pieces, and the text has the second one to itself.
    home.text = {640 - p1w + 4, p1h + p3h, 640 - p1w + p3w - 9, p1h + 2 * p3h};
    // Mission 0 is the mark of the home scroll: DrawScroll picks the home pieces by it.
    home.mission = 0;
    home.mapObject = 0;
    m_scrolls.push_back(std::move(home));
}

void CGlobalMapScreen::Activate() {
    MousePointer.SetTooltipsEnabled(false);
    FreeArt();
    m_map = ReadScreenPicture(kMapPicture);
    const std::string folder = kFolder;
    m_hero = ReadScreenPicture(folder + "Hero.bmp");
    if (m_hero) {
        // The picture's own size replaces the defaults; OnRButtonDown tests the pointer against
        // it.
        m_heroWidth = m_hero->GetWidth(0);
        m_heroHeight = m_hero->GetHeight(0);
    }
    m_ball = ReadScreenPicture(folder + "BallMap.bmp");
    m_homeFlag = ReadMarks(folder + "Flag1\\sprites.16a");
    m_flag = ReadMarks(folder + "Flag\\sprites.16a");
    m_cross = ReadMarks(folder + "Cross\\sprites.16a");
    // Measured once here, so that WavingFlags need not go through the sprites at each tick.
    m_homeFlagBounds = FrameBounds(m_homeFlag);
    m_flagBounds = FrameBounds(m_flag);
    for (size_t i = 0; i < 3; ++i) {
        m_scrollPieces[i] = ReadScreenPicture(folder + kScrollFiles[i]);
        m_homePieces[i] = ReadScreenPicture(folder + kHomeFiles[i]);
    }
    LoadUiSound(m_scrollUp, "SFX\\ScrollUp.wav");
    LoadUiSound(m_scrollDown, "SFX\\ScrollDn.wav");
    LoadUiSound(m_steps[0], "SFX\\Point1.wav");
    LoadUiSound(m_steps[1], "SFX\\Point2.wav");
    m_step = 0;
    // Sites already read are kept, and with them the marker that PlaceMarker or Reload has set.
    if (m_mapPoints.empty())
        LoadGlobalMap();

    // The roads.
    m_routes = CRouteTable();
    // Table and points are emptied first, so a path map that can't be loaded leaves no roads and
    // MoveHeroTo goes straight.
    m_routePoints.clear();
    std::vector<BYTE> pixels;
    std::string error;
    if (CRouteBuilder::LoadPathMap(kPathMapFile, &pixels, &error)) {
        CRouteBuilder builder(pixels);
        if (!builder.Error().empty())
            ScreenLog(std::string(kPathMapFile) + ": " + builder.Error());
        m_routes = builder.TakeRoutes(m_routePoints);
    } else {
        ScreenLog(error);
    }
    // The party list is made anew from the battle's view; OnRButtonDown counts its heroes.
    if (CMainWindow* w = GetMainWindow(); w && w->BattleView)
        if (const auto* view = dynamic_cast<const CBattleView*>(w->BattleView))
            ThePartyList().Rebuild(*view);

    m_flagFrame = 0;
    m_crossCounter = 0;
    m_hovered = -1;
    m_infoRect = {0, 0, 0, 0};
    m_scrolls.clear();
    // The scroll pieces must be loaded by now, since the layout uses their sizes. Away from home
    // there are no scrolls, so no mission can be chosen.
    if (MarkerAtHome())
        BuildScrolls();
    TheCampaign().LoadMapPictures();

    LockBackBuffer();
    FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
    UnlockBackBuffer();
    PresentScreen();
    CPanel::Activate();
    SelectGameCursor(CursorDefault);
    m_active = true;
    // Set one period back, so the first WM_DRAWFRAME draws without waiting.
    m_lastDraw = GetTickCount() - RedrawPeriod;
    // Until a whole draw has been made, the draw of the flags alone would leave the rest of the
    // map black.
    m_wholeDrawn = false;
    MousePointer.SetTooltipsEnabled(true);
}

void CGlobalMapScreen::Deactivate(UINT result) {
    if (!IsActive())
        return;
    m_active = false;
    FreeArt();
    m_routes = CRouteTable();
    m_routePoints.clear();
    // A walk cut short is dropped; the marker keeps the place it had when the walk began.
    m_walk.clear();
    m_progress = 0;
    TheCampaign().FreeMapPictures();
    CPanel::Deactivate(result);
}

const char* CGlobalMapScreen::GetText() const {
    // No name is given while the right-click rectangle is set.
    if (!m_active || m_infoRect.right != 0 || m_infoRect.bottom != 0)
        return nullptr;
    const CRect s = ScreenRect();
    const LONG x = MousePointer.X() - s.left, y = MousePointer.Y() - s.top;
    for (size_t k = 0; k < m_mapRects.size(); ++k) {
        if (!CRect(m_mapRects[k]).PtInRect(CPoint(x, y)))
            continue;
        // A site has a name to show if it has no picture of its own, or if one of the campaign's
        // map pictures belongs to a mission there. The first rectangle under the pointer decides,
        // even when the answer is null.
        bool named = m_pictureLess[k] != 0;
        for (const CMapPictureRecord& p : TheCampaign().mapPictures)
            if (!named && CCampaign::ReadMissionObjects(p.mission) == int(k))
                named = true;
        if (!named)
            return nullptr;
        const CTextTable& sites = GameText(TextSites);
        return int(k) < sites.Count() ? sites.GetText(int(k)) : nullptr;
    }
    return nullptr;
}

void CGlobalMapScreen::PlayStep() {
    // The two step sounds take turns, and the next starts only when the last has ended, however
    // often draws ask for it.
    if (m_steps[m_step] && m_steps[m_step]->IsPlaying())
        return;
    m_step = 1 - m_step;
    PlayScreenSound(m_steps[m_step]);
}

void CGlobalMapScreen::DrawScroll(const CMapObjectRecord& s, LONG ox, LONG oy) const {
    const auto& pieces = s.mission != 0 ? m_scrollPieces : m_homePieces;
    LONG x = ox + s.scroll.left, y = oy + s.scroll.top;
    auto piece = [&](const std::unique_ptr<CBmp64k>& p) {
        if (p && MeetsClip(x, y, p->GetWidth(0), p->GetHeight(0)))
            p->DrawRectTransparent(x, y, 0, 0, p->GetWidth(0), p->GetHeight(0));
        // The place moves down even when the piece was clipped away or is missing, so the pieces
        // after it keep theirs.
        y += Height(p);
    };
    piece(pieces[0]);
    for (int i = 0; i < s.shown; ++i)
        piece(pieces[1]);
    piece(pieces[2]);
    const LONG topW = Width(pieces[0]), topH = Height(pieces[0]);
    if (Font4 && FontPaletteBrown) {
        // Centred on its place: a line above it reaches as far as a line's top does.
        const LONG titleY = oy + s.scroll.top + topH / 2 + 2;
        if (LineMeetsClip(titleY - Font4->LineHeight(), Font4->LineHeight()))
            Font4->DrawText(ox + s.scroll.left + topW / 2, titleY, s.title.c_str(),
                            TextCentre | TextVCentre, FontPaletteBrown->Table());
    }
    // One middle piece means rolled up: the title alone is shown.
    if (s.shown < 2 || !Font2)
        return;
    const LONG h = Font2->LineHeight();
    const LONG count = LONG(s.lines.size());
    // Centres the block of lines: from 60 to 180 with 7 lines of 14, (180 - 98 - 60) / 2 is 11, so
    // the first line is at 70.
    LONG ly = oy + s.text.top + (s.text.bottom - count * h - s.text.top) / 2 - 1;
    const LONG cx = ox + (s.text.left + s.text.right) / 2;
    for (const std::string& line : s.lines) {
        if (LineMeetsClip(ly, h)) {
            std::string shown = line;
            if (!shown.empty() && shown.back() == '\r')
                shown.pop_back();
            Font2->DrawText(cx, ly, shown.c_str(), TextCentre, TextRampBrown);
        }
        ly += h;
    }
}

// Draws one whole frame and moves the walk on by one step, so the pace of the walk is the pace of
// whole draws. The layers go from the map through trail, cross and flags up to the scrolls.
void CGlobalMapScreen::Draw() {
    if (!m_active || TestFlags(VoHidden))
        return;
    const CRect s = ScreenRect();
    const LONG ox = s.left, oy = s.top;
    int arrived = -1;
    LockBackBuffer();
    DrawMap(ox, oy);

    const int n = int(m_walk.size());
    if (n > 0) {
        // The trail behind the hero.
        if (m_ball) {
            const LONG bw = m_ball->GetWidth(0), bh = m_ball->GetHeight(0);
            // The trail is drawn afresh from the start each time, a ball every StepPoints points,
            // up to where the hero has come.
            const int end = std::min(m_progress, n - 1);
            for (int i = 0; i < end; i += StepPoints)
                m_ball->DrawRectTransparent(ox + m_walk[size_t(i)].x - bw / 2,
                                            oy + m_walk[size_t(i)].y - bh / 2, 0, 0, bw, bh);
        }
        const bool home = !m_mapPoints.empty() && m_marker == m_mapPoints.front();
        const int crossFrames = int(FrameCount(m_cross));
        // At home the cross is shown even when target and marker are one point, so a walk from
        // home to home has its cross too. The counter runs on past the last frame, which stays
        // drawn.
        if (!(m_marker == m_target && !home)) {
            if (m_cross && crossFrames > 0)
                m_cross->DrawOwn(ox + m_target.x - 10, oy + m_target.y - 12,
                                 std::min(m_crossCounter, crossFrames - 1), 0, FALSE);
            ++m_crossCounter;
        }
        m_progress += StepPoints;
        if (m_progress < n - 1)
            PlayStep();
        // The hero stands where the walk has come to.
        if (m_progress > n && m_crossCounter > crossFrames + 1) {
            // Both the walk and the cross must have run out before the hero arrives, so a very
            // short road still shows the whole cross.
            m_marker = m_target;
            m_progress = 0;
            m_walk.clear();
            // The number of sites stands for a target that is no site's point; otherwise the first
            // site there that was not left out is taken.
            arrived = int(m_mapPoints.size());
            for (size_t j = 0; j < m_mapPoints.size(); ++j)
                if (m_mapPoints[j] == m_marker && !SiteLeftOut(int(j))) {
                    arrived = int(j);
                    break;
                }
        }
    }
    // Where the flag is drawn: on the route while walking.
    CMapPoint at = m_marker;
    // The step can already be past the last point while the cross is still playing, so the index
    // is held within the walk.
    if (!m_walk.empty())
        at = m_walk[size_t(std::clamp(m_progress, 0, int(m_walk.size()) - 1))];
    DrawFlags(ox, oy, at);
    StepFlags();
    DrawScrolls(ox, oy);
    UnlockBackBuffer();
    CPanel::Draw();
    // Done last, when the back buffer is unlocked and the panel drawn, since closing frees the
    // pictures used above. The number is a local, so it outlives the walk that Deactivate clears.
    if (arrived >= 0) {
        Close();
        PostToMainWindow(CommandMapBattle, WPARAM(arrived), 0);
    }
}

void CGlobalMapScreen::DrawMap(LONG ox, LONG oy) const {
    if (m_map)
        m_map->DrawOwn(ox, oy, 0, 0, FALSE);
    else
        FillRect(ox, oy, ox + Rect().Width(), oy + Rect().Height(), 0);
    // A picture may not have been loaded, so the pointer is tested before its size is asked.
    for (const CMapPictureRecord& p : TheCampaign().mapPictures)
        if (p.picture && MeetsClip(ox + p.xOffset, oy + p.yOffset, p.picture->GetWidth(0),
                                   p.picture->GetHeight(0)))
            p.Draw(ox, oy);
}

// The home site's flag waves while the pointer is on a scroll at home; it and the hero's flag
// step a frame at each draw.
void CGlobalMapScreen::DrawFlags(LONG ox, LONG oy, CMapPoint at) const {
    // This flag stands at the site of the scroll under the pointer. The home scroll (0) and no
    // scroll (-1) both fail the first test.
    if (m_hovered > 0 && MarkerAtHome() && m_homeFlag && FrameCount(m_homeFlag) > 0) {
        const CMapPoint p = SitePoint(m_hovered);
        // WavingFlags uses the same offsets for both flags; if they differ, the places redrawn at
        // rest miss the flags.
        const LONG x = ox + p.x - 4, y = oy + p.y - 32;
        if (MeetsClip(x, y, m_homeFlag->GetWidth(m_homeFlagFrame),
                      m_homeFlag->GetHeight(m_homeFlagFrame)))
            m_homeFlag->DrawOwn(x, y, m_homeFlagFrame, 0, FALSE);
    }
    if (m_flag && FrameCount(m_flag) > 0) {
        const LONG x = ox + at.x - 10, y = oy + at.y - 24;
        if (MeetsClip(x, y, m_flag->GetWidth(m_flagFrame), m_flag->GetHeight(m_flagFrame)))
            m_flag->DrawOwn(x, y, m_flagFrame, 0, FALSE);
    }
}

// The conditions are those of DrawFlags, so a flag's frame moves only when it is shown. After the
// last frame the count returns to 0.
void CGlobalMapScreen::StepFlags() {
    if (m_hovered > 0 && MarkerAtHome() && m_homeFlag && FrameCount(m_homeFlag) > 0)
        m_homeFlagFrame = (m_homeFlagFrame + 1) % int(FrameCount(m_homeFlag));
    if (m_flag && FrameCount(m_flag) > 0)
        m_flagFrame = (m_flagFrame + 1) % int(FrameCount(m_flag));
}

void CGlobalMapScreen::DrawScrolls(LONG ox, LONG oy) const {
    for (const CMapObjectRecord& scroll : m_scrolls)
        DrawScroll(scroll, ox, oy);
}

CStepAreas CGlobalMapScreen::WavingFlags() const {
    // The frame the next draw shows and the one the last draw showed, at the same place.
    const auto both = [](const std::vector<RECT>& bounds, int next, LONG x, LONG y,
                         CStepAreas* areas) {
        const int n = int(bounds.size());
        if (n <= 0)
            return;
        CRect r(0, 0, 0, 0);
        // The old frame's place has to be redrawn to wipe it out and the new one's to show it, so
        // the area is the union of both. With 8 frames and next 0 these are frames 0 and 7.
        for (const int f : {next % n, (next + n - 1) % n}) {
            CRect frame(bounds[size_t(f)]);
            frame.OffsetRect(x, y);
            r.UnionRect(r, frame);
        }
        areas->Add(r);
    };
    const CRect s = ScreenRect();
    CStepAreas areas;
    if (m_hovered > 0 && MarkerAtHome() && m_homeFlag) {
        const CMapPoint p = SitePoint(m_hovered);
        both(m_homeFlagBounds, m_homeFlagFrame, s.left + p.x - 4, s.top + p.y - 32, &areas);
    }
    // The marker is the flag's place only at rest; HandleMessage asks for these areas only when
    // there is no walk.
    both(m_flagBounds, m_flagFrame, s.left + m_marker.x - 10, s.top + m_marker.y - 24, &areas);
    return areas;
}

void CGlobalMapScreen::DrawWavingFlags() {
    if (TestFlags(VoHidden))
        return;
    const CRect s = ScreenRect();
    // The layers are drawn in the order Draw uses, so a scroll lying over a flag still covers it.
    WavingFlags().DrawAndPresent([this, &s] {
        LockBackBuffer();
        DrawMap(s.left, s.top);
        DrawFlags(s.left, s.top, m_marker);
        DrawScrolls(s.left, s.top);
        UnlockBackBuffer();
        CPanel::Draw();
    });
    // Outside the drawing function, so the frames move on once a tick however many areas are
    // drawn.
    StepFlags();
}

LRESULT CGlobalMapScreen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWFRAME && m_active) {
        const DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps round to 0.
        if (now - m_lastDraw >= RedrawPeriod) {
            m_lastDraw = now;
            // At rest (no walk, nothing came since the last draw) only the flags wave: the map
            // draws and presents their places alone.
            if (m_wholeDrawn && m_walk.empty() && m_seen == InterfaceChanges()) {
                DrawWavingFlags();
            } else {
                Redraw();
                m_wholeDrawn = true;
            }
            // Read after the draw, so a change made while drawing does not force another whole
            // draw.
            m_seen = InterfaceChanges();
        }
        // The next draw's pass: the flags' next frame, the walk's next step.
        WantPassBy(m_lastDraw + RedrawPeriod);
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}

int CGlobalMapScreen::HoverScrolls(LONG x, LONG y) {
    // Once a scroll is chosen nothing unrolls any more and -1 is returned, so later clicks fall
    // through to SkipWalk.
    for (const CMapObjectRecord& s : m_scrolls)
        if (s.chosen)
            return -1;
    const CRect origin = ScreenRect();
    int result = -1;
    for (size_t i = 0; i < m_scrolls.size(); ++i) {
        CMapObjectRecord& s = m_scrolls[i];
        const CRect r(s.scroll.left + origin.left, s.scroll.top + origin.top,
                      s.scroll.right + origin.left, s.scroll.bottom + origin.top);
        if (r.PtInRect(CPoint(x, y))) {
            // The sound and the unrolling come only on the change, not at every move over the open
            // scroll. The rectangle grows with it, so the pointer stays on the scroll while over
            // its text.
            if (s.shown == 1) {
                PlayScreenSound(m_scrollUp);
                s.shown = s.full;
                ResizeScroll(s);
            }
            m_hovered = s.mapObject;
            result = int(i);
        } else if (s.shown != 1) {
            PlayScreenSound(m_scrollDown);
            s.shown = 1;
            ResizeScroll(s);
        }
    }
    // Off every scroll, the flag of the last site pointed at is no longer drawn.
    if (result == -1)
        m_hovered = -1;
    return result;
}

LRESULT CGlobalMapScreen::OnMouseMove(WPARAM, LONG x, LONG y) {
    HoverScrolls(x, y);
    SelectGameCursor(CursorDefault);
    return 0;
}

LRESULT CGlobalMapScreen::OnLButtonDown(WPARAM, LONG x, LONG y) {
    const int i = HoverScrolls(x, y);
    if (i == -1) {
        SkipWalk();
        return 1;
    }
    CMapObjectRecord& s = m_scrolls[size_t(i)];
    // Marked before the walk starts, which locks the choice: HoverScrolls finds no scroll from
    // here on.
    s.chosen = 1;
    TheCampaign().TakeMission(s.mission);
    // For the home scroll at home, start and goal are the same, and MoveHeroTo makes a walk of two
    // points so that it still arrives.
    MoveHeroTo(m_marker, SitePoint(s.mapObject));
    return 1;
}

LRESULT CGlobalMapScreen::OnRButtonDown(WPARAM, LONG x, LONG y) {
    const CRect hero(m_infoAnchor.x, m_infoAnchor.y, m_infoAnchor.x + m_heroWidth,
                     m_infoAnchor.y + m_heroHeight);
    if (hero.PtInRect(CPoint(x, y))) {
        const LONG heroes = LONG(ThePartyList().heroes.size());
        // The height grows with the party but never falls below that for two heroes: 1 hero gives
        // 20 x 8 = 160, 4 give 200. GetText is silent until OnRButtonUp clears the rectangle.
        m_infoRect = {kInfoLeft, kInfoTop, kInfoRight,
                      kInfoLineHeight * (std::max<LONG>(heroes, 2) + 6)};
    }
    return 1;
}

LRESULT CGlobalMapScreen::OnRButtonUp(WPARAM, LONG, LONG) {
    m_infoRect = {0, 0, 0, 0};
    return 1;
}

LRESULT CGlobalMapScreen::OnKeyDown(WPARAM) {
    // The key is not passed to the panel: any key hurries the walk, and none does anything else
    // here.
    SkipWalk();
    return 1;
}

LRESULT CGlobalMapScreen::OnChar(WPARAM) {
    SkipWalk();
    return 1;
}

void InstallGlobalMap() {
    CAppServices& services = AppServices();
    // The hook already there is kept and called first, so the other screens' makers are still
    // installed and the map's is set after them.
    auto before = services.installScreens;
    services.installScreens = [before](CScreenFactory& factory) {
        if (before)
            before(factory);
        factory.globalMap = [](LONG id, const RECT& rect) -> CPanel* {
            return new CGlobalMapScreen(id, rect);
        };
    };
    // This hook and those below look the map up at each call and hold no pointer, so they may be
    // installed before the screen exists; without a map they do nothing, and markerAtHome says
    // false.
    services.reloadGlobalMap = [] {
        if (CGlobalMapScreen* map = TheGlobalMap())
            map->Reload();
    };
    CCampaignScreens& screens = CampaignScreens();
    screens.markerAtHome = [] {
        const CGlobalMapScreen* map = TheGlobalMap();
        return map && map->MarkerAtHome();
    };
    screens.placeMarker = [](bool home, int mapObject) {
        if (CGlobalMapScreen* map = TheGlobalMap())
            map->PlaceMarker(home, mapObject);
    };
    screens.walkMarker = [](bool home, int mapObject) {
        if (CGlobalMapScreen* map = TheGlobalMap())
            map->WalkTo(home, mapObject);
    };
}
