// Talvo.json as the settings read it at start: the user defaults over the file, and every setting read
// through Prefs. A file that cannot be read as settings is kept aside with its bytes, never written over;
// one that reads is left as it is by reading, and written back whole it reads the same values again.

#include "fuzz/FuzzSupport.h"
#include "model/Prefs.h"
#include "model/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>

using namespace talvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = fuzz::scratchFolder();
    fuzz::clearFolder(folder);
    // The same names for every input: the store caches nothing between instances, and clearFolder
    // leaves nothing of the previous input behind.
    const QString path = folder + QStringLiteral("/Talvo.json");
    const QByteArray bytes = fuzz::bytes(data, size);
    fuzz::writeFile(path, bytes);

    const QString name = path.section(u'/', -1);
    const bool readable = bytes.trimmed().isEmpty() || QJsonDocument::fromJson(bytes).isObject();
    UserDefaults defaults(path);
    Prefs prefs(defaults, QStringLiteral("en_US"));
    const QVariantMap held = defaults.storedValues();

    if (!readable) {
        FUZZ_EXPECT(!QFile::exists(path), "a damaged settings file was left in place");
        const QStringList kept = fuzz::filesStartingWith(folder, name + QStringLiteral(".damaged-"));
        FUZZ_EXPECT(kept.size() == 1, "a damaged settings file was not kept aside once");
        FUZZ_EXPECT(fuzz::readFile(folder + u'/' + kept.first()) == bytes, "the kept copy differs");
        FUZZ_EXPECT(held.isEmpty(), "settings read from a damaged file");
        return 0;
    }
    FUZZ_EXPECT(fuzz::readFile(path) == bytes, "reading the settings changed the file");

    // Any change writes every setting held; the file then reads back the same values.
    prefs.setOnboarded(!prefs.onboarded());
    QVariantMap expected = defaults.storedValues();
    const QString copy = folder + QStringLiteral("/Again.json");
    fuzz::writeFile(copy, fuzz::readFile(path));
    const UserDefaults again(copy);
    FUZZ_EXPECT(
        fuzz::filesStartingWith(folder, copy.section(u'/', -1) + QStringLiteral(".damaged-")).isEmpty(),
        "written settings did not read back");
    FUZZ_EXPECT(again.storedValues() == expected, fuzz::readFile(copy).left(2000).toStdString());
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it.key() != QLatin1String("onboarded"))
            FUZZ_EXPECT(expected.value(it.key()) == it.value(), it.key().toStdString());
    }
    return 0;
}
