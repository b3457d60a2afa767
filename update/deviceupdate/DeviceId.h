// Readers of a node's identity: six texts that three generations of devices publish in three
// ways (string properties, a key/value task, one task per value). Each reader answers an empty
// text where it does not know the value. The readers stand at global scope; the library's
// namespace holds the DeviceInfo object made of their answers.
#pragma once

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// Bounds of one value read through a device task. The readers run on the program's GUI thread
// (the browser names its nodes with them), so a device that keeps a task open, silent or
// streaming, must neither freeze the program nor fill its memory.
struct IdentityReadLimits {
    static constexpr std::chrono::milliseconds kDefaultValueTimeout{5000};
    // How often a waiting read looks for packets: the connection's blocking read has no time-out.
    static constexpr std::chrono::milliseconds kDefaultPollInterval{2};
    static constexpr size_t kDefaultMaxTextBytes = 1024;

    std::chrono::milliseconds valueTimeout = kDefaultValueTimeout;
    std::chrono::milliseconds pollInterval = kDefaultPollInterval;
    size_t maxTextBytes = kDefaultMaxTextBytes;
};

class DeviceId {
public:
    // Keeps a reference of its own to the network.
    explicit DeviceId(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network);
    virtual ~DeviceId();
    DeviceId(const DeviceId&) = delete;
    DeviceId& operator=(const DeviceId&) = delete;

    virtual std::string getSerialNumber(Ondrix::DeviceNetwork::NodeHandle node) = 0;
    virtual std::string getHardwareName(Ondrix::DeviceNetwork::NodeHandle node) = 0;
    virtual std::string getHardwareVersion(Ondrix::DeviceNetwork::NodeHandle node) = 0;
    virtual std::string getFirmwareName(Ondrix::DeviceNetwork::NodeHandle node) = 0;
    virtual std::string getFirmwareVersion(Ondrix::DeviceNetwork::NodeHandle node) = 0;
    virtual std::string getImageVersion(Ondrix::DeviceNetwork::NodeHandle node) = 0;

protected:
    const Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> m_network;
};

struct NameVersion {
    std::string name;
    std::string version;
};

// The bytes up to the first zero byte, or all of them when there is none.
std::string textUpToZero(const std::vector<uint8_t>& bytes);

// "ABC_1.2_rc" gives "ABC" and "1.2_rc"; a text without "_" gives two empty texts.
NameVersion splitNameVersion(const std::string& text);
