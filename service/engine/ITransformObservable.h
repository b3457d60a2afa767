#pragma once

#include <cstdint>

namespace OndrixQt3DEngine {

class TransformObserver;

// The observer side of a transform: registration and change notification.
class ITransformObservable {
public:
    virtual ~ITransformObservable() = default;
    virtual void addObserver(TransformObserver* observer) = 0;
    virtual void removeObserver(TransformObserver* observer) = 0;
    // Calls every registered observer with the TransformChange bits, first registered first.
    virtual void notifyObservers(uint32_t flags) = 0;
};

} // namespace OndrixQt3DEngine
