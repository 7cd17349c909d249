/*
 * Makes sample data: write() puts a whole library of dictations and recordings on disk, while
 * dictionary(), snippets() and historyExamples() return lists in memory. The generated wording
 * comes from seeded random generators and repeats from run to run, but every id is a new UUID.
 * writeClip() encodes the short tones that two of the history examples refer to by file name.
 */
#include "ui/gallery/FixtureLibrary.h"

#include "audio/AacFileWriter.h"
#include "model/AtomicFile.h"
#include "model/RecordJson.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>

#include <cmath>
#include <numbers>

namespace talvo::fixture {

// The list mixes a very long title, right-to-left scripts, emoji joined from several code points
// and text that looks like markup, so a view showing them meets each of these. write() deals them
// out in this order.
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

// The seed fixes the texts, durations and time offsets, given the same sizes. All draws come from
// one stream, so adding or moving a draw changes everything generated after it.
void write(const QString& base, FixtureSize size, const QDateTime& now, unsigned seed) {
    QRandomGenerator random(seed);
    const QStringList names = titles();
    static const QStringList words{QStringLiteral("we"),      QStringLiteral("agreed"), QStringLiteral("to"),
                                   QStringLiteral("ship"),    QStringLiteral("the"),    QStringLiteral("release"),
                                   QStringLiteral("next"),    QStringLiteral("week"),   QStringLiteral("after"),
                                   QStringLiteral("testing"), QStringLiteral("ask"),    QStringLiteral("Maya")};
    // Takes the generator by reference, so each call advances the stream shared with the rest of
    // the function.
    const auto sentence = [&](int length) {
        QStringList out;
        for (int i = 0; i < length; ++i)
            out << words[int(random.bounded(qsizetype(words.size())))];
        return out.join(u' ');
    };

    // Makes the base folder as well, which dictations.json below needs even when no recordings are
    // asked for.
    QDir().mkpath(base + QStringLiteral("/Recordings"));
    QList<Dictation> dictations;
    dictations.reserve(size.dictations);
    // Each row is the app's display name and then its identifier.
    static const char* apps[][2] = {{"Firefox", "firefox"}, {"Terminal", "org.gnome.Terminal"}, {"Slack", "slack"}};
    for (int i = 0; i < size.dictations; ++i) {
        const auto& app = apps[i % 3];
        // Between 4 and 23 words.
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
        // With seven titles, recording 7 gets the first title again.
        r.title = names[i % names.size()];
        r.date = now.addSecs(-qint64(i) * 7200);
        // From 60 to 3659 seconds, drawn without regard to the segments below, which end at 29.5
        // seconds.
        r.duration = 60 + random.bounded(3600);
        // Only the name is stored; this function writes no audio.
        r.audioFiles = {QStringLiteral("mic.m4a")};
        r.status = Recording::Status::ready;
        // Six segments start five seconds apart and leave half a second of silence: segment 1 runs
        // from 5.0 to 9.5. The speakers alternate, beginning with "You".
        for (int s = 0; s < 6; ++s)
            r.segments << TranscriptSegment{QUuid::createUuid(), s * 5.0, s * 5.0 + 4.5,
                                            s % 2 ? QStringLiteral("Them") : QStringLiteral("You"), sentence(10)};
        // The folder is named after the id that is also inside recording.json, so the two must
        // stay in step.
        const QString folder = base + QStringLiteral("/Recordings/") + uuidText(r.id);
        QDir().mkpath(folder);
        writeFileAtomically(folder + QStringLiteral("/recording.json"), recordjson::encode(r));
    }
}

// The first seven entries are the fixed words, and a smaller count gives just the first of them.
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
    // The fixed seed gives the same made-up names at each call, and a longer list begins with the
    // same names as a shorter one.
    QRandomGenerator random(11);
    QSet<QString> taken;
    QList<DictionaryEntry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (i < words.size()) {
            // The table holds the name first and its mishearings second, while the entry takes
            // them the other way round.
            out << DictionaryEntry{QUuid::createUuid(), words[i].second, words[i].first};
            continue;
        }
        QString name;
        QStringList parts;
        // Draws again until the name is new. Two to four of 16 syllables give at most 256 + 4096 +
        // 65536 = 69888 names, so count must stay well below that for the loop to end.
        while (name.isEmpty() || taken.contains(name)) {
            parts.clear();
            // n is drawn once, in the loop's initializer, so the length doesn't change while
            // syllables are added.
            for (int s = 0, n = 2 + int(random.bounded(3)); s < n; ++s)
                parts << syllables[int(random.bounded(qsizetype(syllables.size())))];
            name = parts.join(QString());
            name[0] = name[0].toUpper();
        }
        taken.insert(name);
        // The lower-case syllables with spaces between them serve as the mishearing: "zor val" for
        // "Zorval". Every third entry, such as number 9, has none.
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
        // Keeps the triggers distinct when the five texts repeat: number 7 is "my address 1" and
        // number 12 is "my address 2", both with the same text.
        const QString suffix = i < texts.size() ? QString() : u' ' + QString::number(i / texts.size());
        out << Snippet{QUuid::createUuid(), trigger + suffix, text};
    }
    return out;
}

