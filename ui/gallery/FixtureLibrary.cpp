#include "ui/gallery/FixtureLibrary.h"

#include "model/AtomicFile.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>

namespace talvo::fixture {

QStringList titles() {
    return {
        QStringLiteral("Weekly planning"),
        QStringLiteral("Quarterly review with the design, research and platform teams about the roadmap "
                       "for the second half of the year and what we drop"),
        QStringLiteral("مراجعة الميزانية الشهرية"),
        QStringLiteral("Standup 🚀 with Maya 👩‍💻"),
        QStringLiteral("<b>Bold</b> & <i>not</i> markup"),
        QStringLiteral("שיחה עם הלקוח"),
        QStringLiteral("Interview notes"),
    };
}

void write(const QString& base, FixtureSize size, const QDateTime& now, unsigned seed) {
    QRandomGenerator random(seed);
    const QStringList names = titles();
    static const QStringList words{QStringLiteral("we"),      QStringLiteral("agreed"), QStringLiteral("to"),
                                   QStringLiteral("ship"),    QStringLiteral("the"),    QStringLiteral("release"),
                                   QStringLiteral("next"),    QStringLiteral("week"),   QStringLiteral("after"),
                                   QStringLiteral("testing"), QStringLiteral("ask"),    QStringLiteral("Maya")};
    const auto sentence = [&](int length) {
        QStringList out;
        for (int i = 0; i < length; ++i)
            out << words[int(random.bounded(qsizetype(words.size())))];
        return out.join(u' ');
    };

    QDir().mkpath(base + QStringLiteral("/Recordings"));
    QList<Dictation> dictations;
    dictations.reserve(size.dictations);
    static const char* apps[][2] = {{"Firefox", "firefox"}, {"Terminal", "org.gnome.Terminal"}, {"Slack", "slack"}};
    for (int i = 0; i < size.dictations; ++i) {
        const auto& app = apps[i % 3];
        const QString text = sentence(4 + int(random.bounded(20)));
        dictations << Dictation{QUuid::createUuid(),
                                now.addSecs(-qint64(i) * 1800 - qint64(random.bounded(600))),
                                text,
                                text,
                                QString::fromLatin1(app[0]),
                                QString::fromLatin1(app[1]),
                                2.0 + random.bounded(20),
                                std::nullopt};
    }
    writeFileAtomically(base + QStringLiteral("/dictations.json"), recordjson::encode(dictations));

    for (int i = 0; i < size.recordings; ++i) {
        Recording r;
        r.id = QUuid::createUuid();
        r.kind = RecordingKind(i % 3);
        r.title = names[i % names.size()];
        r.date = now.addSecs(-qint64(i) * 7200);
        r.duration = 60 + random.bounded(3600);
        r.audioFiles = {QStringLiteral("mic.m4a")};
        r.status = Recording::Status::ready;
        for (int s = 0; s < 6; ++s)
            r.segments << TranscriptSegment{QUuid::createUuid(), s * 5.0, s * 5.0 + 4.5,
                                            s % 2 ? QStringLiteral("Them") : QStringLiteral("You"), sentence(10)};
        const QString folder = base + QStringLiteral("/Recordings/") + uuidText(r.id);
        QDir().mkpath(folder);
        writeFileAtomically(folder + QStringLiteral("/recording.json"), recordjson::encode(r));
    }
}

QList<DictionaryEntry> dictionary(int count) {
    static const QList<QPair<QString, QString>> words{
        {QStringLiteral("Kubernetes"), QStringLiteral("cube netties, kuber nettis")},
        {QStringLiteral("Caitlyn"), QString()},
        {QStringLiteral("Siobhán"), QStringLiteral("shivawn, shevonne, chavon")},
        {QStringLiteral("שלום עליכם"), QStringLiteral("shalom")},
        {QStringLiteral("<b>Acme</b>"), QStringLiteral("acmy,  akmee")},
        {QStringLiteral("PostgreSQL"), QStringLiteral("post gress, postgres q l")},
        {QStringLiteral("Transcontinental Interoperability Working Group"), QStringLiteral("trans continental")},
    };
    // Beyond those, made-up names and their mishearings, all different, as a user's own list would be.
    static const QStringList syllables{
        QStringLiteral("zor"), QStringLiteral("val"), QStringLiteral("kes"), QStringLiteral("tra"),
        QStringLiteral("bim"), QStringLiteral("lo"),  QStringLiteral("quen"), QStringLiteral("dar"),
        QStringLiteral("fi"),  QStringLiteral("ny"),  QStringLiteral("ush"), QStringLiteral("gre"),
        QStringLiteral("po"),  QStringLiteral("wex"), QStringLiteral("ja"),  QStringLiteral("rin")};
    QRandomGenerator random(11);
    QSet<QString> taken;
    QList<DictionaryEntry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i < words.size()) {
            out << DictionaryEntry{QUuid::createUuid(), words[i].second, words[i].first};
            continue;
        }
        QString name;
        QStringList parts;
        while (name.isEmpty() || taken.contains(name)) {
            parts.clear();
            for (int s = 0, n = 2 + int(random.bounded(3)); s < n; ++s)
                parts << syllables[int(random.bounded(qsizetype(syllables.size())))];
            name = parts.join(QString());
            name[0] = name[0].toUpper();
        }
        taken.insert(name);
        out << DictionaryEntry{QUuid::createUuid(), i % 3 ? parts.join(u' ') : QString(), name};
    }
    return out;
}

QList<Snippet> snippets(int count) {
    static const QList<QPair<QString, QString>> texts{
        {QStringLiteral("my calendar link"), QStringLiteral("https://cal.example.com/ada/30min")},
        {QStringLiteral("sign off"), QStringLiteral("Best wishes,\nAda Lovelace\nAnalytical Engines Ltd\n+44 20 7946 0000")},
        {QStringLiteral("my address"), QStringLiteral("12 St James's Square, London SW1Y 4JH")},
        {QStringLiteral("כתובת המשרד"), QStringLiteral("רחוב הרצל 1, תל אביב")},
        {QStringLiteral("<i>review prompt</i>"),
         QStringLiteral("Review this change for correctness first, then clarity, then performance. Point at the "
                        "line, say what breaks and how to mend it. Skip style nits unless they hide a fault, "
                        "and keep the whole review under two hundred words.")},
    };
    QList<Snippet> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto& [trigger, text] = texts[i % texts.size()];
        const QString suffix = i < texts.size() ? QString() : u' ' + QString::number(i / texts.size());
        out << Snippet{QUuid::createUuid(), trigger + suffix, text};
    }
    return out;
}

} // namespace talvo::fixture
