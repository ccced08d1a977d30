/*
 * Keeps the state of a running campaign: which main mission is current, which side missions are on
 * offer or taken, the mercenaries for hire, the documents and map pictures gathered, and the hall
 * of fame. ReadGeneral resets this state and enters the first main mission; after that SetMission
 * moves forward, and ReadMission fills in the data of each mission from the scenario file. The
 * current main mission lives in the campaign's own fields, while side missions live in records, so
 * most lookups try the main number first and then the records. After a win, ApplyActiveMission has
 * to run before CompleteActiveMission, which discards or replaces the lists that the former reads.
 */
#include "campaign/state/campaign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/files/registry.h"
#include "foundation/text/texttable.h"
#include "platform/crtrand.h"

namespace {

// The hook is a static inside a function, so it is constructed on first use and can be reached
// even from another file's static initialisers.
std::function<void(const std::string&)>& LogHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Mission 10 gives "Mission10". The same name is a section of the scenario file and a key under
// "MissionObjects" in the global map's file.
std::string Section(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Mission%d", n);
    return name;
}

// Kinds count from 1 in the scenario and in the calls, while the mercenary arrays count from 0.
// Check a kind here before passing it to KindIndex, since kind 0 would wrap to a huge index.
bool ValidKind(int kind) {
    return kind >= 1 && kind <= kMercenaryKinds;
}

size_t KindIndex(int kind) {
    return static_cast<size_t>(kind - 1);
}

// A word array of the scenario; empty when the key is missing.
std::vector<WORD> Words(const CRegistry& reg, const std::string& section, const char* key) {
    std::vector<WORD> words;
    reg.GetWordArray(section.c_str(), key, words);
    return words;
}

// The main text lines of the default hall's names.
constexpr int kFirstDefaultName = 263;
constexpr int kLastDefaultName = 272;
// The step is larger than the random band, so neighbouring default scores can't overlap: the first
// name gets 70000 to 74999, the second 63000 to 67999.
constexpr int kDefaultTopScore = 70000;
constexpr int kDefaultScoreStep = 7000;
constexpr int kDefaultScoreBand = 5000;

} // namespace

// --- The run's campaign

CCampaign& TheCampaign() {
    static CCampaign campaign;
    return campaign;
}

CCampaignScreens& CampaignScreens() {
    static CCampaignScreens screens;
    return screens;
}

// Passing an empty function removes the hook, and the lines go to stderr again.
void SetCampaignLog(std::function<void(const std::string&)> log) {
    LogHook() = std::move(log);
}

void CampaignLog(const std::string& line) {
    if (LogHook())
        LogHook()(line);
    else
        std::fprintf(stderr, "Campaign: %s\n", line.c_str());
}

CCampaign::CCampaign() = default;
CCampaign::~CCampaign() = default;

// Holds just the latest problem; the log receives each one.
void CCampaign::ScenarioProblem(const std::string& why) {
    m_scenarioError = why;
    CampaignLog(why);
}

// --- Reading the scenario

void CCampaign::ReadGeneral() {
    // Starts at zero, so kinds missing from a short "MercenaryCount", or all of them when the file
    // can't be read, get a maximum of 0. Surplus entries are ignored by the copy below.
    std::array<WORD, kMercenaryKinds> maxima{};
    m_scenarioError.clear();
    try {
        CRegistry reg(kScenarioFile);
        std::vector<WORD> counts;
        if (reg.GetWordArray("General", "MercenaryCount", counts))
            std::copy_n(counts.begin(), std::min(counts.size(), maxima.size()), maxima.begin());
    } catch (const std::exception& e) {
        ScenarioProblem(std::string("the scenario can't be read: ") + e.what());
    }
    mercenaryMaxima = maxima;
    // A new campaign starts with each kind at full strength; StoreParty lowers and refills these
    // counts later.
    mercenaryCounts = maxima;
    hired.fill(0);
    autoNextMission = -1;
    level = 0;
    activeMission = 0;
    recordIterator = 0;
    records.clear();
    innMercenaries.clear();
    enabledMercenaries.clear();
    innNpcs.clear();
    innMissions.clear();
    shopMissions.clear();
    schoolMissions.clear();
    mapPictures.clear();
    // The heroes still waiting to join belong to the campaign that is left.
    joiningHeroes.clear();
    // Must be reset before the SetMission call below, which refuses a number under the current one
    // and reads nothing for an equal one.
    number = 0;
    mapObject = 0;
    taken = 0;
    lastMission = 0;
    homeFlag = 0;
    timePlayed = 0;
    enemiesKilled = 0;
    SetMission(kFirstMainMission);
}

