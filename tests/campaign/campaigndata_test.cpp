// The sample campaign as the game folder holds it, read with the game's own readers: the
// scenario's missions with their texts, documents, pictures, payments, heroes and mercenaries;
// the global map's objects and pictures; and the path map, whose roads, walked as the global
// map walks them, lead from home to every mission's site.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/texttable.h"
#include "tests/support/tempdir.h"
#include "world/npcs/talktext.h"

namespace {

constexpr int kMapW = 640;
constexpr int kMapH = 480;
constexpr int kMercenaryKinds = 15;

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
    auto operator<=>(const Point&) const = default;
};

class SampleCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        saved = ReplaceFileSystem(
            std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        MountArchive("main.res");
        MountArchive("graphics.res");
        MountArchive("speech.res");
        scenario = std::make_unique<CRegistry>("Scenario\\Scenario.reg");
        globalMap = std::make_unique<CRegistry>("Scenario\\GlobalMap.reg");
    }
    void TearDown() override {
        scenario.reset();
        globalMap.reset();
        ReplaceFileSystem(std::move(saved));
    }

    static std::string Section(int mission) { return "Mission" + std::to_string(mission); }
    std::vector<int> Ints(int mission, const char* key) const {
        std::vector<int> v;
        scenario->GetIntArray(Section(mission).c_str(), key, v);
        return v;
    }
    int Int(int mission, const char* key) const {
        return scenario->GetInt(Section(mission).c_str(), key, 0);
    }
    int MainMissions() const {
        return scenario->GetInt("General", "ScenarioMissionCount", -1);
    }
    // The side missions the main missions offer, with where each is offered.
    std::map<int, std::string> SideMissions() const {
        std::map<int, std::string> sides;
        for (int n = 10; n <= MainMissions() * 10; n += 10)
            for (const char* key : {"InnMission", "ShopMission", "TCMission"})
                for (int w : Ints(n, key))
                    if (w % 10 != 0)
                        sides[w] = key;
        return sides;
    }
    // The map object index of a mission (1-based in the file, 1 when missing).
    int ObjectOf(int mission) const {
        return globalMap->GetInt("MissionObjects", Section(mission).c_str(), 1) - 1;
    }
    int ObjectCount() const { return globalMap->GetInt("General", "ObjectCount", 0); }
    Point MapPoint(int object) const {
        std::vector<int> v;
        globalMap->GetIntArray(("MapObject" + std::to_string(object + 1)).c_str(), "MapPoint", v);
        return v.size() >= 2 ? Point{v[0], v[1]} : Point{-1, -1};
    }
    // The file's bytes; empty when there is none.
    static std::string Read(const std::string& name) {
        CResFile f;
        if (!f.Open(name.c_str(), CFile::modeRead))
            return {};
        std::string text(f.GetLength(), '\0');
        text.resize(f.Read(text.data(), static_cast<UINT>(text.size())));
        return text;
    }
    static bool Exists(const std::string& name) {
        CResFile f;
        return f.Open(name.c_str(), CFile::modeRead) != FALSE;
    }
    template <class Picture>
    static std::unique_ptr<Picture> ReadPicture(const std::string& name, std::string* error) {
        CResFile f;
        if (!f.Open(name.c_str(), CFile::modeRead)) {
            *error = "missing";
            return nullptr;
        }
        if constexpr (std::is_same_v<Picture, CSprite256>) {
            auto sprite = std::make_unique<CSprite256>();
            return sprite->Read(f, error) ? std::move(sprite) : nullptr;
        } else {
            return Picture::Read(f, error);
        }
    }

    std::unique_ptr<CFileSystem> saved;
    std::unique_ptr<CRegistry> scenario;
    std::unique_ptr<CRegistry> globalMap;
};

// The routes of the path map as the global map builds them: the map points (value 2) column by
// column; from each point, walks that take the first free road pixel (value 1) among the eight
// neighbours in the walk's order, or stop at another map point, each pixel taken once. A walk
// that ends elsewhere than at a map point is a dead end.
struct Routes {
    std::vector<Point> points;
    std::map<std::pair<size_t, size_t>, std::vector<Point>> table;
    std::vector<std::vector<Point>> deadEnds;
};

