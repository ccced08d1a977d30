// moviegen: draws one short movie of the sample data set and writes it as the game reads
// movies: a NUT file with PNG frames of 8-bit palettised pixels and 16-bit PCM sound.
//   moviegen <out> <width> <height> <frames> <fps> <sound rate, 0 for none>
//            <frame of the palette change, 0 for none> <seed>
// Pixel (x, y) of frame f has colour index (x / 2 + y / 2 + 3 f) mod 256, with a bright
// square (index 255) moving across; palette entry i is (i, i / 2, 255 - i) before the change
// and (255 - i, i, i / 2) from it on, its three channels rotated by seed mod 3. The sound is
// a tone of 220 (1 + seed mod 4) Hz that swells and fades. The same arguments always give the
// same file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Options {
    std::string out;
    int width = 0;
    int height = 0;
    int frames = 0;
    int fps = 0;
    int soundRate = 0;
    int paletteChange = 0;
    int seed = 0;
};

// Leaves through std::exit, which doesn't unwind the stack: a Writer in progress is not destroyed,
// and callers need no error path after a failed check.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "moviegen: %s\n", what.c_str());
    std::exit(1);
}

// The libav calls report errors as negative numbers; zero and positive results both pass.
void Check(int result, const char* what) {
    if (result < 0)
        Fail(what);
}

void FillPalette(uint32_t* palette, bool changed, int seed) {
    for (int i = 0; i < 256; ++i) {
        int c[3] = {i, i / 2, 255 - i};
        if (changed) {
            c[0] = 255 - i;
            c[1] = i;
            c[2] = i / 2;
        }
        // Rotates the three channels by the seed. With seed 1 before the change, entry 10 starts
        // as (10, 5, 245) and becomes (5, 245, 10), stored as 0xFF05F50A with full alpha on top.
        const int r = seed % 3;
        const int rgb[3] = {c[r], c[(r + 1) % 3], c[(r + 2) % 3]};
        palette[i] =
            0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
    }
}

void DrawFrame(AVFrame* frame, const Options& o, int f) {
    // The square is an eighth of the height but at least 4 pixels: 30 for a height of 240.
    const int side = std::max(4, o.height / 8);
    // Moves 7 pixels a frame and starts again at the left. At width 320 and side 30 the span is
    // 290, so frame 50 puts it at 350 mod 290 = 60. The lower bound of 1 avoids a modulo by zero
    // when the picture is no wider than the square.
    const int boxX = (f * 7) % std::max(1, o.width - side);
    const int boxY = o.height / 2 - side / 2;
    for (int y = 0; y < o.height; ++y) {
        // Rows are found by linesize, which may be larger than the width because of alignment.
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < o.width; ++x) {
            const bool box = x >= boxX && x < boxX + side && y >= boxY && y < boxY + side;
            row[x] = box ? 255 : static_cast<uint8_t>((x / 2 + y / 2 + 3 * f) & 255);
        }
    }
    // In the PAL8 format the second data plane holds the 256 palette entries, 32 bits each, so
    // every frame carries its own palette.
    FillPalette(reinterpret_cast<uint32_t*>(frame->data[1]),
                o.paletteChange > 0 && f >= o.paletteChange, o.seed);
}

// Holds the muxer, the encoders and the one packet they share. The constructor opens everything
// and writes the header; Run then encodes all frames and completes the file. Run works once per
// object, since it drains the encoders and closes the output.
class Writer {
public:
    explicit Writer(const Options& o) : m_o(o) {
        Check(avformat_alloc_output_context2(&m_format, nullptr, "nut", o.out.c_str()),
              "no NUT muxer");
        // Stable output: no encoder names or times in the file.
        m_format->flags |= AVFMT_FLAG_BITEXACT;
        // All streams must exist before the header is written, because the header describes them.
        OpenVideo();
        if (o.soundRate > 0)
            OpenSound();
        Check(avio_open(&m_format->pb, o.out.c_str(), AVIO_FLAG_WRITE), "can't write the file");
        Check(avformat_write_header(m_format, nullptr), "can't write the header");
        m_packet = av_packet_alloc();
    }

    // Without sound m_audio is still null, which the free call accepts. The streams belong to the
    // format context and go with it; the output itself is closed at the end of Run.
    ~Writer() {
        av_packet_free(&m_packet);
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        avformat_free_context(m_format);
    }