// Main missions only go forward: a lower number is refused with 0. Passing -1 or the current
// number reads nothing and merely makes the main mission the active one again, which is how a side
// mission is left.
int CCampaign::SetMission(int n) {
    if (n == -1 || n == number) {
        activeMission = number;
        return 1;
    }
    if (n < number)
        return 0;
    ReadMission(n);
    number = n;
    activeMission = n;
    return 1;
}

// The file counts map objects from 1 and the campaign from 0: an entry of 4 is returned as 3. A
// missing entry and an unreadable file both give 0, the first object.
int CCampaign::ReadMissionObjects(int n) {
    try {
        CRegistry reg(kGlobalMapFile);
        return reg.GetInt("MissionObjects", Section(n).c_str(), 1) - 1;
    } catch (const std::exception& e) {
        CampaignLog(std::string("the global map's file can't be read: ") + e.what());
        return 0;
    }
}

int CCampaign::ReadMission(int n) {
    // Everything is read first, so that a scenario that breaks off changes nothing.
    struct Reading {
        int mapObject = 0;
        int autoNext = -1;
        int last = 0;
        std::vector<WORD> textDocuments, pictureDocuments, mercenaries, enable, innNpcs,
            innMissions, shopMissions, schoolMissions, heroes;
        int payment = 0, shopMin = 0, shopMax = 0;
        std::vector<CMissionRecord> offers;
    } r;
    try {
        CRegistry reg(kScenarioFile);
        const long long count = reg.GetInt("General", "ScenarioMissionCount", -1);
        // The product is the highest mission number allowed. Without the count the limit is
        // negative, so no mission from 0 up is read.
        if (static_cast<long long>(n) > count * kMainMissionStep)
            return 0;
        const std::string s = Section(n);
        const char* sec = s.c_str();
        r.mapObject = ReadMissionObjects(n);
        r.autoNext = reg.GetInt(sec, "AutoGetMission", -1);
        r.last = reg.GetInt(sec, "LastMission", 0);
        r.textDocuments = Words(reg, s, "AddTextDocument");
        r.pictureDocuments = Words(reg, s, "AddPictureDocument");
        r.mercenaries = Words(reg, s, "Mercenaries");
        r.enable = Words(reg, s, "EnableMercenary");
        r.innNpcs = Words(reg, s, "InnNPC");
        r.innMissions = Words(reg, s, "InnMission");
        r.shopMissions = Words(reg, s, "ShopMission");
        r.schoolMissions = Words(reg, s, "TCMission");
        r.payment = reg.GetInt(sec, "Payment", 0);
        r.shopMin = reg.GetInt(sec, "ShopMinPrice", 0);
        r.shopMax = reg.GetInt(sec, "ShopMaxPrice", 0);
        r.heroes = Words(reg, s, "AddHero");
        for (const std::vector<WORD>* list : {&r.innMissions, &r.shopMissions, &r.schoolMissions})
            for (WORD w : *list) {
                // Main missions get no record, because their state is kept in the campaign's own
                // fields. Only side missions become offers.
                if (IsMainMission(w))
                    continue;
                const std::string ws = Section(w);
                CMissionRecord offer;
                offer.number = w;
                offer.mapObject = ReadMissionObjects(w);
                offer.joiningHeroes = Words(reg, ws, "AddHero");
                offer.payment = reg.GetInt(ws.c_str(), "Payment", 0);
                offer.enableList = Words(reg, ws, "EnableMercenary");
                r.offers.push_back(std::move(offer));
            }
    } catch (const std::exception& e) {
        ScenarioProblem("mission " + std::to_string(n) + " can't be read: " + e.what());
        return 0;
    }

    // From here on the reading is committed. The inn, shop and school lists are replaced outright,
    // while documents and waiting heroes are added to what is already there.
    number = n;
    mapObject = r.mapObject;
    autoNextMission = r.autoNext;
    lastMission = r.last;
    for (WORD d : r.textDocuments)
        AddTextDocument(d);
    for (WORD d : r.pictureDocuments)
        AddPictureDocument(d);
    innMercenaries = std::move(r.mercenaries);
    enableList = std::move(r.enable);
    innNpcs = std::move(r.innNpcs);
    innMissions = std::move(r.innMissions);
    shopMissions = std::move(r.shopMissions);
    schoolMissions = std::move(r.schoolMissions);
    payment = r.payment;
    shopMinPrice = r.shopMin;
    shopMaxPrice = r.shopMax;
    // The mission's heroes wait with those of the missions before that have not joined yet
    // (the town is never shown while mission 10 is current), each once.
    for (WORD npc : r.heroes)
        if (std::find(joiningHeroes.begin(), joiningHeroes.end(), npc) == joiningHeroes.end())
            joiningHeroes.push_back(npc);
    // A side mission stays on offer while its own main mission and the next one are current.
    std::erase_if(records, [](CMissionRecord& m) { return ++m.age >= 2; });
    for (CMissionRecord& offer : r.offers)
        records.push_back(std::move(offer));
    // The mission just read starts as not taken, so a caller that wants it taken has to mark it
    // after the reading.
    taken = 0;
    return 1;
}

