// screenart: draws the art of the front-end screens.
//   screenart <data folder> <staged archives folder>
// The main menu (main.res: main\graphics\MainMenu), the hero creation, list and selection
// screens (graphics.res: graphics\interface\chrgen, inn, ShopButton1..4; main.res:
// main\graphics\chrgen\leftup.bmp), the credits' logos and the logo pictures (graphics.res:
// graphics\interface\logo), the hall of fame (main.res: main\graphics\famehall) and the
// documents' sheet, arrows and OK button (graphics.res: graphics\interface\Docs), lettered with
// the sample fonts that fontgen made and that must be staged first (graphics\font1 and
// graphics\font4), and the town (graphics.res: graphics\interface\town and townbirds); the captions that are game texts come from the data folder's
// main\text\main.txt. The same sources always give the same files.
#include <cstdio>

#include "tools/screenart/screenart.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenart <data folder> <staged archives folder>\n");
        return 2;
    }
    const std::string stage = argv[2];
    const screenart::Fonts fonts{
        screenart::Lettering(stage + "/graphics/font4/font4", true),
        screenart::Lettering(stage + "/graphics/font1/font1", false),
        screenart::ReadLines(std::string(argv[1]) + "/main/text/main.txt"),
    };
    screenart::GenerateMainMenu(stage, fonts);
    screenart::GenerateHeroCreation(stage, fonts);
    screenart::GenerateHeroList(stage, fonts);
    screenart::GenerateHeroSelection(stage, fonts);
    screenart::GenerateCredits(stage, fonts);
    screenart::GenerateCampaignScreens(stage, fonts);
    screenart::GenerateTown(stage, fonts);
    screenart::GenerateSchool(stage, fonts);
    screenart::GenerateInn(stage, fonts);
    return 0;
}
