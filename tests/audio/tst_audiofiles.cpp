// AAC recording files, reading audio files, durations, readable copies of videos and the audio error.

#include "audio/AudioTestSupport.h"

#include "audio/AacFileWriter.h"
#include "audio/AudioError.h"
#include "audio/AudioFileReader.h"
#include "audio/AudioFiles.h"
#include "audio/RecordingFile.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace talvo;
using namespace talvo::test;

// Checks the AAC writers and the audio readers against each other and against ffmpeg and ffprobe.
// Most tests make a file in m_dir, with writeTone, a writer of their own or ffmpegMake, then look
// at it through AudioFileReader, decodeAll, audioDuration or awaitReadable. The files stay in
// m_dir for the whole run, so each test needs names of its own. initTestCase must run first: it
// points the system's temporary folder at m_temp, and later tests list that folder to see whether
// a temporary copy was left behind.
class TestAudioFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_temp; // stands in for the system's temporary folder
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes a 440 Hz tone of amplitude 0.5 in blocks of 4096 frames, the last one shorter: 3 s at
    // 16 kHz is 48000 frames, so 11 full blocks and one of 2944. Passing `at` as the start frame
    // keeps the phase running across blocks. Returns an empty string when a write or finish()
    // fails, which callers check before using the path; a refused format throws from the writer's
    // constructor instead.
    QString writeTone(const QString& name, AudioFormat format, double seconds) {
        AacFileWriter writer(path(name), format.sampleRate, format.channelCount);
        const auto frames = std::size_t(format.sampleRate * seconds);
        for (std::size_t at = 0; at < frames; at += 4096)
            if (!writer.write(tone(format, std::min<std::size_t>(4096, frames - at), 440, 0.5f, at)))
                return {};
        return writer.finish() ? path(name) : QString();
    }

    // A figure of this process's memory from /proc/self/status (VmSize, VmPeak), in bytes; -1 unknown.
    static qint64 memoryFigure(const char* name) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        // The colon makes the match exact, so a name cannot match a longer one that begins the
        // same way. The rest of such a line is padding, a number and "kB", hence the trim, the
        // first word and the factor 1024.
        const QByteArray prefix = QByteArray(name) + ':';
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong() * 1024;
        return -1;
    }

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails. The last check
    // proves that Qt really took up the new TMPDIR; otherwise the tests that list m_temp would
    // watch a folder nobody writes to and pass for no reason.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", m_temp.path().toUtf8());
        QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    }

    void errorMessages_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unreadable names the file in curly quotes")
            << AudioError::unreadable("talk.mov").message()
            << QString::fromUtf8("Couldn't read the audio in “talk.mov”.");
        QTest::newRow("no microphone")
            << AudioError::noMicrophone().message()
            << "No microphone is available. Connect one or pick an input in the sound "
               "settings.";
        QTest::newRow("no display") << AudioError::noDisplay().message()
                                    << "Couldn't find a display to capture system audio from.";
        // describe() takes the error itself and must give the same text as its message(); the name
        // holds a space to show that it is quoted unchanged.
        QTest::newRow("describe gives the message")
            << describe(AudioError::unreadable("a b.mp3"))
            << QString::fromUtf8("Couldn't read the audio in “a b.mp3”.");
    }
    void errorMessages() {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(message, expected);
    }

    void settings_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("fileChannels");
        QTest::addColumn<int>("bitRate");
        // The bit rate is 64000 per file channel but does not fall below that, so even no channels
        // gives 64000. Such settings are no usable file: writerRefuses shows the writer throwing
        // on 0 channels.
        QTest::newRow("no channels") << 0 << 48000.0 << 0 << 64000;
        QTest::newRow("mono keeps its rate") << 1 << 16000.0 << 1 << 64000;
        QTest::newRow("stereo") << 2 << 44100.0 << 2 << 128000;
        // Channels are capped at two and the bit rate follows the capped count, 2 × 64000 =
        // 128000, not the four that came in. The rate is passed on as it is, even at 96 kHz.
        QTest::newRow("four channels become two") << 4 << 96000.0 << 2 << 128000;
    }
    void settings() {
        QFETCH(int, channels);
        QFETCH(double, rate);
        QFETCH(int, fileChannels);
        QFETCH(int, bitRate);
        QCOMPARE(aacFileSettings(channels, rate), (AacFileSettings{rate, fileChannels, bitRate}));
    }

    // ffprobe reads every written file as AAC LC in an M4A container at the specified rate, channels and
    // bit rate.
    void writtenFileProbes_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bitRate");
        QTest::newRow("mono 16 kHz") << 16000.0 << 1 << 64000;
        QTest::newRow("stereo 48 kHz") << 48000.0 << 2 << 128000;
        QTest::newRow("mono 44.1 kHz") << 44100.0 << 1 << 64000;
    }
    // The length check at the end is tighter than an AAC frame, so padding at the end must not
    // count either: 48000 frames at 16 kHz fill 46.875 frames of 1024, and rounding up to 47 would
    // add 8 ms where only 5 ms are allowed.
    void writtenFileProbes() {
        QFETCH(double, rate);
        QFETCH(int, channels);
        QFETCH(int, bitRate);
        // Rate and channels go into the name so that every row gets a file of its own, such as
        // probe-16000-1.m4a.
        const QString file =
            writeTone(QStringLiteral("probe-%1-%2.m4a").arg(rate).arg(channels), {rate, channels}, 3.0);
        QVERIFY(!file.isEmpty());
        const QJsonObject info = probe(file);
        const QJsonObject stream = info["streams"].toArray().at(0).toObject();
        QCOMPARE(stream["codec_name"].toString(), "aac");
        QCOMPARE(stream["profile"].toString(), "LC");
        QCOMPARE(stream["sample_rate"].toString().toDouble(), rate);
        QCOMPARE(stream["channels"].toInt(), channels);
        QVERIFY(info["format"].toObject()["format_name"].toString().contains("m4a"));
        QVERIFY2(info["format"].toObject()["tags"].toObject()["major_brand"].toString().startsWith("M4A"),
                 qPrintable(QJsonDocument(info).toJson()));
        // The encoder's average rate stays near the target.
        const double measured = stream["bit_rate"].toString().toDouble();
        // Wide bounds, because the encoder spends fewer bits on a plain tone: for a target of
        // 64000 anything between 38400 and 80000 passes.
        QVERIFY2(measured > bitRate * 0.6 && measured < bitRate * 1.25,
                 qPrintable(QString::number(measured)));
        // The container's length counts the encoder's lead-in, which the reader leaves out.
        QVERIFY2(std::abs(audioDuration(file) - 3.0) < 0.005, qPrintable(QString::number(audioDuration(file))));
    }

    void writerRefuses_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("folder missing") << "missing/clip.m4a" << 48000.0 << 1;
        // 37800 Hz is not among the sample rates AAC defines, so the format is refused although
        // the folder exists and the channel count is fine.
        QTest::newRow("rate AAC does not take") << "odd.m4a" << 37800.0 << 1;
        QTest::newRow("no channels") << "none.m4a" << 48000.0 << 0;
    }
    // The refusal comes from the constructor, as an AudioFileError, so a writer that exists has an
    // open file and a usable format. The second check makes sure that a refused format leaves no
    // empty or half-made file under that name.
    void writerRefuses() {
        QFETCH(QString, file);
        QFETCH(double, rate);
        QFETCH(int, channels);
        QVERIFY_THROWS_EXCEPTION(AudioFileError, AacFileWriter(path(file), rate, channels));
        QVERIFY(!QFile::exists(path(file)));
    }

    // A block must match the writer's channel count and its rate. A mismatch makes write() return
    // false without spoiling the file: the fitting block after it is still taken.
    void writerRefusesBlocksThatDoNotFit() {
        AacFileWriter writer(path("fit.m4a"), 48000, 2);
        QVERIFY(!writer.write(tone({48000, 1}, 1024, 440)));
        QVERIFY(!writer.write(tone({44100, 2}, 1024, 440)));
        QVERIFY(writer.write(tone({48000, 2}, 1024, 440)));
        QVERIFY(writer.finish());
        // Finishing twice is allowed and reports success again, so a caller need not remember
        // whether it has already finished.
        QVERIFY(writer.finish());
    }

    // What is on disk while a recording runs (what a crash leaves behind) already decodes: every completed
    // fragment was flushed.
    void unfinishedFileDecodes() {
        const AudioFormat format{48000, 1};
        AacFileWriter writer(path("running.m4a"), format.sampleRate, format.channelCount);
        const std::size_t frames = 48000 * 4;
        for (std::size_t at = 0; at < frames; at += 2048)
            QVERIFY(writer.write(tone(format, 2048, 440, 0.5f, at)));
        // The copy is taken while the writer is still open and before finish(), so it holds just
        // what had reached the disk by then.
        QVERIFY(QFile::copy(path("running.m4a"), path("crashed.m4a")));
        const AudioBlock audio = decodeAll(path("crashed.m4a"));
        // About 4 s went in, but only 2.5 s (120000 frames) must come out: the last fragment was
        // still open when the copy was made, and its audio is not in the file yet.
        QVERIFY2(audio.frameLength() >= 48000 * 2.5, qPrintable(QString::number(audio.frameLength())));
        // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354. The first 4800 samples (0.1
        // s) are left out so that the codec's start does not sway the figure.
        QVERIFY(std::abs(rms(audio.channels[0], 4800) - 0.5 / std::sqrt(2)) < 0.03);
        QVERIFY(writer.finish());
    }

    // Blocks handed to a recording file are all encoded by the time finish() returns, in order.
    void recordingFileWritesEveryQueuedBlock() {
        const AudioFormat format{48000, 2};
        RecordingFile file(path("queued.m4a"), format.sampleRate, format.channelCount);
        QCOMPARE(file.settings(), aacFileSettings(2, 48000));
        // The format is checked when the block is handed over, so the caller learns of a mismatch
        // at once and the block does not take a place in the file.
        QVERIFY(!file.write(tone({48000, 1}, 2048, 440)));
        for (std::size_t i = 0; i < 47; ++i)
            QVERIFY(file.write(tone(format, 2048, 440, 0.5f, i * 2048)));
        QVERIFY(file.finish());
        QVERIFY(file.finish());
        // After finish() the file takes no more blocks, even fitting ones; the length check below
        // would also show one that slipped in.
        QVERIFY(!file.write(tone(format, 2048, 440)));
        const AudioBlock audio = decodeAll(path("queued.m4a"));
        // The length can be compared exactly because 47 × 2048 = 96256 frames are just 94 AAC
        // frames of 1024, so the encoder has nothing to pad at the end.
        QCOMPARE(audio.frameLength(), std::size_t(47 * 2048));
        // A continuous tone: every block in its place (a missing or doubled block would break the phase).
        const AudioBlock expected = tone(format, 47 * 2048, 440, 0.5f);
        double error = 0;
        // The first and last block are left out, as the codec is least exact at the ends of the
        // stream. A lost block would shift the rest by 2048 frames, 18.77 cycles of 440 Hz, and
        // put samples off by up to about 0.65, far beyond the 0.05 allowed.
        for (std::size_t i = 2048; i < 46 * 2048; ++i)
            error = std::max(error, double(std::abs(audio.channels[0][i] - expected.channels[0][i])));
        QVERIFY2(error < 0.05, qPrintable(QString::number(error)));
    }

    // A one-sample click written at 0.5 s decodes at 0.5 s at every rate: the encoder's lead-in is left out,
    // so a 16 kHz and a 48 kHz track of one recording stay in step and times read from a file are its own.
    void clickDecodesWhereItWasWritten_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("microphone, 16 kHz mono") << 16000.0 << 1;
        QTest::newRow("system audio, 48 kHz stereo") << 48000.0 << 2;
        QTest::newRow("44.1 kHz mono") << 44100.0 << 1;
    }
    // Writes silence with a single loud sample and looks for the peak in three ways: in the whole
    // decoded file, through the file's duration and after a seek. Two samples of slack allow for
    // the codec smearing the click, while a lead-in of 1024 left in would be far outside.
    void clickDecodesWhereItWasWritten() {
        QFETCH(double, rate);
        QFETCH(int, channels);
        const QString file = path(QStringLiteral("click-%1.m4a").arg(rate));
        const auto total = std::size_t(rate * 2), click = std::size_t(rate / 2);
        {
            // The writer lives in a block of its own, so it is finished and destroyed before the
            // file is read.
            AacFileWriter writer(file, rate, channels);
            for (std::size_t at = 0; at < total; at += 4096) {
                AudioBlock block({rate, channels}, std::min<std::size_t>(4096, total - at));
                // Only the block whose range holds the click is changed: at 16 kHz the click is
                // frame 8000, which lies in the second block (4096 to 8191) at index 3904.
                for (auto& channel : block.channels)
                    if (click >= at && click < at + channel.size())
                        channel[click - at] = 0.9f;
                QVERIFY(writer.write(block));
            }
            QVERIFY(writer.finish());
        }
        // Index of the sample with the largest magnitude, whatever its sign. With several equal
        // peaks it is the first.
        const auto peak = [](const std::vector<float>& samples) {
            return std::size_t(std::max_element(samples.begin(), samples.end(),
                                                [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                               samples.begin());
        };
        const AudioBlock all = decodeAll(file);
        for (const auto& channel : all.channels)
            QVERIFY2(std::abs(double(peak(channel)) - double(click)) <= 2, qPrintable(QString::number(peak(channel))));
        // Nothing of the audio is lost; the encoder pads the end to a whole frame of 1,024.
        QVERIFY2(all.frameLength() >= total && all.frameLength() < total + 1024,
                 qPrintable(QString::number(all.frameLength())));
        // The length may be off by less than one AAC frame, which is 64 ms at 16 kHz and about 21
        // ms at 48 kHz.
        QVERIFY(std::abs(audioDuration(file) - 2.0) < 1024 / rate);
        // Seeking counts positions the same way.
        AudioFileReader reader(file);
        // Starting 100 frames before the click puts it at index 100 of the 200 frames read. If
        // seek() counted the lead-in and read() did not, it would fall outside this window.
        QVERIFY(reader.seek(std::int64_t(click) - 100));
        const auto around = reader.read(200);
        QVERIFY(around);
        QVERIFY2(std::abs(double(peak(around->channels[0])) - 100) <= 2,
                 qPrintable(QString::number(peak(around->channels[0]))));
    }

    // The writer's lead-in mark is dropped only where nothing else drops the lead-in: a complete file whose
    // edit list the demuxer applies loses it once, and a mark no encoder could have written is ignored.
    void leadInIsDroppedOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("container");
        QTest::addColumn<int>("offset"); // where the click decodes, less where it was written
        // Here both the container's edit list and the mark speak of the same 1024 samples.
        // Dropping them twice would make the click decode 1024 samples early, an offset of -1024.
        QTest::newRow("edit list and mark")
            << "edited.m4a" << QStringList{"-movflags", "+use_metadata_tags", "-metadata", "app.talvo.lead-in=1024"}
            << 0;
        // In this fragmented layout no edit list removes the lead-in, so the mark has to.
        // use_metadata_tags is what makes ffmpeg write a key of our own into the file.
        QTest::newRow("fragmented with our mark")
            << "marked.m4a"
            << QStringList{"-movflags", "+empty_moov+default_base_moof+use_metadata_tags", "-frag_duration",
                           "1000000", "-metadata", "app.talvo.lead-in=1024"}
            << 0;
        // The same layout with a mark that is too large to believe. It is ignored as a whole, not
        // cut down to a likely value, so the real lead-in of 1024 stays and the click decodes that
        // much late.
        QTest::newRow("implausible mark")
            << "huge.m4a"
            << QStringList{"-movflags", "+empty_moov+default_base_moof+use_metadata_tags", "-frag_duration",
                           "1000000", "-metadata", "app.talvo.lead-in=99999"}
            << 1024;
    }
    void leadInIsDroppedOnce() {
        QFETCH(QString, name);
        QFETCH(QStringList, container);
        QFETCH(int, offset);
        // The source is 2 s at 16 kHz, silent but for sample 8000 at 0.9. The backslashes keep
        // ffmpeg's filter parser from taking the commas of the expression as separators between
        // filters.
        QVERIFY(ffmpegMake(path(name), QStringList{"-f", "lavfi", "-i", "aevalsrc=if(eq(n\\,8000)\\,0.9\\,0):s=16000:d=2",
                                                   "-c:a", "aac", "-b:a", "64k"} +
                                           container));
        const AudioBlock audio = decodeAll(path(name));
        const std::vector<float>& samples = audio.channels[0];
        const auto peak = std::max_element(samples.begin(), samples.end()) - samples.begin();
        QVERIFY2(std::abs(peak - (8000 + offset)) <= 2, qPrintable(QString::number(peak)));
    }

    // Reads a written file back by hand and through decodeAll. The reader must report the written
    // format and hand out exactly the frames asked for, here 1000, though AAC decodes in frames of
    // 1024.
    void readerDecodesWhatWasWritten() {
        const QString file = writeTone("read.m4a", {44100, 2}, 2.0);
        QVERIFY(!file.isEmpty());
        AudioFileReader reader(file);
        QCOMPARE(reader.format(), (AudioFormat{44100, 2}));
        QVERIFY(!reader.hasVideo());
        const auto first = reader.read(1000);
        QVERIFY(first);
        QCOMPARE(first->frameLength(), std::size_t(1000));
        const AudioBlock all = decodeAll(file);
        QVERIFY(std::abs(double(all.frameLength()) - 88200) < 2048);
        // Measures the second channel, so a reader that fills only the first would fail. The
        // window from 4410 to 80000 stays clear of both ends of the 88200 frames.
        QVERIFY(std::abs(rms(all.channels[1], 4410, 80000) - 0.5 / std::sqrt(2)) < 0.03);
    }

    // Each row is a different way to fail: no file, no audio format, no bytes, a damaged header,
    // and a sound container with no audio stream. They must all end in the same error.
    void unreadableFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // written as the file; empty: made by ffmpeg or missing
        QTest::addColumn<QStringList>("ffmpeg");
        QTest::newRow("missing file") << "gone.wav" << QByteArray() << QStringList();
        QTest::newRow("text named like audio")
            << "notes.m4a" << QByteArray("just some words\n") << QStringList();
        QTest::newRow("empty file") << "empty.mp3" << QByteArray("\0", 0) << QStringList();
        // The length 16 is given because the header contains zero bytes, at which a plain C string
        // would end. It breaks off right after the name of the "fmt " chunk, so the filler bytes
        // stand where the chunk's size and fields belong.
        QTest::newRow("header then garbage")
            << "broken.wav" << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(64, '\x7f')
            << QStringList();
        QTest::newRow("video without sound")
            << "silent film.mp4" << QByteArray()
            << QStringList{"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=1", "-c:v", "mpeg4"};
    }
    void unreadableFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ffmpeg);
        const QString file = path(name);
        // "missing file" and "empty file" both come with no content and no ffmpeg arguments, so
        // only the row's tag tells whether a file is to be created.
        if (!ffmpeg.isEmpty()) {
            QVERIFY(ffmpegMake(file, ffmpeg));
        } else if (QTest::currentDataTag() != QStringLiteral("missing file")) {
            // The file object goes out of scope with this branch, which flushes and closes it
            // before anything reads the path.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QStringList before = QDir(m_temp.path()).entryList(QDir::Files);
        const auto result = awaitReadable(file);
        QVERIFY(std::holds_alternative<AudioError>(result));
        // The error carries the bare file name and not the whole path, as it ends up in a message
        // for the user.
        QCOMPARE(std::get<AudioError>(result), AudioError::unreadable(name));
        // A failed attempt must leave the temporary folder as it was, with no half-written copy.
        QCOMPARE(QDir(m_temp.path()).entryList(QDir::Files), before);
        // audioDuration reports a file it cannot read as 0 and does not throw, so callers cannot
        // tell it from a file without sound.
        QCOMPARE(audioDuration(file), 0.0);
    }

    // A damaged fragment header that claims millions of samples in a few bytes: the demuxer would size
    // its tables by the claim (over a gigabyte for this file). The file is refused with the reader's
    // error, and opening it never reserves more than a bounded amount of memory.
    void fragmentClaimingMillionsOfSamplesIsRefusedWithinABound() {
        const QString file = writeTone("claims.m4a", {48000, 1}, 1.0);
        QVERIFY(!file.isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Finds the first track run box, the table of samples in a fragment. The writer produces
        // fragmented files, so one is there even after a normal finish.
        const qsizetype trun = bytes.indexOf("trun");
        QVERIFY(trun > 0);
        // After the box type: a version and flags word, then the sample count.
        const quint32 claimed = 50'000'000;
        // MP4 numbers are big-endian, so the highest byte goes first: 50,000,000 is 0x02FAF080 and
        // is written as 02 FA F0 80.
        for (int i = 0; i < 4; ++i)
            bytes[trun + 8 + i] = char(claimed >> (24 - 8 * i));
        // readAll() left the position at the end, so without the seek the changed bytes would be
        // appended behind the intact ones. The size is unchanged, so the write covers the whole
        // old file.
        QVERIFY(f.seek(0) && f.write(bytes) == bytes.size());
        f.close();

        // VmPeak is a high-water mark that never falls, so it still shows memory that was reserved
        // and freed again inside the constructor, which VmSize read afterwards would miss.
        const qint64 sizeBefore = memoryFigure("VmSize");
        const qint64 peakBefore = memoryFigure("VmPeak");
        QVERIFY(sizeBefore > 0 && peakBefore > 0);
        QVERIFY_THROWS_EXCEPTION(AudioError, AudioFileReader{file});
        const qint64 peakAfter = memoryFigure("VmPeak");
        // Allows 512 MB above the size before opening. If an earlier test had already driven the
        // peak higher than that, the peak must simply not rise any further.
        QVERIFY2(peakAfter <= std::max(peakBefore, sizeBefore + (512 << 20)),
                 qPrintable(QStringLiteral("%1 MB reserved").arg((peakAfter - sizeBefore) >> 20)));
        QCOMPARE(audioDuration(file), 0.0);
    }

    void audioFilesAreReadAsTheyAre_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ffmpeg");
        QTest::addColumn<double>("tolerance"); // what the container's own length may be off by
        QTest::newRow("wav") << "ten.wav" << QStringList{"-f", "lavfi", "-i", "sine=f=440:r=44100:d=10"}
                             << 0.0;
        QTest::newRow("m4a") << "ten.m4a"
                             << QStringList{"-f", "lavfi", "-i", "sine=f=440:r=44100:d=10", "-c:a", "aac"}
                             << 0.0;
        QTest::newRow("caf") << "ten.caf" << QStringList{"-f", "lavfi", "-i", "sine=f=440:r=44100:d=10"}
                             << 0.001;
        // The cover picture is stored as a video stream. It must not make the file count as a
        // video, or awaitReadable would hand out a temporary copy instead of the file itself.
        QTest::newRow("mp3 with a cover picture") << "ten.mp3"
                                                  << QStringList{"-f",
                                                                 "lavfi",
                                                                 "-i",
                                                                 "sine=f=440:r=44100:d=10",
                                                                 "-f",
                                                                 "lavfi",
                                                                 "-i",
                                                                 "color=c=red:s=16x16:d=1",
                                                                 "-map",
                                                                 "0:a",
                                                                 "-map",
                                                                 "1:v",
                                                                 "-frames:v",
                                                                 "1",
                                                                 "-c:v",
                                                                 "mjpeg",
                                                                 "-disposition:v",
                                                                 "attached_pic",
                                                                 "-id3v2_version",
                                                                 "3"}
                                                  << 0.04;
    }
    // Audio that is readable already is handed back under its own path, with no copy made.
    // std::get throws if the result is an error, which fails the row.
    void audioFilesAreReadAsTheyAre() {
        QFETCH(QString, name);
        QFETCH(QStringList, ffmpeg);
        QFETCH(double, tolerance);
        const QString file = path(name);
        QVERIFY(ffmpegMake(file, ffmpeg));
        const QStringList before = QDir(m_temp.path()).entryList(QDir::Files);
        const ReadableAudio readable = std::get<ReadableAudio>(awaitReadable(file));
        QCOMPARE(readable.path(), file);
        QVERIFY(!readable.isTemporary());
        QCOMPARE(QDir(m_temp.path()).entryList(QDir::Files), before);
        // The 1e-9 leaves room for floating-point rounding in the rows whose tolerance is 0.
        QVERIFY2(std::abs(audioDuration(file) - 10.0) <= tolerance + 1e-9,
                 qPrintable(QString::number(audioDuration(file))));
    }

    // A WAV holds plain samples, so its length is a matter of division: 441000 frames at 44100 Hz
    // are 10 s, with no codec padding to allow for.
    void wavDurationIsExact() {
        QVERIFY(ffmpegMake(path("exact.wav"), {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=10"}));
        QCOMPARE(audioDuration(path("exact.wav")), 10.0);
    }

    // An MP3 of variable bit rate without a length header: the container can only guess its length from
    // the quiet first frames (about 31 s); the frames say 10 s.
    void durationOfAnEstimatedLengthCountsFrames() {
        const QString file = path("vbr.mp3");
        // Three seconds of silence come before seven of noise, so the bit rate at the start is far
        // below the average and a guess from it comes out too long. -write_xing 0 leaves out the
        // header that would state the true length.
        QVERIFY(ffmpegMake(file, {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono:d=3", "-f", "lavfi", "-i",
                                  "anoisesrc=r=44100:d=7:a=0.5", "-filter_complex", "[0][1]concat=n=2:v=0:a=1",
                                  "-c:a", "libmp3lame", "-q:a", "0", "-write_xing", "0"}));
        // A declared duration of 0 stands for a container whose length is only an estimate.
        // audioDuration then has to get the length from the frames themselves.
        QCOMPARE(AudioFileReader(file).declaredDuration(), 0.0);
        QVERIFY2(std::abs(audioDuration(file) - 10.0) < 0.05, qPrintable(QString::number(audioDuration(file))));
    }

    // A video's audio comes as a temporary M4A that goes away with its last user.
    void videoGetsTemporaryCopy() {
        // The inner block sets how long the copy lives: its path is noted inside, and the file
        // must exist there and be gone once the block ends.
        const QString video = path("meeting.mp4");
        QVERIFY(ffmpegMake(video, {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=3", "-f",
                                   "lavfi", "-i", "sine=f=300:r=48000:d=3", "-ac", "2", "-c:v", "mpeg4",
                                   "-c:a", "aac", "-shortest"}));
        QString copyPath;
        {
            const ReadableAudio readable = std::get<ReadableAudio>(awaitReadable(video));
            QVERIFY(readable.isTemporary());
            copyPath = readable.path();
            const QFileInfo info(copyPath);
            QCOMPARE(info.absolutePath(), QDir(m_temp.path()).canonicalPath());
            QCOMPARE(info.suffix(), "m4a");
            // The base name must parse as a UUID, since fromString() gives a null one for anything
            // else. Such names keep copies made at the same time from colliding.
            QVERIFY(!QUuid::fromString(info.completeBaseName()).isNull());
            QVERIFY(QFile::exists(copyPath));
            AudioFileReader reader(copyPath);
            QVERIFY(!reader.hasVideo());
            QCOMPARE(reader.format(), (AudioFormat{48000, 2}));
            QVERIFY(std::abs(audioDuration(copyPath) - 3.0) < 0.1);
            // A second holder of the same copy. Locals go in reverse order, so this one goes
            // first, then the reader closes the file, and `readable` as the last user lets it be
            // removed.
            const ReadableAudio stillUsed = readable;
            Q_UNUSED(stillUsed);
        }
        QVERIFY(!QFile::exists(copyPath));
        // Stricter than a comparison with an earlier listing: the folder must be empty, so this
        // also fails if a test that ran before left a copy behind.
        QVERIFY(QDir(m_temp.path()).entryList(QDir::Files).isEmpty());
    }

    // Neither the rate nor the channels can be kept: 37800 Hz is a rate the AAC writer refuses and
    // six channels are more than the two it writes. The copy therefore comes out as 48 kHz stereo,
    // with its length unchanged.
    void videoWithUnusualAudioIsConverted() {
        const QString video = path("surround.mkv");
        QVERIFY(ffmpegMake(video, {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=2", "-f", "lavfi",
                                   "-i", "sine=f=300:r=37800:d=2", "-ac", "6", "-c:v", "mpeg4", "-c:a",
                                   "pcm_s16le", "-shortest"}));
        const ReadableAudio readable = std::get<ReadableAudio>(awaitReadable(video));
        QVERIFY(readable.isTemporary());
        AudioFileReader reader(readable.path());
        QCOMPARE(reader.format(), (AudioFormat{48000, 2}));
        QVERIFY(std::abs(audioDuration(readable.path()) - 2.0) < 0.1);
    }
};

QTEST_GUILESS_MAIN(TestAudioFiles)
#include "tst_audiofiles.moc"
