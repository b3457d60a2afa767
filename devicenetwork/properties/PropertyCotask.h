#pragma once
// The property task as callers hold it (PropertyManager::Cotask) and the adapter between it and
// the running task (HostDeviceInterop). Requests block the caller until the device answers or
// the reply time-out passes; replies arrive on the device's read thread into bounded queues.

#include "properties/PropertyInterfaces.h"
#include "tasks/BlockingQueue.h"
#include "tasks/Cotask.h"

#include <Ondrix/DeviceNetwork/IInternalPropertyCotask.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager {

// Told of each value a successful set wrote to the device, so that the cache of the node the
// task runs on follows it; empty when no cache is to follow.
using CachedPropertySetter = std::function<void(const std::string& key, std::vector<uint8_t> value)>;

class Cotask : public Client::Cotask {
public:
    explicit Cotask(CachedPropertySetter setCachedProperty);
    ~Cotask() override;

    // IPropertyCotask, IInternalPropertyCotask (side 0).
    void getPropertyKey(uint32_t index, InterfaceContract::ArrayOut<char> key);
    void getStringProperty(InterfaceContract::ArrayIn<char> key, InterfaceContract::ArrayOut<char> value);
    void setStringProperty(InterfaceContract::ArrayIn<char> key, InterfaceContract::ArrayIn<char> value);
    void getBinaryProperty(InterfaceContract::ArrayIn<char> key, InterfaceContract::ArrayOut<uint8_t> value);
    void setBinaryProperty(InterfaceContract::ArrayIn<char> key, InterfaceContract::ArrayIn<uint8_t> value);
    void deleteProperty(InterfaceContract::ArrayIn<char> key);
    void sendInternalCommand();

    // The same requests for the library itself; they throw.
    std::string readKey(uint32_t index);
    std::vector<uint8_t> readValue(std::string_view key);
    void writeValue(std::string_view key, const uint8_t* value, std::size_t size);
    void removeProperty(std::string_view key);

    // IDeviceToHost (side 1), on the read thread.
    void status(uint8_t value);
    void propertyHeader(const PropertyHeader* header);
    void propertyPart(const PropertyPart* part);
    void key(const KeyField* key);

    void setHostToDevice(InterfaceContract::InterfacePtr<IHostToDevice> hostToDevice);
    // Called on the requesting thread after each reply taken (the cache load shows progress).
    void setReplyObserver(std::function<void()> observer) { m_replyObserver = std::move(observer); }
    bool hasFailed() const { return m_failed.load(); }

    InterfaceContract::Details::InterfaceEntry<IInternalPropertyCotask, Cotask, 0> m_cotaskEntry{this};
    InterfaceContract::Details::InterfaceEntry<IDeviceToHost, Cotask, 1> m_deviceEntry{this};

protected:
    void onClientReleased() override;
    void onTaskEnded() override;

private:
    InterfaceContract::InterfacePtr<IHostToDevice> connection();
    void releaseConnection();
    template <class T> T waitFor(BlockingQueue<T>& queue);
    void waitStatus();
    void failIfFailed(const char* text) const;

    BlockingQueue<uint8_t> m_statusQueue{1};
    BlockingQueue<PropertyHeader> m_headerQueue{1};
    // Bounded by the parts of the largest value a get may take: a device can send parts nobody
    // asked for.
    BlockingQueue<PropertyPart> m_partQueue{kMaxParts};
    BlockingQueue<KeyField> m_keyQueue{1};
    std::mutex m_connectionMutex;
    InterfaceContract::InterfacePtr<IHostToDevice> m_hostToDevice;
    CachedPropertySetter m_setCachedProperty;
    std::atomic<bool> m_failed{false};
    std::function<void()> m_replyObserver;
};

class HostDeviceInterop : public InterfaceContract::LifeTimeController<0>,
                          public InterfaceContract::LifeTimeController<1> {
public:
    explicit HostDeviceInterop(InterfaceContract::InterfacePtr<IDeviceToHost> deviceToHost);
    ~HostDeviceInterop() override;

    void partialDestroy(int32_t side) override;

    // Interop::IConnection (side 0): the device's packets, on the read thread.
    void receivePacket(Interop::Packet packet);
    void setDeviceReceiver(Interop::IDataReceiver* receiver);

    // IHostToDevice (side 1).
    void command(uint8_t value);
    void getKey(uint32_t index);
    void getProperty(const KeyField* key);
    void setPropertyHeader(const PropertyHeader* header);
    void setPropertyPart(const PropertyPart* part);
    void deleteProperty(const KeyField* key);

    InterfaceContract::Details::InterfaceEntry<Interop::IConnection, HostDeviceInterop, 0> m_connectionEntry{
        this};
    InterfaceContract::Details::InterfaceEntry<IHostToDevice, HostDeviceInterop, 1> m_hostEntry{this};

private:
    void send(HostMessage message, const uint8_t* payload);
    InterfaceContract::InterfacePtr<IDeviceToHost> deviceToHost();

    std::mutex m_mutex;
    InterfaceContract::InterfacePtr<IDeviceToHost> m_deviceToHost;
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> m_deviceReceiver;
};

// Starts the property task through `start` (given the interop's receiver of the device's
// packets, it answers the task's receiver to the device, or null) and answers the cotask, or
// null when the task did not start. `object` (when given) receives the cotask itself.
// `setCachedProperty` (may be empty) is told of every successful set.
using TaskStarter = std::function<InterfaceContract::InterfacePtr<Interop::IDataReceiver>(
    InterfaceContract::InterfacePtr<Interop::IDataReceiver>)>;
InterfaceContract::InterfacePtr<IPropertyCotask> makePropertyCotask(CachedPropertySetter setCachedProperty,
                                                                    const TaskStarter& start,
                                                                    Cotask** object = nullptr);

} // namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager
