// The clients' requests that are not unit orders: leaving the mission, saving, loading and
// shutting down, gold, shops and the tavern, training and money, diplomacy, the players' AI
// settings, hiring a named unit, the player's state, chat and relayed texts. Every request is
// checked against the sender's own player and units; the single-player requests are refused
// silently on a multiplayer host. Nothing is answered but what a request asks for.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/gameserver.h"
#include "host/requests.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "platform/clock.h"
#include "world/core/saturate.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/sacklist.h"
#include "world/map/worldmap.h"
#include "world/objects/building.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"
#include "world/objects/tavern.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"

namespace {

// Request types of the shop (MsgClientWord 50..54), the tavern and the single-player
// requests on MsgClientEvent61.
constexpr BYTE kShopEnter = 50;
constexpr BYTE kShopSell = 51;
constexpr BYTE kShopBuy = 52;
constexpr BYTE kShopCancel = 53;
constexpr BYTE kShopLeave = 54;
constexpr BYTE kTrain = 61;
constexpr BYTE kAddMoney = 62;
constexpr BYTE kRestock = 63;
constexpr BYTE kTrainingPrice = 64;

// Skills a training price names, and those the school raises.
constexpr int kLastSkill = 5;
constexpr int kFirstTrainedSkill = 1;

// Parameters of type 70.
constexpr int kParameterWimpy = 1;
constexpr int kParameterFormation = 2;
constexpr int kParameterStrength = 3;
constexpr int kParameterDebugKey = 128;
// The unit-update mask of a trained unit.
constexpr DWORD kTrainedUpdate = 0x1F001304u;

// A drop aimed further than this from the unit, in x or y, lands on its own cell.
constexpr int kDropReach = 2;

// Relation bits a diplomacy word may set.
constexpr BYTE kRelationWordMask = 7;

// The longest name a hired unit is given.
constexpr size_t kMaxUnitName = 31;

bool IsSaveNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

bool EndsWithSav(const std::string& name) {
    static constexpr char kExtension[] = ".sav";
    constexpr size_t n = sizeof kExtension - 1;
    if (name.size() <= n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kExtension[i])
            return false;
    }
    return true;
}

// The target of a drop: the packed cell when it lies on the map within reach of the unit,
// else the unit's own cell.
CLocation DropTarget(const Unit& unit, LONG packed, CWorldMap* map) {
    const int x = packed & 0xFF;
    const int y = packed >> 8 & 0xFF;
    const CLocation& own = unit.location;
    if (map && map->IsInside(x, y) && std::abs(x - own.X()) <= kDropReach &&
        std::abs(y - own.Y()) <= kDropReach)
        return CLocation(x, y, map);
    return CLocation(own.X(), own.Y(), map);
}

} // namespace

std::optional<std::string> SaveFileName(const std::string& requested) {
    if (requested.empty() || requested.size() > kMaxSaveNameLength || requested.front() == '.' ||
        !EndsWithSav(requested))
        return std::nullopt;
    if (!std::all_of(requested.begin(), requested.end(), IsSaveNameCharacter))
        return std::nullopt;
    return requested;
}

namespace {

bool IsControlByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!IsControlByte(c))
            out += c;
    return out;
}

bool IsShowableName(std::string_view name) {
    return std::none_of(name.begin(), name.end(), IsControlByte) &&
           name.find_first_not_of(' ') != std::string_view::npos;
}

int TrainingPrice(int skillValue) {
    const double price = 200.0 * std::pow(1.1, skillValue);
    return price >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(price);
}

