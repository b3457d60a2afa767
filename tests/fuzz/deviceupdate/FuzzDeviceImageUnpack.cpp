// The device image reader fed arbitrary bytes: it either fails with a format error or answers an
// image whose parts all lie within the input.
#include <deviceupdate/DeviceImageUnpacker.h>

#include <cstdint>
#include <cstdlib>

using Ondrix::Bootloader::HostInterop::DeviceImageUnpacker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto image = DeviceImageUnpacker::unpack(data, size);
        size_t held = image->firmware() ? image->firmware()->size() : 0;
        for (const auto& file : image->files())
            held += file.name.size() + file.data.size();
        if (held > size)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
