#pragma once

#include <Ondrix/InterfaceContract/IExceptionData.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Result.h>

#include <string>
#include <utility>

namespace Ondrix::InterfaceContract {

// Owns one reference to a T, or nothing. Not safe to assign from two threads at once.
template <class T> class InterfacePtr {
public:
    InterfacePtr() = default;
    InterfacePtr(std::nullptr_t) {}
    // Adds a reference of its own; use attach() to take over one the caller already holds.
    explicit InterfacePtr(T* ptr) : m_ptr(ptr) {
        if (m_ptr)
            m_ptr->addRef();
    }
    InterfacePtr(const InterfacePtr& other) : InterfacePtr(other.m_ptr) {}
    InterfacePtr(InterfacePtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~InterfacePtr() { reset(); }

    InterfacePtr& operator=(const InterfacePtr& other) {
        if (m_ptr != other.m_ptr) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            if (m_ptr)
                m_ptr->addRef();
            if (old)
                old->release();
        }
        return *this;
    }
    InterfacePtr& operator=(InterfacePtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_ptr, std::exchange(other.m_ptr, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }

    static InterfacePtr adopt(T* ptr) {
        InterfacePtr result;
        result.m_ptr = ptr;
        return result;
    }

    void reset() {
        if (T* old = std::exchange(m_ptr, nullptr))
            old->release();
    }
    void attach(T* ptr) {
        reset();
        m_ptr = ptr;
    }
    T* detach() { return std::exchange(m_ptr, nullptr); }
    // For out parameters: empties the pointer and hands out its slot.
    T** put() {
        reset();
        return &m_ptr;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // Asks the held object for U; empty when this is empty or the object does not expose U.
    template <class U> InterfacePtr<U> queryInterface() const {
        if (!m_ptr)
            return {};
        void* found = nullptr;
        if (m_ptr->queryInterface(&U::iid, &found) != S_OK_RESULT || !found)
            return {};
        return InterfacePtr<U>::adopt(static_cast<U*>(found));
    }

private:
    T* m_ptr = nullptr;
};

template <class T, class U> bool operator==(const InterfacePtr<T>& a, const InterfacePtr<U>& b) {
    return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}

// Caller side: turns a failure code into an Exception carrying the callee module's text, fetched
// at once on this thread. The fetch is tried once; a failing getMessage leaves the text empty.
inline void checkResult(IUnsafe* obj, int32_t code) {
    if (code == S_OK_RESULT)
        return;
    std::string message;
    void* found = nullptr;
    if (obj && obj->queryInterface(&IExceptionData::iid, &found) == S_OK_RESULT && found) {
        if (static_cast<IExceptionData*>(found)->getMessage(stringOut(message)) != S_OK_RESULT)
            message.clear();
    }
    throw Exception(code, std::move(message));
}

template <class T> void checkResult(const InterfacePtr<T>& obj, int32_t code) {
    checkResult(obj.get(), code);
}

} // namespace Ondrix::InterfaceContract
