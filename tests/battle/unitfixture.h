// Units that record what their sound, launch and sprite slots were asked, made by the message
// handler while the fixture runs; the sample unit catalogue and text lines, and monster
// prototypes from the sample rule tables.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "battle/monsters.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/texttable.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/quietworld.h"
#include "tests/support/tempdir.h"

namespace battle_test {

constexpr int Centre(int cell) {
    return cell * 256 + 128;
}
// The low and high byte of a 16-bit wire field.
constexpr BYTE Lo(int v) {
    return static_cast<BYTE>(v & 0xFF);
}
constexpr BYTE Hi(int v) {
    return static_cast<BYTE>((v >> 8) & 0xFF);
}

// What the units' slots were asked, in order: "<id> hit <severity>", "<id> attack", ..
using SlotLog = std::vector<std::string>;

template <class Base>
class Recording : public Base {
public:
    explicit Recording(SlotLog* log) : m_log(log) {}
    void LaunchMissile() override { Log("missile"); }
    void LaunchSpell() override { Log("spell"); }
    void PlayCastSound() override { Log("cast"); }
    void PlayAttackSound() override { Log("attack"); }
    void PlayHitSound(int severity) override { Log("hit " + std::to_string(severity)); }
    void ChooseSpriteSet() override { Log("sprites"); }

private:
    void Log(const std::string& what) {
        if (m_log)
            m_log->push_back(std::to_string(this->id) + " " + what);
    }
    SlotLog* m_log;
};
using RecordingUnit = Recording<CUnit>;
using RecordingAirUnit = Recording<CAirUnit>;

// The client with the sample unit catalogue and texts; the handler makes recording units.
class UnitClientTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        MountArchive("graphics.res");
        MountArchive("main.res");
        MountArchive("patch.res");
        LoadUnitCatalogue();
        LoadGameTexts();
        m_fonts = {Font1, Font2};
        font = toolkit_test::MakeBlockFont();
        Font1 = Font2 = font.get();
        m_maker = SetUnitMaker([this](bool air) -> std::unique_ptr<CUnit> {
            if (air)
                return std::make_unique<RecordingAirUnit>(&slots);
            return std::make_unique<RecordingUnit>(&slots);
        });
    }
    void TearDown() override {
        SetUnitMaker(std::move(m_maker));
        ClearMonsterPrototypes();
        ClientCampaign() = CClientCampaign();
        FreeGameTexts();
        Font1 = m_fonts[0];
        Font2 = m_fonts[1];
        FreeUnitCatalogue();
        ClientTest::TearDown();
    }

    // The monster prototypes of the sample rule tables.
    static void FillSamplePrototypes() {
        testing_support::QuietWorld quiet(
            testing_support::SampleTablesOf(testing_support::GameDir()), 0);
        FillMonsterPrototypes(quiet.world);
    }

    // The lines of the view's message log, trailing blanks cut; the log is emptied.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        CMessageLog& log = view().MessageLog;
        for (size_t i = 0; i < log.Count(); ++i) {
            std::string line = log.Line(i);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            lines.push_back(line);
        }
        log.Clear();
        return lines;
    }
    // The own player 1 (colour 2), a human player 2 (colour 3) and a computer side 3, on a
    // 64 x 64 map.
    void Join() {
        OpenLinked();
        view().SetTerrainMap(FlatMap(64, 64));
        WideLog();
        PlayerRecord(1, 2, "Ann");
        PlayerRecord(2, 3, "Bob");
        PlayerRecord(3, 4, "Wild", 1u << 24);
        Apply();
        ASSERT_EQ(view().OwnPlayerIndex(), 1);
    }
    // The host's sub-step ends; the client applies it.
    void Apply() {
        Tick(++m_tick);
        ASSERT_TRUE(view().HandleServerMessages(MsgTick))
            << ClientErrorCode << " " << ClientDriver().PendingTicks();
    }
    // A unit update from its wire bytes, type byte first.
    void SendBytes(const nettest::Bytes& bytes) {
        CMsgUnitUpdate m;
        m.type = bytes[0];
        nettest::VecIn in(nettest::Bytes(bytes.begin() + 1, bytes.end()));
        ASSERT_TRUE(m.Read(in));
        ASSERT_EQ(in.pos, in.data.size());
        Send(m);
    }
    // A new unit: hit points, position, owner and type.
    void NewUnit(WORD id, int owner, int type, int kindIndex, int cell, int hp = 20) {
        CMsgUnitUpdate m;
        m.Reset(id);
        m.AddWord(UnitHitPoints, static_cast<WORD>(hp));
        m.AddDword(UnitPosition, static_cast<DWORD>(Centre(cell)) | DWORD(Centre(cell)) << 16);
        m.AddByte(UnitOwner, static_cast<BYTE>(owner));
        m.AddWord(UnitTypeLevel, static_cast<WORD>(type | kindIndex << 8));
        Send(m);
    }
    void LifeState(WORD id, int state) {
        CMsgUnitUpdate m;
        m.Reset(id);
        m.AddByte(UnitDecay, static_cast<BYTE>(state));
        Send(m);
    }
    void Command(BYTE type, WORD id, int dir, int segments) {
        CMsgUnitCommand m;
        m.type = type;
        m.unitId = id;
        m.value1 = static_cast<BYTE>(dir);
        m.value2 = static_cast<BYTE>(segments);
        Send(m);
    }
    void Damage(WORD id, int hp) {
        CMsgDamage m;
        m.type = MsgUnitDamage;
        m.unitId = id;
        m.hitPoints = static_cast<WORD>(hp);
        Send(m);
    }
    CUnit* Unit(WORD id) { return AsUnit(view().ObjectAt(id)); }

    // A log wide and tall enough to keep every line whole.
    void WideLog() { view().MessageLog.SetRect(CRect(0, 0, 4000, 4000)); }

    SlotLog slots;
    std::unique_ptr<CGameFont16> font;

private:
    UnitMaker m_maker;
    std::array<CGameFont*, 2> m_fonts{};
    LONG m_tick = 0;
};

} // namespace battle_test
