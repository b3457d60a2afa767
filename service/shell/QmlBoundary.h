#pragma once

#include <QDebug>
#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

namespace OndrixService {

// How a method that QML calls reports an exception it keeps from QML. Each method keeps the
// log text it has always written, so the texts users and tests know stay as they are.
struct QmlCallLog {
    // Written before the exception's own text, e.g. "exception in PlacementEditor::copy: ".
    // Every exception kept from QML is written: none is dropped without a line.
    const char* prefix = "";
    // Stands for the text of an exception that is no std::exception.
    const char* unknownText = "unknown error";
    // Stands for an empty exception text. Null: the empty text is written as it is.
    const char* emptyText = nullptr;
};

namespace Details {
void logQmlCallFailure(const QmlCallLog& log, const char* text);
// "exception in <method>: <text>", the program's usual form.
void logQmlCallFailure(const char* method, const char* text);
} // namespace Details

// Runs the body of a method that QML calls. An exception must not reach QML (Qt aborts the
// process), so it is logged and the method gives fallback instead; a body that returns nothing
// takes no fallback. Log is either the method's name ("RigidFieldEdit::addBar"), logged as
// "exception in RigidFieldEdit::addBar: <text>", or a QmlCallLog for a method whose log text
// reads otherwise.
template <typename Log, typename Result, typename Body>
Result guardQmlCall(const Log& log, Result fallback, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& e) {
        Details::logQmlCallFailure(log, e.what());
    } catch (...) {
        Details::logQmlCallFailure(log, nullptr);
    }
    return fallback;
}

template <typename Log, typename Body> void guardQmlCall(const Log& log, Body&& body) {
    static_assert(std::is_void_v<decltype(body())>, "a body with a result needs a fallback");
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        Details::logQmlCallFailure(log, e.what());
    } catch (...) {
        Details::logQmlCallFailure(log, nullptr);
    }
}

} // namespace OndrixService
