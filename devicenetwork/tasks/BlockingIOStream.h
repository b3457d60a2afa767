#pragma once

#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork {

// The blocking connection of a synchronous task. Side 0 is the caller's ISynchronousConnection;
// side 1 receives the device's packets as the task's receiver. Releasing side 0 stops the task;
// the task's end releases side 1.
class BlockingIOStream : public InterfaceContract::LifeTimeController<0>,
                         public InterfaceContract::LifeTimeController<1> {
public:
    // Unread packet bytes past this end the connection as if the task had ended: a device that
    // keeps sending while nobody reads cannot fill the memory.
    static constexpr std::size_t kMaxIncomingBytes = 16u << 20;

    BlockingIOStream() = default;
    ~BlockingIOStream() override;

    void partialDestroy(int32_t side) override;

    // ISynchronousConnection (side 0).
    void read(InterfaceContract::ArrayOut<Interop::Packet> packets);
    void tryRead(InterfaceContract::Bool* finished, InterfaceContract::ArrayOut<Interop::Packet> packets);
    void write(Interop::Packet packet, InterfaceContract::Bool* written);
    // Interop::IDataReceiver (side 1): a packet from the device, on its read thread.
    void receivePacket(Interop::Packet packet);

    // The task's receiver for packets to the device.
    void setToDevice(InterfaceContract::InterfacePtr<Interop::IDataReceiver> toDevice);

    InterfaceContract::Details::InterfaceEntry<ISynchronousConnection, BlockingIOStream, 0> m_connectionEntry{
        this};
    InterfaceContract::Details::InterfaceEntry<Interop::IDataReceiver, BlockingIOStream, 1> m_receiverEntry{
        this};

private:
    struct PacketList {
        std::vector<uint8_t> bytes;
        std::vector<Interop::Packet> packets;
    };

    // Under m_dataMutex: hands out what has arrived (pointing into `readable`).
    void answerLocked(InterfaceContract::ArrayOut<Interop::Packet> packets);
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> takeToDevice();

    std::mutex m_writeMutex;
    std::mutex m_dataMutex;
    std::condition_variable m_dataChanged;
    bool m_taskFinished = false;
    bool m_overflowed = false;
    PacketList m_incoming;
    PacketList m_readable;
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> m_toDevice;
};

} // namespace Ondrix::DeviceNetwork
