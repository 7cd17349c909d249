// Clustering of voice embeddings: standardisation, cosine distance, the merge order, the rules that choose
// the number of speakers, the sampled path for long tracks and the labelling of segments.

#include "recordings/SpeakerClustering.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

using namespace talvo;

namespace {

using Distances = std::vector<std::vector<float>>;

// Lays the rows end to end behind the item count. Each row must be as long as the number of rows;
// nothing here checks it.
DistanceMatrix matrix(const Distances& rows) {
    DistanceMatrix d{rows.size(), {}};
    for (const auto& row : rows)
        d.values.insert(d.values.end(), row.begin(), row.end());
    return d;
}

// n items; `near` lists the pairs at the given small distances, every other pair is at 1.
DistanceMatrix pairs(std::size_t n, const std::map<std::pair<std::size_t, std::size_t>, float>& near) {
    Distances rows(n, std::vector<float>(n, 1.0f));
    for (std::size_t i = 0; i < n; ++i)
        rows[i][i] = 0;
    // Both orders are written, so a test lists a pair once: {0, 1} at 0.1 fills row 0 column 1 and
    // row 1 column 0, and the matrix stays symmetric.
    for (const auto& [pair, distance] : near)
        rows[pair.first][pair.second] = rows[pair.second][pair.first] = distance;
    return matrix(rows);
}

// A vector with a single component set. `value` changes its length, and a negative one turns it
// round, which lets the cosine tests vary length and direction apart.
VoiceEmbedding axis(std::size_t k, float value = 1.0f) {
    VoiceEmbedding e{};
    e[k] = value;
    return e;
}

// An embedding near the given group's direction, with a small deterministic jitter.
VoiceEmbedding member(std::size_t group, std::uint32_t& seed) {
    VoiceEmbedding e{};
    for (float& v : e) {
        // Unsigned arithmetic wraps at 32 bits, so a given starting seed yields the same
        // embeddings on every run. The seed is the caller's, and the next member continues from
        // where this one stops.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and give a value from 0 up to 1; shifted and
        // scaled, the jitter lies between -0.05 and 0.05, small beside the 1 added for the group.
        v = (float(seed >> 8) / float(1u << 24) - 0.5f) * 0.1f;
    }
    e[group] += 1.0f;
    return e;
}

// Members come out group after group, which the tests below rely on: sizes {6, 5} put group 0 at 0
// to 5 and group 1 at 6 to 10. One seed runs through all groups, so the jitter is not restarted
// for each of them.
std::vector<VoiceEmbedding> groups(const std::vector<std::size_t>& sizes, std::uint32_t seed = 7) {
    std::vector<VoiceEmbedding> out;
    for (std::size_t g = 0; g < sizes.size(); ++g)
        for (std::size_t i = 0; i < sizes[g]; ++i)
            out.push_back(member(g, seed));
    return out;
}

std::size_t distinct(const SpeakerLabels& labels) {
    return std::set<int>(labels.begin(), labels.end()).size();
}

} // namespace

class TestSpeakerClustering : public QObject {
    Q_OBJECT

private slots:
    void standardize() {
        VoiceEmbedding a{}, b{};
        a.fill(1.0f);
        b.fill(3.0f);
        a[5] = b[5] = 7.0f; // no spread: the floor keeps it finite, and it becomes 0
        // Each component is treated on its own. The values 1 and 3 have mean 2 and deviation 1
        // when divided by the count, so they become -1 and 1; dividing by the count less one would
        // give about 0.707.
        const auto s = standardizeEmbeddings({a, b});
        QCOMPARE(s.size(), std::size_t(2));
        QCOMPARE(s[0][0], -1.0f);
        QCOMPARE(s[1][0], 1.0f);
        QCOMPARE(s[0][25], -1.0f);
        QCOMPARE(s[0][5], 0.0f);
        QCOMPARE(s[1][5], 0.0f);
        QVERIFY(standardizeEmbeddings({}).empty());
    }

