// A checkpoint's .safetensors file as the engine maps it: the header and its tensor table. A file that
// opens has every tensor's data inside the file, with as many bytes as its shape and type need; anything
// else is refused with the engine's own error.

#include "whisper/SafeTensors.h"
#include "fuzz/FuzzSupport.h"
#include "whisper/Error.h"

using namespace talvo;

using whisper::SafeTensors;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/model.safetensors");
    fuzz::writeFile(path, fuzz::bytes(data, size));
    try {
        const SafeTensors file(path.toStdString());
        // All tensors lie in one mapping of the file: together they span no more than its data.
        const std::byte* lowest = nullptr;
        const std::byte* highest = nullptr;
        for (const auto& [name, tensor] : file.tensors()) {
            for (int64_t d : tensor.shape)
                FUZZ_EXPECT(d >= 0, name);
            const std::size_t element = tensor.dtype == SafeTensors::DType::f32     ? 4
                                        : tensor.dtype == SafeTensors::DType::other ? 0
                                                                                    : 2;
            if (element != 0)
                FUZZ_EXPECT(uint64_t(tensor.elements()) * element == tensor.bytes, name);
            if (tensor.bytes == 0)
                continue;
            FUZZ_EXPECT(tensor.bytes <= size - 8, name);
            if (!lowest || tensor.data < lowest)
                lowest = tensor.data;
            if (!highest || tensor.data + tensor.bytes > highest)
                highest = tensor.data + tensor.bytes;
            // Both ends must be readable.
            volatile std::byte first = tensor.data[0];
            volatile std::byte last = tensor.data[tensor.bytes - 1];
            (void)first;
            (void)last;
        }
        if (lowest)
            FUZZ_EXPECT(std::size_t(highest - lowest) <= size - 8, "tensors reach past the file");
    } catch (const whisper::Error&) {
    }
    return 0;
}
