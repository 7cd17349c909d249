// The inspector of one recording: speakers and their shares, the rename rule of a speaker row, the
// information rows, the follow-up e-mail's mail link, and the view-model's actions over a library on a
// temporary folder with stand-ins for the desktop.

#include "model/AppState.h"
#include "model/Library.h"
#include "model/Prefs.h"
#include "ui/gallery/Render.h"
#include "ui/gallery/ShellRig.h"
#include "ui/shell/ShellWindow.h"
#include "ui/kit/Toast.h"
#include "ui/recordings/DeleteRequest.h"
#include "ui/recordings/InspectorTexts.h"
#include "ui/recordings/RecordingInspector.h"
#include "ui/recordings/RecordingPages.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include "ui/kit/RelativeDay.h"

#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace talvo;
using namespace talvo::inspector;

namespace {

// "Name|text" makes a segment of that speaker; "|text" one without a speaker.
QList<TranscriptSegment> segmentsOf(const QStringList& lines) {
    // Segments lie end to end from zero, two seconds each, so their order in the list is also
    // their order in time.
    QList<TranscriptSegment> out;
    double start = 0;
    for (const QString& line : lines) {
        // Only the first bar splits, so a text may hold further bars. A line without one gives -1,
        // and mid(0) then takes the whole line as text.
        const qsizetype bar = line.indexOf(u'|');
        TranscriptSegment s;
        s.id = QUuid::createUuid();
        s.start = start;
        s.end = start + 2;
        start += 2;
        // Greater than zero, not merely found: in "|text" the bar is at 0 and the speaker stays
        // unset, which is how a test gets words that belong to nobody.
        if (bar > 0)
            s.speaker = line.left(bar);
        s.text = line.mid(bar + 1);
        out << s;
    }
    return out;
}

// Each call makes a new id, so two recordings with the same content still count as two in the
// library.
Recording recordingOf(RecordingKind kind, const QStringList& lines = {}) {
    Recording r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    // The slash, the colon and the question mark are there for the export test, which expects each
    // of them as a hyphen in the suggested file name.
    r.title = u"Plan/Review: Q3?"_qs;
    // The time is given in UTC, and main() sets the process to UTC as well, so a test can expect
    // 14:05 on any machine.
    r.date = QDateTime(QDate(2026, 3, 12), QTime(14, 5), QTimeZone::utc());
    // 3725 seconds are 3600 + 2 * 60 + 5, shown as "1:02:05" in the Length row.
    r.duration = 3725;
    r.status = Recording::Status::ready;
    r.segments = segmentsOf(lines);
    return r;
}

// Joins the rows to "name:share name:share", so that one comparison checks the names, their order
// and the numbers together.
QString sharesText(const QList<SpeakerShare>& shares) {
    QStringList out;
    for (const auto& s : shares)
        out << s.name + u':' + QString::number(s.share);
    return out.join(u' ');
}

QStringList labelsOf(const QList<InfoRow>& rows) {
    QStringList out;
    for (const auto& row : rows)
        out << row.label;
    return out;
}

// A label that is not there gives an empty string, so the tests that use this compare with a value
// that isn't empty.
QString valueOf(const QVariantList& rows, const QString& label) {
    for (const QVariant& row : rows)
        if (row.toMap().value(u"label"_qs) == label)
            return row.toMap().value(u"value"_qs).toString();
    return {};
}

// Runs the edits the inspector left for the next turn of the event loop.
void settle() {
    // A null receiver means every object of this thread; the event type limits it to queued calls,
    // so layout, timers and deferred deletes do not run here. Tests without a window call this
    // between an edit and the check of the library.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

QQuickItem* find(QQuickWindow& window, const QString& name) {
    return findItem(window.contentItem(), name);
}

// The main window on the recording's page once it has drawn a frame; null when it drew none.
QQuickWindow* showRecording(ShellRig& rig, const Recording& r) {
    // The recording is stored and selected before the window shows, so the first frame already
    // belongs to its page.
    rig.library->upsertRecording(r);
    rig.appState->selectRecording(r.id);
    rig.window->showMainWindow();
    QQuickWindow* window = rig.window->window();
    // The window is returned only after a frame. Callers must check for null before they use it,
    // since QVERIFY can leave only the function it stands in.
    return window && waitForFirstFrame(*window) ? window : nullptr;
}

// The visible item named `name` whose text is `text`.
QQuickItem* findWithText(QQuickWindow& window, const QString& name, const QString& text) {
    // Rows of one list share an item name, so the text tells them apart. Hidden items are passed
    // over, which lets a test use a null result as "closed" or "gone".
    for (QQuickItem* item : findItems(window.contentItem(), name))
        if (item->isVisible() && item->property("text").toString() == text)
            return item;
    return nullptr;
}

// The keys go to the window, which hands them to the item with active focus; wait for the field's
// focus before calling this. One byte is one key, so the text has to be plain ASCII.
void type(QQuickWindow& window, const QByteArray& text) {
    for (const char c : text)
        QTest::keyClick(&window, c);
}

// Several items can carry this name, and the visible one belongs to the row being edited. Null
// means that no row is in editing.
QQuickItem* visibleField(QQuickWindow& window) {
    for (QQuickItem* item : findItems(window.contentItem(), u"speakerField"_qs))
        if (item->isVisible())
            return item;
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they stand here, and a slot whose name ends in _data
// fills the table for its namesake, which then runs once per row. The text rules are called
// directly, the view-model is made over a ShellRig without showing a window, and the page tests
// drive the real window. Each test that needs a rig makes its own, so no library, clipboard or
// gate carries over to the next one.
class TestInspector : public QObject {
    Q_OBJECT

private slots:
    void shares_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        // The total is 30 + 60 + 10 = 100 words. Were the ten unlabelled ones left out, the shares
        // would be 33 and 66 of 90.
        QTest::newRow("unlabelled words count in the total")
            << QStringList{u"Them|"_qs + QString(u"w "_qs).repeated(30), u"You|"_qs + QString(u"w "_qs).repeated(60),
                           u"|"_qs + QString(u"w "_qs).repeated(10)}
            << u"Them:30 You:60"_qs;
        // Two of three is 66.7 and one of three 33.3; both are cut, not rounded, so the shares
        // need not add up to 100.
        QTest::newRow("two of three rounds down") << QStringList{u"A|one two"_qs, u"B|three"_qs} << u"A:66 B:33"_qs;
        // In floating point 0.29 * 100 comes out just under 29, and cutting that gives 28. The
        // share has to be exact for whole percentages such as this one.
        QTest::newRow("29 of 100 is 29, not 28")
            << QStringList{u"A|"_qs + QString(u"w "_qs).repeated(29), u"B|"_qs + QString(u"w "_qs).repeated(71)}
            << u"A:29 B:71"_qs;
        // With a total of zero there is nothing to divide by, yet both speakers keep their rows.
        // B's text is only white space, which makes no word.
        QTest::newRow("no words: 0 everywhere") << QStringList{u"A|"_qs, u"B| \n "_qs} << u"A:0 B:0"_qs;
        QTest::newRow("one word is 100") << QStringList{u"A|hello"_qs, u"B|"_qs} << u"A:100 B:0"_qs;
        // A speaks twice, 2 + 1 words of 4 in all, and gets one row with 75.
        QTest::newRow("words summed over segments")
            << QStringList{u"A|a b"_qs, u"B|c"_qs, u"A|d"_qs} << u"A:75 B:25"_qs;
        // All shares are equal here, so only the order is tested: capitals come before small
        // letters, and "Ä" after all of ASCII, whatever the locale would say.
        QTest::newRow("code-point order") << QStringList{u"alice|x"_qs, u"Zed|x"_qs, u"Ärger|x"_qs, u"Bo|x"_qs}
                                          << u"Bo:25 Zed:25 alice:25 Ärger:25"_qs;
        // UTF-16 would put the emoji's surrogates before U+FFFD.
        QTest::newRow("beyond the surrogates") << QStringList{u"😀|x"_qs, u"\uFFFD|x"_qs} << u"\uFFFD:50 😀:50"_qs;
        // Words without a speaker count in the total but make no row of their own.
        QTest::newRow("no speakers") << QStringList{u"|just words"_qs} << QString();
        QTest::newRow("empty transcript") << QStringList{} << QString();
    }
    void shares() {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        QCOMPARE(sharesText(speakerShares(segmentsOf(lines))), expected);
    }

    void groupingKeepsTranscriptOrder() {
        const auto segments = segmentsOf({u"B|one"_qs, u"|two"_qs, u"A|three"_qs, u"B|four"_qs});
        const auto groups = groupSegmentsBySpeaker(segments);
        // The keys come back sorted, not in the order of speaking: B speaks first and still
        // follows A. Segments without a speaker are kept under the empty key, which sorts before
        // the others.
        QCOMPARE(groups.keys(), (QStringList{QString(), u"A"_qs, u"B"_qs}));
        QCOMPARE(groups[u"B"_qs].size(), 2);
        // Inside one group the transcript's order holds, even though other speakers came in
        // between.
        QCOMPARE(groups[u"B"_qs][0].text, u"one"_qs);
        QCOMPARE(groups[u"B"_qs][1].text, u"four"_qs);
        QCOMPARE(groups[QString()][0].text, u"two"_qs);
        QVERIFY(groupSegmentsBySpeaker({}).isEmpty());
    }

    // The draft is the text the rename field opens with. Labels such as "Speaker 2" and "Them"
    // open empty, so a name can be typed at once; other names open as they are, ready to be
    // corrected.
    void renameDraft_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("draft");
        QTest::newRow("numbered speaker") << u"Speaker 2"_qs << QString();
        QTest::newRow("the other side") << u"Them"_qs << QString();
        QTest::newRow("you") << u"You"_qs << u"You"_qs;
        QTest::newRow("a chosen name") << u"Alex"_qs << u"Alex"_qs;
        // The label is matched with its case, so this counts as a name somebody chose.
        QTest::newRow("lower-case label") << u"speaker 3"_qs << u"speaker 3"_qs;
        // "Speaker" alone at the start is not enough: the blank after it belongs to the label.
        QTest::newRow("no blank after Speaker") << u"Speakers"_qs << u"Speakers"_qs;
    }
    void renameDraft() {
        QFETCH(QString, name);
        QFETCH(QString, draft);
        // The qualified name is needed: inside the class the plain one finds this slot, which
        // hides the function of the namespace.
        QCOMPARE(inspector::renameDraft(name), draft);
    }

    // The target is the name that is really stored after an edit. Blank drafts, an unchanged name
    // and "You" give none, and the speaker then keeps the old name.
    void renameTarget_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("target"); // empty: nothing renamed
        QTest::newRow("empty") << u"Them"_qs << QString() << QString();
        QTest::newRow("blank") << u"Them"_qs << u" \t\n "_qs << QString();
        // The draft is trimmed before it is compared with the old name, so blanks around the same
        // name are no rename.
        QTest::newRow("unchanged") << u"Alex"_qs << u" Alex "_qs << QString();
        // "You" is refused as a new name in exactly this spelling; the lower-case row below goes
        // through.
        QTest::newRow("you") << u"Speaker 1"_qs << u"You"_qs << QString();
        QTest::newRow("trimmed") << u"Speaker 1"_qs << u"  Bob \n"_qs << u"Bob"_qs;
        // The comparison with the old name respects case, so correcting only a capital letter is a
        // real rename.
        QTest::newRow("case differs") << u"alex"_qs << u"Alex"_qs << u"Alex"_qs;
        // Only "You" is set apart. Names that look like numbered labels, even with zero or a
        // negative number, are taken as typed.
        QTest::newRow("speaker zero") << u"Them"_qs << u"Speaker 0"_qs << u"Speaker 0"_qs;
        QTest::newRow("negative speaker") << u"Them"_qs << u"Speaker -1"_qs << u"Speaker -1"_qs;
        QTest::newRow("you in lower case") << u"Them"_qs << u"you"_qs << u"you"_qs;
    }
    void renameTarget() {
        QFETCH(QString, name);
        QFETCH(QString, draft);
        QFETCH(QString, target);
        // value_or turns "no target" into an empty string, so that the table can hold both
        // outcomes in one column.
        QCOMPARE(inspector::renameTarget(name, draft).value_or(QString()), target);
    }

