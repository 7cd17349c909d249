#pragma once

// The voice embedding that speaker separation compares segments by: 13 mel-frequency cepstral
// coefficients per 25 ms frame of 16 kHz audio, summarised over the louder frames of a segment as 13 means
// followed by 13 standard deviations. Plain C++ (no Qt), so it can be measured on its own.
//
// Thread-safe: the fixed tables are built once, on first use, and only read afterwards.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace talvo {

using VoiceEmbedding = std::array<float, 26>;

namespace voice {

inline constexpr int sampleRate = 16000;
inline constexpr std::size_t frameLength = 400;
inline constexpr std::size_t frameHop = 160;
inline constexpr std::size_t fftSize = 512;
inline constexpr std::size_t powerBins = fftSize / 2;
inline constexpr std::size_t melFilters = 26;
inline constexpr std::size_t coefficients = 13;
inline constexpr std::size_t fewestSamples = 1600;
inline constexpr std::size_t fewestFrames = 20;
inline constexpr std::size_t fewestKeptFrames = 10;
/// The logarithm given to a mel energy at or below 1e-10: ln(1e-10).
inline constexpr float floorLog = -23.02585f;

/// The tables every embedding uses, computed in single precision.
struct Tables {
    std::array<float, frameLength> hammingWindow;                     ///< 0.54 − 0.46·cos(2πn/400)
    std::array<int, melFilters + 2> melBins;                           ///< the power bin of each filter edge
    std::array<std::array<float, powerBins>, melFilters> melFilterbank; ///< unnormalised triangles
    std::array<std::array<float, melFilters>, coefficients> dctMatrix; ///< cos(i·π·(j + 0.5)/26)

    /// The one shared instance, built on first use.
    static const Tables& get();
};

/// How many frames of 400 samples, every 160, fit in `samples`.
std::size_t frameCount(std::size_t samples);

/// The energy a frame needs to be kept: the value at ⌊0.4·count⌋ of the energies sorted ascending.
/// Requires at least one energy.
float energyCut(std::span<const float> energies);

} // namespace voice

/// The embedding of 16 kHz mono samples, or none when they are too short (fewer than 1,600 samples or 20
/// frames) or hold too few loud frames.
std::optional<VoiceEmbedding> speakerEmbedding(std::span<const float> samples);

} // namespace talvo
