#pragma once

#include <Ondrix/DeviceNetwork/Types.h>

namespace Ondrix::DeviceNetwork {

// Launched by the host to stop the task running on a node.
inline constexpr TaskId StopTaskId = TaskId::parse("f8b9aeff-3086-4f98-b16b-d7cdc6b3befc");
// The property task: a node's key/value store.
inline constexpr TaskId PropertyManagerTaskId = TaskId::parse("eda66e21-f84b-4d91-9e94-730f0a8225d8");

} // namespace Ondrix::DeviceNetwork
