#pragma once

// A speech analyser that the test scripts: which locales and formats it takes, whether assets are
// missing, what fails, and which results it delivers when.

#include "platform/SpeechAnalyzer.h"

#include <QPromise>

#include <exception>

namespace talvo {

inline QFuture<void> finishedFuture(std::exception_ptr error = nullptr) {
    QPromise<void> promise;
    promise.start();
    if (error)
        promise.setException(error);
    promise.finish();
    return promise.future();
}

class FakeAnalyzerSession : public AnalyzerSession {
public:
    std::optional<AnalyzerAudioFormat> format = AnalyzerAudioFormat{16000, 1};
    bool refuseContext = false;
    std::exception_ptr startError;
    /// What finalising does: deliver this result first (if any), then end the results (if asked).
    std::optional<Result> finalResult;
    /// Delivered in order by finalising, before finalResult.
    std::vector<Result> finalResults;
    /// Called first by finalising, with the input as it stands then.
    std::function<void(AnalyzerInputStream&)> onFinalize;
    bool finalizeEndsResults = true;

    QStringList context;
    bool contextSet = false;
    bool started = false;
    int finalizes = 0;
    int cancels = 0;
    std::shared_ptr<AnalyzerInputStream> input;
    ResultHandler onResult;
    EndHandler onEnd;

    void deliver(const QString& text, bool isFinal) { onResult(Result{text, isFinal}); }
    void end() { onEnd(); }

    void setContext(const QStringList& strings) override {
        if (refuseContext)
            throw std::runtime_error("context refused");
        context = strings;
        contextSet = true;
    }
    std::optional<AnalyzerAudioFormat> bestAudioFormat() override { return format; }
    void setResultHandlers(ResultHandler result, EndHandler end) override {
        onResult = std::move(result);
        onEnd = std::move(end);
    }
    QFuture<void> start(std::shared_ptr<AnalyzerInputStream> stream) override {
        input = std::move(stream);
        started = !startError;
        return finishedFuture(startError);
    }
    QFuture<void> finalizeThroughEndOfInput() override {
        ++finalizes;
        if (onFinalize && input)
            onFinalize(*input);
        for (const Result& result : finalResults)
            onResult(result);
        if (finalResult)
            deliver(finalResult->text, finalResult->isFinal);
        if (finalizeEndsResults)
            end();
        return finishedFuture();
    }
    void cancelAndFinishNow() override {
        ++cancels;
        if (cancelEndsResults)
            end();
    }
    bool cancelEndsResults = false;
};

class FakeSpeechAnalyzer : public SpeechAnalyzerPort {
public:
    class Installation : public AnalyzerAssetInstallation {
    public:
        explicit Installation(FakeSpeechAnalyzer* owner) : m_owner(owner) {}
        QFuture<void> downloadAndInstall() override {
            if (m_owner->installError)
                return finishedFuture(m_owner->installError);
            ++m_owner->installs;
            m_owner->assetsMissing = false;
            return finishedFuture();
        }

    private:
        FakeSpeechAnalyzer* m_owner;
    };

    bool available = true;
    /// The locale the analyser maps every request to; none: nothing is supported.
    std::optional<QString> supported = QStringLiteral("en_US");
    bool assetsMissing = false;
    std::exception_ptr installError;
    int installs = 0;
    QString sessionLocale;
    /// The session the next makeSession hands out. The engine owns a handle to it and may drop that
    /// handle whenever it is done; the session itself stays here, so a test can look at it afterwards.
    std::shared_ptr<FakeAnalyzerSession> kept = std::make_shared<FakeAnalyzerSession>();
    FakeAnalyzerSession* session = kept.get();

    bool isAvailable() override { return available; }
    QFuture<std::optional<QString>> supportedLocale(const QString&) override {
        return QtFuture::makeReadyFuture(supported);
    }
    QFuture<std::shared_ptr<AnalyzerAssetInstallation>> assetInstallationRequest(const QString&) override {
        std::shared_ptr<AnalyzerAssetInstallation> request;
        if (assetsMissing)
            request = std::make_shared<Installation>(this);
        return QtFuture::makeReadyFuture(request);
    }
    std::unique_ptr<AnalyzerSession> makeSession(const QString& locale) override {
        sessionLocale = locale;
        return std::make_unique<Handle>(kept);
    }

private:
    // What the engine owns: passes every call on to the kept session.
    class Handle : public AnalyzerSession {
    public:
        explicit Handle(std::shared_ptr<FakeAnalyzerSession> session) : m_session(std::move(session)) {}
        void setContext(const QStringList& strings) override { m_session->setContext(strings); }
        std::optional<AnalyzerAudioFormat> bestAudioFormat() override { return m_session->bestAudioFormat(); }
        void setResultHandlers(ResultHandler result, EndHandler end) override {
            m_session->setResultHandlers(std::move(result), std::move(end));
        }
        QFuture<void> start(std::shared_ptr<AnalyzerInputStream> stream) override {
            return m_session->start(std::move(stream));
        }
        QFuture<void> finalizeThroughEndOfInput() override { return m_session->finalizeThroughEndOfInput(); }
        void cancelAndFinishNow() override { m_session->cancelAndFinishNow(); }

    private:
        std::shared_ptr<FakeAnalyzerSession> m_session;
    };
};

} // namespace talvo
