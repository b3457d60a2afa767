/*
 * Offers blocking calls to read, write, list and delete device properties on top of a task that
 * only exchanges packets. Cotask sends a request through HostDeviceInterop, which turns it into a
 * packet; the reply comes back through receivePacket, which calls the matching Cotask callback,
 * and that fills the queue the caller waits on. Replies are paired with requests by order alone,
 * so one request must finish before the next begins. m_failed marks a cotask whose pairing is lost
 * or whose task has ended, and no method here clears it. makePropertyCotask wires both objects
 * together before it starts the task.
 */
#include "properties/PropertyCotask.h"

#include "logging/Logging.h"
#include "tasks/Timeouts.h"

#include <Ondrix/InterfaceContract/Result.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager {

using InterfaceContract::InterfacePtr;

namespace {

// The view does not own the text, so it is valid only as long as the caller's array. An empty
// array never has its data pointer looked at.
std::string_view textOf(InterfaceContract::ArrayIn<char> text) {
    return text.size == 0 ? std::string_view() : std::string_view(text.data, text.size);
}

} // namespace

Cotask::Cotask(CachedPropertySetter setCachedProperty) : m_setCachedProperty(std::move(setCachedProperty)) {}

Cotask::~Cotask() = default;

void Cotask::setHostToDevice(InterfacePtr<IHostToDevice> hostToDevice) {
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    m_hostToDevice = std::move(hostToDevice);
}

// Hands out a reference of its own, so the connection outlives a releaseConnection on another
// thread during the call, and the mutex is not held while a packet is sent.
InterfacePtr<IHostToDevice> Cotask::connection() {
    InterfacePtr<IHostToDevice> hostToDevice;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        hostToDevice = m_hostToDevice;
    }
    if (!hostToDevice)
        throw std::runtime_error("Task is finished");
    return hostToDevice;
}

void Cotask::releaseConnection() {
    // Declared outside the locked block so that the reference is dropped after unlocking; the
    // release can run the connection's teardown, which must not happen under m_connectionMutex.
    InterfacePtr<IHostToDevice> hostToDevice;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        hostToDevice = std::move(m_hostToDevice);
    }
}

void Cotask::failIfFailed(const char* text) const {
    if (m_failed.load())
        throw std::runtime_error(text);
}

// Every reply wait is bounded: a device that keeps the task open and stops answering must not
// hold the caller (the GUI thread for the property editor). Past the time-out replies can no
// longer be paired with requests by order, so the cotask fails for good.
template <class T> T Cotask::waitFor(BlockingQueue<T>& queue) {
    T record{};
    if (!queue.popFor(record, timeouts().propertyReply)) {
        m_failed.store(true);
        throw std::runtime_error("No response from device");
    }
    // Runs on the waiting thread for each record taken, before the caller checks m_failed, so it
    // also sees the filler records of onTaskEnded.
    if (m_replyObserver)
        m_replyObserver();
    return record;
}

// A non-zero status fails this request only and leaves the cotask usable. m_failed must be checked
// as well, because onTaskEnded wakes the waiter with a 0 that would otherwise pass for success.
void Cotask::waitStatus() {
    const uint8_t value = waitFor(m_statusQueue);
    if (value != 0 || m_failed.load())
        throw std::runtime_error("Request to device is failed");
}

std::string Cotask::readKey(uint32_t index) {
    Logger& log = deviceNetworkLogger();
    log.trace("Begin Get property key at [{}]", index);
    {
        auto hostToDevice = connection();
        // The block around the call drops the connection reference before the wait, so a blocked
        // reader does not keep the connection alive.
        InterfaceContract::checkResult(hostToDevice, hostToDevice->getKey(index));
    }
    // Checked on both sides of the wait: here so that a cotask that has already failed does not
    // sit out the time-out, and afterwards because the record may be filler from onTaskEnded.
    failIfFailed("Task was already finished");
    const KeyField field = waitFor(m_keyQueue);
    failIfFailed("Error by loading key");
    std::string key = fromKeyField(field);
    log.trace("End Get property key. [{}] = {}", index, key);
    return key;
}

