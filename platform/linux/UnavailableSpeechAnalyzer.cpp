// This desktop has no streaming speech analyser: the port says so, and the engine choice moves on to the
// other engines.

#include "platform/SpeechAnalyzer.h"

#include <QFuture>

#include <stdexcept>

namespace talvo {

namespace {

class UnavailableSpeechAnalyzer : public SpeechAnalyzerPort {
public:
    bool isAvailable() override { return false; }
    QFuture<std::optional<QString>> supportedLocale(const QString&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<std::shared_ptr<AnalyzerAssetInstallation>> assetInstallationRequest(const QString&) override {
        return QtFuture::makeReadyFuture(std::shared_ptr<AnalyzerAssetInstallation>());
    }
    std::unique_ptr<AnalyzerSession> makeSession(const QString&) override {
        throw std::logic_error("no speech analyser on this system");
    }
};

} // namespace

std::shared_ptr<SpeechAnalyzerPort> systemSpeechAnalyzer() {
    static const auto port = std::make_shared<UnavailableSpeechAnalyzer>();
    return port;
}

} // namespace talvo
