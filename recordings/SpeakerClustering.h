#pragma once

// Groups voice embeddings by speaker: standardisation, cosine distance, average-linkage agglomerative
// clustering that records the labellings from six clusters down, and the choice of the number of speakers
// by a separation (silhouette) score. Long tracks are clustered on an even sample and the rest assigned to
// the nearest centroid. Plain C++ (no Qt); every function is pure and thread-safe.

#include "recordings/VoiceEmbedding.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace talvo {

/// One cluster number per embedding, from 0.
using SpeakerLabels = std::vector<int>;

namespace speakers {

inline constexpr std::size_t mostClusteredDirectly = 300;
inline constexpr int mostSpeakers = 6;
/// What a two-speaker split must exceed. Standardising stretches one voice's spread over the whole space, so
/// the best split of a single voice scores 0.14 to 0.39 on synthetic voices (4 to 80 segments); splits of
/// two voices that differ in pitch or timbre score 0.49 to 0.85 with segments of 4 s or more.
inline constexpr float twoSpeakerScore = 0.45f;
inline constexpr float extraScorePerSpeaker = 0.02f;

} // namespace speakers

/// Symmetric distances between n items, 0 on the diagonal.
struct DistanceMatrix {
    std::size_t n = 0;
    std::vector<float> values; ///< row-major n × n

    float operator()(std::size_t i, std::size_t j) const { return values[i * n + j]; }
};

/// Each dimension shifted by its mean over the embeddings and divided by its standard deviation (population
/// form, at least 1e-6).
std::vector<VoiceEmbedding> standardizeEmbeddings(std::vector<VoiceEmbedding> embeddings);

/// 1 − a·b ÷ max(1e-9, √(|a|²·|b|²)), in single precision.
float cosineDistance(const VoiceEmbedding& a, const VoiceEmbedding& b);

DistanceMatrix distanceMatrix(std::span<const VoiceEmbedding> embeddings);

/// Average-linkage merging from one cluster per item down to one. Entry h (1…6) is the labelling when h
/// clusters were left (each item labelled with its cluster's position in the list); entries for counts
/// above the number of items are empty.
std::array<SpeakerLabels, speakers::mostSpeakers + 1> mergeLabellings(const DistanceMatrix& distances);

/// Whether a labelling into `count` clusters has no cluster too small to be a speaker: 2 members with at
/// most 39 items, ⌊items ÷ 20⌋ from 40 items.
bool clusterSizesAllowed(const SpeakerLabels& labels, int count);

/// The chosen number of speakers, given the score of each allowed count (`scores[h]`, none when h was
/// rejected; entries 0 and 1 are ignored): h wins when its score beats the best so far (0.12 at first) by
/// more than 0.02 per speaker beyond two. 1 when no count wins.
int chooseSpeakerCount(std::span<const std::optional<float>> scores);

/// The mean silhouette of a labelling: per item (b − a) ÷ max(a, b), a the mean distance to the rest of its
/// own cluster, b the smallest mean distance to another cluster.
float separationScore(const SpeakerLabels& labels, const DistanceMatrix& distances);

/// The labelling of at most 300 embeddings with the chosen number of speakers.
SpeakerLabels agglomerativeLabels(std::span<const VoiceEmbedding> embeddings);

/// The embeddings clustered in place of all n when there are more than 300: number ⌊i · n ÷ 300⌋ for
/// i = 0…299. Empty when all are clustered directly.
std::vector<std::size_t> clusteringSample(std::size_t n);

/// Each embedding's nearest centroid of the sample's clusters (cosine distance; a later cluster wins only
/// when strictly nearer).
SpeakerLabels assignToCentroids(std::span<const VoiceEmbedding> embeddings, std::span<const std::size_t> sample,
                                const SpeakerLabels& sampleLabels);

/// One cluster number per standardised embedding (at least 4).
SpeakerLabels clusterSpeakers(std::span<const VoiceEmbedding> embeddings);

/// The speaker number (from 1) of each of `segmentCount` segments, given the positions of the measured ones
/// (ascending) and their cluster numbers: clusters are numbered by first appearance, and an unmeasured
/// segment takes the number of the nearest measured position (the earlier one when two are equally near).
std::vector<int> speakerNumbers(std::size_t segmentCount, std::span<const std::size_t> measured,
                                const SpeakerLabels& clusters);

} // namespace talvo
