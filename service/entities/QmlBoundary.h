#pragma once

#include <QDebug>

#include <exception>
#include <utility>

namespace OndrixService {

// Runs the body of a method that QML invokes; an exception must not reach QML (Qt aborts), so
// it is logged with the method's name and the method returns the neutral value instead.
template <typename Result, typename Body>
Result guardQmlCall(const char* method, Result fallback, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        qDebug().nospace() << "exception in " << method << ": " << e.what();
    } catch (...) {
        qDebug().nospace() << "exception in " << method << ": unknown error";
    }
    return fallback;
}

} // namespace OndrixService
