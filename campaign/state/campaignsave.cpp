// The campaign in files: its block at the end of a single-player saved game, and the hall of
// fame's file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "campaign/state/campaign.h"
#include "platform/datadir.h"
#include "platform/file.h"

namespace {

// The rest of the file from its position; false when it can't be read whole.
bool ReadRest(CFile& file, std::vector<BYTE>* bytes, std::string* error) {
    // CFile reports trouble by throwing; here it becomes false with a reason, so callers have one
    // way of failing to handle. The bytes are of no use after a failure.
    try {
        const DWORD length = file.GetLength();
        const DWORD at = file.GetPosition();
        // The lengths are unsigned, so a position at or past the end must give 0 and not a wrapped
        // difference: length 100 at 40 leaves 60 bytes, at 100 none.
        bytes->assign(at < length ? length - at : 0, 0);
        if (!bytes->empty() &&
            file.Read(bytes->data(), static_cast<UINT>(bytes->size())) != bytes->size()) {
            *error = "the file can't be read to its end";
            return false;
        }
        return true;
    } catch (const CFileException& e) {
        *error = std::string("the file can't be read: ") + e.what();
        return false;
    }
}

// Takes the shared base, so it serves the campaign itself and a side mission alike. The age stays
// 0 here; Block() sets it for side missions.
CMissionBlock MissionBlockOf(const CMissionData& m) {
    CMissionBlock b;
    b.number = m.number;
    b.mapObject = m.mapObject;
    b.payment = m.payment;
    b.shopMinPrice = m.shopMinPrice;
    b.shopMaxPrice = m.shopMaxPrice;
    b.taken = m.taken;
    b.joiningHeroes = m.joiningHeroes;
    b.enableList = m.enableList;
    return b;
}

// The reverse of MissionBlockOf. A field added to one must be added to the other, or it is lost
// between save and load.
void ApplyMissionBlock(const CMissionBlock& b, CMissionData& m) {
    m.number = b.number;
    m.mapObject = b.mapObject;
    m.payment = b.payment;
    m.shopMinPrice = b.shopMinPrice;
    m.shopMaxPrice = b.shopMaxPrice;
    m.taken = b.taken;
    m.joiningHeroes = b.joiningHeroes;
    m.enableList = b.enableList;
}

} // namespace

// Copies the state out and changes nothing in the campaign. A new field that must survive a save
// has to be added here, in ApplyBlock and in both directions of the block's bytes.
CCampaignBlock CCampaign::Block() const {
    CCampaignBlock b;
    b.main = MissionBlockOf(*this);
    for (const CMissionRecord& r : records) {
        CMissionBlock m = MissionBlockOf(r);
        m.age = r.age;
        b.records.push_back(std::move(m));
    }
    b.mercenaryCounts.assign(mercenaryCounts.begin(), mercenaryCounts.end());
    b.mercenaryMaxima.assign(mercenaryMaxima.begin(), mercenaryMaxima.end());
    b.hired.assign(hired.begin(), hired.end());
    b.innMercenaries = innMercenaries;
    b.enabledMercenaries = enabledMercenaries;
    b.innNpcs = innNpcs;
    b.innMissions = innMissions;
    b.schoolMissions = schoolMissions;
    b.shopMissions = shopMissions;
    for (const CDocumentRecord& d : documents)
        b.documents.push_back({d.number, d.kind});
    b.activeMission = activeMission;
    b.level = level;
    b.autoNextMission = autoNextMission;
    b.lastMission = lastMission;
    // Where the global map's marker stands, when there is a global map.
    const CCampaignScreens& screens = CampaignScreens();
    // The screen's answer wins over the homeFlag member, which stays as it is; the member is used
    // while no screen is installed.
    b.homeFlag = screens.markerAtHome ? (screens.markerAtHome() ? 1 : 0) : homeFlag;
    b.timePlayed = timePlayed;
    b.enemiesKilled = enemiesKilled;
    for (const CMapPictureRecord& p : mapPictures)
        b.mapPictures.push_back({p.mission, p.fileName, p.xOffset, p.yOffset});
    return b;
}

// Checks no values itself, so a block from a file must have passed ParseCampaignBlock first. The
// lists are replaced, not added to; the hall of fame is no part of the block and is left alone.
void CCampaign::ApplyBlock(const CCampaignBlock& b) {
    ApplyMissionBlock(b.main, *this);
    records.clear();
    for (const CMissionBlock& m : b.records) {
        CMissionRecord r;
        ApplyMissionBlock(m, r);
        r.age = m.age;
        records.push_back(std::move(r));
    }
    // A place in the old list means nothing in the new one.
    recordIterator = 0;
    // The campaign's tables have a fixed size while the block's are vectors: missing entries
    // become 0 and surplus ones are dropped.
    for (size_t i = 0; i < kMercenaryKinds; ++i) {
        mercenaryCounts[i] = i < b.mercenaryCounts.size() ? b.mercenaryCounts[i] : WORD(0);
        mercenaryMaxima[i] = i < b.mercenaryMaxima.size() ? b.mercenaryMaxima[i] : WORD(0);
        hired[i] = i < b.hired.size() ? b.hired[i] : 0;
    }
    innMercenaries = b.innMercenaries;
    enabledMercenaries = b.enabledMercenaries;
    innNpcs = b.innNpcs;
    innMissions = b.innMissions;
    schoolMissions = b.schoolMissions;
    shopMissions = b.shopMissions;
    documents.clear();
    for (const CDocumentBlock& d : b.documents)
        documents.emplace_back(d.number, d.kind);
    activeMission = b.activeMission;
    level = b.level;
    autoNextMission = b.autoNextMission;
    lastMission = b.lastMission;
    homeFlag = b.homeFlag;
    timePlayed = b.timePlayed;
    enemiesKilled = b.enemiesKilled;
    // The pictures themselves are loaded when the global map is shown.
    mapPictures.clear();
    for (const CMapPictureBlock& p : b.mapPictures) {
        CMapPictureRecord r;
        r.mission = p.mission;
        r.fileName = p.fileName;
        r.xOffset = p.xOffset;
        r.yOffset = p.yOffset;
        mapPictures.push_back(std::move(r));
    }
}

