/*
 * Encodes blocks of float samples to AAC and muxes them into a file through FFmpeg. The
 * constructor opens encoder, container and file and writes the header, so a writer that exists is
 * ready for samples. write() puts a block into a FIFO, from which drain() cuts frames of the
 * encoder's size, and encode() moves the resulting packets into the file. finish() drains the
 * short rest, flushes the encoder and writes the trailer, in that order. State holds all FFmpeg
 * objects and the flags that stop further writing.
 */
#include "audio/AacFileWriter.h"

#include "audio/FfmpegSupport.h"

#include <QFile>

#include <algorithm>
#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace talvo {

namespace {

// Sorted from highest to lowest: aacSupportsSampleRate() takes the first entry as the upper limit.
constexpr std::array<int, 13> aacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};

} // namespace

AacFileSettings aacFileSettings(int channelCount, double sampleRate) {
    // Six channels at 48000 Hz give 48000 Hz, 2 channels and 128000 bit/s. write() then accepts
    // only two-channel blocks, so the caller has to mix down first.
    return {sampleRate, std::min(channelCount, 2), channelCount >= 2 ? 128000 : 64000};
}

bool aacSupportsSampleRate(double sampleRate) {
    // The negated form also rejects NaN, and the upper limit keeps the conversion to int below in
    // range.
    if (!(sampleRate > 0 && sampleRate <= aacRates.front()))
        return false;
    // 44100.5 is cut to 44100, which is in the table, so the comparison with the original value is
    // what rejects it.
    return std::find(aacRates.begin(), aacRates.end(), int(sampleRate)) != aacRates.end() &&
           double(int(sampleRate)) == sampleRate;
}

struct AacFileWriter::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counted in samples, which matches the codec's time base of 1/rate.
    int64_t nextPts = 0;
    bool finished = false;
    bool failed = false;

    // Also runs on a half-built state when the constructor fails, so members may still be null.
    // The file is closed before the format context that holds its handle is freed.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo)
            av_audio_fifo_free(fifo);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends one frame (or the end of stream for nullptr) and writes every packet that comes out.
    bool encode(AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0)
            return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input before it gives another packet; EOF comes
            // once it has been flushed. Both are the normal end of this loop.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // The muxer may replace the stream's time base when it writes the header, so
            // timestamps are converted from the codec's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_write_frame(format, packet) < 0) {
                av_packet_unref(packet);
                return false;
            }
        }
    }

    // Encodes whole encoder frames from the FIFO; with `all`, also the short rest at the end.
    bool drain(bool all) {
        const int frameSize = codec->frame_size;
        // With a frame size of 1024 and 2500 samples buffered, two frames are encoded and 452
        // samples wait for the next block; with `all` they go out as a third, shorter frame.
        while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // Each round gets a new buffer, since the encoder may still hold a reference to the
            // last one.
            av_frame_unref(frame);
            frame->nb_samples = n;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
                av_frame_get_buffer(frame, 0) < 0)
                return false;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n) != n)
                return false;
            frame->pts = nextPts;
            nextPts += n;
            if (!encode(frame))
                return false;
        }
        return true;
    }
};

AacFileWriter::AacFileWriter(const QString& path, double sampleRate, int channelCount)
    : AacFileWriter(path, aacFileSettings(channelCount, sampleRate)) {}

