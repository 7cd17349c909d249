// The earlier product's settings file, taken over on the first start. Its bytes are never lost: it stays
// as it was, or, when it cannot be read, is kept aside whole. Every key it holds that ours lacked arrives
// with its value; the keys we had keep theirs.

#include "model/Migration.h"
#include "fuzz/FuzzSupport.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::scratchFolder();
    fuzz::clearFolder(folder);
    const QString olderPath = folder + QStringLiteral("/Orvik.json");
    const QString ourPath = folder + QStringLiteral("/Talvo.json");
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::writeFile(olderPath, bytes);
    fuzz::writeFile(ourPath, R"({"keepHistory": false, "localeID": "de_DE"})");

    UserDefaults ours(ourPath);
    const QVariantMap before = ours.storedValues();
    OlderProductMigration(QString(), ours, olderPath).run();

    const QString olderName = olderPath.section(u'/', -1);
    const QStringList kept = fuzz::filesStartingWith(folder, olderName + QStringLiteral(".damaged-"));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const bool readable = bytes.trimmed().isEmpty() || document.isObject();
    if (readable) {
        FUZZ_EXPECT(fuzz::readFile(olderPath) == bytes, "the earlier settings file changed");
        FUZZ_EXPECT(kept.isEmpty(), "a readable earlier settings file was kept aside");
    } else {
        FUZZ_EXPECT(!QFile::exists(olderPath) && kept.size() == 1, "a damaged file was not kept aside once");
        FUZZ_EXPECT(fuzz::readFile(folder + u'/' + kept.first()) == bytes, "the kept copy differs");
    }

    const QVariantMap after = ours.storedValues();
    FUZZ_EXPECT(after.value(QLatin1StringView(OlderProductMigration::flagKey)) == QVariant(true),
                "the migration flag was not set");
    for (auto it = before.begin(); it != before.end(); ++it)
        FUZZ_EXPECT(after.value(it.key()) == it.value(),
                    "a setting we had changed: " + it.key().toStdString());
    if (readable) {
        // As the settings read it: of two equal keys the later one stands.
        const QVariantMap older = document.object().toVariantMap();
        for (auto it = older.begin(); it != older.end(); ++it) {
            const QString& key = it.key();
            if (before.contains(key) || key == QLatin1StringView(OlderProductMigration::flagKey))
                continue;
            FUZZ_EXPECT(after.value(key) == it.value(),
                        "an earlier setting did not arrive: " + key.toStdString());
        }
    }
    FUZZ_EXPECT(UserDefaults(ourPath).storedValues() == after, "our settings file does not read back");
    return 0;
}
