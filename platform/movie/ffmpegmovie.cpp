/*
 * Plays NUT movies through FFmpeg, giving 8-bit palettised frames and 16-bit PCM sound from a
 * caller's source. Opening reads the file twice: one pass checks the streams and counts frames,
 * then a fresh demuxer starts again for decoding. After that DecodeFrame drives everything: it
 * asks the video decoder for a frame and feeds packets until one comes, and the sound packets met
 * on the way are decoded into a buffer that TakeSound empties. The first decoding error is kept
 * and ends the movie.
 */
#include "platform/movie/ffmpegmovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr int kIoBufferSize = 32768;
// Sound waiting for the caller beyond this is dropped (a caller that never takes it).
constexpr size_t kMaxPendingSound = 16u << 20;

// FFmpeg wants an explicit end code rather than 0 bytes. A source that fails by returning 0
// therefore looks like the end of the file.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* source = static_cast<CMovieSource*>(opaque);
    const size_t n = source->Read(buffer, static_cast<size_t>(size));
    return n ? static_cast<int>(n) : AVERROR_EOF;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence) {
    auto* source = static_cast<CMovieSource*>(opaque);
    const auto size = static_cast<int64_t>(source->Size());
    // A question about the size, not a move: the source's position must stay as it is.
    if (whence & AVSEEK_SIZE)
        return size;
    // AVSEEK_FORCE is only a hint added to the mode, so it is masked off first.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_END:
        // The offset counts from the end: -100 in a 1000-byte file becomes 900.
        offset += size;
        break;
    default:
        // The I/O context keeps its own position and only asks for absolute ones.
        return AVERROR(EINVAL);
    }
    if (offset < 0 || !source->Seek(static_cast<ULONGLONG>(offset)))
        return AVERROR(EINVAL);
    return offset;
}

// A demuxer over the source from its start.
class CDemuxer {
public:
    ~CDemuxer() { Close(); }

    // Call it on a new or closed object, since it overwrites both pointers. After a failure, what
    // was already made stays in the members for Close to free.
    bool Open(CMovieSource* source, const std::string& name, std::string* error) {
        if (!source->Seek(0)) {
            *error = "the file can't be read";
            return false;
        }
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!buffer) {
            *error = "out of memory";
            return false;
        }
        m_io =
            avio_alloc_context(buffer, kIoBufferSize, 0, source, &ReadPacket, nullptr, &SeekSource);
        // Until the I/O context exists nothing else owns the buffer, so it is freed by hand here.
        if (!m_io) {
            av_free(buffer);
            *error = "out of memory";
            return false;
        }
        m_context = avformat_alloc_context();
        if (!m_context) {
            *error = "out of memory";
            return false;
        }
        m_context->pb = m_io;
        // Tells FFmpeg that the I/O context is ours, so closing the input leaves it for Close to
        // free.
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Forcing the format skips probing, so a file of another kind is refused. Reading goes
        // through the I/O context, and the name does not open a file.
        const AVInputFormat* nut = av_find_input_format("nut");
        if (!nut || avformat_open_input(&m_context, name.c_str(), nut, nullptr) < 0) {
            // avformat_open_input frees the context when it fails.
            m_context = nullptr;
            *error = "the file is not a movie";
            return false;
        }
        return true;
    }

    void Close() {
        // The format context goes first because it still points at the I/O context.
        if (m_context)
            avformat_close_input(&m_context);
        if (m_io) {
            // Frees the context's current buffer, not the one first allocated, since FFmpeg may
            // have replaced it.
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    AVFormatContext* Context() const { return m_context; }

private:
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_context = nullptr;
};

class CFfmpegMovie : public CMovieDecoder {
public:
    explicit CFfmpegMovie(std::unique_ptr<CMovieSource> source) : m_source(std::move(source)) {}
    // Each of these calls accepts a pointer that is still null, so an object whose Open failed
    // halfway can be destroyed too.
    ~CFfmpegMovie() override {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        swr_free(&m_resampler);
    }

    bool Open(const std::string& name, std::string* error);

    const MovieInfo& Info() const override { return m_info; }
    bool DecodeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette) override;
    // Appends to the caller's bytes and does not replace them.
    void TakeSound(std::vector<BYTE>* pcm) override {
        pcm->insert(pcm->end(), m_sound.begin(), m_sound.end());
        m_sound.clear();
    }
    const std::string& Error() const override { return m_error; }

private:
    bool FindStreams(std::string* error);
    LONG CountFrames(const std::string& name, std::string* error);
    bool OpenVideo(std::string* error);
    bool OpenSound(std::string* error);
    // Feeds the next packet to its decoder; false at the end of the file or on an error.
    bool FeedPacket();
    void DecodeSound();
    bool TakeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette);

    // Declared before the demuxer so that it is destroyed after it: the demuxer's callbacks hold a
    // plain pointer to the source.
    std::unique_ptr<CMovieSource> m_source;
    CDemuxer m_demuxer;
    MovieInfo m_info;
    int m_videoIndex = -1;
    int m_soundIndex = -1;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    // Set once the video decoder has been told that no more packets follow.
    bool m_flushed = false;
    // Frames handed out so far; 0 also marks the first palette as new.
    LONG m_decoded = 0;
    BYTE m_lastPalette[768] = {};
    // Interleaved 16-bit samples not yet taken.
    std::vector<BYTE> m_sound;
    // Once filled it is not cleared, and DecodeFrame refuses to go on.
    std::string m_error;
};

