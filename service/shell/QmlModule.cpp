/*
 * Keeps one process-wide list of recorded QML types, which callers can read but extend only
 * through recordQmlType.
 */
#include "shell/QmlModule.h"

namespace OndrixService {

namespace {

std::vector<RegisteredQmlType>& registeredTypes() {
    static std::vector<RegisteredQmlType> types;
    return types;
}

} // namespace

const std::vector<RegisteredQmlType>& registeredQmlTypes() {
    return registeredTypes();
}

void recordQmlType(const RegisteredQmlType& type) {
    registeredTypes().push_back(type);
}

} // namespace OndrixService
