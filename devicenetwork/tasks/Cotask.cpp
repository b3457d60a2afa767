#include "tasks/Cotask.h"

#include <Ondrix/InterfaceContract/Result.h>

namespace Ondrix::DeviceNetwork::Client {

void Cotask::isTaskFinished(InterfaceContract::Bool* finished) {
    if (!finished)
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
    *finished = isFinished();
}

void Cotask::partialDestroy(int32_t side) {
    if (side == 0) {
        onClientReleased();
    } else {
        onTaskEnded();
        m_finished.store(true);
    }
}

} // namespace Ondrix::DeviceNetwork::Client
