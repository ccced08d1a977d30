/*
 * Reads a talk text and plays it as a dialog, one page at a time. ShowNpcTalk loads the whole text
 * before it makes the window, so an unreadable file opens nothing. The window keeps the text and a
 * page counter; NextPage raises the counter, lets FindTalkPage choose the page for the present
 * hero and units, and then sets text, speech, portrait and music. Activate presents the first
 * page, and CommandNextPage from the button or the keys brings the others. When no page is left,
 * the dialog ends through CMD_OK.
 */
#include "campaign/talk/npctalk.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "campaign/state/npcunits.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/screenfiles.h"
#include "platform/winmsg.h"
#include "shell/boundcontrol.h"
#include "shell/controls/textbox.h"
#include "shell/controls/uisound.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"
#include "world/npcs/npccatalogue.h"

namespace {

constexpr int kSpeechPriority = 128;
constexpr WPARAM kEscape = 27;

// A line number outside the table gives an empty caption, not a read past its end.
const char* MainTextLine(int n) {
    return n >= 0 && static_cast<size_t>(n) < TextLineCount() ? TextLine(n) : "";
}

bool MentionsNpc(const std::string& text) {
    std::string lower(text);
    // The cast matters: tolower is undefined for negative values, which bytes above 127 are where
    // char is signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("npc") != std::string::npos;
}

// The whole talk text, or none (said in the screen log).
std::optional<std::string> ReadTalkText(const std::string& name) {
    try {
        CResFile file;
        if (!file.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
            ScreenLog(name + ": can't be opened; the conversation is not shown");
            return std::nullopt;
        }
        const ULONGLONG length = file.GetLength();
        // Checked before the buffer is made, so an overlong file is refused without being read.
        if (length > TalkTextMax) {
            ScreenLog(name + ": longer than a talk text may be; the conversation is not shown");
            return std::nullopt;
        }
        std::string text(static_cast<size_t>(length), '\0');
        text.resize(file.Read(text.data(), static_cast<UINT>(text.size())));
        return text;
    } catch (const std::exception& e) {
        ScreenLog(name + ": " + e.what() + "; the conversation is not shown");
        return std::nullopt;
    }
}

} // namespace

CNpcTalkWindow::CNpcTalkWindow(LONG id, const RECT& rect, CBattleView* view, std::string talkName,
                               std::string text)
    : CDialogBase(id, rect), m_view(view), m_talkName(std::move(talkName)),
      m_text(std::move(text)) {
    // Searches the member, since the parameter has been moved from. The whole text counts because
    // CreateChildren lays out the window once, before any page is chosen; NextPage later replaces
    // the flag with the page's own.
    m_hasNpc = MentionsNpc(m_text);
}

CNpcTalkWindow::~CNpcTalkWindow() {
    StopUiSound(m_speech);
}

void CNpcTalkWindow::CreateChildren() {
    // A second call would add a second set of children under the same ids.
    if (m_built)
        return;
    m_built = true;
    if (m_hasNpc) {
        // Made only for a text that mentions an NPC. Otherwise m_portrait stays null, which is why
        // its later uses test it.
        m_portrait = new CBoundControl(PortraitId, PortraitRect, nullptr, CBoundControl::BlackBox);
        AddChild(m_portrait);
    }
    m_textBox = new CTextBox(TextId, m_hasNpc ? TextRect : PlainTextRect, NothingToSay, Font1,
                             TextRampWhite, 0);
    AddChild(m_textBox);
    AddChild(new CTextButton(OkId, OkRect, MainTextLine(OkCaptionLine), Font1, 0, CommandNextPage,
                             0));
}

TalkWorld CNpcTalkWindow::World() const {
    TalkWorld world;
    CBattleView* view = m_view;
    if (view)
        if (const CUnit* hero = AsUnit(view->HeroUnit())) {
            world.heroFemale = (hero->unitFlags & UnitFlagFemale) != 0;
            world.heroMage = (hero->unitFlags & UnitFlagMage) != 0;
        }
    // The lookup holds the view's bare pointer, so the returned TalkWorld must not outlive the
    // view. An empty result means that there is no such unit.
    world.npcUnit = [view](int npc) -> std::optional<DWORD> {
        if (!view)
            return std::nullopt;
        if (const CUnit* unit = FindNpcUnit(*view, npc))
            return unit->unitFlags;
        return std::nullopt;
    };
    world.isStart = [](int npc) {
        LoadNpcTable();
        const CNpcRecord* record = TheNpcCatalogue().At(npc);
        return record && record->HasCondition("Start");
    };
    return world;
}

