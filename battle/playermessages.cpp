// The host's messages about players and the texts for the player: the gold (103), chat (145),
// system notices (146), player records (150: the entries of the view's player list, the first
// of them after a join being the own player's), departures (151), diplomacy (185), knowledge
// words (186) and the hero data saved (190). Player indexes outside the relation words' 32
// are passed over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/damagenumber.h"
#include "foundation/core/gameglobals.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "net/netmsg.h"
#include "shell/mainwindow.h"
#include "shell/panel.h"
#include "shell/shellglobals.h"

namespace {
// Bits of a player record's value above the index and colour.
constexpr DWORD kRecordComputer = 1u << 24;
constexpr DWORD kRecordHero = 1u << 25;

constexpr DWORD kNoticeShort = 3000;
constexpr DWORD kNoticeLong = 5000;
constexpr DWORD kChatTime = 10000;
constexpr DWORD kHeroSavedTime = 30000;
constexpr int kChatEffect = 15;
constexpr int kChatPriority = 100;
// The gold item of an inventory.
constexpr WORD kGoldItem = 0xFFFF;
// Text lines.
constexpr int kLineGainBefore = 88;
// Each "before" line is followed by its "after" line, with the gain between them.
constexpr int kLineGainAfter = 89;
constexpr int kLineSpellFighter = 129;
constexpr int kLineSpellMage = 134;
// For sight, war and peace only the first line of a pair is named; the text after the player's
// name is the next line, so 144 goes with 145.
constexpr int kLineSightEnds = 144;
constexpr int kLineSightStarts = 142;
constexpr int kLineWarStarts = 148;
constexpr int kLinePeaceStarts = 146;
constexpr int kLineHeroSaved = 203;
// Diplomacy is announced for the human players' ids.
constexpr int kFirstAnnouncedPlayer = 16;

// A missing line or name counts as empty, since a std::string must not be made from a null
// pointer. Both spaces stay even then.
std::string Joined(int before, const char* name, int after) {
    const char* a = TextLine(before);
    const char* b = TextLine(after);
    return std::string(a ? a : "") + " " + (name ? name : "") + " " + (b ? b : "");
}

void PlayChatSound() {
    if (CSound* sound = GetSfx(kChatEffect))
        sound->Play(SoundSettings.SoundSfxPos, 0, 0, kChatPriority, 0);
}

// The party list is read from the view's entries; the relations panel shows it again.
void PlayersChanged() {
    const CMainWindow* window = GetMainWindow();
    if (window && window->RelationsDialog) {
        window->RelationsDialog->HandleMessage(MsgPlayersChanged, 0, 0);
        window->RelationsDialog->Redraw();
    }
}

// The words of a word-array message that its payload holds.
int WordCount(const CMsgWordArray& m) {
    // The count comes from the message, so it is held to the array's room; the handlers below copy
    // that many words without a check of their own.
    return std::clamp<int>(m.count, 0, CMsgWordArray::kRoom);
}

} // namespace

// The value packs the index in its low 16 bits, the colour in the next 8 and the flags above:
// 0x02030011 is player 17, colour 3, with the hero bit set and the computer bit clear. The colour
// is used only when the entry is made, so a known player keeps the one it has.
void CBattleView::OnPlayerInfo(const CMsgText& m) {
    const DWORD value = static_cast<DWORD>(m.value);
    const int index = static_cast<int>(value & 0xFFFF);
    // Player ids fit the relation words of an entry.
    if (index <= 0 || static_cast<size_t>(index) >= CPlayer::DefaultRelationCount)
        return;
    // A known player's entry is moved out and changed in place, which keeps its gold and
    // relations. Its place in the list stays null until SetPlayer puts it back, so there must be
    // no return between the two.
    std::unique_ptr<CPlayer> entry;
    if (index < PlayerCount() && m_players[static_cast<size_t>(index)])
        entry = std::move(m_players[static_cast<size_t>(index)]);
    else
        entry = std::make_unique<CPlayer>(index, static_cast<int>((value >> 16) & 0xFF));
    entry->flags = (entry->flags & ~PlayerFlagComputer) | ((value & kRecordComputer) ? 1 : 0);
    // The name ends at the first null character or at the message's length, whichever comes first,
    // so the text need not be terminated.
    entry->SetName(std::string_view(m.Text(), strnlen(m.Text(), m.length)));

    if (PlayerCount() == 1) {
        // The join's first record: the own player's.
        if (CMainWindow* window = GetMainWindow())
            window->HeroFlag = (value & kRecordHero) ? 1 : 0;
        m_ownPlayer = index;
        if (entry->relations.size() <= static_cast<size_t>(index))
            entry->relations.resize(static_cast<size_t>(index) + 1, 0);
        entry->relations[0] = 0;
        entry->relations[static_cast<size_t>(index)] = PlayerRelationSelf;
    } else if (CPlayer* own = OwnPlayer(); own || index == m_ownPlayer) {
        // When the record is the own player's, its entry is held here and not in the list, so the
        // relation words must be reached through the moved pointer.
        CPlayer* self = index == m_ownPlayer ? entry.get() : own;
        if (self->relations.size() <= static_cast<size_t>(index))
            self->relations.resize(static_cast<size_t>(index) + 1, 0);
        // Each record sets the own player's word for that index afresh: hostile for a computer
        // player, 0 for another human one. The own player's word for itself is left alone unless
        // the record has the computer bit.
        if (entry->flags & PlayerFlagComputer)
            self->relations[static_cast<size_t>(index)] = PlayerRelationHostile;
        else if (index != m_ownPlayer)
            self->relations[static_cast<size_t>(index)] = 0;
    }
    // The entry goes back before anyone is told, because the relations panel reads the list.
    SetPlayer(index, std::move(entry));
    PlayersChanged();
    PassToRoot(MsgPlayersChanged);
}

