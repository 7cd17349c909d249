#pragma once

#include <stdexcept>
#include <string>

namespace whisper {

// Every failure of the library is one of these; what() is a sentence that names the file or tensor at fault.
class Error : public std::runtime_error {
public:
    enum class Kind {
        missingFile,      // a file the model folder must hold is not there
        unreadableFile,   // it exists but cannot be opened or mapped
        invalidFile,      // malformed JSON or safetensors header, or a value of the wrong type
        missingTensor,    // the checkpoint lacks a tensor the configuration calls for
        shapeMismatch,    // a tensor's shape disagrees with config.json
        truncatedFile,    // the file ends before the data its header announces
        unsupportedDtype, // a needed tensor is stored in a type other than F32, F16 or BF16
        invalidArgument,  // a caller passed something the model cannot take
    };

    Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

} // namespace whisper
