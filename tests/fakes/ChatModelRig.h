#pragma once

// The local language model as the application makes it, pointed at a scripted chat server on
// 127.0.0.1, with settings in a temporary folder of its own.

#include "fakes/FakeChatServer.h"
#include "intelligence/LocalLanguageModel.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace talvo::fakes {

struct ChatModelRig {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Talvo.json"))};
    Prefs prefs{defaults, QStringLiteral("en_US")};
    FakeChatServer server;
    /// A test may end the model early.
    std::unique_ptr<LocalLanguageModel> model = std::make_unique<LocalLanguageModel>(prefs);

    /// `exchangeTimeout`: how long the model waits for one reply.
    explicit ChatModelRig(std::chrono::milliseconds exchangeTimeout) { model->setExchangeTimeout(exchangeTimeout); }

    /// Points the model at the server and waits for its first probe to find the server's model.
    bool connectModel() {
        if (!model->setEndpoint(server.endpoint()))
            return false;
        return QTest::qWaitFor(
            [this] { return model->availability() == LanguageModel::Availability::available; }, 15000);
    }
};

} // namespace talvo::fakes
