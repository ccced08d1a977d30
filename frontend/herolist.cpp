/*
 * Keeps the player's current hero in step across three places: the record in CHeroList, the
 * display unit in the battle view, and the hero file on disk. Enumerate fills two parallel lists,
 * names and numbers, and ReadHero carries a chosen file into the record and then into the unit; a
 * short record brings no equipment, so the unit is rebuilt from a temporary world Human. Saving
 * runs the other way, from unit and record through ToFile to WriteWhole, which replaces the file
 * by a rename. WaitForServer announces the hero and pumps messages until the host's unit arrives.
 * The display unit has to exist before a rebuild, since RebuildHeroUnit returns at once without
 * one.
 */
#include "frontend/herolist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "battle/monsters.h"
#include "battle/quickitembar.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/heroworld.h"
#include "net/drivers.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "platform/diskpath.h"
#include "platform/file.h"
#include "shell/appservices.h"
#include "shell/mainwindow.h"
#include "shell/nestedwait.h"
#include "shell/shellglobals.h"
#include "shell/startup.h"
#include "shell/worldhost.h"
#include "world/core/saturate.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/human.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kPollSlice = 10;
// Goes into ClientErrorCode when ServerWaitLimit has run out; WaitForServer sets the code to 0 at
// its start, which lets a caller tell this end from its other zero results.
constexpr int kHostTimeOut = 4104;
// The face keeps the low six bits of its byte in the hero-choice message, because the bits 0x40
// and 0x80 above it carry the class and sex flags.
constexpr int kFaceMask = 0x3F;
// The display unit: its object id, and the flag words the hero list gives it.
constexpr WORD kDisplayUnitId = 1;
constexpr DWORD kReadUnitFlags = UnitFlagComposedHuman | UnitFlagPortraitStale | UnitFlagHero;
constexpr DWORD kNpcUnitFlags = UnitFlagComposedHuman | UnitFlagPortraitStale;
// The catalogue kinds a class-default hero's display unit starts with.
constexpr int kMageUnitKind = 23;
constexpr int kFighterUnitKind = 1;
// Slots of the display unit: the weapon, the second hand, the worn pieces of body parts 3 to 12.
constexpr size_t kWeaponSlot = 0;
// Body part p is stored in slot p - 1, so parts 3 to 12 fill slots 2 to 11. A rebuild leaves slot
// 1, the second hand, empty.
constexpr int kFirstWornPart = 3;
constexpr int kLastWornPart = 12;
// The client item records a rebuilt display unit holds.
constexpr int kWeaponPropertyRoom = 32;
// A worn piece gets a single property in the rebuild, while a held weapon can get up to seven,
// hence the larger room above.
constexpr int kWornPropertyRoom = 2;
// Quick keys: 4 slot bytes; a byte above the last slot is no key.
constexpr int kLastQuickSlot = 24;
constexpr BYTE kNoQuickKey = 255;
// The largest a hero file can be: the header, the full part, twelve item records of the most
// property bytes, the host data.
constexpr size_t kMostItemBytes = 5 + 255;
// ReadFromDisk compares the file length with this before it allocates a buffer. Host data is
// counted in 16-bit words, hence the factor 2.
constexpr size_t kHeroFileLimit =
    HeroItemsOffset + HeroItemSlots * kMostItemBytes + 4 + 2 * HeroHostDataLimit;

// The static inside the function is built at first use, so the log can be set or used at any point
// of start-up without depending on the order of globals.
HeroListLog& Log() {
    static HeroListLog log;
    return log;
}

