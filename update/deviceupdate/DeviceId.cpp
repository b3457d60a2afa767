/*
 * Keeps the network for the identity readers and supplies the two steps that turn raw bytes into
 * name and version: cutting at the first zero, then splitting at the first underscore.
 */
#include "DeviceId.h"

#include <algorithm>

DeviceId::DeviceId(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network)
    : m_network(std::move(network)) {}

DeviceId::~DeviceId() = default;

std::string textUpToZero(const std::vector<uint8_t>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t(0));
    return std::string(bytes.begin(), end);
}

NameVersion splitNameVersion(const std::string& text) {
    const size_t underscore = text.find('_');
    if (underscore == std::string::npos)
        return {};
    return {text.substr(0, underscore), text.substr(underscore + 1)};
}