void CGameServer::InstallRequestHandlers() {
    SetMessageHandler(MsgClientSignal5, [this](CNetMessage& m) {
        if (Player* p = FindSender(m))
            p->inMission = 0;
    });
    SetMessageHandler(MsgClientText7, [this](CNetMessage& m) { OnSaveRequest(m); });
    SetMessageHandler(MsgClientText8,
                      [this](CNetMessage&) { m_console.Post("Loading not suppported now."); });
    SetMessageHandler(MsgClientSignal9, [this](CNetMessage& m) { OnShutdownRequest(m); });
    SetMessageHandler(MsgClientBlock34, [this](CNetMessage& m) { OnItemMove(m); });
    SetMessageHandler(MsgClientEvent35, [this](CNetMessage& m) { OnDropGold(m); });
    for (BYTE type = kShopEnter; type <= kShopLeave; ++type)
        SetMessageHandler(type, [this](CNetMessage& m) { OnShopRequest(m); });
    SetMessageHandler(MsgTalkToNpc, [this](CNetMessage& m) { OnTavernRequest(m); });
    SetMessageHandler(MsgClientWords56, [this](CNetMessage& m) { OnTavernRequest(m); });
    SetMessageHandler(kTrain, [this](CNetMessage& m) { OnTraining(m); });
    SetMessageHandler(kTrainingPrice, [this](CNetMessage& m) { OnTraining(m); });
    SetMessageHandler(kAddMoney, [this](CNetMessage& m) { OnMoneyOrRestock(m); });
    SetMessageHandler(kRestock, [this](CNetMessage& m) { OnMoneyOrRestock(m); });
    SetMessageHandler(MsgClientWords69, [this](CNetMessage& m) { OnDiplomacy(m); });
    SetMessageHandler(MsgClientEvent70, [this](CNetMessage& m) { OnSetParameter(m); });
    SetMessageHandler(MsgClientText73, [this](CNetMessage& m) { OnHireNamed(m); });
    SetMessageHandler(MsgClientSignal74, [this](CNetMessage& m) {
        if (Player* p = PlayerOf(m))
            m_notifier.SendPlayerState(*p);
    });
    SetMessageHandler(MsgHeroData, [this](CNetMessage& m) { OnHeroData(m); });
    SetMessageHandler(MsgChat, [this](CNetMessage& m) { OnChat(m); });
    SetMessageHandler(MsgRelay, [this](CNetMessage& m) { OnRelay(m); });
}

// --- What requests cost

bool CGameServer::ChargeRequest(const CNetMessage& message) {
    const BYTE type = message.type;
    // Logging in and joining come before a player; their limits are the login's own.
    if (type == MsgLogin || type == MsgJoinRequest)
        return true;
    // A single-player game's only player, the host's own user (the local link) and connections
    // that play no player are not counted.
    const CBufferManager* source = SourceOf(message);
    if (!m_world.multiplayerMission || !source || source->IsLocal() || !PlaysAPlayer(message))
        return true;
    const RequestKind kind = type == MsgClientEvent4 ? RequestKind::entry
                             : type == MsgChat       ? RequestKind::chat
                                                     : RequestKind::other;
    RequestBudget& budget = m_budgets[message.sender];
    const ULONGLONG now = GetTickCount64();
    if (budget.Take(kind, now))
        return true;
    if (budget.ShouldNotify(now))
        if (Player* player = m_world.Players().FindById(message.sender))
            m_notifier.SendText("You send too much: some of your requests were dropped.", player);
    return false;
}

const RequestBudget* CGameServer::BudgetOf(WORD playerId) const {
    const auto it = m_budgets.find(playerId);
    return it == m_budgets.end() ? nullptr : &it->second;
}

// --- Look-ups

Player* CGameServer::FindSender(const CNetMessage& message) {
    return PlaysAPlayer(message) ? FindPlayer(message.sender) : nullptr;
}

Unit* CGameServer::FindOwnUnit(WORD playerId, WORD unitId) {
    Player* player = FindPlayer(playerId);
    if (!player)
        return nullptr;
    Unit* unit = player->units.FindById(unitId);
    if (!unit) {
        m_console.Post("Order error: Player " + std::to_string(playerId) + " have no unit #" +
                       std::to_string(unitId));
        return nullptr;
    }
    return unit->orderCode == kAiDead ? nullptr : unit;
}

