#pragma once

namespace OndrixService {

// Makes every native type, singleton file and meta-type known to QML, in start-up's order: the
// meta-type aliases, then each feature's registration into module "OndrixService", then the
// singleton files. Runs once per process (later calls do nothing); called before the main QML
// file loads, and by the QML test runner.
void registerQmlTypes();

// "int32_t", "uint32_t", "uint8_t", "size_t" as meta-types.
void registerMetaTypeAliases();

} // namespace OndrixService
