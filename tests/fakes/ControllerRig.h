#pragma once

// A dictation controller over a private settings file, a manual clock and fakes of the session, the
// heads-up display and the active-application watcher, as the controller's and the display's tests
// drive it.

#include "dictation/DictationController.h"
#include "fakes/FakeActiveApplicationWatcher.h"
#include "fakes/FakeDictationSession.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QTemporaryDir>

namespace talvo {

struct ControllerRig {
    /// `ownPid` is the process the controller takes for its own.
    explicit ControllerRig(qint64 ownPid) : controller{prefs, session, hud, &watcher, clock, ownPid} {}

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Talvo.json"))};
    Prefs prefs{defaults, QStringLiteral("en_US")};
    FakeDictationSession session;
    FakeHeadsUpDisplay hud;
    FakeActiveApplicationWatcher watcher;
    ManualMonotonicClock clock;
    DictationController controller;
};

} // namespace talvo
