/*
 * Lets the player adjust volumes, choose and control music, and switch random order and voice
 * answers. CreateChildren borrows the main window's music player, fills the controls from the
 * shared settings and turns the player's notices on. HandleMessage then writes slider and switch
 * changes straight into those settings, passing music changes to the player as well, while the
 * voice answers wait for Finish. Both ways out, OK and cancel, turn the notices off again. The
 * track list's row number doubles as the player's track number.
 */
#include "frontend/sounddialog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "foundation/core/gameglobals.h"
#include "foundation/sound/music.h"
#include "foundation/sound/sfx.h"
#include "foundation/sound/sound.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/textdialog.h"
#include "shell/controls/choicegroup.h"
#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/gamecommands.h"
#include "shell/label.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/textbutton.h"
#include "shell/toolkitmsg.h"

namespace {

// Dialog text lines.
constexpr int kTitleLine = 7;
constexpr int kTracksLine = 143;
constexpr int kNoMusicLine = 23;
constexpr int kEmptyPlaylistLine = 75;
// The player's states.
constexpr WORD kPlaying = 1;
constexpr WORD kFading = 2;
constexpr WORD kNothingLoaded = 4;

// The slider's saved state is two 32-bit integers, position first and range second; memcpy packs
// them into the byte slot without an aliasing cast.
void LoadSlider(CSlider* slider, std::int32_t position, std::int32_t range) {
    const std::int32_t values[2] = {position, range};
    BYTE slot[8];
    std::memcpy(slot, values, sizeof slot);
    slider->LoadState(slot);
}

CChoiceSwitch* Switch(LONG id, const RECT& rect, const char* text, const char* tooltip, int value) {
    auto* s = new CChoiceSwitch(id, rect.left, rect.top, rect.right, rect.bottom, Font1,
                                TextRampWhite, tooltip);
    s->AddString(text);
    // A nonzero setting counts as ticked and is stored as exactly 1 in the switch's four-byte
    // state.
    const std::int32_t v = value ? 1 : 0;
    BYTE slot[4];
    std::memcpy(slot, &v, sizeof slot);
    s->LoadState(slot);
    return s;
}

// A missing sound is skipped, and the volume is held to -10000..0, so a stored value of 50 plays
// at 0.
void PlayTest(CSound* sound, int volume) {
    if (sound)
        sound->Play(std::clamp(volume, -10000, 0), 0, 0, CSoundDialog::TestPriority, 0);
}

} // namespace