// Writes at the file's current position. It must be the last thing written, since Load takes
// everything up to the end and refuses bytes after the block.
void CCampaign::Save(CFile& file) const {
    const std::vector<BYTE> bytes = CampaignBlockBytes(Block());
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// The file is read, parsed and checked in full before ApplyBlock touches the campaign; the screens
// are told last, when the new state is in place.
bool CCampaign::Load(CFile& file, std::string* error) {
    std::vector<BYTE> bytes;
    std::string why;
    if (!ReadRest(file, &bytes, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (bytes.empty()) {
        // A save made before the campaign was kept in it.
        CampaignLog("the saved game holds no campaign; the campaign is left as it was");
        return true;
    }
    CCampaignBlock block;
    size_t used = 0;
    // A block that parses but leaves bytes over is refused as well: used 296 of 300 sets a reason.
    // From here an empty why means success.
    if (ParseCampaignBlock(bytes, &block, &used, &why) && used != bytes.size())
        why = "bytes follow the campaign's block";
    if (!why.empty()) {
        if (error)
            *error = why;
        CampaignLog("the saved game's campaign can't be read: " + why);
        return false;
    }
    ApplyBlock(block);
    const CCampaignScreens& screens = CampaignScreens();
    // A hook may not be installed, and calling an empty std::function throws.
    if (screens.resetSchoolRemarks)
        screens.resetSchoolRemarks();
    // Needs the homeFlag and activeMission that ApplyBlock has just set. At home the map object is
    // passed as 0 and the global map's file is not read for it.
    if (screens.placeMarker)
        screens.placeMarker(homeFlag == 1, homeFlag == 1 ? 0 : ReadMissionObjects(activeMission));
    return true;
}

void CCampaign::WriteFameHall(CFile& file) const {
    const std::vector<BYTE> bytes = FameHallBytes(fameEntries);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

bool CCampaign::ReadFameHall(CFile& file, std::string* error) {
    std::vector<BYTE> bytes;
    std::string why;
    std::vector<CFameEntry> entries;
    try {
        // Starts at the front, since ReadRest begins at the current position; Load does not
        // rewind, because its block follows other data.
        file.SeekToBegin();
    } catch (const CFileException& e) {
        why = std::string("the file can't be read: ") + e.what();
    }
    // Each step runs only if the ones before it succeeded, so why holds the reason of the step
    // that failed.
    if (!why.empty() || !ReadRest(file, &bytes, &why) || !ParseFameHall(bytes, &entries, &why)) {
        if (error)
            *error = why;
        return false;
    }
    fameEntries = std::move(entries);
    return true;
}

// Tries the player's hall, then the installed one. A file that is missing or can't be opened
// passes the turn to the next; an empty or damaged one ends the search, so an empty player's hall
// gives the default even when an installed hall exists.
void CCampaign::LoadFameHall() {
    for (const std::string& path : {FameHallPath(), InstalledFameHallPath()}) {
        std::error_code ec;
        // With ec the call does not throw; an error counts as no file.
        if (!std::filesystem::is_regular_file(path, ec))
            continue;
        std::ifstream in(path, std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            CampaignLog("the hall of fame " + path + " can't be read");
            continue; // its bytes may be cut short: the next hall, else the default
        }
        if (bytes.empty())
            break; // an empty file: the default hall
        std::vector<CFameEntry> entries;
        std::string why;
        if (ParseFameHall(bytes, &entries, &why)) {
            fameEntries = std::move(entries);
            return;
        }
        CampaignLog("the hall of fame " + path + " is damaged (" + why + "); the default is used");
        break;
    }
    DefaultFameHall();
}

bool CCampaign::KeepFameHall() const {
    const std::vector<BYTE> bytes = FameHallBytes(fameEntries);
    std::string why;
    // The folder must exist before the file can be written in it. If making it fails, the write is
    // skipped and why stays empty, so the log line below carries no reason.
    if (!platform::MakeUserDataDir() || !WriteFileReplacing(FameHallPath(), bytes, &why)) {
        CampaignLog("the hall of fame can't be kept in " + FameHallPath() +
                    (why.empty() ? std::string() : ": " + why));
        return false;
    }
    return true;
}
