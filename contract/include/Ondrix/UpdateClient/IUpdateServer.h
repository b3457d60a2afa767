/*
 * Declares the two requests a host can make of an update server, listing image versions and
 * starting a build, and the forwarder that implements both slots. Each result comes back as
 * another contract interface through an out pointer, while the returned code carries only success
 * or failure. The forwarder passes the arguments on unchanged and relies on call() to keep
 * exceptions from crossing the module boundary.
 */
#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>
#include <Ondrix/UpdateClient/IConstStringArray.h>
#include <Ondrix/UpdateClient/IDeviceImageBuildSession.h>

namespace Ondrix::UpdateClient {

// One update server, by its address. Each operation is one request to the server.
struct IUpdateServer : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    // Queries match on this id, not on the C++ type. answersId also follows Base, so an object
    // exposing this interface answers for IInterface's id through the same pointer.
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("889b5666-e5aa-497f-9225-027175bb5de9");

    // slot 3
    virtual int32_t getDeviceImageVersionList(InterfaceContract::ArrayIn<char> hardwareName,
                                              InterfaceContract::ArrayIn<char> hardwareVersion,
                                              InterfaceContract::ArrayIn<char> firmwareName,
                                              InterfaceContract::ArrayIn<char> serialNumber,
                                              IConstStringArray** versions) = 0;
    // slot 4
    virtual int32_t beginDeviceImageBuild(InterfaceContract::ArrayIn<char> hardwareName,
                                          InterfaceContract::ArrayIn<char> hardwareVersion,
                                          InterfaceContract::ArrayIn<char> firmwareName,
                                          InterfaceContract::ArrayIn<char> deviceImageVersion,
                                          InterfaceContract::ArrayIn<char> serialNumber,
                                          IDeviceImageBuildSession** session) = 0;

protected:
    ~IUpdateServer() = default;
};

} // namespace Ondrix::UpdateClient

namespace Ondrix::InterfaceContract::Details {
// Deriving from the forwarder of Base stacks the slots on Core, which supplies queryInterface,
// addRef, release and call().
template <class Core>
struct Forwarder<UpdateClient::IUpdateServer, Core> : Forwarder<UpdateClient::IUpdateServer::Base, Core> {
    int32_t getDeviceImageVersionList(ArrayIn<char> hardwareName, ArrayIn<char> hardwareVersion,
                                      ArrayIn<char> firmwareName, ArrayIn<char> serialNumber,
                                      UpdateClient::IConstStringArray** versions) override {
        return this->call([&](auto& impl) {
            impl.getDeviceImageVersionList(hardwareName, hardwareVersion, firmwareName, serialNumber,
                                           versions);
        });
    }
    // The image version sits before the serial number, so the serial is fourth in the list call
    // but fifth here. All five texts share one type, and the compiler would accept them swapped.
    int32_t beginDeviceImageBuild(ArrayIn<char> hardwareName, ArrayIn<char> hardwareVersion,
                                  ArrayIn<char> firmwareName, ArrayIn<char> deviceImageVersion,
                                  ArrayIn<char> serialNumber,
                                  UpdateClient::IDeviceImageBuildSession** session) override {
        return this->call([&](auto& impl) {
            impl.beginDeviceImageBuild(hardwareName, hardwareVersion, firmwareName, deviceImageVersion,
                                       serialNumber, session);
        });
    }
};
} // namespace Ondrix::InterfaceContract::Details
