/*
 * Defines abstract interfaces, the forwarders that connect them to implementations, and objects
 * that tests call through them. A caller uses a virtual method with an int32_t result; the
 * Forwarder of that interface passes the arguments to the object's method of the same name inside
 * call(), and that method returns nothing and signals failure by throwing. InterfaceEntry members
 * tie an object to the interfaces it answers. A new interface method therefore needs a slot, a
 * forwarding override and a method in each object that exposes it.
 */
#pragma once

// Small interfaces and objects that exercise the contract runtime in tests and fixtures.
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace ContractTest {

using namespace Ondrix::InterfaceContract;

struct ICalc : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("0b6a1c1e-35e4-4c1c-9a52-6c1f1d7f0a01");

    // Slots count on from the three of IInterface. The declaration order is the binary layout, so
    // a method put in between would move the ones after it.
    virtual int32_t add(int32_t a, int32_t b, int32_t* out) = 0;      // slot 3
    virtual int32_t echo(ArrayIn<char> text, ArrayOut<char> out) = 0; // slot 4
    virtual int32_t negate(Bool value, Bool* out) = 0;                // slot 5
};

// Derives from ICalc, to show that a base id is answered by a derived patch.
struct IScientific : ICalc {
    using Base = ICalc;
    static constexpr InterfaceId iid = InterfaceId::parse("0b6a1c1e-35e4-4c1c-9a52-6c1f1d7f0a02");

    virtual int32_t square(int32_t a, int32_t* out) = 0; // slot 6
};

struct INamed : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("0b6a1c1e-35e4-4c1c-9a52-6c1f1d7f0a03");

    virtual int32_t name(ArrayOut<char> out) = 0; // slot 3
};

// What a thrown value should become; used by the mapping tests.
enum class Throw {
    // IThrower::run receives these as an int32_t, so the position is the number sent: Nothing is
    // 0, ContractException is 1 and Integer is 6.
    Nothing,
    ContractException,
    ZeroCodeException,
    InvalidArgument,
    BadAlloc,
    Runtime,
    Integer
};

struct IThrower : IInterface {
    using Base = IInterface;
    static constexpr InterfaceId iid = InterfaceId::parse("0b6a1c1e-35e4-4c1c-9a52-6c1f1d7f0a04");

    virtual int32_t run(int32_t what, ArrayIn<char> text) = 0; // slot 3
};

} // namespace ContractTest

namespace Ondrix::InterfaceContract::Details {

// Core stays a template parameter, so the same forwarding serves whichever object an entry binds;
// the IInterface methods come from the base forwarder.
template <class Core> struct Forwarder<ContractTest::ICalc, Core> : Forwarder<IInterface, Core> {
    int32_t add(int32_t a, int32_t b, int32_t* out) override {
        return this->call([&](auto& impl) { impl.add(a, b, out); });
    }
    int32_t echo(ArrayIn<char> text, ArrayOut<char> out) override {
        return this->call([&](auto& impl) { impl.echo(text, out); });
    }
    int32_t negate(Bool value, Bool* out) override {
        return this->call([&](auto& impl) { impl.negate(value, out); });
    }
};

template <class Core>
struct Forwarder<ContractTest::IScientific, Core> : Forwarder<ContractTest::ICalc, Core> {
    // Only the added method is forwarded here, as add, echo and negate are inherited from the
    // ICalc forwarder.
    int32_t square(int32_t a, int32_t* out) override {
        return this->call([&](auto& impl) { impl.square(a, out); });
    }
};

template <class Core> struct Forwarder<ContractTest::INamed, Core> : Forwarder<IInterface, Core> {
    int32_t name(ArrayOut<char> out) override {
        return this->call([&](auto& impl) { impl.name(out); });
    }
};

template <class Core> struct Forwarder<ContractTest::IThrower, Core> : Forwarder<IInterface, Core> {
    int32_t run(int32_t what, ArrayIn<char> text) override {
        return this->call([&](auto& impl) { impl.run(what, text); });
    }
};

} // namespace Ondrix::InterfaceContract::Details

