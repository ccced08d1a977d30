// The game commands of the campaign's screens, which the main window leaves: the way on after a
// won campaign mission, the hall of fame, the town and its shop, inn and school, the global map
// and the place chosen on it, a mission event's conversation and the documents. One table of the
// front end's rows (frontend/frontendcommands.h), carried out as the front end's are; the
// campaign's handler takes these commands and hands every other one to the front end's.
#pragma once

#include <span>

#include "frontend/frontendcommands.h"
#include "platform/wintypes.h"

std::span<const FrontEndCommand> CampaignCommands();
// What the town says when the shop finds no customer (the player's hero is not in the party).
inline constexpr const char* kShopWithoutHeroText =
    "The shopkeeper deals only with your hero, and your hero is not here.";

// Puts the campaign's handler into AppServices().gameCommands, before the handler there, which
// gets every command the campaign's table does not hold.
void InstallCampaignCommands();