// Writes a quiet 440 Hz tone in mono and returns false as soon as a block fails, or when finishing
// does. seconds must not be negative, since the sample count is unsigned. Zero writes no block and
// only finishes the file.
bool writeClip(const QString& path, double seconds) {
    constexpr double rate = 16000;
    AacFileWriter writer(path, rate, 1);
    const auto total = std::size_t(std::llround(seconds * rate));
    constexpr std::size_t chunk = 4096;
    for (std::size_t at = 0; at < total; at += chunk) {
        // The last block is cut to what remains: two seconds are 32000 samples, seven blocks of
        // 4096 and one of 3328.
        const std::size_t n = std::min(chunk, total - at);
        AudioBlock block({rate, 1}, n);
        // The phase is computed from the position in the whole clip, at + i, so the wave runs on
        // without a jump from one block to the next.
        for (std::size_t i = 0; i < n; ++i)
            block.channels[0][i] = 0.1f * float(std::sin(2 * std::numbers::pi * 440 * double(at + i) / rate));
        if (!writer.write(block))
            return false;
    }
    return writer.finish();
}

// The examples are 2 to 24 minutes old and are added newest first; a new one belongs at the place
// its age gives it.
QList<Dictation> historyExamples(const QDateTime& now, const QString& clipFolder) {
    const auto make = [&](int minutesAgo, const QString& text, const QString& rawText,
                          std::optional<QString> app, std::optional<QString> bundle, double duration) {
        return Dictation{QUuid::createUuid(), now.addSecs(-60 * minutesAgo), text, rawText, std::move(app),
                         std::move(bundle), duration, std::nullopt};
    };
    QList<Dictation> out;
    // Raw and final text differ clearly here: filler words are gone and the spoken "comma" and
    // "three pm" are written out.
    Dictation cleaned = make(2, QStringLiteral("Let's move the design review to Thursday at 3 PM, and ask Maya to "
                                               "bring the new prototype."),
                             QStringLiteral("um so let's move the design review to thursday at three pm comma and "
                                            "uh ask maya to bring the new prototype"),
                             QStringLiteral("Slack"), QStringLiteral("slack"), 7.4);
    // The dictation stores the bare file name and the clip goes into clipFolder under that same
    // name, so both strings must change together. The tone's length is independent of the
    // dictation's stated duration.
    cleaned.audioFile = QStringLiteral("clip-cleaned.m4a");
    writeClip(clipFolder + QStringLiteral("/clip-cleaned.m4a"), 2.0);
    out << cleaned;
    Dictation withClip = make(6, QStringLiteral("Remind me to send the invoice before Friday."),
                              QStringLiteral("Remind me to send the invoice before Friday."),
                              QStringLiteral("Firefox"), QStringLiteral("firefox"), 3.2);
    withClip.audioFile = QStringLiteral("clip-invoice.m4a");
    writeClip(clipFolder + QStringLiteral("/clip-invoice.m4a"), 3.0);
    out << withClip;
    // Has an app name but no identifier.
    out << make(11, QStringLiteral("مرحبا، أرسل التقرير إلى الفريق قبل نهاية الأسبوع من فضلك."),
                QStringLiteral("مرحبا أرسل التقرير إلى الفريق قبل نهاية الأسبوع من فضلك"), QStringLiteral("Telegram"),
                std::nullopt, 4.1);
    // Has neither app nor identifier, and a duration of zero, so a view must cope with all three.
    out << make(15, QStringLiteral("שלח את הקובץ ל-Dana ב-Slack, תודה 🙏"), QStringLiteral("שלח את הקובץ ל-Dana ב-Slack, תודה 🙏"),
                std::nullopt, std::nullopt, 0);
    out << make(19, QStringLiteral("Ship it 🚀🎉 — the launch checklist is done ✅ and the team 👩‍💻👨‍💻 is ready."),
                QStringLiteral("ship it 🚀🎉 the launch checklist is done ✅ and the team 👩‍💻👨‍💻 is ready"),
                QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"), 5.0);
    QStringList longText;
    for (int i = 0; i < 60; ++i)
        longText << QStringLiteral("This is sentence %1 of a long dictation about the quarterly plan.").arg(i + 1);
    // Sixty numbered sentences in one paragraph, which make it easy to see where a shortened view
    // cuts the text.
    out << make(24, longText.join(u' '), longText.join(u' '), QStringLiteral("Firefox"), QStringLiteral("firefox"), 95);
    return out;
}

} // namespace talvo::fixture
