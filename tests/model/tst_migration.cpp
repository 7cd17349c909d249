/*
 * Runs the migration from an earlier product's files against temporary folders and checks what
 * ends up where. The migration has two parts: it moves the earlier library folder if ours doesn't
 * exist, and it copies the earlier settings that ours lack, then sets the migratedFromOrvik flag.
 * The flag stops later settings copies but not the folder move, and a second run on the same
 * object does nothing. Most tests read our settings again through a new UserDefaults, so they see
 * what was written to the file and not just what is in memory.
 */
#include "model/Migration.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;

class TestMigration : public QObject {
    Q_OBJECT

    struct Places {
        // Removed with all its content when the test's Places goes out of scope. The functions
        // below only build paths inside it and create nothing.
        QTemporaryDir dir;
        QString data() const { return dir.path() + u"/data"_qs; }
        QString older() const { return data() + u"/Orvik"_qs; }
        QString product() const { return data() + u"/Talvo"_qs; }
        QString olderSettings() const { return dir.path() + u"/Orvik.json"_qs; }
        QString settings() const { return dir.path() + u"/Talvo.json"_qs; }
        void touch(const QString& path, const QByteArray& bytes = "x") const {
            // Creates the parent folders by cutting the last part off the path, so
            // ".../Orvik/snippets.json" first makes ".../Orvik".
            QDir().mkpath(path.section(u'/', 0, -2));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
    };

private slots:
    void libraryFolder_data() {
        QTest::addColumn<bool>("olderExists");
        QTest::addColumn<bool>("productExists");
        QTest::newRow("only the earlier folder") << true << false;
        QTest::newRow("both folders") << true << true;
        QTest::newRow("only ours") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void libraryFolder() {
        QFETCH(bool, olderExists);
        QFETCH(bool, productExists);
        Places p;
        QDir().mkpath(p.data());
        if (olderExists)
            p.touch(p.older() + u"/dictations.json"_qs, "older");
        if (productExists)
            p.touch(p.product() + u"/dictations.json"_qs, "ours");
        UserDefaults settings(p.settings());
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();

        // The folder moves in one case only: the earlier one exists and ours doesn't. With both
        // present nothing is merged: the earlier folder stays, and our file keeps its content.
        const bool moved = olderExists && !productExists;
        QCOMPARE(QFile::exists(p.older()), olderExists && !moved);
        QCOMPARE(QFile::exists(p.product()), olderExists || productExists);
        if (olderExists || productExists) {
            QFile f(p.product() + u"/dictations.json"_qs);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), productExists ? QByteArray("ours") : QByteArray("older"));
        }
    }

    void settingsAreCopiedWhereOursHaveNone() {
        Places p;
        {
            // The inner scope ends this object before the migration opens the same file.
            UserDefaults older(p.olderSettings());
            older.setValue(u"handsFreeDoubleTap"_qs, false);
            older.setValue(u"favoriteLanguages"_qs, QStringList{u"fr_FR"_qs});
            older.setValue(u"trigger"_qs, u"rightOption"_qs);
        }
        UserDefaults settings(p.settings());
        settings.setValue(u"trigger"_qs, u"rightCommand"_qs);
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();

        UserDefaults reread(p.settings());
        QCOMPARE(reread.storedValue(u"handsFreeDoubleTap"_qs), QVariant(false));
        QCOMPARE(reread.stringList(u"favoriteLanguages"_qs), QStringList{u"fr_FR"_qs}); // still a list
        QCOMPARE(reread.storedValue(u"trigger"_qs), QVariant(u"rightCommand"_qs));      // ours wins
        QCOMPARE(reread.storedValue(u"migratedFromOrvik"_qs), QVariant(true));
        // Still the three values set above, so the flag goes into our settings and not into the
        // earlier ones.
        QCOMPARE(UserDefaults(p.olderSettings()).storedValues().size(), 3); // read only
    }

