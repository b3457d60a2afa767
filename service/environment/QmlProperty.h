#pragma once

#include "shell/QmlBoundary.h"

namespace OndrixService {

enum class Notify { Always, OnChange };

// A property write from QML: stores the value and emits `changed` (none when null), always or
// only when the value differs. It runs inside the QML boundary like every other call from QML.
template <class Object, class Member, class Value>
void writeQmlProperty(const char* method, Object* object, Member& member, const Value& value,
                      void (Object::*changed)() = nullptr, Notify notify = Notify::Always) {
    guardQmlCall(method, 0, [&] {
        if (notify == Notify::OnChange && member == value) {
            return 0;
        }
        member = value;
        if (changed != nullptr) {
            emit(object->*changed)();
        }
        return 0;
    });
}

} // namespace OndrixService
