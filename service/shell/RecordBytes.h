#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace OndrixService {

// Record blocks are byte vectors in native code and QByteArray towards QML.
inline std::vector<uint8_t> toRecordBytes(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    return std::vector<uint8_t>(data, data + bytes.size());
}

inline QByteArray toQByteArray(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace OndrixService
