#pragma once

#include "link/BlenderInterfaces.h"
#include "link/LinkParser.h"
#include "usb/UsbDevice.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Ondrix::DeviceNetwork {

// Moves a device's bytes between its two bulk endpoints and the link layer: a read thread that
// keeps 8 reads queued and parses what arrives after the device's first zero-length transfer, and
// a send thread that starts with a zero-length transfer and then writes each buffer the blender
// fills. When either fails, the link ends: every stream is reset (each node is told Disconnect)
// and the failure is reported once, so that the device is dropped and opened again.
class HostUsbTransmitter final : public IDataUpdateListener {
public:
    static constexpr std::size_t kQueuedReads = 8;

    // Checks the device (exactly one interface with one bulk-in and one bulk-out endpoint) and takes
    // its sniffer index; throws "Can't init UsbTransmitter" otherwise. `onLinkFailure` is called on
    // the read thread after a failure (not after a teardown).
    HostUsbTransmitter(IDeviceBlender& blender, std::shared_ptr<OndrixUsbLibrary::UsbDevice> device,
                       std::function<void()> onLinkFailure);
    // Teardown: closes the device and joins both threads. Never runs on them (the owner hands such
    // a teardown to the reaper).
    ~HostUsbTransmitter() override;
    HostUsbTransmitter(const HostUsbTransmitter&) = delete;
    HostUsbTransmitter& operator=(const HostUsbTransmitter&) = delete;

    // Queues the reads and starts both threads.
    void start();
    // Both threads still run.
    bool isRunning() const { return m_readRunning.load() && m_sendRunning.load(); }
    bool ownsCurrentThread() const;
    const std::string& path() const { return m_path; }

    void dataReady() override;

private:
    struct ReadChainElement {
        std::vector<uint8_t> buffer;
        std::shared_ptr<OndrixUsbLibrary::IAsyncResult> result;
    };

    void readThread();
    void sendThread();
    // After a send failure: the read thread ends the link as for a read failure.
    void failLink();

    IDeviceBlender& m_blender;
    LinkParser m_parser;
    std::shared_ptr<OndrixUsbLibrary::UsbDevice> m_device;
    const std::string m_path;
    OndrixUsbLibrary::UsbEndpointInfo m_in;
    OndrixUsbLibrary::UsbEndpointInfo m_out;
    std::function<void()> m_onLinkFailure;
    uint32_t m_snifferIndex = 0;

    std::array<ReadChainElement, kQueuedReads> m_chain;
    std::atomic<bool> m_readRunning{false};
    std::atomic<bool> m_sendRunning{false};
    std::atomic<bool> m_stopping{false};
    bool m_synchronised = false;

    std::mutex m_dataMutex;
    std::condition_variable m_dataChanged;
    bool m_dataReady = false;
    // Reads are queued only under it while reading runs; teardown closes the device under it.
    std::mutex m_requeueMutex;
    // Serialises the writes with teardown.
    std::mutex m_sendMutex;

    // Written by their own thread, read for log texts.
    std::atomic<uint64_t> m_transfersSent{0};
    std::atomic<uint64_t> m_bytesSent{0};
    std::atomic<uint64_t> m_transfersReceived{0};
    std::atomic<uint64_t> m_bytesReceived{0};

    std::thread m_readThread;
    std::thread m_sendThread;
};

} // namespace Ondrix::DeviceNetwork
