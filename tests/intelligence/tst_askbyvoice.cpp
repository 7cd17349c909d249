// A spoken question answered from a small library through the on-device assistant: the model is not
// available, so the answer is picked from the library's own sentences.

#include "dictation/SessionRig.h"
#include "fakes/StubLanguageModel.h"
#include "intelligence/OnDeviceLanguageAssistant.h"

#include <QTest>

using namespace talvo;
using namespace std::chrono_literals;
using Phase = DictationController::Phase;

namespace {

// The cleaned and raw texts are set equal and the date is fixed, so the dictations built here
// differ only in text, app and random id.
Dictation dictation(const QString& text, const QString& app) {
    Dictation d;
    d.id = QUuid::createUuid();
    d.date = QDateTime(QDate(2024, 5, 14), QTime(9, 0), Qt::UTC);
    d.text = d.rawText = text;
    d.appName = app;
    return d;
}

// Plays one whole spoken question. The engine's final text is set before the press, so the words
// are already in place when the release ends the speech. Settling after both the press and the
// release lets each step finish before the next one or a check follows.
void ask(SessionRig& rig, const QString& spoken) {
    rig.engine->finalText = spoken;
    rig.controller.handlePress(true);
    rig.settle();
    rig.speak(3);
    rig.clock.advance(1s);
    rig.controller.handleRelease();
    rig.settle();
}

} // namespace

class TestAskByVoice : public QObject {
    Q_OBJECT

private slots:
    void answersFromTheLibraryAndPastesWithoutMarkers() {
        StubLanguageModel model;
        model.state = LanguageModel::Availability::notEnabled;
        OnDeviceLanguageAssistant assistant(model);
        // The rig is given the assistant's address, so the model and the assistant are declared
        // first and outlive it.
        SessionRig rig({}, &assistant);
        rig.library.addDictation(dictation("Remember to water the plants on the balcony.", "Notes"));
        rig.library.addDictation(dictation(
            "The marketing budget for the summer campaign is forty thousand dollars in total.", "Mail"));

        // The heading must show the cleaned question: "um" is dropped, "question mark" becomes "?"
        // and the first letter is capitalized.
        ask(rig, "um what is the marketing budget question mark");

        QCOMPARE(rig.controller.reviewHeading(), std::optional<QString>("What is the marketing budget?"));
        const Phase phase = rig.controller.phase();
        QVERIFY(phase.kind() == Phase::Kind::review);
        QCOMPARE(phase.text(),
                 "The marketing budget for the summer campaign is forty thousand dollars in total. [1]");
        QCOMPARE(model.exchanges, 0);

        // Return accepts the answer: the sentence is pasted once, and the trailing " [1]" that the
        // review showed is left out of the pasted text.
        QVERIFY(rig.controller.handleReturn());
        rig.settle();
        QCOMPARE(rig.inserter.insertions.size(), 1);
        QCOMPARE(rig.inserter.insertions.first().text,
                 "The marketing budget for the summer campaign is forty thousand dollars in total.");
        QCOMPARE(rig.library.dictations().size(), 2); // the answer is not kept
        QVERIFY(rig.clipFiles().isEmpty());
    }

    void anEmptyLibraryGivesTheNotFoundAnswerWithoutTheModel() {
        StubLanguageModel model;
        // The model is available here, so zero exchanges shows that a question to an empty library
        // is answered without asking it.
        model.state = LanguageModel::Availability::available;
        OnDeviceLanguageAssistant assistant(model);
        SessionRig rig({}, &assistant);

        ask(rig, "what did we decide about the office move");

        QCOMPARE(rig.controller.phase(),
                 Phase::review("I couldn't find anything about that in your meetings, notes or dictations."));
        QCOMPARE(model.exchanges, 0);
        QVERIFY(rig.controller.handleEscape());
        QCOMPARE(rig.controller.phase(), Phase::idle());
        QVERIFY(rig.inserter.insertions.isEmpty());
        QVERIFY(rig.clipFiles().isEmpty());
    }

    void searchAsksForAtMostTheLimit() {
        StubLanguageModel model;
        model.state = LanguageModel::Availability::notEnabled;
        OnDeviceLanguageAssistant assistant(model);
        QList<Dictation> dictations;
        for (int i = 0; i < 10; ++i)
            dictations << dictation(QString("The budget review number %1 went well.").arg(i), "Mail");
        // All ten dictations contain both query words, so it is the limit of 6 that brings the
        // result down to six.
        const auto sources = assistant.searchLibrary("budget review", {}, dictations, 6);
        QCOMPARE(sources.size(), 6);
        QCOMPARE(sources.first().title, "Dictation in Mail");
        QVERIFY(sources.first().snippet.contains("budget review"));
    }
};

// Runs the slots on a core application, without a GUI. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAskByVoice)
#include "tst_askbyvoice.moc"