std::string TrackDisplayName(const std::string& playlistName) {
    const size_t separator = playlistName.find_last_of("\\/");
    std::string file =
        separator == std::string::npos ? playlistName : playlistName.substr(separator + 1);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for accented letters. Keys in TuneMap have to be lower case to be found.
    std::transform(file.begin(), file.end(), file.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Looked up with find because operator[] would add an empty entry for each unknown file.
    const auto it = TuneMap.find(file);
    return it == TuneMap.end() ? std::string() : it->second;
}

int VolumeSliderPosition(int volume, int span) {
    // A negative span would give clamp a lower bound above its upper one, which is undefined. With
    // a span of 10000, a volume of -12000 is held to -10000 and one of 50 to 0.
    if (span <= 0)
        return 0;
    return AttenuateSqrt(std::clamp(volume, -span, 0), span);
}

CSoundDialog::CSoundDialog(LONG id, LONG left, LONG top, LONG right, LONG bottom,
                           CSoundSettings* settings)
    : CDialogBase(id, left, top, right, bottom), m_settings(settings) {}

void CSoundDialog::CreateChildren() {
    // Without settings nothing is built and m_built stays false, so a later call can still build
    // the dialog.
    if (m_built || !m_settings)
        return;
    m_built = true;
    CMainWindow* window = GetMainWindow();
    // The window keeps ownership; this pointer is null without a window or a player, so each use
    // tests it.
    m_player = window ? window->MusicPlayer.get() : nullptr;
    m_selected = 0;
    CSoundSettings& s = *m_settings;
    const LONG w = m_rect.Width();
    const WORD* white = TextRampWhite;

    AddChild(new CLabel(TitleId, CRect(40, 20, w - 40, 45), DialogText(kTitleLine), Font1, white,
                        TextCentre));
    auto* trackLabel = new CLabel(TrackLabelId, CRect(40, 60, w - 40, 78), DialogText(kTracksLine),
                                  Font1, white, 0);
    AddChild(trackLabel);
    auto* ok = new CTextButton(OkId, CRect(40, 290, 252, 314), DialogText(0), Font1, 0,
                               CommandSoundOk, 0, DialogText(8));
    AddChild(ok);
    auto* random =
        Switch(RandomId, CRect(40, 190, 252, 214), DialogText(9), DialogText(10), s.SoundRandom);
    AddChild(random);
    auto* acknowledgement = Switch(AcknowledgementId, CRect(40, 223, 252, 247), DialogText(165),
                                   DialogText(165), GameOptions.Acknowledgement);
    // In these two session modes the switch shows the current answer but can't be changed. Finish
    // still reads it and stores the value back.
    if (SessionMode == SessionClient || SessionMode == SessionHostAndPlay)
        acknowledgement->SetFlags(VoEnabled, FALSE);
    AddChild(acknowledgement);
    auto* tracks = new CGameListBox(TracksId, CRect(40, 80, w - 64, 170), Font1, white,
                                    TextRampLightGrey, ScrollBarId, DialogText(11));
    AddChild(tracks);
    AddChild(new CSlider(ScrollBarId, w - 64, 80, w - 40, 170));
    auto* play = new CTextButton(PlayId, CRect(40, 256, 140, 280), DialogText(12), Font1, 0,
                                 CommandSoundPlay, 0, DialogText(13));
    auto* stop = new CTextButton(StopId, CRect(150, 256, 252, 280), DialogText(14), Font1, 0,
                                 CommandSoundStop, 0, DialogText(15));
    AddChild(play);
    AddChild(stop);

    struct VolumeSlider {
        LONG labelId, id;
        LONG top;
        int labelLine, tooltipLine;
        int volume, span;
    };
    // The order is shared with sliderTops and sliders: 0 is music, 1 effects and 2 speech. The
    // disabling and the keyboard links below rely on these indices.
    const VolumeSlider volumes[] = {
        {MusicLabelId, MusicId, 175, 16, 19, s.SoundMusPos, s.MusicSpan},
        {EffectsLabelId, EffectsId, 224, 17, 20, s.SoundSfxPos, s.SfxSpan},
        {SpeechLabelId, SpeechId, 275, 18, 21, s.SoundSpeechPos, s.SpeechSpan},
    };
    const LONG sliderTops[] = {190, 240, 290};
    CSlider* sliders[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        const VolumeSlider& v = volumes[i];
        auto* label = new CLabel(v.labelId, CRect(258, v.top, w - 40, v.top + 15),
                                 DialogText(v.labelLine), Font1, white, TextCentre);
        AddChild(label);
        sliders[i] = new CSlider(v.id, 258, sliderTops[i], w - 40, sliderTops[i] + 24,
                                 DialogText(v.tooltipLine));
        // A negative span becomes an empty range, for which VolumeSliderPosition returns 0.
        const int span = std::max(v.span, 0);
        LoadSlider(sliders[i], VolumeSliderPosition(v.volume, span), span);
        sliders[i]->SetLinkedControl(label);
        AddChild(sliders[i]);
    }
    tracks->SetLinkedControl(trackLabel);

    // The tracks of the player's playlist.
    const int count = m_player ? m_player->GetTrackCount() : 0;
    // A track without a display name still gets an empty row. Skipping it would shift the later
    // rows, and PlayTrack would start the wrong track.
    for (int i = 0; i < count; ++i)
        tracks->AddString(TrackDisplayName(m_player->GetTrackName(i)).c_str());
    tracks->SetCurSel(count > 0 ? 0 : -1);

    // The music controls, without music or without tracks.
    auto disable = [&](int line) {
        // Effects and speech stay usable, as only the music slider is in this list. When both
        // conditions below hold, the second call replaces the first one's text, so the empty
        // playlist line is what remains.
        for (CVisualObject* c :
             {static_cast<CVisualObject*>(random), static_cast<CVisualObject*>(play),
              static_cast<CVisualObject*>(stop), static_cast<CVisualObject*>(sliders[0])}) {
            c->SetFlags(VoEnabled, FALSE);
            c->SetText(DialogText(line));
        }
    };
    if (!s.MusicAvailable)
        disable(kNoMusicLine);
    if (count == 0)
        disable(kEmptyPlaylistLine);

    // Keyboard neighbours.
    play->LinkUp(acknowledgement);
    stop->LinkUp(acknowledgement);
    ok->LinkUp(play);
    play->LinkDown(ok);
    acknowledgement->LinkDown(play);
    stop->LinkLeft(play);
    ok->LinkRight(sliders[2]);
    sliders[1]->LinkUp(sliders[0]);
    sliders[2]->LinkUp(sliders[1]);

    if (m_player)
        m_player->EnableNotify(1);
}

void CSoundDialog::Play() {
    // Set before the player is tested, so the choice is recorded even when there is nothing to
    // play on.
    m_settings->MusicEnabled = 1;
    if (!m_player)
        return;
    m_player->SetFading(0);
    // A track that is loaded already goes on; with nothing loaded the chosen one starts.
    if (m_player->GetState() != kNothingLoaded && m_selected == m_player->GetCurrentTrack()) {
        m_player->SetVolume(m_settings->SoundMusPos);
        m_player->Resume();
        return;
    }
    m_player->Stop();
    m_player->PlayTrack(m_selected);
    // A music volume moved during a fade was only stored, so it has to be given to the player
    // here.
    m_player->SetVolume(m_settings->SoundMusPos);
    m_player->Resume();
}

void CSoundDialog::StopMusic() {
    if (m_player) {
        // The first press on a playing track starts a fade; a second press during that fade stops
        // it at once. In other states the player is left alone and only the setting is cleared.
        const WORD state = m_player->GetState();
        if (state == kFading)
            m_player->Stop();
        else if (state == kPlaying)
            m_player->StartFade(StopFadeTime, StopFadeDepth);
    }
    m_settings->MusicEnabled = 0;
}

void CSoundDialog::Finish() {
    if (m_player)
        m_player->EnableNotify(0);
    // Stored before the base class gets CMD_OK, which is passed on last because it ends the
    // dialog.
    if (const auto* s = dynamic_cast<const CChoiceSwitch*>(FindChild(AcknowledgementId)))
        GameOptions.Acknowledgement = s->IsTicked(0) ? 1 : 0;
    CPanel::HandleMessage(CMD_OK, 0, 0);
}

LRESULT CSoundDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Past this test the settings pointer is known to be set, which Play and StopMusic depend on
    // since they don't check it themselves.
    if (!m_settings || !IsActive())
        return CDialogBase::HandleMessage(message, wParam, lParam);
    CSoundSettings& s = *m_settings;
    switch (message) {
    case TN_CHANGED: {
        const int value = static_cast<int>(lParam);
        switch (static_cast<LONG>(wParam)) {
        case RandomId:
            s.SoundRandom = value & 1;
            if (m_player)
                m_player->SetOrder(s.SoundRandom);
            break;
        case TracksId:
            // Choosing a row only remembers it; the music changes when Play is pressed.
            m_selected = value;
            break;
        case MusicId: {
            // Turns the slider's position back into a volume, the reverse of VolumeSliderPosition
            // at loading.
            const int v = AttenuateSquare(value, s.MusicSpan);
            s.SoundMusPos = v;
            // A fade runs on its own volume; the new one waits for the next track.
            if (m_player && m_player->GetState() != kFading && v != m_player->GetVolume())
                m_player->SetVolume(v);
            break;
        }
        case EffectsId:
            // The message carries no volume, so its receiver has to read SoundSfxPos. It is queued
            // rather than handled here, which lets the next statement store the new value first.
            if (CMainWindow* w = GetMainWindow())
                w->PostMessage(MessageEffectsVolume, 0, 0);
            s.SoundSfxPos = AttenuateSquare(value, s.SfxSpan);
            break;
        case SpeechId:
            s.SoundSpeechPos = AttenuateSquare(value, s.SpeechSpan);
            break;
        default:
            break;
        }
        return 1;
    }
    case TN_DRAGENDED:
        // The sample plays when the slider is let go, not at each step of the drag, and uses the
        // volume already stored. The music slider has no sample.
        if (static_cast<LONG>(wParam) == EffectsId)
            PlayTest(GetSfx(TestEffect), s.SoundSfxPos);
        else if (static_cast<LONG>(wParam) == SpeechId)
            PlayTest(MercenaryVoices[0].Get(CVoiceSet::Select2), s.SoundSpeechPos);
        return 1;
    // The player's position notices are consumed here without any change to the dialog.
    case MessageMusicPosition:
        return 1;
    case CommandSoundOk:
        Finish();
        return 1;
    case CMD_CANCEL:
        // Escape: the voice answers stay as they were; the notices end with the dialog.
        if (m_player)
            m_player->EnableNotify(0);
        return CDialogBase::HandleMessage(message, wParam, lParam);
    case CommandSoundPlay:
        Play();
        return 1;
    case CommandSoundStop:
        StopMusic();
        return 1;
    default:
        return CDialogBase::HandleMessage(message, wParam, lParam);
    }
}
