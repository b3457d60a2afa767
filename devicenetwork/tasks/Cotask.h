#pragma once

#include <Ondrix/InterfaceContract/Marshalling.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <atomic>

namespace Ondrix::DeviceNetwork::Client {

// The base of task cotasks: side 0 is what callers hold (ICotask and the derived interfaces),
// side 1 the device-facing interfaces of the derived class. The task behind the cotask has ended
// once side 1 is released.
class Cotask : public InterfaceContract::LifeTimeController<0>,
               public InterfaceContract::LifeTimeController<1> {
public:
    // ICotask.
    void isTaskFinished(InterfaceContract::Bool* finished);
    bool isFinished() const { return m_finished.load(); }

    void partialDestroy(int32_t side) override;

protected:
    // Side 0's last reference went.
    virtual void onClientReleased() = 0;
    // Side 1's last reference went; `finished` is already set.
    virtual void onTaskEnded() = 0;

private:
    std::atomic<bool> m_finished{false};
};

} // namespace Ondrix::DeviceNetwork::Client