// One request is answered by a header with the total size, then by as many parts as that size
// needs. A size of 0 waits for no part and gives an empty value.
std::vector<uint8_t> Cotask::readValue(std::string_view key) {
    Logger& log = deviceNetworkLogger();
    log.trace("Begin Get property {}", key);
    validatePropertyKey(key);
    {
        const KeyField field = toKeyField(key);
        auto hostToDevice = connection();
        InterfaceContract::checkResult(hostToDevice, hostToDevice->getProperty(&field));
    }
    failIfFailed("Task was already finished");
    const PropertyHeader header = waitFor(m_headerQueue);
    failIfFailed("Error by loading property");
    log.trace("Get property receive header. key = {}; size = {}", fromKeyField(header.key), header.size);
    if (header.size > kMaxValueSize) {
        // The parts that follow cannot be told from the next request's replies.
        m_failed.store(true);
        log.error("Property size {} is above the limit {}", header.size, kMaxValueSize);
        throw std::runtime_error("Error by loading property");
    }
    // Grows with what arrives; never reserved from the device's announcement.
    std::vector<uint8_t> value;
    while (value.size() < header.size) {
        const PropertyPart part = waitFor(m_partQueue);
        failIfFailed("Error by loading property");
        // Parts have a fixed length, so the last is cut to what is left: a size of 2 * kPartSize +
        // 5 takes three parts and keeps 5 bytes of the third.
        const std::size_t take = std::min<std::size_t>(header.size - value.size(), kPartSize);
        value.insert(value.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(take));
        log.trace("Get property receive part. actualSize = {}", value.size());
    }
    log.trace("Get property receive success.");
    return value;
}

// Sends the header, then the parts one at a time, each only after the device has confirmed the one
// before. An empty value is a header alone, and value is then not read.
void Cotask::writeValue(std::string_view key, const uint8_t* value, std::size_t size) {
    validatePropertyKey(key);
    if (size > kMaxValueSize)
        throw std::invalid_argument("Property value is too long");
    {
        PropertyHeader header;
        header.key = toKeyField(key);
        header.size = static_cast<uint32_t>(size);
        auto hostToDevice = connection();
        InterfaceContract::checkResult(hostToDevice, hostToDevice->setPropertyHeader(&header));
    }
    failIfFailed("Task was already finished");
    waitStatus();
    for (std::size_t at = 0; at < size; at += kPartSize) {
        // Zeroed first, so a short last part is padded with zeros: with size kPartSize + 1 the
        // second part carries 1 byte of the value and the rest is 0.
        PropertyPart part{};
        std::memcpy(part.data(), value + at, std::min(kPartSize, size - at));
        {
            auto hostToDevice = connection();
            InterfaceContract::checkResult(hostToDevice, hostToDevice->setPropertyPart(&part));
        }
        waitStatus();
    }
    // Reached only after every part was confirmed; a write that throws earlier leaves the cached
    // value as it was.
    if (m_setCachedProperty)
        m_setCachedProperty(std::string(key), std::vector<uint8_t>(value, value + size));
}

void Cotask::removeProperty(std::string_view key) {
    validatePropertyKey(key);
    {
        const KeyField field = toKeyField(key);
        auto hostToDevice = connection();
        InterfaceContract::checkResult(hostToDevice, hostToDevice->deleteProperty(&field));
    }
    failIfFailed("Task was already finished");
    waitStatus();
}

void Cotask::getPropertyKey(uint32_t index, InterfaceContract::ArrayOut<char> key) {
    InterfaceContract::writeOut(key, readKey(index));
}

void Cotask::getStringProperty(InterfaceContract::ArrayIn<char> key,
                               InterfaceContract::ArrayOut<char> value) {
    const std::vector<uint8_t> bytes = readValue(textOf(key));
    InterfaceContract::writeOut(value, std::string(bytes.begin(), bytes.end()));
}

// Text and binary values travel in the same form, as plain bytes with a length, so the bytes of a
// value written by one setter can be read by either getter.
void Cotask::setStringProperty(InterfaceContract::ArrayIn<char> key, InterfaceContract::ArrayIn<char> value) {
    writeValue(textOf(key), reinterpret_cast<const uint8_t*>(value.data), value.size);
}

