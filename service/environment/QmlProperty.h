#pragma once

#include "shell/QmlBoundary.h"

namespace OndrixService {

// A property write from QML: stores the value and emits `changed` (none when null) only when
// the value differs, so a binding that writes back what it read starts nothing. It runs inside
// the QML boundary like every other call from QML.
template <class Object, class Member, class Value>
void writeQmlProperty(const char* method, Object* object, Member& member, const Value& value,
                      void (Object::*changed)() = nullptr) {
    guardQmlCall(method, [&] {
        if (member == value) {
            return;
        }
        member = value;
        if (changed != nullptr) {
            emit(object->*changed)();
        }
    });
}

} // namespace OndrixService