void CCampaign::AdvanceMainMission() {
    SetMission(number + kMainMissionStep);
}

int CCampaign::GoToNextMission() {
    // The value -1 means that the mission has no automatic successor.
    if (autoNextMission == -1)
        return 0;
    SetMission(autoNextMission);
    // Marked only now, because SetMission changes the current number and its reading clears the
    // taken flag.
    MarkTaken(number);
    return 1;
}

// --- Offers and taking

void CCampaign::TakeMission(int n) {
    // Mission 0 is the global map's way home: it only looks for a picture.
    if (n != 0) {
        // Has to come before the selection: selecting a new main mission replaces the inn's lists,
        // and the search would then run over the next mission's offers.
        RemoveInnOffer(n);
        SelectMission(n);
        MarkTaken(n);
    }
    AddMapPicture(n);
}

void CCampaign::SelectMission(int n) {
    if (IsMainMission(n))
        SetMission(n);
    else
        SelectSubMission(n);
}

// Only a mission with a record can become active; otherwise the active mission stays as it was and
// the result is 0.
int CCampaign::SelectSubMission(int n) {
    if (FindRecord(n) < 0)
        return 0;
    activeMission = n;
    return 1;
}

void CCampaign::RemoveInnOffer(int n) {
    // The two lists go entry for entry; a scenario may give them different lengths.
    const size_t both = std::min(innMissions.size(), innNpcs.size());
    for (size_t i = 0; i < both; ++i)
        if (innMissions[i] == n) {
            // Both entries go together, or each later mission would be paired with the wrong inn
            // character.
            innMissions.erase(innMissions.begin() + static_cast<std::ptrdiff_t>(i));
            innNpcs.erase(innNpcs.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void CCampaign::MarkTaken(int n) {
    if (n == number) {
        taken = 1;
        return;
    }
    if (const int i = FindRecord(n); i >= 0)
        records[static_cast<size_t>(i)].taken = 1;
}

int CCampaign::IsTaken(int n) const {
    if (n == number)
        return taken;
    const int i = FindRecord(n);
    return i >= 0 ? records[static_cast<size_t>(i)].taken : 0;
}

// Starts a walk over the taken missions, the main one first; NextTaken continues it until -1. With
// the main mission and only the second of two records taken, the calls give the main number, then
// that record's number, then -1. The position is shared, so two walks can't be interleaved.
int CCampaign::FirstTaken() {
    recordIterator = 0;
    if (taken)
        return number;
    return NextTaken();
}

int CCampaign::NextTaken() {
    for (size_t i = static_cast<size_t>(std::max(recordIterator, 0)); i < records.size(); ++i)
        if (records[i].taken) {
            // Stores the index after the hit, so the next call doesn't return the same record
            // again.
            recordIterator = static_cast<int>(i + 1);
            return records[i].number;
        }
    recordIterator = static_cast<int>(records.size());
    return -1;
}

// Gives an index into the records, or -1. The index holds only until records are erased, and the
// current main mission is not found here.
int CCampaign::FindRecord(int n) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].number == n)
            return static_cast<int>(i);
    return -1;
}

