// The stages of the sample-art generator. Each writes its files below out, the staged graphics
// folder; data is the folder of the catalogue sources (data/graphics).
#pragma once

#include <set>
#include <string>

namespace artgen {

// The whole text of a file; stops the generator when it can't be read.
std::string ReadTextFile(const std::string& path);

void GenerateUnits(const std::string& data, const std::string& out);
void GenerateObjects(const std::string& data, const std::string& out);
void GenerateProjectiles(const std::string& data, const std::string& out);
void GenerateStructures(const std::string& data, const std::string& out);
void GenerateTerrain(const std::string& out);
void GenerateInterface(const std::string& out);
void GenerateEquipment(const std::string& data, const std::string& out);
// The backpack's item pictures of the named items.
void GenerateInventory(const std::string& data, const std::string& out);
// The materials the body armour (item class 8) that fighters wear can be made in: every material
// of such rows of Armors.csv, the plain material, and those of the items itemname.bin names.
std::set<int> FighterArmourMaterials(const std::string& data);
// The information window's pictures of the units and structures the catalogues name.
void GenerateInfoPictures(const std::string& data, const std::string& out);

} // namespace artgen
