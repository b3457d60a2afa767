// The device image container: a tree of type-length-value records (uint32 type, uint32 length,
// data; little-endian, no padding). The whole image is one DeviceImage record whose data list the
// firmware (at most one record) and file entries (a DeviceImageFile record followed by its name
// and data records, in either order). Only the structure is checked: the container carries no
// checksum or signature.
#pragma once

#include <Ondrix/Bootloader/HostInterop/IDeviceImageUnpacker.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ondrix::Bootloader::HostInterop {

enum class TlvType : uint32_t {
    DeviceFirmwareImage = 6,
    DeviceImage = 7,
    DeviceImageFile = 8,
    DeviceImageFileName = 9,
    DeviceImageFileData = 10,
};

// One record; `data` points into the bytes it was read from.
struct Tlv {
    uint32_t type;
    uint32_t length;
    const uint8_t* data;
};

// The records of a list that ends exactly at the end of the bytes. Fails with "Failed to read TLV
// header: Note enough memory in buffer" or "Failed to read TLV data: Note enough memory in buffer".
std::vector<Tlv> readTlv(const uint8_t* data, size_t size);

struct DeviceImageFile {
    std::string name;
    std::vector<uint8_t> data;
};

class DeviceImageUnpackerImpl {
public:
    const std::optional<std::vector<uint8_t>>& firmware() const { return m_firmware; }
    const std::vector<DeviceImageFile>& files() const { return m_files; }

protected:
    // Fills the fields from a whole image; throws std::runtime_error with the format error's text.
    void parse(const uint8_t* image, size_t size);

    std::optional<std::vector<uint8_t>> m_firmware;
    std::vector<DeviceImageFile> m_files;
};

class DeviceImageUnpacker : public InterfaceContract::InterfacedObject, public DeviceImageUnpackerImpl {
public:
    // A new unpacker of the image, or the format error: nothing of a malformed image is kept.
    static InterfaceContract::InterfacedObjectRef<DeviceImageUnpacker> unpack(const uint8_t* image,
                                                                              size_t size);
    static InterfaceContract::InterfacedObjectRef<DeviceImageUnpacker>
    unpack(const std::vector<uint8_t>& image);

    // Fails with "No device firmware image" when the image has none.
    void getFirmwareImage(InterfaceContract::ArrayOut<uint8_t> firmware);
    // An index not below the file count fails with "id".
    void getFileName(uint32_t index, InterfaceContract::ArrayOut<char> name);
    void getFileData(uint32_t index, InterfaceContract::ArrayOut<uint8_t> data);
    void getFileCount(uint32_t* count);

    InterfaceContract::Details::InterfaceEntry<IDeviceImageUnpacker, DeviceImageUnpacker> m_unpackerEntry{
        this};

private:
    DeviceImageUnpacker() = default;
    const DeviceImageFile& file(uint32_t index) const;
};

} // namespace Ondrix::Bootloader::HostInterop