void Cotask::getBinaryProperty(InterfaceContract::ArrayIn<char> key,
                               InterfaceContract::ArrayOut<uint8_t> value) {
    InterfaceContract::writeOut(value, readValue(textOf(key)));
}

void Cotask::setBinaryProperty(InterfaceContract::ArrayIn<char> key,
                               InterfaceContract::ArrayIn<uint8_t> value) {
    writeValue(textOf(key), value.data, value.size);
}

void Cotask::deleteProperty(InterfaceContract::ArrayIn<char> key) {
    removeProperty(textOf(key));
}

// Returns once the packet is handed over; unlike the other requests it waits for no status.
void Cotask::sendInternalCommand() {
    auto hostToDevice = connection();
    InterfaceContract::checkResult(hostToDevice, hostToDevice->command(0));
}

// A full queue means a reply came that no request waits for: pairing by order is lost.
void Cotask::status(uint8_t value) {
    if (!m_statusQueue.push(value))
        m_failed.store(true);
}

// The record is copied into the queue, since the pointer refers to a local of receivePacket that
// is gone after the call.
void Cotask::propertyHeader(const PropertyHeader* header) {
    if (!m_headerQueue.push(*header))
        m_failed.store(true);
}

void Cotask::propertyPart(const PropertyPart* part) {
    if (!m_partQueue.push(*part))
        m_failed.store(true);
}

void Cotask::key(const KeyField* key) {
    if (!m_keyQueue.push(*key))
        m_failed.store(true);
}

// The cotask and its HostDeviceInterop hold references to each other; giving up this one lets the
// pair come apart once the client is gone.
void Cotask::onClientReleased() {
    releaseConnection();
}

void Cotask::onTaskEnded() {
    // Must be set before the pushes below: a woken waiter gets a filler record and can tell it
    // from a real reply only by this flag.
    m_failed.store(true);
    // Every waiter wakes, also one whose queue is full.
    m_statusQueue.push(0);
    m_headerQueue.push(PropertyHeader{});
    m_partQueue.push(PropertyPart{});
    m_keyQueue.push(KeyField{});
    releaseConnection();
}

HostDeviceInterop::HostDeviceInterop(InterfacePtr<IDeviceToHost> deviceToHost)
    : m_deviceToHost(std::move(deviceToHost)) {}

HostDeviceInterop::~HostDeviceInterop() = default;

void HostDeviceInterop::partialDestroy(int32_t side) {
    // Released after unlocking: the last reference ends the cotask's device side or stops the task.
    InterfacePtr<IDeviceToHost> deviceToHost;
    InterfacePtr<Interop::IDataReceiver> deviceReceiver;
    // Must stay below the two pointers: locals are destroyed in reverse order, so the lock goes
    // first and the references after it.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Side 0 is the connection that brings replies in, so without it the cotask is no longer
    // needed; the other side is the cotask's sender, without which nothing more goes to the
    // device.
    if (side == 0)
        deviceToHost = std::move(m_deviceToHost);
    else
        deviceReceiver = std::move(m_deviceReceiver);
}

InterfacePtr<IDeviceToHost> HostDeviceInterop::deviceToHost() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceToHost;
}

// An unknown type throws, while a known type of the wrong size is only logged. The type check must
// come first, because the type indexes the size table.
void HostDeviceInterop::receivePacket(Interop::Packet packet) {
    if (packet.type >= kDeviceMessageSizes.size())
        throw InterfaceContract::Exception(InterfaceContract::E_NOTIMPL_RESULT, "");
    const uint32_t expected = kDeviceMessageSizes[packet.type];
    if (packet.size != expected || !packet.data) {
        // Never read past the packet's data; the request it may answer times out instead.
        deviceNetworkLogger().error("Property reply Id={} of {} bytes instead of {}; ignored", packet.type,
                                    packet.size, expected);
        return;
    }
    auto receiver = deviceToHost();
    // The cotask side has already been let go, so a late reply is dropped without an error.
    if (!receiver)
        return;
    int32_t code = InterfaceContract::S_OK_RESULT;
    switch (static_cast<DeviceMessage>(packet.type)) {
    case DeviceMessage::Status:
        code = receiver->status(packet.data[0]);
        break;
    case DeviceMessage::Header: {
        const PropertyHeader header = readHeader(packet.data);
        code = receiver->propertyHeader(&header);
        break;
    }
    case DeviceMessage::Part: {
        PropertyPart part;
        std::memcpy(part.data(), packet.data, kPartSize);
        code = receiver->propertyPart(&part);
        break;
    }
    case DeviceMessage::Key: {
        KeyField field;
        std::memcpy(field.data(), packet.data, kKeyFieldSize);
        code = receiver->key(&field);
        break;
    }
    }
    InterfaceContract::checkResult(receiver, code);
}

