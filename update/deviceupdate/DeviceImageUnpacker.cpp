/*
 * Turns a device image into a firmware block and a list of named files. readTlv splits one flat
 * list of records; parse applies it first to the whole image and then to the data of the single
 * outer record, and copies what it finds into the fields that the getters later write out. Because
 * of those copies the caller's bytes are needed only while unpack runs. An object comes from
 * unpack alone, which parses once into empty fields.
 */
#include "DeviceImageUnpacker.h"

#include <algorithm>
#include <stdexcept>

namespace Ondrix::Bootloader::HostInterop {

namespace {

constexpr size_t kTlvHeaderLength = 8;

uint32_t readUint32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void formatError(const char* text) {
    throw std::runtime_error(text);
}

} // namespace

// Empty input gives an empty list rather than an error. For 13 bytes whose header says length 5,
// the header takes 8, the remaining 5 match, and the loop ends at zero; a length of 6 would fail.
// Records with length 0 are accepted.
std::vector<Tlv> readTlv(const uint8_t* data, size_t size) {
    std::vector<Tlv> records;
    size_t left = size;
    const uint8_t* at = data;
    while (left != 0) {
        if (left < kTlvHeaderLength)
            formatError("Failed to read TLV header: Note enough memory in buffer");
        const Tlv record{readUint32(at), readUint32(at + 4), at + kTlvHeaderLength};
        at += kTlvHeaderLength;
        left -= kTlvHeaderLength;
        // Compared with what is left, never as position plus length, which could wrap.
        if (left < record.length)
            formatError("Failed to read TLV data: Note enough memory in buffer");
        records.push_back(record);
        at += record.length;
        left -= record.length;
    }
    return records;
}

void DeviceImageUnpackerImpl::parse(const uint8_t* image, size_t size) {
    const std::vector<Tlv> outer = readTlv(image, size);
    if (outer.empty())
        formatError("Image format error: no device image found");
    if (outer.size() > 1)
        formatError("Image format error: unexpected TLV count");
    if (outer[0].type != uint32_t(TlvType::DeviceImage))
        formatError("Image format error. Expected DeviceImage TLV");

    // An empty inner list is accepted and gives an image with neither firmware nor files.
    const std::vector<Tlv> entries = readTlv(outer[0].data, outer[0].length);
    size_t i = 0;
    while (i < entries.size()) {
        const Tlv& entry = entries[i];
        if (entry.type == uint32_t(TlvType::DeviceFirmwareImage)) {
            // Tests whether a firmware record was seen, not whether it had bytes, so a second one
            // is refused even after an empty first.
            if (m_firmware)
                formatError("Image format error. Expected single DeviceFirmwareImage but received multiple");
            m_firmware.emplace(entry.data, entry.data + entry.length);
            ++i;
        } else if (entry.type == uint32_t(TlvType::DeviceImageFile)) {
            // The entry's data are ignored; its name and data come in the next two records.
            const size_t end = std::min(entries.size(), i + 3);
            // Both must be found among the next two records. Two names in a row leave data null,
            // and a file entry that is the last record leaves both null, so each ends in an error
            // below.
            const Tlv* name = nullptr;
            const Tlv* data = nullptr;
            for (size_t j = i + 1; j < end; ++j) {
                if (entries[j].type == uint32_t(TlvType::DeviceImageFileName))
                    name = &entries[j];
                else if (entries[j].type == uint32_t(TlvType::DeviceImageFileData))
                    data = &entries[j];
                else
                    formatError("Image format error. Expected file name or file data TLV");
            }
            if (name == nullptr)
                formatError("Image format error. Missing file name.");
            if (data == nullptr)
                formatError("Image format error. Missing file data.");
            m_files.push_back({std::string(reinterpret_cast<const char*>(name->data), name->length),
                               std::vector<uint8_t>(data->data, data->data + data->length)});
            // Name and data were both found here, so this moves past exactly three records.
            i = end;
        } else {
            formatError("Image format error. Unexpected TLV type in DeviceImage");
        }
    }
}

InterfaceContract::InterfacedObjectRef<DeviceImageUnpacker> DeviceImageUnpacker::unpack(const uint8_t* image,
                                                                                        size_t size) {
    // A format error leaves through parse before the return, so the caller never receives a partly
    // filled object.
    InterfaceContract::InterfacedObjectRef<DeviceImageUnpacker> unpacker(new DeviceImageUnpacker());
    unpacker->parse(image, size);
    return unpacker;
}

InterfaceContract::InterfacedObjectRef<DeviceImageUnpacker>
DeviceImageUnpacker::unpack(const std::vector<uint8_t>& image) {
    return unpack(image.data(), image.size());
}

// An empty firmware record still counts as present and is written out as zero bytes; only a
// missing one throws.
void DeviceImageUnpacker::getFirmwareImage(InterfaceContract::ArrayOut<uint8_t> firmware) {
    if (!m_firmware)
        throw std::runtime_error("No device firmware image");
    InterfaceContract::writeOut(firmware, *m_firmware);
}

// The shared bounds check for names and data: with two files, indexes 0 and 1 pass and 2 throws.
const DeviceImageFile& DeviceImageUnpacker::file(uint32_t index) const {
    if (index >= m_files.size())
        throw std::out_of_range("id");
    return m_files[index];
}

void DeviceImageUnpacker::getFileName(uint32_t index, InterfaceContract::ArrayOut<char> name) {
    InterfaceContract::writeOut(name, file(index).name);
}

void DeviceImageUnpacker::getFileData(uint32_t index, InterfaceContract::ArrayOut<uint8_t> data) {
    InterfaceContract::writeOut(data, file(index).data);
}

// The count fits in 32 bits: every file uses three 8-byte headers inside an outer record whose
// length is itself a 32-bit number.
void DeviceImageUnpacker::getFileCount(uint32_t* count) {
    if (count == nullptr)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null count");
    *count = static_cast<uint32_t>(m_files.size());
}

} // namespace Ondrix::Bootloader::HostInterop
