/*
 * Talks to a PulseAudio server through libpulse in two ways. Questions about the default devices
 * and the programs recording go over one kept connection, driven by the calling thread and guarded
 * by a mutex. A capture or playback stream has a connection and a thread of its own, and is set up
 * with that thread's loop lock held. Setup failures are thrown as SoundServerError; once a stream
 * has run, a failure is reported once through its callback instead. Callbacks come on the stream's
 * thread until the destructor has stopped it.
 */
#include "platform/linux/PulseSoundServer.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace talvo {

namespace {

// Bounds each wait, not a whole query: over a new connection recordingPrograms() waits for the
// connection, the server, the source and the list of streams, so one attempt can take about 12
// seconds.
constexpr auto queryTimeout = std::chrono::seconds(3);
constexpr const char* clientName = "Talvo";

QByteArray serverArgument(const QString& server) {
    return server.toUtf8();
}

const char* orNull(const QByteArray& text) {
    // A null name makes libpulse choose the server itself. The pointer is into `text`, which must
    // outlive its use.
    return text.isEmpty() ? nullptr : text.constData();
}

// What a query learns about the server's defaults.
struct Defaults {
    QByteArray sourceName;
    QByteArray sinkName;
    // Stays empty when the source was not asked about, or when the server gave no usable rate or
    // channel count.
    std::optional<SoundStreamFormat> sourceFormat;
    // The default source can be the monitor of an output; the callers then act as if there were no
    // microphone.
    bool sourceIsMonitor = false;
    bool sourceRunning = false;
    uint32_t sourceIndex = PA_INVALID_INDEX;
    QByteArray sinkMonitorName;
};

// A short-lived connection driven from the calling thread, for queries.
class QueryConnection {
public:
    explicit QueryConnection(const QByteArray& server) {
        m_loop = pa_mainloop_new();
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), clientName);
        // Failing here does not throw: m_ready stays false and query() finds out through ready().
        // The flag keeps libpulse from starting a server of its own.
        if (!m_context || pa_context_connect(m_context, orNull(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // A failed state ends the wait as well, so a refused connection is known at once and not
        // after the timeout. The state is then read again to tell the two apart.
        m_ready = runUntil([this] {
                      const auto state = pa_context_get_state(m_context);
                      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                  }) &&
                  pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }
    ~QueryConnection() {
        // The context uses the loop's interface, so it has to go before the loop is freed. It is
        // null if it could not be created.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_mainloop_free(m_loop);
    }

    bool ready() const { return m_ready; }

    // Runs the loop until `done` or the deadline; false on timeout or a lost connection.
    template <typename Done> bool runUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + queryTimeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Each round sleeps for at most 100,000 microseconds, a tenth of a second, so the
            // deadline is looked at even when the server sends nothing.
            if (pa_mainloop_prepare(m_loop, 100'000) < 0 || pa_mainloop_poll(m_loop) < 0 ||
                pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    // Waits for an operation to finish; false when it could not. An operation given up on is cancelled,
    // so its callback can never reach the caller's data later.
    bool wait(pa_operation* op) {
        // libpulse returns null when it could not even send the request, for instance on a
        // connection that is not ready.
        if (!op)
            return false;
        const bool ok = runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (!ok)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

    // Whether the connection still works: events that arrived since the last query (the server went
    // away) are taken in first.
    bool usable() {
        if (!m_ready)
            return false;
        // Takes in what is pending without blocking and stops when a round handles nothing or
        // fails. Without this the state below could still say ready for a server that has gone.
        while (pa_mainloop_iterate(m_loop, 0, nullptr) > 0) {
        }
        return pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    pa_context* context() const { return m_context; }

private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* d = static_cast<Defaults*>(data);
    if (!info)
        return;
    // The names are copied because libpulse's structure is valid only during the callback.
    d->sourceName = info->default_source_name ? QByteArray(info->default_source_name) : QByteArray();
    d->sinkName = info->default_sink_name ? QByteArray(info->default_sink_name) : QByteArray();
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* d = static_cast<Defaults*>(data);
    // The callback comes once more after the entry to mark the end, or with an error. Neither
    // carries data, and what was stored before is kept.
    if (eol || !info)
        return;
    d->sourceIsMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    d->sourceRunning = info->state == PA_SOURCE_RUNNING;
    d->sourceIndex = info->index;
    if (info->sample_spec.rate > 0 && info->sample_spec.channels > 0)
        d->sourceFormat = SoundStreamFormat{double(info->sample_spec.rate), int(info->sample_spec.channels)};
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* d = static_cast<Defaults*>(data);
    if (eol || !info)
        return;
    d->sinkMonitorName = info->monitor_source_name ? QByteArray(info->monitor_source_name) : QByteArray();
}

// Reads the server's defaults over `connection`; with `source`/`sink` also the details of the default
// source or sink.
std::optional<Defaults> queryDefaults(QueryConnection& connection, bool source, bool sink) {
    if (!connection.ready())
        return std::nullopt;
    // The callbacks write into this local through its address, which is why wait() must cancel an
    // operation it gives up on before this function returns.
    Defaults d;
    if (!connection.wait(pa_context_get_server_info(connection.context(), onServerInfo, &d)))
        return std::nullopt;
    // The name comes from the server query, so that one has to finish first. A server without a
    // default source is no failure: the details are skipped and keep their blank values.
    if (source && !d.sourceName.isEmpty() &&
        !connection.wait(pa_context_get_source_info_by_name(connection.context(), d.sourceName.constData(),
                                                            onSourceInfo, &d)))
        return std::nullopt;
    if (sink && !d.sinkName.isEmpty() &&
        !connection.wait(
            pa_context_get_sink_info_by_name(connection.context(), d.sinkName.constData(), onSinkInfo, &d)))
        return std::nullopt;
    return d;
}

QString property(const pa_proplist* properties, const char* key) {
    // A missing list or key gives an empty string, which onSourceOutputInfo() uses to decide on
    // the second id.
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Collects the uncorked streams of one source.
struct Recorders {
    // Set by the caller before the query; onSourceOutputInfo() compares each stream with it.
    uint32_t source = PA_INVALID_INDEX;
    std::vector<RecordingProgram> programs;
};

void onSourceOutputInfo(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    auto* r = static_cast<Recorders*>(data);
    // Leaves out streams on other sources and corked ones: a program that holds the microphone
    // open but paused is not counted.
    if (eol || !info || info->source != r->source || info->corked)
        return;
    RecordingProgram program;
    program.name = property(info->proplist, PA_PROP_APPLICATION_NAME);
    program.binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
    program.id = property(info->proplist, PA_PROP_APPLICATION_ID);
    // A sandboxed program is known by the id the portal gave it.
    if (program.id.isEmpty())
        program.id = property(info->proplist, "pipewire.access.portal.app_id");
    r->programs.push_back(std::move(program));
}

// A connection driven by a thread of its own (a libpulse threaded main loop), for one stream: that
// thread runs every callback of the stream.
class ThreadedConnection {
public:
    ThreadedConnection() = default;
    // The callbacks are registered with this object's address, so it must stay where it is.
    ThreadedConnection(const ThreadedConnection&) = delete;
    ThreadedConnection& operator=(const ThreadedConnection&) = delete;

    // For std::unique_lock over the main loop's lock.
    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }

protected:
    // Not virtual, and it cleans up nothing: a derived class calls disconnect() in its own
    // destructor, while the members its callbacks use still exist.
    ~ThreadedConnection() = default;

    // Starts the thread and connects; throws SoundServerError. Returns with the loop's lock not held.
    void connect(const QByteArray& server, const char* threadName) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            throw SoundServerError("out of memory");
        pa_threaded_mainloop_set_name(m_loop, threadName);
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName);
        if (!m_context)
            throw SoundServerError("out of memory");
        // The callback and the connection are set up before the thread starts, so no lock is
        // needed up to that point.
        pa_context_set_state_callback(m_context, &ThreadedConnection::onContextState, this);
        // A throw leaves the loop and context in place. The object is complete by then, so its
        // destructor runs disconnect() and frees what was made.
        if (pa_context_connect(m_context, orNull(server), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            throw error();
        if (pa_threaded_mainloop_start(m_loop) < 0)
            throw SoundServerError("could not start the sound thread");
        // From here on the thread is running and shares the context, so it may be touched only
        // under the lock.
        std::unique_lock lock(*this);
        if (!waitFor([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }))
            throw error();
    }

    // Ends the stream and the connection and stops the thread; no callback runs afterwards.
    void disconnect(void (*detach)(pa_stream*)) {
        // The loop is null if connect() never got as far as making one, or if this has already
        // run.
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_stopping = true;
        if (m_stream) {
            // The data callback and then the state callback are taken off first, so that
            // disconnecting the stream below does not call back into this object.
            detach(m_stream);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        // The lock has to be given up before the stop, which waits for a thread that needs it to
        // finish. For the same reason a stream must not be destroyed from one of its own
        // callbacks.
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    SoundServerError error() const {
        // A timeout leaves the context's error at zero, which would read as success; it is
        // reported as an unknown error.
        const int code = m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
        return SoundServerError(pa_strerror(code ? code : PA_ERR_UNKNOWN));
    }

    // Waits (the loop lock held) until `done`, a failure of the context or stream, or the timeout.
    template <typename Done> bool waitFor(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + queryTimeout;
        // The wait below has no timeout of its own, so a timer has to wake it if the server stays
        // silent. It fires after 3.1 seconds, a little past the 3-second deadline, so the check
        // finds the deadline passed.
        pa_time_event* timer = m_context ? pa_context_rttime_new(m_context, pa_rtclock_now() + 3'100'000,
                                                                 &ThreadedConnection::onTimer, this)
                                         : nullptr;
        bool ok = false;
        for (;;) {
            if (done()) {
                ok = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) ||
                (m_stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) ||
                std::chrono::steady_clock::now() > deadline)
                break;
            // Gives up the lock while it sleeps, which lets the thread run callbacks, and holds it
            // again on return. Any signal wakes it, so the conditions are tested anew each time.
            pa_threaded_mainloop_wait(m_loop);
        }
        if (timer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
        return ok;
    }

    bool waitForOperation(pa_operation* op) {
        if (!op)
            return false;
        // The info callbacks only store data and signal nobody; it is this callback that wakes
        // waitFor() when the operation ends.
        pa_operation_set_state_callback(op, &ThreadedConnection::onOperationState, this);
        const bool ok = waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
        return ok;
    }

    // Takes `stream` as the connection's stream and reports its failures through fail().
    void adopt(pa_stream* stream) {
        // Takes over the caller's reference, which disconnect() releases. From here on, errors in
        // open() can simply throw.
        m_stream = stream;
        pa_stream_set_state_callback(m_stream, &ThreadedConnection::onStreamState, this);
    }

    // Waits (the loop lock held) until the stream runs; throws SoundServerError.
    void waitUntilReady() {
        if (!waitFor([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; }))
            throw error();
        // Set while the lock is held. Before this, a failure ends open() with an exception and
        // fail() stays silent; afterwards the callback is the only report.
        m_running = true;
    }

    // The stream or the connection broke after it ran.
    virtual void onFailure() = 0;

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // These three flags are shared with the loop's thread and are changed under its lock.
    bool m_running = false;
    bool m_stopping = false;
    bool m_failed = false;

private:
    static void onOperationState(pa_operation*, void* self) {
        pa_threaded_mainloop_signal(static_cast<ThreadedConnection*>(self)->m_loop, 0);
    }

    static void onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
        pa_threaded_mainloop_signal(static_cast<ThreadedConnection*>(self)->m_loop, 0);
    }

    static void onContextState(pa_context* context, void* data) {
        auto* self = static_cast<ThreadedConnection*>(data);
        // The failure is recorded before the waiting thread is signalled, although that thread
        // judges by the context's own state.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            self->fail();
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    static void onStreamState(pa_stream* stream, void* data) {
        auto* self = static_cast<ThreadedConnection*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->fail();
        pa_threaded_mainloop_signal(self->m_loop, 0);
    }

    void fail() {
        // A lost server can break both the stream and the context, and each reports here; m_failed
        // lets the first through. Closing on purpose is no failure.
        if (!m_running || m_stopping || m_failed)
            return;
        m_failed = true;
        // Runs on the loop's thread with the lock held, so the callback should be brief and must
        // not destroy the stream.
        onFailure();
    }
};

// One capture: its own connection and thread.
class PulseCaptureStream : public SoundCaptureStream, public ThreadedConnection {
public:
    PulseCaptureStream(SoundServer::Callbacks callbacks, int channels, int framesPerBlock)
        : m_callbacks(std::move(callbacks)), m_blockFrames(framesPerBlock),
          m_block(std::size_t(channels) * std::size_t(framesPerBlock)) {}

    ~PulseCaptureStream() override {
        // Done here and not in the base class, so the thread is stopped before m_block and
        // m_callbacks go away.
        disconnect([](pa_stream* stream) { pa_stream_set_read_callback(stream, nullptr, nullptr); });
    }

    // Connects and starts the stream; throws SoundServerError.
    void open(const QByteArray& server, SoundServer::Device device, SoundStreamFormat format) {
        connect(server, device == SoundServer::Device::defaultSource ? "talvo-mic" : "talvo-system");
        std::unique_lock lock(*this);

        // The device by name, so the stream cannot land on another one.
        Defaults d;
        // The server is asked again over this connection, so the name is the default at the moment
        // of opening. The lock stays held, apart from the waits, until open() returns.
        if (!waitForOperation(pa_context_get_server_info(m_context, onServerInfo, &d)))
            throw error();
        QByteArray deviceName;
        if (device == SoundServer::Device::defaultSource) {
            deviceName = d.sourceName;
        } else if (!d.sinkName.isEmpty()) {
            if (!waitForOperation(
                    pa_context_get_sink_info_by_name(m_context, d.sinkName.constData(), onSinkInfo, &d)))
                throw error();
            // Stays empty when there is no default output, which the check below turns into an
            // error.
            deviceName = d.sinkMonitorName;
        }
        if (deviceName.isEmpty())
            throw SoundServerError(device == SoundServer::Device::defaultSource ? "the server has no input"
                                                                                : "the server has no output");

        pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(format.sampleRate),
                                    uint8_t(format.channelCount)};
        // Refuses rates and channel counts outside libpulse's limits before a stream is made from
        // them.
        if (!pa_sample_spec_valid(&sampleFormat))
            throw SoundServerError("unsupported sample format");
        pa_channel_map map;
        pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_stream* stream = pa_stream_new(
            m_context, device == SoundServer::Device::defaultSource ? "Microphone" : "System audio",
            &sampleFormat, &map);
        if (!stream)
            throw error();
        adopt(stream);
        // Set before connecting, so the first data is not missed.
        pa_stream_set_read_callback(m_stream, &PulseCaptureStream::onRead, this);

        // Without a fragment size the server hands data over in lumps of up to two seconds.
        pa_buffer_attr attr;
        // All bits set is libpulse's mark for a value the server may choose, and it applies to
        // each field not assigned below.
        std::memset(&attr, 0xff, sizeof attr);
        // One block in bytes: with 2 channels and 480 frames the block has 960 samples, which is
        // 3840 bytes.
        attr.fragsize = uint32_t(m_block.size() * sizeof(float));
        auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
        // A monitor whose output disappears must end the capture, not slide over to another input.
        if (device == SoundServer::Device::defaultSinkMonitor)
            flags = pa_stream_flags_t(flags | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, deviceName.constData(), &attr, flags) < 0)
            throw error();
        // The lock is given up during this wait, so onFrames can be called before capture() has
        // returned the stream.
        waitUntilReady();
    }

private:
    void onFailure() override {
        if (m_callbacks.onFailure)
            m_callbacks.onFailure();
    }

    static void onRead(pa_stream* stream, size_t, void* data) {
        auto* self = static_cast<PulseCaptureStream*>(data);
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_readable_size(stream) > 0) {
            // A size of zero means there is nothing to read, and then nothing may be dropped
            // either. A hole has a null pointer but a real size, so it goes on and is dropped like
            // data.
            if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0)
                return;
            // A hole (no data for a stretch) is heard as silence so the timeline stays true.
            self->append(static_cast<const float*>(bytes), size / sizeof(float));
            // Comes after append(), because the bytes belong to libpulse and are valid only until
            // they are dropped.
            pa_stream_drop(stream);
        }
    }

    // Collects samples into whole blocks; `samples` is null for a hole.
    void append(const float* samples, std::size_t count) {
        while (count > 0 && !m_failed) {
            // Counts samples, not frames. With a block of 960 and 900 already in, 200 new samples
            // are split: 60 complete the block, which is delivered, and 140 begin the next.
            const std::size_t take = std::min(count, m_block.size() - m_filled);
            if (samples)
                std::memcpy(m_block.data() + m_filled, samples, take * sizeof(float));
            else
                std::memset(m_block.data() + m_filled, 0, take * sizeof(float));
            m_filled += take;
            count -= take;
            if (samples)
                samples += take;
            if (m_filled == m_block.size()) {
                m_filled = 0;
                // The same buffer is filled again right after this call, so a receiver that needs
                // the samples longer has to copy them.
                if (m_callbacks.onFrames && !m_stopping)
                    m_callbacks.onFrames(m_block.data(), m_blockFrames);
            }
        }
    }

    SoundServer::Callbacks m_callbacks;
    int m_blockFrames;
    std::vector<float> m_block;
    std::size_t m_filled = 0;
};

// One playback to the default output: its own connection and thread, which asks the callback for frames
// as the server's buffer drains.
class PulsePlaybackStream : public SoundPlaybackStream, public ThreadedConnection {
public:
    explicit PulsePlaybackStream(SoundServer::PlaybackCallbacks callbacks) : m_callbacks(std::move(callbacks)) {}

    ~PulsePlaybackStream() override {
        // As with a capture, the thread has to be stopped while the callbacks and counters it uses
        // still exist.
        disconnect([](pa_stream* stream) { pa_stream_set_write_callback(stream, nullptr, nullptr); });
    }

    // Connects and starts the stream; throws SoundServerError.
    void open(const QByteArray& server, SoundStreamFormat format, int latencyFrames) {
        connect(server, "talvo-playback");
        std::unique_lock lock(*this);
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(format.sampleRate),
                                          uint8_t(format.channelCount)};
        if (!pa_sample_spec_valid(&sampleFormat))
            throw SoundServerError("unsupported sample format");
        // Bytes for one sample of every channel: 8 for stereo, at 4 bytes a sample.
        m_frameBytes = pa_frame_size(&sampleFormat);
        m_rate = sampleFormat.rate;
        pa_channel_map map;
        pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_stream* stream = pa_stream_new(m_context, "Playback", &sampleFormat, &map);
        if (!stream)
            throw error();
        adopt(stream);
        pa_stream_set_write_callback(m_stream, &PulsePlaybackStream::onWrite, this);

        // A short queue at the server, so that sound starts soon after play and stops soon after a
        // pause; the server asks for more in small steps.
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        // At least one frame, even for a latency of zero or less. For 960 stereo frames this is
        // 7680 bytes, and the server asks for more in steps of a quarter, 1920 bytes or 240
        // frames.
        attr.tlength = uint32_t(std::max(latencyFrames, 1)) * uint32_t(m_frameBytes);
        // The quarter must not fall below a whole frame: for a one-frame stereo queue it would be
        // 2 bytes, so it is raised to 8.
        attr.minreq = std::max<uint32_t>(attr.tlength / 4, uint32_t(m_frameBytes));
        // The two timing flags keep the clock updated and fill in between updates, so
        // playedFrames() needs no round trip to the server.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                             PA_STREAM_AUTO_TIMING_UPDATE);
        // Without a device name the server picks its default output.
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
            throw error();
        waitUntilReady();
    }

    std::int64_t playedFrames() override {
        // Guards m_written, which the loop's thread changes. The lock cannot be taken on that
        // thread, so this must not be called from onNeedFrames or onFailure.
        std::unique_lock lock(*this);
        pa_usec_t usec = 0;
        // There is no time yet until the first timing data has come from the server; that counts
        // as nothing played.
        if (!m_stream || pa_stream_get_time(m_stream, &usec) < 0)
            return 0;
        // Turns time into frames: 500,000 microseconds at a rate of 48,000 are 24,000 frames.
        const auto frames = std::int64_t(usec * m_rate / 1'000'000);
        // The time is partly estimated and may run ahead of the data, so it is held to what was
        // really handed over.
        return std::min(frames, m_written);
    }

private:
    void onFailure() override {
        if (m_callbacks.onFailure)
            m_callbacks.onFailure();
    }

    static void onWrite(pa_stream* stream, size_t bytes, void* data) {
        auto* self = static_cast<PulsePlaybackStream*>(data);
        if (self->m_stopping || self->m_failed)
            return;
        // libpulse may offer a smaller buffer than was asked for, so this goes on until less than
        // one frame is wanted.
        while (bytes >= self->m_frameBytes) {
            void* buffer = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
                return;
            // Cuts to whole frames: of 4100 bytes in stereo, 4096 are used and the other 4 stay in
            // `bytes`.
            size -= size % self->m_frameBytes;
            if (size == 0) {
                // A write that was begun has to be either finished or cancelled; here there is no
                // room for even one frame.
                pa_stream_cancel_write(stream);
                return;
            }
            const auto frames = int(size / self->m_frameBytes);
            // The callback has to fill all the frames, with silence if it has nothing to play,
            // because the whole buffer is sent whatever it holds.
            self->m_callbacks.onNeedFrames(static_cast<float*>(buffer), frames);
            if (pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            // Counted only after the write succeeded, as playedFrames() uses this as its upper
            // limit.
            self->m_written += frames;
            bytes -= size;
        }
    }

    SoundServer::PlaybackCallbacks m_callbacks;
    std::size_t m_frameBytes = 0;
    std::uint64_t m_rate = 0;
    std::int64_t m_written = 0;
};

} // namespace

// The queries' connection, opened on first use and kept: a connection costs several round trips to the
// server, a query one or two. Queries from any thread take turns on it.
struct PulseSoundServer::Queries {
    std::mutex mutex;
    std::unique_ptr<QueryConnection> connection;
};

PulseSoundServer::PulseSoundServer(QString server)
    : m_server(std::move(server)), m_queries(std::make_unique<Queries>()) {}

// Defined here, where Queries is a complete type, since the unique_ptr needs that to delete it.
PulseSoundServer::~PulseSoundServer() = default;

template <typename Result, typename Ask> std::optional<Result> PulseSoundServer::query(Ask ask) {
    // Held for the whole query, waits included: a second thread may have to wait until a slow
    // server has answered the first.
    std::lock_guard lock(m_queries->mutex);
    auto& connection = m_queries->connection;
    // A kept connection may have been cut since (the server restarted): on a failure the query is asked
    // once more over a new one.
    const bool reused = connection && connection->usable();
    // A kept connection that still works starts at 0 and so gets a second try on a new one. With
    // none, or a dead one, the count starts at 1 and a single try is made.
    for (int attempt = reused ? 0 : 1; attempt < 2; ++attempt) {
        if (attempt == 1)
            connection = std::make_unique<QueryConnection>(serverArgument(m_server));
        if (connection->ready()) {
            // An empty result means the query failed and leads to the next attempt, so `ask` has
            // to return a value even when there is simply nothing to find.
            if (std::optional<Result> result = ask(*connection))
                return result;
        }
    }
    // Whatever state it is in, the next query starts afresh.
    connection.reset();
    return std::nullopt;
}

std::optional<SoundStreamFormat> PulseSoundServer::defaultSourceFormat() {
    const auto d =
        query<Defaults>([](QueryConnection& connection) { return queryDefaults(connection, true, false); });
    // A monitor carries what an output plays, so it is not given out as a microphone.
    if (!d || d->sourceIsMonitor)
        return std::nullopt;
    return d->sourceFormat;
}

bool PulseSoundServer::hasDefaultSinkMonitor() {
    const auto d =
        query<Defaults>([](QueryConnection& connection) { return queryDefaults(connection, false, true); });
    return d && !d->sinkMonitorName.isEmpty();
}

bool PulseSoundServer::isDefaultSourceRunning() {
    const auto d =
        query<Defaults>([](QueryConnection& connection) { return queryDefaults(connection, true, false); });
    // The format is there only if the source's details arrived with a usable rate and channel
    // count, so a server without an input gives false.
    return d && d->sourceFormat && !d->sourceIsMonitor && d->sourceRunning;
}

std::vector<RecordingProgram> PulseSoundServer::recordingPrograms() {
    auto programs = query<std::vector<RecordingProgram>>(
        [](QueryConnection& connection) -> std::optional<std::vector<RecordingProgram>> {
            const auto d = queryDefaults(connection, true, false);
            if (!d)
                return std::nullopt;
            // An empty list and not nullopt: having no microphone is a proper answer, and nullopt
            // would make query() ask again over a new connection.
            if (d->sourceIsMonitor || d->sourceIndex == PA_INVALID_INDEX)
                return std::vector<RecordingProgram>{};
            Recorders recorders{d->sourceIndex, {}};
            if (!connection.wait(pa_context_get_source_output_info_list(connection.context(),
                                                                        onSourceOutputInfo, &recorders)))
                return std::nullopt;
            return std::move(recorders.programs);
        });
    // To the caller, a failed query looks the same as nobody recording.
    return programs ? std::move(*programs) : std::vector<RecordingProgram>{};
}

std::unique_ptr<SoundCaptureStream> PulseSoundServer::capture(Device device, SoundStreamFormat format,
                                                              int framesPerBlock, Callbacks callbacks) {
    // Checked before a thread is made. A block of zero frames would also keep append() looping
    // forever, as it could never take a sample.
    if (framesPerBlock <= 0 || format.channelCount <= 0 || format.sampleRate <= 0)
        throw SoundServerError("invalid capture format");
    auto stream =
        std::make_unique<PulseCaptureStream>(std::move(callbacks), format.channelCount, framesPerBlock);
    // If this throws, the stream is destroyed on the way out and its destructor closes whatever
    // was opened.
    stream->open(serverArgument(m_server), device, format);
    return stream;
}

std::unique_ptr<SoundPlaybackStream> PulseSoundServer::play(SoundStreamFormat format, int latencyFrames,
                                                           PlaybackCallbacks callbacks) {
    // onNeedFrames is required because onWrite() calls it without a test; onFailure may be left
    // empty.
    if (format.channelCount <= 0 || format.sampleRate <= 0 || !callbacks.onNeedFrames)
        throw SoundServerError("invalid playback format");
    auto stream = std::make_unique<PulsePlaybackStream>(std::move(callbacks));
    stream->open(serverArgument(m_server), format, latencyFrames);
    return stream;
}

std::shared_ptr<SoundServer> systemSoundServer() {
    // Made on the first call, which the language guarantees to happen once even with several
    // threads. No connection is opened until something is asked of it.
    static const auto server = std::make_shared<PulseSoundServer>();
    return server;
}

} // namespace talvo
