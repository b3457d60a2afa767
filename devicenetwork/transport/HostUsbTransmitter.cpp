/*
 * Moves bytes between one USB device and the link layer on two threads. The read thread waits on a
 * ring of queued reads, passes buffers to the parser and queues them again; the send thread sleeps
 * until dataReady and then writes what the blender fills in. Whichever side fails, the read thread
 * does the final reset and the report, so a send failure closes the device to end the waiting
 * reads. Two mutexes make the teardown's close wait for a write or a requeue in progress.
 */
#include "transport/HostUsbTransmitter.h"

#include "logging/Logging.h"
#include "transport/SnifferSlot.h"

#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <stdexcept>

namespace Ondrix::DeviceNetwork {

namespace {

// What a device must offer: one interface, one bulk-in and one bulk-out endpoint.
constexpr std::size_t kExpected = 1;

// Path and count go to the log, while the exception carries a fixed text. The name in what becomes
// part of the format string, so it must not contain braces.
void checkCount(const std::string& path, const char* what, std::size_t count) {
    if (count == kExpected)
        return;
    Logger& log = deviceNetworkLogger();
    log.error(fmt::runtime(std::string("Device {} Wrong ") + what + " count = {}; Should be {}"), path, count,
              kExpected);
    log.error("Init usb device {} failed in usb transmitter", path);
    throw std::runtime_error("Can't init UsbTransmitter");
}

} // namespace

// The path is read from m_device because the parameter has been moved from by then; this relies on
// m_device being declared before m_path.
HostUsbTransmitter::HostUsbTransmitter(IDeviceBlender& blender,
                                       std::shared_ptr<OndrixUsbLibrary::UsbDevice> device,
                                       std::function<void()> onLinkFailure)
    : m_blender(blender), m_parser(blender), m_device(std::move(device)), m_path(m_device->path()),
      m_onLinkFailure(std::move(onLinkFailure)) {
    const auto& interfaces = m_device->interfaces();
    // Must come first: front() on an empty interface list would be undefined behaviour.
    checkCount(m_path, "interface", interfaces.size());
    checkCount(m_path, "in endpoints", interfaces.front().bulkIn.size());
    checkCount(m_path, "out endpoints", interfaces.front().bulkOut.size());
    m_in = interfaces.front().bulkIn.front();
    m_out = interfaces.front().bulkOut.front();
    deviceNetworkLogger().info("Device {} init completed.", m_path);

    // Taken even when no sniffer is set, since the slot is asked again at each transfer and may
    // hold one by then.
    m_snifferIndex = SnifferSlot::instance().nextDeviceIndex();
    if (auto sniffer = SnifferSlot::instance().get())
        InterfaceContract::checkResult(
            sniffer, sniffer->onDeviceAdded(InterfaceContract::toArrayIn(m_path), m_snifferIndex));
}

HostUsbTransmitter::~HostUsbTransmitter() {
    // Set before the close, so that the read thread takes the reads it ends for a teardown and
    // neither logs an error nor calls m_onLinkFailure.
    m_stopping.store(true);
    {
        // Both locks are released before the joins, because the threads take them too and could
        // otherwise never finish.
        std::lock_guard<std::mutex> send(m_sendMutex);
        std::lock_guard<std::mutex> requeue(m_requeueMutex);
        m_readRunning.store(false);
        m_sendRunning.store(false);
        // An exception must not leave a destructor, so a failed close is logged and the joins
        // still follow.
        try {
            m_device->isValid(m_in.key);
            m_device->isValid(m_out.key);
            m_device->close();
        } catch (const std::exception& e) {
            deviceNetworkLogger().error("Device {} close error {}", m_path, e.what());
        }
    }
    // Not joinable when start was never called or threw while queueing the reads.
    if (m_readThread.joinable())
        m_readThread.join();
    // The send thread may be asleep although its flag is already false. Once woken it asks the
    // blender for one more fill, sees the flag and leaves without writing it.
    dataReady();
    if (m_sendThread.joinable())
        m_sendThread.join();
    try {
        if (auto sniffer = SnifferSlot::instance().get())
            InterfaceContract::checkResult(sniffer, sniffer->onDeviceRemoved(m_snifferIndex));
    } catch (const std::exception& e) {
        deviceNetworkLogger().error("Sniffer error {}", e.what());
    }
    // Dropped only after the joins, as the read thread uses these results until it ends.
    for (auto& element : m_chain)
        element.result.reset();
}

void HostUsbTransmitter::start() {
    try {
        // Every element gets its read before the threads exist, since the read thread waits on
        // each result without a null check.
        for (auto& element : m_chain) {
            element.buffer.assign(m_in.maxPacketSize, 0);
            element.result = m_device->readAsync(m_in.key, element.buffer.data(),
                                                 static_cast<uint32_t>(element.buffer.size()));
        }
    } catch (const std::exception& e) {
        deviceNetworkLogger().critical("{}", e.what());
        throw;
    }
    // Raised before the threads start, because a thread that found its flag still false would end
    // at once.
    m_readRunning.store(true);
    m_sendRunning.store(true);
    m_readThread = std::thread([this] { readThread(); });
    m_sendThread = std::thread([this] { sendThread(); });
    deviceNetworkLogger().info("Device {} wait {} transfers", m_path, kQueuedReads);
}

// PhysicalDevice::release asks this before deleting: a thread cannot join itself, so a teardown
// begun on either one goes to the reaper.
bool HostUsbTransmitter::ownsCurrentThread() const {
    const auto self = std::this_thread::get_id();
    return self == m_readThread.get_id() || self == m_sendThread.get_id();
}

void HostUsbTransmitter::dataReady() {
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        // A wake-up is already pending, and the drain in sendThread will pick up the new data with
        // it.
        if (m_dataReady)
            return;
        m_dataReady = true;
    }
    m_dataChanged.notify_one();
}

