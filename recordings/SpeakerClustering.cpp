/*
 * Turns voice embeddings into one cluster number each, then into speaker numbers for a whole
 * transcript. The clustering entry point, clusterSpeakers, expects embeddings that have already
 * been standardised and either clusters them all or clusters an even sample and assigns everything
 * to the resulting centroids. Clustering itself builds one distance matrix, merges down to a
 * single cluster while keeping the late labellings, scores those whose clusters are large enough,
 * and picks one. speakerNumbers runs last, since it needs the final clusters. The functions share
 * no state, and labels stay parallel to their input by index throughout.
 */
#include "recordings/SpeakerClustering.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvo {

using namespace speakers;

namespace {

// Taken from the embedding type itself, so the loops below follow any change of its size.
constexpr std::size_t dims = std::tuple_size_v<VoiceEmbedding>;

// A label is just the cluster's current position in the list. Removing a merged cluster shifts the
// later ones down, so the same number can mean different groups in labellings of different sizes.
SpeakerLabels labelling(const std::vector<std::vector<std::size_t>>& clusters, std::size_t n) {
    SpeakerLabels labels(n, 0);
    for (std::size_t c = 0; c < clusters.size(); ++c)
        for (std::size_t member : clusters[c])
            labels[member] = int(c);
    return labels;
}

// The mean distance between the members of two clusters, summed in member order.
float linkage(const DistanceMatrix& d, const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    float sum = 0;
    for (std::size_t i : a) {
        const float* row = d.values.data() + i * d.n;
        for (std::size_t j : b)
            sum += row[j];
    }
    // Clusters are never empty here: each starts with one item and merging only adds, so the
    // product is at least 1.
    return sum / float(a.size() * b.size());
}

} // namespace

// Works one dimension at a time, in double precision, so that dimensions with large values do not
// dominate the cosine distance. Values 1 and 3 have mean 2 and deviation 1, and become -1 and 1.
std::vector<VoiceEmbedding> standardizeEmbeddings(std::vector<VoiceEmbedding> embeddings) {
    if (embeddings.empty())
        return embeddings;
    const double count = double(embeddings.size());
    for (std::size_t k = 0; k < dims; ++k) {
        double sum = 0;
        for (const auto& e : embeddings)
            sum += e[k];
        const double mean = sum / count;
        double squares = 0;
        for (const auto& e : embeddings)
            squares += (e[k] - mean) * (e[k] - mean);
        // A dimension that is equal in all embeddings has deviation 0; the floor avoids dividing
        // by it, and the values come out as 0.
        const double deviation = std::max(1e-6, std::sqrt(squares / count));
        for (auto& e : embeddings)
            e[k] = float((e[k] - mean) / deviation);
    }
    return embeddings;
}

// Ranges from 0 for the same direction through 1 for perpendicular vectors to 2 for opposite ones.
// With an all-zero vector the dot product is 0 and the floor prevents 0 ÷ 0, so the distance is 1.
float cosineDistance(const VoiceEmbedding& a, const VoiceEmbedding& b) {
    float dot = 0, aa = 0, bb = 0;
    for (std::size_t k = 0; k < dims; ++k) {
        dot += a[k] * b[k];
        aa += a[k] * a[k];
        bb += b[k] * b[k];
    }
    return 1.0f - dot / std::max(1e-9f, std::sqrt(aa * bb));
}

// Computes each pair once and mirrors it; the diagonal keeps its initial 0. Memory grows with the
// square of the count: 300 embeddings need 90,000 floats.
DistanceMatrix distanceMatrix(std::span<const VoiceEmbedding> embeddings) {
    DistanceMatrix d{embeddings.size(), std::vector<float>(embeddings.size() * embeddings.size(), 0.0f)};
    for (std::size_t i = 0; i < d.n; ++i)
        for (std::size_t j = i + 1; j < d.n; ++j)
            d.values[i * d.n + j] = d.values[j * d.n + i] = cosineDistance(embeddings[i], embeddings[j]);
    return d;
}