AacFileWriter::AacFileWriter(const QString& path, AacFileSettings settings)
    : m_state(std::make_unique<State>()), m_settings(settings), m_path(path) {
    ffmpeg::setUp();
    // Builds the exception for the caller to throw. The state is released first, which closes the
    // file, and the file is removed only if it had been opened here: a failure before that leaves
    // an existing file of this name alone.
    auto fail = [&](const QString& why) {
        const bool created = m_state->format && m_state->format->pb;
        m_state.reset();
        if (created)
            QFile::remove(path);
        return AudioFileError(QStringLiteral("Couldn't create the audio file \u201C%1\u201D: %2")
                                  .arg(path.section(QLatin1Char('/'), -1), why)
                                  .toStdString());
    };
    if (m_settings.channelCount < 1)
        throw fail(QStringLiteral("the audio has no channels"));
    if (!aacSupportsSampleRate(m_settings.sampleRate))
        throw fail(QStringLiteral("AAC does not support %1 Hz").arg(m_settings.sampleRate));

    State& s = *m_state;
    const QByteArray file = path.toUtf8();
    // The file name's extension picks the container; MP4 is the fallback for an unknown one.
    if (avformat_alloc_output_context2(&s.format, nullptr, nullptr, file.constData()) < 0 &&
        avformat_alloc_output_context2(&s.format, nullptr, "mp4", file.constData()) < 0)
        throw fail(QStringLiteral("no container for this file name"));

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        throw fail(QStringLiteral("no AAC encoder"));
    s.codec = avcodec_alloc_context3(aac);
    // Planar floats, the layout of AudioBlock, so samples pass through the FIFO without
    // conversion.
    s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.codec->sample_rate = int(m_settings.sampleRate);
    av_channel_layout_default(&s.codec->ch_layout, m_settings.channelCount);
    s.codec->bit_rate = m_settings.bitRate;
    s.codec->profile = FF_PROFILE_AAC_LOW;
    s.codec->time_base = AVRational{1, int(m_settings.sampleRate)};
    // Such containers keep the codec's configuration in their header instead of in the stream. The
    // flag has to be set before the codec is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(s.codec, aac, nullptr); rc < 0)
        throw fail(ffmpeg::errorText(rc));

    s.stream = avformat_new_stream(s.format, nullptr);
    if (!s.stream || avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0)
        throw fail(QStringLiteral("no stream"));
    s.stream->time_base = s.codec->time_base;

    if (int rc = avio_open(&s.format->pb, file.constData(), AVIO_FLAG_WRITE); rc < 0)
        throw fail(ffmpeg::errorText(rc));

    // The lead-in goes into the header, written now: the encoder knows it from the start.
    if (s.codec->initial_padding > 0)
        av_dict_set_int(&s.format->metadata, ffmpeg::leadInTag, s.codec->initial_padding, 0);

    // Fragments of about a second, each flushed as it is written: a crash loses at most the last one.
    AVDictionary* options = nullptr;
    // empty_moov puts the index at the front without waiting for samples, and use_metadata_tags
    // lets the MP4 muxer keep the lead-in's custom key.
    av_dict_set(&options, "movflags", "+empty_moov+default_base_moof+use_metadata_tags", 0);
    // In microseconds.
    av_dict_set(&options, "frag_duration", "1000000", 0);
    av_dict_set(&options, "flush_packets", "1", 0);
    const int header = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (header < 0)
        throw fail(ffmpeg::errorText(header));
    avio_flush(s.format->pb);

    // Only the initial capacity: the FIFO grows when a larger block is written.
    s.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_settings.channelCount, 4 * s.codec->frame_size);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.fifo || !s.frame || !s.packet)
        throw fail(QStringLiteral("out of memory"));
}

AacFileWriter::~AacFileWriter() {
    // The result is lost here, so an owner who needs to know whether the file was completed calls
    // finish() first.
    finish();
}

bool AacFileWriter::write(const AudioBlock& block) {
    if (!m_state || m_state->finished || m_state->failed)
        return false;
    if (block.channelCount() != m_settings.channelCount || block.sampleRate != m_settings.sampleRate)
        return false;
    const int frames = int(block.frameLength());
    if (frames == 0)
        return true;
    std::array<void*, 2> planes{};
    // The FIFO only reads from these planes and copies the samples, so the block need not outlive
    // the call.
    for (int c = 0; c < m_settings.channelCount; ++c)
        planes[c] = const_cast<float*>(block.channels[c].data());
    if (av_audio_fifo_write(m_state->fifo, planes.data(), frames) != frames)
        return false;
    if (!m_state->drain(false)) {
        // An encoder or disk failure leaves the stream in an unknown state: write nothing more, so the
        // fragments already on disk stay a valid file.
        m_state->failed = true;
        return false;
    }
    return true;
}

bool AacFileWriter::finish() {
    if (!m_state || m_state->finished)
        return m_state != nullptr;
    State& s = *m_state;
    // Set first, so later writes are refused and the destructor does not write a second trailer.
    s.finished = true;
    // The rest must go in before the null frame, after which the encoder takes no more input.
    // After a failed write both steps are skipped, but the trailer is still attempted and the file
    // closed.
    bool ok = !s.failed && s.drain(true) && s.encode(nullptr);
    ok = av_write_trailer(s.format) >= 0 && ok; // the fragmented muxer answers with a byte count
    // Closing flushes the last bytes, so a full disk can still show up here. The handle becomes
    // null, which keeps ~State from closing it again.
    if (s.format->pb)
        ok = avio_closep(&s.format->pb) == 0 && ok;
    return ok;
}

} // namespace talvo
