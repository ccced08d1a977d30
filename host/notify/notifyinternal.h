// What the files of the host's senders share.
#pragma once

#include "host/notify/hostnotifier.h"
#include "net/netmsg.h"
#include "world/lists/playerlist.h"
#include "world/objects/token.h"
#include "world/world.h"

// The messages the senders fill: one of each class, owned by the notifier, so that a sender
// never refills a message that another part of the program (the client's driver on the local
// link) is still reading. Senders that call each other use different classes.

struct CHostNotifier::Messages {
    CMsgUnitUpdate update;
    CMsgItem item;
    CMsgItemList items;
    CMsgUnitCommand command;
    CMsgRangedAttack ranged;
    CMsgDamage damage;
    CMsgObjectPlace place;
    CMsgObjectName name;
    CMsgProjectile cast;
    CMsgMapBlock area;
    CMsgBuilding building;
    CMsgWordArray words;
    CMsgWordArray heroData;
    CMsgText text;
    CMsgEvent event;
    CMsgInt value;
    CNetMessage signal;
};

template <class Fn>
void CHostNotifier::ForConcerned(const Token& token, Fn fn) {
    PlayerListIter it;
    for (Player* p = it.First(TheWorld().Players()); p; p = it.Next()) {
        if (p->IsInMission() || token.Owner() == p)
            fn(*p);
    }
}
