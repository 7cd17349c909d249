#pragma once

// The dictation session's language assistant over the on-device model and the library search: polish
// and answers go to OnDeviceAI with the given model, the search to searchLibrary, the fallback answer
// to extractiveAnswer. Main thread only.

#include "model/LanguageAssistant.h"
#include "intelligence/LanguageModel.h"

#include <QDateTime>

#include <functional>

namespace talvo {

class OnDeviceLanguageAssistant : public LanguageAssistant {
public:
    /// `now` decides which recordings count as recent in the search.
    explicit OnDeviceLanguageAssistant(LanguageModel& model,
                                       std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);

    QCoro::Task<QString> polish(QString text, AppCategory category) override;
    QList<Source> searchLibrary(const QString& question, const QList<Recording>& recordings,
                                const QList<Dictation>& dictations, int limit) override;
    QCoro::Task<QString> answer(QString question, QList<Source> sources) override;
    QString extractiveAnswer(const QString& question, const QList<Source>& sources) override;

private:
    LanguageModel& m_model;
    std::function<QDateTime()> m_now;
};

} // namespace talvo
