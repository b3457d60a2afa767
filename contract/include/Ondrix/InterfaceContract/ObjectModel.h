#pragma once

#include <Ondrix/InterfaceContract/IExceptionData.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/InterfaceContract/ModuleState.h>

#include <atomic>
#include <type_traits>
#include <utility>

namespace Ondrix::InterfaceContract {

template <int N> class LifeTimeController;

// The one virtual base of every contract object: the total count and the module's live count.
// "LifetimeControllerBase" and "LifeTimeController" are spelled apart on purpose: both names are
// the interface contract's own, and the libraries' callers know them so.
class LifetimeControllerBase {
public:
    LifetimeControllerBase() { Details::objectCreated(); }
    LifetimeControllerBase(const LifetimeControllerBase&) = delete;
    LifetimeControllerBase& operator=(const LifetimeControllerBase&) = delete;
    virtual ~LifetimeControllerBase() { Details::objectDestroyed(); }

    virtual void destroy() { delete this; }

    int32_t totalReferences() const { return m_total.load(); }

private:
    template <int N> friend class LifeTimeController;
    std::atomic<int32_t> m_total{0};
};

namespace Details {

// True when the id is I's or that of an interface in I's base chain.
template <class I> bool answersId(const InterfaceId& id) {
    if (id == I::iid)
        return true;
    if constexpr (std::is_same_v<typename I::Base, void>)
        return false;
    else
        return answersId<typename I::Base>(id);
}

// A node of a side's circular list of remaps.
class IRemapContainer {
public:
    virtual ~IRemapContainer() {}
    virtual void tryQuery(const InterfaceId* iid, void** out, bool* counted) = 0;

    IRemapContainer* next = nullptr;
};

// The sentinel: answers nothing. Linking at the front keeps the walk newest first.
class RemapContainerHead final : public IRemapContainer {
public:
    RemapContainerHead() { next = this; }
    void tryQuery(const InterfaceId*, void** out, bool*) override { *out = nullptr; }

    void linkFront(IRemapContainer* node) {
        node->next = next;
        next = node;
    }
};

// Binds interface I to the implementation Impl under the side Controller. It implements
// slots 0-2 on the side; the interface's own slots come from Forwarder.
template <class I, class Impl, class Controller> class InterfaceRemap : public I {
public:
    using Interface = I;
    using Implementation = Impl;

    void bind(Impl* impl) {
        m_impl = impl;
        m_side = impl;
    }

    int32_t queryInterface(const InterfaceId* iid, void** out) override {
        return m_side->sideQueryInterface(iid, out);
    }
    uint32_t addRef() override { return m_side->sideAddRef(); }
    uint32_t release() override { return m_side->sideRelease(); }

protected:
    template <class F> int32_t call(F&& body) noexcept {
        return invoke([&] { body(*m_impl); });
    }

private:
    Impl* m_impl = nullptr;
    Controller* m_side = nullptr;
};

// IExceptionData has no counting slots; its text slots belong to the runtime.
template <class Impl, class Controller>
class InterfaceRemap<IExceptionData, Impl, Controller> : public IExceptionData {
public:
    using Interface = IExceptionData;

    void bind(Impl* impl) { m_side = impl; }

    int32_t queryInterface(const InterfaceId* iid, void** out) override {
        return m_side->sideQueryInterface(iid, out);
    }
    int32_t getMessage(ArrayOut<char> out) override {
        try {
            writeOut(out, lastErrorMessage());
            return S_OK_RESULT;
        } catch (...) {
            return E_FAIL_RESULT;
        }
    }
    int32_t setMessage(ArrayIn<char> text) override {
        try {
            lastErrorMessage() = toString(text);
            return S_OK_RESULT;
        } catch (...) {
            return E_FAIL_RESULT;
        }
    }

private:
    Controller* m_side = nullptr;
};

// The interface pointer handed out: the remap completed with the interface's forwarders.
template <class Remap> class RemapPatch final : public Forwarder<typename Remap::Interface, Remap> {};

// A list node that owns one patch and answers for its interface and that interface's bases.
template <class Patch> class RemapContainer;

template <class I, class Impl, class Controller>
class RemapContainer<RemapPatch<InterfaceRemap<I, Impl, Controller>>> final : public IRemapContainer {
public:
    explicit RemapContainer(Impl* impl) {
        m_patch.bind(impl);
        static_cast<Controller*>(impl)->linkRemap(this);
    }
    RemapContainer(const RemapContainer&) = delete;
    RemapContainer& operator=(const RemapContainer&) = delete;