Routes WalkPathMap(const BYTE* pixels) {
    const auto at = [pixels](int x, int y) { return pixels[size_t(y) * kMapW + size_t(x)]; };
    Routes r;
    for (int x = 0; x < kMapW; ++x)
        for (int y = 0; y < kMapH; ++y)
            if (at(x, y) == 2)
                r.points.push_back({x, y});
    std::vector<int> marks(size_t(kMapW) * kMapH, 0);
    const auto mark = [&marks](Point p) -> int& { return marks[size_t(p.x) * kMapH + size_t(p.y)]; };
    static constexpr int kOrder[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                         {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    for (size_t a = 0; a < r.points.size(); ++a) {
        const Point start = r.points[a];
        mark(start) = 1;
        for (;;) {
            std::vector<Point> chain{start};
            bool atPoint = false;
            for (int step = 2;; ++step) {
                const Point p = chain.back();
                bool moved = false;
                for (const auto& d : kOrder) {
                    const Point n{p.x + d[0], p.y + d[1]};
                    if (n.x < 0 || n.y < 0 || n.x >= kMapW || n.y >= kMapH)
                        continue;
                    if (at(n.x, n.y) == 1 && mark(n) == 0) {
                        mark(n) = step;
                        chain.push_back(n);
                        moved = true;
                        break;
                    }
                    if (at(n.x, n.y) == 2 && !(n == start)) {
                        chain.push_back(n);
                        atPoint = true;
                        break;
                    }
                }
                if (!moved)
                    break;
            }
            if (chain.size() == 1)
                break;
            if (!atPoint) {
                r.deadEnds.push_back(chain);
                continue;
            }
            const size_t c = size_t(
                std::find(r.points.begin(), r.points.end(), chain.back()) - r.points.begin());
            if (r.table.contains({a, c})) {
                r.deadEnds.push_back(chain);
                continue;
            }
            r.table[{a, c}] = chain;
            r.table[{c, a}] = std::vector<Point>(chain.rbegin(), chain.rend());
        }
    }
    return r;
}

} // namespace

TEST_F(SampleCampaign, MainMissionsFollowOneAnotherToTheLast) {
    const int count = MainMissions();
    ASSERT_GE(count, 4);
    for (int n = 10; n <= count * 10; n += 10) {
        SCOPED_TRACE(n);
        EXPECT_GT(Int(n, "Payment"), 0);
        EXPECT_LE(Int(n, "ShopMinPrice"), Int(n, "ShopMaxPrice"));
        EXPECT_GT(Int(n, "ShopMaxPrice"), 0);
        EXPECT_EQ(Int(n, "LastMission") != 0, n == count * 10) << "only the last ends it";
        EXPECT_EQ(scenario->GetInt(Section(n).c_str(), "AutoGetMission", -1), -1)
            << "every won mission leads home";
        EXPECT_EQ(Ints(n, "AddTextDocument").size(), 1u);
        EXPECT_EQ(Ints(n, "AddPictureDocument").size(), 1u);
        // From the second on, the inn, shop or school offers the mission while it is current,
        // so that it can be taken.
        if (n > 10) {
            std::vector<int> offered = Ints(n, "InnMission");
            for (const char* key : {"ShopMission", "TCMission"})
                for (int w : Ints(n, key))
                    offered.push_back(w);
            EXPECT_NE(std::find(offered.begin(), offered.end(), n), offered.end());
        }
        EXPECT_EQ(Ints(n, "InnNPC").size(), Ints(n, "InnMission").size());
    }
    std::vector<int> beyond;
    EXPECT_FALSE(scenario->GetIntArray(Section(count * 10 + 10).c_str(), "Payment", beyond))
        << "no mission beyond the count";
}

TEST_F(SampleCampaign, SideMissionsAreOfferedAtTheInnAndTheShopOrSchool) {
    const std::map<int, std::string> sides = SideMissions();
    ASSERT_GE(sides.size(), 2u);
    std::set<std::string> where;
    for (const auto& [w, key] : sides) {
        SCOPED_TRACE(w);
        where.insert(key == "InnMission" ? "inn" : "town");
        EXPECT_GT(Int(w, "Payment"), 0);
        EXPECT_LT(w, MainMissions() * 10) << "offered before the last main mission";
    }
    EXPECT_EQ(where, (std::set<std::string>{"inn", "town"}));
}

TEST_F(SampleCampaign, EveryMissionHasItsFilesHeroAndMercenaries) {
    std::vector<int> maxima;
    scenario->GetIntArray("General", "MercenaryCount", maxima);
    ASSERT_EQ(maxima.size(), size_t(kMercenaryKinds));
    std::vector<int> missions;
    for (int n = 10; n <= MainMissions() * 10; n += 10)
        missions.push_back(n);
    for (const auto& [w, key] : SideMissions())
        missions.push_back(w);
    const CRegistry npcs("scenario\\npc.reg");
    for (int n : missions) {
        SCOPED_TRACE(n);
        const std::string folder = "main\\text\\battle\\m" + std::to_string(n) + "\\";
        // The scroll's title is the file without its closing line end.
        const std::string title = Read(folder + "title.txt");
        ASSERT_GT(title.size(), 2u);
        EXPECT_EQ(title.substr(title.size() - 2), "\r\n");
        EXPECT_EQ(title.find('\n'), title.size() - 1) << "one line";
        EXPECT_FALSE(Read(folder + "briefmap.txt").empty());
        EXPECT_FALSE(Read(folder + "briefing.txt").empty());
        EXPECT_TRUE(Exists("Scenario\\" + std::to_string(n) + ".tvm"));
        EXPECT_TRUE(Exists("World\\Mission\\" + std::to_string(n) + ".ini"));

        // A hero joins, and winning opens the inn to a kind of mercenary there is.
        const std::vector<int> heroes = Ints(n, "AddHero");
        ASSERT_EQ(heroes.size(), 1u);
        EXPECT_NE(npcs.GetString(("npc" + std::to_string(heroes[0])).c_str(), "Flags", "")
                      .find("Hero"),
                  std::string::npos)
            << "NPC " << heroes[0] << " of the catalogue is a hero";
        for (int kind : Ints(n, "EnableMercenary")) {
            ASSERT_GE(kind, 1);
            ASSERT_LE(kind, kMercenaryKinds);
            EXPECT_GT(maxima[size_t(kind - 1)], 0) << "kind " << kind;
        }
        EXPECT_FALSE(Ints(n, "EnableMercenary").empty());
        if (n % 10 == 0 && n > 10)
            EXPECT_FALSE(Ints(n, "Mercenaries").empty());
        for (int kind : Ints(n, "Mercenaries")) {
            ASSERT_GE(kind, 1);
            ASSERT_LE(kind, kMercenaryKinds);
            EXPECT_GT(maxima[size_t(kind - 1)], 0) << "kind " << kind;
        }
        // Its site on the global map.
        EXPECT_GE(ObjectOf(n), 1) << "not home";
        EXPECT_LT(ObjectOf(n), ObjectCount());
    }
    // The inn lists the kinds that the main missions before have enabled, or the side
    // missions offered before.
    std::set<int> before;
    for (int n = 10; n <= MainMissions() * 10; n += 10) {
        for (int kind : Ints(n, "Mercenaries"))
            EXPECT_TRUE(before.contains(kind)) << n << " lists kind " << kind;
        std::vector<int> won{n};
        for (const char* key : {"InnMission", "ShopMission", "TCMission"})
            for (int w : Ints(n, key))
                won.push_back(w);
        for (int m : won)
            for (int kind : Ints(m, "EnableMercenary"))
                before.insert(kind);
    }
}

TEST_F(SampleCampaign, DocumentsLoadAsTextAndPictures) {
    std::set<int> texts, pictures;
    for (int n = 10; n <= MainMissions() * 10; n += 10) {
        for (int d : Ints(n, "AddTextDocument"))
            EXPECT_TRUE(texts.insert(d).second) << "text document " << d << " given twice";
        for (int d : Ints(n, "AddPictureDocument"))
            EXPECT_TRUE(pictures.insert(d).second) << "picture document " << d << " given twice";
    }
    ASSERT_FALSE(texts.empty());
    ASSERT_FALSE(pictures.empty());
    for (int d : texts) {
        const std::string text = Read("main\\text\\Docs\\" + std::to_string(d) + ".txt");
        EXPECT_GT(text.size(), 40u) << d;
    }
    for (int d : pictures) {
        std::string error;
        const auto bmp =
            ReadPicture<CBmp64k>("graphics\\interface\\Docs\\" + std::to_string(d) + ".bmp", &error);
        ASSERT_NE(bmp, nullptr) << d << ": " << error;
        // The documents screen draws it in the sheet's text rectangle, 456 x 344.
        EXPECT_EQ(bmp->GetWidth(0), 456);
        EXPECT_EQ(bmp->GetHeight(0), 344);
    }
}

TEST_F(SampleCampaign, TheGlobalMapHasItsPictureAndEveryObjectItsSite) {
    std::string error;
    const auto map = ReadPicture<CBmp64k>("main\\graphics\\Global.Map\\GMap.bmp", &error);
    ASSERT_NE(map, nullptr) << error;
    EXPECT_EQ(map->GetWidth(0), kMapW);
    EXPECT_EQ(map->GetHeight(0), kMapH);

    CTextTable sites;
    sites.Load("main\\text\\sites.txt");
    const int count = ObjectCount();
    ASSERT_GE(count, 7);
    ASSERT_GE(sites.Count(), count);
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        const std::string section = "MapObject" + std::to_string(k + 1);
        EXPECT_FALSE(std::string(sites.GetText(k)).empty());
        std::vector<int> rect;
        ASSERT_TRUE(globalMap->GetIntArray(section.c_str(), "MapRect", rect));
        ASSERT_EQ(rect.size(), 4u);
        const Point p = MapPoint(k);
        EXPECT_TRUE(p.x >= rect[0] && p.x < rect[0] + rect[2] && p.y >= rect[1] &&
                    p.y < rect[1] + rect[3])
            << "the point lies in its rectangle";
        const std::string picture = globalMap->GetString(section.c_str(), "Picture", "none");
        if (k == 0) {
            EXPECT_EQ(picture.rfind("none", 0), 0u) << "home shows no picture";
            continue;
        }
        // A site's picture, shown once its mission is taken: a frame over the whole map.
        const auto sprite =
            ReadPicture<CSprite256>("main\\graphics\\Global.Map\\" + picture + ".256", &error);
        ASSERT_NE(sprite, nullptr) << picture << ": " << error;
        EXPECT_EQ(sprite->FrameCount(), 1);
        EXPECT_EQ(sprite->GetWidth(0), kMapW);
        EXPECT_EQ(sprite->GetHeight(0), kMapH);
    }
    // Each mission on a site of its own.
    std::set<int> objects;
    for (int n = 10; n <= MainMissions() * 10; n += 10)
        EXPECT_TRUE(objects.insert(ObjectOf(n)).second) << n;
    for (const auto& [w, key] : SideMissions())
        EXPECT_TRUE(objects.insert(ObjectOf(w)).second) << w;
    EXPECT_EQ(static_cast<int>(objects.size()), count - 1) << "every site but home has a mission";
}