Unit* CGameServer::SenderUnit(const CNetMessage& message, WORD unitId) {
    return PlaysAPlayer(message) ? FindOwnUnit(message.sender, unitId) : nullptr;
}

// --- Saving, loading, shutting down

void CGameServer::AllowRemoteSaves(WORD playerId, bool allowed) {
    const auto it = std::find(m_remoteSavers.begin(), m_remoteSavers.end(), playerId);
    if (allowed && it == m_remoteSavers.end())
        m_remoteSavers.push_back(playerId);
    else if (!allowed && it != m_remoteSavers.end())
        m_remoteSavers.erase(it);
}

void CGameServer::OnSaveRequest(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgText*>(&message);
    const CBufferManager* source = SourceOf(message);
    if (!request || !source)
        return;
    const std::string requested(request->text, request->length);
    // A network client saves only when the operator allowed its player.
    if (!source->IsLocal() &&
        (!PlaysAPlayer(message) || std::find(m_remoteSavers.begin(), m_remoteSavers.end(),
                                             message.sender) == m_remoteSavers.end())) {
        m_console.Post("Save request of client " + std::to_string(message.sender) + " refused.");
        return;
    }
    const std::optional<std::string> name = SaveFileName(requested);
    if (!name) {
        m_console.Post("Save request refused: not a saved game name.");
        return;
    }
    if (m_saveWriter)
        m_saveWriter(*name);
    else
        SaveGame(*name);
}

void CGameServer::OnShutdownRequest(CNetMessage& message) {
    // Only the host's own user may stop it.
    const CBufferManager* source = SourceOf(message);
    if (!source || !source->IsLocal())
        return;
    m_console.Post("Client request shutdown.");
    stopRequested = 1;
}

// --- Gold, shops, tavern

void CGameServer::OnDropGold(CNetMessage& message) {
    auto* drop = dynamic_cast<CMsgEvent*>(&message);
    Player* player = drop ? FindSender(message) : nullptr;
    if (!player)
        return;
    Unit* unit = player->units.Head();
    const LONG amount = drop->value1;
    if (!unit || amount <= 0 || amount > player->money)
        return;
    CWorldMap* map = m_world.Map();
    std::unique_ptr<ItemList> none;
    // The gold leaves the player only when a sack took it; the client is told its new total.
    if (m_world.Sacks().DropAt(DropTarget(*unit, drop->value2, map), none, amount))
        player->AddMoney(-std::int64_t{amount}, 0);
}

void CGameServer::OnShopRequest(CNetMessage& message) {
    auto* word = dynamic_cast<CMsgWordParam*>(&message);
    Unit* unit = word ? SenderUnit(message, word->value) : nullptr;
    Shop* shop = unit ? FindShop(unit->location) : nullptr;
    if (!shop)
        return;
    switch (message.type) {
    case kShopEnter:
        EnterShop(*unit, *shop);
        break;
    case kShopSell:
        shop->Sell(*unit);
        break;
    case kShopBuy:
        shop->Buy(*unit);
        break;
    case kShopCancel:
        shop->Cancel(*unit);
        break;
    case kShopLeave:
        shop->Cancel(*unit);
        LeaveShop(*unit, *shop);
        break;
    default:
        break;
    }
}

void CGameServer::EnterShop(Unit& unit, Shop& shop) {
    unit.CheckCastItem();
    if (Player* owner = unit.Owner()) {
        owner->lastShopCell = unit.location.Packed();
        m_notifier.SendHeroSaved(*owner);
    }
    shop.Enter(unit);
}

void CGameServer::LeaveShop(Unit& unit, Shop& shop) {
    shop.Leave(unit);
}

