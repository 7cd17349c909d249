#pragma once

// The history page's model and the clip player over a library on a temporary folder, with a pinned
// clock, a fake clipboard, file manager and sound output: everything the model's tests and the clip
// player's tests need, without a window.

#include "fakes/FakeFileManager.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeSoundServer.h"
#include "fakes/ManualMonotonicClock.h"
#include "model/AppState.h"
#include "model/LibraryFixture.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "ui/history/ClipPlayer.h"
#include "ui/history/HistoryModel.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Toast.h"

#include <memory>

namespace talvo::test {

struct HistoryRig {
    /// The clock reads `now` in `zone`.
    explicit HistoryRig(QDateTime now = QDateTime(QDate(2026, 3, 12), QTime(15, 30), QTimeZone::utc()),
                        QTimeZone zone = QTimeZone::utc()) {
        fx.clock.setNow(now);
        fx.clock.setTimeZone(zone);
    }

    /// Opens the library with `dictations` (newest first) and makes the model over it.
    void open(const QList<Dictation>& dictations = {}) {
        fx.writeFile(QStringLiteral("dictations.json"), recordjson::encode(dictations));
        library = fx.open();
        appState = std::make_unique<AppState>(*library);
        HistoryModel::Services services{library.get(), &prefs, appState.get(), &fx.clock, &player, &kit,
                                        &fileManager};
        model = std::make_unique<HistoryModel>(services);
    }

    /// Writes a clip file into the library's clip folder.
    QString clipPath(const QString& name) const { return fx.path(QStringLiteral("Dictations/") + name); }

    QString clipboard() const {
        return pasteboard.content.isEmpty()
                   ? QString()
                   : QString::fromUtf8(pasteboard.content[0].value(QStringLiteral("text/plain")));
    }

    LibraryFixture fx;
    ManualMonotonicClock timers;
    UserDefaults defaults{fx.dir.path() + QStringLiteral("/Talvo.json")};
    Prefs prefs{defaults, QStringLiteral("en_US")};
    FakePasteboard pasteboard;
    Toast toast{timers};
    AppIcons icons{QStringList{fx.dir.path() + QStringLiteral("/applications")}};
    Kit kit{toast, pasteboard, icons};
    FakeFileManager fileManager;
    std::shared_ptr<FakeSoundServer> sound = std::make_shared<FakeSoundServer>();
    ClipPlayer player{sound, timers};
    std::unique_ptr<Library> library;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<HistoryModel> model;
};

} // namespace talvo::test