// An empty std::function tests as false, so messages go to stderr until a log is set, and again
// after an empty one is set.
void Say(const std::string& line) {
    if (Log())
        Log()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Returns strictly rising values within a run. If the last stamp was 500 and the counter still
// reads 500, the result is 501, and a further call at the same reading gives 502. The tick count
// stands in when the counter gives nothing positive.
ULONGLONG NewStamp() {
    // The high-resolution counter, distinct for heroes made in one run.
    static ULONGLONG last = 0;
    const LONGLONG counter = QueryPerformanceCounter();
    ULONGLONG now = counter > 0 ? static_cast<ULONGLONG>(counter) : GetTickCount64();
    if (now <= last)
        now = last + 1;
    last = now;
    return now;
}

// Null both when there is no main window and when its view is of another type, so callers have one
// case to test.
CBattleView* View() {
    CMainWindow* window = GetMainWindow();
    return window ? dynamic_cast<CBattleView*>(window->BattleView) : nullptr;
}

CQuickItemBar* QuickBar() {
    CMainWindow* window = GetMainWindow();
    return window ? dynamic_cast<CQuickItemBar*>(window->QuickItemBar) : nullptr;
}

DWORD CurrentServerId() {
    CMainWindow* window = GetMainWindow();
    return window ? static_cast<DWORD>(window->InitialValue) : 0;
}

// The display unit, made when the view has no hero unit: id 1, owned by the first player
// entry, the view's hero; the view's command mode or selection is cancelled.
CUnit* EnsureHeroUnit() {
    if (CUnit* unit = HeroDisplayUnit())
        return unit;
    // Without a battle view no unit can be made and the result is null; ReadHero then still fills
    // the record and skips the drawing side.
    CBattleView* view = View();
    if (!view)
        return nullptr;
    auto made = std::make_unique<CUnit>();
    made->InitUnit(kDisplayUnitId, 1, 0, 0, 0, 0, 0, 0, 0, 1);
    // The view takes ownership here, and the pointer kept is a borrowed one. The unit goes in
    // before SetHeroUnit, which is given nothing but its id.
    auto* unit = static_cast<CUnit*>(view->AddObject(std::move(made)));
    view->SetHeroUnit(kDisplayUnitId);
    view->HandleMessage(MsgCancelCommand, 0, 0);
    return unit;
}

void ClearItems(CUnit& unit) {
    for (auto& item : unit.wornItems)
        item.reset();
}

// The unit's name: the hero's first 12 characters, a zero after them.
void SetUnitName(CUnit& unit, const std::string& name) {
    std::memset(unit.name, 0, sizeof unit.name);
    // A name of 12 or more characters fills the field and leaves no zero inside it, so code that
    // reads the field has to stop at its size.
    std::memcpy(unit.name, name.data(), std::min(name.size(), sizeof unit.name));
    unit.title[0] = '\0';
}

// Key 0 goes into the lowest byte. Slots 0, 5, none and 24 give 0x18FF0500: 24 is 0x18, and a
// negative slot becomes 0xFF.
DWORD PackQuickKeys(const CQuickItemBar& bar) {
    DWORD keys = 0;
    for (size_t k = 0; k < bar.keySlots.size(); ++k) {
        const int slot = bar.keySlots[k];
        const BYTE b = slot < 0 ? kNoQuickKey : static_cast<BYTE>(slot);
        keys |= static_cast<DWORD>(b) << (8 * k);
    }
    return keys;
}

void UnpackQuickKeys(DWORD keys, CQuickItemBar& bar) {
    for (size_t k = 0; k < bar.keySlots.size(); ++k) {
        const int b = static_cast<int>((keys >> (8 * k)) & 0xFF);
        // Bytes from 25 to 254 become "no key" just as 255 does, so an odd value in a file can't
        // name a slot past the last one.
        bar.keySlots[k] = b > kLastQuickSlot ? -1 : b;
    }
}

// Host values from the first 16 bytes of the host data; a value whose bytes are not all there
// keeps what a hero without host data has.
std::array<LONG, 4> HostValuesOf(const std::vector<WORD>& words) {
    // Starts from the defaults and overwrites a value when both its words are present, low word
    // first. Words 0x1170 and 0x0001 make 0x00011170, which is 70000. With three words the first
    // value is read and the second keeps its default, since index 3 is out of range.
    std::array<LONG, 4> values = CHeroList::NoHostValues;
    for (size_t i = 0; i < values.size(); ++i)
        if (2 * i + 1 < words.size())
            values[i] = static_cast<LONG>(static_cast<DWORD>(words[2 * i]) |
                                          static_cast<DWORD>(words[2 * i + 1]) << 16);
    return values;
}

std::string PathOf(DWORD number) {
    return HeroFolder() + "/" + CHeroList::GetFileName(number);
}

// A whole hero file of the disk into the record; false with the reason.
bool ReadFromDisk(const std::string& path, CHeroFile* hero, std::string* why) {
    try {
        CFile file;
        CFileException error;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error)) {
            *why = std::string("it can't be opened: ") + error.what();
            return false;
        }
        const DWORD length = file.GetLength();
        // Tested before the buffer is made, so a huge file that merely has a hero file's name
        // costs no memory.
        if (length > kHeroFileLimit) {
            *why = "it is larger than any hero file";
            return false;
        }
        std::vector<BYTE> bytes(length);
        if (file.Read(bytes.data(), length) != length) {
            *why = "it can't be read whole";
            return false;
        }
        file.Close();
        return ParseHeroFile(bytes, hero, why);
    } catch (const CFileException& e) {
        *why = std::string("it can't be read: ") + e.what();
        return false;
    }
}

// The bytes into the file: written beside it, flushed to the disk, then renamed over it, so a
// failure at any point leaves the old file as it was.
bool WriteWhole(const std::string& path, const std::vector<BYTE>& bytes, std::string* why) {
    // The process id keeps two running games from writing the same side file. The longer name also
    // fails the 12-character test of HeroFilesInFolder, so a leftover is never listed as a hero.
    // Lying in the same folder, it can be renamed without crossing file systems.
    const std::string aside = path + ".new" + std::to_string(::getpid());
    const std::string asideDisk = platform::ToDiskPath(aside);
    bool written = false;
    try {
        CFile file;
        CFileException error;
        if (!file.Open(aside.c_str(), CFile::modeCreate | CFile::modeWrite, &error)) {
            *why = error.what();
        } else {
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            file.Flush();
            file.Close();
            // Set after Close, so an exception from writing, flushing or closing leaves it false
            // and the rename is skipped.
            written = true;
        }
    } catch (const CFileException& e) {
        *why = e.what();
    }
    if (written) {
        std::error_code ec;
        fs::rename(asideDisk, platform::ToDiskPath(path), ec);
        if (!ec)
            return true;
        *why = ec.message();
    }
    // Reached on each failure path. The result of the removal goes to its own error code, so the
    // reason already stored in why is the one the caller sees.
    std::error_code ignored;
    fs::remove(asideDisk, ignored);
    return false;
}

