/*
 * Checks that library records keep their contents through the JSON form, that malformed JSON is
 * refused, and that word counts, time labels and transcript text follow fixed rules. One group of
 * tests is driven by the field list: filled builds a record, withFieldVaried changes one field of
 * it, and roundTrip sends the result through recordjson and back. The remaining tests start from
 * minimalRecording or fullRecording, or from small literals, and state the expected text or value
 * by hand. Slots ending in _data supply the rows for the slot of the same name, which Qt Test then
 * runs once per row.
 */
#include "model/RecordFields.h"
#include "model/RecordJson.h"
#include "model/Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace talvo;

namespace {

// The number of members of an aggregate: how many initialisers it takes.
struct AnyMember {
    // Has no body because it is named only inside a requires expression, which is never evaluated.
    // Using it in code that runs would fail to link.
    template <class T> operator T&() const noexcept;
};
// Tries one more placeholder at each step until the braces no longer accept it. For an aggregate
// of three members, one, two and three placeholders compile, the fourth does not, and the pack of
// three gives the result 3.
template <class R, class... A> constexpr size_t memberCount() {
    // Too many initialisers make the expression ill-formed, which inside a template turns the
    // requires expression into false instead of stopping the build.
    if constexpr (requires { R{A{}..., AnyMember{}}; })
        return memberCount<R, A..., AnyMember>();
    else
        return sizeof...(A);
}

// A value of each member type that differs from the one it is given.
void vary(QUuid& v) {
    v = QUuid::createUuid();
}
void vary(QString& v) {
    // The accented letter makes the round trip cover text outside ASCII.
    v += u"\u00E9x"_qs;
}
void vary(std::optional<QString>& v) {
    // Absent becomes present and present text grows, so the result is never absent. That is how
    // filled ends up with its optional texts set.
    v = v ? *v + u"x"_qs : u"set"_qs;
}
void vary(QStringList& v) {
    v << u"more"_qs;
}
void vary(QDateTime& v) {
    // A step of whole seconds survives storage, which cuts fractions. An invalid date stays
    // invalid here, so filled has to assign a real one itself.
    v = v.addSecs(3600);
}
void vary(double& v) {
    v += 1.25;
}
void vary(std::optional<double>& v) {
    v = v ? *v + 0.5 : 0.5;
}
void vary(std::optional<QList<double>>& v) {
    // The operator appends to the held list and yields it, and the result is assigned back. An
    // absent list becomes a list of one.
    v = v ? *v << 9.5 : QList<double>{9.5};
}
void vary(bool& v) {
    v = !v;
}
void vary(RecordingKind& v) {
    // Anything but file becomes file, and file becomes note, so the result differs from the input
    // whatever it was.
    v = v == RecordingKind::file ? RecordingKind::note : RecordingKind::file;
}
void vary(Recording::Status& v) {
    v = v == Recording::Status::failed ? Recording::Status::ready : Recording::Status::failed;
}
void vary(QList<TranscriptSegment>& v) {
    // Only the list grows. The fields of a segment are varied one by one when TranscriptSegment
    // itself is the record under test.
    v << TranscriptSegment{QUuid::createUuid(), 7, 8, u"Them"_qs, u"later"_qs};
}
void vary(QList<TaskItem>& v) {
    v << TaskItem::make(u"another"_qs);
}

// Field `index` of `r` varied.
template <class R> R withFieldVaried(R r, int index) {
    // Counts the fields as forEachField visits them, so an index means the same field on each call
    // only while the visiting order is fixed. An index past the end gives back an unchanged copy.
    int at = 0;
    // The index is compared at run time, so the vary call is compiled for all listed fields. A
    // field of a new type needs its own vary overload before this builds.
    forEachField<R>([&](const auto& field) {
        if (at++ == index)
            vary(r.*field.member);
    });
    // The record came in by value, so the caller's own copy is untouched.
    return r;
}

// The record written to its library file and read back, inside a recording where that is its home.
template <class R> std::optional<R> roundTrip(const R& v) {
    if constexpr (std::is_same_v<R, Recording>) {
        // A recording is encoded as a single object, unlike dictations, snippets and dictionary
        // entries, which are encoded as lists.
        return recordjson::decodeRecording(recordjson::encode(v));
    } else if constexpr (std::is_same_v<R, TranscriptSegment> || std::is_same_v<R, TaskItem>) {
        // Segments and tasks are stored inside a recording, so one is made to carry the value. It
        // gets a real id and date because the decoder refuses a recording whose id or date text is
        // malformed.
        Recording holder;
        holder.id = QUuid::createUuid();
        holder.date = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        if constexpr (std::is_same_v<R, TranscriptSegment>)
            holder.segments = {v};
        else
            holder.tasks = {v};
        const auto back = recordjson::decodeRecording(recordjson::encode(holder));
        if (!back)
            return std::nullopt;
        // Asking for value(0) of an empty list gives a default-constructed element. A segment or
        // task lost on the way therefore shows as a mismatch in the caller, not as an access out
        // of range.
        if constexpr (std::is_same_v<R, TranscriptSegment>)
            return back->segments.value(0);
        else
            return back->tasks.value(0);
    } else {
        // The list form is exercised with one element, and the encode overload is picked by the
        // element type.
        std::optional<QList<R>> back;
        if constexpr (std::is_same_v<R, Dictation>)
            back = recordjson::decodeDictations(recordjson::encode(QList<R>{v}));
        else if constexpr (std::is_same_v<R, Snippet>)
            back = recordjson::decodeSnippets(recordjson::encode(QList<R>{v}));
        else
            back = recordjson::decodeDictionary(recordjson::encode(QList<R>{v}));
        // A list that decodes but has lost or gained elements counts as a failed round trip too.
        if (!back || back->size() != 1)
            return std::nullopt;
        return back->first();
    }
}

// A record whose every field holds something, so that a field dropped anywhere shows.
template <class R> R filled() {
    // Value-initialised, so plain members start from a known value before they are varied.
    R r{};
    // Each pass changes the next field of the copy made by the pass before, so the changes add up
    // over the whole list.
    for (int i = 0; i < int(std::tuple_size_v<decltype(RecordFields<R>::list)>); ++i)
        r = withFieldVaried(r, i);
    // Dates are stored in whole seconds.
    if constexpr (requires { r.date; })
        r.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC);
    return r;
}