    void cosine_data() {
        QTest::addColumn<VoiceEmbedding>("a");
        QTest::addColumn<VoiceEmbedding>("b");
        QTest::addColumn<float>("distance");
        // Lengths 1 and 3: the product 3 over the lengths' product 3 is 1, so the distance is 0
        // and length plays no part.
        QTest::newRow("same direction") << axis(0) << axis(0, 3) << 0.0f;
        QTest::newRow("opposite") << axis(2) << axis(2, -1) << 2.0f;
        QTest::newRow("orthogonal") << axis(0) << axis(1) << 1.0f;
        QTest::newRow("zero vector: the floor keeps it finite") << VoiceEmbedding{} << axis(1) << 1.0f;
    }
    void cosine() {
        QFETCH(VoiceEmbedding, a);
        QFETCH(VoiceEmbedding, b);
        QFETCH(float, distance);
        // QCOMPARE allows floats a relative error, which is nothing at all around zero: the first
        // row passes only with an exact 0.
        QCOMPARE(cosineDistance(a, b), distance);
    }

    void mergeOrder_data() {
        QTest::addColumn<DistanceMatrix>("distances");
        QTest::addColumn<SpeakerLabels>("threeClusters");
        QTest::addColumn<SpeakerLabels>("twoClusters");
        // Both pairs are at 0.1, and {0, 1} is met first. Labels follow the order of the clusters'
        // first members, so items 2 and 3, still apart, get 1 and 2.
        QTest::newRow("equal linkages: the first pair in scan order merges")
            << pairs(4, {{{0, 1}, 0.1f}, {{2, 3}, 0.1f}}) << SpeakerLabels{0, 0, 1, 2} << SpeakerLabels{0, 0, 1, 1};
        // {2, 3} at 0.1 goes first although {0, 1} is scanned earlier. {0, 1} at 0.2 follows, as
        // the mean distance from either item to the merged pair is 1.
        QTest::newRow("a later pair wins only when strictly nearer")
            << pairs(4, {{{0, 1}, 0.2f}, {{2, 3}, 0.1f}}) << SpeakerLabels{0, 1, 2, 2} << SpeakerLabels{0, 0, 1, 1};
        // {1, 3} merges first and keeps 1's place; then 2 joins the pair through the mean linkage
        // (0.3 + 0.5) / 2 = 0.4, nearer than 0 at 0.45.
        QTest::newRow("merged members keep the first cluster's place")
            << pairs(4, {{{1, 3}, 0.1f}, {{1, 2}, 0.3f}, {{2, 3}, 0.5f}, {{0, 2}, 0.45f}})
            << SpeakerLabels{0, 1, 2, 1} << SpeakerLabels{0, 1, 1, 1};
        // Average, not single linkage: 0 is nearest to 2 alone (0.3), but its mean distance to {2, 3}
        // is 0.65, so {2, 3} first takes 1 (mean 0.5).
        QTest::newRow("the mean over member pairs decides")
            << pairs(4, {{{2, 3}, 0.1f}, {{0, 2}, 0.3f}, {{1, 2}, 0.5f}, {{1, 3}, 0.5f}})
            << SpeakerLabels{0, 1, 2, 2} << SpeakerLabels{0, 1, 1, 1};
    }
    void mergeOrder() {
        QFETCH(DistanceMatrix, distances);
        QFETCH(SpeakerLabels, threeClusters);
        QFETCH(SpeakerLabels, twoClusters);
        // The index is the number of clusters: entry 4 is the state before any merge, and each
        // merge fills the entry one lower, down to a single cluster in entry 1.
        const auto recorded = mergeLabellings(distances);
        QCOMPARE(recorded[4], (SpeakerLabels{0, 1, 2, 3}));
        QCOMPARE(recorded[3], threeClusters);
        QCOMPARE(recorded[2], twoClusters);
        QCOMPARE(recorded[1], (SpeakerLabels{0, 0, 0, 0}));
    }

    void labellingsFromSixClustersDown() {
        const auto recorded = mergeLabellings(pairs(8, {{{0, 1}, 0.1f}, {{2, 3}, 0.2f}}));
        QVERIFY(recorded[0].empty());
        // After the two near pairs the rest are all at distance 1. Even among such ties each merge
        // must remove exactly one cluster, or a count would be skipped.
        for (std::size_t h = 1; h <= 6; ++h)
            QCOMPARE(distinct(recorded[h]), h);
        // Eight items need two merges to reach six clusters: {0, 1} and then {2, 3}. The four
        // others stay alone and take the labels 2 to 5.
        QCOMPARE(recorded[6], (SpeakerLabels{0, 0, 1, 1, 2, 3, 4, 5}));
    }