// Each round recomputes the linkages from the original item distances, so the work grows roughly
// with the cube of n. That is affordable because clusterSpeakers passes on at most 300 items.
std::array<SpeakerLabels, mostSpeakers + 1> mergeLabellings(const DistanceMatrix& distances) {
    const std::size_t n = distances.n;
    std::array<SpeakerLabels, mostSpeakers + 1> recorded;
    std::vector<std::vector<std::size_t>> clusters(n);
    for (std::size_t i = 0; i < n; ++i)
        clusters[i] = {i};
    while (clusters.size() >= 2) {
        // Recorded before the merge, so entry h describes the state with exactly h clusters. With
        // 4 items the first recording is entry 4, and entries 5 and 6 stay empty.
        if (clusters.size() <= std::size_t(mostSpeakers))
            recorded[clusters.size()] = labelling(clusters, n);
        // The first pair in scan order with the smallest linkage: a later pair replaces it only when
        // strictly nearer.
        std::size_t bestA = 0, bestB = 1;
        // If no linkage is below infinity, the initial pair 0 and 1 is merged, so the list still
        // shrinks and the loop ends.
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t a = 0; a < clusters.size(); ++a)
            for (std::size_t b = a + 1; b < clusters.size(); ++b) {
                const float l = linkage(distances, clusters[a], clusters[b]);
                if (l < best) {
                    best = l;
                    bestA = a;
                    bestB = b;
                }
            }
        auto& into = clusters[bestA];
        into.insert(into.end(), clusters[bestB].begin(), clusters[bestB].end());
        // bestB is always greater than bestA, so erasing it leaves the merged cluster in its
        // place. Its members must have been copied over first.
        clusters.erase(clusters.begin() + std::ptrdiff_t(bestB));
    }
    // The loop stops before recording a single cluster, so that entry is filled here; for no items
    // it is an empty labelling.
    recorded[1] = SpeakerLabels(n, 0);
    return recorded;
}

bool clusterSizesAllowed(const SpeakerLabels& labels, int count) {
    const std::size_t n = labels.size();
    std::vector<std::size_t> sizes(std::size_t(std::max(count, 0)), 0);
    for (int label : labels)
        if (label >= 0 && label < count)
            ++sizes[std::size_t(label)];
    // With 100 items each cluster needs 5 members, with 39 or fewer it needs 2. A single outlier
    // therefore never counts as a speaker.
    const std::size_t smallest = n > 39 ? n / 20 : 2;
    return std::all_of(sizes.begin(), sizes.end(), [&](std::size_t s) { return s >= smallest; });
}

int chooseSpeakerCount(std::span<const std::optional<float>> scores) {
    float best = twoSpeakerScore;
    int chosen = 1;
    for (std::size_t h = 2; h < scores.size(); ++h) {
        if (!scores[h])
            continue;
        // The margin grows with h and is measured from the best score so far. If two speakers
        // score 0.50, three must exceed 0.52 and, should three fail, four must exceed 0.54. If two
        // was rejected, three only has to exceed 0.47.
        if (*scores[h] > best + extraScorePerSpeaker * float(h - 2)) {
            chosen = int(h);
            best = *scores[h];
        }
    }
    return chosen;
}

// Values near 1 mean tight, well separated clusters; values near 0 or below mean overlapping ones.
// An item with a = 0.2 and b = 0.8 contributes 0.6 ÷ 0.8 = 0.75.
float separationScore(const SpeakerLabels& labels, const DistanceMatrix& distances) {
    const std::size_t n = labels.size();
    if (n == 0)
        return 0;
    const int clusters = *std::max_element(labels.begin(), labels.end()) + 1;
    std::vector<float> sums(static_cast<std::size_t>(clusters));
    std::vector<std::size_t> sizes(std::size_t(clusters), 0);
    for (int label : labels)
        ++sizes[std::size_t(label)];
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (std::size_t j = 0; j < n; ++j)
            if (j != i)
                sums[std::size_t(labels[j])] += distances(i, j);
        const auto own = std::size_t(labels[i]);
        // The item itself is left out of its own cluster's mean, hence the size minus 1. A lone
        // member gets a = 0 and would score 1 whenever b is positive; agglomerativeLabels rejects
        // such labellings before scoring.
        const float a = sizes[own] > 1 ? sums[own] / float(sizes[own] - 1) : 0.0f;
        float b = std::numeric_limits<float>::infinity();
        for (std::size_t c = 0; c < sums.size(); ++c)
            if (c != own && sizes[c] > 0)
                b = std::min(b, sums[c] / float(sizes[c]));
        if (std::isinf(b))
            b = 0; // a single cluster has no other to compare with
        const float m = std::max(a, b);
        total += m > 0 ? (b - a) / m : 0.0f;
    }
    return total / float(n);
}