TEST_F(SampleCampaign, ThePathMapsRoadsLeadFromHomeToEverySite) {
    std::string error;
    const auto path = ReadPicture<CBmp256>("graphics\\Global.Map\\PathMap.bmp", &error);
    ASSERT_NE(path, nullptr) << error;
    ASSERT_EQ(path->GetWidth(0), kMapW);
    ASSERT_EQ(path->GetHeight(0), kMapH);
    const Routes routes = WalkPathMap(path->Pixels());

    // The map points are the objects' points, one pixel each.
    std::vector<Point> expected;
    for (int k = 0; k < ObjectCount(); ++k)
        expected.push_back(MapPoint(k));
    std::vector<Point> found = routes.points;
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected);

    // Every walk runs from a map point to another, pixel by neighbouring pixel.
    EXPECT_TRUE(routes.deadEnds.empty()) << routes.deadEnds.size() << " walks end on a road";
    for (const auto& [ends, route] : routes.table) {
        ASSERT_GE(route.size(), 2u);
        EXPECT_EQ(route.front(), routes.points[ends.first]);
        EXPECT_EQ(route.back(), routes.points[ends.second]);
        for (size_t i = 1; i < route.size(); ++i)
            EXPECT_TRUE(std::abs(route[i].x - route[i - 1].x) <= 1 &&
                        std::abs(route[i].y - route[i - 1].y) <= 1)
                << "a jump in the route";
    }
    // Every road pixel belongs to a route.
    size_t roadPixels = 0, walked = 0;
    for (int i = 0; i < kMapW * kMapH; ++i)
        roadPixels += path->Pixels()[i] == 1;
    for (const auto& [ends, route] : routes.table)
        if (ends.first < ends.second)
            walked += route.size() - 2;
    EXPECT_EQ(walked, roadPixels);

    // Home reaches the site of every mission through the routes.
    const auto index = [&](Point p) {
        return size_t(std::find(routes.points.begin(), routes.points.end(), p) -
                      routes.points.begin());
    };
    std::set<size_t> reached{index(MapPoint(0))};
    std::deque<size_t> next{index(MapPoint(0))};
    while (!next.empty()) {
        const size_t a = next.front();
        next.pop_front();
        for (const auto& [ends, route] : routes.table)
            if (ends.first == a && reached.insert(ends.second).second)
                next.push_back(ends.second);
    }
    std::vector<int> missions;
    for (int n = 10; n <= MainMissions() * 10; n += 10)
        missions.push_back(n);
    for (const auto& [w, key] : SideMissions())
        missions.push_back(w);
    for (int n : missions)
        EXPECT_TRUE(reached.contains(index(MapPoint(ObjectOf(n))))) << "mission " << n;
}