void CBattleView::OnMoney(const CMsgEvent& m) {
    CPlayer* own = OwnPlayer();
    if (!own)
        return;
    // The message carries the new total, not the difference.
    const int total = static_cast<int>(m.value1);
    // The notice needs the battle shown with no other flag set, a rise in gold and a zero second
    // value. From 100 to 250 it names 150; a loss passes without a word.
    if (BattleFlags() == BattleShown && total > own->gold && m.value2 == 0) {
        char text[256];
        const char* a = TextLine(kLineGainBefore);
        const char* b = TextLine(kLineGainAfter);
        // Any two totals: the gain is worked out wide.
        const long long gain = static_cast<long long>(total) - own->gold;
        std::snprintf(text, sizeof text, "%s %lld %s", a ? a : "", gain, b ? b : "");
        MessageLog.Add(text, TextRampWhite, kNoticeShort);
    }
    // Set only after the notice, which needs the old amount to work out the gain.
    own->gold = total;
    // OnItemList puts a hero's gold behind all other items, so only the last one is looked at, and
    // it is changed only when it is the gold.
    if (CGameObject* hero = HeroUnit(); hero && !hero->items.empty()) {
        CClientItem& last = *hero->items.back();
        if (last.type == kGoldItem)
            last.count = own->gold;
    }
}

void CBattleView::OnChat(const CMsgText& m) {
    const std::string text(m.Text(), strnlen(m.Text(), m.length));
    const int sender = static_cast<int>(m.value);
    const CPlayer* entry = sender > 0 ? PlayerAt(sender) : nullptr;
    if (!entry) {
        // A sender of 0 or below, or one without an entry, has its text shown without a name and
        // without the sound.
        MessageLog.Add(text.c_str(), TextRampLightGrey, kChatTime);
    } else if (const CPlayer* own = OwnPlayer();
               !own || !(own->RelationTo(static_cast<size_t>(sender)) & PlayerRelationMuted)) {
        // Reached when the sender is not muted, or when there is no own player to have muted
        // anyone. A muted sender's text is dropped, but the root panel is told of the chat all the
        // same.
        const std::string line = std::string(entry->Name()) + ": " + text;
        MessageLog.Add(line.c_str(), PlayerRamp(entry->colour), kChatTime);
        PlayChatSound();
    }
    PassToRoot(MsgChatArrived);
}

// Picks a text line by the message's kind: 1 and 2 are about spells, 3 to 7 name a player, and
// other kinds are dropped. The second value is a line offset for kind 2 and a player index for 3
// to 7.
void CBattleView::OnSystemText(const CMsgEvent& m) {
    const int kind = static_cast<int>(m.value1);
    const int argument = static_cast<int>(m.value2);
    const DWORD time = kind <= 2 ? kNoticeShort : kNoticeLong;
    std::string line;
    if (kind == 1) {
        if (!TraceMessages)
            return;
        const char* t = TextLine(kLineSpellFighter);
        line = t ? t : "";
    } else if (kind == 2) {
        const CGameObject* hero = HeroUnit();
        // Without a hero the fighter's lines are used.
        const bool mage = hero && (hero->UnitFlags() & UnitFlagMage);
        // The sub-number counts lines on from the first; none past the last line there can be.
        const int first = mage ? kLineSpellMage : kLineSpellFighter;
        if (argument < 0 || argument > std::numeric_limits<int>::max() - first)
            return;
        const char* t = TextLine(first + argument);
        if (!t || !*t)
            return;
        line = t;
    } else if (kind >= 3 && kind <= 7) {
        // The other kinds name a player.
        const CPlayer* entry = PlayerAt(argument);
        if (argument < 0 || static_cast<size_t>(argument) >= CPlayer::DefaultRelationCount)
            return;
        // A player without an entry is still announced, with an empty name.
        const char* name = entry ? entry->Name() : "";
        const bool own = argument == m_ownPlayer;
        switch (kind) {
        case 3:
            if (own)
                return;
            line = Joined(204, name, 205);
            break;
        case 4:
            // The own player gets a wording of its own here, while kind 3 says nothing about the
            // own player.
            line = own ? Joined(208, name, 209) : Joined(206, name, 207);
            break;
        case 5:
            line = Joined(221, name, 222);
            break;
        case 6:
            line = Joined(223, name, 224);
            break;
        default:
            line = Joined(225, name, 226);
            break;
        }
    } else {
        return;
    }
    MessageLog.Add(line.c_str(), TextRampWhite, time);
}

