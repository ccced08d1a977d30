// sndgen: synthesises one wave file of the sample data set.
//   sndgen <out.wav> <voice> <rate> <bits> <channels> <milliseconds> <seed> [list]
// Voices: click, button, chime, fanfare, gong, hit, swing, spell, water, fire, rustle, birds,
// speech-m, speech-f, music, tone. The same arguments always give the same file. "list" puts a
// LIST chunk between the format and the data chunk.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A linear congruential generator modulo 2^32, relying on unsigned wraparound. One instance feeds
// the whole sound, so adding, dropping or reordering a draw changes everything drawn after it, and
// with it the output for a given seed.
class Random {
public:
    // The multiplier is odd, so different seeds give different states, and neighbouring seeds
    // start far apart.
    explicit Random(unsigned seed) : m_state(seed * 2654435761u + 12345u) {}
    unsigned Next() {
        m_state = m_state * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat with short periods in such a generator, and leaves a
        // 24-bit number.
        return m_state >> 8;
    }
    // The divisor is 2^24, so the largest result is 16777215/16777216 and 1.0 itself is never
    // reached.
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); } // 0..1
    double Signed() { return Unit() * 2.0 - 1.0; }                    // -1..1
    // Gives 0 to n - 1. n must be positive, since 0 would divide by zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<unsigned>(n)); }

private:
    unsigned m_state;
};

// Both channels have the same length, so size can ask either. Samples are sums without a limit and
// may pass 1.0 until main scales them.
struct Stereo {
    std::vector<double> left;
    std::vector<double> right;
    explicit Stereo(size_t n) : left(n, 0.0), right(n, 0.0) {}
    size_t size() const { return left.size(); }
    // The side panned towards keeps full level and only the other drops: pan 0.5 gives left 0.5 v
    // and right 1.0 v. Outside -1..1 one side would change sign. i isn't checked, so callers keep
    // it below size.
    void Add(size_t i, double v, double pan = 0.0) { // pan -1 left .. 1 right
        left[i] += v * std::min(1.0, 1.0 - pan);
        right[i] += v * std::min(1.0, 1.0 + pan);
    }
};

