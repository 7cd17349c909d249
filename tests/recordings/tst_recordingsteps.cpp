/*
 * Takes one recording through the `steps` functions in the order a link import meets them, then
 * checks that steps for a deleted recording have no effect. State carries over between the blocks
 * of the first test, so they cannot be reordered: the title "Talk" from the fetched link is what
 * the voice note without a title has to keep. Changes are read back from the library after a step,
 * and at the end from a second library opened on the same fixture.
 */
#include "model/LibraryFixture.h"
#include "recordings/RecordingSteps.h"

#include <QTest>

using namespace talvo;

namespace {

// A fixed UTC time, so nothing here depends on the clock or the local time zone.
const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

} // namespace

class TestRecordingSteps : public QObject {
    Q_OBJECT

private slots:
    // The steps in the order an imported link meets them; each change is saved.
    void stepsChangeTheRecordingAndSaveIt() {
        LibraryFixture fx;
        auto lib = fx.open();
        Recording r = LibraryFixture::recording(u"Call"_qs, noon, Recording::Status::transcribing);
        r.followUpEmail = u"keep"_qs;
        r.tasks = {TaskItem::make(u"old"_qs)};
        r.progress = 0.3;
        lib->upsertRecording(r);
        const QUuid id = r.id;
        // Looks the recording up afresh on each call and returns a copy. The local `r` is not
        // updated by the steps, so checking it would prove nothing.
        auto current = [&] { return *lib->findRecording(id); };

        steps::setSpeakerStage(*lib, id);
        QCOMPARE(current().stage, u"Telling speakers apart\u2026"_qs);
        steps::failLinkImport(*lib, id, LinkImporter::LinkError::notFound(u"the video"_qs));
        QCOMPARE(current().status, Recording::Status::failed);
        QCOMPARE(current().errorMessage, u"Couldn't find the video."_qs);
        QCOMPARE(current().stage, std::nullopt);
        QCOMPARE(current().progress, std::nullopt);

        // Progress and stage are set again after the reset, so that finding them empty below shows
        // that `applyFetchedLink` clears them, not the earlier failure.
        lib->resetForRetry(id);
        lib->setProgress(id, 0.3);
        steps::setSpeakerStage(*lib, id);
        steps::applyFetchedLink(*lib, id, {u"audio.m4a"_qs, u"Talk"_qs, u"Podcasts"_qs, std::nullopt});
        QCOMPARE(current().title, u"Talk"_qs);
        QCOMPARE(current().appName, u"Podcasts"_qs);
        QCOMPARE(current().sourceFileName, u"Podcasts"_qs);
        QCOMPARE(current().audioFiles, QStringList{u"audio.m4a"_qs});
        QCOMPARE(current().duration, 0.0);
        QCOMPARE(current().progress, std::nullopt);
        QCOMPARE(current().stage, std::nullopt);
        QCOMPARE(current().status, Recording::Status::transcribing);

        steps::applyMeetingNotes(*lib, id, {u"Sum"_qs, {}, std::nullopt, std::nullopt});
        QCOMPARE(current().summary, u"Sum"_qs);
        QVERIFY(current().tasks.isEmpty()); // replaced, not merged
        QCOMPARE(current().followUpEmail, std::nullopt);

        // The email is put back because the meeting notes left it empty. The file summary brings
        // an email of its own, which must not replace this one, while its missing summary does
        // clear "Sum".
        lib->updateRecording(id, [](Recording& rec) { rec.followUpEmail = u"keep"_qs; });
        steps::applyFileSummary(*lib, id, {std::nullopt, {u"t1"_qs, u"t2"_qs}, u"ignored"_qs, std::nullopt});
        QCOMPARE(current().summary, std::nullopt);
        QCOMPARE(current().followUpEmail, u"keep"_qs);
        QCOMPARE(current().tasks.size(), 2);
        QCOMPARE(current().tasks[1].text, u"t2"_qs);
        QVERIFY(!current().tasks[0].done && current().tasks[0].id != current().tasks[1].id);

        steps::applyVoiceNote(*lib, id, {QString(), u"Body"_qs, {u"h"_qs}, {u"x"_qs}, std::nullopt});
        QCOMPARE(current().title, u"Talk"_qs); // an empty title keeps the old one
        QCOMPARE(current().noteText, u"Body"_qs);
        QCOMPARE(current().highlights, QStringList{u"h"_qs});
        QCOMPARE(current().tasks.size(), 1);
        steps::applyVoiceNote(*lib, id, {u"New"_qs, u"Body"_qs, {}, {}, std::nullopt});
        QCOMPARE(current().title, u"New"_qs);

        steps::setSpeakerStage(*lib, id);
        steps::clearStage(*lib, id);
        QCOMPARE(current().stage, std::nullopt);

        // Pending changes have to be on disk before the second library reads them. The whole
        // recording is compared, so a field lost in saving shows up too.
        lib->flush();
        QCOMPARE(fx.open()->findRecording(id), current());
        QCOMPARE(fx.refreshes, 0);
    }

    // A recording deleted while its step was on the way: nothing comes back.
    void aStepForAGoneRecordingChangesNothing() {
        LibraryFixture fx;
        auto lib = fx.open();
        const Recording r = LibraryFixture::recording(u"Call"_qs, noon, Recording::Status::transcribing);
        lib->upsertRecording(r);
        // `r.id` now names nothing. The steps must neither add the recording to the list again
        // nor, once flushed, write its file.
        lib->deleteRecording(r.id);
        steps::applyMeetingNotes(*lib, r.id, {u"Sum"_qs, {u"t"_qs}, std::nullopt, std::nullopt});
        steps::setSpeakerStage(*lib, r.id);
        QVERIFY(lib->recordings().isEmpty());
        lib->flush();
        QVERIFY(!fx.exists(u"Recordings/"_qs + uuidText(r.id) + u"/recording.json"_qs));
    }
};

QTEST_GUILESS_MAIN(TestRecordingSteps)
#include "tst_recordingsteps.moc"