bool CNpcTalkWindow::NextPage() {
    // The counter starts at 0, so the first call asks for page 1. It also rises when no page is
    // found and then stands one past the last.
    ++m_page;
    // The old speech ends before the search, so it falls silent after the last page too.
    StopUiSound(m_speech);
    m_speechFile.clear();
    const std::optional<TalkPage> page = FindTalkPage(m_text, m_page, World());
    if (!page)
        return false;
    m_hasNpc = page->hasNpc;
    if (m_textBox)
        m_textBox->SetText(page->text.c_str());

    std::string speech = page->sound;
    if (speech.empty()) {
        // Only NPCs 21 to 24 pass their unit's flags on to the speech name. Without a view or a
        // unit the value stays empty.
        std::optional<DWORD> companion;
        if (m_view && page->npc >= 21 && page->npc <= 24) {
            const NpcUnit unit = GetNpcUnit(*m_view, page->npc);
            if (unit.unit)
                companion = unit.unit->unitFlags;
        }
        speech = TalkSpeechName(m_talkName, page->npc, m_page, companion);
    }
    if (!speech.empty()) {
        m_speechFile = TalkSpeechFile(m_talkName, speech);
        if (CSound* sound = LoadUiSound(m_speech, m_speechFile))
            sound->Play(SoundSettings.SoundSpeechPos, 0, 0, kSpeechPriority, 0);
    }
    if (page->hasNpc && m_portrait) {
        if (m_view)
            m_portrait->SetPicture(BuildNpcPortrait(*m_view, page->npc));
        else
            m_portrait->SetPicture(
                std::make_unique<CBmp64k>(NpcPortraitWidth, NpcPortraitHeight));
    }
    if (page->tune)
        if (CMainWindow* w = GetMainWindow(); w && w->MusicPlayer)
            w->MusicPlayer->FadeToTrack(*page->tune);
    // Kept until the conversation ends; a later page with a number replaces it, and 0 means that
    // none was named.
    if (page->tips)
        m_tips = *page->tips;
    return true;
}

void CNpcTalkWindow::Activate() {
    // The first page must be set before the panel starts, or the text box would begin with its
    // "Nothing to say".
    NextPage();
    CDialogBase::Activate();
}

void CNpcTalkWindow::Deactivate(UINT result) {
    if (!IsActive())
        return;
    StopUiSound(m_speech);
    // The text is given up with the dialog, so no page can be found after this.
    m_text.clear();
    m_text.shrink_to_fit();
    CDialogBase::Deactivate(result);
}

LRESULT CNpcTalkWindow::OnKeyDown(WPARAM key) {
    if (key == VK_RETURN || key == kEscape)
        return HandleMessage(CommandNextPage, 0, 0);
    return CDialogBase::OnKeyDown(key);
}

LRESULT CNpcTalkWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CommandNextPage) {
        // A command that arrives after the dialog has ended must not turn pages, as the text is
        // gone by then.
        if (!IsActive())
            return 0;
        if (NextPage()) {
            if (m_textBox)
                m_textBox->Redraw();
            if (m_portrait)
                m_portrait->Redraw();
            return 1;
        }
        if (m_tips != 0)
            PostToMainWindow(CommandTips, static_cast<WPARAM>(m_tips), 0);
        return CDialogBase::HandleMessage(CMD_OK, 0, 0);
    }
    return CDialogBase::HandleMessage(message, wParam, lParam);
}

bool ShowNpcTalk(CBattleView* view, const char* talkName) {
    CMainWindow* w = GetMainWindow();
    if (!w || !talkName)
        return false;
    std::optional<std::string> text = ReadTalkText(TalkTextFile(talkName));
    if (!text)
        return false;
    // The window takes the talk name as a string of its own, so the caller's pointer is not needed
    // after this call.
    w->ShowDialog(new CNpcTalkWindow(CNpcTalkWindow::WindowId, CNpcTalkWindow::WindowRect, view,
                                     talkName, std::move(*text)));
    return true;
}
