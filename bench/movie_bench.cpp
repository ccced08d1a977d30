// Movie frames: decoding a sample movie's frame and blitting it to a 16-bit screen (640x480
// as it is, and 320x240 doubled into the 640x360 box), against ffmpeg's libraries alone
// decoding the same frames of the same movie (its bytes read from the archive beforehand) in
// the same run: the difference is what the player adds (its script, the colour conversion,
// the blit, the sound buffer).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/gamedir.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/movie/smackplayer.h"
#include "platform/clock.h"
#include "platform/ddraw.h"

namespace {

// A headless 640x480 screen, the movie archive and a clock on which every frame is due.
struct Stage {
    Stage() {
        // Each reading is 1000 above the one before: 1000, 2000, 3000 and so on. The lambda holds
        // this Stage's address, so the source has to be removed before the object goes.
        platform::SetClockSource([this] { return now += 1000; });
        // The file system that was in place is kept, and the destructor puts it back, so one
        // benchmark's archive mount does not stay for the next.
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(BenchGameDir()));
        MountArchive("video4.res");
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo({});
        // A failed display start does not throw. Callers have to look at ready before they use the
        // stage.
        ready = InitDisplay() == TRUE;
    }
    ~Stage() {
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        ReplaceFileSystem(std::move(saved));
        platform::SetClockSource(nullptr);
    }
    DWORD now = 0;
    bool ready = false;
    std::unique_ptr<CFileSystem> saved;
};

void PlayFrames(benchmark::State& state, const char* movie, LONG boxHeight) {
    Stage stage;
    CSmackPlayer player;
    player.SetTargetSurface(PrimarySurface);
    // Used both for the first opening and to start the movie over. Each pass begins with the
    // player closed and the destination back at the top left corner.
    auto open = [&] {
        player.Close();
        player.destX = 0;
        player.destY = 0;
        return stage.ready && player.OpenWithScript(movie, 640, boxHeight) != FALSE;
    };
    if (!open()) {
        state.SkipWithError("the sample movie did not open");
        return;
    }
    for (auto _ : state) {
        // A false Step is taken as the end of the movie. Reopening happens with the timer stopped,
        // so that loading does not count as frame time.
        if (!player.Step(0)) {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
    }
    // Two bytes for each 16-bit pixel of the box, so 640 x 480 counts as 614,400 bytes a frame and
    // 640 x 360 as 460,800.
    state.SetBytesProcessed(state.iterations() * 640 * boxHeight * 2);
}

void BM_MovieFrame640x480(benchmark::State& state) {
    PlayFrames(state, "video4\\logos\\orvenn.smk", 480);
}

void BM_MovieFrame320x240Doubled(benchmark::State& state) {
    PlayFrames(state, "video4\\logos\\velkor.smk", 360);
}

// ffmpeg's demuxer and decoders over a movie's bytes in memory: the next picture, decoding the
// sound packets on the way as the player does.
class FfmpegFrames {
public:
    explicit FfmpegFrames(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
    ~FfmpegFrames() { Close(); }

    // Also serves as the rewind: whatever an earlier call left, even one that failed half way, is
    // released first and reading starts again at byte 0.
    bool Open() {
        Close();
        m_pos = 0;
        // The buffer has to come from av_malloc, because libavformat may free it and put another
        // in its place.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        // The context keeps this pointer for Read and Seek, so the object must stay where it is
        // while the movie is open.
        m_io = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Read, nullptr, &Seek);
        m_format = avformat_alloc_context();
        if (!m_io || !m_format)
            return false;
        m_format->pb = m_io;
        // Tells libavformat that the I/O context is the caller's, so closing the input leaves m_io
        // for Close to free.
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&m_format, "movie", av_find_input_format("nut"), nullptr) < 0) {
            // On failure avformat_open_input has already freed the context. Clearing the pointer
            // keeps Close from touching it again.
            m_format = nullptr;
            return false;
        }
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVCodecParameters* p = m_format->streams[i]->codecpar;
            // A reference to the slot for this kind of stream. The first video and the first sound
            // stream fill theirs, and later ones find the slot taken and are skipped.
            AVCodecContext*& codec = p->codec_type == AVMEDIA_TYPE_VIDEO   ? m_video
                                     : p->codec_type == AVMEDIA_TYPE_AUDIO ? m_sound
                                                                           : m_other;
            if (codec)
                continue;
            const AVCodec* decoder = avcodec_find_decoder(p->codec_id);
            codec = avcodec_alloc_context3(decoder);
            if (!codec || avcodec_parameters_to_context(codec, p) < 0 ||
                avcodec_open2(codec, decoder, nullptr) < 0)
                return false;
            (p->codec_type == AVMEDIA_TYPE_VIDEO ? m_videoIndex : m_soundIndex) = int(i);
        }
        avcodec_free_context(&m_other);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_ended = false;
        // Sound is not required: a movie with pictures alone still opens.
        return m_video && m_packet && m_frame;
    }

    // False at the end of the movie.
    bool NextPicture() {
        for (;;) {
            // The decoder is asked before it is fed, so pictures it already holds come out first
            // and a packet is read only when it has none ready.
            if (avcodec_receive_frame(m_video, m_frame) == 0)
                return true;
            if (m_ended)
                return false;
            if (av_read_frame(m_format, m_packet) < 0) {
                m_ended = true;
                // A null packet starts draining: the pictures the decoder still holds are handed
                // out by the following turns, and only then does m_ended give false.
                avcodec_send_packet(m_video, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_videoIndex) {
                avcodec_send_packet(m_video, m_packet);
            } else if (m_packet->stream_index == m_soundIndex && m_sound) {
                avcodec_send_packet(m_sound, m_packet);
                // Takes out everything the packet yields, so the decoding is paid for although the
                // samples are dropped. Sharing m_frame with the pictures does no harm, since the
                // loop returns only after receiving a new picture into it.
                while (avcodec_receive_frame(m_sound, m_frame) == 0)
                    benchmark::DoNotOptimize(m_frame->data[0]);
            }
            av_packet_unref(m_packet);
        }
    }

private:
    static constexpr int kIoBufferSize = 32768;

    // Hands out the movie in pieces. With 100,000 bytes and requests of 32,768, three full reads
    // are followed by one of 1,696, and the next returns AVERROR_EOF, since the end must be
    // reported by that code and not by 0.
    static int Read(void* opaque, uint8_t* to, int size) {
        auto* self = static_cast<FfmpegFrames*>(opaque);
        const size_t n = std::min(size_t(size), self->m_bytes.size() - self->m_pos);
        std::memcpy(to, self->m_bytes.data() + self->m_pos, n);
        self->m_pos += n;
        return n ? int(n) : AVERROR_EOF;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<FfmpegFrames*>(opaque);
        const auto size = int64_t(self->m_bytes.size());
        // A question about the length, which must not move the position.
        if (whence & AVSEEK_SIZE)
            return size;
        if ((whence & ~AVSEEK_FORCE) == SEEK_END)
            offset += size;
        else if ((whence & ~AVSEEK_FORCE) != SEEK_SET)
            return AVERROR(EINVAL);
        // An offset equal to the size is allowed, and the next Read then reports the end. From the
        // end of a 1000-byte movie, an offset of -100 leads to position 900.
        if (offset < 0 || offset > size)
            return AVERROR(EINVAL);
        self->m_pos = size_t(offset);
        return offset;
    }

    // Works on a half-opened or already closed object, as the free functions accept null pointers
    // and clear the ones they free. The demuxer is closed before m_io, which it reads through.
    void Close() {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_sound);
        avcodec_free_context(&m_other);
        if (m_format)
            avformat_close_input(&m_format);
        if (m_io) {
            // Freed through the context, not through the pointer Open allocated, because the
            // buffer may have been replaced since. avio_context_free does not free it.
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        m_videoIndex = m_soundIndex = -1;
    }

    std::vector<BYTE> m_bytes;
    size_t m_pos = 0;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_sound = nullptr;
    AVCodecContext* m_other = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_videoIndex = -1;
    int m_soundIndex = -1;
    bool m_ended = false;
};