void CGameServer::OnTavernRequest(CNetMessage& message) {
    // The campaign's tavern: single player only.
    if (m_world.multiplayerMission || !m_campaignTavern)
        return;
    Player* player = PlayerOf(message);
    if (!player)
        return;
    if (auto* talk = dynamic_cast<CMsgEvent*>(&message)) {
        const Unit* hero = player->hero.Get();
        const CLocation at = hero ? hero->location : CLocation(0, 0, m_world.Map());
        m_campaignTavern->ShowOffer(at, *player, talk->value1);
    } else if (auto* hire = dynamic_cast<CMsgWordArray*>(&message)) {
        const auto n = static_cast<size_t>(std::clamp<LONG>(hire->count, 0, CMsgWordArray::kRoom));
        m_campaignTavern->Hire(*player,
                               std::vector<WORD>(hire->words.begin(), hire->words.begin() + n));
    }
}

// --- Single-player requests

void CGameServer::OnTraining(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgEvent*>(&message);
    if (!request || m_world.multiplayerMission)
        return;
    Unit* unit = SenderUnit(message, static_cast<WORD>(request->value1));
    const LONG skill = request->value2;
    if (!unit || skill < 0 || skill > kLastSkill)
        return;
    const int price = TrainingPrice(unit->damage.skills[static_cast<size_t>(skill)]);
    Player* owner = unit->Owner();
    if (!owner)
        return;
    if (message.type == kTrainingPrice) {
        m_notifier.SendEvent(MsgSrvEvent132, price, 0, owner);
        return;
    }
    // The school teaches the five skills; nothing is paid for one it can't raise.
    auto* humanoid = dynamic_cast<Humanoid*>(unit);
    if (!humanoid || skill < kFirstTrainedSkill || price > owner->money)
        return;
    // The client hears of the gold as of every payment.
    owner->SubtractMoney(price, 0);
    humanoid->RaiseSkill(static_cast<int>(skill));
    m_notifier.SendUnitUpdate(*unit, owner, kTrainedUpdate);
}

void CGameServer::OnMoneyOrRestock(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgEvent*>(&message);
    if (!request || m_world.multiplayerMission)
        return;
    if (message.type == kAddMoney) {
        if (Player* player = FindSender(message))
            player->AddMoney(request->value1, 0);
        return;
    }
    // The campaign's price range, lowest first.
    if (Shop* shop = CampaignShop(); shop && PlaysAPlayer(message)) {
        shop->SetMinPrice(std::max<LONG>(request->value1, 0));
        shop->SetMaxPrice(request->value2);
        shop->Restock();
    }
}

void CGameServer::OnHireNamed(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgText*>(&message);
    if (!request || m_world.multiplayerMission)
        return;
    Player* player = PlayerOf(message);
    Unit* hero = player ? player->hero.Get() : nullptr;
    // The value is the kind of human the NPC is made from, as the mission loader makes the
    // catalogue's NPCs (the companions' kinds 26 to 29 are the humans whose look follows the
    // hero, not the tavern's machines of the units table).
    const LONG kind = request->value;
    const HumanLine* human =
        kind > 0 ? m_tables.humans.At(m_tables.FindHumanRowByKind(static_cast<int>(kind))) : nullptr;
    if (!hero || !human || human->name.empty())
        return;
    Unit* hired = CreateUnitByName(human->name, *hero, 1);
    if (!hired)
        return;
    hired->templateName = std::string(request->text, std::min<size_t>(request->length,
                                                                        kMaxUnitName));
    m_notifier.SendUnitUpdate(*hired, hired->Owner(), kAllUpdateFlags);
}

// --- Diplomacy and settings

void CGameServer::OnDiplomacy(CNetMessage& message) {
    auto* words = dynamic_cast<CMsgWordArray*>(&message);
    Player* sender = words && m_ai ? PlayerOf(message) : nullptr;
    if (!sender)
        return;
    const LONG count = std::clamp<LONG>(words->count, 0, CMsgWordArray::kRoom);
    PlayerListIter it;
    for (Player* p = it.First(m_world.Players()); p; p = it.Next()) {
        if (p->id >= count || p->id >= kRelationSides || sender->id >= kRelationSides)
            continue;
        const auto relation = static_cast<BYTE>(words->words[p->id] & kRelationWordMask);
        if (m_ai->Relation(sender->id, p->id) != relation) {
            m_ai->SetRelation(sender->id, p->id, relation);
            m_notifier.SendDiplomacy(*p);
        }
    }
}