SpeakerLabels agglomerativeLabels(std::span<const VoiceEmbedding> embeddings) {
    const DistanceMatrix distances = distanceMatrix(embeddings);
    const auto recorded = mergeLabellings(distances);
    // Keeps the highest count tried below the number of items and at most six: 5 items allow up to
    // 4 clusters, 7 or more allow 6. With no items it is -1 and no score is stored.
    const int maxK = int(std::min<std::size_t>(embeddings.size(), mostSpeakers + 1)) - 1;
    std::vector<std::optional<float>> scores(std::size_t(std::max(maxK + 1, 0)));
    for (int h = 2; h <= maxK; ++h)
        if (clusterSizesAllowed(recorded[std::size_t(h)], h))
            scores[std::size_t(h)] = separationScore(recorded[std::size_t(h)], distances);
    return recorded[std::size_t(chooseSpeakerCount(scores))];
}

std::vector<std::size_t> clusteringSample(std::size_t n) {
    if (n <= mostClusteredDirectly)
        return {};
    const double step = double(n) / double(mostClusteredDirectly);
    std::vector<std::size_t> sample(mostClusteredDirectly);
    // The step is above 1, so the indices ascend without repeats. For n = 450 it is 1.5, giving 0,
    // 1, 3, 4 and so on up to 448.
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = std::size_t(double(i) * step);
    return sample;
}

SpeakerLabels assignToCentroids(std::span<const VoiceEmbedding> embeddings, std::span<const std::size_t> sample,
                                const SpeakerLabels& sampleLabels) {
    // At least one centroid exists even without sample labels, because the search below starts
    // from centroid 0.
    const int clusters = sampleLabels.empty() ? 1 : *std::max_element(sampleLabels.begin(), sampleLabels.end()) + 1;
    std::vector<VoiceEmbedding> centroids(std::size_t(clusters), VoiceEmbedding{});
    std::vector<std::size_t> members(std::size_t(clusters), 0);
    for (std::size_t s = 0; s < sample.size(); ++s) {
        const auto c = std::size_t(sampleLabels[s]);
        ++members[c];
        for (std::size_t k = 0; k < dims; ++k)
            centroids[c][k] += embeddings[sample[s]][k];
    }
    for (std::size_t c = 0; c < centroids.size(); ++c)
        for (float& v : centroids[c])
            v /= float(std::max<std::size_t>(members[c], 1));
    // Sampled embeddings are assigned again like the rest, so one may end up in another cluster
    // than the merging gave it. The initial 0 stands for centroid 0, the first candidate.
    SpeakerLabels labels(embeddings.size(), 0);
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        float best = cosineDistance(embeddings[i], centroids[0]);
        for (std::size_t c = 1; c < centroids.size(); ++c) {
            const float d = cosineDistance(embeddings[i], centroids[c]);
            if (d < best) {
                best = d;
                labels[i] = int(c);
            }
        }
    }
    return labels;
}

SpeakerLabels clusterSpeakers(std::span<const VoiceEmbedding> embeddings) {
    const std::vector<std::size_t> sample = clusteringSample(embeddings.size());
    if (sample.empty())
        return agglomerativeLabels(embeddings);
    std::vector<VoiceEmbedding> sampled;
    sampled.reserve(sample.size());
    for (std::size_t i : sample)
        sampled.push_back(embeddings[i]);
    return assignToCentroids(embeddings, sample, agglomerativeLabels(sampled));
}

// With 6 segments, measured positions 1 and 4 and clusters 3 and 0, cluster 3 becomes speaker 1
// and cluster 0 speaker 2; the result is 1, 1, 1, 2, 2, 2. The positions must ascend, since the
// lookup is a binary search.
std::vector<int> speakerNumbers(std::size_t segmentCount, std::span<const std::size_t> measured,
                                const SpeakerLabels& clusters) {
    std::vector<int> numbers(segmentCount, 0);
    if (measured.empty())
        return numbers;
    std::vector<int> numberOfCluster; // 0: not met yet
    std::vector<int> measuredNumbers(measured.size());
    int next = 1;
    for (std::size_t m = 0; m < measured.size(); ++m) {
        const auto c = std::size_t(clusters[m]);
        if (c >= numberOfCluster.size())
            numberOfCluster.resize(c + 1, 0);
        if (numberOfCluster[c] == 0)
            numberOfCluster[c] = next++;
        measuredNumbers[m] = numberOfCluster[c];
    }
    for (std::size_t p = 0; p < segmentCount; ++p) {
        // The first measured position at or after p, and the one before it.
        const auto after = std::size_t(std::lower_bound(measured.begin(), measured.end(), p) - measured.begin());
        std::size_t nearest = 0;
        if (after == measured.size())
            nearest = measured.size() - 1;
        else if (after == 0 || measured[after] == p)
            nearest = after;
        else
            nearest = p - measured[after - 1] <= measured[after] - p ? after - 1 : after;
        numbers[p] = measuredNumbers[nearest];
    }
    return numbers;
}

} // namespace talvo