int CCampaign::GetPayment(int n) const {
    if (n == number)
        return payment;
    const int i = FindRecord(n);
    return i >= 0 ? records[static_cast<size_t>(i)].payment : 0;
}

// --- Winning

void CCampaign::ApplyEnableList() {
    for (WORD kind : enableList)
        EnableMercenary(kind);
    // Emptied once applied, so a second call for the same mission doesn't enable its kinds again.
    enableList.clear();
}

// Enables the mercenaries that the active mission unlocks, from the campaign's list for the main
// mission or from the record for a side mission.
void CCampaign::ApplyActiveMission() {
    if (activeMission == number) {
        ApplyEnableList();
        return;
    }
    if (const int i = FindRecord(activeMission); i >= 0) {
        CMissionRecord& record = records[static_cast<size_t>(i)];
        for (WORD kind : record.enableList)
            EnableMercenary(kind);
        record.enableList.clear();
    }
}

// Winning a main mission moves on by one main step. Winning a side mission removes its record, so
// it can't be offered or found again, and leaves the main mission where it was.
void CCampaign::CompleteActiveMission() {
    if (IsMainMission(activeMission)) {
        AdvanceMainMission();
        return;
    }
    // A side mission without its record has nothing to remove: the main mission is active
    // again all the same.
    if (const int i = FindRecord(activeMission); i >= 0)
        records.erase(records.begin() + i);
    SetMission(-1);
}

// --- Mercenaries

void CCampaign::EnableMercenary(int kind) {
    // Kinds out of range are dropped silently. A kind enabled twice is listed twice, which does no
    // harm since the lookup needs a single match.
    if (ValidKind(kind))
        enabledMercenaries.push_back(static_cast<WORD>(kind));
}

int CCampaign::IsMercenaryEnabled(int kind) const {
    return std::find(enabledMercenaries.begin(), enabledMercenaries.end(), kind) !=
                   enabledMercenaries.end()
               ? 1
               : 0;
}

// Hiring sets a flag for the whole kind, not a number of men. It returns 0 when the kind is
// invalid, not enabled or already hired.
int CCampaign::HireMercenary(int kind) {
    if (!ValidKind(kind) || !IsMercenaryEnabled(kind) || hired[KindIndex(kind)] != 0)
        return 0;
    hired[KindIndex(kind)] = 1;
    return 1;
}

int CCampaign::DismissMercenary(int kind) {
    if (!ValidKind(kind) || !IsMercenaryEnabled(kind) || hired[KindIndex(kind)] == 0)
        return 0;
    hired[KindIndex(kind)] = 0;
    return 1;
}

std::array<WORD, kMercenaryKinds> CCampaign::ScaledTable() const {
    std::array<WORD, kMercenaryKinds> order{};
    // The flag is 0 or 1, so a hired kind yields its present count and the others yield 0.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<WORD>(mercenaryCounts[i] * hired[i]);
    return order;
}

void CCampaign::FillScaledTable(std::vector<WORD>& order) const {
    const std::array<WORD, kMercenaryKinds> table = ScaledTable();
    order.assign(table.begin(), table.end());
}

// Settles the counts after a battle and needs the hired flags still set. A hired kind keeps its
// survivors; a kind that stayed behind regains one, up to its maximum. With a maximum of 5, a
// hired kind with 2 living drops to 2, then rises to 3, 4 and 5 over battles it sits out.
void CCampaign::StoreParty(const std::array<int, kMercenaryKinds>& living) {
    for (size_t i = 0; i < mercenaryCounts.size(); ++i) {
        if (hired[i])
            mercenaryCounts[i] = static_cast<WORD>(std::clamp(living[i], 0, 0xFFFF));
        else if (mercenaryCounts[i] < mercenaryMaxima[i])
            ++mercenaryCounts[i]; // one comes back a battle
    }
    ClearHired();
}

void CCampaign::ClearHired() {
    hired.fill(0);
}

// --- Documents