void CGameServer::OnSetParameter(CNetMessage& message) {
    auto* request = dynamic_cast<CMsgEvent*>(&message);
    Player* player = request && m_ai ? FindSender(message) : nullptr;
    if (player)
        SetParameter(*player, request->value1, request->value2);
}

void CGameServer::SetParameter(Player& player, int parameter, int value) {
    switch (parameter) {
    case kParameterWimpy: {
        const int k = value == 1 ? 10 : value == 2 ? 30 : 0;
        m_ai->SetWimpyThresholds(k, 2 * k, 3 * k, &player);
        m_ai->SetSecondThresholds(0, k, k, &player);
        break;
    }
    case kParameterFormation:
        m_ai->SetFormation(player, static_cast<BYTE>(value == 0 ? 0 : value == 2 ? 1 : 2));
        break;
    case kParameterStrength: {
        if (value >= 0 && value <= 2)
            player.manaReservePercent = (2 - value) * 50;
        else if (value >= 3 && value <= 100)
            player.manaReservePercent = value;
        else
            break;
        TokenListIter it;
        for (Unit* u = it.First(player.units); u; u = it.Next())
            u->Recalc();
        break;
    }
    case kParameterDebugKey:
        m_ai->DebugKey(player, value);
        break;
    default:
        m_console.Post("Request to set unknown parameter " + std::to_string(parameter) +
                       " unprocessed");
        break;
    }
}

// --- Chat and relayed texts

void CGameServer::OnChat(CNetMessage& message) {
    auto* chat = dynamic_cast<CMsgText*>(&message);
    Player* player = chat && chat->length > 0 ? PlayerOf(message) : nullptr;
    if (!player)
        return;
    // Control bytes reach neither the console nor any client; a line of nothing else is no line.
    const std::string text = PrintableText(std::string_view(chat->text, chat->length));
    if (text.empty())
        return;
    m_console.Post(std::to_string(player->id) + "|" + player->name + ": " + text);
    if (text[0] == '#') {
        ChatCommand(*player, text);
        return;
    }
    RouteChat(*player, text, chat->value);
}

void CGameServer::RouteChat(Player& player, const std::string& text, LONG to) {
    const auto send = [&](WORD destination) {
        m_text.type = MsgChat;
        m_text.value = player.id;
        m_text.SetText(text.c_str());
        m_text.destination = destination;
        m_driver.SendMessage(m_text);
    };
    if (text[0] == ':') {
        if (!m_ai)
            return;
        PlayerListIter it;
        for (Player* p = it.First(m_world.Players()); p; p = it.Next())
            if (RelationBetween(m_ai.get(), player.id, p->id) & kRelationAllied)
                send(p->id);
        return;
    }
    if (to > 0) {
        // A private line: to the sender, and to the addressee when there is one.
        send(player.id);
        const Player* addressee =
            to <= 0xFFFF ? m_world.Players().FindById(static_cast<WORD>(to)) : nullptr;
        if (addressee && addressee != &player)
            send(addressee->id);
        return;
    }
    send(0);
}

void CGameServer::OnRelay(CNetMessage& message) {
    // Only the host's own user relays (its server console's choices): to every client, as
    // the text came, stamped with the link's id by the driver.
    auto* relay = dynamic_cast<CMsgText*>(&message);
    const CBufferManager* source = SourceOf(message);
    if (!relay || !source || !source->IsLocal())
        return;
    SendTextToAll(MsgRelay, std::string(relay->text, std::min<size_t>(relay->length,
                                                                      CMsgText::kMaxWireLength)));
}

void CGameServer::SendTextToAll(BYTE type, const std::string& text) {
    m_text.type = type;
    m_text.value = 0;
    m_text.SetText(text.c_str());
    m_text.destination = 0;
    m_driver.SendMessage(m_text);
    m_driver.FlushAll();
}