// A two-pole resonator: a band around f of width bw.
class Resonator {
public:
    // The pole radius r falls as bw grows, so wide bands ring for a shorter time: 90 Hz at a rate
    // of 22050 gives r of about 0.987 and a gain of about 0.013. The past outputs are kept, so a
    // band can be moved while it is sounding.
    void Set(double f, double bw, double rate) {
        const double r = std::exp(-kPi * bw / rate);
        m_b1 = 2.0 * r * std::cos(2.0 * kPi * f / rate);
        m_b2 = -r * r;
        m_gain = 1.0 - r;
    }
    double Step(double x) {
        const double y = m_gain * x + m_b1 * m_y1 + m_b2 * m_y2;
        // m_y1 must move to m_y2 before it is overwritten, or both would hold the new output.
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_b1 = 0, m_b2 = 0, m_gain = 0, m_y1 = 0, m_y2 = 0;
};

// 69 is the A at 440 Hz and 12 steps make an octave, so 81 gives 880 and 57 gives 220.
double NoteHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// A plucked or bowed note added into out from sample start.
void AddNote(Stereo& out, size_t start, double seconds, double hz, double amp, double pan,
             double rate, double brightness) {
    const size_t n = static_cast<size_t>(seconds * rate);
    const double attack = 0.01 * rate;
    // The release is capped at 30% of the note: at a rate of 22050 a 0.2 s note has 4410 samples,
    // so it fades over 1323 rather than 1764.
    const double release = std::min(0.08 * rate, n * 0.3);
    // A note that runs past the end of out is cut off there, so callers needn't fit their notes to
    // the length.
    for (size_t i = 0; i < n && start + i < out.size(); ++i) {
        const double t = i / rate;
        double env = std::exp(-2.5 * t);
        if (i < attack)
            env *= i / attack;
        if (i > n - release)
            env *= (n - i) / release;
        const double ph = 2.0 * kPi * hz * t;
        // Brightness sets the share of the second and third harmonic: 0.8 gives them 0.4 and 0.2
        // of the fundamental's level.
        const double v = std::sin(ph) + brightness * 0.5 * std::sin(2 * ph) +
                         brightness * 0.25 * std::sin(3 * ph);
        out.Add(start + i, amp * env * v, pan);
    }
}

// Lays pad, bass and melody beat by beat until out is full. The key, tempo and one of the chords
// are drawn once at the start, the melody as it goes.
void Music(Stereo& out, double rate, Random& rnd) {
    static const int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = rnd.Below(2) ? kMajor : kMinor;
    const double root = 45 + rnd.Below(12);
    const double beat = 60.0 / (84 + rnd.Below(60));
    // With the 4000 samples per second that main demands and at most 143 beats a minute this is at
    // least 1678, so pos moves on and the loop ends.
    const size_t beatSamples = static_cast<size_t>(beat * rate);
    // Scale degrees counted from 0, one per bar: the tonic, the fourth or fifth, the sixth, then
    // the fifth. The sequence repeats after 16 beats.
    const int progression[4] = {0, 3 + rnd.Below(2), 5, 4};
    int degree = 7;
    size_t pos = 0;
    for (int b = 0; pos < out.size(); ++b) {
        const int chord = progression[(b / 4) % 4];
        if (b % 4 == 0) {
            // Pad: the chord's triad, held for a bar, to the right.
            for (int k = 0; k < 3; ++k) {
                // Every second scale degree makes a triad. Degrees from 7 up wrap into the next
                // octave: chord 5 gives 5, 7 and 9, and 9 becomes scale[2] plus 12.
                const int d = chord + 2 * k;
                const double m = root + 12 + scale[d % 7] + 12 * (d / 7);
                AddNote(out, pos, beat * 4, NoteHz(m), 0.08, 0.5, rate, 0.2);
            }
        }
        // Bass on every beat, centred.
        const double bass = root - 12 + scale[chord % 7];
        AddNote(out, pos, beat * 0.9, NoteHz(bass), 0.25, 0.0, rate, 0.6);
        // Melody: a walk over the scale, to the left, sometimes two notes a beat.
        const int parts = rnd.Below(3) == 0 ? 2 : 1;
        for (int p = 0; p < parts; ++p) {
            // Moves by -2 to 2 degrees. The clamp keeps the melody within two octaves and the
            // index into scale from going negative.
            degree = std::clamp(degree + rnd.Below(5) - 2, 2, 13);
            const double m = root + 12 + scale[degree % 7] + 12 * (degree / 7);
            AddNote(out, pos + p * beatSamples / parts, beat / parts, NoteHz(m), 0.2, -0.4, rate,
                    0.8);
        }
        pos += beatSamples;
    }
}

// A sawtooth with a little noise stands for the voice and passes through two resonators in
// parallel, set to a randomly chosen vowel for each syllable.
void Speech(Stereo& out, double rate, Random& rnd, double pitch) {
    // Vowel formants (first, second) in hertz.
    static const double kVowels[][2] = {{730, 1090}, {530, 1840}, {270, 2290},
                                        {570, 840},  {300, 870},  {640, 1190}};
    const size_t n = out.size();
    const int syllables = 2 + rnd.Below(3);
    // The division rounds down, so a few samples at the end may stay silent: 1000 samples in 3
    // syllables use 999.
    const size_t per = n / syllables;
    // The resonators and the phase live outside the syllable loop, so neither the ringing nor the
    // waveform starts afresh at a border.
    Resonator f1, f2;
    double phase = 0.0;
    for (int s = 0; s < syllables; ++s) {
        const auto& v = kVowels[rnd.Below(6)];
        f1.Set(v[0], 90, rate);
        f2.Set(v[1], 120, rate);
        const double p0 = pitch * (1.0 + 0.15 * rnd.Signed());
        const double p1 = pitch * (1.0 + 0.15 * rnd.Signed());
        for (size_t i = 0; i < per && s * per + i < n; ++i) {
            const double t = double(i) / per;
            const double hz = p0 + (p1 - p0) * t;
            // The pitch glides from p0 to p1, so the phase is summed sample by sample; multiplying
            // the current pitch by the time would give wrong frequencies. Taking off the whole
            // part keeps it in 0..1 for the sawtooth.
            phase += hz / rate;
            phase -= std::floor(phase);
            const double source = 2.0 * phase - 1.0 + 0.05 * rnd.Signed();
            double env = std::sin(kPi * t);
            // Squaring makes the envelope flat as well as zero at both ends, so syllables join
            // softly.
            env *= env;
            const double y = f1.Step(source) * 3.0 + f2.Step(source) * 2.0;
            out.Add(s * per + i, env * y * 0.5);
        }
    }
}

// Picks the synthesis by name and adds into out, which starts silent. lp is the memory of a
// one-pole low-pass filter for noise, used by several voices; the smaller the factor in its
// update, the duller the noise.
void Effect(const std::string& voice, Stereo& out, double rate, Random& rnd) {
    const size_t n = out.size();
    const double seconds = n / rate;
    double lp = 0.0;
    if (voice == "click" || voice == "button") {
        const double hz = voice == "click" ? 2800 : 1200 + 200 * rnd.Below(4);
        for (size_t i = 0; i < n; ++i) {
            const double t = i / rate;
            const double env = std::exp(-t * (voice == "click" ? 90.0 : 30.0));
            out.Add(i, env * (0.6 * std::sin(2 * kPi * hz * t) + 0.3 * rnd.Signed()));
        }
    } else if (voice == "chime" || voice == "tone") {
        // The tone draws no random number, so it is the same for any seed. A chime takes one of
        // the 12 notes from 72 up.
        const double hz = voice == "tone" ? 1000.0 : NoteHz(72 + rnd.Below(12));
        for (size_t i = 0; i < n; ++i) {
            const double t = i / rate;
            // The tone stays level until its last 20 ms, where the factor 50 brings it down to 0;
            // the chime dies away from the start.
            const double env =
                voice == "tone" ? std::min(1.0, (seconds - t) * 50) : std::exp(-4 * t);
            const double ph = 2 * kPi * hz * t;
            out.Add(i, env * (0.5 * std::sin(ph) +
                              (voice == "tone" ? 0.0 : 0.2 * std::sin(2.76 * ph))));
        }
    } else if (voice == "fanfare") {
        const double root = 60 + rnd.Below(5);
        const int steps[] = {0, 4, 7, 12};
        const double each = seconds / 4;
        for (int k = 0; k < 4; ++k)
            AddNote(out, static_cast<size_t>(k * each * rate), k == 3 ? each * 1.0 : each,
                    NoteHz(root + steps[k]), 0.35, 0.0, rate, 0.9);
    } else if (voice == "gong") {
        const double hz = 70 + rnd.Below(30);
        const double partials[] = {1.0, 2.32, 4.25, 6.63};
        for (size_t i = 0; i < n; ++i) {
            const double t = i / rate;
            double v = 0;
            // Higher partials are weaker and fade faster: the fourth starts at a quarter of the
            // level and decays at 4.5 per second against 1.5 for the first.
            for (int k = 0; k < 4; ++k)
                v += std::sin(2 * kPi * hz * partials[k] * t) * std::exp(-t * (1.5 + k)) / (k + 1);
            out.Add(i, 0.5 * v * std::min(1.0, t * 200));
        }
    } else if (voice == "hit") {
        const double hz = 60 + rnd.Below(60);
        double ph = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = i / rate;
            // The pitch starts at three times hz and drops quickly: with hz at 80 it falls from
            // 240 to about 88 after 0.1 s. The phase is summed because the frequency changes.
            ph += 2 * kPi * hz * (1.0 + 2.0 * std::exp(-t * 30)) / rate;
            lp += 0.2 * (rnd.Signed() - lp);
            out.Add(i, std::exp(-t * 12) * (0.7 * std::sin(ph) + 0.6 * lp));
        }
    } else if (voice == "swing") {
        for (size_t i = 0; i < n; ++i) {
            // Runs from 0 to 1 over the sound. It opens the filter from 0.05 to 0.45, shapes the
            // loudness and moves the swing from left to right.
            const double t = i / seconds / rate;
            const double a = 0.05 + 0.4 * t;
            lp += a * (rnd.Signed() - lp);
            out.Add(i, std::sin(kPi * t) * lp * 1.5, 2 * t - 1);
        }
    } else if (voice == "spell") {
        const double from = 200 + rnd.Below(800);
        // The pitch slides either up to three times its start or down to 0.4 of it.
        const double to = from * (rnd.Below(2) ? 3.0 : 0.4);
        const double vibrato = 4 + rnd.Below(8);
        double ph = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = i / rate;
            const double u = t / seconds;
            const double hz =
                (from + (to - from) * u) * (1 + 0.03 * std::sin(2 * kPi * vibrato * t));
            ph += 2 * kPi * hz / rate;
            lp += 0.1 * (rnd.Signed() - lp);
            const double env = std::sin(kPi * u);
            out.Add(i, env * (0.4 * std::sin(ph) + 0.2 * std::sin(2.01 * ph) + 0.3 * lp),
                    0.6 * std::sin(2 * kPi * u));
        }
    } else if (voice == "water") {
        // Steady enough to loop: low noise with short rising bubbles.
        double bubble = 0, bubbleHz = 0, bubbleAge = 1;
        for (size_t i = 0; i < n; ++i) {
            lp += 0.05 * (rnd.Signed() - lp);
            // One chance in 4000 per sample, so at a rate of 22050 a bubble starts about 5 or 6
            // times a second.
            if (rnd.Below(4000) == 0) {
                bubbleHz = 300 + rnd.Below(600);
                bubbleAge = 0;
            }
            bubbleAge += 1 / rate;
            // Pitch climbs as the bubble ages while its level falls: after 25 ms it is 1.2 times
            // as high and down to about 37%.
            bubble += 2 * kPi * bubbleHz * (1 + bubbleAge * 8) / rate;
            out.Add(i, 0.8 * lp + 0.25 * std::sin(bubble) * std::exp(-bubbleAge * 40));
        }
    } else if (voice == "fire") {
        double crackle = 0;
        for (size_t i = 0; i < n; ++i) {
            lp += 0.02 * (rnd.Signed() - lp);
            if (rnd.Below(900) == 0)
                crackle = 0.8 * rnd.Signed();
            // Shrinks the crackle by 7% per sample, leaving about a tenth after 32 samples.
            crackle *= 0.93;
            out.Add(i, 1.2 * lp + crackle, 0.3 * lp);
        }
    } else if (voice == "rustle") {
        for (size_t i = 0; i < n; ++i) {
            const double t = i / rate;
            const double x = rnd.Signed();
            // Noise minus its low-passed part leaves the high frequencies, which make the rustle.
            const double hp = x - lp;
            lp += 0.3 * (x - lp);
            // The shift by a quarter turn starts the gust at 0, with its peak in the middle and 0
            // again at the end.
            const double gust = 0.5 + 0.5 * std::sin(2 * kPi * t / seconds - kPi / 2);
            out.Add(i, 0.5 * hp * gust, 0.3 * std::sin(2 * kPi * t));
        }
    } else if (voice == "birds") {
        size_t i = 0;
        while (i < n) {
            const size_t len = static_cast<size_t>((0.05 + 0.08 * rnd.Unit()) * rate);
            const double hz = 2500 + rnd.Below(2500);
            const double pan = rnd.Signed() * 0.7;
            double ph = 0;
            for (size_t k = 0; k < len && i + k < n; ++k) {
                const double u = double(k) / len;
                ph += 2 * kPi * hz * (1 + 0.3 * std::sin(kPi * u)) / rate;
                out.Add(i + k, 0.3 * std::sin(kPi * u) * std::sin(ph), pan);
            }
            // Skips the chirp and a pause of 20 to 320 ms. The pause is at least 80 samples at the
            // lowest rate, so the loop moves on.
            i += len + static_cast<size_t>((0.02 + 0.3 * rnd.Unit()) * rate);
        }
    } else if (voice == "speech-m" || voice == "speech-f") {
        Speech(out, rate, rnd, (voice == "speech-m" ? 105.0 : 205.0) * (1 + 0.1 * rnd.Signed()));
    } else {
        // Ends the program before main has opened the output, so an unknown voice leaves no file
        // behind.
        std::fprintf(stderr, "sndgen: unknown voice %s\n", voice.c_str());
        std::exit(2);
    }
}