// Every conversation the campaign opens has its talk text, each of its pages speaks its speech
// file: the town's gatekeeper, each mercenary kind the inn may list, and every guest of the inn
// with the mission the guest offers.
TEST_F(SampleCampaign, EveryConversationHasItsTextAndSpeech) {
    std::vector<std::string> talks = {"inn\\mercenary\\npc35"};
    for (int kind = 1; kind <= kMercenaryKinds; ++kind) {
        char name[32];
        std::snprintf(name, sizeof name, "inn\\mercenary\\npc%02d", kind);
        talks.push_back(name);
    }
    for (int n = 10; n <= MainMissions() * 10; n += 10) {
        const std::vector<int> npcs = Ints(n, "InnNPC"), missions = Ints(n, "InnMission");
        for (size_t i = 0; i < npcs.size() && i < missions.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "inn\\NPC\\npc%02dm%d", npcs[i],
                          missions[i] != 0 ? missions[i] : n);
            talks.push_back(name);
        }
    }
    // A male fighter hero; no NPC has a unit.
    TalkWorld world;
    world.npcUnit = [](int) -> std::optional<DWORD> { return std::nullopt; };
    world.isStart = [](int) { return false; };
    for (const std::string& talk : talks) {
        SCOPED_TRACE(talk);
        const std::string text = Read(TalkTextFile(talk));
        ASSERT_FALSE(text.empty());
        int pages = 0;
        for (int page = 1; page < 10; ++page) {
            const std::optional<TalkPage> p = FindTalkPage(text, page, world);
            if (!p)
                break;
            ++pages;
            EXPECT_FALSE(p->text.empty()) << page;
            const std::string speech = p->sound.empty()
                                           ? TalkSpeechName(talk, p->npc, page, std::nullopt)
                                           : p->sound;
            EXPECT_TRUE(Exists(TalkSpeechFile(talk, speech))) << TalkSpeechFile(talk, speech);
        }
        EXPECT_GE(pages, 1);
    }
}