// The hero files of the folder in the order a directory search of it gives them (by name).
struct FoundFile {
    std::string name;
    fs::path path;
};
std::vector<FoundFile> HeroFilesInFolder() {
    std::vector<FoundFile> found;
    std::error_code ec;
    // An error ends the loop without a message: a folder that can't be opened gives an empty
    // result, and a failure midway keeps what was found so far.
    for (fs::directory_iterator it(platform::ToDiskPath(HeroFolder()), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "game????.chr" in any case.
        if (name.size() == 12 && platform::EqualsNoCase(name.substr(0, 4), "game") &&
            platform::EqualsNoCase(name.substr(8), ".chr"))
            found.push_back({name, it->path()});
    }
    // Directory iteration has no defined order. Sorting makes it repeatable which of two files
    // with the same number is met first: the comparison is by character code, so GAME0007.CHR
    // comes before game0007.chr.
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}

// Tests just the leading mark, without parsing. Enumerate uses it on files that failed to load, to
// tell a damaged hero from a file that merely has a fitting name. A file that is too short or
// can't be opened counts as unmarked.
bool HasHeroMark(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[sizeof HeroFileMagic] = {};
    const bool marked = std::fread(magic, 1, sizeof magic, f) == sizeof magic &&
                        std::memcmp(magic, HeroFileMagic, sizeof magic) == 0;
    std::fclose(f);
    return marked;
}

// Copies name, flags and stamp to the window's join hero; code that changes one of these in the
// record calls it afterwards, or the window keeps the previous hero's. The stamp goes in lowest
// byte first: 0x0102 gives identity bytes 2, 1, then zeros.
void Follow(const CHeroList& list) {
    CMainWindow* window = GetMainWindow();
    if (!window)
        return;
    window->Hero.name = list.name;
    window->Hero.flags = static_cast<int>(list.heroFlags);
    for (size_t i = 0; i < CJoinHero::IdentitySize; ++i)
        window->Hero.identity[i] = static_cast<BYTE>(list.creationStamp >> (8 * i));
}

} // namespace

HeroListLog SetHeroListLog(HeroListLog log) {
    // The old log is moved out before the new one is stored, so the caller can hand it back later
    // to restore it.
    HeroListLog previous = std::move(Log());
    Log() = std::move(log);
    return previous;
}

std::string HeroFolder() {
    char folder[1024];
    const int n = GetStartDirectory(folder, static_cast<int>(sizeof folder) - 1);
    return n > 0 ? std::string(folder, static_cast<size_t>(n)) : std::string(".");
}

CUnit* HeroDisplayUnit() {
    CBattleView* view = View();
    return view ? AsUnit(view->HeroUnit()) : nullptr;
}

CHeroList& TheHeroList() {
    static CHeroList list;
    return list;
}

std::string CHeroList::GetFileName(DWORD number) {
    return HeroFileName(number);
}

// Returns false so that an operation can end with "return Fail(...)", which logs the text and
// leaves it for LastError in one step.
bool CHeroList::Fail(std::string text) {
    m_lastError = std::move(text);
    Say(m_lastError);
    return false;
}

// Adds to the list of left-out files and leaves m_lastError alone; ReadHero, which needs both,
// sets the error itself.
void CHeroList::Problem(std::string text) {
    Say(text);
    m_problems.push_back(std::move(text));
}

// Looks in both lists, because files of other servers lie in the same folder under the same
// naming. With numbers 0 and 2 listed and 1 held by another server, the result is 3.
DWORD CHeroList::NewFileNumber() const {
    DWORD n = 0;
    while (std::find(numbers.begin(), numbers.end(), n) != numbers.end() ||
           std::find(otherNumbers.begin(), otherNumbers.end(), n) != otherNumbers.end())
        ++n;
    return n;
}

// --- The hero files