    // An item scores (b - a) / max(a, b), where a is its mean distance to the rest of its own
    // cluster and b the mean distance to the nearest other cluster; the result is the mean over
    // the items. In the last row item 2 has a = 0.5 and b = (0.5 + 1) / 2 = 0.75, which gives 1/3,
    // and item 1 has a = b = 1, which gives 0.
    void separationScore_data() {
        QTest::addColumn<SpeakerLabels>("labels");
        QTest::addColumn<DistanceMatrix>("distances");
        QTest::addColumn<float>("score");
        // Items 0 and 1: (1 − 0.2) / 1; items 2 and 3: (1 − 0.4) / 1.
        QTest::newRow("two pairs") << SpeakerLabels{0, 0, 1, 1} << pairs(4, {{{0, 1}, 0.2f}, {{2, 3}, 0.4f}})
                                   << 0.7f;
        // A lone member has no own distance (a = 0) and scores 1.
        QTest::newRow("a lone member")
            << SpeakerLabels{0, 0, 0, 1} << pairs(4, {{{0, 1}, 0.2f}, {{0, 2}, 0.2f}, {{1, 2}, 0.2f}}) << 0.85f;
        // Item 0 sits nearer the other cluster than its own: it counts against the split.
        QTest::newRow("a misplaced member")
            << SpeakerLabels{0, 0, 1, 1} << pairs(4, {{{0, 1}, 1.0f}, {{0, 2}, 0.5f}, {{0, 3}, 0.5f}, {{2, 3}, 0.5f}})
            << (-0.5f + 0.0f + 1.0f / 3 + 1.0f / 3) / 4;
    }
    void separationScore() {
        QFETCH(SpeakerLabels, labels);
        QFETCH(DistanceMatrix, distances);
        QFETCH(float, score);
        // The tolerance covers float rounding in the sums. The `talvo::` prefix is needed because
        // this slot has the function's name and hides it inside the class.
        QVERIFY2(std::abs(talvo::separationScore(labels, distances) - score) < 1e-6,
                 qPrintable(QString::number(talvo::separationScore(labels, distances))));
    }