// Every member is listed, and a change to any one field is seen by comparison and hashing and survives
// the file: the field list serves all four.
template <class R> void checkEveryField(const char* name) {
    constexpr int fields = int(std::tuple_size_v<decltype(RecordFields<R>::list)>);
    // A member added to the struct but not to its field list fails here: a struct of five members
    // with four listed compares 5 with 4. Without this check the loop below would pass over the
    // new member in silence.
    QCOMPARE(int(memberCount<R>()), fields);
    const R base = filled<R>();
    // The unchanged record goes through first, so that a failure inside the loop can be put down
    // to the field varied there.
    const auto baseBack = roundTrip(base);
    // A failed check returns from this function, so the dereference on the next line is reached
    // only when there is a value.
    QVERIFY(baseBack);
    QVERIFY(*baseBack == base);
    for (int i = 0; i < fields; ++i) {
        const R changed = withFieldVaried(base, i);
        // Names the failing case by position in the field list, counted from 0, for example
        // "Snippet field 1".
        const QByteArray what = QByteArray(name) + " field " + QByteArray::number(i);
        QVERIFY2(!(changed == base), what.constData());
        // Unequal records may share a hash in principle, so this asks for more than hashing must
        // promise. It is what reveals a field left out of the hash.
        QVERIFY2(qHash(changed) != qHash(base), what.constData());
        const auto back = roundTrip(changed);
        QVERIFY2(back, what.constData());
        QVERIFY2(*back == changed, what.constData());
        // Records that compare equal must hash alike, or hashed containers would fail to find
        // them.
        QVERIFY2(qHash(*back) == qHash(changed), what.constData());
    }
}

} // namespace

