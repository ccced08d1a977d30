// The host's player records (type 150): the entries of the view's player list, the first of
// them after a join being the own player's.
#include <algorithm>
#include <cstring>
#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "net/netmsg.h"
#include "shell/mainwindow.h"

namespace {
// Bits of a player record's value above the index and colour.
constexpr DWORD kRecordComputer = 1u << 24;
constexpr DWORD kRecordHero = 1u << 25;
} // namespace

void CBattleView::OnPlayerInfo(const CMsgText& m) {
    const DWORD value = static_cast<DWORD>(m.value);
    const int index = static_cast<int>(value & 0xFFFF);
    // Player ids fit the relation words of an entry.
    if (index <= 0 || static_cast<size_t>(index) >= CPlayer::DefaultRelationCount)
        return;
    std::unique_ptr<CPlayer> entry;
    if (index < PlayerCount() && m_players[static_cast<size_t>(index)])
        entry = std::move(m_players[static_cast<size_t>(index)]);
    else
        entry = std::make_unique<CPlayer>(index, static_cast<int>((value >> 16) & 0xFF));
    entry->flags = (entry->flags & ~PlayerFlagComputer) | ((value & kRecordComputer) ? 1 : 0);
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
        CPlayer* self = index == m_ownPlayer ? entry.get() : own;
        if (self->relations.size() <= static_cast<size_t>(index))
            self->relations.resize(static_cast<size_t>(index) + 1, 0);
        if (entry->flags & PlayerFlagComputer)
            self->relations[static_cast<size_t>(index)] = PlayerRelationHostile;
        else if (index != m_ownPlayer)
            self->relations[static_cast<size_t>(index)] = 0;
    }
    SetPlayer(index, std::move(entry));
    PassToRoot(MsgPlayersChanged);
}