    // The Speakers row belongs to meetings only, while the App row depends on whether an app name
    // is set, for a file as well as for a meeting. The remaining rows are there for each kind
    // tested.
    void infoRowLabels_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withApp");
        QTest::addColumn<QStringList>("labels");
        const QString r = u"Recorded"_qs, l = u"Length"_qs, a = u"App"_qs, s = u"Speakers"_qs, w = u"Words"_qs,
                      lang = u"Language"_qs, m = u"Speech model"_qs;
        QTest::newRow("meeting with an app") << int(RecordingKind::meeting) << true << QStringList{r, l, a, s, w, lang, m};
        QTest::newRow("meeting without") << int(RecordingKind::meeting) << false << QStringList{r, l, s, w, lang, m};
        QTest::newRow("voice note") << int(RecordingKind::note) << false << QStringList{r, l, w, lang, m};
        QTest::newRow("file") << int(RecordingKind::file) << true << QStringList{r, l, a, w, lang, m};
    }
    void infoRowLabels() {
        QFETCH(int, kind);
        QFETCH(bool, withApp);
        QFETCH(QStringList, labels);
        // The recording has no segments, so this also shows that the Words row is listed when
        // there is nothing to count.
        Recording r = recordingOf(RecordingKind(kind));
        if (withApp)
            r.appName = u"Zoom"_qs;
        QCOMPARE(labelsOf(infoRows(r, 3, {})), labels);
    }

    // The rows are read by position, which holds only for a meeting with an app: Recorded, Length,
    // App, Speakers, Words. Without the app name each row after Length would move up by one.
    void infoRowValues() {
        // "word " repeated 1234 times gives 1234 words, just enough for the thousands separator of
        // "1,234".
        Recording r = recordingOf(RecordingKind::meeting, {u"You|"_qs + QString(u"word "_qs).repeated(1234)});
        r.appName = u"Zoom"_qs;
        const QList<InfoRow> rows = infoRows(r, 1, {});
        // Hours and minutes only, also where the locale's short time style has seconds (the C locale's).
        QCOMPARE(rows[0].value, u"Mar 12, 2026, "_qs + hoursAndMinutes(QTime(14, 5)));
        // The expected text above comes from a helper for the time; this line checks apart from
        // that helper that no seconds are shown.
        QVERIFY(!rows[0].value.contains(u"14:05:00"_qs));
        QCOMPARE(rows[1].value, u"1:02:05"_qs);
        QCOMPARE(rows[2].value, u"Zoom"_qs);
        QCOMPARE(rows[3].value, u"1"_qs);
        QCOMPARE(rows[4].value, u"1,234"_qs);
    }

    // Language and model are decided together. Whisper's own language counts only when Whisper is
    // installed and the engine is "whisper" or "automatic"; in the other rows the dictation locale
    // gives the language and PocketSphinx is the model.
    void language_data() {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("whisperInstalled");
        QTest::addColumn<QString>("whisperLanguage");
        QTest::addColumn<QString>("localeID");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("model");
        const int automatic = int(SpeechEngineChoice::automatic), whisper = int(SpeechEngineChoice::whisper),
                  classic = int(SpeechEngineChoice::classic);
        QTest::newRow("whisper detects") << whisper << true << u"auto"_qs << u"en_US"_qs << u"Detected automatically"_qs
                                         << u"Whisper large-v3 turbo"_qs;
        // "Automatic" takes Whisper when it is installed, so its language "de" wins over the
        // locale en_US.
        QTest::newRow("whisper in german") << automatic << true << u"de"_qs << u"en_US"_qs << u"German"_qs
                                           << u"Whisper large-v3 turbo"_qs;
        // A code that has no known name is shown as it is, rather than as an empty value.
        QTest::newRow("whisper, unknown code") << whisper << true << u"qq"_qs << u"en_US"_qs << u"qq"_qs
                                               << u"Whisper large-v3 turbo"_qs;
        // The same "automatic" without Whisper falls back: the "auto" of the Whisper language is
        // ignored and en_US is spelled out.
        QTest::newRow("no model: the dictation language")
            << automatic << false << u"auto"_qs << u"en_US"_qs << u"English (United States)"_qs << u"PocketSphinx"_qs;
        // An explicit choice of the classic engine stands even though Whisper is installed.
        QTest::newRow("classic ignores whisper") << classic << true << u"auto"_qs << u"fr_FR"_qs
                                                 << u"French (France)"_qs << u"PocketSphinx"_qs;
        QTest::newRow("unknown locale") << classic << false << u"auto"_qs << u"zz_ZZ"_qs << u"zz_ZZ"_qs
                                        << u"PocketSphinx"_qs;
    }
    void language() {
        QFETCH(int, engine);
        QFETCH(bool, whisperInstalled);
        QFETCH(QString, whisperLanguage);
        QFETCH(QString, localeID);
        QFETCH(QString, language);
        QFETCH(QString, model);
        SpeechSettings s;
        s.engine = SpeechEngineChoice(engine);
        s.whisperInstalled = whisperInstalled;
        s.whisperLanguage = whisperLanguage;
        s.localeID = localeID;
        // Both values are taken from the same settings, so that the Language row never describes a
        // different engine than the Speech model row.
        QCOMPARE(languageValue(s), language);
        QCOMPARE(speechModelValue(s), model);
    }

    // Having the analyzer is not enough for it to be named: with the same availability, the
    // classic choice still shows PocketSphinx.
    void speechAnalyzerWhereTheSystemHasOne() {
        SpeechSettings s;
        s.analyzerAvailable = true;
        s.engine = SpeechEngineChoice::apple;
        QCOMPARE(speechModelValue(s), u"Speech analyzer"_qs);
        s.engine = SpeechEngineChoice::classic;
        QCOMPARE(speechModelValue(s), u"PocketSphinx"_qs);
    }

    // A subject is taken only from the very first line, in any case, and only when a plain line
    // feed ends it. Otherwise the subject is "Follow-up" and the whole draft, untouched, becomes
    // the body.
    void subjectRule_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        // When a subject was found, it is trimmed and the body loses the blank lines around it;
        // the line break between "Hi team," and "thanks." stays.
        QTest::newRow("subject line") << u"Subject: Next steps \n\nHi team,\nthanks.\n\n"_qs << u"Next steps"_qs
                                      << u"Hi team,\nthanks."_qs;
        QTest::newRow("any case") << u"SUBJECT:Budget\nBody"_qs << u"Budget"_qs << u"Body"_qs;
        // A subject line that is there but blank gives an empty subject. "Follow-up" is only for
        // drafts without a subject line.
        QTest::newRow("empty subject") << u"subject:   \nBody"_qs << QString() << u"Body"_qs;
        // Nothing follows the line, so it is not split off: taking it as the subject would leave
        // an empty body.
        QTest::newRow("no line feed") << u"subject: only a line"_qs << u"Follow-up"_qs << u"subject: only a line"_qs;
        // A first line ended by CRLF is not read as a subject line, and the body keeps its
        // carriage returns.
        QTest::newRow("CRLF lines") << u"Subject: Hi\r\nBody\r\n"_qs << u"Follow-up"_qs << u"Subject: Hi\r\nBody\r\n"_qs;
        // The prefix has to be the first character of the draft. Neither a blank nor an empty line
        // before it is skipped.
        QTest::newRow("blank before the subject")
            << u" Subject: Hi\nBody"_qs << u"Follow-up"_qs << u" Subject: Hi\nBody"_qs;
        QTest::newRow("blank line before the subject")
            << u"\nSubject: Hi\nBody"_qs << u"Follow-up"_qs << u"\nSubject: Hi\nBody"_qs;
        // Without a subject nothing is trimmed, unlike the body in the first row.
        QTest::newRow("no subject keeps its blank lines")
            << u"\n\nHello,\nsee you.\n\n"_qs << u"Follow-up"_qs << u"\n\nHello,\nsee you.\n\n"_qs;
    }
    void subjectRule() {
        QFETCH(QString, draft);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        const MailParts parts = mailParts(draft);
        QCOMPARE(parts.subject, subject);
        QCOMPARE(parts.body, body);
    }

    // Whatever the draft holds reaches the mail program as it was.
    void mailLinkRoundTrip_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        // Each of these characters means something in a link: left as it is, "%41" would be read
        // back as "A", and "&" or "#" would end the body early. The first line ends in a plain
        // line feed so that the subject is found; the CRLF after it is part of the body and has to
        // survive.
        QTest::newRow("reserved characters")
            << u"Subject: R&D #1 + 100% = ok?\nA&B=C; x+y #2 %41 ?q\r\nnext line"_qs << u"R&D #1 + 100% = ok?"_qs
            << u"A&B=C; x+y #2 %41 ?q\r\nnext line"_qs;
        // Text outside ASCII is included because it must go through UTF-8 and percent-encoding and
        // come back whole, joined emoji too.
        QTest::newRow("emoji and right to left") << u"subject: 🚀 שלום\n👩‍💻 مرحبا بكم\nline"_qs << u"🚀 שלום"_qs
                                                 << u"👩‍💻 مرحبا بكم\nline"_qs;
        QTest::newRow("no subject line") << u"Hi & bye"_qs << u"Follow-up"_qs << u"Hi & bye"_qs;
    }
    void mailLinkRoundTrip() {
        QFETCH(QString, draft);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        const QUrl link = mailLink(draft);
        QVERIFY(link.isValid());
        QCOMPARE(link.scheme(), u"mailto"_qs);
        // An empty path means no recipient: the link fills in the subject and the body, and the
        // user picks whom to write to.
        QVERIFY(link.path().isEmpty());
        // The encoded form is what another program receives, so the checks on reserved characters
        // look at it and not at the decoded URL.
        const QString encoded = QString::fromLatin1(link.toEncoded());
        QVERIFY2(encoded.startsWith(u"mailto:?subject="_qs), qPrintable(encoded));
        // Only the separator between the two items is a bare "&".
        QCOMPARE(encoded.count(u'&'), 1);
        // A bare "#" would start a fragment and cut off the body. A bare "+" needs its own check,
        // because QUrlQuery reads it back unchanged while other readers take it for a blank.
        QVERIFY(!encoded.contains(u'#') && !encoded.contains(u'+') && !encoded.contains(u'\n'));
        // Reading the link back with full decoding shows what the mail program gets; it must equal
        // the parts of the draft character for character.
        const QUrlQuery query(link);
        const auto items = query.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].first, u"subject"_qs);
        QCOMPARE(items[0].second, subject);
        QCOMPARE(items[1].first, u"body"_qs);
        QCOMPARE(items[1].second, body);
    }

    // ---- the view-model -------------------------------------------------------------------------------

    void sectionsFollowTheKind_data() {
        // The kind decides before the content does: a voice note is titled "Highlights" and
        // reports no summary even when one is stored.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withSummary");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("hasSummary");
        QTest::newRow("meeting with a summary") << int(RecordingKind::meeting) << true << u"Summary"_qs << true;
        QTest::newRow("file without") << int(RecordingKind::file) << false << u"Summary"_qs << false;
        QTest::newRow("voice note") << int(RecordingKind::note) << true << u"Highlights"_qs << false;
    }
    void sectionsFollowTheKind() {
        QFETCH(int, kind);
        QFETCH(bool, withSummary);
        QFETCH(QString, title);
        QFETCH(bool, hasSummary);
        ShellRig rig(fixture::empty);
        // The transcript names two speakers for every kind, so an empty speaker list below comes
        // from the kind and not from missing data.
        Recording r = recordingOf(RecordingKind(kind), {u"You|hi there"_qs, u"Them|hello"_qs});
        if (withSummary)
            r.summary = QString(); // even an empty summary counts
        rig.library->upsertRecording(r);
        // The model gets the id and not the recording, so it follows later changes of the library.
        // The rig has to outlive it, because it works through the rig's inspector object.
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        QVERIFY(model.exists());
        QCOMPARE(model.writeUpTitle(), title);
        QCOMPARE(model.hasSummary(), hasSummary);
        QCOMPARE(model.speakers().size(), RecordingKind(kind) == RecordingKind::meeting ? 2 : 0);
        QVERIFY(model.tasks().isEmpty());
        QVERIFY(model.highlights().isEmpty());
    }

    void goneRecordingShowsNothing() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, {u"You|hi"_qs});
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        QVERIFY(model.exists());
        rig.library->deleteRecording(r.id);
        // The model is asked right after the deletion, without a turn of the event loop: a page
        // that still holds it must not show old rows.
        QVERIFY(!model.exists());
        QVERIFY(model.speakers().isEmpty() && model.info().isEmpty());
        // Its actions change nothing and do not crash.
        model.toggleTask(QUuid::createUuid().toString());
        model.commitRename(u"You"_qs, u"Ada"_qs);
        // An edit may be left for the next turn, so the queue is emptied before the library is
        // checked; otherwise a late edit would go unseen.
        settle();
        QVERIFY(rig.library->recordings().isEmpty());
        model.copyTranscript();
        // The clipboard stays as it was: copying from a recording that is gone must not replace
        // its content with an empty text.
        QVERIFY(rig.pasteboard.items().isEmpty());
    }

    // The hint that a speaker can be renamed needs at least two speakers; with none or one it
    // stays away.
    void hintFromTwoSpeakers() {
        ShellRig rig(fixture::empty);
        const Recording none = recordingOf(RecordingKind::meeting, {u"|no names here"_qs});
        const Recording one = recordingOf(RecordingKind::meeting, {u"You|hi"_qs});
        const Recording two = recordingOf(RecordingKind::meeting, {u"You|hi"_qs, u"Speaker 1|yo"_qs});
        for (const auto& r : {none, one, two})
            rig.library->upsertRecording(r);
        RecordingInspectorModel a(&rig.recordings->inspector(), none.id), b(&rig.recordings->inspector(), one.id),
            c(&rig.recordings->inspector(), two.id);
        QCOMPARE(a.speakers().size(), 0);
        QVERIFY(!a.renameHint());
        // The row is kept with "0" where nobody is named, in line with the rule that each meeting
        // has a Speakers row.
        QCOMPARE(valueOf(a.info(), u"Speakers"_qs), u"0"_qs);
        QCOMPARE(b.speakers().size(), 1);
        QVERIFY(!b.renameHint());
        QVERIFY(c.renameHint());
        // Each of the two says one word of two, hence "50%".
        QCOMPARE(c.speakers().at(0).toMap().value(u"shareText"_qs).toString(), u"50%"_qs);
    }

    void renameGoesThroughTheLibrary() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, {u"Them|hi"_qs, u"Speaker 1|a b c"_qs, u"Them|ok"_qs});
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        // The spy is made after the recording is stored, so it counts only what the renames cause.
        QSignalSpy changed(&model, &RecordingInspectorModel::changed);
        QCOMPARE(model.renameDraft(u"Them"_qs), QString());
        // Refused names are reported at once by the return value, and the model sends no signal
        // for them.
        QVERIFY(!model.commitRename(u"Them"_qs, u"You"_qs));
        QVERIFY(!model.commitRename(u"Them"_qs, u"  "_qs));
        QCOMPARE(changed.count(), 0);
        QVERIFY(model.commitRename(u"Them"_qs, u" Ada "_qs));
        // commitRename only says that the rename was accepted; the library is changed in the next
        // turn. Without this line the segments would still read "Them".
        settle();
        const auto stored = rig.library->findRecording(r.id)->segments;
        QCOMPARE(stored[0].speaker, u"Ada"_qs);
        QCOMPARE(stored[1].speaker, u"Speaker 1"_qs);
        QCOMPARE(stored[2].speaker, u"Ada"_qs);
        // Two segments were renamed, but they are stored in one change, so the page refreshes
        // once.
        QCOMPARE(changed.count(), 1);
        // Renamed onto another speaker's name, the two become one row with the added share.
        QVERIFY(model.commitRename(u"Speaker 1"_qs, u"Ada"_qs));
        settle();
        QCOMPARE(model.speakers().size(), 1);
        // Ada now has 1 + 1 words from "Them" and 3 from "Speaker 1", which are all 5 and so 100
        // percent.
        QCOMPARE(model.speakers().at(0).toMap().value(u"share"_qs).toInt(), 100);
    }

    void tickedTaskSurvivesReloading() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, {u"You|send it"_qs});
        r.tasks = {TaskItem::make(u"Send the deck"_qs), TaskItem::make(u"Book the room"_qs)};
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        QCOMPARE(model.tasks().size(), 2);
        // The id is passed here without braces, and with braces when the task is unticked below;
        // the model has to accept both.
        model.toggleTask(r.tasks[1].id.toString(QUuid::WithoutBraces));
        settle();
        // Only the second task was toggled, and the order of the list is kept, so position 1 is
        // checked together with the untouched position 0.
        QVERIFY(model.tasks().at(1).toMap().value(u"done"_qs).toBool());
        QVERIFY(!model.tasks().at(0).toMap().value(u"done"_qs).toBool());
        // A task no longer there changes nothing.
        model.toggleTask(QUuid::createUuid().toString());
        settle();
        // The library has to write its changes out before a second one reads the same folder.
        rig.library->flush();
        // A second library over the same folder knows only what is on disk, so this proves that
        // the tick was saved and not merely kept in memory.
        Library reloaded(rig.library->baseFolder(), [](const QString&) { return true; }, [] {}, rig.clock);
        const auto stored = reloaded.findRecording(r.id);
        QVERIFY(stored);
        QVERIFY(!stored->tasks[0].done);
        QVERIFY(stored->tasks[1].done);
        // And back.
        model.toggleTask(r.tasks[1].id.toString());
        settle();
        QVERIFY(!rig.library->findRecording(r.id)->tasks[1].done);
    }

    void writeUpShowsItsMessage() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting);
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        // A closed gate holds each write-up that is asked for, so the state in between can be
        // looked at; opening it lets the write-ups end with the message set by then.
        rig.writeUps.close();
        rig.writeUpMessage = u"There's no speech in this recording to summarize."_qs;
        model.writeUp();
        QVERIFY(model.working());
        QVERIFY(model.error().isEmpty());
        model.writeUp(); // the buttons are off: nothing more is asked
        // One id after two calls: while a write-up is running, a second request is dropped and not
        // queued.
        QCOMPARE(rig.writeUpsAsked, QList<QUuid>{r.id});
        rig.writeUps.open();
        QVERIFY(!model.working());
        QCOMPARE(model.error(), *rig.writeUpMessage);
        // The next write-up clears the message when it starts and when it has none.
        rig.writeUpMessage.reset();
        rig.writeUps.close();
        model.writeUp();
        // Checked while the gate is still closed, so it is the start of the new write-up that
        // clears the old message, not its end.
        QVERIFY(model.error().isEmpty());
        rig.writeUps.open();
        QVERIFY(!model.working() && model.error().isEmpty());
    }

    // The write-up belongs to its recording: the inspector of another recording starts idle, and the
    // end of a write-up whose inspector is gone touches nothing.
    void writeUpOutlivesItsInspector() {
        ShellRig rig(fixture::empty);
        const Recording a = recordingOf(RecordingKind::meeting), b = recordingOf(RecordingKind::meeting);
        rig.library->upsertRecording(a);
        rig.library->upsertRecording(b);
        rig.writeUps.close();
        // Held by pointer so that it can be destroyed while its write-ups are still waiting at the
        // gate.
        auto first = std::make_unique<RecordingInspectorModel>(&rig.recordings->inspector(), a.id);
        first->writeUp();
        first->writeDraft();
        first.reset();
        RecordingInspectorModel second(&rig.recordings->inspector(), b.id);
        // Being busy is kept per recording. A's two write-ups are still running, and B's inspector
        // must have its buttons on.
        QVERIFY(!second.working() && !second.draftWorking());
        // The message is set before the gate opens, so an ending that reached the wrong inspector
        // would show up in the second one's error.
        rig.writeUpMessage = u"message"_qs;
        rig.writeUps.open();
        // The summary and the e-mail draft are asked for separately and do not block each other,
        // so the same id is listed twice.
        QCOMPARE(rig.writeUpsAsked, (QList<QUuid>{a.id, a.id}));
        QVERIFY(!second.working());
        QVERIFY(second.error().isEmpty());
    }

    void draftIsWrittenWithoutMessage() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting);
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        QVERIFY(model.draft().isEmpty());
        rig.writeUps.close();
        // A message is set on purpose: the end of a draft must not pass it on to the error, which
        // the summary's write-up would do.
        rig.writeUpMessage = u"no model"_qs;
        model.writeDraft();
        QVERIFY(model.draftWorking());
        model.writeDraft();
        // As with the summary, a second request during a running one is dropped.
        QCOMPARE(rig.writeUpsAsked.size(), 1);
        rig.writeUps.open();
        QVERIFY(!model.draftWorking());
        QVERIFY(model.error().isEmpty());
    }

    void copiesReplaceTheClipboard_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toast");
        // Each line is "speaker: text"; a segment without a speaker gives its text alone, without
        // a leading colon.
        QTest::newRow("transcript") << u"transcript"_qs << u"You: hi there\nThem: hello\nno speaker"_qs
                                    << u"Transcript copied"_qs;
        QTest::newRow("email") << u"email"_qs << u"Subject: Hi\n\nThanks"_qs << u"Email copied"_qs;
    }
    void copiesReplaceTheClipboard() {
        QFETCH(QString, what);
        QFETCH(QString, text);
        QFETCH(QString, toast);
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, {u"You|hi there"_qs, u"Them|hello"_qs, u"|no speaker"_qs});
        r.followUpEmail = u"Subject: Hi\n\nThanks"_qs;
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        // The clipboard first holds an image and HTML from another program. If the copy only added
        // its text, these formats would remain, and a program that prefers them would paste the
        // old content.
        PasteboardItem image;
        // The length is given because these are bytes and not text: four of them, without the
        // terminating zero.
        image.insert(u"image/png"_qs, QByteArray("\x89PNG", 4));
        image.insert(u"text/html"_qs, QByteArray("<b>old</b>"));
        rig.pasteboard.copyFromElsewhere(image);
        if (what == u"transcript")
            model.copyTranscript();
        else
            model.copyDraft();
        const QList<PasteboardItem> items = rig.pasteboard.items();
        QCOMPARE(items.size(), 1);
        // Exactly one format is left, which shows that the old item was replaced and not merged.
        QCOMPARE(items[0].keys(), QStringList{u"text/plain"_qs});
        QCOMPARE(QString::fromUtf8(items[0].value(u"text/plain"_qs)), text);
        QCOMPARE(rig.toast->message(), toast);
    }

    void openInEmailApp() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting);
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        model.openDraft(); // no draft: nothing opens
        QVERIFY(rig.opened.isEmpty());
        // The draft is set through the library behind the model's back; the next line finds it
        // without a new model.
        rig.library->updateRecording(r.id, [](Recording& x) { x.followUpEmail = u"Subject: R&D\nBody #1"_qs; });
        QCOMPARE(model.draft(), u"Subject: R&D\nBody #1"_qs);
        model.openDraft();
        QCOMPARE(rig.opened.size(), 1);
        // The link is built by the same function that the round-trip test covers, so only the
        // hand-over to the desktop is tested here.
        QCOMPARE(rig.opened[0], mailLink(model.draft()));

        // A draft of a megabyte makes a link no mail program takes: it is copied, and the user told.
        const QString huge = u"Subject: Notes\n"_qs + QString(1 << 20, u'x');
        // 1 << 20 is 1,048,576 characters after the subject line.
        rig.library->updateRecording(r.id, [&](Recording& x) { x.followUpEmail = huge; });
        model.openDraft();
        // Still one link, the one from the short draft: the long one was never handed over.
        QCOMPARE(rig.opened.size(), 1);
        // The whole draft is copied, subject line included. value(0) on an empty list gives an
        // empty item, so a missing copy fails the comparison instead of stopping the program.
        QCOMPARE(QString::fromUtf8(rig.pasteboard.items().value(0).value(u"text/plain"_qs)), huge);
        QCOMPARE(rig.toast->message(), u"Email copied: it is too long to open in your mail app"_qs);
    }

    void exportWritesWhereTheDialogSays() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, {u"You|hi there"_qs});
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        const QString path = rig.dir.filePath(u"out.md"_qs);
        rig.fileChooser.saveLocation = QUrl::fromLocalFile(path);
        model.exportAs(int(TranscriptFormat::md));
        QCOMPARE(rig.fileChooser.saveRequests.size(), size_t(1));
        // "Plan/Review: Q3?" becomes "Plan-Review- Q3-": one hyphen for each character a file name
        // can't hold on common systems, blanks kept, and the extension taken from the format.
        QCOMPARE(rig.fileChooser.saveRequests[0].suggestedName, u"Plan-Review- Q3-.md"_qs);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds exactly what render() returns, as UTF-8, with nothing added before or
        // after.
        QCOMPARE(QString::fromUtf8(file.readAll()), render(r, TranscriptFormat::md));
        QVERIFY(rig.alerts.shown.empty());

        // A folder that does not exist: the reason is shown.
        rig.fileChooser.saveLocation = QUrl::fromLocalFile(rig.dir.filePath(u"missing/out.srt"_qs));
        // The dialog is still asked first; the failure comes only with the writing, which does not
        // create the missing folder.
        model.exportAs(int(TranscriptFormat::srt));
        QCOMPARE(rig.fileChooser.saveRequests[1].suggestedName, u"Plan-Review- Q3-.srt"_qs);
        QCOMPARE(rig.alerts.shown.size(), size_t(1));
        QVERIFY(!rig.alerts.shown[0].informativeText.isEmpty());

        // Cancelled: nothing written, nothing shown.
        rig.fileChooser.saveLocation.reset();
        model.exportAs(int(TranscriptFormat::txt));
        // The one alert is still that of the missing folder; cancelling is no error and adds none.
        QCOMPARE(rig.alerts.shown.size(), size_t(1));
        // Out of range: no dialog.
        model.exportAs(7);
        // Three requests in all, from md, srt and txt. The number 7 names no format and is turned
        // away before the dialog.
        QCOMPARE(rig.fileChooser.saveRequests.size(), size_t(3));
    }

    void transcribeAgainQueues() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::file, {u"|text"_qs});
        // The message and the progress of an earlier run are set so that the test can see them
        // removed; left in place, they would be shown with the new run.
        r.errorMessage = u"old"_qs;
        r.progress = 0.5;
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        model.transcribeAgain();
        const auto stored = rig.library->findRecording(r.id);
        QCOMPARE(stored->status, Recording::Status::transcribing);
        QVERIFY(!stored->errorMessage && !stored->progress);
        // The old transcript stays while the recording waits, so there is still text to read until
        // a new one replaces it.
        QCOMPARE(stored->segments.size(), 1);
        // The new status alone starts nothing; the id also has to reach the queue, once.
        QCOMPARE(rig.enqueued, QList<QUuid>{r.id});
    }

    void showsTheAudioFilesTogether() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting);
        // "gone.m4a" is listed but never created, so it has to be left out when the files are
        // shown.
        r.audioFiles = {u"mic.m4a"_qs, u"gone.m4a"_qs, u"system.m4a"_qs};
        rig.library->upsertRecording(r);
        rig.library->flush();
        const QString folder = QDir(rig.library->recordingsFolder()).filePath(uuidText(r.id));
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        // None exists yet: the recording's folder.
        model.showInFileManager();
        QCOMPARE(rig.fileManager.shown, QStringList{folder});
        for (const char* name : {"mic.m4a", "system.m4a"}) {
            // Opening a file for writing creates it, but not the folder above it, so the
            // recording's folder must already be on disk here.
            QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        model.showInFileManager();
        // The files are handed over in one call, in the order of audioFiles, so that the file
        // manager can select them together.
        QCOMPARE(rig.fileManager.shownTogether.size(), 1);
        QCOMPARE(rig.fileManager.shownTogether[0],
                 (QStringList{QDir(folder).filePath(u"mic.m4a"_qs), QDir(folder).filePath(u"system.m4a"_qs)}));
    }

    // The inspector only raises the request with the recording's id. The recording stays in the
    // library until something else answers it.
    void deleteOnlyAsks() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting);
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        QSignalSpy asked(&rig.recordings->deleteRequest(), &DeleteRequest::requested);
        model.requestDelete();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0][0].value<QUuid>(), r.id);
        QVERIFY(rig.library->findRecording(r.id));
    }

    // ---- on the page ----------------------------------------------------------------------------------

    // A new inspector for each recording; a change of the library keeps it; none while transcribing.
    void pageMakesOneInspectorPerRecording() {
        ShellRig rig(fixture::empty);
        const Recording a = recordingOf(RecordingKind::meeting, {u"You|hi"_qs});
        const Recording b = recordingOf(RecordingKind::meeting, {u"Them|yo"_qs});
        Recording busy = recordingOf(RecordingKind::meeting);
        busy.status = Recording::Status::transcribing;
        for (const auto& r : {a, b, busy})
            rig.library->upsertRecording(r);
        rig.appState->selectRecording(a.id);
        rig.window->showMainWindow();
        QQuickWindow& window = *rig.window->window();
        QVERIFY(waitForFirstFrame(window));
        QQuickItem* first = find(window, u"inspector"_qs);
        QVERIFY(first);
        QCOMPARE(first->width(), 280.0);
        QCOMPARE(first->property("recordingId").toString(), a.id.toString(QUuid::WithoutBraces));
        // A QPointer becomes null when its object is destroyed, which is how the test later sees
        // that the old model is really gone.
        QPointer<QObject> firstModel = first->property("model").value<QObject*>();
        rig.library->renameRecording(a.id, u"Renamed"_qs);
        // The same item, not just an equal one: were the inspector rebuilt at each change of the
        // library, a name being typed or an open popover would be lost.
        QCOMPARE(find(window, u"inspector"_qs), first);
        rig.appState->selectRecording(b.id);
        QQuickItem* second = nullptr;
        // The old inspector can still be found for a moment, so the wait ends only when the one
        // found belongs to the second recording.
        QTRY_VERIFY((second = find(window, u"inspector"_qs)) &&
                    second->property("recordingId").toString() == b.id.toString(QUuid::WithoutBraces));
        // The destruction may come some turns of the event loop later, so it is waited for and not
        // checked at once.
        QTRY_VERIFY(!firstModel);
        rig.appState->selectRecording(busy.id);
        QTRY_VERIFY(!find(window, u"inspector"_qs));
    }

    // The sections below the speakers show with the first frame when they are in view; below the
    // rows of a meeting with many speakers they follow it, and every speaker's row is made.
    void sectionsFollowTheSpeakers_data() {
        QTest::addColumn<int>("speakers");
        QTest::newRow("three speakers") << 3;
        QTest::newRow("sixty speakers") << 60;
    }
    void sectionsFollowTheSpeakers() {
        QFETCH(int, speakers);
        ShellRig rig(fixture::empty);
        QStringList lines;
        for (int i = 1; i <= speakers; ++i)
            lines << u"Speaker %1|word"_qs.arg(i);
        QQuickWindow* shown = showRecording(rig, recordingOf(RecordingKind::meeting, lines));
        QVERIFY(shown);
        QQuickWindow& window = *shown;
        // With few speakers the section must be there right after the first frame, so it is
        // checked without waiting. With sixty rows only the waiting check below applies.
        if (speakers <= 3)
            QVERIFY(findItem(window.contentItem(), u"writeUpSection"_qs));
        QTRY_VERIFY(findItem(window.contentItem(), u"writeUpSection"_qs));
        QTRY_COMPARE(findItems(window.contentItem(), u"speakerName"_qs).size(), qsizetype(speakers));
        // The last speaker's row is looked for by its text, as the right number of rows would not
        // show that the list reaches its end.
        QVERIFY(findWithText(window, u"speakerName"_qs, u"Speaker %1"_qs.arg(speakers)));
    }

    void speakerRowRenamesWithKeys() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, {u"You|hi"_qs, u"Them|hello there"_qs});
        QQuickWindow* shown = showRecording(rig, r);
        QVERIFY(shown);
        QQuickWindow& window = *shown;

        // "You" opens with its name; Escape leaves everything as it was.
        QQuickItem* you = findWithText(window, u"speakerName"_qs, u"You"_qs);
        QVERIFY(you);
        // The signal is raised by name, without a mouse position, so the test does not depend on
        // the layout. The call returns false if the item has no such signal.
        QVERIFY(QMetaObject::invokeMethod(you, "clicked"));
        QQuickItem* field = nullptr;
        // The field gets its focus after it appears; keys sent earlier would go to another item.
        QTRY_VERIFY((field = visibleField(window)) && field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), u"You"_qs);
        // The typed letters follow the name, "You" + "rself", so the field opens with the cursor
        // at the end and nothing selected.
        type(window, "rself");
        QCOMPARE(field->property("text").toString(), u"Yourself"_qs);
        QTest::keyClick(&window, Qt::Key_Escape);
        QTRY_VERIFY(!visibleField(window));
        QCOMPARE(rig.library->findRecording(r.id)->segments[0].speaker, u"You"_qs);
        // The next edit, opened from the keyboard this time, starts from the rule, not from the
        // abandoned text.
        you = findWithText(window, u"speakerName"_qs, u"You"_qs);
        QVERIFY(you);
        // Keyboard users reach the row with Tab, and Return then has to do the same as a click.
        you->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY((field = visibleField(window)));
        QCOMPARE(field->property("text").toString(), u"You"_qs);
        QTest::keyClick(&window, Qt::Key_Escape);

        // "Them" opens empty; Return renames it everywhere.
        QTRY_VERIFY(!visibleField(window));
        // The previous field must have closed before this click, or visibleField() could still
        // return it.
        QVERIFY(QMetaObject::invokeMethod(findWithText(window, u"speakerName"_qs, u"Them"_qs), "clicked"));
        QTRY_VERIFY((field = visibleField(window)) && field->hasActiveFocus());
        QCOMPARE(field->property("text").toString(), QString());
        // The blanks around the name are typed on purpose; what gets stored is the trimmed "Maya".
        type(window, " Maya ");
        QTest::keyClick(&window, Qt::Key_Return);
        // The edit reaches the library in a later turn of the event loop, hence the waiting
        // comparison.
        QTRY_COMPARE(rig.library->findRecording(r.id)->segments[1].speaker, u"Maya"_qs);
        QTRY_VERIFY(findWithText(window, u"speakerName"_qs, u"Maya"_qs));
        QVERIFY(!findWithText(window, u"speakerName"_qs, u"Them"_qs));
    }

    void taskRowTicksOff() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::file, {u"|text"_qs});
        r.tasks = {TaskItem::make(u"Call the bank"_qs)};
        QQuickWindow* shown = showRecording(rig, r);
        QVERIFY(shown);
        QQuickWindow& window = *shown;
        QQuickItem* row = findWithText(window, u"task"_qs, u"Call the bank"_qs);
        QVERIFY(row);
        QVERIFY(QMetaObject::invokeMethod(row, "clicked"));
        QTRY_VERIFY(rig.library->findRecording(r.id)->tasks[0].done);
        // The row is looked up again after the change, since a new task list may come with new row
        // items and the old pointer must not be used.
        QTRY_VERIFY((row = findWithText(window, u"task"_qs, u"Call the bank"_qs)));
        QVERIFY(QMetaObject::invokeMethod(row, "clicked"));
        QTRY_VERIFY(!rig.library->findRecording(r.id)->tasks[0].done);
    }

    void popoverOpensAndClosesWithEscape() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, {u"You|hi"_qs});
        QQuickWindow* shown = showRecording(rig, r);
        QVERIFY(shown);
        QQuickWindow& window = *shown;
        QQuickItem* button = find(window, u"followUp"_qs);
        QVERIFY(button && button->isVisible());
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QQuickItem* write = nullptr;
        QTRY_VERIFY((write = find(window, u"writeDraft"_qs)) && write->isVisible());
        QCOMPARE(write->property("text").toString(), u"Write Draft"_qs);
        // The gate is closed before the click; otherwise the draft could be finished before
        // "Writing…" is ever seen.
        rig.writeUps.close();
        QVERIFY(QMetaObject::invokeMethod(write, "clicked"));
        QCOMPARE(write->property("text").toString(), u"Writing…"_qs);
        // While a draft is being written the button is off, which matches the model's dropping of
        // a second request.
        QVERIFY(!write->isEnabled());
        rig.writeUps.open();
        QTRY_COMPARE(write->property("text").toString(), u"Write Draft"_qs);
        // The draft arrives through the library while the popover is open, and the popover has to
        // switch to showing it.
        rig.library->updateRecording(r.id, [](Recording& x) { x.followUpEmail = u"Subject: Hi\nBody"_qs; });
        QQuickItem* text = nullptr;
        QTRY_VERIFY((text = find(window, u"draftText"_qs)) && text->isVisible());
        QCOMPARE(text->property("text").toString(), u"Subject: Hi\nBody"_qs);
        QTest::keyClick(&window, Qt::Key_Escape);
        // Closed may mean that the item is destroyed or only hidden; either will do.
        QTRY_VERIFY(!find(window, u"draftText"_qs) || !find(window, u"draftText"_qs)->isVisible());
    }

    // The popover opens in the same place every time, the first time too: beside its button, never
    // over it.
    void popoverOpensInOnePlace() {
        ShellRig rig(fixture::empty);
        Recording r = recordingOf(RecordingKind::meeting, {u"You|hi"_qs});
        r.tasks = {TaskItem::make(u"Send the roadmap"_qs), TaskItem::make(u"Book the review"_qs)};
        r.followUpEmail = u"Subject: Plan\n\nThanks all.\n\nNext steps:\n- Roadmap\n- Review on Friday"_qs;
        QQuickWindow* shown = showRecording(rig, r);
        QVERIFY(shown);
        QQuickWindow& window = *shown;
        QQuickItem* button = find(window, u"followUp"_qs);
        QVERIFY(button && button->isVisible());
        // The text and the button have different parents, so both are mapped to the window's
        // coordinates before they are compared.
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        QList<QRectF> places;
        // The first opening may still have to create and size the popover while the second finds
        // it ready; the two places must be equal all the same.
        for (int open = 0; open < 2; ++open) {
            QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
            QQuickItem* text = nullptr;
            QTRY_VERIFY((text = find(window, u"draftText"_qs)) && text->isVisible());
            // Laid out and placed: two frames in a row at the same place.
            QRectF place;
            // The condition keeps the last place between its tries. The first try can't succeed,
            // because an empty rectangle never equals one with a height, so at least two looks 20
            // ms apart must agree. The wait also runs the event loop, without which no frame would
            // be drawn.
            QTRY_VERIFY([&] {
                const QRectF now = sceneRect(text);
                const bool settled = now == place && now.height() > 0;
                place = now;
                QTest::qWait(20);
                return settled;
            }());
            QVERIFY2(!place.intersects(sceneRect(button)), "the popover covers its button");
            places << place;
            QTest::keyClick(&window, Qt::Key_Escape);
            // The popover must be gone before the next round, or its click would meet one that is
            // still open.
            QTRY_VERIFY(!text->isVisible());
        }
        QCOMPARE(places[0], places[1]);
    }

    // The menu is made on the first click; each click opens it again, and its items act.
    void exportMenuOpensOnEachClickAndCopies() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, {u"You|hi there"_qs, u"Them|hello"_qs});
        QQuickWindow* shown = showRecording(rig, r);
        QVERIFY(shown);
        QQuickWindow& window = *shown;
        QQuickItem* button = find(window, u"export"_qs);
        QVERIFY(button && button->isVisible());
        // Nothing is found before the first click, so a later find can only come from the click.
        QVERIFY(!findWithText(window, u"exportItem"_qs, u"Copy Transcript"_qs));
        for (int click = 0; click < 2; ++click) {
            QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
            QQuickItem* copy = nullptr;
            QTRY_VERIFY((copy = findWithText(window, u"exportItem"_qs, u"Copy Transcript"_qs)));
            QVERIFY(findWithText(window, u"exportItem"_qs, u"Transcribe Again"_qs));
            QVERIFY(QMetaObject::invokeMethod(copy, "clicked"));
            // Choosing an item closes the menu. Waiting for that makes the second round test a
            // real reopening.
            QTRY_VERIFY(!findWithText(window, u"exportItem"_qs, u"Copy Transcript"_qs));
        }
        const QList<PasteboardItem> items = rig.pasteboard.items();
        // Two copies were made and one item remains, since each copy replaces the clipboard.
        QCOMPARE(items.size(), 1);
        QCOMPARE(QString::fromUtf8(items[0].value(u"text/plain"_qs)), u"You: hi there\nThem: hello"_qs);
    }

    // The menu opens below its button, or above it where the window has no room below, never over it and
    // inside the window; an export's save dialog comes up once the menu has gone.
    void exportMenuKeepsClearOfItsButton_data() {
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("room below") << 800;
        QTest::newRow("no room below") << 560;
    }
    void exportMenuKeepsClearOfItsButton() {
        QFETCH(int, windowHeight);
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::meeting, {u"You|hi there"_qs, u"Them|hello"_qs});
        QQuickWindow* shown = showRecording(rig, r);
        QVERIFY(shown);
        QQuickWindow& window = *shown;
        window.resize(window.width(), windowHeight);
        QQuickItem* button = find(window, u"export"_qs);
        QVERIFY(button && button->isVisible());
        // The layout follows the new size a little later. The button's lower edge must lie within
        // the window before the menu is placed against it.
        QTRY_VERIFY(button->mapToScene(QPointF(0, button->height())).y() <= windowHeight);
        QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
        QQuickItem* first = nullptr;
        QQuickItem* last = nullptr;
        // The first and the last item stand for the whole menu; once both are visible, their
        // rectangles span all the items between.
        QTRY_VERIFY((first = findWithText(window, u"exportItem"_qs, u"Plain Text (.txt)"_qs)) &&
                    (last = findWithText(window, u"exportItem"_qs, u"Transcribe Again"_qs)));
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        const QRectF own = sceneRect(button);
        QRectF menu;
        // While the menu is still being laid out its items can lie on top of each other, so a
        // height above 100 is waited for as well. Then it has to lie wholly below or wholly above
        // the button.
        QTRY_VERIFY((menu = sceneRect(first).united(sceneRect(last))).height() > 100 &&
                    (menu.top() >= own.bottom() || menu.bottom() <= own.top()));
        QVERIFY2(QRectF(0, 0, window.width(), window.height()).contains(menu),
                 qPrintable(u"menu %1..%2 in a window %3 high"_qs.arg(menu.top()).arg(menu.bottom()).arg(window.height())));
        QVERIFY(!menu.intersects(own));

        bool menuBehindTheDialog = true;
        rig.fileChooser.whileAsking = [&] { menuBehindTheDialog = findWithText(window, u"exportItem"_qs, u"Transcribe Again"_qs); };
        QVERIFY(QMetaObject::invokeMethod(first, "clicked"));
        // The dialog is asked only after the menu has closed, some turns after the click, hence
        // the wait.
        QTRY_COMPARE(rig.fileChooser.saveRequests.size(), size_t(1));
        QVERIFY(!menuBehindTheDialog);
    }

    void settingsChangeTheRows() {
        ShellRig rig(fixture::empty);
        const Recording r = recordingOf(RecordingKind::note);
        rig.library->upsertRecording(r);
        RecordingInspectorModel model(&rig.recordings->inspector(), r.id);
        QCOMPARE(valueOf(model.info(), u"Language"_qs), u"English (United States)"_qs);
        // The model is kept, so its rows must read the preference anew and not hold the language
        // they first showed.
        rig.prefs->setLocaleID(u"de_DE"_qs);
        QCOMPARE(valueOf(model.info(), u"Language"_qs), u"German (Germany)"_qs);
    }
};

int main(int argc, char** argv) {
    // The environment has to be set before the application object is made, because Qt chooses its
    // platform plugin there. "offscreen" needs no display, and the software backend needs no
    // graphics card.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("TALVO_NO_MOTION", "1");
    // Local time becomes UTC before any date is converted, so the recording made at 14:05 UTC is
    // also shown as 14:05.
    qputenv("TZ", "UTC");
    QGuiApplication app(argc, argv);
    // The expected texts, such as "Mar 12, 2026", "1,234" and "German", are English; without this
    // line they would depend on the locale of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestInspector test;
    // The result is the exit code: zero only when no test failed, which is what a test runner
    // looks at.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_inspector.moc"
