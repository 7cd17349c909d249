/*
 * Maps a safetensors file read-only and turns its JSON header into a table of tensors whose data
 * pointers lead straight into the mapping. The constructor does all the checking, so lookups
 * afterwards need none, and it throws Error with a kind that tells a missing, unreadable,
 * truncated or invalid file apart. Nothing is copied but the header, so a tensor's data can be
 * read only while its SafeTensors object lives.
 */
#include "whisper/SafeTensors.h"

#include "whisper/Error.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <simdjson.h>

namespace whisper {

namespace {

// Headers of real checkpoints are a few hundred kilobytes; anything near this is not a header.
constexpr uint64_t maxHeaderBytes = 100u << 20;

// Gives 0 for `other`, whose size has to come from the name in the header instead.
std::size_t elementSize(SafeTensors::DType type) {
    switch (type) {
    case SafeTensors::DType::f32:
        return 4;
    case SafeTensors::DType::f16:
    case SafeTensors::DType::bf16:
        return 2;
    case SafeTensors::DType::other:
        break;
    }
    return 0;
}

// These types are sized only so that their byte counts can be checked. An unlisted name gives 0,
// which skips that check.
std::size_t otherElementSize(std::string_view name) {
    if (name == "F64" || name == "I64" || name == "U64")
        return 8;
    if (name == "I32" || name == "U32")
        return 4;
    if (name == "I16" || name == "U16")
        return 2;
    if (name == "I8" || name == "U8" || name == "BOOL" || name == "F8_E4M3" || name == "F8_E5M2")
        return 1;
    return 0;
}

} // namespace

// An empty shape is a scalar and gives 1. The product cannot overflow for a tensor from the table,
// as the constructor bounds it by the file size.
int64_t SafeTensors::Tensor::elements() const {
    int64_t n = 1;
    for (auto d : shape)
        n *= d;
    return n;
}

// Formats a shape for messages: {3, 4} becomes "[3, 4]" and an empty shape "[]".
std::string shapeText(const std::vector<int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

SafeTensors::SafeTensors(const std::filesystem::path& file) : path_(file) {
    const std::string name = file.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Error(Error::Kind::missingFile, name + " is missing");
        throw Error(Error::Kind::unreadableFile, name + " cannot be opened: " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(Error::Kind::unreadableFile, name + " is not a regular file");
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // The file starts with an 8-byte header length. Checking here also keeps `size_ - 8` below
    // from wrapping around.
    if (size_ < 8) {
        ::close(fd);
        throw Error(Error::Kind::truncatedFile, name + " is truncated: it ends inside its header");
    }
    // A mapping stays valid after its descriptor is closed, so the descriptor is not kept.
    map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map_ == MAP_FAILED) {
        map_ = nullptr;
        throw Error(Error::Kind::unreadableFile, name + " cannot be mapped: " + std::strerror(errno));
    }
    // A constructor that throws never gets its destructor run, so the handler below must unmap the
    // file itself.
    try {
        const auto* bytes = static_cast<const std::byte*>(map_);
        uint64_t headerBytes = 0;
        // The length is little-endian, so the last byte is shifted in first: 10 02 followed by six
        // zero bytes gives 0x210, or 528.
        for (int i = 7; i >= 0; --i)
            headerBytes = (headerBytes << 8) | static_cast<uint8_t>(bytes[i]);
        // Tested before the file size, so that a file of another format, whose first bytes make a
        // huge number, is reported as invalid rather than truncated.
        if (headerBytes > maxHeaderBytes)
            throw Error(Error::Kind::invalidFile, name + " is not a safetensors file");
        if (headerBytes > size_ - 8)
            throw Error(Error::Kind::truncatedFile, name + " is truncated: it ends inside its header");
        const std::byte* base = bytes + 8 + headerBytes;
        const std::size_t dataBytes = size_ - 8 - headerBytes;

        simdjson::dom::parser parser;
        // simdjson may read a little past the end of its input, hence a padded copy rather than
        // parsing in the mapping.
        simdjson::padded_string header(reinterpret_cast<const char*>(bytes + 8), headerBytes);
        simdjson::dom::object root;
        if (parser.parse(header).get_object().get(root) != simdjson::SUCCESS)
            throw Error(Error::Kind::invalidFile, name + " has an unreadable safetensors header");
        for (auto [key, value] : root) {
            // This reserved key holds free-form text about the file, not a tensor.
            if (key == "__metadata__")
                continue;
            const std::string tensorName(key);
            auto bad = [&](const std::string& why) {
                return Error(Error::Kind::invalidFile, name + ": tensor " + tensorName + " " + why);
            };
            std::string_view dtype;
            simdjson::dom::array shape, offsets;
            if (value["dtype"].get_string().get(dtype) != simdjson::SUCCESS ||
                value["shape"].get_array().get(shape) != simdjson::SUCCESS ||
                value["data_offsets"].get_array().get(offsets) != simdjson::SUCCESS || offsets.size() != 2)
                throw bad("has a malformed header entry");
            Tensor t;
            t.dtypeName = std::string(dtype);
            t.dtype = dtype == "F32"    ? DType::f32
                      : dtype == "F16"  ? DType::f16
                      : dtype == "BF16" ? DType::bf16
                                        : DType::other;
            // No tensor can hold more elements than the file has bytes; checking as we go keeps the
            // product of the dimensions from overflowing.
            uint64_t elements = 1;
            for (auto d : shape) {
                int64_t dim = -1;
                if (d.get_int64().get(dim) != simdjson::SUCCESS || dim < 0 || uint64_t(dim) > size_)
                    throw bad("has a malformed shape");
                t.shape.push_back(dim);
                // Dividing avoids the overflow that multiplying first could cause. In a 1000-byte
                // file, shape [50, 30] fails at 30, since 1000 / 50 allows only 20. After a zero
                // dimension the product stays 0.
                if (elements != 0 && uint64_t(dim) > size_ / elements)
                    throw bad("has a shape larger than the file");
                elements *= uint64_t(dim);
            }
            uint64_t begin = 0, end = 0;
            // Offsets count from the first byte after the header. With begin <= end, the one test
            // of `end` below bounds both.
            if (offsets.at(0).get_uint64().get(begin) != simdjson::SUCCESS ||
                offsets.at(1).get_uint64().get(end) != simdjson::SUCCESS || end < begin)
                throw bad("has malformed data offsets");
            if (end > dataBytes)
                throw Error(Error::Kind::truncatedFile, name + " is truncated: tensor " + tensorName +
                                                            " needs bytes up to " + std::to_string(end) +
                                                            " of the data, which holds " +
                                                            std::to_string(dataBytes));
            const std::size_t size = t.dtype == DType::other ? otherElementSize(dtype) : elementSize(t.dtype);
            // For example, F16 with shape [3, 4] must span 12 * 2 = 24 bytes.
            if (size != 0 && static_cast<uint64_t>(t.elements()) * size != end - begin)
                throw bad("has " + std::to_string(end - begin) + " bytes for shape " + shapeText(t.shape));
            t.data = base + begin;
            t.bytes = end - begin;
            tensors_.emplace(tensorName, std::move(t));
        }
    } catch (...) {
        ::munmap(map_, size_);
        map_ = nullptr;
        throw;
    }
}

SafeTensors::~SafeTensors() {
    if (map_)
        ::munmap(map_, size_);
}

// Returns null for an unknown name. The pointer stays good for the life of this object, since the
// table is not changed after construction.
const SafeTensors::Tensor* SafeTensors::find(const std::string& name) const {
    auto it = tensors_.find(name);
    return it == tensors_.end() ? nullptr : &it->second;
}

void SafeTensors::release(const Tensor& tensor) const {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(tensor.data);
    // The start is rounded up and the end down, because the edge pages may also hold a neighbour's
    // bytes. With 4096-byte pages, 10000 bytes from address 5000 give 8192 to 12288, a single
    // page.
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + tensor.bytes) / page * page;
    // Advice only: if the kernel declines, the pages simply stay.
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace whisper
