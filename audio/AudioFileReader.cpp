#include "AudioFileReader.h"

#include "audio/AudioError.h"
#include "audio/FfmpegSupport.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace talvo {

struct AudioFileReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    bool video = false;
    AudioFormat outFormat;
    AudioBlock pending; // decoded frames not yet handed out
    std::size_t pendingOffset = 0;
    bool inputEnded = false;
    bool decoderEnded = false;
    bool anyDecoded = false;
    QString name; // for errors: the file's name

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    std::size_t pendingFrames() const { return pending.frameLength() - pendingOffset; }

    // Converts the decoded frame to planar float and appends it to `pending`.
    bool append() {
        const int capacity = swr_get_out_samples(swr, frame->nb_samples);
        if (capacity < 0)
            return false;
        // Drop what was handed out before growing the buffer.
        if (pendingOffset > 0) {
            for (auto& ch : pending.channels)
                ch.erase(ch.begin(), ch.begin() + qsizetype(pendingOffset));
            pendingOffset = 0;
        }
        const std::size_t start = pending.frameLength();
        pending.resize(start + std::size_t(capacity));
        std::vector<uint8_t*> out(pending.channels.size());
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c] = reinterpret_cast<uint8_t*>(pending.channels[c].data() + start);
        const int got = swr_convert(swr, out.data(), capacity,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) {
            pending.resize(start);
            return false;
        }
        pending.resize(start + std::size_t(got));
        return true;
    }

    // Decodes until `wanted` frames are pending or the audio ends.
    void fill(std::size_t wanted) {
        while (pendingFrames() < wanted && !decoderEnded) {
            const int rc = avcodec_receive_frame(codec, frame);
            if (rc == 0) {
                if (!append() && !anyDecoded)
                    throw AudioError::unreadable(name);
                anyDecoded = true;
                av_frame_unref(frame);
                continue;
            }
            if (rc == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) {
                if (!anyDecoded)
                    throw AudioError::unreadable(name);
                decoderEnded = true;
                break;
            }
            if (inputEnded) {
                decoderEnded = true;
                break;
            }
            const int r = av_read_frame(format, packet);
            if (r < 0) {
                inputEnded = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                const int sent = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped; the decoder resynchronises on the next one.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA && !anyDecoded &&
                    sent != AVERROR_EOF) {
                    av_packet_unref(packet);
                    throw AudioError::unreadable(name);
                }
            }
            av_packet_unref(packet);
        }
    }
};

AudioFileReader::AudioFileReader(const QString& path) : m_state(std::make_unique<State>()) {
    ffmpeg::quietLogging();
    const QString name = QFileInfo(path).fileName();
    State& s = *m_state;
    s.name = name;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&s.format, file.constData(), nullptr, nullptr) < 0)
        throw AudioError::unreadable(name);
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        throw AudioError::unreadable(name);
    const AVCodec* decoder = nullptr;
    s.streamIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (s.streamIndex < 0 || !decoder)
        throw AudioError::unreadable(name);
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        const AVStream* st = s.format->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            s.video = true;
    }
    s.codec = avcodec_alloc_context3(decoder);
    if (!s.codec || avcodec_parameters_to_context(s.codec, s.format->streams[s.streamIndex]->codecpar) < 0 ||
        avcodec_open2(s.codec, decoder, nullptr) < 0)
        throw AudioError::unreadable(name);
    if (s.codec->sample_rate <= 0 || s.codec->ch_layout.nb_channels <= 0)
        throw AudioError::unreadable(name);
    // Discard every other stream so the demuxer does not hand us their packets.
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (int(i) != s.streamIndex)
            s.format->streams[i]->discard = AVDISCARD_ALL;

    s.outFormat = {double(s.codec->sample_rate), s.codec->ch_layout.nb_channels};
    if (swr_alloc_set_opts2(&s.swr, &s.codec->ch_layout, AV_SAMPLE_FMT_FLTP, s.codec->sample_rate,
                            &s.codec->ch_layout, s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(s.swr) < 0)
        throw AudioError::unreadable(name);
    s.packet = av_packet_alloc();
    s.frame = av_frame_alloc();
    s.pending = AudioBlock(s.outFormat, 0);
    // Decode the first audio now, so a file that only looks like media fails here and not mid-way.
    s.fill(1);
    if (s.pendingFrames() == 0 && !s.anyDecoded)
        throw AudioError::unreadable(name);
}

AudioFileReader::~AudioFileReader() = default;

AudioFormat AudioFileReader::format() const {
    return m_state->outFormat;
}

bool AudioFileReader::hasVideo() const {
    return m_state->video;
}

double AudioFileReader::declaredDuration() const {
    // A length guessed from the file size and the first bit rate is no declaration: for a variable bit
    // rate without a length header it can be off by a factor of three.
    if (m_state->format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return 0;
    const AVStream* st = m_state->format->streams[m_state->streamIndex];
    if (st->duration > 0 && st->time_base.den > 0)
        return double(st->duration) * av_q2d(st->time_base);
    if (m_state->format->duration > 0)
        return double(m_state->format->duration) / AV_TIME_BASE;
    return 0;
}

std::optional<AudioBlock> AudioFileReader::read(std::size_t maxFrames) {
    State& s = *m_state;
    if (maxFrames == 0)
        return std::nullopt;
    s.fill(maxFrames);
    const std::size_t n = std::min(maxFrames, s.pendingFrames());
    if (n == 0)
        return std::nullopt;
    AudioBlock block(s.outFormat, n);
    for (std::size_t c = 0; c < block.channels.size(); ++c)
        std::memcpy(block.channels[c].data(), s.pending.channels[c].data() + s.pendingOffset,
                    n * sizeof(float));
    s.pendingOffset += n;
    return block;
}

} // namespace talvo
