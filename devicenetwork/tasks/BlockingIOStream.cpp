/*
 * Turns a task's packet callbacks into blocking or polling reads, and passes the caller's writes
 * on to the task. Packets from the read thread gather in one list, which a read swaps with a
 * second list that the caller then looks at without a lock. m_dataMutex guards both lists and the
 * end flags, m_writeMutex the receiver towards the task; where both are held, m_writeMutex is
 * taken first. A finished task or an overflow ends reading once the packets already stored have
 * been taken.
 */
#include "tasks/BlockingIOStream.h"

#include "logging/Logging.h"

#include <Ondrix/InterfaceContract/Result.h>

namespace Ondrix::DeviceNetwork {

BlockingIOStream::~BlockingIOStream() {
    deviceNetworkLogger().info("destroy");
    takeToDevice();
}

void BlockingIOStream::partialDestroy(int32_t side) {
    Logger& log = deviceNetworkLogger();
    log.info("BlockingIOStream: partialDestroy({})", side);
    // Declared outside the locked scope so that the reference taken on side 1 is released after
    // both mutexes are free.
    InterfaceContract::InterfacePtr<Interop::IDataReceiver> toDevice;
    if (side == 1) {
        // Waits for a write in progress, which holds this mutex during its call into the task.
        std::lock_guard<std::mutex> write(m_writeMutex);
        log.info("BlockingIOStream: onTaskFinished(), this = {}", static_cast<const void*>(this));
        {
            std::lock_guard<std::mutex> data(m_dataMutex);
            m_taskFinished = true;
            log.info("_taskFinished: {}", m_taskFinished);
        }
        // Wakes a read that waits for data; with nothing stored it then answers an empty list.
        m_dataChanged.notify_one();
        toDevice = std::move(m_toDevice);
    } else {
        // The caller let go: releasing the task's receiver stops a task that still runs.
        toDevice = takeToDevice();
    }
}

void BlockingIOStream::setToDevice(InterfaceContract::InterfacePtr<Interop::IDataReceiver> toDevice) {
    std::lock_guard<std::mutex> write(m_writeMutex);
    m_toDevice = std::move(toDevice);
}

InterfaceContract::InterfacePtr<Interop::IDataReceiver> BlockingIOStream::takeToDevice() {
    std::lock_guard<std::mutex> write(m_writeMutex);
    return std::move(m_toDevice);
}

void BlockingIOStream::receivePacket(Interop::Packet packet) {
    {
        std::lock_guard<std::mutex> data(m_dataMutex);
        if (m_overflowed)
            return;
        // Reaching the limit exactly is allowed: with 16777000 bytes waiting, 216 more fit and 217
        // end the connection.
        if (m_incoming.bytes.size() + packet.size > kMaxIncomingBytes) {
            m_overflowed = true;
            m_taskFinished = true;
            deviceNetworkLogger().error("BlockingIOStream: more than {} bytes unread; the connection ends",
                                        kMaxIncomingBytes);
        } else {
            if (packet.size > 0)
                m_incoming.bytes.insert(m_incoming.bytes.end(), packet.data, packet.data + packet.size);
            // The data pointer stays null for now, because a later insert may move the bytes;
            // answerLocked fills it in.
            m_incoming.packets.push_back(Interop::Packet{packet.type, nullptr, packet.size});
        }
    }
    m_dataChanged.notify_one();
}

void BlockingIOStream::read(InterfaceContract::ArrayOut<Interop::Packet> packets) {
    std::unique_lock<std::mutex> data(m_dataMutex);
    m_dataChanged.wait(data, [this] { return !m_incoming.packets.empty() || m_taskFinished; });
    answerLocked(packets);
}

void BlockingIOStream::tryRead(InterfaceContract::Bool* finished,
                               InterfaceContract::ArrayOut<Interop::Packet> packets) {
    if (!finished)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
    std::lock_guard<std::mutex> data(m_dataMutex);
    *finished = m_incoming.packets.empty() && m_taskFinished;
    answerLocked(packets);
}

void BlockingIOStream::answerLocked(InterfaceContract::ArrayOut<Interop::Packet> packets) {
    if (m_incoming.packets.empty() && m_taskFinished) {
        InterfaceContract::writeOut(packets, static_cast<const Interop::Packet*>(nullptr), 0);
        return;
    }
    // The unread packets become the readable ones, and clearing the old list ends the life of the
    // pointers given out before. New packets go only into m_incoming, so they cannot move bytes a
    // caller is reading.
    std::swap(m_incoming, m_readable);
    m_incoming.bytes.clear();
    m_incoming.packets.clear();
    // The data of each packet lies in `readable` one after another, valid until the next read.
    std::size_t at = 0;
    // Sizes 3, 0 and 5 give offset 0, a null pointer and offset 3.
    for (Interop::Packet& packet : m_readable.packets) {
        packet.data = packet.size > 0 ? m_readable.bytes.data() + at : nullptr;
        at += packet.size;
    }
    InterfaceContract::writeOut(packets, m_readable.packets);
}

void BlockingIOStream::write(Interop::Packet packet, InterfaceContract::Bool* written) {
    if (!written)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
    std::lock_guard<std::mutex> write(m_writeMutex);
    {
        // Held just for the check, so that packets can still arrive while the task handles this
        // one.
        std::lock_guard<std::mutex> data(m_dataMutex);
        if (m_overflowed) {
            *written = false;
            return;
        }
    }
    // The task's text of a refused packet is dropped: the answer is false.
    *written = m_toDevice && m_toDevice->receivePacket(packet) == InterfaceContract::S_OK_RESULT;
}

} // namespace Ondrix::DeviceNetwork
