/*
 * Parses a JSON file with simdjson and turns each failed step into an Error whose kind tells the
 * causes apart.
 */
#include "whisper/JsonFile.h"

#include "whisper/Error.h"

#include <system_error>

namespace whisper {

JsonFile::JsonFile(const std::filesystem::path& file) {
    std::error_code ec;
    // With ec given, a failed lookup yields false instead of throwing, so it too ends as
    // missingFile, as does a directory.
    if (!std::filesystem::is_regular_file(file, ec))
        throw Error(Error::Kind::missingFile, file.string() + " is missing");
    simdjson::dom::element element;
    const auto error = parser_.load(file.string()).get(element);
    if (error == simdjson::IO_ERROR)
        throw Error(Error::Kind::unreadableFile, file.string() + " cannot be read");
    if (error != simdjson::SUCCESS)
        throw Error(Error::Kind::invalidFile,
                    file.string() + " is not valid JSON (" + simdjson::error_message(error) + ")");
    // An array or scalar root fails here; root_ only points into memory that parser_ owns.
    if (element.get_object().get(root_) != simdjson::SUCCESS)
        throw Error(Error::Kind::invalidFile, file.string() + " does not hold a JSON object");
}

} // namespace whisper