void CHeroList::Enumerate() {
    // Rebuilt from nothing on each call. While files are being added, names and numbers grow at
    // the same index; the extra new-hero name comes last, so afterwards names is one longer than
    // numbers.
    numbers.clear();
    otherNumbers.clear();
    names.clear();
    m_problems.clear();
    if (SessionMode != SessionSinglePlayer) {
        const DWORD server = CurrentServerId();
        std::vector<fs::file_time_type> times;
        for (const FoundFile& f : HeroFilesInFolder()) {
            const std::optional<DWORD> number = HeroFileNumber(f.name);
            if (!number) {
                Problem(f.name + " is left out: its number is not four digits.");
                continue;
            }
            // Two spellings that differ in case can carry one number. The first in name order
            // wins, as a row is later turned back into a path by its number alone.
            if (std::find(numbers.begin(), numbers.end(), *number) != numbers.end() ||
                std::find(otherNumbers.begin(), otherNumbers.end(), *number) !=
                    otherNumbers.end()) {
                Problem(f.name + " is left out: another hero file has its number.");
                continue;
            }
            std::error_code ec;
            if (!fs::is_regular_file(f.path, ec)) {
                Problem(f.name + " is left out: it is not a file.");
                // The number stays taken, so NewFileNumber can't give a new hero a path that
                // something other than a file already occupies.
                otherNumbers.push_back(*number);
                continue;
            }
            CHeroFile hero;
            std::string why;
            if (!ReadFromDisk(HeroFolder() + "/" + f.name, &hero, &why)) {
                Problem(f.name + " is left out: " + why + ".");
                // A damaged hero keeps its number, so that no new hero is written over it.
                if (HasHeroMark(f.path))
                    otherNumbers.push_back(*number);
                continue;
            }
            // A hero of another server is no problem to report; its number is kept so that it
            // can't be handed out again.
            if (hero.serverId != server) {
                otherNumbers.push_back(*number);
                continue;
            }
            const fs::file_time_type time = fs::last_write_time(f.path, ec);
            size_t at = 0;
            // Finds the place that keeps the times falling. With times 30, 20, 10 and a new 20 it
            // stops at index 2, behind the equal one, so equal times stay in name order. A time
            // that can't be read comes back as the smallest value and sorts to the end.
            while (at < times.size() && !(times[at] < time))
                ++at;
            times.insert(times.begin() + static_cast<std::ptrdiff_t>(at), time);
            numbers.insert(numbers.begin() + static_cast<std::ptrdiff_t>(at), *number);
            names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), FieldText(hero.name));
        }
        selected = 0;
        // Runs before the new-hero name is appended. With no files listed it just makes sure of
        // the display unit and leaves row 0 selected, which is the new-hero row once that is
        // added.
        ReadHero(0);
    }
    const char* row = TextLine(NewHeroLine);
    names.emplace_back(row ? row : "");
}

void CHeroList::DropRow(size_t row) {
    if (row >= numbers.size())
        return;
    // Moved rather than forgotten: the file may still be on the disk, and its number must not go
    // to a new hero.
    otherNumbers.push_back(numbers[row]);
    numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(row));
    if (row < names.size())
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(row));
}

bool CHeroList::ReadHero(int index) {
    selected = index;
    CUnit* unit = EnsureHeroUnit();
    // The new-hero row has no number, so it ends here successfully with the record unchanged.
    if (index < 0 || static_cast<size_t>(index) >= numbers.size())
        return true;
    const DWORD number = numbers[static_cast<size_t>(index)];
    CHeroFile hero;
    std::string why;
    if (!ReadFromDisk(PathOf(number), &hero, &why)) {
        const std::string text = GetFileName(number) + " can't be read: " + why + ".";
        Problem(text);
        DropRow(static_cast<size_t>(index));
        // Each failure removes one row first, so the recursion ends at a readable hero or an empty
        // list. If row 2 is bad, row 1 is tried; if row 0 is bad, the row that moved up into its
        // place is tried.
        ReadHero(std::max(index - 1, 0));
        // Set after the recursive call, which may have stored an error of its own, so the text
        // left is about the row the caller asked for.
        m_lastError = text;
        return false;
    }
    // The record is filled first, because the flags, the face and a possible rebuild below are
    // taken from it rather than from the file's unit image.
    ApplyFile(hero);
    if (!hero.IsShort())
        if (CQuickItemBar* bar = QuickBar())
            UnpackQuickKeys(quickKeys, *bar);
    if (unit) {
        if (hero.IsShort()) {
            ClearItems(*unit);
        } else {
            ApplyUnitImage(hero.unit, *unit);
            unit->kind = static_cast<int>(hero.unitKind);
            for (size_t slot = 0; slot < HeroItemSlots; ++slot) {
                unit->wornItems[slot].reset();
                // A copy is made because the parsed file is a local that ends with this call,
                // while the unit owns its items.
                if (hero.items[slot])
                    unit->wornItems[slot] = std::make_unique<CClientItem>(*hero.items[slot]);
            }
        }
        // Replaces the whole flag word, so bits that came in with the unit image don't survive;
        // class and sex follow the record.
        unit->unitFlags = kReadUnitFlags | ((heroFlags & HeroFlagsMage) ? UnitFlagMage : 0) |
                          ((heroFlags & HeroFlagsFemale) ? UnitFlagFemale : 0);
        unit->variant = face;
    }
    if (hero.IsShort())
        RebuildHeroUnit();
    if (unit) {
        unit->ChooseSpriteSet();
        if (CBattleView* view = View())
            view->SetHeroUnit(unit->id);
    }
    Follow(*this);
    return true;
}

void CHeroList::ApplyFile(const CHeroFile& h) {
    creationStamp = h.stamp;
    name = FieldText(h.name);
    secondText = h.text;
    recordFlags = h.recordFlags;
    heroFlags = h.heroFlags;
    body = h.body;
    reaction = h.reaction;
    mind = h.mind;
    spirit = h.spirit;
    skill = h.skill;
    face = h.face;
    serverId = h.serverId;
    reserved = h.reserved;
    if (h.IsShort()) {
        // Resets what a short file doesn't hold, so the values of the hero read before don't pass
        // to this one.
        hostValues = NoHostValues;
        spareValue = 0;
        hostData.clear();
        return;
    }
    hostValues = h.hostValues;
    spareValue = h.spareValue;
    quickKeys = h.quickKeys;
    hostData = h.hostData;
}

