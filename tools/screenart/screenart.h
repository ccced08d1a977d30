// The stages of the front-end screens' art generator. Each writes below stage, the staged
// archives' folder (its "main" and "graphics" folders), in lower case as the archives hold it.
#pragma once

#include <string>

#include "tools/screenart/style.h"

namespace screenart {

// main\graphics\MainMenu: the menu, its mask and the sixteen button pictures.
void GenerateMainMenu(const std::string& stage, const Fonts& fonts);
// The hero creation screen: main\graphics\chrgen\leftup.bmp and graphics\interface\chrgen,
// graphics\interface\inn.
void GenerateHeroCreation(const std::string& stage, const Fonts& fonts);
// The hero list screen: graphics\interface\chrgen\loader, ButtonsArea, cube, ShopButton1..4.
void GenerateHeroList(const std::string& stage, const Fonts& fonts);
// The hero selection screen: graphics\interface\chrgen\PreCreate.
void GenerateHeroSelection(const std::string& stage, const Fonts& fonts);
// The credits' logos and the logo screen's pictures: graphics\interface\logo.
void GenerateCredits(const std::string& stage, const Fonts& fonts);
// The hall of fame (main\graphics\famehall\hall.bmp) and the documents screen's sheet, arrows
// and OK button (graphics\interface\Docs).
void GenerateCampaignScreens(const std::string& stage, const Fonts& fonts);
// The town: graphics\interface\town and graphics\interface\townbirds.
void GenerateTown(const std::string& stage, const Fonts& fonts);

// The training school: graphics\interface\training and its teachers' films (movies.res:
// movies\training).
void GenerateSchool(const std::string& stage, const Fonts& fonts);
// The inn: graphics\interface\Inn (its panels, cells, bartender, candle and cauldron) and the
// figures of its rows.
void GenerateInn(const std::string& stage, const Fonts& fonts);

} // namespace screenart
