#pragma once

// A recorder that logs its requests. start() and stop() wait at `gate` when it is closed, so a test can
// stand inside a start or a stop that has not finished (a stuck capture: a gate never opened).

#include "fakes/Gate.h"
#include "model/RecorderControl.h"

#include <functional>

namespace talvo {

class FakeRecorder : public RecorderControl {
public:
    struct Start {
        RecordingKind kind;
        std::optional<QString> appName;
        bool operator==(const Start&) const = default;
    };

    std::optional<RecordingKind> activeKind() const override { return recording; }
    bool isRecording() const override { return recording.has_value(); }
    QDateTime startedAt() const override { return started; }
    double elapsed() const override { return seconds; }

    QCoro::Task<> start(RecordingKind kind, std::optional<QString> appName) override {
        starts.push_back({kind, appName});
        co_await gate;
        if (!recording && kind != RecordingKind::file)
            recording = kind;
    }
    QCoro::Task<> stop() override {
        ++stopsBegun;
        co_await gate;
        recording.reset();
        ++stopsFinished;
    }
    void bookmark() override { ++bookmarks; }
    void importFile(const QList<QUrl>& files) override { importedFiles.push_back(files); }
    void importLink(const QString& text) override {
        importedLinks.push_back(text);
        if (onImportLink)
            onImportLink(text);
    }

    Gate gate;
    std::optional<RecordingKind> recording;
    QDateTime started;
    double seconds = 0;

    std::vector<Start> starts;
    int stopsBegun = 0;
    int stopsFinished = 0;
    int bookmarks = 0;
    std::vector<QList<QUrl>> importedFiles;
    QStringList importedLinks;
    /// Plays the importer's part of a link import (storing the new record, say).
    std::function<void(const QString&)> onImportLink;
};

} // namespace talvo
