#pragma once

#include "environment/core/Float4x2dArray.h"

#include <QObject>

namespace OndrixService {

// Carries a per-cell map through one direct signal emission: the producer builds the wrapper on
// its stack around its own map, emits, and destroys both. Receivers copy what they need during
// the call and never keep the pointer. QML may create one too; it then carries no map.
class Float4x2dArrayQtWrap : public QObject {
    Q_OBJECT

public:
    explicit Float4x2dArrayQtWrap(QObject* parent = nullptr) : QObject(parent) {}
    explicit Float4x2dArrayQtWrap(Float4x2dArray* array, QObject* parent = nullptr)
        : QObject(parent), m_array(array) {}

    Float4x2dArray* array() const { return m_array; }

private:
    Float4x2dArray* m_array = nullptr;
};

} // namespace OndrixService
