/*
 * Runs a device task over a synchronous connection with reads bounded in time. A connection made
 * by start is polled by read, which copies out whatever has arrived, while write passes one packet
 * on and reports whether it was taken. Failing result codes go through checkResult in all of
 * these.
 */
#include "TaskConnection.h"

#include <algorithm>
#include <thread>

namespace Ondrix::DeviceUpdate {

using InterfaceContract::checkResult;

TaskConnection TaskConnection::start(DeviceNetwork::INetwork& network, DeviceNetwork::NodeHandle node,
                                     const DeviceNetwork::TaskId& task,
                                     std::chrono::milliseconds pollInterval) {
    InterfaceContract::InterfacePtr<DeviceNetwork::ISynchronousConnection> connection;
    checkResult(&network, network.nodeStartSynchronousTask(node, &task, connection.put()));
    return TaskConnection(std::move(connection), pollInterval);
}

// At least 1 ms, since an interval of 0 would turn the polling in read into a busy loop.
TaskConnection::TaskConnection(
    InterfaceContract::InterfacePtr<DeviceNetwork::ISynchronousConnection> connection,
    std::chrono::milliseconds pollInterval)
    : m_connection(std::move(connection)),
      m_pollInterval(std::max(pollInterval, std::chrono::milliseconds(1))) {}

TaskConnection::ReadResult TaskConnection::read(Clock::time_point deadline, std::vector<TaskPacket>& packets,
                                                const std::atomic<bool>* stop) {
    // With the deadline already past, not even one look is taken, so waiting packets stay unread.
    for (;;) {
        // Checked before each look too: a device that streams without end must not hold the
        // reader past its deadline either.
        if (Clock::now() >= deadline || (stop != nullptr && stop->load()))
            return ReadResult::TimedOut;
        InterfaceContract::Bool finished;
        std::vector<DeviceNetwork::Interop::Packet> received;
        checkResult(m_connection, m_connection->tryRead(&finished, InterfaceContract::vectorOut(received)));
        if (!received.empty()) {
            // The packets' data stay valid only until the next read.
            for (const DeviceNetwork::Interop::Packet& packet : received) {
                TaskPacket copy;
                copy.type = packet.type;
                if (packet.size != 0 && packet.data != nullptr)
                    copy.data.assign(packet.data, packet.data + packet.size);
                packets.push_back(std::move(copy));
            }
            // Packets win over the end of the task: when both come in one look, the caller gets
            // the data now and Ended from a later read.
            return ReadResult::Packets;
        }
        if (finished)
            return ReadResult::Ended;
        // Never sleeps past the deadline: with a 50 ms interval and 20 ms left it sleeps 20. A
        // stop is noticed only after the current sleep.
        std::this_thread::sleep_for(std::min<Clock::duration>(m_pollInterval, deadline - Clock::now()));
    }
}

bool TaskConnection::write(uint8_t type, const std::vector<uint8_t>& data) {
    // The packet only points into data, which therefore has to stay unchanged until the write
    // returns.
    const DeviceNetwork::Interop::Packet packet{type, data.data(), static_cast<uint32_t>(data.size())};
    InterfaceContract::Bool written;
    checkResult(m_connection, m_connection->write(packet, &written));
    return static_cast<bool>(written);
}

} // namespace Ondrix::DeviceUpdate
