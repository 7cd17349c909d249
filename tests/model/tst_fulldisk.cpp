// Changes made while the disk is full: they stay in effect, nothing shown as saved is lost, the user hears
// of it once, and they reach the disk as soon as there is room again.

#include "fakes/SmallDisk.h"
#include "model/LibraryFixture.h"
#include "model/Prefs.h"
#include "model/SaveFailures.h"
#include "model/UserDefaults.h"

#include <QScopeGuard>
#include <QTest>

using namespace talvo;
using namespace std::chrono_literals;

namespace {

const QDateTime noon(QDate(2024, 5, 15), QTime(12, 0), Qt::UTC);

struct Told {
    QString change;
    QString reason;
    bool operator==(const Told&) const = default;
};

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT
    QList<Told> m_told;

private slots:
    void init() {
        setSaveRetryInterval(50ms);
        m_told.clear();
        setSaveFailureListener([this](const QString& change, const QString& reason) {
            m_told << Told{change, reason};
        });
    }
    void cleanup() {
        setSaveFailureListener({});
        setSaveRetryInterval(5000ms);
    }

    // A title, a tag, a dictionary word and a dictation made while nothing can be written.
    void libraryChangesWaitForRoom() {
        LibraryFixture fx;
        test::SmallDisk disk;
        if (const QString why = disk.mount(fx.base(), 1 << 20); !why.isEmpty())
            QSKIP(qPrintable(why));
        const Recording meeting = LibraryFixture::recording(u"Weekly sync"_qs, noon);
        fx.storeRecording(meeting);
        const QString file = u"Recordings/"_qs + uuidText(meeting.id) + u"/recording.json"_qs;
        const QByteArray before = fx.readFile(file);
        auto lib = fx.open();

        disk.fill();
        lib->renameRecording(meeting.id, u"Quarterly plan"_qs);
        lib->setTags(meeting.id, {u"budget"_qs});
        const QList<DictionaryEntry> words{{QUuid::createUuid(), QString(), u"Talvo"_qs}};
        lib->setDictionary(words);
        lib->addDictation(LibraryFixture::dictation(u"kept"_qs, noon));
        lib->flush();
        // In effect at once, not on disk, and told once: the first change that failed, and why.
        QCOMPARE(lib->findRecording(meeting.id)->title, u"Quarterly plan"_qs);
        QCOMPARE(lib->dictionary(), words);
        QCOMPARE(fx.readFile(file), before);
        QVERIFY(!fx.exists(u"dictionary.json"_qs));
        QCOMPARE(m_told, (QList<Told>{{u"Changes to “Quarterly plan”"_qs, u"the disk is full"_qs}}));
        QVERIFY(hasUnsavedFiles());
        QTest::qWait(200); // a few tries while still full: still told only once
        QCOMPARE(m_told.size(), 1);

        disk.free();
        QTRY_VERIFY(!hasUnsavedFiles());
        lib->flush();
        const Recording saved = *recordjson::decodeRecording(fx.readFile(file));
        QCOMPARE(saved.title, u"Quarterly plan"_qs);
        QCOMPARE(saved.tags, QStringList{u"budget"_qs});
        QCOMPARE(*recordjson::decodeDictionary(fx.readFile(u"dictionary.json"_qs)), words);
        QCOMPARE(recordjson::decodeDictations(fx.readFile(u"dictations.json"_qs))->size(), 1);
        // No temporary file is left behind by the failed tries.
        QCOMPARE(QDir(fx.base()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"dictations.json"_qs, u"dictionary.json"_qs}));

        // A later run of failures is told again.
        disk.fill();
        lib->setDictionary({});
        lib->flush();
        QCOMPARE(m_told.size(), 2);
        QCOMPARE(m_told[1].change, u"Changes to your dictionary"_qs);
        disk.free();
        QTRY_VERIFY(!hasUnsavedFiles());
    }

    // A later change of the same file carries the failed one with it; an older failed write never lands
    // after a newer one.
    void laterChangeSupersedesTheFailedOne() {
        LibraryFixture fx;
        test::SmallDisk disk;
        if (const QString why = disk.mount(fx.base(), 1 << 20); !why.isEmpty())
            QSKIP(qPrintable(why));
        auto lib = fx.open();
        disk.fill();
        lib->setDictionary({{QUuid::createUuid(), QString(), u"first"_qs}});
        lib->flush();
        disk.free();
        const QList<DictionaryEntry> second{{QUuid::createUuid(), QString(), u"second"_qs}};
        lib->setDictionary(second);
        lib->flush();
        QTest::qWait(200); // the retry timer runs meanwhile
        lib->flush();
        QCOMPARE(*recordjson::decodeDictionary(fx.readFile(u"dictionary.json"_qs)), second);
        QVERIFY(!hasUnsavedFiles());
    }

    // A settings toggle made while the disk is full is in effect, told once, and written when there is
    // room; another store's write in between is kept.
    void settingsWaitForRoom() {
        QTemporaryDir dir;
        test::SmallDisk disk;
        if (const QString why = disk.mount(dir.path(), 1 << 20); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString path = dir.filePath(u"Talvo/Talvo.json"_qs);
        UserDefaults defaults(path);
        Prefs prefs(defaults, u"en_US"_qs);
        prefs.setPlaySounds(false);
        QVERIFY(defaults.isSaved());

        disk.fill();
        prefs.setAiPolish(true);
        QVERIFY(prefs.aiPolish());
        QVERIFY(!defaults.isSaved());
        QCOMPARE(UserDefaults(path).storedValue(u"aiPolish"_qs), QVariant());
        prefs.setRemoveFillers(false);
        QCOMPARE(m_told, (QList<Told>{{u"Changes to your settings"_qs, u"the disk is full"_qs}}));

        disk.free();
        UserDefaults(path).setValue(u"ytdlpUpdated"_qs, u"2026-12-01T10:00:00Z"_qs); // another store, first
        QTRY_VERIFY(defaults.isSaved());
        const UserDefaults reread(path);
        QCOMPARE(reread.storedValue(u"aiPolish"_qs), QVariant(true));
        QCOMPARE(reread.storedValue(u"removeFillers"_qs), QVariant(false));
        QCOMPARE(reread.storedValue(u"playSounds"_qs), QVariant(false));
        QCOMPARE(reread.string(u"ytdlpUpdated"_qs), u"2026-12-01T10:00:00Z"_qs);
        QCOMPARE(m_told.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