// Picks the first video and the first audio stream and ignores further ones. A missing sound
// stream is fine, a missing picture is not.
bool CFfmpegMovie::FindStreams(std::string* error) {
    AVFormatContext* c = m_demuxer.Context();
    for (unsigned i = 0; i < c->nb_streams; ++i) {
        const AVCodecParameters* p = c->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && m_videoIndex < 0)
            m_videoIndex = static_cast<int>(i);
        else if (p->codec_type == AVMEDIA_TYPE_AUDIO && m_soundIndex < 0)
            m_soundIndex = static_cast<int>(i);
    }
    if (m_videoIndex < 0) {
        *error = "the movie has no picture";
        return false;
    }
    const AVStream* video = c->streams[m_videoIndex];
    const AVCodecParameters* p = video->codecpar;
    // These codecs can also hold unpalettised pictures, so TakeFrame checks each decoded frame as
    // well.
    if (p->codec_id != AV_CODEC_ID_PNG && p->codec_id != AV_CODEC_ID_RAWVIDEO) {
        *error = "the picture is not in a palettised format";
        return false;
    }
    m_info.width = p->width;
    m_info.height = p->height;
    AVRational rate = video->avg_frame_rate;
    // Falls back from the average rate to the stream's base rate, then to the inverse of the time
    // base: a base of 1/15 gives 15 frames a second.
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = av_inv_q(video->time_base);
    m_info.rateNumerator = rate.num;
    m_info.rateDenominator = rate.den;
    if (m_soundIndex >= 0) {
        const AVCodecParameters* s = c->streams[m_soundIndex]->codecpar;
        if (s->codec_id != AV_CODEC_ID_PCM_S16LE && s->codec_id != AV_CODEC_ID_PCM_U8) {
            *error = "the sound is not PCM";
            return false;
        }
        // Limits a negative rate to 0 before the unsigned cast would turn it into a huge one.
        m_info.soundRate = static_cast<DWORD>(std::max(s->sample_rate, 0));
        m_info.soundChannels = static_cast<WORD>(std::clamp(s->ch_layout.nb_channels, 0, 65535));
        // Also for 8-bit sources, because the resampler always puts out 16-bit samples.
        m_info.soundBits = 16;
    }
    // Everything but the frame count, which takes a pass over the file.
    MovieInfo sizes = m_info;
    // The real count is not known yet. Open runs the same check again once CountFrames has it, so
    // bad sizes are refused before the long pass.
    sizes.frameCount = 1;
    if (const char* bad = CheckMovieInfo(sizes)) {
        *error = bad;
        return false;
    }
    return true;
}

// Counts the packets of the chosen video stream, one to a frame, without decoding them. It uses a
// demuxer of its own on the shared source, which leaves the source's position moved. Returns -1 on
// failure.
LONG CFfmpegMovie::CountFrames(const std::string& name, std::string* error) {
    CDemuxer pass;
    if (!pass.Open(m_source.get(), name, error))
        return -1;
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        *error = "out of memory";
        return -1;
    }
    LONG count = 0;
    // Stops at one above the limit: enough for Open's check to see that the movie is too long,
    // without reading the rest.
    while (count <= kMaxMovieFrames && av_read_frame(pass.Context(), packet) >= 0) {
        if (packet->stream_index == m_videoIndex)
            ++count;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return count;
}

