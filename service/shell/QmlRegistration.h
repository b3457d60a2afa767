#pragma once

namespace OndrixService {

// Makes every native type, singleton file and meta-type known to QML, in start-up's order.
// Called once before the main QML file loads; the QML test runner calls it too.
void registerQmlTypes();

} // namespace OndrixService