// Joins the record with the state of the display unit at this moment. Without a unit, the image,
// kind, face and items stay as a fresh CHeroFile has them, which is why WriteHeroFile makes sure
// of the unit first.
CHeroFile CHeroList::ToFile() const {
    CHeroFile h;
    h.stamp = creationStamp;
    SetFieldText(h.name, name);
    h.text = secondText;
    h.recordFlags = recordFlags;
    h.heroFlags = heroFlags;
    h.body = body;
    h.reaction = reaction;
    h.mind = mind;
    h.spirit = spirit;
    h.skill = skill;
    h.face = face;
    h.serverId = serverId;
    h.reserved = reserved;
    h.hostValues = hostValues;
    h.spareValue = spareValue;
    h.quickKeys = quickKeys;
    h.hostData = hostData;
    if (const CUnit* unit = HeroDisplayUnit()) {
        h.unit = UnitImageOf(*unit);
        h.unitKind = static_cast<DWORD>(unit->kind);
        h.unitFace = static_cast<DWORD>(unit->variant);
        for (size_t slot = 0; slot < HeroItemSlots; ++slot)
            if (const CClientItem* item = unit->wornItems[slot].get())
                h.items[slot] = *item;
    }
    return h;
}

bool CHeroList::WriteHeroFile(const WORD* hostWords, size_t count) {
    if (SessionMode == SessionSinglePlayer)
        return true;
    // The new-hero row fails this test too, since its index equals numbers.size().
    if (selected < 0 || static_cast<size_t>(selected) >= numbers.size())
        return Fail("The hero can't be saved: no hero file is chosen.");
    EnsureHeroUnit();
    // The bar is where the player changes the keys, so they are fetched from it at each save;
    // without a bar the record's last keys are written.
    if (const CQuickItemBar* bar = QuickBar())
        quickKeys = PackQuickKeys(*bar);
    if (hostWords && count > 0) {
        // Tested before hostData is assigned, so data that is too large doesn't displace the host
        // data already held.
        if (count > HeroHostDataLimit)
            return Fail(
                "The hero can't be saved: the host's data is larger than a hero file holds.");
        hostData.assign(hostWords, hostWords + count);
        // Clearing this bit makes the record a full one. From then on WaitForServer outside single
        // player sends the stored host data instead of the statistics.
        recordFlags &= ~HeroRecordShort;
        hostValues = HostValuesOf(hostData);
    } else {
        hostValues = NoHostValues;
    }
    const DWORD number = numbers[static_cast<size_t>(selected)];
    std::string why;
    if (!WriteWhole(PathOf(number), HeroFileBytes(ToFile()), &why))
        return Fail("The hero can't be saved in " + GetFileName(number) + ": " + why);
    return true;
}

bool CHeroList::RenameHero(const char* newName) {
    if (selected < 0 || static_cast<size_t>(selected) >= numbers.size())
        return Fail("The hero can't be renamed: no hero file is chosen.");
    std::string cut = newName ? newName : "";
    if (cut.size() > NameLength)
        cut.resize(NameLength);
    const DWORD number = numbers[static_cast<size_t>(selected)];
    const std::string path = PathOf(number);
    std::error_code ec;
    // A hero just created has no file yet; it is then renamed in memory alone and that counts as
    // success.
    if (fs::exists(platform::ToDiskPath(path), ec)) {
        // The file is read whole, renamed and written whole again.
        CHeroFile hero;
        std::string why;
        if (!ReadFromDisk(path, &hero, &why))
            return Fail("The hero can't be renamed: " + GetFileName(number) + " " + why + ".");
        SetFieldText(hero.name, cut);
        // The unit image carries a name of its own, shorter than the header's. "Bartholomew the
        // Bold" stays whole in the header while the image gets its first 12 characters; one byte
        // more than the field is cleared, so a zero follows them.
        BYTE* unitName = hero.unit.bytes.data() + CHeroUnitImage::NameGroup;
        std::memset(unitName, 0, HeroUnitNameSize + 1);
        std::memcpy(unitName, cut.data(), std::min(cut.size(), HeroUnitNameSize));
        if (!WriteWhole(path, HeroFileBytes(hero), &why))
            return Fail("The hero can't be renamed in " + GetFileName(number) + ": " + why);
    }
    // Memory changes after the file has been replaced, so a failure above returns with record,
    // list and unit still agreeing with the old file.
    name = cut;
    if (static_cast<size_t>(selected) < names.size())
        names[static_cast<size_t>(selected)] = cut;
    if (CUnit* unit = HeroDisplayUnit())
        SetUnitName(*unit, cut);
    Follow(*this);
    return true;
}

bool CHeroList::DeleteHero() {
    if (selected < 0 || static_cast<size_t>(selected) >= numbers.size())
        return Fail("No hero is chosen to be deleted.");
    const DWORD number = numbers[static_cast<size_t>(selected)];
    std::error_code ec;
    fs::remove(platform::ToDiskPath(PathOf(number)), ec);
    // Removing a file that doesn't exist is no error for fs::remove, so a hero that was never
    // saved can be deleted from the list as well.
    if (ec)
        return Fail("The hero can't be deleted: " + GetFileName(number) + ": " + ec.message());
    numbers.erase(numbers.begin() + selected);
    if (static_cast<size_t>(selected) < names.size())
        names.erase(names.begin() + selected);
    // Makes the call below read row 0, the hero that moved up, instead of row -1. Deleting row 3
    // reads row 2. The result is true even if that neighbour can't be read, because the deletion
    // itself succeeded.
    if (selected == 0)
        selected = 1;
    ReadHero(selected - 1);
    return true;
}