void HostDeviceInterop::setDeviceReceiver(Interop::IDataReceiver* receiver) {
    // After the swap this holds the previous receiver, which is released only once the lock
    // declared below it is gone.
    InterfacePtr<Interop::IDataReceiver> fresh(receiver);
    std::lock_guard<std::mutex> lock(m_mutex);
    std::swap(m_deviceReceiver, fresh);
}

// The length comes from the size table and not from the caller, so payload must point to at least
// kHostMessageSizes[id] bytes. The receiver is called without the lock, so a slow send does not
// hold up partialDestroy.
void HostDeviceInterop::send(HostMessage message, const uint8_t* payload) {
    InterfacePtr<Interop::IDataReceiver> receiver;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        receiver = m_deviceReceiver;
    }
    if (!receiver)
        throw std::runtime_error("Task is finished");
    const auto id = static_cast<uint8_t>(message);
    InterfaceContract::checkResult(
        receiver, receiver->receivePacket(Interop::Packet{id, payload, kHostMessageSizes[id]}));
}

void HostDeviceInterop::command(uint8_t value) {
    send(HostMessage::Command, &value);
}

void HostDeviceInterop::getKey(uint32_t index) {
    uint8_t bytes[4];
    // Lowest byte first, whatever the host's byte order: index 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(index >> (8 * i));
    send(HostMessage::GetKey, bytes);
}

void HostDeviceInterop::getProperty(const KeyField* key) {
    send(HostMessage::GetProperty, key->data());
}

void HostDeviceInterop::setPropertyHeader(const PropertyHeader* header) {
    uint8_t bytes[kHeaderWireSize];
    writeHeader(*header, bytes);
    send(HostMessage::SetHeader, bytes);
}

void HostDeviceInterop::setPropertyPart(const PropertyPart* part) {
    send(HostMessage::SetPart, part->data());
}

void HostDeviceInterop::deleteProperty(const KeyField* key) {
    send(HostMessage::Delete, key->data());
}

InterfacePtr<IPropertyCotask> makePropertyCotask(CachedPropertySetter setCachedProperty,
                                                 const TaskStarter& start, Cotask** object) {
    auto* cotask = new Cotask(std::move(setCachedProperty));
    // Side 0 is held from here, so the cotask goes whatever happens below.
    auto caller =
        static_cast<InterfaceContract::LifeTimeController<0>*>(cotask)->asInterface<IPropertyCotask>();
    InterfacePtr<Interop::IConnection> connection;
    {
        auto* interop = new HostDeviceInterop(
            static_cast<InterfaceContract::LifeTimeController<1>*>(cotask)->asInterface<IDeviceToHost>());
        connection = static_cast<InterfaceContract::LifeTimeController<0>*>(interop)
                         ->asInterface<Interop::IConnection>();
        cotask->setHostToDevice(
            static_cast<InterfaceContract::LifeTimeController<1>*>(interop)->asInterface<IHostToDevice>());
    }
    // Both directions up to the interop are wired by now, so packets that arrive while the task is
    // starting already reach the cotask. On a null answer the local references undo everything.
    auto toDevice = start(InterfacePtr<Interop::IDataReceiver>(connection.get()));
    if (!toDevice)
        return {};
    // Only start can supply this receiver, so a request sent before this line would throw "Task is
    // finished".
    InterfaceContract::checkResult(connection, connection->setDeviceReceiver(toDevice.get()));
    // A plain pointer that owns nothing: it is valid only while the returned interface or the
    // connection keeps the cotask alive, and it is left untouched when the start fails.
    if (object)
        *object = cotask;
    return caller;
}

} // namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager
