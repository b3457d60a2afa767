// A synchronous device task whose reads wait at most until a deadline. The connection's own read
// blocks until the device answers or the task ends, which a silent device never does, so reads
// poll tryRead instead. Releasing the connection ends the task.
#pragma once

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace Ondrix::DeviceUpdate {

struct TaskPacket {
    uint8_t type = 0;
    std::vector<uint8_t> data;
};

class TaskConnection {
public:
    using Clock = std::chrono::steady_clock;

    enum class ReadResult {
        Packets,  // at least one packet arrived
        Ended,    // the task ended and nothing is left
        TimedOut, // the deadline passed first
    };

    // Starts the task on the node; empty when the node gave no connection. A failing network
    // code throws its Exception.
    static TaskConnection start(DeviceNetwork::INetwork& network, DeviceNetwork::NodeHandle node,
                                const DeviceNetwork::TaskId& task, std::chrono::milliseconds pollInterval);

    TaskConnection() = default;
    TaskConnection(InterfaceContract::InterfacePtr<DeviceNetwork::ISynchronousConnection> connection,
                   std::chrono::milliseconds pollInterval);

    explicit operator bool() const { return static_cast<bool>(m_connection); }

    // The packets received so far, appended to `packets` with their data copied; waits for the
    // first until the deadline, and answers TimedOut once it has passed, whatever the device
    // sends, or as soon as `stop` is set. A failing code throws its Exception.
    ReadResult read(Clock::time_point deadline, std::vector<TaskPacket>& packets,
                    const std::atomic<bool>* stop = nullptr);
    // The Bool the connection answers: false when the task did not take the packet.
    bool write(uint8_t type, const std::vector<uint8_t>& data);
    // Ends the task.
    void release() { m_connection.reset(); }

private:
    InterfaceContract::InterfacePtr<DeviceNetwork::ISynchronousConnection> m_connection;
    std::chrono::milliseconds m_pollInterval{1};
};

} // namespace Ondrix::DeviceUpdate
