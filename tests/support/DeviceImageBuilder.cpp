/*
 * Serialises device images as nested records, each a 32-bit type, a 32-bit length and the data,
 * without padding. Firmware and file records are gathered into one body, which is then wrapped in
 * an outer image record.
 */
#include "DeviceImageBuilder.h"

namespace Ondrix::TestSupport {

namespace {

// Least significant byte first whatever the host order: 0x01020304 becomes 04 03 02 01.
void appendUint32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

TlvWriter& TlvWriter::add(uint32_t type, const Bytes& data) {
    return addWithLength(type, static_cast<uint32_t>(data.size()), data);
}

TlvWriter& TlvWriter::add(uint32_t type, const std::string& data) {
    return add(type, Bytes(data.begin(), data.end()));
}

// The declared length is written unchecked, so it can differ from the data that follows.
TlvWriter& TlvWriter::addWithLength(uint32_t type, uint32_t declaredLength, const Bytes& data) {
    appendUint32(m_bytes, type);
    appendUint32(m_bytes, declaredLength);
    return raw(data);
}

TlvWriter& TlvWriter::raw(const Bytes& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes tlv(uint32_t type, const Bytes& data) {
    return TlvWriter().add(type, data).bytes();
}

Bytes buildDeviceImage(const std::optional<Bytes>& firmware, const std::vector<DeviceImageFile>& files) {
    TlvWriter body;
    // An empty but present firmware still gets a record, with length 0.
    if (firmware)
        body.add(ImageTlv::Firmware, *firmware);
    // The File record is empty and only opens an entry; name and data follow it as siblings, not
    // nested inside.
    for (const DeviceImageFile& file : files)
        body.add(ImageTlv::File, Bytes())
            .add(ImageTlv::FileName, file.name)
            .add(ImageTlv::FileData, file.data);
    return wrapDeviceImage(body.bytes());
}

// The length excludes the 8-byte header: an 11-byte body gives 19 bytes.
Bytes wrapDeviceImage(const Bytes& body) {
    return tlv(ImageTlv::Image, body);
}

} // namespace Ondrix::TestSupport
