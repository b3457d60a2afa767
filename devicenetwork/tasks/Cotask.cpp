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
        // Set first: a caller that onTaskEnded wakes from a reply wait finds the task finished.
        m_finished.store(true);
        onTaskEnded();
    }
}

} // namespace Ondrix::DeviceNetwork::Client
