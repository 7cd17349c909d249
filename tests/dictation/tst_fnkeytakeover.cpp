/*
 * Drives FnKeyTakeover with a fake keyboard setting and a defaults file on disk, checking what it
 * writes, what it saves and how often the tool runs. Turning the takeover on moves a setting other
 * than 0 to 0 and keeps a value to restore in the defaults; turning it off writes a saved integer
 * back and removes it. The table test plays a list of steps, then opens the defaults file again to
 * judge what persisted. Further tests cover a tool that cannot run, a write that does not stick,
 * the Linux settings and the displayed names.
 */
#include "dictation/FnKeyTakeover.h"
#include "fakes/FakeKeyboardSettings.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"
#include "platform/linux/LinuxKeyboardSettings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

class TestFnKeyTakeover : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Each step is "on", "off", or "user=N" (the user changes the system setting meanwhile).
    void takeover_data() {
        QTest::addColumn<QVariant>("system");
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<QStringList>("steps");
        // Only values written by the takeover itself, in order; a "user=N" step does not appear
        // here.
        QTest::addColumn<QList<qint64>>("writes");
        // Counted apart from the writes, because the tool can run again without a new write.
        QTest::addColumn<int>("toolRuns");
        QTest::addColumn<QVariant>("savedAfter");
        QTest::addColumn<QVariant>("systemAfter");

        // An invalid QVariant stands for a key that is not there, both in the system setting and
        // in the defaults.
        const QVariant none;
        QTest::newRow("setting 1 taken over") << QVariant(1) << none << QStringList{"on"} << QList<qint64>{0}
                                              << 1 << QVariant(1) << QVariant(0);
        QTest::newRow("setting 1 taken over and given back")
            << QVariant(1) << none << QStringList{"on", "off"} << QList<qint64>{0, 1} << 2 << none
            << QVariant(1);
        // With no integer to remember, 2 is saved in its place, so giving back leaves the system
        // at 2 and not without a value.
        QTest::newRow("no system value saves 2 and gives 2 back")
            << none << none << QStringList{"on", "off"} << QList<qint64>{0, 2} << 2 << none << QVariant(2);
        QTest::newRow("non-integer system value saves 2")
            << QVariant(QStringLiteral("emoji")) << none << QStringList{"on"} << QList<qint64>{0} << 1
            << QVariant(2) << QVariant(0);
        // The setting is already 0, so "on" has nothing to save, and the later "off" therefore has
        // nothing to give back.
        QTest::newRow("already do nothing: nothing saved, nothing runs")
            << QVariant(0) << none << QStringList{"on", "off"} << QList<qint64>{} << 0 << none << QVariant(0);
        // The second "on" finds 0 and a saved 1: it writes nothing and must not replace the saved
        // 1 with 0, but the tool still runs, giving one write and two runs.
        QTest::newRow("twice in a row only runs the tool again")
            << QVariant(1) << none << QStringList{"on", "on"} << QList<qint64>{0} << 2 << QVariant(1)
            << QVariant(0);
        // The first "on" saves 1. After the user picks 3, the second "on" writes 0 again but keeps
        // the saved 1, so "off" restores 1 and not 3.
        QTest::newRow("retry keeps the older saved value")
            << QVariant(1) << none << QStringList{"on", "user=3", "on", "off"} << QList<qint64>{0, 0, 1} << 3
            << none << QVariant(1);
        QTest::newRow("saved value from an earlier run is given back")
            << QVariant(0) << QVariant(3) << QStringList{"off"} << QList<qint64>{3} << 1 << none
            << QVariant(3);
        // Only a stored integer counts as a saved value. The text "1" is not converted: it causes
        // no write and stays in the defaults as text.
        QTest::newRow("saved text is left alone")
            << QVariant(0) << QVariant(QStringLiteral("1")) << QStringList{"off"} << QList<qint64>{} << 0
            << QVariant(QStringLiteral("1")) << QVariant(0);
        QTest::newRow("saved Boolean is no integer") << QVariant(0) << QVariant(true) << QStringList{"off"}
                                                     << QList<qint64>{} << 0 << QVariant(true) << QVariant(0);
        QTest::newRow("give back with nothing saved does nothing")
            << QVariant(1) << none << QStringList{"off"} << QList<qint64>{} << 0 << none << QVariant(1);
    }

    void takeover() {
        QFETCH(QVariant, system);
        QFETCH(QVariant, saved);
        QFETCH(QStringList, steps);
        QFETCH(QList<qint64>, writes);
        QFETCH(int, toolRuns);
        QFETCH(QVariant, savedAfter);
        QFETCH(QVariant, systemAfter);

        // The row's name becomes the file name, so no row sees what another one saved.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".json");
        QList<qint64> expectedWrites;
        {
            // The block ends the life of these defaults before the file is opened again below, so
            // the second reader depends on the file alone.
            UserDefaults defaults(path);
            if (saved.isValid())
                defaults.setValue(FnKeyTakeover::savedUsageKey, saved);
            FakeKeyboardSettings settings;
            // Set on the field directly, so the starting value is not counted among the writes.
            settings.value = system;
            Prefs takeoverPrefs(defaults, u"en_US"_qs);
            FnKeyTakeover takeover(settings, takeoverPrefs);
            for (const QString& step : steps) {
                if (step == u"on") {
                    takeover.setFnKeyTakeover(true);
                } else if (step == u"off") {
                    takeover.setFnKeyTakeover(false);
                } else {
                    // "user=3" gives "3" after the equals sign, then the number 3. Assigning the
                    // field bypasses the setter, so the change looks like one made outside the
                    // program.
                    settings.value = step.section('=', 1).toLongLong();
                }
            }
            QCOMPARE(settings.writes, writes);
            QCOMPARE(settings.toolRuns, toolRuns);
            // Compared as numbers, since the rows hold int while a written value is a qint64.
            QCOMPARE(settings.value.toLongLong(), systemAfter.toLongLong());
        }
        // What persists for the next launch, read back from the file.
        UserDefaults reread(path);
        const QVariant stored = reread.storedValue(FnKeyTakeover::savedUsageKey);
        // Presence is compared first; the text form then lets an int in the row match a wider
        // integer from the file, while a Boolean still differs, as "true" is not "1".
        QCOMPARE(stored.isValid(), savedAfter.isValid());
        if (savedAfter.isValid())
            QCOMPARE(stored.toString(), savedAfter.toString());
        // As text, "1" and the number 1 look the same, so the type is checked too for a value that
        // has to stay a string.
        if (savedAfter.typeId() == QMetaType::QString)
            QCOMPARE(stored.typeId(), int(QMetaType::QString));
    }

    // A tool that cannot be executed costs only the tool run: 1 is still saved and 0 is still
    // written.
    void missingToolIsSkipped() {
        UserDefaults defaults(m_dir.filePath("tool.json"));
        FakeKeyboardSettings settings;
        settings.value = 1;
        settings.toolExecutable = false;
        Prefs takeoverPrefs(defaults, u"en_US"_qs);
        FnKeyTakeover takeover(settings, takeoverPrefs);
        takeover.setFnKeyTakeover(true);
        QCOMPARE(settings.toolRuns, 0);
        QCOMPARE(settings.value, QVariant(qint64(0)));
        QCOMPARE(defaults.integer(FnKeyTakeover::savedUsageKey), qint64(1));
    }

    // The result comes from reading the setting again after the write: 3 becomes 0 and gives true,
    // while a setting that stays at 3 gives false.
    void setFnToDoNothingReportsReadBack() {
        UserDefaults defaults(m_dir.filePath("readback.json"));
        FakeKeyboardSettings settings;
        settings.value = 3;
        Prefs takeoverPrefs(defaults, u"en_US"_qs);
        FnKeyTakeover takeover(settings, takeoverPrefs);
        QVERIFY(takeover.setFnToDoNothing());

        // A system that ignores the write.
        class Stubborn : public FakeKeyboardSettings {
            void setFnUsageType(qint64) override {}
        } stubborn;
        stubborn.value = 3;
        Prefs failingPrefs(defaults, u"en_US"_qs);
        FnKeyTakeover failing(stubborn, failingPrefs);
        QVERIFY(!failing.setFnToDoNothing());
    }

    // On Linux the setting already counts as "Do Nothing", so neither turning the takeover on nor
    // off may leave a key in the defaults.
    void linuxHasNothingToTakeOver() {
        UserDefaults defaults(m_dir.filePath("linux.json"));
        LinuxKeyboardSettings desktop;
        Prefs takeoverPrefs(defaults, u"en_US"_qs);
        FnKeyTakeover takeover(desktop, takeoverPrefs);
        takeover.setFnKeyTakeover(true);
        QVERIFY(!defaults.storedValue(FnKeyTakeover::savedUsageKey).isValid());
        QVERIFY(takeover.setFnToDoNothing());
        QCOMPARE(takeover.fnUsageName(), "Do Nothing");
        takeover.setFnKeyTakeover(false);
        QVERIFY(defaults.storedValues().isEmpty());
    }

    // Only the integers 0, 1 and 3 have names of their own. Other integers, a missing value and
    // text all get the name of 2, so text holding "1" is not read as 1.
    void usageNames_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << QVariant(0) << "Do Nothing";
        QTest::newRow("1") << QVariant(1) << "Change Input Source";
        QTest::newRow("2") << QVariant(2) << "Show Emoji & Symbols";
        QTest::newRow("3") << QVariant(3) << "Start Dictation";
        QTest::newRow("other integer") << QVariant(7) << "Show Emoji & Symbols";
        QTest::newRow("no value") << QVariant() << "Show Emoji & Symbols";
        QTest::newRow("text holding 1") << QVariant(QStringLiteral("1")) << "Show Emoji & Symbols";
    }

    void usageNames() {
        QFETCH(QVariant, value);
        QFETCH(QString, name);
        UserDefaults defaults(m_dir.filePath("names.json"));
        Prefs prefs(defaults, u"en_US"_qs);
        FakeKeyboardSettings settings;
        settings.value = value;
        QCOMPARE(FnKeyTakeover(settings, prefs).fnUsageName(), name);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc file has to be included after the class
// definition.
QTEST_GUILESS_MAIN(TestFnKeyTakeover)
#include "tst_fnkeytakeover.moc"