    void Run() {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_PAL8;
        frame->width = m_o.width;
        frame->height = m_o.height;
        Check(av_frame_get_buffer(frame, 0), "out of memory");
        // Whole samples for each picture: 22050 Hz at 25 frames a second gives 882, and 50 frames
        // give a total of 44100.
        const int samplesPerFrame = m_o.soundRate / m_o.fps;
        const long total = long(samplesPerFrame) * m_o.frames;
        for (int f = 0; f < m_o.frames; ++f) {
            if (m_audio)
                WriteSound(f * samplesPerFrame, samplesPerFrame, total);
            // The encoder may still hold a reference to the last picture's buffer; this gives the
            // frame a buffer of its own before it is drawn over.
            Check(av_frame_make_writable(frame), "out of memory");
            DrawFrame(frame, m_o, f);
            // The video time base is one frame, so the frame number is the timestamp.
            frame->pts = f;
            Encode(m_video, m_videoStream, frame);
        }
        // A null frame tells the encoder that no more input comes and makes it hand out what it
        // still holds. Both encoders must be drained before the trailer is written.
        Encode(m_video, m_videoStream, nullptr);
        if (m_audio)
            Encode(m_audio, m_audioStream, nullptr);
        av_frame_free(&frame);
        Check(av_write_trailer(m_format), "can't finish the file");
        avio_closep(&m_format->pb);
    }

private:
    void OpenVideo() {
        const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
        if (!png)
            Fail("no PNG encoder");
        m_video = avcodec_alloc_context3(png);
        m_video->width = m_o.width;
        m_video->height = m_o.height;
        m_video->pix_fmt = AV_PIX_FMT_PAL8;
        m_video->time_base = AVRational{1, m_o.fps};
        m_video->framerate = AVRational{m_o.fps, 1};
        m_video->flags |= AV_CODEC_FLAG_BITEXACT;
        Check(avcodec_open2(m_video, png, nullptr), "the PNG encoder refused");
        m_videoStream = avformat_new_stream(m_format, nullptr);
        // Copied after the encoder is opened, as opening can still fill in parameters the muxer
        // needs.
        Check(avcodec_parameters_from_context(m_videoStream->codecpar, m_video), "no stream");
        // Only a wish: the muxer may choose another time base when it writes the header, which is
        // why Encode rescales.
        m_videoStream->time_base = m_video->time_base;
        m_videoStream->avg_frame_rate = m_video->framerate;
    }

    void OpenSound() {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!pcm)
            Fail("no PCM encoder");
        m_audio = avcodec_alloc_context3(pcm);
        m_audio->sample_fmt = AV_SAMPLE_FMT_S16;
        m_audio->sample_rate = m_o.soundRate;
        av_channel_layout_default(&m_audio->ch_layout, 1);
        // One tick is one sample, so WriteSound can use the index of its first sample as the
        // timestamp.
        m_audio->time_base = AVRational{1, m_o.soundRate};
        Check(avcodec_open2(m_audio, pcm, nullptr), "the PCM encoder refused");
        m_audioStream = avformat_new_stream(m_format, nullptr);
        Check(avcodec_parameters_from_context(m_audioStream->codecpar, m_audio), "no stream");
        m_audioStream->time_base = m_audio->time_base;
    }

    // Makes one block of the tone, from sample "first" on. Time and envelope are computed from the
    // position in the whole movie, not in the block, so the wave runs on smoothly from block to
    // block.
    void WriteSound(long first, int count, long total) {
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = count;
        frame->sample_rate = m_o.soundRate;
        av_channel_layout_default(&frame->ch_layout, 1);
        Check(av_frame_get_buffer(frame, 0), "out of memory");
        auto* out = reinterpret_cast<int16_t*>(frame->data[0]);
        // Seed 5 gives 220 * (1 + 1) = 440 Hz.
        const double hz = 220.0 * (1 + m_o.seed % 4);
        for (int i = 0; i < count; ++i) {
            const double t = double(first + i) / m_o.soundRate;
            // Half a sine wave over the whole movie: 0 at the first sample, 1 at the middle, back
            // towards 0 at the end. The peak of 9000 fits well into 16 bits.
            const double envelope = std::sin(kPi * double(first + i) / double(total));
            out[i] = static_cast<int16_t>(9000 * envelope * std::sin(2 * kPi * hz * t));
        }
        frame->pts = first;
        Encode(m_audio, m_audioStream, frame);
        av_frame_free(&frame);
    }

    // Sends one frame, or null to drain, and writes each packet that is ready. One frame may yield
    // no packet or several, so the loop runs until the encoder has nothing more to give.
    void Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        Check(avcodec_send_frame(codec, frame), "the encoder refused a frame");
        while (avcodec_receive_packet(codec, m_packet) == 0) {
            // From encoder ticks to stream ticks: frame 3 at 1/25 s becomes 120 if the stream
            // counts in 1/1000 s.
            av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round. It also orders the sound and picture packets by time.
            Check(av_interleaved_write_frame(m_format, m_packet), "can't write a packet");
        }
    }

    Options m_o;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVPacket* m_packet = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr, "usage: moviegen <out> <width> <height> <frames> <fps> "
                             "<sound rate> <palette change frame> <seed>\n");
        return 2;
    }
    Options o;
    o.out = argv[1];
    // Text that isn't a number reads as 0, which the range test below refuses for the sizes, the
    // frame count and the rate; as a sound rate it means no sound.
    o.width = std::atoi(argv[2]);
    o.height = std::atoi(argv[3]);
    o.frames = std::atoi(argv[4]);
    o.fps = std::atoi(argv[5]);
    o.soundRate = std::atoi(argv[6]);
    o.paletteChange = std::atoi(argv[7]);
    o.seed = std::atoi(argv[8]);
    if (o.width < 1 || o.height < 1 || o.width > 2048 || o.height > 2048 || o.frames < 1 ||
        o.fps < 1 || o.fps > 120 || o.soundRate < 0 || o.soundRate > 100000)
        Fail("an argument is out of range");
    const std::filesystem::path parent = std::filesystem::path(o.out).parent_path();
    // A bare file name has no parent, and there is then no folder to make.
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    av_log_set_level(AV_LOG_ERROR);
    Writer(o).Run();
    return 0;
}
