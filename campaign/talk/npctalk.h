// The conversation window: the campaign's NPCs speak through it, page by page, over the screen
// that opened it (the town's gate, the inn, the shop, the school, a mission's event). It shows
// the speaker's portrait, the page's text and an OK button that turns the pages (so do Return
// and Escape), speaks each page's speech file, may fade the music to the page's tune, and after
// the last page ends itself, first asking for the tips its pages named. What is said comes from
// the talk text that the caller names (world/npcs/talktext.h).
#pragma once

#include <memory>
#include <string>

#include "shell/panel.h"
#include "world/npcs/talktext.h"

class CBattleView;
class CBoundControl;
class CSound;
class CTextBox;

class CNpcTalkWindow : public CDialogBase {
public:
    static constexpr LONG WindowId = 9;
    static constexpr LONG TextId = 10;
    static constexpr LONG OkId = 11;
    static constexpr LONG PortraitId = 12;
    // The OK button's command: the next page.
    static constexpr UINT CommandNextPage = 1135;
    // The OK button's caption (a main text line) and the text shown while no page is found.
    static constexpr int OkCaptionLine = 77;
    static constexpr const char* NothingToSay = "Nothing to say";
    // The rectangle it is made with; the dialog frame fits it to 488 x 232, centred.
    static constexpr RECT WindowRect = {30, 120, 610, 360};
    static constexpr RECT PortraitRect = {30, 54, 118, 168};
    static constexpr RECT TextRect = {128, 36, 428, 172};
    static constexpr RECT PlainTextRect = {48, 36, 428, 172};
    static constexpr RECT OkRect = {200, 172, 280, 198};

    // text: the whole talk text of the talk name; view: whose units and hero the pages'
    // conditions, portraits and speech names follow (may be null: no units, a fighter man).
    CNpcTalkWindow(LONG id, const RECT& rect, CBattleView* view, std::string talkName,
                   std::string text);
    ~CNpcTalkWindow() override;

    // The portrait (when the text names an NPC anywhere), the text box and the OK button.
    void CreateChildren() override;
    // Page 1 is presented, then the panel runs.
    void Activate() override;
    void Deactivate(UINT result) override;
    // Return and Escape turn the page as the OK button does.
    LRESULT OnKeyDown(WPARAM key) override;
    // 1135: the next page; after the last one the tips (1115) when a page named them, then the
    // end (1093).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The next page: its text, speech, portrait and tune. False when there is none.
    bool NextPage();

    int Page() const { return m_page; }
    int TipsNumber() const { return m_tips; }
    bool HasNpc() const { return m_hasNpc; }
    // The speech file of the page shown, empty when it has none.
    const std::string& SpeechFile() const { return m_speechFile; }
    const std::string& TalkName() const { return m_talkName; }
    CTextBox* TextBox() const { return m_textBox; }
    CBoundControl* Portrait() const { return m_portrait; }

private:
    TalkWorld World() const;

    CBattleView* m_view = nullptr;
    std::string m_talkName;
    std::string m_text;
    int m_page = 0;
    int m_tips = 0;
    bool m_hasNpc = false;
    bool m_built = false;
    std::string m_speechFile;
    std::unique_ptr<CSound> m_speech;
    CTextBox* m_textBox = nullptr;
    CBoundControl* m_portrait = nullptr;
};

// Opens the conversation of the talk name over the current screen. A talk text that is missing
// (or too long to be one) is said in the screen log and nothing is shown: false.
bool ShowNpcTalk(CBattleView* view, const char* talkName);
