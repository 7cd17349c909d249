#pragma once

#include <filesystem>

#include <simdjson.h>

namespace whisper {

// One JSON file parsed whole; the root must be an object. Failures throw whisper::Error naming the file.
class JsonFile {
public:
    explicit JsonFile(const std::filesystem::path& file);
    const simdjson::dom::object& root() const { return root_; }

private:
    simdjson::dom::parser parser_;
    simdjson::dom::object root_;
};

} // namespace whisper