bool CFfmpegMovie::OpenVideo(std::string* error) {
    const AVCodecParameters* p = m_demuxer.Context()->streams[m_videoIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    m_video = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_video || avcodec_parameters_to_context(m_video, p) < 0) {
        *error = "the picture's decoder is missing";
        return false;
    }
    // Several frame threads would make the decoder hold frames back before giving the first.
    m_video->thread_count = 1;
    // A frame larger than a movie may be is refused before it is allocated.
    m_video->max_pixels = static_cast<int64_t>(kMaxMovieWidth) * kMaxMovieHeight;
    if (avcodec_open2(m_video, codec, nullptr) < 0) {
        *error = "the picture's decoder refused the movie";
        return false;
    }
    return true;
}

bool CFfmpegMovie::OpenSound(std::string* error) {
    // A silent movie succeeds with m_audio left null, which FeedPacket tests for.
    if (m_soundIndex < 0)
        return true;
    const AVCodecParameters* p = m_demuxer.Context()->streams[m_soundIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    m_audio = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_audio || avcodec_parameters_to_context(m_audio, p) < 0 ||
        avcodec_open2(m_audio, codec, nullptr) < 0) {
        *error = "the sound's decoder refused the movie";
        return false;
    }
    AVChannelLayout out;
    av_channel_layout_default(&out, m_info.soundChannels);
    const int rate = static_cast<int>(m_info.soundRate);
    // The rate is the same on both sides, so only the sample format and channel layout can change.
    const int made =
        swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, rate, &m_audio->ch_layout,
                            m_audio->sample_fmt, rate, 0, nullptr);
    // The resampler has its own copy of the layout by now.
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(m_resampler) < 0) {
        *error = "the sound can't be converted";
        return false;
    }
    return true;
}

// The order matters: FindStreams sets the video index that CountFrames counts by, and the decoders
// take their settings from the reopened demuxer.
bool CFfmpegMovie::Open(const std::string& name, std::string* error) {
    if (!m_demuxer.Open(m_source.get(), name, error) || !FindStreams(error))
        return false;
    const LONG frames = CountFrames(name, error);
    if (frames < 0)
        return false;
    m_info.frameCount = frames;
    if (const char* bad = CheckMovieInfo(m_info)) {
        *error = bad;
        return false;
    }
    // The counting pass moved the source: the demuxer starts again.
    m_demuxer.Close();
    if (!m_demuxer.Open(m_source.get(), name, error))
        return false;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) {
        *error = "out of memory";
        return false;
    }
    return OpenVideo(error) && OpenSound(error);
}

// Takes every frame the sound decoder has ready. It borrows m_frame, which is free here because
// DecodeFrame feeds packets only when it got no picture.
void CFfmpegMovie::DecodeSound() {
    while (avcodec_receive_frame(m_audio, m_frame) >= 0) {
        const int channels = m_info.soundChannels;
        // An upper bound, in samples per channel, on what the conversion can give.
        const int room = swr_get_out_samples(m_resampler, m_frame->nb_samples);
        // The limit is tested before adding, so the buffer can pass it by one frame's sound. Above
        // it a frame is dropped whole.
        if (room > 0 && m_sound.size() < kMaxPendingSound) {
            const size_t at = m_sound.size();
            // Two bytes a sample: room for 1024 stereo samples takes 4096 bytes.
            m_sound.resize(at + static_cast<size_t>(room) * channels * 2);
            uint8_t* out = m_sound.data() + at;
            const int got = swr_convert(m_resampler, &out, room,
                                        const_cast<const uint8_t**>(m_frame->extended_data),
                                        m_frame->nb_samples);
            // Cuts the buffer back to what was written; a failed conversion adds nothing.
            m_sound.resize(at + static_cast<size_t>(std::max(got, 0)) * channels * 2);
        }
        av_frame_unref(m_frame);
    }
}