void CHeroList::PurgeIncomplete() {
    if (SessionMode == SessionSinglePlayer)
        return;
    for (const FoundFile& f : HeroFilesInFolder()) {
        CHeroFile hero;
        std::string why;
        // A file that can't be read or parsed is skipped and so kept: a damaged file may belong to
        // a hero worth saving. The server id is not looked at, so incomplete heroes of other
        // servers go too.
        if (!ReadFromDisk(HeroFolder() + "/" + f.name, &hero, &why) || !hero.IsShort() ||
            (hero.recordFlags & HeroRecordCompleted))
            continue;
        std::error_code ec;
        fs::remove(f.path, ec);
        if (ec) {
            Problem(f.name + " can't be deleted: " + ec.message());
            continue;
        }
        if (const std::optional<DWORD> number = HeroFileNumber(f.name)) {
            // Only a file of the current server has a row to take out; name and number leave
            // together so the two lists stay parallel.
            const auto at = std::find(numbers.begin(), numbers.end(), *number);
            if (at != numbers.end()) {
                const auto row = at - numbers.begin();
                numbers.erase(at);
                if (static_cast<size_t>(row) < names.size())
                    names.erase(names.begin() + row);
            }
        }
    }
    // Rows may have shifted, so the old index could mean another hero; the selection starts again
    // at the top.
    selected = 0;
    ReadHero(0);
}

// --- The current hero

void CHeroList::SetHeroFromCommandLine(DWORD flags, const char* newName, const char* text) {
    serverId = CurrentServerId();
    if (newName) {
        name.assign(newName, std::min(NameLength, std::char_traits<char>::length(newName)));
        SetFieldText(secondText, text ? text : "");
        heroFlags = flags;
    } else {
        CMainWindow* window = GetMainWindow();
        const std::string line = window ? std::string(window->CommandLine()) : std::string();
        heroFlags = 0;
        if (HasSwitch(line, "-female"))
            heroFlags |= HeroFlagsFemale;
        if (HasSwitch(line, "-mage"))
            heroFlags |= HeroFlagsMage;
        const size_t at = line.find("-name");
        if (at == std::string::npos) {
            name = "Unnamed";
        } else {
            // Takes at most 31 characters directly behind the switch, then cuts at the first
            // blank: "-nameBob -mage" gives "Bob". With no blank the whole piece is the name.
            name = line.substr(at + 5, NameLength);
            name = name.substr(0, name.find(' '));
        }
    }
    creationStamp = NewStamp();
    const DWORD number = NewFileNumber();
    // Puts the name before the new-hero row. With two heroes listed, numbers has 2 entries and
    // names 3, so the name goes in at index 2 and matches the number appended below. Before any
    // enumeration both are empty and the index is 0.
    const size_t row = std::min(numbers.size(), names.size());
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(row), name);
    numbers.push_back(number);
    recordFlags = HeroRecordShort;
    selected = static_cast<int>(numbers.size()) - 1;
    hostData.clear();
    hostValues = NoHostValues;
    // Has to come before SetStatistics, whose rebuild does nothing when there is no unit.
    EnsureHeroUnit();
    SetStatistics(DefaultStatistic, DefaultStatistic, DefaultStatistic, DefaultStatistic,
                  DefaultSkill);
    Follow(*this);
}

void CHeroList::SetStatistics(int newBody, int newReaction, int newMind, int newSpirit,
                              int newSkill) {
    body = newBody;
    reaction = newReaction;
    mind = newMind;
    spirit = newSpirit;
    // Zero means "keep the present skill". A new skill changes the starting equipment, so the
    // portrait is marked for drawing again.
    if (newSkill != 0) {
        skill = newSkill;
        if (CUnit* unit = HeroDisplayUnit())
            unit->unitFlags |= UnitFlagPortraitStale;
    }
    RebuildHeroUnit();
}