// The class has no data members, so no test depends on another having run before it. The record
// builders stand under plain private, not under private slots, which keeps Qt Test from running
// them as tests.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    // Words are the stretches between separator characters. Punctuation alone does not split, so a
    // hyphen or a comma with no space after it leaves one word.
    void wordCount_data() {
        QTest::addColumn<QString>("text");
        // The type streamed into a row must match the column's type, hence the LL on the counts.
        QTest::addColumn<qint64>("words");
        QTest::newRow("empty") << QString() << 0LL;
        QTest::newRow("three spaces") << u"   "_qs << 0LL;
        QTest::newRow("padded two words") << u" one  two "_qs << 2LL;
        QTest::newRow("tab and line feed") << u"one\ttwo\nthree"_qs << 3LL;
        // A no-break space forbids a line break but still parts two words.
        QTest::newRow("no-break space") << u"one\u00A0two"_qs << 2LL;
        QTest::newRow("hyphenated") << u"well-known"_qs << 1LL;
        QTest::newRow("comma joins") << u"a,b"_qs << 1LL;
        // Carriage return and line feed together make one gap, with no empty word between them.
        QTest::newRow("crlf") << u"a\r\nb"_qs << 2LL;
        // Three different separators, each between two letters, leave four words.
        QTest::newRow("line separators") << u"a\u2028b\u2029c\u0085d"_qs << 4LL;
        // Two characters, an ideographic space and two more give two words: counting goes by
        // separators, not by the number of characters.
        QTest::newRow("ideographic space") << u"\u4F60\u597D\u3000\u4E16\u754C"_qs << 2LL;
        // A combining mark after a space belongs to the space's character, which is a separator.
        QTest::newRow("mark on space") << u"a \u0301b"_qs << 2LL;
        QTest::newRow("mark on letter") << u"e\u0301 b"_qs << 2LL;
        QTest::newRow("emoji") << u"\U0001F44D\U0001F3FD ok"_qs << 2LL;
        // ASCII words before the first other character are counted once, whichever way the rest is.
        QTest::newRow("ascii, then a mark on a space") << u"one two \u0301three"_qs << 3LL;
        // The last word begins with an ASCII letter and goes on with marks. Counting the e with
        // the ASCII part and the marks with the rest would give 4.
        QTest::newRow("ascii, then a word of marks") << u"one two e\u0301\u0301"_qs << 3LL;
        // The text ends in a space, which must not add a word to the 1000.
        QTest::newRow("ascii only, long") << QString(u"word "_qs).repeated(1000) << 1000LL;
    }
    void wordCount() {
        QFETCH(QString, text);
        QFETCH(qint64, words);
        // The qualifier is needed because this slot has the same name and hides the function under
        // test.
        QCOMPARE(talvo::wordCount(text), words);
    }

    // Seconds are cut, not rounded, and the hours part appears only from 3600 on. Minutes are
    // padded to two digits only when hours stand before them.
    void timeLabel_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0.0 << u"0:00"_qs;
        QTest::newRow("59.9") << 59.9 << u"0:59"_qs;
        QTest::newRow("61") << 61.0 << u"1:01"_qs;
        QTest::newRow("65.4") << 65.4 << u"1:05"_qs;
        // Rounding would turn this into 3600 and bring in an hours part. Cutting keeps 59:59.
        QTest::newRow("3599.99") << 3599.99 << u"59:59"_qs;
        QTest::newRow("3600") << 3600.0 << u"1:00:00"_qs;
        // There is no unit above hours: 27 hours take 97200 seconds, 46 minutes take 2760 of the
        // 2800 left, and 40 remain.
        QTest::newRow("100000") << 100000.0 << u"27:46:40"_qs;
        QTest::newRow("negative") << -5.0 << u"0:00"_qs;
        // NaN is false in every ordering comparison, so a test for values below zero alone would
        // not catch it.
        QTest::newRow("nan") << qQNaN() << u"0:00"_qs;
    }
    void timeLabel() {
        QFETCH(double, seconds);
        QFETCH(QString, label);
        QCOMPARE(talvo::timeLabel(seconds), label);
    }

    // ---- JSON form --------------------------------------------------------------------------------

    void recordingRoundTripKeepsEveryField() {
        // All the optional fields are present here, the counterpart of the tests built on a
        // minimal recording.
        Recording r = fullRecording();
        const QByteArray json = recordjson::encode(r);
        const auto back = recordjson::decodeRecording(json);
        QVERIFY(back);
        QCOMPARE(*back, r);
        QCOMPARE(qHash(*back), qHash(r));
    }

    // The rows centre on whole numbers too large for 64-bit integers. Written without point or
    // exponent they look like integers, and a reader that took them for such would overflow or
    // lose the value.
    void numbersReadBackExactly_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("fraction") << 0.1;
        QTest::newRow("whole, 1e15") << 1e15;
        // One more than the largest signed 64-bit integer.
        QTest::newRow("2^63") << 9223372036854775808.0;
        // One more than the largest unsigned 64-bit integer.
        QTest::newRow("2^64, written as digits alone") << 18446744073709551616.0;
        QTest::newRow("9.259e19, written as digits alone") << 92590071990254740993.0;
        QTest::newRow("negative, past 64 bits") << -92590071990254740993.0;
        QTest::newRow("1e21") << 1e21;
        QTest::newRow("largest") << 1.7976931348623157e308;
        QTest::newRow("smallest subnormal") << 5e-324;
    }
    void numbersReadBackExactly() {
        QFETCH(double, value);
        Recording r = fullRecording();
        // The same value is tried as a plain member and as an element of an optional list.
        r.duration = value;
        r.bookmarks = QList<double>{value};
        const auto back = recordjson::decodeRecording(recordjson::encode(r));
        QVERIFY(back);
        QCOMPARE(back->duration, value);
        // This comparison uses the == of the optional list and is exact, while QCOMPARE on two
        // plain doubles allows a tiny relative difference.
        QCOMPARE(back->bookmarks, r.bookmarks);
    }

    void everyFieldIsComparedHashedWrittenAndRead_data() {
        QTest::addColumn<QString>("record");
        for (const char* name :
             {"Recording", "TranscriptSegment", "TaskItem", "Dictation", "Snippet", "DictionaryEntry"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // A row can carry a name but not a type, so the name picks the template instance. The last
    // branch takes whatever did not match, so a record added to the rows needs a branch of its
    // own.
    void everyFieldIsComparedHashedWrittenAndRead() {
        QFETCH(QString, record);
        if (record == u"Recording")
            checkEveryField<Recording>("Recording");
        else if (record == u"TranscriptSegment")
            checkEveryField<TranscriptSegment>("TranscriptSegment");
        else if (record == u"TaskItem")
            checkEveryField<TaskItem>("TaskItem");
        else if (record == u"Dictation")
            checkEveryField<Dictation>("Dictation");
        else if (record == u"Snippet")
            checkEveryField<Snippet>("Snippet");
        else
            checkEveryField<DictionaryEntry>("DictionaryEntry");
    }

    void encodingUsesStoredForms() {
        const Recording r = fullRecording();
        // Read with Qt's parser and not with recordjson, so that key names and spellings are
        // checked on their own. A mistake shared by encoder and decoder would pass a round trip.
        const QJsonObject o = QJsonDocument::fromJson(recordjson::encode(r)).object();
        // Ids are stored in upper case without braces, whereas QUuid's default text is lower case
        // with braces.
        QCOMPARE(o.value(u"id").toString(), u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"_qs);
        QCOMPARE(o.value(u"date").toString(), u"2024-05-01T09:30:15Z"_qs); // the fraction is cut
        QCOMPARE(o.value(u"kind").toString(), u"meeting"_qs);
        QCOMPARE(o.value(u"status").toString(), u"transcribing"_qs);
        QCOMPARE(o.value(u"segments").toArray().at(0).toObject().value(u"speaker").toString(), u"You"_qs);
        QVERIFY(o.contains(u"followUpEmail") && o.contains(u"sourceURL"));
        // Members sit on lines of their own, indented by two spaces. Other tests here edit the
        // encoded text by search and replace and count on the space after the colon.
        QVERIFY(recordjson::encode(r).contains("\n  \"id\": ")); // pretty-printed
    }

    void absentOptionalsAreLeftOut() {
        Recording r = minimalRecording();
        const QJsonObject o = QJsonDocument::fromJson(recordjson::encode(r)).object();
        // An absent optional has no key at all, not a key holding null, although null is accepted
        // on reading.
        for (const char* key : {"appName", "sourceFileName", "summary", "followUpEmail", "noteText",
                                "errorMessage", "progress", "bookmarks", "stage", "sourceURL"})
            QVERIFY2(!o.contains(QLatin1StringView(key)), key);
        // Empty lists are still written, since the decoder refuses a recording without highlights
        // or tags.
        for (const char* key : {"audioFiles", "segments", "highlights", "tasks", "tags"})
            QVERIFY2(o.value(QLatin1StringView(key)).isArray(), key);
    }

    // An empty list and no list are different values, so the empty one must be written as an empty
    // array. Leaving out its key would read back as absent.
    void bookmarksEmptyAndAbsentStayDistinct() {
        Recording absent = minimalRecording();
        Recording empty = minimalRecording();
        empty.bookmarks = QList<double>();
        QVERIFY(!(absent == empty));
        QVERIFY(QJsonDocument::fromJson(recordjson::encode(empty)).object().value(u"bookmarks").isArray());
        QCOMPARE(recordjson::decodeRecording(recordjson::encode(absent))->bookmarks, std::nullopt);
        QCOMPARE(recordjson::decodeRecording(recordjson::encode(empty))->bookmarks, QList<double>());
    }

    void dictationWithoutClip() {
        Dictation d{QUuid::createUuid(),
                    QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC),
                    u"Hi"_qs,
                    u"hi"_qs,
                    std::nullopt,
                    std::nullopt,
                    1.5,
                    std::nullopt};
        const QByteArray json = recordjson::encode(QList<Dictation>{d});
        QVERIFY(!json.contains("audioFile"));
        QCOMPARE(recordjson::decodeDictations(json)->at(0), d);

        // The null is put in by editing the text, because the encoder leaves an absent clip out
        // and would not produce one.
        QByteArray withNull = json;
        withNull.replace("\"duration\": 1.5", "\"duration\": 1.5, \"audioFile\": null");
        // A replace that finds nothing leaves the bytes as they were. This confirms the edit took
        // hold before its effect is tested.
        QVERIFY(withNull.contains("null"));
        QCOMPARE(recordjson::decodeDictations(withNull)->at(0).audioFile, std::nullopt);
    }

    // An unfamiliar key does not stop a recording from loading, but it is not kept either: reading
    // and writing the recording again loses it.
    void unknownKeyIsIgnoredAndDropped() {
        QByteArray json = recordjson::encode(minimalRecording());
        json.replace("\"title\":", "\"colour\": \"blue\", \"title\":");
        const auto r = recordjson::decodeRecording(json);
        QVERIFY(r);
        QVERIFY(!recordjson::encode(*r).contains("colour"));
    }

    // Each row changes one member of a valid recording object; the whole value must then fail.
    void recordingDecodingIsStrict_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text; empty: remove the key
        QTest::newRow("highlights missing") << u"highlights"_qs << QString();
        QTest::newRow("tags missing") << u"tags"_qs << QString();
        QTest::newRow("id missing") << u"id"_qs << QString();
        // The stored spelling is lower case and is matched exactly.
        QTest::newRow("kind capitalised") << u"kind"_qs << u"\"Meeting\""_qs;
        QTest::newRow("status unknown") << u"status"_qs << u"\"done\""_qs;
        // Null stands for absence only where a field is optional, and the title is not.
        QTest::newRow("title null") << u"title"_qs << u"null"_qs;
        QTest::newRow("duration as text") << u"duration"_qs << u"\"12\""_qs;
        QTest::newRow("audioFiles as number") << u"audioFiles"_qs << u"3"_qs;
        QTest::newRow("tags hold a number") << u"tags"_qs << u"[\"a\", 1]"_qs;
        // The last group has 11 digits where 12 are needed.
        QTest::newRow("id not a uuid") << u"id"_qs << u"\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4\""_qs;
        QTest::newRow("date with a point but no fraction") << u"date"_qs << u"\"2024-05-01T09:30:15.Z\""_qs;
        // A leap year, but February still ends on the 29th: the date must exist, not only have the
        // right shape.
        QTest::newRow("date of 30 February") << u"date"_qs << u"\"2024-02-30T09:30:15Z\""_qs;
        QTest::newRow("date without zone") << u"date"_qs << u"\"2024-05-01T09:30:15\""_qs;
        QTest::newRow("date as number") << u"date"_qs << u"736248615"_qs;
        // The speaker is missing as well, but that field is optional, so the missing end is what
        // fails. One bad segment fails the whole recording.
        QTest::newRow("segment without end")
            << u"segments"_qs
            << u"[{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"start\":0,\"text\":\"x\"}]"_qs;
        QTest::newRow("task done as number")
            << u"tasks"_qs
            << u"[{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"text\":\"x\",\"done\":1}]"_qs;
        // An optional field that is present with the wrong type is an error and is not read as
        // absent.
        QTest::newRow("bookmarks hold text") << u"bookmarks"_qs << u"[\"1\"]"_qs;
        QTest::newRow("progress as text") << u"progress"_qs << u"\"0.5\""_qs;
    }
    void recordingDecodingIsStrict() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The same JSON without the change must decode, which ties the failure on the next line to
        // the row's change alone.
        QVERIFY(recordjson::decodeRecording(withMember(minimalRecording(), key, value)));
        QVERIFY(!recordjson::decodeRecording(withMember(minimalRecording(), key, value, true)));
    }

    // Rows that look odd but are valid.
    void recordingDecodingAccepts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("integer for a double") << u"duration"_qs << u"42"_qs;
        QTest::newRow("lower-case uuid") << u"id"_qs << u"\"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d\""_qs;
        QTest::newRow("optional null") << u"summary"_qs << u"null"_qs;
        // 11:30:15 at two hours ahead of UTC is 09:30:15 UTC, the instant the test expects.
        QTest::newRow("date with offset") << u"date"_qs << u"\"2024-05-01T11:30:15+02:00\""_qs;
        QTest::newRow("date with milliseconds") << u"date"_qs << u"\"2024-05-01T09:30:15.250Z\""_qs;
        // The fraction is cut on reading: .999999 stays at second 15 and is not rounded up to 16.
        QTest::newRow("date with microseconds and an offset")
            << u"date"_qs << u"\"2024-05-01T11:30:15.999999+02:00\""_qs;
    }
    void recordingDecodingAccepts() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto r = recordjson::decodeRecording(withMember(minimalRecording(), key, value, true));
        QVERIFY(r);
        // Checked for the rows that leave the date alone as well, since they keep that of
        // minimalRecording.
        QCOMPARE(r->date, QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC));
    }

    // Editors that save with a UTF-8 byte-order mark leave every kind of library file readable.
    void byteOrderMarkIsSkipped_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind"); // 0 recording, 1 dictations, 2 snippets, 3 dictionary
        const QByteArray bom("\xEF\xBB\xBF");
        // The row holds finished bytes, so the test decodes the same ids with and without the
        // mark, although some of them are random.
        QTest::newRow("recording") << bom + recordjson::encode(minimalRecording()) << 0;
        QTest::newRow("dictations")
            << bom + recordjson::encode(QList<Dictation>{
                         {QUuid::createUuid(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC),
                          u"Hi"_qs, u"hi"_qs, std::nullopt, std::nullopt, 1.5, std::nullopt}})
            << 1;
        QTest::newRow("snippets") << bom + recordjson::encode(
                                               QList<Snippet>{{QUuid::createUuid(), u"a"_qs, u"b"_qs}})
                                  << 2;
        QTest::newRow("dictionary") << bom + recordjson::encode(QList<DictionaryEntry>{
                                                 {QUuid::createUuid(), u"a"_qs, u"b"_qs}})
                                    << 3;
    }
    void byteOrderMarkIsSkipped() {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        // Drops the three bytes of the mark.
        const QByteArray plain = json.mid(3);
        switch (kind) {
        case 0:
            QCOMPARE(recordjson::decodeRecording(json), recordjson::decodeRecording(plain));
            // Two failed decodes would also compare equal, so success has to be checked
            // separately.
            QVERIFY(recordjson::decodeRecording(json));
            break;
        case 1:
            QCOMPARE(recordjson::decodeDictations(json), recordjson::decodeDictations(plain));
            QCOMPARE(recordjson::decodeDictations(json)->size(), 1);
            break;
        case 2:
            QCOMPARE(recordjson::decodeSnippets(json), recordjson::decodeSnippets(plain));
            QCOMPARE(recordjson::decodeSnippets(json)->size(), 1);
            break;
        default:
            QCOMPARE(recordjson::decodeDictionary(json), recordjson::decodeDictionary(plain));
            QCOMPARE(recordjson::decodeDictionary(json)->size(), 1);
        }
        // A mark anywhere but at the start is still an error.
        QVERIFY(!recordjson::decodeDictations(QByteArray("[]") + json.left(3)));
    }

    void oneBadElementFailsTheWholeList() {
        // The first snippet stays valid and only the second is spoilt, which shows that no partial
        // list comes back.
        const QList<Snippet> snippets{{QUuid::createUuid(), u"sig"_qs, u"Best, Ana"_qs},
                                      {QUuid::createUuid(), u"addr"_qs, u"Main St"_qs}};
        QByteArray json = recordjson::encode(snippets);
        QCOMPARE(*recordjson::decodeSnippets(json), snippets);
        json.replace("\"trigger\": \"addr\"", "\"trigger\": 5");
        QVERIFY(!recordjson::decodeSnippets(json));
        // A list file must hold an array at the top, so valid JSON of another shape is refused.
        QVERIFY(!recordjson::decodeDictionary("{}"));
        QVERIFY(!recordjson::decodeDictionary(
            "[{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"heard\":\"\"}]"));
        // Unparsable bytes give no value at all, which a caller can tell apart from an empty list.
        QVERIFY(!recordjson::decodeDictations("not json"));
    }

    // The expected text has a column of its own because one row cannot come back unchanged.
    void textsSurviveEscaping_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        const QString awkward = u"quote \" backslash \\ line\n tab\t bell\u0007 slash /"_qs;
        QTest::newRow("escapes") << awkward << awkward;
        QTest::newRow("accents and emoji")
            << u"café \U0001F44D\U0001F3FD 你好"_qs << u"café \U0001F44D\U0001F3FD 你好"_qs;
        QTest::newRow("line separator") << u"a\u2028b"_qs << u"a\u2028b"_qs;
        // Half of a surrogate pair has no UTF-8 form, so the replacement character U+FFFD takes
        // its place.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"x"_qs << u"\uFFFDx"_qs;
        // Inside a string the mark is part of the text and is kept. Only one at the very start of
        // the file is skipped.
        QTest::newRow("byte order mark first") << u"\uFEFFtitle"_qs << u"\uFEFFtitle"_qs;
    }
    void textsSurviveEscaping() {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        const QList<Snippet> list{{QUuid::createUuid(), text, text}};
        const QByteArray json = recordjson::encode(list);
        const auto back = recordjson::decodeSnippets(json);
        QVERIFY2(back, json.constData());
        QCOMPARE(back->at(0).text, readBack);
        // Qt's parser must read the same text, so the escapes are valid for other JSON readers and
        // not just for the matching decoder.
        QCOMPARE(QJsonDocument::fromJson(json).array().at(0).toObject().value(u"trigger").toString(),
                 readBack);
    }

    void datesAreWrittenInWholeUtcSeconds_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("text");
        // Rounding up here would move the date to 1 March.
        QTest::newRow("fraction cut")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC) << u"2024-02-29T23:59:59Z"_qs;
        // Berlin is two hours ahead of UTC in July, so half past midnight falls on the evening
        // before.
        QTest::newRow("other zone") << QDateTime(QDate(2024, 7, 1), QTime(0, 30), QTimeZone("Europe/Berlin"))
                                    << u"2024-06-30T22:30:00Z"_qs;
        // This lies half a second before the epoch. Cutting goes down to -1 second; cutting
        // towards zero would give 1970-01-01T00:00:00Z.
        QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC)
                                     << u"1969-12-31T23:59:59Z"_qs;
        QTest::newRow("epoch") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC) << u"1970-01-01T00:00:00Z"_qs;
    }
    void datesAreWrittenInWholeUtcSeconds() {
        QFETCH(QDateTime, date);
        QFETCH(QString, text);
        QCOMPARE(recordjson::isoDate(date), text);
        Dictation d{QUuid::createUuid(), date, {}, {}, {}, {}, 0, {}};
        const QByteArray json = recordjson::encode(QList<Dictation>{d});
        QVERIFY(json.contains(text.toUtf8()));
        // Compared with the parsed text and not with the original date, which may hold a fraction
        // that storage has cut.
        QCOMPARE(recordjson::decodeDictations(json)->at(0).date,
                 *recordjson::parseIsoDate(text.toStdString()));
    }

    // JSON has no way to write NaN or infinity. Both become 0, so one bad number does not make the
    // whole recording unreadable.
    void nonFiniteNumbersStillEncode() {
        Recording r = minimalRecording();
        r.duration = qQNaN();
        r.bookmarks = QList<double>{qInf()};
        const auto back = recordjson::decodeRecording(recordjson::encode(r));
        QVERIFY(back);
        QCOMPARE(back->duration, 0.0);
        QCOMPARE(back->bookmarks, QList<double>{0.0});
    }

    // ---- text of a recording ----------------------------------------------------------------------

    void transcriptAndFullText() {
        Recording r = minimalRecording();
        r.segments = {{QUuid::createUuid(), 0, 1, u"You"_qs, u"Hi"_qs},
                      {QUuid::createUuid(), 1, 2, {}, u"Hello"_qs}};
        QCOMPARE(r.transcriptText(), u"You: Hi\nHello"_qs);
        // The speaker is now present but empty, which still gets its colon. Only an absent speaker
        // leaves the prefix out.
        r.segments[1].speaker = QString();
        QCOMPARE(r.transcriptText(), u"You: Hi\n: Hello"_qs);

        Recording plan = minimalRecording();
        plan.title = u"Plan"_qs;
        plan.summary = u"S"_qs;
        plan.highlights = {u"a"_qs, u"b"_qs};
        plan.tasks = {TaskItem::make(u"x"_qs), TaskItem::make(u"y"_qs)};
        plan.tags = {u"never"_qs};
        plan.followUpEmail = u"never"_qs;
        // Each part ends its line, and an empty part leaves an empty one, as the third line shows.
        // Highlights and tasks are joined by spaces, and the two values "never" show that tags and
        // the follow-up mail stay out.
        QCOMPARE(plan.fullText(), u"Plan\nS\n\na b\nx y\n"_qs);
    }

    void recordingWordCountCountsTranscriptOnly() {
        Recording r = minimalRecording();
        r.title = u"many words in the title"_qs;
        r.segments = {{QUuid::createUuid(), 0, 1, {}, u"one two"_qs},
                      {QUuid::createUuid(), 1, 2, u"A"_qs, u"  three\nfour  "_qs}};
        // Two words from each segment make 4. The title and the speaker's name add nothing.
        QCOMPARE(r.wordCount(), 4);
        QCOMPARE(minimalRecording().wordCount(), 0);
    }

    void equality() {
        Recording a = minimalRecording();
        Recording b = a;
        b.progress = 0.0;
        QVERIFY(!(a == b)); // absent is not 0
        // Negative zero equals zero but has different bits, so the hash must not be taken from the
        // raw bits.
        a.progress = -0.0;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // One title has a single accented letter, the other an e with a combining mark. They count
        // as equal, so the hash must agree on both spellings.
        a.title = u"caf\u00E9"_qs;
        b.title = u"cafe\u0301"_qs; // canonically equivalent
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // NaN is not equal to itself, so a recording that holds one does not even equal its own
        // copy.
        a.progress = qQNaN();
        b.progress = qQNaN();
        QVERIFY(!(a == b));
    }

    // Matching is exact and case-sensitive, and unknown text gives no value instead of a default.
    void enumerationsFromText() {
        QCOMPARE(recordingKindFromRaw(u"note"), RecordingKind::note);
        QCOMPARE(recordingKindFromRaw(u"Note"), std::nullopt);
        QCOMPARE(recordingStatusFromRaw(u"failed"), Recording::Status::failed);
        QCOMPARE(recordingStatusFromRaw(u""), std::nullopt);
    }

