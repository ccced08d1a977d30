// Hero data and the server's character files: the hero saved into the hero-data message (and
// its character file), read back from a client's message or the file, and the lock that keeps
// one character from being played twice at once.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "host/gameserver.h"
#include "host/herodata.h"
#include "host/savegame/savefile.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "platform/diskpath.h"
#include "world/core/characterlock.h"
#include "world/lists/playerlist.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCharacterFolder = "chr";
constexpr const char* kLockFile = "lockflag";
constexpr const char* kCharacterExtension = ".chr";
// The refusal of a hero this server did not make.
constexpr int kRefusedCharacter = 11;
// What a character file may hold: as many words as the hero-data message.
constexpr std::uintmax_t kMaxCharacterFile = 2u * CMsgWordArray::kRoom;
// The default hero of a client whose hero data is broken: statistics, skill and looks.
constexpr BYTE kDefaultStatistic = 25;
constexpr BYTE kDefaultSkill = 1;
constexpr BYTE kDefaultLooks = 1;

// The words of a character file; none when it can't be read or is too large.
std::optional<std::vector<WORD>> ReadCharacterFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxCharacterFile)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        return std::nullopt;
    std::vector<WORD> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<WORD>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

} // namespace

bool CGameServer::KeepsCharacters() const {
    return m_world.multiplayerMission && charactersWithClients == 0;
}

fs::path CGameServer::ServerFolder() const {
    if (!m_serverFolder.empty())
        return m_serverFolder;
    return m_baseDir.empty() ? fs::path(".") : fs::path(platform::ToDiskPath(m_baseDir));
}

fs::path CGameServer::CharacterRoot() const {
    return ServerFolder() / kCharacterFolder;
}

fs::path CGameServer::CharacterFolder() const {
    return KeepsCharacters() ? CharacterRoot() : fs::path();
}

fs::path CGameServer::CharacterFile(const Player& player) const {
    if (!KeepsCharacters())
        return {};
    const std::string name = std::to_string(player.characterId[0]) + "_" +
                             std::to_string(player.characterId[1]) + kCharacterExtension;
    // Without a login the character id the client joined with is the character's only name.
    if (player.characterName.empty())
        return CharacterRoot() / name;
    if (!IsUsableCharacterName(player.characterName))
        return {};
    return CharacterRoot() / player.characterName / name;
}

fs::path CGameServer::CharacterLock(const Player& player) const {
    if (!KeepsCharacters() || !IsUsableCharacterName(player.characterName))
        return {};
    return CharacterRoot() / player.characterName / kLockFile;
}

fs::path CGameServer::MakeCharacterRoot() const {
    std::error_code error;
    const fs::path root = CharacterRoot();
    fs::create_directories(root, error);
    return !error && fs::is_directory(root, error) ? root : fs::path();
}

bool CGameServer::CharacterHeldByAnother(const Player& player) {
    PlayerListIter it;
    for (const Player* p = it.First(m_world.Players()); p; p = it.Next())
        if (p != &player && !p->IsComputer() && p->characterName.empty() &&
            p->characterId == player.characterId)
            return true;
    return false;
}

fs::path CGameServer::MakeLoginFolder(const std::string& login) const {
    if (!IsUsableCharacterName(login))
        return {};
    std::error_code error;
    const fs::path root = CharacterRoot();
    fs::create_directories(root / login, error);
    if (error)
        return {};
    // A link would lead to another login's folder or out of the root.
    const fs::path real = fs::canonical(root / login, error);
    if (error || real != fs::canonical(root, error) / login || error)
        return {};
    return real;
}

void CGameServer::ClearStaleCharacterLocks() {
    std::error_code error;
    const fs::path root = CharacterRoot();
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        if (entry.is_symlink(error) || !entry.is_directory(error))
            continue;
        if (DeleteCharacterLock(root, entry.path().filename().string()))
            m_console.Post("Lock of character " + entry.path().filename().string() +
                           " left from an earlier run removed.");
    }
}

bool CGameServer::SaveCharacter(Unit& hero, CMsgWordArray& heroData) {
    Player* owner = hero.Owner();
    heroData.count = 0;
    if (!owner)
        return false;
    const std::vector<BYTE> packed = PackHero(m_world, hero);
    const std::vector<WORD> words = HeroDataWords(HeroValuesOf(*owner), packed);
    heroData.type = MsgHeroData;
    heroData.destination = owner->id;
    if (words.size() > static_cast<std::size_t>(CMsgWordArray::kRoom)) {
        m_console.Post("Hero of player " + owner->name + " too large to save.");
        return false;
    }
    heroData.count = static_cast<LONG>(words.size());
    std::copy(words.begin(), words.end(), heroData.words.begin());

    if (!KeepsCharacters())
        return true;
    const bool login = !owner->characterName.empty();
    if (!login && CharacterHeldByAnother(*owner)) {
        // The file is the other player's as much as this one's: neither overwrites it.
        m_console.Post("Character of player " + owner->name +
                       " not saved: another player plays its character id");
        return true;
    }
    std::string error = "its login name can't name a folder";
    const fs::path folder = login ? MakeLoginFolder(owner->characterName) : MakeCharacterRoot();
    const fs::path file = CharacterFile(*owner);
    std::vector<BYTE> bytes;
    bytes.reserve(2 * words.size());
    for (WORD w : words) {
        bytes.push_back(static_cast<BYTE>(w & 0xFF));
        bytes.push_back(static_cast<BYTE>(w >> 8));
    }
    if (folder.empty() || file.empty() ||
        !savefile::WriteReplacingOnDisk(file.string(), bytes, &error)) {
        if (folder.empty() && (!login || IsUsableCharacterName(owner->characterName)))
            error = "its folder can't be made";
        m_console.Post("Character of player " + owner->name + " not saved: " + error);
    }
    return true;
}

