#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace whisper {

// A read-only memory map of a .safetensors file whose header has been checked against the file: every
// tensor's data lies inside the file and its byte count matches its shape and type.
class SafeTensors {
public:
    enum class DType { f32, f16, bf16, other };

    struct Tensor {
        DType dtype = DType::other;
        std::string dtypeName; // as the header spells it, for messages
        std::vector<int64_t> shape;
        const std::byte* data = nullptr;
        std::size_t bytes = 0;
        int64_t elements() const;
    };

    explicit SafeTensors(const std::filesystem::path& file);
    ~SafeTensors();
    SafeTensors(const SafeTensors&) = delete;
    SafeTensors& operator=(const SafeTensors&) = delete;

    const Tensor* find(const std::string& name) const;
    const std::map<std::string, Tensor>& tensors() const { return tensors_; }
    const std::filesystem::path& path() const { return path_; }

    // Drops the pages that lie wholly inside a tensor's data from this process's memory, once it has been
    // copied elsewhere; they are read from the file again should anything touch them.
    void release(const Tensor& tensor) const;

private:
    std::filesystem::path path_;
    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::map<std::string, Tensor> tensors_;
};

std::string shapeText(const std::vector<int64_t>& shape);

} // namespace whisper
