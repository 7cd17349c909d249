#pragma once

// The one way Talvo ends: Quit in a menu, SIGTERM, SIGINT and the end of the desktop session all come
// here. A running recording is stopped first, but for at most `stopBound`: a capture that never
// finishes must not keep Talvo running. Its files stay playable, and the library picks the recording
// up again at the next start.
// Main thread only.

#include <QObject>

#include <chrono>
#include <functional>

namespace talvo {

class RecorderControl;

class QuitController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds stopBound = std::chrono::seconds(10);

    /// `recorder` may be null (nothing can record); `endLoop` ends the event loop.
    QuitController(RecorderControl* recorder, std::function<void()> endLoop,
                   std::chrono::milliseconds bound = stopBound, QObject* parent = nullptr);

    void setRecorder(RecorderControl* recorder) { m_recorder = recorder; }

    /// Ends at once when nothing records; otherwise once the recording has stopped or the bound has
    /// passed, whichever comes first. Further requests while it waits change nothing.
    void requestQuit();
    bool isQuitting() const { return m_quitting; }

private:
    void finish();

    RecorderControl* m_recorder;
    std::function<void()> m_endLoop;
    std::chrono::milliseconds m_bound;
    bool m_quitting = false;
    bool m_finished = false;
};

} // namespace talvo