std::unique_ptr<Unit> CGameServer::LoadCharacter(std::span<const WORD> words, Player& player) {
    const std::optional<HeroData> data = ParseHeroData(words);
    std::string failure = "the hero data is too short";
    std::unique_ptr<Unit> hero =
        data ? UnpackHero(m_world, &player, data->packed, &failure) : nullptr;
    if (!hero) {
        m_console.Post("Hero of player " + player.name + " not read: " + failure);
        return nullptr;
    }
    hero->templateName = player.name;
    SetHeroValues(player, data->values);

    hero->moveState = UnitMoveState();
    hero->moveState.SetMaskForKind(hero->moveKind);
    hero->ai.MakeFresh();
    hero->location = CLocation(0, 0, nullptr);
    hero->target.Reset();
    hero->spellInUse.Reset();
    hero->itemInUse.Reset();
    hero->selectedSpell.Reset();
    hero->lastAttacker.Reset();
    hero->CancelCast();
    hero->Recalc();
    hero->hitPoints = hero->maxHitPoints;
    hero->mana = hero->maxMana;
    hero->decayStage = 0;
    hero->flags = static_cast<BYTE>(hero->flags & ~kUnitOffMap);
    hero->seenMask = 0;
    hero->owner.Reset();
    return hero;
}

void CGameServer::OnHeroData(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgWordArray*>(&message);
    Player* player = request ? FindSender(message) : nullptr;
    if (!player || player->IsComputer())
        return;
    if (Unit* hero = player->hero.Get()) {
        m_notifier.SendUnitUpdate(*hero, player, kAllUpdateFlags);
        m_notifier.SendTickToPlayer(player);
        return;
    }

    std::unique_ptr<Unit> hero;
    if (KeepsCharacters()) {
        // A logged-in player's characters are in its own folder (no link), and its lock says
        // whether one is in play; a player without a login has the one its character id
        // names, in play while another player of the game holds that id.
        const bool login = !player->characterName.empty();
        const fs::path file = CharacterFile(*player);
        const fs::path lock = CharacterLock(*player);
        std::error_code error;
        const bool free = login ? !MakeLoginFolder(player->characterName).empty() &&
                                      !fs::exists(fs::symlink_status(lock, error))
                                : !CharacterHeldByAnother(*player);
        if (!file.empty() && free) {
            if (const std::optional<std::vector<WORD>> words = ReadCharacterFile(file)) {
                hero = LoadCharacter(*words, *player);
                // The lock only for a character that plays: a broken file locks nobody out.
                if (hero && login && !std::ofstream(lock, std::ios::binary))
                    m_console.Post("Lock of character " + player->characterName +
                                   " can't be made.");
            }
        }
        if (!hero) {
            RefuseOutsideCharacter(*player, SourceOf(message));
            return;
        }
    } else {
        const auto count = static_cast<std::size_t>(
            std::clamp<LONG>(request->count, 0, CMsgWordArray::kRoom));
        hero = LoadCharacter(std::span<const WORD>(request->words.data(), count), *player);
        if (!hero) {
            m_console.Post("Invalid character joined the game.");
            CreatePremadeHero(*player, kDefaultStatistic, kDefaultStatistic, kDefaultStatistic,
                              kDefaultStatistic, kDefaultSkill, kDefaultLooks);
            m_notifier.SendTickToPlayer(player);
            return;
        }
    }
    AdoptHero(*player, std::move(hero));
    m_notifier.SendTickToPlayer(player);
}

void CGameServer::RefuseOutsideCharacter(Player& player, CBufferManager* connection) {
    m_console.Post("Characters created outside this server are not accepted");
    if (connection) {
        RejectClient(*connection, kRefusedCharacter, "");
    } else {
        m_notifier.SendEvent(MsgServerError, kRefusedCharacter, 0, &player);
        m_notifier.SendTickToPlayer(&player);
    }
    // The lock, if any, is another game's: this player never held it.
    player.characterName.clear();
    m_world.Players().Purge(player);
    ++m_clientListChanges;
}
