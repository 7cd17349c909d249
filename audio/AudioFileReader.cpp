#include "audio/AudioFileReader.h"

#include "audio/AudioError.h"
#include "audio/FfmpegSupport.h"

#include "model/RegularFile.h"

#include <QFile>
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

    // Positions, in frames counted as read() counts them. A frame's position comes from its timestamp
    // relative to the first frame's (`origin`), or, without timestamps, from counting.
    std::int64_t origin = AV_NOPTS_VALUE; // the first frame's timestamp in frames; none: count only
    bool counting = false;                // positions are counted from the start, not read from timestamps
    std::int64_t nextPosition = 0;        // where the frame after the last decoded one starts
    bool dropping = false;                // frames before `dropUntil` are decoded and dropped
    std::int64_t dropUntil = 0;
    bool awaitingFirst = false; // the next frame is the first after a jump
    bool overshot = false;      // the jump landed past its target (or at an unknown place)

    // The encoder's lead-in (priming) that the file records and the decoder would hand out: frames that
    // lie before position 0 and are dropped. Settled by the first packet: when that packet tells the
    // decoder to skip samples itself (the demuxer honoured an edit list), nothing more is dropped.
    std::int64_t leadIn = 0;
    bool sawPacket = false;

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
        place(start, std::size_t(got));
        return true;
    }

    // Works out where the frame just converted (at `start` in `pending`, `got` frames long) lies, and
    // drops what lies before the target of a jump.
    void place(std::size_t start, std::size_t got) {
        const std::int64_t ts = frame->best_effort_timestamp;
        const bool stamped = ts != AV_NOPTS_VALUE && !counting;
        std::int64_t position = nextPosition;
        if (stamped) {
            const std::int64_t frames =
                av_rescale_q(ts, format->streams[streamIndex]->time_base, AVRational{1, codec->sample_rate});
            if (origin == AV_NOPTS_VALUE)
                origin = frames + leadIn;
            position = frames - origin;
        } else if (origin == AV_NOPTS_VALUE) {
            counting = true; // the first frame has no timestamp: later jumps go back to the start and count
        }
        if (awaitingFirst) {
            awaitingFirst = false;
            if ((!stamped && !counting) || position > dropUntil)
                overshot = true;
        }
        nextPosition = position + std::int64_t(got);
        if (!dropping)
            return;
        if (overshot) {
            pending.resize(start);
            return;
        }
        const auto skip = std::size_t(std::clamp<std::int64_t>(dropUntil - position, 0, std::int64_t(got)));
        if (skip > 0)
            for (auto& ch : pending.channels)
                ch.erase(ch.begin() + qsizetype(start), ch.begin() + qsizetype(start + skip));
        if (nextPosition > dropUntil)
            dropping = false;
    }

    // Jumps to the key frame at or before `from` (the start of the audio when none) and arranges for
    // decoding to drop everything before `target`.
    bool jump(std::optional<std::int64_t> from, std::int64_t target) {
        const AVStream* st = format->streams[streamIndex];
        const AVRational perFrame{1, codec->sample_rate};
        int rc = -1;
        if (from && origin != AV_NOPTS_VALUE) {
            const std::int64_t ts = av_rescale_q(*from + origin, perFrame, st->time_base);
            rc = avformat_seek_file(format, streamIndex, INT64_MIN, ts, ts, 0);
        } else {
            from.reset();
            const std::int64_t ts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
            rc = avformat_seek_file(format, streamIndex, INT64_MIN, ts, ts, 0);
            if (rc < 0)
                rc = av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
        }
        if (rc < 0)
            return false;
        avcodec_flush_buffers(codec);
        pending.resize(0);
        pendingOffset = 0;
        inputEnded = decoderEnded = false;
        // Without timestamps, frames are counted from the start exactly as when the file was opened.
        counting = origin == AV_NOPTS_VALUE;
        if (counting)
            nextPosition = -leadIn;
        dropping = true;
        dropUntil = target;
        awaitingFirst = true;
        overshot = false;
        return true;
    }

    void settleLeadIn() {
        sawPacket = true;
        if (av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr))
            leadIn = 0;
        if (leadIn > 0) {
            nextPosition = -leadIn;
            dropping = true;
            dropUntil = 0;
        }
    }

    // Decodes until `wanted` frames are pending or the audio ends.
    void fill(std::size_t wanted) {
        while (pendingFrames() < wanted && !decoderEnded && !overshot) {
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
                if (!sawPacket)
                    settleLeadIn();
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
    ffmpeg::setUp();
    const QString name = QFileInfo(path).fileName();
    State& s = *m_state;
    s.name = name;
    // Only a regular file is handed to the demuxer: a named pipe or a device in its place would hold this
    // thread for ever (and whoever waits for it, the quit among them). It is opened once, without
    // blocking, and the demuxer opens that very file through the descriptor.
    QFile regular;
    if (!openRegularFile(path, regular))
        throw AudioError::unreadable(name);
    const QByteArray file = "/proc/self/fd/" + QByteArray::number(regular.handle());
    if (avformat_open_input(&s.format, file.constData(), nullptr, nullptr) < 0)
        throw AudioError::unreadable(name);
    regular.close();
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
    if (!s.codec || avcodec_parameters_to_context(s.codec, s.format->streams[s.streamIndex]->codecpar) < 0)
        throw AudioError::unreadable(name);
    // Lets the decoder keep frame timestamps right when it drops an encoder's leading samples; seeking
    // places frames by them.
    s.codec->pkt_timebase = s.format->streams[s.streamIndex]->time_base;
    if (avcodec_open2(s.codec, decoder, nullptr) < 0)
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
    // Our own fragmented files record the encoder's lead-in (no edit list reaches the decoder there). No
    // encoder primes with anything near 16,384 frames: a larger figure is not ours and is ignored.
    if (const AVDictionaryEntry* tag = av_dict_get(s.format->metadata, ffmpeg::leadInTag, nullptr, 0)) {
        bool ok = false;
        const qint64 frames = QByteArray(tag->value).toLongLong(&ok);
        if (ok && frames > 0 && frames < 16384)
            s.leadIn = frames;
    }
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
    if (m_state->leadIn == 0) {
        if (st->duration > 0 && st->time_base.den > 0)
            return double(st->duration) * av_q2d(st->time_base);
        if (m_state->format->duration > 0)
            return double(m_state->format->duration) / AV_TIME_BASE;
        return 0;
    }
    // The container's length includes the lead-in that read() leaves out; counted in frames, so a length
    // that matches the frames read gives exactly their count divided by the rate.
    const AVRational perFrame{1, m_state->codec->sample_rate};
    std::int64_t frames = 0;
    if (st->duration > 0 && st->time_base.den > 0)
        frames = av_rescale_q(st->duration, st->time_base, perFrame);
    else if (m_state->format->duration > 0)
        frames = av_rescale_q(m_state->format->duration, AV_TIME_BASE_Q, perFrame);
    else
        return 0;
    return double(std::max<std::int64_t>(frames - m_state->leadIn, 0)) / m_state->outFormat.sampleRate;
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

bool AudioFileReader::seek(std::int64_t frame) {
    State& s = *m_state;
    if (frame < 0)
        return false;
    // Decoders need audio before the target to settle (AAC and MP3 overlap their frames; Opus declares
    // its pre-roll), so the jump aims a margin early. A demuxer that lands late is asked again further
    // back, and in the end from the start.
    std::int64_t margin = std::max<std::int64_t>(s.format->streams[s.streamIndex]->codecpar->seek_preroll, 4096);
    for (int attempt = 0;; ++attempt) {
        // Aiming before the first frame is fine: the demuxer then starts at the beginning, with the
        // encoder's leading samples that settle the decoder as they did when the file was opened.
        std::optional<std::int64_t> from;
        if (attempt < 3)
            from = frame - margin;
        if (!s.jump(from, frame)) {
            if (from) {
                margin *= 8;
                continue;
            }
            s.pending.resize(0);
            s.pendingOffset = 0;
            s.inputEnded = s.decoderEnded = true;
            return false;
        }
        s.fill(1);
        if (!s.overshot)
            break;
        if (!from) // nothing lies before the start: what it holds is where the audio begins
            break;
        margin *= 8;
    }
    return s.pendingFrames() > 0;
}

} // namespace talvo