void HostUsbTransmitter::readThread() {
    Logger& log = deviceNetworkLogger();
    try {
        while (m_readRunning.load()) {
            // Elements are visited in the order they were queued, which keeps the bytes in order.
            // A buffer is queued again only after parsing, as the next read writes into it.
            for (auto& element : m_chain) {
                if (!m_readRunning.load())
                    break;
                const uint32_t n = element.result->wait();
                log.trace("Rx bytes {}", n);
                // The empty transfer itself also goes on to the parser: of transfers with 12, 0
                // and 64 bytes, the 12 are dropped and the other two are handled.
                if (n == 0)
                    m_synchronised = true;
                // Bytes before the device's start of stream belong to no session of ours.
                if (m_synchronised) {
                    if (auto sniffer = SnifferSlot::instance().get())
                        InterfaceContract::checkResult(
                            sniffer, sniffer->onRxBytes(m_snifferIndex, element.buffer.data(), n));
                    m_transfersReceived.fetch_add(1);
                    m_bytesReceived.fetch_add(m_parser.parse(element.buffer.data(), n));
                }
                std::lock_guard<std::mutex> lock(m_requeueMutex);
                // Checked again under the lock, because a teardown or failLink may have closed the
                // device while this buffer was being parsed.
                if (m_readRunning.load())
                    element.result = m_device->readAsync(m_in.key, element.buffer.data(),
                                                         static_cast<uint32_t>(element.buffer.size()));
            }
        }
    } catch (const std::exception& e) {
        // A teardown closing the device ends the reads in flight too; that is no failure.
        if (!m_stopping.load())
            log.error("Bytes Tx: {} Bytes Rx: {} Error {}", m_bytesSent.load(), m_bytesReceived.load(),
                      e.what());
    }
    // However reading ended, the link is over: queues emptied and closed, every node told.
    m_readRunning.store(false);
    // Needs no lock, since parsing happens on this thread alone and has ended.
    m_parser.reset();
    m_blender.reset();
    if (!m_stopping.load() && m_onLinkFailure)
        m_onLinkFailure();
}

void HostUsbTransmitter::sendThread() {
    Logger& log = deviceNetworkLogger();
    try {
        std::vector<uint8_t> buffer(m_out.maxPacketSize);
        uint32_t written;
        {
            std::lock_guard<std::mutex> lock(m_sendMutex);
            // Read under the lock, so that a teardown which closed the device before this first
            // write is noticed.
            if (!m_sendRunning.load())
                return;
            written = m_device->write(m_out.key, buffer.data(), 0);
        }
        if (auto sniffer = SnifferSlot::instance().get())
            InterfaceContract::checkResult(sniffer, sniffer->onTxBytes(m_snifferIndex, buffer.data(), 0));
        log.trace("UsbTransmitter::send {} bytes. Actual {}", 0, written);
        while (m_sendRunning.load()) {
            {
                std::unique_lock<std::mutex> lock(m_dataMutex);
                m_dataChanged.wait(lock, [this] { return m_dataReady; });
                m_dataReady = false;
            }
            // One wake-up stands for any number of pushes: drain until a fill gives nothing.
            for (;;) {
                const std::size_t d = m_blender.write(buffer.data(), buffer.size());
                m_bytesSent.fetch_add(d);
                m_transfersSent.fetch_add(1);
                if (d == 0 || !m_sendRunning.load())
                    break;
                {
                    std::lock_guard<std::mutex> lock(m_sendMutex);
                    written = m_device->write(m_out.key, buffer.data(), static_cast<uint32_t>(d));
                }
                if (auto sniffer = SnifferSlot::instance().get())
                    InterfaceContract::checkResult(
                        sniffer, sniffer->onTxBytes(m_snifferIndex, buffer.data(), static_cast<uint32_t>(d)));
                log.trace("UsbTransmitter::send {} bytes. Actual {}", d, written);
                // A partial write is not continued; the exception ends the link through failLink.
                if (written != d)
                    throw std::runtime_error("Can't send data over usb");
            }
        }
    } catch (const std::exception& e) {
        log.error("Tx: [{}]{} Rx: [{}]{} Error {}", m_transfersSent.load(), m_bytesSent.load(),
                  m_transfersReceived.load(), m_bytesReceived.load(), e.what());
        m_sendRunning.store(false);
        failLink();
    }
}

void HostUsbTransmitter::failLink() {
    std::lock_guard<std::mutex> lock(m_requeueMutex);
    // The exchange lets one side end the link: if the flag was already false, reading has ended or
    // a teardown is under way, and no further close is made.
    if (!m_readRunning.exchange(false))
        return;
    // Nothing reaches the device any more: closing ends the reads in flight, and the read thread
    // ends the link as for a read failure.
    try {
        m_device->close();
    } catch (const std::exception& e) {
        deviceNetworkLogger().error("Device {} close error {}", m_path, e.what());
    }
}

} // namespace Ondrix::DeviceNetwork