// The texts of a mission tell one story: its scroll's title, the global map's lines, its
// briefing and the words of the inn's guest who offers it name no one of the NPC catalogue but
// that guest; a side mission's briefing names the guest who asks for it.
TEST_F(SampleCampaign, AMissionsTextsNameNoOneButWhoOffersIt) {
    // The catalogue's names, line n - 1 naming NPC n.
    std::vector<std::string> names;
    const std::string list = Read("main\\text\\npcnames.txt");
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find("\r\n", at), list.size());
        names.push_back(list.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GE(names.size(), 35u);
    // A name in a text: the whole name, not as the part of a longer word.
    const auto mentions = [](const std::string& text, const std::string& name) {
        const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)); };
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            if ((at == 0 || !letter(text[at - 1])) &&
                (at + name.size() == text.size() || !letter(text[at + name.size()])))
                return true;
        return false;
    };
    std::map<int, int> guestOf;
    std::vector<int> missions;
    for (int n = 10; n <= MainMissions() * 10; n += 10) {
        missions.push_back(n);
        const std::vector<int> npcs = Ints(n, "InnNPC"), offered = Ints(n, "InnMission");
        for (size_t i = 0; i < npcs.size() && i < offered.size(); ++i)
            guestOf[offered[i] != 0 ? offered[i] : n] = npcs[i];
    }
    for (const auto& [w, key] : SideMissions())
        missions.push_back(w);
    for (int n : missions) {
        SCOPED_TRACE(n);
        const std::string folder = "main\\text\\battle\\m" + std::to_string(n) + "\\";
        const std::string briefing = Read(folder + "briefing.txt");
        std::vector<std::string> texts = {Read(folder + "title.txt"), Read(folder + "briefmap.txt"),
                                          briefing};
        const int guest = guestOf.contains(n) ? guestOf[n] : 0;
        if (guest != 0) {
            char talk[48];
            std::snprintf(talk, sizeof talk, "inn\\NPC\\npc%02dm%d", guest, n);
            texts.push_back(Read(TalkTextFile(talk)));
            ASSERT_FALSE(texts.back().empty()) << talk;
        }
        for (size_t k = 1; k <= names.size(); ++k) {
            const std::string& name = names[k - 1];
            if (int(k) == guest || name.empty() || name.rfind("Stranger", 0) == 0)
                continue;
            for (const std::string& text : texts)
                EXPECT_FALSE(mentions(text, name)) << "NPC " << k << ", " << name << ", in:\n"
                                                   << text;
        }
        if (n % 10 != 0 && guest != 0) {
            const std::string& name = names[size_t(guest - 1)];
            EXPECT_TRUE(mentions(briefing, name.substr(0, name.find(' '))))
                << "the briefing names " << name;
        }
    }
}
