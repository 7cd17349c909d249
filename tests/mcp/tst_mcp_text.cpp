/*
 * Checks how library text is searched, cut and displayed, and how recordings and dictations are
 * read from disk. Most checks are table driven: a slot ending in _data fills rows, and Qt Test
 * runs the slot of the same name once per row. Query terms made by mcpQueryTerms feed the snippet
 * checks, and a DisplayDateFormatter handed to a LibraryReader feeds the header and detail checks.
 * The last two tests write real files through a LibraryFixture and read them back, which fixes the
 * order, the filtering and what happens to damaged data. Locale and time zone are passed
 * explicitly, so the expected strings don't depend on the machine's settings.
 */
#include "mcp/LibraryFixture.h"

#include "mcp/DisplayDateFormatter.h"
#include "mcp/LibraryReader.h"
#include "mcp/TextSearch.h"

#include <QTest>

using namespace talvo;
using namespace talvo::test;

namespace {
const QString ellipsisText = QStringLiteral("\u2026");
const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four code units
} // namespace

class TestMcpText : public QObject {
    Q_OBJECT
private slots:
    void queryTerms_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("lowercased words") << u"Budget Review"_qs << QStringList{u"budget"_qs, u"review"_qs};
        QTest::newRow("punctuation separates")
            << u"q3-budget,plan!"_qs << QStringList{u"q3"_qs, u"budget"_qs, u"plan"_qs};
        // The minimum length is two characters, so a query can contain words and still give no
        // terms at all.
        QTest::newRow("one-letter words dropped") << u"a b c? I"_qs << QStringList{};
        // Repeats have to survive this step because search scoring counts a term once for each
        // time it was typed.
        QTest::newRow("repeats kept") << u"go go"_qs << QStringList{u"go"_qs, u"go"_qs};
        // The "t" after the apostrophe becomes a word of its own and is then dropped for having
        // one letter.
        QTest::newRow("apostrophe splits") << u"don't"_qs << QStringList{u"don"_qs};
        QTest::newRow("digits are terms") << u"2025 v2"_qs << QStringList{u"2025"_qs, u"v2"_qs};
        // The input is "e" plus a combining accent, the expected term the single composed letter,
        // so terms come out in composed form.
        QTest::newRow("combining mark stays in the word") << u"cafe\u0301"_qs << QStringList{u"caf\u00E9"_qs};
        // Two code units but one character: the length rule has to count after composing, or this
        // would pass as a two-letter word.
        QTest::newRow("one decomposed character is too short") << u"e\u0301"_qs << QStringList{};
        // Both letters lie outside the 16-bit range and take two code units each; splitting by
        // code unit would see lone surrogates instead of letters.
        QTest::newRow("astral letters")
            << u"\U0001D400\U0001D401"_qs << QStringList{u"\U0001D400\U0001D401"_qs};
        QTest::newRow("single ideograph dropped")
            << u"\u4F1A \u4F1A\u8BAE"_qs << QStringList{u"\u4F1A\u8BAE"_qs};
        QTest::newRow("emoji separates") << u"ship\U0001F680it"_qs << QStringList{u"ship"_qs, u"it"_qs};
    }
    void queryTerms() {
        QFETCH(QString, query);
        QFETCH(QStringList, terms);
        QCOMPARE(mcpQueryTerms(query), terms);
    }

    // Query and text must go through equivalent folding, since the match compares them afterwards.
    // The accent is typed composed in one and decomposed in the other, in different case, and
    // still matches. Folding doesn't strip accents, so plain "cafe" is no hit.
    void canonicalEquivalentTextsMatch() {
        const QStringList terms = mcpQueryTerms(u"caf\u00E9"_qs);
        QVERIFY(containsTerm(text::foldForSearch(u"Le CAFE\u0301 du coin"_qs), terms.value(0)));
        QVERIFY(!containsTerm(text::foldForSearch(u"Le cafe du coin"_qs), terms.value(0)));
    }

    void matchSnippet_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("passage");
        // Distinct filler on the two sides of the needle makes a window that is shifted by even
        // one character show up in the comparison.
        const QString x1000(1000, u'x'), y1000(1000, u'y');
        const QString far = x1000 + u"needle"_qs + y1000;
        // The window begins 220 characters before the match, 1000 - 220 = 780, and is 440 long. It
        // ends at 1220, inside the 2006 characters of text, so both ends get an ellipsis.
        QTest::newRow("match at 1000: 440 characters from 780, cut both sides")
            << far << u"needle"_qs << ellipsisText + far.mid(780, 440) + ellipsisText;
        // Here 100 - 220 would be negative, so the start is held at 0. The window keeps its full
        // 440 characters instead of shrinking to the part around the match.
        const QString near = QString(100, u'x') + u"needle"_qs + y1000;
        QTest::newRow("match at 100: from the start") << near << u"needle"_qs << near.left(440) + ellipsisText;
        // Without a match the passage is still cut at 440, but it carries no mark of the cut,
        // unlike a passage placed around a hit.
        QTest::newRow("no match: first 440 without ellipses") << far << u"zebra"_qs << far.left(440);
        QTest::newRow("short text whole") << u"a needle here"_qs << u"needle"_qs << u"a needle here"_qs;
        // The match is at 500, so the window starts at 280. Only 226 characters remain of the 506,
        // fewer than 440, so the text's end is reached and just the front is marked.
        const QString tail = QString(500, u'x') + u"needle"_qs;
        QTest::newRow("window reaching the end: no trailing ellipsis")
            << tail << u"needle"_qs << ellipsisText + tail.mid(280);
        QTest::newRow("earliest of several terms")
            << u"alpha beta gamma"_qs << u"gamma beta"_qs << u"alpha beta gamma"_qs;
        // A thousand emoji are 4000 code units but 1000 characters. The window therefore starts at
        // character 780 and holds 220 emoji, the 6 letters of the needle and 214 of the filler,
        // 440 in all. Counting code units would place it elsewhere and could cut an emoji in half.
        QString thumbs;
        for (int i = 0; i < 1000; ++i)
            thumbs += thumb;
        QString expected;
        for (int i = 0; i < 220; ++i)
            expected += thumb;
        QTest::newRow("counts characters, not code units")
            << thumbs + u"needle"_qs + y1000 << u"needle"_qs
            << ellipsisText + expected + u"needle"_qs + QString(214, u'y') + ellipsisText;
        // Lowercasing turns the one-unit "\u0130" into two units; positions still count characters.
        QTest::newRow("lowercasing that grows the text")
            << u"\u0130"_qs + QString(300, u'x') + u" needle"_qs << u"needle"_qs
            << ellipsisText + QString(219, u'x') + u" needle"_qs;
        // The line break pair sits at character 300 and the needle at 301, so the window starts at
        // 81 and keeps 219 of the x's. Counted as two characters, the pair would move the start to
        // 82 and lose one.
        QTest::newRow("crlf is one character") << QString(300, u'x') + u"\r\nneedle"_qs << u"needle"_qs
                                               << ellipsisText + QString(219, u'x') + u"\r\nneedle"_qs;
    }
    void matchSnippet() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, passage);
        // The last argument is the number of characters kept before the match; the window is twice
        // that, which is where the 440 in the rows comes from.
        QCOMPARE(talvo::matchSnippet(text, mcpQueryTerms(query), 220), passage);
    }

    // Summary and note are optional columns because an absent value and an empty one lead to
    // different results.
    void firstLine_data() {
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<QString>("segmentText");
        QTest::addColumn<QString>("line");
        using O = std::optional<QString>;
        QTest::newRow("summary wins") << O(u"Sum\nmore"_qs) << O(u"Note"_qs) << u"seg"_qs << u"Sum"_qs;
        // A summary that is present but empty still wins, and gives an empty line. Falling back to
        // the note happens only when the summary is absent.
        QTest::newRow("empty summary hides the note") << O(u""_qs) << O(u"Note"_qs) << u"seg"_qs << QString();
        QTest::newRow("leading empty lines skipped") << O(u"\n\nThird"_qs) << O() << QString() << u"Third"_qs;
        // The pair counts as one character that is not a line feed, so the line runs on to the
        // first lone line feed.
        QTest::newRow("crlf does not split")
            << O(u"one\r\ntwo\nthree"_qs) << O() << QString() << u"one\r\ntwo"_qs;
        QTest::newRow("note without summary") << O() << O(u"Note\nx"_qs) << u"seg"_qs << u"Note"_qs;
        QTest::newRow("first segment last") << O() << O() << u"Hello\nthere"_qs << u"Hello"_qs;
        QTest::newRow("nothing at all") << O() << O() << QString() << QString();
    }
    void firstLine() {
        QFETCH(std::optional<QString>, summary);
        QFETCH(std::optional<QString>, note);
        QFETCH(QString, segmentText);
        QFETCH(QString, line);
        Recording r = makeRecording(RecordingKind::note, u"T"_qs, utc(2025, 1, 1));
        r.summary = summary;
        r.noteText = note;
        // A second segment is added as well, so a result built from the last or from all segments
        // would differ from the expected line.
        if (!segmentText.isEmpty())
            r.segments << segment(0, segmentText) << segment(5, u"second"_qs);
        QCOMPARE(talvo::firstLine(r), line);
    }

    // A limit beyond the length returns the text unchanged. In the last case the third character
    // is "e" with its combining accent, so three characters span four code units.
    void firstCharacters() {
        QCOMPARE(text::leftGraphemes(u"abc"_qs, 200), u"abc"_qs);
        QCOMPARE(text::leftGraphemes(thumb + thumb + thumb, 2), thumb + thumb);
        QCOMPARE(text::leftGraphemes(u"abe\u0301x"_qs, 3), u"abe\u0301"_qs);
    }

    // The same instant is shown in two zones: 15:41 UTC is 16:41 in Berlin, which is one hour
    // ahead in January. The US form has a narrow no-break space before PM, so comparing with an
    // ordinary space would fail.
    void displayDate() {
        DisplayDateFormatter us(u"en_US"_qs, u"UTC"_qs);
        QCOMPARE(us.format(utc(2025, 1, 5, 15, 41)), u"Jan 5, 2025, 3:41\u202FPM"_qs);
        DisplayDateFormatter berlin(u"de_DE"_qs, u"Europe/Berlin"_qs);
        QCOMPARE(berlin.format(utc(2025, 1, 5, 15, 41)), u"05.01.2025, 16:41"_qs);
    }

    void headerLine_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("duration");
        QTest::addColumn<std::optional<QString>>("app");
        QTest::addColumn<QString>("middle");
        using O = std::optional<QString>;
        const QString date = u"Jan 5, 2025, 3:41\u202FPM"_qs;
        // Fractions of a second are cut off, not rounded: 3725.9 becomes 3725 = 3600 + 2 * 60 + 5,
        // shown as 1:02:05.
        QTest::newRow("meeting with duration and app")
            << int(RecordingKind::meeting) << 3725.9 << O(u"Zoom"_qs)
            << u"Meeting: Plan \u00B7 "_qs + date + u" \u00B7 1:02:05 \u00B7 Zoom"_qs;
        QTest::newRow("duration 0 has no part")
            << int(RecordingKind::note) << 0.0 << O() << u"Voice Note: Plan \u00B7 "_qs + date;
        // An empty app name is not the same as none: its separator is still written, which leaves
        // the line ending in a blank before the id is appended.
        QTest::newRow("empty app name is an empty part")
            << int(RecordingKind::file) << 59.9 << O(u""_qs)
            << u"File: Plan \u00B7 "_qs + date + u" \u00B7 0:59 \u00B7 "_qs;
    }
    void headerLine() {
        QFETCH(int, kind);
        QFETCH(double, duration);
        QFETCH(std::optional<QString>, app);
        QFETCH(QString, middle);
        DisplayDateFormatter dates(u"en_US"_qs, u"UTC"_qs);
        LibraryReader reader(QString(), dates);
        Recording r = makeRecording(RecordingKind(kind), u"Plan"_qs, utc(2025, 1, 5, 15, 41));
        r.id = QUuid(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_qs);
        r.duration = duration;
        r.appName = app;
        // The id is parsed from lower case but printed in upper case, and two blanks set it off
        // from the rest of the line.
        QCOMPARE(reader.itemHeaderLine(r), middle + u"  [id: 0F8FAD5B-D9CB-469F-A165-70867728950E]"_qs);
    }

    // Fixes the whole text of an item, section by section. Fields that must stay out, such as the
    // follow-up mail, stage, error message and audio files, are filled too, so the exact
    // comparison fails if one of them slips in.
    void detailText() {
        DisplayDateFormatter dates(u"en_US"_qs, u"UTC"_qs);
        LibraryReader reader(QString(), dates);
        Recording r = makeRecording(RecordingKind::meeting, u"Plan"_qs, utc(2025, 1, 5, 15, 41));
        r.id = QUuid(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_qs);
        r.tags = QStringList{u"work"_qs, u"q3"_qs};
        r.summary = u"Short."_qs;
        r.noteText = u"  kept as is  "_qs;
        r.highlights = QStringList{u"One"_qs, u"Two"_qs};
        r.tasks = {{QUuid::createUuid(), u"Done thing"_qs, true},
                   {QUuid::createUuid(), u"Open thing"_qs, false}};
        // Times are cut to whole seconds: 65.7 gives 1:05, and 3600 adds an hours field, 1:00:00.
        // A segment without a speaker gets no name and no colon.
        r.segments = {segment(65.7, u"Hello"_qs, u"Ana"_qs), segment(3600, u"Later"_qs)};
        r.followUpEmail = u"SECRET MAIL"_qs;
        r.stage = u"stage text"_qs;
        r.errorMessage = u"error text"_qs;
        r.audioFiles = QStringList{u"mic.m4a"_qs};
        const QString header =
            u"Meeting: Plan \u00B7 Jan 5, 2025, 3:41\u202FPM  [id: 0F8FAD5B-D9CB-469F-A165-70867728950E]"_qs;
        const QString body = u"# Plan\n"_qs + header +
                             u"\nTags: work, q3\n"
                             "\n## Summary\nShort.\n"
                             "\n## Note\n  kept as is  \n"
                             "\n## Highlights\n- One\n- Two\n"
                             "\n## Tasks\n- [x] Done thing\n- [ ] Open thing\n"_qs;
        QCOMPARE(reader.itemDetailText(r, false), body);
        // Asking for the transcript may only append to the text; everything before it must be
        // identical to the short form.
        QCOMPARE(reader.itemDetailText(r, true),
                 body + u"\n## Transcript\n[1:05] Ana: Hello\n[1:00:00] Later\n"_qs);

        // An item with almost nothing in it: an empty summary gets no heading, but a requested
        // transcript keeps its heading even with no segments to put under it.
        Recording bare = makeRecording(RecordingKind::note, u"Bare"_qs, utc(2025, 1, 5, 15, 41));
        bare.id = r.id;
        bare.summary = u""_qs;
        const QString bareText = reader.itemDetailText(bare, true);
        QVERIFY(!bareText.contains(u"## Summary"_qs));
        QVERIFY(bareText.endsWith(u"]\n\n## Transcript\n\n"_qs));
    }

    void loadRecordings() {
        LibraryFixture lib;
        // Two recordings share a date so that the order among equals is checked too. Tie B is
        // added first, so the expected order can't come from the order of writing.
        const QDateTime same = utc(2025, 3, 1);
        Recording older = makeRecording(RecordingKind::note, u"Older"_qs, utc(2025, 1, 1));
        Recording tieA = makeRecording(RecordingKind::file, u"Tie A"_qs, same);
        Recording tieB = makeRecording(RecordingKind::file, u"Tie B"_qs, same);
        Recording meeting = makeRecording(RecordingKind::meeting, u"Meeting"_qs, utc(2025, 2, 1));
        Recording busy = makeRecording(RecordingKind::note, u"Busy"_qs, utc(2025, 4, 1));
        // Dated later than the other readable recordings, it would lead the list if unfinished
        // transcriptions were let through.
        busy.status = Recording::Status::transcribing;
        lib.add(older, u"d"_qs);
        lib.add(tieB, u"b"_qs);
        lib.add(tieA, u"a"_qs);
        lib.add(meeting, u"c"_qs);
        lib.add(busy, u"e"_qs);
        // A recording missing a required key, a folder without a file, a plain file and a hidden entry.
        QByteArray broken =
            recordjson::encode(makeRecording(RecordingKind::note, u"Broken"_qs, utc(2025, 5, 1)));
        // The JSON stays well formed and only the key's name changes, so what is tested is the
        // missing key, not a parse error. One bad recording must not keep the others from loading.
        broken.replace("\"tags\"", "\"tagz\"");
        lib.write(u"Recordings/f/recording.json"_qs, broken);
        QDir().mkpath(lib.path(u"Recordings/g"_qs));
        lib.write(u"Recordings/plain"_qs, "x");
        Recording hidden = makeRecording(RecordingKind::note, u"Hidden"_qs, utc(2024, 1, 1));
        lib.add(hidden, u".h"_qs);

        DisplayDateFormatter dates(u"en_US"_qs, u"UTC"_qs);
        LibraryReader reader(lib.folder(), dates);
        auto titles = [](const QList<Recording>& list) {
            QStringList out;
            for (const Recording& r : list)
                out << r.title;
            return out;
        };
        // Default filters admit all three kinds, newest first. The recording in the dot folder is
        // included, so such folders are not skipped.
        QCOMPARE(titles(reader.loadRecordings({})),
                 (QStringList{u"Tie A"_qs, u"Tie B"_qs, u"Meeting"_qs, u"Older"_qs, u"Hidden"_qs}));
        // The first flag controls meetings: with it off just the meeting disappears, and the rest
        // keep their order.
        QCOMPARE(titles(reader.loadRecordings({false, true, true})),
                 (QStringList{u"Tie A"_qs, u"Tie B"_qs, u"Older"_qs, u"Hidden"_qs}));
        QCOMPARE(titles(reader.loadRecordings({true, false, false})), QStringList{u"Meeting"_qs});

        // A folder that doesn't exist reads as an empty library, not as an error.
        LibraryReader missing(lib.folder() + u"/nowhere"_qs, dates);
        QVERIFY(missing.loadRecordings({}).isEmpty());
        QVERIFY(missing.loadDictations().isEmpty());
    }

    void loadDictations() {
        LibraryFixture lib;
        DisplayDateFormatter dates(u"en_US"_qs, u"UTC"_qs);
        LibraryReader reader(lib.folder(), dates);
        // Written after the reader was built, so the reader has to go to the disk when it is
        // asked.
        lib.setDictations(
            {makeDictation(u"new"_qs, utc(2025, 1, 2)), makeDictation(u"old"_qs, utc(2025, 1, 3))});
        const QList<Dictation> list = reader.loadDictations();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].text, u"new"_qs); // file order, not sorted
        // Break only the second element's date: one bad element empties the whole list.
        QByteArray partly = lib.read(u"dictations.json"_qs);
        // The last "date" key belongs to the second element. Six is the length of the key with its
        // quotes, so the replacement takes the whole key and leaves valid JSON.
        partly.replace(partly.lastIndexOf("\"date\""), 6, "\"dat\"");
        lib.write(u"dictations.json"_qs, partly);
        QVERIFY(reader.loadDictations().isEmpty());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMcpText)
#include "tst_mcp_text.moc"