    // The rows fit a least size of two members or a twentieth of the items, whichever is larger: 2
    // for 39 and 40 items, 3 for 60, and 75 for 1500.
    void clusterSizes_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("smallest");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("39 with a lone member") << 39 << 1 << false;
        QTest::newRow("39 with two members") << 39 << 2 << true;
        QTest::newRow("40 with a lone member") << 40 << 1 << false;
        QTest::newRow("40 with two members") << 40 << 2 << true;
        QTest::newRow("60 with two members") << 60 << 2 << false;
        QTest::newRow("60 with three members") << 60 << 3 << true;
        QTest::newRow("1500 with 74 members") << 1500 << 74 << false;
        QTest::newRow("1500 with 75 members") << 1500 << 75 << true;
    }
    void clusterSizes() {
        QFETCH(int, items);
        QFETCH(int, smallest);
        QFETCH(bool, allowed);
        SpeakerLabels labels(std::size_t(items), 0);
        // The tail becomes cluster 1 and the rest stays 0, so the smaller cluster has exactly
        // `smallest` members in every row.
        std::fill(labels.end() - smallest, labels.end(), 1);
        QCOMPARE(clusterSizesAllowed(labels, 2), allowed);
    }

    void speakerCount_data() {
        // A score's index is its number of speakers, so entries 0 and 1 are unused, and an empty
        // entry is a split that was not allowed.
        QTest::addColumn<std::vector<std::optional<float>>>("scores");
        QTest::addColumn<int>("count");
        using S = std::vector<std::optional<float>>;
        const std::nullopt_t no = std::nullopt;
        QTest::newRow("0.45 is not enough") << S{no, no, 0.45f} << 1;
        QTest::newRow("above 0.45") << S{no, no, 0.455f} << 2;
        QTest::newRow("one voice split by chance (0.39)") << S{no, no, 0.39f} << 1;
        // The bar for three is the score for two plus 0.02, here 0.62: 0.615 stays below it and
        // 0.625 passes.
        QTest::newRow("third cluster within +0.02") << S{no, no, 0.60f, 0.615f} << 2;
        QTest::newRow("third cluster beyond +0.02") << S{no, no, 0.60f, 0.625f} << 3;
        QTest::newRow("two rejected: three against 0.45 + 0.02") << S{no, no, no, 0.475f} << 3;
        QTest::newRow("two rejected: three too low") << S{no, no, no, 0.465f} << 1;
        // Three at 0.4 does not replace two at 0.5 as the best, so four has to beat 0.5 + 0.04 =
        // 0.54, which 0.545 does and 0.535 in the next row does not.
        QTest::newRow("four against the best so far + 0.04") << S{no, no, 0.5f, 0.4f, 0.545f} << 4;
        QTest::newRow("four within + 0.04") << S{no, no, 0.5f, 0.4f, 0.535f} << 2;
        QTest::newRow("a worse count does not raise the bar") << S{no, no, 0.5f, 0.3f, 0.545f} << 4;
        QTest::newRow("nothing allowed") << S{no, no, no, no} << 1;
    }
    void speakerCount() {
        QFETCH(std::vector<std::optional<float>>, scores);
        QFETCH(int, count);
        QCOMPARE(chooseSpeakerCount(scores), count);
    }

    void agglomerative_data() {
        QTest::addColumn<std::vector<std::size_t>>("groupSizes");
        QTest::addColumn<std::size_t>("speakers");
        QTest::newRow("two voices") << std::vector<std::size_t>{6, 5} << std::size_t(2);
        QTest::newRow("three voices") << std::vector<std::size_t>{5, 5, 5} << std::size_t(3);
        // Only jitter separates these twelve, so whatever split the merging offers has to be
        // turned down.
        QTest::newRow("one voice") << std::vector<std::size_t>{12} << std::size_t(1);
        // The same split is allowed or rejected by the size of its smaller cluster.
        QTest::newRow("39: a lone member is never a speaker") << std::vector<std::size_t>{38, 1} << std::size_t(1);
        QTest::newRow("39: two members may be") << std::vector<std::size_t>{37, 2} << std::size_t(2);
        QTest::newRow("60: two members are too few") << std::vector<std::size_t>{58, 2} << std::size_t(1);
        QTest::newRow("60: three members are enough") << std::vector<std::size_t>{57, 3} << std::size_t(2);
    }
    void agglomerative() {
        QFETCH(std::vector<std::size_t>, groupSizes);
        QFETCH(std::size_t, speakers);
        const auto embeddings = groups(groupSizes);
        const SpeakerLabels labels = agglomerativeLabels(embeddings);
        QCOMPARE(labels.size(), embeddings.size());
        QCOMPARE(distinct(labels), speakers);
        // With fewer speakers than groups, groups share a label on purpose and only the count is
        // checked.
        if (speakers == groupSizes.size()) { // each group is one cluster
            std::size_t at = 0;
            for (std::size_t size : groupSizes) {
                // Each group's slice must hold a single label. Together with the count above, this
                // means no group is split and no two groups share a cluster.
                QCOMPARE(std::set<int>(labels.begin() + std::ptrdiff_t(at), labels.begin() + std::ptrdiff_t(at + size)).size(),
                         std::size_t(1));
                at += size;
            }
        }
    }

    // The expected values fit i * n / 300 rounded down: for n = 1001, entry 150 is 500.5, so 500,
    // and entry 299 is 997.66, so 997. An `at150` of -1 marks a track short enough to need no
    // sample.
    void sample_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("at150");
        QTest::addColumn<int>("last");
        QTest::newRow("300 are clustered directly") << 300 << -1 << -1;
        QTest::newRow("301 take the sample") << 301 << 150 << 299;
        QTest::newRow("600") << 600 << 300 << 598;
        QTest::newRow("1500") << 1500 << 750 << 1495;
        QTest::newRow("1001") << 1001 << 500 << 997;
    }
    void sample() {
        QFETCH(int, n);
        QFETCH(int, at150);
        QFETCH(int, last);
        const auto s = clusteringSample(std::size_t(n));
        if (at150 < 0) {
            QVERIFY(s.empty());
            return;
        }
        QCOMPARE(s.size(), std::size_t(300));
        QCOMPARE(s.front(), std::size_t(0));
        QCOMPARE(s[150], std::size_t(at150));
        QCOMPARE(s.back(), std::size_t(last));
    }

    void centroidTies() {
        // Sample: clusters 0 and 1 on two axes. The diagonal is equally near both and stays with 0.
        std::vector<VoiceEmbedding> all{axis(0), axis(1), axis(0, 2), axis(1, 2)};
        // The centroids are 1.5 along the first axis and 1.5 along the second, so this vector has
        // the same cosine to both.
        VoiceEmbedding diagonal{};
        diagonal[0] = diagonal[1] = 1;
        // A slight lean to the second axis is enough to move it to cluster 1, which shows that 0
        // above comes from the tie and is not a default.
        VoiceEmbedding nearerOne = diagonal;
        nearerOne[1] = 1.01f;
        all.push_back(diagonal);
        all.push_back(nearerOne);
        // These are positions in `all`, and the labels passed next to them are in the same order.
        // The last two embeddings are outside the sample and are placed by centroid alone.
        const std::vector<std::size_t> sample{0, 1, 2, 3};
        QCOMPARE(assignToCentroids(all, sample, {0, 1, 0, 1}), (SpeakerLabels{0, 1, 0, 1, 0, 1}));
    }

    void longTracksAreSampled() {
        // 301 embeddings: the last is not in the sample and is placed by its group's centroid.
        auto embeddings = groups({150, 150});
        // A seed of its own gives the extra embedding fresh jitter, while its direction is that of
        // the second group.
        std::uint32_t seed = 99;
        embeddings.push_back(member(1, seed));
        const SpeakerLabels labels = clusterSpeakers(embeddings);
        QCOMPARE(labels.size(), std::size_t(301));
        QCOMPARE(distinct(labels), std::size_t(2));
        // Item 299 is the last of the second group, so the unsampled item 300 must share its
        // label, and item 0 from the first group must not.
        QCOMPARE(labels[300], labels[299]);
        QVERIFY(labels[0] != labels[299]);
        // Half of these 600 are outside the sample, and each still has to get a label.
        QCOMPARE(clusterSpeakers(groups({200, 400}, 3)).size(), std::size_t(600));
    }

    // `measured` lists the segments that have an embedding, and `clusters` gives their clusters in
    // the same order. Any other segment takes the cluster of the nearest measured one, and
    // speakers are then counted from 1 as they appear: clusters 2, 0, 2, 1 become 1, 2, 1, 3.
    void speakerNumbers_data() {
        QTest::addColumn<int>("segments");
        QTest::addColumn<std::vector<std::size_t>>("measured");
        QTest::addColumn<SpeakerLabels>("clusters");
        QTest::addColumn<std::vector<int>>("numbers");
        QTest::newRow("numbered by first appearance")
            << 4 << std::vector<std::size_t>{0, 1, 2, 3} << SpeakerLabels{2, 0, 2, 1} << std::vector<int>{1, 2, 1, 3};
        // Segment 1 is one step from 0 and three from 4, so it goes with 0. Segment 2 is two from
        // both and takes the earlier, and segment 3 goes with 4.
        QTest::newRow("one before is nearer than three after")
            << 5 << std::vector<std::size_t>{0, 4} << SpeakerLabels{0, 1} << std::vector<int>{1, 1, 1, 2, 2};
        QTest::newRow("equally near: the earlier")
            << 3 << std::vector<std::size_t>{0, 2} << SpeakerLabels{1, 0} << std::vector<int>{1, 1, 2};
        // Segments 0 and 1 have a measured neighbour only after them and copy segment 2; 4 and 5
        // have one only before them and copy segment 3.
        QTest::newRow("before the first and after the last measured")
            << 6 << std::vector<std::size_t>{2, 3} << SpeakerLabels{0, 1} << std::vector<int>{1, 1, 1, 2, 2, 2};
    }
    void speakerNumbers() {
        QFETCH(int, segments);
        QFETCH(std::vector<std::size_t>, measured);
        QFETCH(SpeakerLabels, clusters);
        QFETCH(std::vector<int>, numbers);
        QCOMPARE(talvo::speakerNumbers(std::size_t(segments), measured, clusters), numbers);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerClustering)
#include "tst_speakerclustering.moc"
