// The text description of a map from which the map writer makes a sample map. One statement a
// line; ";" starts a comment; names with blanks are quoted; options are key=value.
//
//   version 1001                   format version (the newest when not given)
//   size 96 96                     width and height in cells; comes before the terrain
//   title "Four Fords"             description "a line"   (each description line adds one)
//   slots 4 [4]                    light <sun angle> <darkness> <contrast>   display <w2> <w5>
//   ground <class> [rect x0 y0 x1 y1 | disc cx cy r | line x0 y0 x1 y1 halfwidth]
//                                  classes: grass earth water sand rock snow swamp road
//   height <h>                     every cell;   height hill cx cy radius peak   (adds a bump)
//   object <name> x y | rect x0 y0 x1 y1 [every=n] | scatter x0 y0 x1 y1 count seed
//                                  names are the DescText of the object catalogue; objects
//                                  go on dry cells only
//   clear x0 y0 x1 y1 | clear line x0 y0 x1 y1 halfwidth      removes the objects there
//   player <name> [colour=c] [gold=g] [computer | friendly]    relation <a> <b> <word>
//                                  friendly: the computer's side, a friend of the humans
//   structure <building> x y [owner=n] [value=v] [number=n] [size=w,h]
//   magic [cell=x,y] [selector=s] [value=v] [damage=lo,hi] [spell=<name>] [power=p]
//         [first=w] [entry=<modifier>:<value>]...
//   itemset ground x y [gold=g] | itemset carried
//   item <name> [material=m] [shape=s] [worn] [magic=n]      (a member of the last set)
//   unit <template> x y owner=n [group=g] [number=n] [items=s] [hp=] [mana=] [body=]
//        [mind=] [spirit=] [reaction=] [defence=] [absorption=] [face=] [flags=]
//   instant <number> <type> <name> <argument>...
//   check <number> <type> <name> [enabled=w] <argument>...
//        arguments: group:n player:n unit:n item:n building:n or a plain number
//   pattern if=a,<op>,b [if=...] do=i[,i...] [once]     ops: eq ne gt lt ge le
//
// Positions are cells; a unit stands at its cell's centre, a set on the ground too. Item sets
// and magic records are numbered from 1 in the order they appear. Names are those of the rule
// tables (units, humans, buildings, items, materials, shapes, spells, magic modifiers) and
// of the art catalogues: every structure, unit and object must have its picture.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "host/mapfile/mapfile.h"
#include "world/staticdata/staticdata.h"
#include "tools/mapwriter/mapwriter.h"

// What a description may name.
struct MapNames {
    CStaticData tables;
    // Object catalogue index by its DescText.
    std::map<std::string, int, std::less<>> objects;
    // Building kinds and unit kinds that have pictures.
    std::set<int> structureArt;
    std::set<int> unitArt;

    // The .csv tables of tablesDir and the catalogues under artDir (objects/objects.reg.txt,
    // structures/structures.reg.txt, units/units.reg.txt). False with the reason.
    bool Load(const std::string& tablesDir, const std::string& artDir, std::string* error);
};

struct MapDescription {
    std::unique_ptr<CMapFile> map;
    MapWriteOptions options;
};

// The map of a description, its records linked as the parser links them; nothing, with
// "line n: reason" in error, when a line can't be used.
std::optional<MapDescription> ReadMapDescription(std::string_view text, const MapNames& names,
                                                 std::string* error);

// The item code of a piece of equipment or a magic item by its table names; -1 when the
// names make no item (unknown name, or a material or shape the piece is not made in).
int ItemCodeOf(const CStaticData& tables, std::string_view name, std::string_view material,
               std::string_view shape);