    void tryQuery(const InterfaceId* iid, void** out, bool* counted) override {
        if (answersId<I>(*iid)) {
            *out = static_cast<I*>(&m_patch);
            *counted = !std::is_same_v<I, IExceptionData>;
        } else {
            *out = nullptr;
        }
    }

private:
    RemapPatch<InterfaceRemap<I, Impl, Controller>> m_patch;
};

// The member a class declares for each interface it exposes on side N, in link order:
//   Details::InterfaceEntry<IFoo, Foo> m_foo{this};
template <class I, class Impl, int N = 0>
using InterfaceEntry = RemapContainer<RemapPatch<InterfaceRemap<I, Impl, LifeTimeController<N>>>>;

} // namespace Details

// One counted side of an object; a two-sided object derives from LifeTimeController<0> and <1>.
template <int N> class LifeTimeController : public virtual LifetimeControllerBase {
    static_assert(N == 0 || N == 1, "an object has at most two sides");

public:
    LifeTimeController() = default;

    // Called with N when this side's last reference goes; the object is still whole then.
    virtual void partialDestroy(int32_t side) { (void)side; }

    int32_t sideQueryInterface(const InterfaceId* iid, void** out) {
        if (!out)
            return E_POINTER_RESULT;
        *out = nullptr;
        if (!iid)
            return E_POINTER_RESULT;
        for (Details::IRemapContainer* node = m_head.next; node != &m_head; node = node->next) {
            bool counted = false;
            node->tryQuery(iid, out, &counted);
            if (*out) {
                if (counted)
                    sideAddRef();
                return S_OK_RESULT;
            }
        }
        return E_NOINTERFACE_RESULT;
    }

    uint32_t sideAddRef() {
        const int32_t now = m_count.fetch_add(1) + 1;
        m_base->m_total.fetch_add(1);
        return static_cast<uint32_t>(now);
    }

    uint32_t sideRelease() {
        const int32_t before = m_count.fetch_sub(1);
        if (before == 1)
            partialDestroy(N);
        LifetimeControllerBase* base = m_base;
        if (base->m_total.fetch_sub(1) == 1)
            base->destroy();
        return static_cast<uint32_t>(before - 1);
    }

    int32_t sideReferences() const { return m_count.load(); }

    // The same walk as queryInterface, for code inside the object's own library.
    template <class T> InterfacePtr<T> asInterface() {
        static_assert(std::is_base_of_v<IInterface, T>, "only counted interfaces can be owned");
        void* found = nullptr;
        if (sideQueryInterface(&T::iid, &found) != S_OK_RESULT || !found)
            return {};
        return InterfacePtr<T>::adopt(static_cast<T*>(found));
    }

    void linkRemap(Details::IRemapContainer* node) { m_head.linkFront(node); }

private:
    // The shared base, found once: the counting paths then need no virtual-base lookup.
    LifetimeControllerBase* const m_base = this;
    Details::RemapContainerHead m_head;
    std::atomic<int32_t> m_count{0};
    // Linked first, so a side that binds nothing of its own answers IUnsafe uncounted.
    Details::InterfaceEntry<IInterface, LifeTimeController<N>, N> m_interfaceRemap{this};
    Details::InterfaceEntry<IExceptionData, LifeTimeController<N>, N> m_exceptionDataRemap{this};
};

// The base of every single-sided contract object.
class InterfacedObject : public LifeTimeController<0> {};

// Holds one of the library's own implementation objects directly while keeping it alive through
// the contract.
template <class Impl> class InterfacedObjectRef {
public:
    InterfacedObjectRef() = default;
    explicit InterfacedObjectRef(Impl* object) { reset(object); }

    void reset(Impl* object = nullptr) {
        if (object) {
            m_ref = static_cast<LifeTimeController<0>*>(object)->template asInterface<IInterface>();
            m_object = object;
        } else {
            m_object = nullptr;
            m_ref.reset();
        }
    }

    Impl* get() const { return m_object; }
    Impl* operator->() const { return m_object; }
    Impl& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    Impl* m_object = nullptr;
    InterfacePtr<IInterface> m_ref;
};

template <class Impl, class... Args> InterfacedObjectRef<Impl> makeInterfaced(Args&&... args) {
    return InterfacedObjectRef<Impl>(new Impl(std::forward<Args>(args)...));
}

} // namespace Ondrix::InterfaceContract