int CCampaign::AddDocument(int n, int kind) {
    // Number and kind together identify a document, so text 5 and picture 5 can both be held, but
    // neither of them twice.
    for (const CDocumentRecord& d : documents)
        if (d.number == n && d.kind == kind)
            return 0;
    documents.emplace_back(n, kind);
    return 1;
}

int CCampaign::AddTextDocument(int n) {
    return AddDocument(n, CDocumentRecord::kText);
}

int CCampaign::AddPictureDocument(int n) {
    return AddDocument(n, CDocumentRecord::kPicture);
}

// --- Global-map pictures

void CCampaign::AddMapPicture(int n) {
    // One picture per mission, so taking the same mission again adds nothing.
    for (const CMapPictureRecord& p : mapPictures)
        if (p.mission == n)
            return;
    std::string value;
    try {
        CRegistry reg(kGlobalMapFile);
        char section[32];
        // Adds back the 1 that ReadMissionObjects took off, since the sections are numbered from
        // 1.
        std::snprintf(section, sizeof section, "MapObject%d", ReadMissionObjects(n) + 1);
        value = reg.GetString(section, "Picture", "nothing");
    } catch (const std::exception& e) {
        CampaignLog(std::string("the global map's file can't be read: ") + e.what());
        return;
    }
    // Tests only the beginning of the value, so any name starting with "nothing" also means no
    // picture.
    if (value.rfind("nothing", 0) == 0)
        return;
    CMapPictureRecord picture;
    picture.mission = n;
    picture.fileName = "main\\graphics\\Global.Map\\" + value + ".256";
    picture.LoadPicture();
    mapPictures.push_back(std::move(picture));
}

void CCampaign::LoadMapPictures() {
    for (CMapPictureRecord& p : mapPictures)
        p.LoadPicture();
}

void CCampaign::FreeMapPictures() {
    for (CMapPictureRecord& p : mapPictures)
        p.FreePicture();
}

// --- The hall of fame

void CCampaign::InsertFameEntry(const CFameEntry& entry) {
    // Above the first entry that does not score more; a lower one than every entry goes last.
    const auto at = std::find_if(fameEntries.begin(), fameEntries.end(),
                                 [&](const CFameEntry& e) { return e.score <= entry.score; });
    // An equal score goes above the older one: 80 put into 100, 80, 50 lands in second place. The
    // search relies on the list being sorted from high to low.
    fameEntries.insert(at, entry);
    // The lowest entries fall off the end, possibly the new one itself. A negative limit counts as
    // 0 and empties the hall.
    if (fameEntries.size() > static_cast<size_t>(std::max(fameLimit, 0)))
        fameEntries.resize(static_cast<size_t>(std::max(fameLimit, 0)));
}

int CCampaign::FameScore(int experience, int enemiesKilled, int timePlayed) {
    const double e = experience, k = enemiesKilled, t = timePlayed;
    // Experience per ten units of time, multiplied by the kills: 50000 experience, 40 kills and a
    // time of 200 give 50000 / 2000 * 40 = 1000. A time of 0 would divide by zero, so a small
    // fixed factor stands in: the same figures give 0.1 * 40 = 4.
    const double score = timePlayed != 0 ? e / (t * 10.0) * k : e * 0.000002 * k;
    // A score past 32 bits is held at the end of the range.
    if (std::isnan(score))
        return 0;
    // The limits are checked before the cast because converting a double outside the int range is
    // undefined behaviour.
    if (score >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (score <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(score);
}

void CCampaign::DefaultFameHall() {
    fameEntries.clear();
    // The loop stops before the last name, which is added below without a computed score.
    for (int k = 0; k < kLastDefaultName - kFirstDefaultName; ++k) {
        CFameEntry e;
        e.name = TextLine(kFirstDefaultName + k);
        const int r = crt_rand();
        // The final remainder keeps the random part within 0 to 4999: a draw equal to kMax would
        // otherwise give a full 5000.
        e.score = kDefaultTopScore - kDefaultScoreStep * k +
                  (r * kDefaultScoreBand / CRunTimeRandom::kMax) % kDefaultScoreBand;
        InsertFameEntry(e);
    }
    CFameEntry last;
    last.name = TextLine(kLastDefaultName);
    InsertFameEntry(last);
}