void CBattleView::OnPlayerLeft(const CMsgEvent& m) {
    const int index = static_cast<int>(m.value1);
    if (index < 0 || static_cast<size_t>(index) >= CPlayer::DefaultRelationCount)
        return;
    if (index == m_ownPlayer) {
        // The own player's departure ends the session, so objects and entries are left as they
        // are.
        PostToMainWindow(MsgConnectionLost);
        return;
    }
    // The ids are gathered first because RemoveObject changes the very collection that ForEach is
    // walking.
    std::vector<WORD> gone;
    m_objects.ForEach([&](WORD id, const std::unique_ptr<CGameObject>& o) {
        if (o->owner == index)
            gone.push_back(id);
    });
    // RemoveObject ends the command mode and the item choice of a selected object.
    for (WORD id : gone)
        RemoveObject(id);
    CountPlayerObjects();
    // The entry goes after the objects, so no object of this player outlives its owner's entry.
    DeletePlayer(index);
    PassToRoot(MsgPlayersChanged);
    PlayersChanged();
}

void CBattleView::AnnounceRelation(int index, WORD old, WORD now) {
    const CPlayer* entry = PlayerAt(index);
    const char* name = entry ? entry->Name() : "";
    auto announce = [&](int before, int after) {
        MessageLog.Add(Joined(before, name, after).c_str(), TextRampWhite, kNoticeShort);
        PlayChatSound();
    };
    const WORD sightBefore = old & PlayerRelationSharesSight;
    const WORD sightNow = now & PlayerRelationSharesSight;
    if (sightBefore && !sightNow)
        announce(kLineSightEnds, kLineSightEnds + 1);
    else if (!sightBefore && sightNow)
        announce(kLineSightStarts, kLineSightStarts + 1);
    const WORD warBefore = old & PlayerRelationHostile;
    const WORD warNow = now & PlayerRelationHostile;
    if (!warBefore && warNow)
        announce(kLineWarStarts, kLineWarStarts + 1);
    else if (warBefore && !warNow)
        announce(kLinePeaceStarts, kLinePeaceStarts + 1);
}

void CBattleView::OnDiplomacy(const CMsgWordArray& m) {
    CPlayer* own = OwnPlayer();
    if (!own)
        return;
    const int count = WordCount(m);
    // The words below 16 are taken over further down without a notice.
    for (int i = kFirstAnnouncedPlayer; i < count; ++i) {
        const CPlayer* entry = PlayerAt(i);
        // The old word is read from the own relations, so an index past their end is skipped. This
        // loop must run before the copy below, which overwrites the old words.
        if (entry && !(entry->flags & PlayerFlagComputer) &&
            static_cast<size_t>(i) < own->relations.size())
            AnnounceRelation(i, own->relations[static_cast<size_t>(i)],
                             m.words[static_cast<size_t>(i)]);
    }
    // Words the message does not reach stay as they were; every entry keeps its 32 words.
    own->relations.resize(
        std::max<size_t>(static_cast<size_t>(count), CPlayer::DefaultRelationCount), 0);
    // The resize above leaves at least count words, so the copy fits. With a count of 10 nothing
    // is announced, words 0 to 9 are replaced and 10 to 31 stay.
    std::copy(m.words.begin(), m.words.begin() + count, own->relations.begin());
    PlayersChanged();
}

void CBattleView::OnKnowledge(const CMsgWordArray& m) {
    const int count = WordCount(m);
    // The whole list is replaced, so a shorter message also shortens it, unlike the relation
    // words.
    knowledgeWords.assign(m.words.begin(), m.words.begin() + count);
}

void CBattleView::OnHeroData(const CMsgWordArray& m) {
    const int count = WordCount(m);
    const std::vector<WORD> words(m.words.begin(), m.words.begin() + count);
    // The hero file is written only outside single player, with a hero and objects present and a
    // writer set. The writer gets a pointer into the local copy, which is good only during the
    // call.
    if (SessionMode != SessionSinglePlayer && HeroUnit() && m_objects.Size() > 0 &&
        ClientCampaign().writeHeroFile)
        ClientCampaign().writeHeroFile(words.data(), count);
    if (const char* line = TextLine(kLineHeroSaved))
        MessageLog.Add(line, TextRampLightGrey, kHeroSavedTime);
    LastHeroSaveTime = GameTime();
}