    void runsOncePerProcess() {
        Places p;
        UserDefaults settings(p.settings());
        OlderProductMigration migration(p.data(), settings, p.olderSettings());
        migration.run();
        p.touch(p.older() + u"/snippets.json"_qs);
        UserDefaults(p.olderSettings()).setValue(u"playSounds"_qs, false);
        // By now an earlier folder and a new earlier setting exist and the flag is gone, so
        // everything that would start a migration is in place. Only the memory of the first run
        // can hold the second one back.
        settings.remove(u"migratedFromOrvik"_qs);
        migration.run();
        QVERIFY(QFile::exists(p.older()));
        QVERIFY(!QFile::exists(p.product()));
        QVERIFY(!settings.hasValue(u"playSounds"_qs));
        QVERIFY(!settings.hasValue(u"migratedFromOrvik"_qs));
    }

    void afterTheFlagOnlyTheFolderMoves() {
        Places p;
        UserDefaults settings(p.settings());
        // Stands for a migration finished at an earlier start. The setting must stay behind, while
        // the folder, which doesn't depend on the flag, still moves.
        settings.setValue(u"migratedFromOrvik"_qs, true);
        UserDefaults(p.olderSettings()).setValue(u"playSounds"_qs, false);
        p.touch(p.older() + u"/snippets.json"_qs);
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();
        QVERIFY(!settings.hasValue(u"playSounds"_qs));
        QVERIFY(QFile::exists(p.product() + u"/snippets.json"_qs));
    }

    void nothingToMigrateOnlySetsTheFlag() {
        Places p;
        UserDefaults settings(p.settings());
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();
        QCOMPARE(UserDefaults(p.settings()).storedValues(), (QVariantMap{{u"migratedFromOrvik"_qs, true}}));
        // The data folder isn't created when there is nothing to move into it.
        QVERIFY(!QFile::exists(p.data()));
    }

    void damagedEarlierSettingsCopyNothing() {
        Places p;
        // The text breaks off in the middle of a value. Such a file counts as having no settings,
        // and the flag is set all the same, so later starts don't try the copy again.
        p.touch(p.olderSettings(), "{\"playSounds\": fal");
        UserDefaults settings(p.settings());
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();
        QCOMPARE(UserDefaults(p.settings()).storedValues(), (QVariantMap{{u"migratedFromOrvik"_qs, true}}));
    }

    // Thousands of settings arrive in one write of our file: written once for each, the file grows with
    // every write and the first start took minutes.
    void manySettingsArriveInOneWrite() {
        Places p;
        QJsonObject older;
        for (int i = 0; i < 20000; ++i)
            older.insert(u"setting %1"_qs.arg(i), i);
        p.touch(p.olderSettings(), QJsonDocument(older).toJson());
        UserDefaults settings(p.settings());
        settings.setValue(u"setting 7"_qs, u"ours"_qs);
        QElapsedTimer clock;
        clock.start();
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        const QVariantMap reread = UserDefaults(p.settings()).storedValues();
        // 20000 earlier settings plus the flag. "setting 7" is in both files, so it adds nothing
        // to the count and keeps our value.
        QCOMPARE(reread.size(), 20001);
        QCOMPARE(reread.value(u"setting 7"_qs), QVariant(u"ours"_qs));
        QCOMPARE(reread.value(u"setting 19999"_qs).toInt(), 19999);
        QCOMPARE(reread.value(u"migratedFromOrvik"_qs), QVariant(true));
    }

    // Registered defaults count as values: this is why the application migrates before Prefs exists.
    void registeredDefaultsBlockTheCopy() {
        Places p;
        UserDefaults(p.olderSettings()).setValue(u"playSounds"_qs, false);
        UserDefaults settings(p.settings());
        settings.registerDefaults({{u"playSounds"_qs, true}});
        OlderProductMigration(p.data(), settings, p.olderSettings()).run();
        // The registered default of true makes the setting count as present, so the earlier false
        // isn't copied. storedValue leaves defaults out, so it finds nothing.
        QCOMPARE(settings.storedValue(u"playSounds"_qs), QVariant());
    }
};

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
