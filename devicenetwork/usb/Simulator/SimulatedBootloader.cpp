#include "usb/Simulator/SimulatedBootloader.h"

#include <Ondrix/InterfaceContract/HexDigit.h>

namespace OndrixUsbLibrary::Simulator {

namespace {

// Uppercase only: the host writes the bytes back as uppercase text, and a serial number is
// compared byte for byte.
int hexValue(char c) {
    return c >= 'a' && c <= 'f' ? -1 : Ondrix::InterfaceContract::hexDigitValue(c);
}

} // namespace

std::vector<BootloaderAnswer> FirmwareWriteSession::onPacket(const uint8_t* data, size_t size) {
    if (m_ended)
        return {};
    // Bounded by the header: a length above kMaxFirmwareLength is refused as soon as it is in, and
    // any other ends the write within one packet past it.
    m_received.insert(m_received.end(), data, data + size);
    const FirmwareCheckResult check = checkFirmware(m_received.data(), m_received.size());
    if (check.check == FirmwareCheck::Incomplete)
        return m_faults.silent ? std::vector<BootloaderAnswer>{} : std::vector<BootloaderAnswer>{{1, {1}}};
    m_ended = true;
    if (check.check == FirmwareCheck::Good && !m_faults.rejectFirmware)
        m_acceptedVersion = check.version;
    if (m_faults.silent || m_faults.unansweredEnd)
        return {};
    return {{2, {m_acceptedVersion ? kFirmwareAccepted : kFirmwareRejected}}};
}

std::vector<uint8_t> longSerialForm(const std::string& serialText) {
    if (serialText.empty() || serialText.size() % 2 != 0 || serialText.size() > 32)
        return {};
    const uint32_t count = static_cast<uint32_t>(serialText.size() / 2);
    std::vector<uint8_t> form = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                 uint8_t(count >> 24)};
    for (size_t i = 0; i < serialText.size(); i += 2) {
        const int high = hexValue(serialText[i]);
        const int low = hexValue(serialText[i + 1]);
        if (high < 0 || low < 0)
            return {};
        form.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    form.resize(4 + 16, 0);
    return form;
}

} // namespace OndrixUsbLibrary::Simulator
