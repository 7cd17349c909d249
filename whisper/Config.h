#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace whisper {

// The dimensions of a checkpoint, from its config.json.
struct ModelConfig {
    int dModel = 0;
    int encoderLayers = 0;
    int encoderHeads = 0;
    int encoderFfnDim = 0;
    int decoderLayers = 0;
    int decoderHeads = 0;
    int decoderFfnDim = 0;
    int nMels = 0; // 80 for most checkpoints, 128 for large-v3
    int vocabSize = 0;
    int maxSourcePositions = 0; // encoder positions of one 30 s window (1500)
    int maxTargetPositions = 0; // decoder positions (448)

    static ModelConfig read(const std::filesystem::path& file);
};

// Decoding defaults of a checkpoint, from its generation_config.json. Ids a file does not name are -1.
struct GenerationConfig {
    int decoderStartTokenId = -1; // <|startoftranscript|>
    int eosTokenId = -1;
    int padTokenId = -1;
    int noTimestampsTokenId = -1;
    int prevSotTokenId = -1;
    int maxInitialTimestampIndex = -1;
    bool isMultilingual = false;
    std::vector<int> suppressTokens;
    std::vector<int> beginSuppressTokens;
    std::map<std::string, int> langToId; // "<|en|>" -> id
    std::map<std::string, int> taskToId; // "transcribe" -> id

    static GenerationConfig read(const std::filesystem::path& file);
};

} // namespace whisper