bool CFfmpegMovie::FeedPacket() {
    const int read = av_read_frame(m_demuxer.Context(), m_packet);
    if (read < 0) {
        // The first failed read, at the end or on an error, sends the null packet that makes the
        // decoder give up the frames it still holds. Returning true lets DecodeFrame collect them;
        // the next failed read returns false.
        if (!m_flushed) {
            m_flushed = true;
            avcodec_send_packet(m_video, nullptr);
            return true;
        }
        return false;
    }
    if (m_packet->stream_index == m_videoIndex) {
        const int sent = avcodec_send_packet(m_video, m_packet);
        // EAGAIN means the decoder is full, not that the data is bad.
        if (sent < 0 && sent != AVERROR(EAGAIN))
            m_error = "a frame is damaged";
    } else if (m_packet->stream_index == m_soundIndex && m_audio) {
        // A refused sound packet is skipped and the movie plays on, while a refused picture ends
        // it.
        if (avcodec_send_packet(m_audio, m_packet) >= 0)
            DecodeSound();
    }
    av_packet_unref(m_packet);
    return m_error.empty();
}

bool CFfmpegMovie::TakeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette) {
    // The caller's buffer is sized from Info, so a frame of another size must not be copied. The
    // palette is in data[1].
    const bool fits = m_frame->format == AV_PIX_FMT_PAL8 && m_frame->width == m_info.width &&
                      m_frame->height == m_info.height && m_frame->data[1];
    if (!fits) {
        m_error = "a frame is not an 8-bit palettised picture of the movie's size";
        av_frame_unref(m_frame);
        return false;
    }
    // Copied row by row because both the caller's pitch and FFmpeg's line size may be wider than
    // the picture.
    for (LONG y = 0; y < m_info.height; ++y)
        std::memcpy(pixels + y * pitch, m_frame->data[0] + y * m_frame->linesize[0],
                    static_cast<size_t>(m_info.width));
    BYTE colours[768];
    const uint8_t* argb = m_frame->data[1];
    for (int i = 0; i < 256; ++i) {
        uint32_t c;
        // An entry is a 32-bit number in the machine's byte order with alpha on top: 0xFF102030
        // gives red 0x10, green 0x20, blue 0x30.
        std::memcpy(&c, argb + 4 * i, 4);
        colours[3 * i] = static_cast<BYTE>(c >> 16);
        colours[3 * i + 1] = static_cast<BYTE>(c >> 8);
        colours[3 * i + 2] = static_cast<BYTE>(c);
    }
    const bool changed = m_decoded == 0 || std::memcmp(colours, m_lastPalette, 768) != 0;
    std::memcpy(m_lastPalette, colours, 768);
    // Written for every frame, changed or not; newPalette may be null, palette may not.
    std::memcpy(palette, colours, 768);
    if (newPalette)
        *newPalette = changed;
    ++m_decoded;
    av_frame_unref(m_frame);
    return true;
}

bool CFfmpegMovie::DecodeFrame(BYTE* pixels, LONG pitch, BYTE* palette, bool* newPalette) {
    // After the last counted frame this returns false with Error still empty, which is how a
    // caller tells the end from a failure.
    if (!m_error.empty() || m_decoded >= m_info.frameCount)
        return false;
    for (;;) {
        // Asks for a frame before feeding, since the decoder may still hold one from earlier
        // packets.
        const int got = avcodec_receive_frame(m_video, m_frame);
        if (got >= 0)
            return TakeFrame(pixels, pitch, palette, newPalette);
        if (got == AVERROR_EOF) {
            m_error = "the movie ends before its last frame";
            return false;
        }
        if (got != AVERROR(EAGAIN)) {
            m_error = "a frame is damaged";
            return false;
        }
        // An empty error here means that the packets ran out; a damaged frame has already set its
        // own text.
        if (!FeedPacket()) {
            if (m_error.empty())
                m_error = "the movie ends before its last frame";
            return false;
        }
    }
}

} // namespace

// Returns null on failure, with the reason in error unless that is null. The movie takes over the
// source, which is destroyed with it even when opening fails.
std::unique_ptr<CMovieDecoder>
OpenFfmpegMovie(const std::string& name, std::unique_ptr<CMovieSource> source, std::string* error) {
    // The reasons are ours; ffmpeg's own lines would only repeat them.
    static std::once_flag quiet;
    // The log level holds for the whole process, so other users of FFmpeg fall silent too.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    std::string reason;
    if (!source) {
        if (error)
            *error = "no file";
        return nullptr;
    }
    auto movie = std::make_unique<CFfmpegMovie>(std::move(source));
    if (!movie->Open(name, &reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return movie;
}

} // namespace platform