// Low byte first, as WAVE files need: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void Put16(std::vector<unsigned char>& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& b, unsigned v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Copies exactly four characters without a terminator, so shorter names need a space, as in "fmt
// ".
void PutId(std::vector<unsigned char>& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8 && argc != 9) {
        std::fprintf(stderr, "usage: sndgen <out.wav> <voice> <rate> <bits> <channels> "
                             "<milliseconds> <seed> [list]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string voice = argv[2];
    const unsigned rate = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned bits = static_cast<unsigned>(std::atoi(argv[4]));
    const unsigned channels = static_cast<unsigned>(std::atoi(argv[5]));
    const unsigned ms = static_cast<unsigned>(std::atoi(argv[6]));
    const unsigned seed = static_cast<unsigned>(std::atoi(argv[7]));
    const bool list = argc == 9 && std::string(argv[8]) == "list";
    // atoi gives 0 for text that isn't a number and a negative value turns huge as unsigned, so
    // both are refused here. The seed isn't checked and may be 0. The limits also ensure at least
    // 4 samples.
    if (rate < 4000 || rate > 48000 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 ||
        ms == 0 || ms > 60000) {
        std::fprintf(stderr, "sndgen: bad format for %s\n", out.c_str());
        return 2;
    }

    Random rnd(seed);
    Stereo sound(static_cast<size_t>(double(rate) * ms / 1000.0));
    if (voice == "music")
        Music(sound, rate, rnd);
    else
        Effect(voice, sound, rate, rnd);

    // Normalise to a comfortable peak, with short fades so that starts and ends do not click.
    double peak = 1e-9;
    // One peak for both channels keeps their balance. It starts just above 0 so that a silent
    // sound doesn't divide by zero.
    for (size_t i = 0; i < sound.size(); ++i)
        peak = std::max({peak, std::abs(sound.left[i]), std::abs(sound.right[i])});
    const double gain = 0.7 / peak;
    // 5 ms, but at most a quarter of the sound so the two fades can't overlap: 110 samples at a
    // rate of 22050.
    const size_t fade = std::min<size_t>(sound.size() / 4, rate / 200);
    std::vector<unsigned char> data;
    for (size_t i = 0; i < sound.size(); ++i) {
        double g = gain;
        // These two voices are left unfaded, since a fade would be heard as a dip at each repeat
        // when they loop.
        if (voice != "water" && voice != "fire") {
            if (i < fade)
                g *= double(i) / fade;
            if (sound.size() - i <= fade)
                g *= double(sound.size() - 1 - i) / fade;
        }
        const double l = sound.left[i] * g;
        const double r = sound.right[i] * g;
        const double frame[2] = {channels == 1 ? (l + r) / 2 : l, r};
        for (unsigned c = 0; c < channels; ++c) {
            const double v = std::clamp(frame[c], -1.0, 1.0);
            // 8-bit samples are unsigned around 128, so -1..1 becomes 1..255. 16-bit ones are
            // signed; the mask keeps the two's complement, so -0.5 becomes 0xC000.
            if (bits == 8)
                data.push_back(static_cast<unsigned char>(std::lround(v * 127.0) + 128));
            else
                Put16(data, static_cast<unsigned>(std::lround(v * 32767.0)) & 0xFFFF);
        }
    }

    // Bytes for one sample of each channel: 4 for 16-bit stereo. The byte rate below builds on it.
    const unsigned block = channels * bits / 8;
    std::vector<unsigned char> listChunk;
    if (list) {
        // LIST INFO with the software name.
        PutId(listChunk, "LIST");
        // The size counts what follows it: 4 for INFO, 8 for the ISFT header and 12 for the text
        // with its terminating zero.
        Put32(listChunk, 24);
        PutId(listChunk, "INFO");
        PutId(listChunk, "ISFT");
        Put32(listChunk, 12);
        const char name[12] = "Tarvel sndg";
        listChunk.insert(listChunk.end(), name, name + 12);
    }
    std::vector<unsigned char> file;
    PutId(file, "RIFF");
    // 36 is 4 for WAVE, 24 for the format chunk with its header and 8 for the data header. The
    // RIFF id and this size field aren't counted.
    Put32(file, static_cast<unsigned>(36 + listChunk.size() + data.size()));
    PutId(file, "WAVE");
    PutId(file, "fmt ");
    Put32(file, 16);
    // Format 1 is plain PCM.
    Put16(file, 1);
    Put16(file, channels);
    Put32(file, rate);
    Put32(file, rate * block);
    Put16(file, block);
    Put16(file, bits);
    file.insert(file.end(), listChunk.begin(), listChunk.end());
    PutId(file, "data");
    Put32(file, static_cast<unsigned>(data.size()));
    file.insert(file.end(), data.begin(), data.end());

    std::error_code ec;
    // An error here is ignored on purpose of the call with ec, as with a bare file name that has
    // no parent; a folder that is really missing shows up when the file can't be opened.
    std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!f) {
        std::fprintf(stderr, "sndgen: can't write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
