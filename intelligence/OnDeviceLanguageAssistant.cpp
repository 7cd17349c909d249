/*
 * Forwards the session's polish, search and answer calls to free functions, converting between the
 * assistant's Source records and the types those functions use; the model is held by reference and
 * must outlive this object.
 */
#include "intelligence/OnDeviceLanguageAssistant.h"

#include "intelligence/AskSearch.h"
#include "intelligence/ExtractiveAnswer.h"
#include "intelligence/OnDeviceAI.h"

namespace talvo {

namespace {

// Keeps the order and skips nothing, because the model cites a source by its position: [1] in an
// answer is the first Source the caller passed.
QList<AnswerSource> answerSources(const QList<LanguageAssistant::Source>& sources) {
    QList<AnswerSource> pairs;
    pairs.reserve(sources.size());
    for (const auto& source : sources)
        pairs.append({source.title, source.snippet});
    return pairs;
}

} // namespace

// now must hold a function, since searchLibrary calls it without a test and an empty std::function
// throws when called.
OnDeviceLanguageAssistant::OnDeviceLanguageAssistant(LanguageModel& model, std::function<QDateTime()> now)
    : m_model(model), m_now(std::move(now)) {}

QCoro::Task<QString> OnDeviceLanguageAssistant::polish(QString text, AppCategory category) {
    co_return co_await OnDeviceAI::polish(std::move(text), category, m_model);
}

QList<LanguageAssistant::Source> OnDeviceLanguageAssistant::searchLibrary(const QString& question,
                                                                          const QList<Recording>& recordings,
                                                                          const QList<Dictation>& dictations,
                                                                          int limit) {
    QList<Source> sources;
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function. The clock is read anew for each search.
    for (const AskSource& found : talvo::searchLibrary(question, recordings, dictations, limit, m_now()))
        sources.append({found.title, found.snippet});
    return sources;
}

QCoro::Task<QString> OnDeviceLanguageAssistant::answer(QString question, QList<Source> sources) {
    co_return co_await OnDeviceAI::answer(std::move(question), answerSources(sources), m_model);
}

QString OnDeviceLanguageAssistant::extractiveAnswer(const QString& question, const QList<Source>& sources) {
    return talvo::extractiveAnswer(question, answerSources(sources));
}

} // namespace talvo
