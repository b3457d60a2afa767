#include "shell/QmlRegistration.h"

namespace OndrixService {

void registerQmlTypes() {}

} // namespace OndrixService
