// The sound settings dialog: the music, effects and speech volumes, a music track chosen from
// the player's playlist and played or stopped, the random play order and the units' voice
// answers. Every change but the voice answers acts at once on the music player and the sound
// settings; the voice answers are stored by OK only. Escape ends it without them.
#pragma once

#include <string>

#include "shell/panel.h"

class CMusicPlayer;
struct CSoundSettings;

// The dialog's own commands: OK, play and stop (posted by its buttons, handed back to it).
inline constexpr UINT CommandSoundOk = 1141;
inline constexpr UINT CommandSoundPlay = 1142;
inline constexpr UINT CommandSoundStop = 1143;
// The effects volume changed (to the main window, which hands it to the battle view).
inline constexpr UINT MessageEffectsVolume = 1156;

// The track list's row of a playlist name: the display name of the part after the last path
// separator (either slash), lower-cased, in the tune map; "" when the map has no such name.
std::string TrackDisplayName(const std::string& playlistName);
// A volume slider's position for a stored volume: the volume held to -span..0 first.
int VolumeSliderPosition(int volume, int span);

class CSoundDialog : public CDialogBase {
public:
    enum ChildId {
        TitleId = 555,
        TrackLabelId = 557,
        OkId = 1,
        RandomId = 2,
        TracksId = 3,
        PlayId = 4,
        StopId = 5,
        MusicId = 6,
        EffectsId = 7,
        SpeechId = 8,
        ScrollBarId = 10,
        MusicLabelId = 26,
        EffectsLabelId = 27,
        SpeechLabelId = 28,
        AcknowledgementId = 40,
    };
    // The effect played when the effects slider is let go, and its priority.
    static constexpr int TestEffect = 100;
    static constexpr int TestPriority = 220;
    // The longest fade of Stop (ms), and its depth.
    static constexpr DWORD StopFadeTime = 2000;
    static constexpr int StopFadeDepth = 8000;

    CSoundDialog(LONG id, LONG left, LONG top, LONG right, LONG bottom, CSoundSettings* settings);

    // The controls, loaded from the settings; the track list filled from the music player; the
    // player's position notices on. Built once.
    void CreateChildren() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int SelectedTrack() const { return m_selected; }
    CMusicPlayer* Player() const { return m_player; }

private:
    void Play();
    void StopMusic();
    void Finish();

    CMusicPlayer* m_player = nullptr;
    int m_selected = 0;
    CSoundSettings* m_settings = nullptr;
    bool m_built = false;
};