void CHeroList::RebuildHeroUnit() {
    CUnit* unit = HeroDisplayUnit();
    if (!unit)
        return;
    // A throwaway world gives the Human something to live in while its values are worked out. It
    // is declared before the Human, so it is destroyed after it.
    CHeroWorld scratch([](const std::string& line) { Say(line); });
    if (!scratch.Ready())
        return;
    World& world = scratch.GetWorld();
    const bool mage = (heroFlags & HeroFlagsMage) != 0;
    const bool female = (heroFlags & HeroFlagsFemale) != 0;
    auto human =
        std::make_unique<Human>(world, CLocation(0, 0, nullptr), PremadeHeroTemplate(mage, female),
                                HumanMaking{true, false});
    // Equipment and statistics are both in place before Recalc, and the values are copied to the
    // unit after it; reading them earlier would miss what the recalculation changes.
    human->GiveStartingEquipment(skill, StartingLevel);
    // Keeps what the Human gets within a byte, so 300 becomes 255 and -5 becomes 0. The record
    // keeps its own numbers.
    auto statistic = [](int v) { return std::clamp(v, 0, 255); };
    human->SetOwnStatistics(statistic(body), statistic(reaction), statistic(mind),
                            statistic(spirit));
    human->Recalc();

    const CMonsterValues v = MonsterValuesOf(*human);
    unit->body = v.body;
    unit->mind = v.mind;
    unit->spirit = v.spirit;
    unit->reaction = v.reaction;
    // The unit is shown unhurt: current and maximum hit points are set together, and the mana
    // likewise.
    unit->hitPoints = unit->maxHitPoints = human->maxHitPoints;
    unit->mana = unit->maxMana = static_cast<WORD>(human->maxMana);
    unit->infoValueA = v.infoValueA;
    unit->sight = v.sight;
    unit->damageMin = v.damageMin;
    unit->damageRange = v.damageRange;
    unit->skills = v.skills;
    unit->protections = v.protections;
    unit->combatValueA = v.combatValueA;
    unit->combatValueB = v.combatValueB;
    unit->combatValueC = v.combatValueC;
    unit->infoValueB = 0;
    unit->infoValueC = 0;
    SetUnitName(*unit, name);

    // The old equipment goes first, since the code below fills just the slots for which the Human
    // has an item.
    ClearItems(*unit);
    if (const Item* held = human->weapon.get()) {
        auto record = std::make_unique<CClientItem>();
        record->SetType(held->typeId, kWeaponPropertyRoom);
        record->containerKind = ItemContainerWorn;
        if (const auto* weapon = dynamic_cast<const Weapon*>(held)) {
            // A value of zero adds no property to a held weapon, in contrast to the worn pieces
            // below.
            if (weapon->damage.attack != 0)
                record->AddProperty(12, Saturate<BYTE>(weapon->damage.attack));
            if (weapon->defence.defence != 0)
                record->AddProperty(15, Saturate<BYTE>(weapon->defence.defence));
            if (weapon->reachBonus >= 2)
                record->AddProperty(38, weapon->reachBonus);
            // Minimum and span go in as a pair. A weapon whose span is 0 gets neither of them.
            if (weapon->damage.physicalSpan != 0) {
                record->AddProperty(ItemPropertyDamageMin, weapon->damage.physicalMin);
                record->AddProperty(ItemPropertyDamageSpan, weapon->damage.physicalSpan);
            }
        }
        // Outside the Weapon test, so a held item of another type can show its spell too.
        if (const Effect* cast = held->FindCastSpellEffect()) {
            record->AddProperty(ItemPropertyCastSpell, Saturate<BYTE>(cast->SpellId()));
            record->AddProperty(ItemPropertySpellPower, Saturate<BYTE>(cast->Power()));
        }
        unit->wornItems[kWeaponSlot] = std::move(record);
    }
    for (int part = kFirstWornPart; part <= kLastWornPart; ++part) {
        const Item* piece = human->equipment[static_cast<size_t>(part)].get();
        if (!piece)
            continue;
        auto record = std::make_unique<CClientItem>();
        record->SetType(piece->typeId, kWornPropertyRoom);
        record->containerKind = ItemContainerWorn;
        const auto* armour = dynamic_cast<const Armor*>(piece);
        // Written even when it is 0: a worn piece that is not Armor still carries the property.
        record->AddProperty(15, armour ? Saturate<BYTE>(armour->defence.defence) : BYTE{0});
        unit->wornItems[static_cast<size_t>(part - 1)] = std::move(record);
    }
    // The class, sex and face of the record, and the figure of the new equipment.
    unit->unitFlags = (unit->unitFlags & ~(UnitFlagMage | UnitFlagFemale)) | UnitFlagComposedHuman |
                      (mage ? UnitFlagMage : 0) | (female ? UnitFlagFemale : 0);
    unit->variant = face;
    // Called last, as it picks the figure from the flags and equipment set above.
    unit->ChooseSpriteSet();
}

void CHeroList::CreateNpcHero() {
    const bool mage = (heroFlags & HeroFlagsMage) != 0;
    const bool female = (heroFlags & HeroFlagsFemale) != 0;
    const char* section =
        female ? (mage ? "FemaleMage" : "FemaleFighter") : (mage ? "MaleMage" : "MaleFighter");
    // The order has to match the keys array and the assignments after the try block: face, body,
    // reaction, mind, spirit, skill. These values also serve as the fallback for a key that is
    // missing.
    int values[6] = {DefaultFace,      DefaultStatistic, DefaultStatistic,
                     DefaultStatistic, DefaultStatistic, DefaultSkill};
    try {
        CRegistry npcs;
        npcs.Open("scenario\\npc.reg");
        const char* keys[6] = {"Face", "Body", "Reaction", "Mind", "Spirit", "Skill"};
        // Read into a separate array and copied after the sixth value, so an exception halfway
        // leaves the six defaults rather than a mixture.
        int read[6];
        for (int i = 0; i < 6; ++i)
            read[i] = npcs.GetInt(section, keys[i], values[i]);
        std::copy(read, read + 6, values);
    } catch (const CRegException& e) {
        Problem(std::string("The hero's class defaults can't be read (scenario\\npc.reg): ") +
                e.what());
    } catch (const CFileException& e) {
        Problem(std::string("The hero's class defaults can't be read (scenario\\npc.reg): ") +
                e.what());
    }
    face = values[0];
    body = values[1];
    reaction = values[2];
    mind = values[3];
    spirit = values[4];
    skill = values[5];
    RebuildHeroUnit();
    if (CUnit* unit = HeroDisplayUnit()) {
        // Has to follow the rebuild, which keeps most flags already on the unit. The word is built
        // anew here, so UnitFlagHero, among others, is dropped.
        unit->unitFlags = 0;
        unit->variant = face;
        if (mage) {
            unit->unitFlags |= UnitFlagMage;
            unit->kind = kMageUnitKind;
        }
        if (female) {
            unit->unitFlags |= UnitFlagFemale;
            if (!mage)
                unit->kind = kFighterUnitKind;
        }
        unit->unitFlags |= kNpcUnitFlags;
        unit->ChooseSpriteSet();
    }
    Follow(*this);
}

