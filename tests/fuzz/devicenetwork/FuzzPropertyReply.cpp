// The property task's reply path: arbitrary device packets, between arbitrary requests of the
// caller, must end in values, refused requests or a failed task, never in a crash, a hang or a
// value longer than the limit. Replies are queued before the request that takes them, and a
// request without its reply waits only a moment.
//
// Input: a sequence of records, each an operation byte and its operands:
//   0 type size bytes...  a device packet of `size` bytes (fewer when the input ends)
//   1 index               a key request
//   2 length bytes...     a value request for a key of `length` bytes
//   3 size                a set of `size` bytes under key "k"
//   4                     a delete of key "k"

#include "properties/PropertyCotask.h"
#include "tasks/Timeouts.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

using namespace Ondrix::DeviceNetwork;
using namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager;
namespace Contract = Ondrix::InterfaceContract;

namespace {

// The device side of the task: takes the host's messages and drops them.
class SilentDevice : public Contract::InterfacedObject {
public:
    void receivePacket(Interop::Packet) {}
    Contract::Details::InterfaceEntry<Interop::IDataReceiver, SilentDevice> m_entry{this};
};

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return empty() ? 0 : m_data[m_at++]; }
    const uint8_t* take(std::size_t& count) {
        count = std::min(count, m_size - std::min(m_at, m_size));
        const uint8_t* at = m_data + m_at;
        m_at += count;
        return at;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    static const ScopedTimeouts shortReplies({timeouts().launch, 1ms});

    auto device = Contract::makeInterfaced<SilentDevice>();
    Cotask* cotask = nullptr;
    Contract::InterfacePtr<Interop::IDataReceiver> fromDevice;
    auto caller = makePropertyCotask(
        {},
        [&](Contract::InterfacePtr<Interop::IDataReceiver> receiver) {
            fromDevice = std::move(receiver);
            return device->asInterface<Interop::IDataReceiver>();
        },
        &cotask);
    if (!caller || !cotask)
        std::abort();

    Input input(data, size);
    while (!input.empty()) {
        try {
            switch (input.byte() % 5) {
            case 0: {
                const uint8_t type = input.byte();
                std::size_t count = input.byte();
                const uint8_t* bytes = input.take(count);
                fromDevice->receivePacket(Interop::Packet{type, bytes, static_cast<uint32_t>(count)});
                break;
            }
            case 1:
                cotask->readKey(input.byte());
                break;
            case 2: {
                std::size_t count = input.byte() % 40;
                const uint8_t* bytes = input.take(count);
                const std::vector<uint8_t> value =
                    cotask->readValue(std::string(reinterpret_cast<const char*>(bytes), count));
                if (value.size() > kMaxValueSize)
                    std::abort();
                break;
            }
            case 3: {
                const std::vector<uint8_t> value(input.byte() * 3u, 0x5a);
                cotask->writeValue("k", value.data(), value.size());
                break;
            }
            default:
                cotask->removeProperty("k");
                break;
            }
        } catch (const std::exception&) {
            // A refused request or packet; the next one is tried all the same.
        }
    }
    return 0;
}
