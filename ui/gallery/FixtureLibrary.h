#pragma once

// Library folders made up for screenshots, benchmarks and view tests: seeded, so the same arguments
// write the same files, and dated from a fixed moment. Titles cycle through ordinary, long,
// right-to-left, emoji and markup-looking ones, so every view meets them.

#include "model/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace talvo {

struct FixtureSize {
    int dictations = 0;
    int recordings = 0;
};

namespace fixture {

inline constexpr FixtureSize empty{0, 0};
inline constexpr FixtureSize typical{42, 18};
inline constexpr FixtureSize large{10000, 1000};

/// The titles the fixture cycles through.
QStringList titles();

/// Writes dictations.json and one folder per recording under `base`, recordings of the three kinds in
/// turn, dated back from `now`.
void write(const QString& base, FixtureSize size, const QDateTime& now, unsigned seed = 7);

/// Writes a clip as the dictation pipeline keeps them: `seconds` of a quiet tone, mono AAC in M4A.
bool writeClip(const QString& path, double seconds);

/// Dictations that show what a history row can hold, newest first, dated just before `now`: a text the
/// clean-up changed, one with a clip (written into `clipFolder`), right-to-left and mixed-direction
/// texts, emoji, and a long text.
QList<Dictation> historyExamples(const QDateTime& now, const QString& clipFolder);

/// `count` dictionary entries: words with and without mishearings, long, right-to-left and
/// markup-looking ones, in turn.
QList<DictionaryEntry> dictionary(int count);
/// `count` snippets: one-line and several-line texts, long, right-to-left and markup-looking triggers.
QList<Snippet> snippets(int count);

} // namespace fixture
} // namespace talvo