void DecodeWithFfmpeg(benchmark::State& state, const char* movie) {
    std::vector<BYTE> bytes;
    {
        // The stage lives only in this block, so the display and the archive are gone before
        // ffmpeg is timed.
        Stage stage;
        CResFile file;
        CFileException error;
        if (stage.ready && file.Open(movie, CFile::modeRead, &error)) {
            bytes.resize(file.GetLength());
            // Cuts the vector to the count actually read, so that a short read leaves no zero
            // bytes at the end for the demuxer.
            bytes.resize(file.Read(bytes.data(), UINT(bytes.size())));
        }
    }
    av_log_set_level(AV_LOG_QUIET);
    FfmpegFrames frames(std::move(bytes));
    if (!frames.Open()) {
        state.SkipWithError("ffmpeg did not open the sample movie");
        return;
    }
    for (auto _ : state) {
        if (!frames.NextPicture()) {
            state.PauseTiming();
            frames.Open();
            state.ResumeTiming();
        }
    }
}

void BM_FfmpegDecode640x480(benchmark::State& state) {
    DecodeWithFfmpeg(state, "video4\\logos\\orvenn.smk");
}

void BM_FfmpegDecode320x240(benchmark::State& state) {
    DecodeWithFfmpeg(state, "video4\\logos\\velkor.smk");
}

} // namespace

// Each player benchmark is registered just before its ffmpeg reference on the same movie, so the
// two results stand next to each other.
BENCHMARK(BM_MovieFrame640x480);
BENCHMARK(BM_FfmpegDecode640x480);
BENCHMARK(BM_MovieFrame320x240Doubled);
BENCHMARK(BM_FfmpegDecode320x240);
BENCHMARK_MAIN();
