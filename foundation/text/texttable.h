// Text tables: files of numbered lines loaded once and read by line number. Every table's lines
// are appended to one global line store, so main.txt (loaded first) has the low numbers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CTextTable {
public:
    CTextTable() = default;
    ~CTextTable() { Free(); }
    CTextTable(const CTextTable&) = delete;
    CTextTable& operator=(const CTextTable&) = delete;

    // Loads a table through the file system; raises CFileException when it can't be read.
    // Lines end in CR LF (a bare LF also ends one); a last line without its end is kept.
    void Load(const char* fileName);
    // The same over a file's bytes already read; name is for messages.
    void LoadBytes(const char* name, const char* bytes, size_t size);
    // Removes the table's lines from the line store and frees the file. Tables are freed in
    // the reverse order of loading.
    void Free();

    // Line index of the table. A number outside the table is a caller's error: a debug build
    // stops with a message, a release build gives an empty text.
    const char* GetText(int index) const;
    int Count() const { return m_count; }
    int Base() const { return m_base; }
    bool IsLoaded() const { return m_buffer != nullptr; }

private:
    std::unique_ptr<char[]> m_buffer;
    size_t m_size = 0;
    int m_count = 0;
    int m_base = 0;
    std::string m_name;
};

// The fifteen tables, in loading order.
enum TextTableId {
    TextMain,
    TextHeroPicture,
    TextStats,
    TextSpells,
    TextSpell,
    TextDialogs,
    TextUnitName,
    TextBuilding,
    TextItemName,
    TextSites,
    TextNpcNames,
    TextCutscene,
    TextCutPaths,
    TextTunes,
    TextPatch,
    TextTableCount
};

CTextTable& GameText(TextTableId id);
const char* TextTableFile(TextTableId id);
// Entry n of the line store (for n below main.txt's count: main text line n).
const char* TextLine(int n);
size_t TextLineCount();

// main\text\help.txt, whole.
extern std::string HelpText;
// Item id to the line of the item-name table that names it.
extern std::map<WORD, const char*> ItemNames;
// Tune name to value, from the tunes table.
extern std::map<std::string, std::string> TuneMap;

// Reads a whole file through the file system as one text.
void LoadFileToMemory(const char* fileName, std::string& text);
// Help text, the fifteen tables in their order, then the tune map.
void LoadGameTexts();
// The fifteen tables in the reverse order of loading.
void FreeGameTexts();
void LoadItemNames();
int BuildTuneMap();
