/*
 * Wires ShellActions to fakes and a library so that a test can send requests and compare the
 * outcome as one list of texts. The callbacks made in services() write to calls as they run, while
 * effects() derives the rest from what the fakes and appState hold afterwards. The actions member
 * is declared last because services() takes the addresses of the members above it. Those pointers
 * and the captured this tie the fixture to the place where it was built.
 */
#pragma once

// The shell's actions over fakes and a real library, with a log of what each request reached.

#include "app/ShellActions.h"
#include "fakes/FakeFileChooser.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeRecorder.h"
#include "fakes/FakeWindowHost.h"
#include "model/AppState.h"
#include "model/LibraryFixture.h"

#include <QCoreApplication>

namespace talvo {

struct ShellFixture {
    LibraryFixture lib;
    std::unique_ptr<Library> library = lib.open();
    AppState appState{*library};
    FakeWindowHost host;
    FakeRecorder recorder;
    FakeFileChooser chooser;
    FakePasteboard pasteboard;
    QStringList calls;
    ShellActions actions{services()};

    ShellFixture() { appState.setWindowHost(&host); }

    ShellActions::Services services() {
        ShellActions::Services s;
        s.appState = &appState;
        s.recorder = &recorder;
        s.fileChooser = &chooser;
        s.pasteboard = &pasteboard;
        s.toggleHandsFree = [this] { calls << u"dictate"_qs; };
        s.cycleLanguage = [this] { calls << u"next language"_qs; };
        // A QCoro task starts when it is called and this one never suspends, so the entry is in
        // calls once the call returns.
        s.checkForUpdates = [this]() -> QCoro::Task<> {
            calls << u"check for updates"_qs;
            co_return;
        };
        s.quit = [this] { calls << u"quit"_qs; };
        return s;
    }

    Recording storeRecording(RecordingKind kind) {
        Recording r = LibraryFixture::recording(u"r"_qs, lib.clock.now());
        r.kind = kind;
        library->upsertRecording(r);
        return r;
    }

    /// Everything the requests so far reached, in a fixed order, each once per call.
    QStringList effects() const {
        // Entries are grouped by source, not by time: a stop that came before a start is still
        // listed after it.
        QStringList out = calls;
        for (const FakeRecorder::Start& start : recorder.starts)
            out << u"start %1%2"_qs.arg(rawValue(start.kind),
                                        start.appName ? u' ' + *start.appName : QString());
        for (int i = 0; i < recorder.stopsBegun; ++i)
            out << u"stop"_qs;
        for (int i = 0; i < recorder.bookmarks; ++i)
            out << u"bookmark"_qs;
        for (const QList<QUrl>& files : recorder.importedFiles)
            out << u"import files %1"_qs.arg(QUrl::toStringList(files).join(u' '));
        for (const QString& link : recorder.importedLinks)
            out << u"import link [%1]"_qs.arg(link);
        for (std::size_t i = 0; i < chooser.openRequests.size(); ++i)
            out << u"choose files"_qs;
        // The overview section leaves no entry, so a request that ends there looks like one that
        // changed no section.
        if (appState.sidebar() != SidebarItem::overview)
            out << u"section %1"_qs.arg(title(appState.sidebar()));
        if (!appState.selectedRecording().isNull())
            out << u"selected"_qs;
        for (int i = 0; i < host.shows; ++i)
            out << u"window"_qs;
        return out;
    }
};

} // namespace talvo