int CHeroList::WaitForServer() {
    ClientErrorCode = 0;
    Follow(*this);
    CHLDriver& driver = ClientDriver();
    // A short record, or any hero in single player, is announced by statistics and looks; a full
    // one by its host data. A full record whose host data is empty sends no message, and the wait
    // begins all the same.
    if ((recordFlags & HeroRecordShort) || SessionMode == SessionSinglePlayer) {
        CMsgEvent& choice = Prototype<CMsgEvent>();
        choice.Clear();
        choice.type = MsgChooseHero;
        // One byte for each statistic, body lowest: body 30, reaction 25, mind 20 and spirit 15
        // give 0x0F14191E. Spirit is made unsigned before the shift, because a value of 128 or
        // more would reach the sign bit of an int.
        choice.value1 =
            static_cast<LONG>((body & 0xFF) | (reaction & 0xFF) << 8 | (mind & 0xFF) << 16 |
                              static_cast<DWORD>(spirit & 0xFF) << 24);
        // 0xC0 keeps the mage and female bits. Face 5 of a male mage gives 0x45, and with skill 1
        // the value sent is 0x4501.
        const DWORD looks = (static_cast<DWORD>(face) & kFaceMask) | (heroFlags & 0xC0);
        choice.value2 = static_cast<LONG>((skill & 0xFF) | looks << 8);
        choice.destination = 0;
        driver.SendMessage(choice);
    } else if (!hostData.empty()) {
        CMsgWordArray& data = Prototype<CMsgWordArray>();
        data.Clear();
        data.type = MsgHeroData;
        // The message has a fixed array, so longer host data is cut to what fits.
        data.count = static_cast<LONG>(std::min(hostData.size(), data.words.size()));
        std::copy(hostData.begin(), hostData.begin() + data.count, data.words.begin());
        data.destination = 0;
        driver.SendMessage(data);
    }
    // In these modes the host runs in this same process, so it is given a turn here, after the
    // announcement and before the wait starts.
    if ((SessionMode == SessionHostAndPlay || SessionMode == SessionSinglePlayer) && WorldHost)
        WorldHost->ProcessAndFlush();

    CMainWindow* window = GetMainWindow();
    CBattleView* view = View();
    if (!window || !view)
        return 0;
    CNestedWait wait;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        // Tested before anything is waited for and again after each batch of server messages, so a
        // unit that is already there returns 1 at once.
        if (view->HeroUnit())
            return 1;
        // The time limit is tested while no tick is pending; arrived ticks are applied first. The
        // tests inside let a quit or the limit end the wait, and pumping input keeps the window
        // responding meanwhile.
        while (driver.PendingTicks() == 0) {
            if (!wait.Pass())
                return 0;
            // The limit itself is still allowed: at exactly 15000 ms the wait goes on, and the
            // first reading above it ends with the error code.
            if (GetTickCount64() - start > ServerWaitLimit) {
                ClientErrorCode = kHostTimeOut;
                return 0;
            }
            MousePointer.Update();
            window->PumpInput();
            WaitForHostInput(kPollSlice);
        }
        if (!view->HandleServerMessages(MsgTick))
            return 0;
    }
}

// The lambdas capture nothing and look up the hero list and the view when they are called, so
// neither the window nor the view has to exist yet at this point.
void InstallHeroList() {
    AppServices().heroFromCommandLine = [] {
        TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
    };
    AppServices().waitForServer = [] { return TheHeroList().WaitForServer(); };
    // The host has saved the hero: its data into the hero's file. A file that can't be
    // written is said in the message log; the host's copy is kept all the same.
    ClientCampaign().writeHeroFile = [](const WORD* words, int count) {
        // A negative count is turned into 0 before the conversion to size_t, where it would become
        // a huge length. A count of 0 saves the hero without new host data.
        CHeroList& list = TheHeroList();
        if (list.WriteHeroFile(words, count > 0 ? static_cast<size_t>(count) : 0))
            return;
        if (CBattleView* view = View())
            view->MessageLog.Add(list.LastError().c_str(), TextRampLightGrey, 30000);
    };
}