namespace ContractTest {

// A value that matches no enumerator, which the cast in Calculator::run allows, falls out of the
// switch and returns without throwing.
inline void throwAs(Throw what, const std::string& text) {
    switch (what) {
    case Throw::Nothing:
        return;
    case Throw::ContractException:
        throw Exception(E_NOTIMPL_RESULT, text);
    case Throw::ZeroCodeException:
        // A failure that carries 0, the value RecordingUnloader takes for no failure, so the
        // mapping has to deal with a throw whose code does not say failure.
        throw Exception(0, text);
    case Throw::InvalidArgument:
        throw std::invalid_argument(text);
    case Throw::BadAlloc:
        throw std::bad_alloc();
    case Throw::Runtime:
        throw std::runtime_error(text);
    case Throw::Integer:
        // An int does not derive from std::exception, so a handler for that type does not catch
        // it.
        throw 42;
    }
}

// Exposes ICalc and then INamed (linked in that order), and IThrower before both.
class Calculator : public InterfacedObject {
public:
    // One count for all Calculators in the process, so a test has to reset it or compare it with
    // the value read before.
    static inline std::atomic<int> destroyed{0};
    ~Calculator() override { ++destroyed; }

    void add(int32_t a, int32_t b, int32_t* out) { *out = a + b; }
    void echo(ArrayIn<char> text, ArrayOut<char> out) { writeOut(out, toString(text)); }
    void negate(Bool value, Bool* out) { *out = Bool(!static_cast<bool>(value)); }
    void name(ArrayOut<char> out) { writeOut(out, std::string("calculator")); }
    void run(int32_t what, ArrayIn<char> text) { throwAs(static_cast<Throw>(what), toString(text)); }

    // Members are initialised in declaration order, so moving these lines changes the order in
    // which the interfaces are linked.
    Details::InterfaceEntry<IThrower, Calculator> throwerEntry{this};
    Details::InterfaceEntry<ICalc, Calculator> calcEntry{this};
    Details::InterfaceEntry<INamed, Calculator> namedEntry{this};
};

// Binds nothing of its own.
class Plain : public InterfacedObject {};

class Scientific : public InterfacedObject {
public:
    void add(int32_t a, int32_t b, int32_t* out) { *out = a + b; }
    void echo(ArrayIn<char> text, ArrayOut<char> out) { writeOut(out, toString(text)); }
    void negate(Bool value, Bool* out) { *out = Bool(!static_cast<bool>(value)); }
    // The product fits an int32_t for a up to 46340 either way, whose square is 2147395600.
    void square(int32_t a, int32_t* out) { *out = a * a; }

    Details::InterfaceEntry<IScientific, Scientific> entry{this};
};

// Side 0 answers ICalc, side 1 answers INamed; records partialDestroy calls.
class TwoSided : public LifeTimeController<0>, public LifeTimeController<1> {
public:
    // Both pointers are borrowed and are written to in the destructor, so the log and the counter
    // must outlive the last reference to the object.
    explicit TwoSided(std::string* log, std::atomic<int>* freed) : m_log(log), m_freed(freed) {}
    ~TwoSided() override {
        *m_log += "freed;";
        ++*m_freed;
    }
    void partialDestroy(int32_t side) override { *m_log += "side" + std::to_string(side) + ";"; }

    void add(int32_t a, int32_t b, int32_t* out) { *out = a + b; }
    void echo(ArrayIn<char> text, ArrayOut<char> out) { writeOut(out, toString(text)); }
    void negate(Bool value, Bool* out) { *out = Bool(!static_cast<bool>(value)); }
    void name(ArrayOut<char> out) { writeOut(out, std::string("side one")); }

    // The last template argument names the side whose LifeTimeController the entry belongs to; it
    // is left out in the classes with one side.
    Details::InterfaceEntry<ICalc, TwoSided, 0> calcEntry{this};
    Details::InterfaceEntry<INamed, TwoSided, 1> namedEntry{this};

private:
    std::string* m_log;
    std::atomic<int>* m_freed;
};

// A host's unloader that records when it is told and when it goes away.
class RecordingUnloader : public InterfacedObject {
public:
    RecordingUnloader(std::string name, std::string* log, int32_t result = 0)
        : m_name(std::move(name)), m_log(log), m_result(result) {}
    ~RecordingUnloader() override { *m_log += "release " + m_name + ";"; }

    // The call is logged before the throw, so a failing unload leaves its mark too. With the name
    // "a" the log reads "unload a;" and, after destruction, "release a;".
    void unload() {
        *m_log += "unload " + m_name + ";";
        if (m_result != 0)
            throw Exception(m_result, "unload of " + m_name + " failed");
    }

    Details::InterfaceEntry<ILibraryUnloader, RecordingUnloader> entry{this};

private:
    std::string m_name;
    std::string* m_log;
    int32_t m_result;
};

// Counted pointer to one of an object's interfaces, for tests that start from a fresh object.
template <class I, class Obj> InterfacePtr<I> own(Obj* object) {
    // TwoSided has two LifeTimeController bases, so the cast has to name one of them; side 0 is
    // asked for the interface.
    return static_cast<LifeTimeController<0>*>(object)->template asInterface<I>();
}

} // namespace ContractTest