private:
    // Optionals are left unset and lists empty. The id and date are fixed because tests compare
    // against their exact text.
    static Recording minimalRecording() {
        Recording r;
        r.id = QUuid(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"_qs);
        r.kind = RecordingKind::note;
        r.title = u"Voice note"_qs;
        // Whole seconds in UTC, so that the date reads back equal to what was set.
        r.date = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC);
        r.status = Recording::Status::ready;
        return r;
    }

    static Recording fullRecording() {
        Recording r = minimalRecording();
        r.kind = RecordingKind::meeting;
        r.date = r.date.addMSecs(250);
        // Takes the 250 milliseconds off again. With a fraction left in, the recording would not
        // equal its stored form.
        r.date = QDateTime::fromSecsSinceEpoch(r.date.toSecsSinceEpoch(), Qt::UTC);
        r.duration = 61.5;
        r.appName = u"Zoom"_qs;
        r.sourceFileName = u"a.m4a"_qs;
        r.audioFiles = {u"mic.m4a"_qs, u"system.m4a"_qs};
        // Quotes, a line break and an accented letter pass through escaping here, and the second
        // segment covers an absent speaker.
        r.segments = {{QUuid::createUuid(), 0, 2.5, u"You"_qs, u"Hi \"there\"\n\u00E9"_qs},
                      {QUuid::createUuid(), 2.5, 4, std::nullopt, u"Hello"_qs}};
        r.summary = u"S"_qs;
        r.highlights = {u"h"_qs};
        r.tasks = {TaskItem::make(u"t"_qs)};
        r.tasks[0].done = true;
        r.followUpEmail = u"mail"_qs;
        r.noteText = u"note"_qs;
        r.tags = {u"work"_qs};
        r.status = Recording::Status::transcribing;
        r.errorMessage = u"e"_qs;
        r.progress = 0.25;
        r.bookmarks = QList<double>{1, 2.5};
        r.stage = u"Telling speakers apart\u2026"_qs;
        r.sourceURL = u"https://example.org/x"_qs;
        return r;
    }

    // The recording's JSON with `key` set to `value` (removed when empty). Without `apply`, unchanged.
    static QByteArray withMember(const Recording& r, const QString& key, const QString& value,
                                 bool apply = false) {
        QJsonObject o = QJsonDocument::fromJson(recordjson::encode(r)).object();
        if (apply) {
            // An empty value means removal. Otherwise the text is wrapped in brackets, since a
            // QJsonDocument holds an array or an object and not a bare value: null is parsed as
            // [null] and its element 0 is inserted.
            if (value.isEmpty())
                o.remove(key);
            else
                o.insert(key, QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0));
        }
        return QJsonDocument(o).toJson();
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
