// Every interface header that the program shares with a library lays out its operations in the
// declared slot order: each slot is called here through the raw table, as another module would,
// and must reach the implementation's operation of that name.

#include <Ondrix/Bootloader/HostInterop/IDeviceImageUnpacker.h>
#include <Ondrix/DeviceNetwork/ICotask.h>
#include <Ondrix/DeviceNetwork/IDataReceiver.h>
#include <Ondrix/DeviceNetwork/IInternalPropertyCotask.h>
#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/IPropertyCotask.h>
#include <Ondrix/DeviceNetwork/ISniffer.h>
#include <Ondrix/DeviceNetwork/ISnifferable.h>
#include <Ondrix/DeviceNetwork/ISynchronousConnection.h>
#include <Ondrix/DeviceUpdate/IDeviceInfo.h>
#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/ILogSink.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/StorageClient/ILibrary.h>
#include <Ondrix/StorageClient/IStorage.h>
#include <Ondrix/UpdateClient/ILibrary.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Ondrix;
using namespace Ondrix::InterfaceContract;

namespace {

using NodeHandle = DeviceNetwork::NodeHandle;
using DeviceNetwork::TaskId;

// Implements every operation of every interface by noting its name.
class Recorder : public InterfacedObject {
public:
    // The name noted by the latest call. checkSlots empties it before each call and compares it
    // afterwards.
    std::string last;

// Defines an operation that ignores its arguments and notes its own name, taken from the macro
// argument, so name and method cannot drift apart. Overloads such as the three called write note
// the same text; their parameter types decide which one an interface's table reaches. The methods
// return void, and the int32_t that a caller sees comes from the table's wrapper.
#define RECORD(name, ...)                                                                                    \
    void name(__VA_ARGS__) {                                                                                 \
        last = #name;                                                                                        \
    }
    // ICotask, IPropertyCotask
    RECORD(isTaskFinished, Bool*)
    RECORD(getPropertyKey, uint32_t, ArrayOut<char>)
    RECORD(getStringProperty, ArrayIn<char>, ArrayOut<char>)
    RECORD(setStringProperty, ArrayIn<char>, ArrayIn<char>)
    RECORD(getBinaryProperty, ArrayIn<char>, ArrayOut<uint8_t>)
    RECORD(setBinaryProperty, ArrayIn<char>, ArrayIn<uint8_t>)
    RECORD(deleteProperty, ArrayIn<char>)
    void sendInternalCommand() {
        // Written out by hand because it has no parameters: before C++20 a call of the macro must
        // supply something for its variadic part.
        last = "sendInternalCommand";
    }
    // INetwork
    RECORD(getUpdateId, uint32_t*)
    RECORD(getDeviceIds, ArrayOut<DeviceNetwork::UsbDeviceId>)
    RECORD(getNodes, ArrayOut<uint32_t>)
    RECORD(nodeGetStatus, NodeHandle, DeviceNetwork::NodeStatus*)
    RECORD(nodeIsTaskSupported, NodeHandle, const TaskId*, Bool*)
    RECORD(nodeGetParent, NodeHandle, NodeHandle*)
    RECORD(nodeGetPhysicalPath, NodeHandle, ArrayOut<char>)
    RECORD(nodeStartTask, NodeHandle, const TaskId*, DeviceNetwork::Interop::IDataReceiver*,
           DeviceNetwork::Interop::IDataReceiver**)
    RECORD(nodeStartSynchronousTask, NodeHandle, const TaskId*, DeviceNetwork::ISynchronousConnection**)
    RECORD(nodeGetStringProperty, NodeHandle, ArrayIn<char>, ArrayOut<char>)
    RECORD(nodeGetBinaryProperty, NodeHandle, ArrayIn<char>, ArrayOut<uint8_t>)
    RECORD(nodeStartPropertyTask, NodeHandle, DeviceNetwork::IPropertyCotask**)
    // IDataReceiver, ISynchronousConnection, ISniffer, ISnifferable
    RECORD(receivePacket, DeviceNetwork::Interop::Packet)
    RECORD(read, ArrayOut<DeviceNetwork::Interop::Packet>)
    RECORD(tryRead, Bool*, ArrayOut<DeviceNetwork::Interop::Packet>)
    RECORD(write, DeviceNetwork::Interop::Packet, Bool*)
    RECORD(onDeviceAdded, ArrayIn<char>, uint32_t)
    RECORD(onDeviceRemoved, uint32_t)
    RECORD(onRxBytes, uint32_t, const uint8_t*, uint32_t)
    RECORD(onTxBytes, uint32_t, const uint8_t*, uint32_t)
    RECORD(setSniffer, DeviceNetwork::Sniffer::ISniffer*)
    // DeviceNetwork::ILibrary
    RECORD(createNetwork, ArrayIn<DeviceNetwork::UsbDeviceId>, DeviceNetwork::INetwork**)
    RECORD(getVersion, ArrayOut<char>)
    RECORD(setLogLevel, int32_t)
    // DeviceUpdate::ILibrary, IDeviceInfo, IDeviceUpdateSession
    RECORD(beginDeviceUpdate, DeviceNetwork::INetwork*, ArrayIn<char>, ArrayIn<uint8_t>,
           DeviceUpdate::IDeviceUpdateSession**)
    RECORD(setEncryptionKey, DeviceNetwork::INetwork*, ArrayIn<char>, ArrayIn<uint8_t>, Bool*)
    RECORD(getDeviceInfo, DeviceNetwork::INetwork*, NodeHandle, DeviceUpdate::IDeviceInfo**)
    RECORD(getLastError, ArrayOut<char>)
    RECORD(switchToBootloader, DeviceNetwork::INetwork*, NodeHandle, NodeHandle*)
    RECORD(getHardwareName, ArrayOut<char>)
    RECORD(getHardwareVersion, ArrayOut<char>)
    RECORD(getFirmwareName, ArrayOut<char>)
    RECORD(getFirmwareVersion, ArrayOut<char>)
    RECORD(getImageVersion, ArrayOut<char>)
    RECORD(getSerialNumber, ArrayOut<char>)
    RECORD(getStatus, DeviceUpdate::DeviceUpdateStatus*)
    // Bootloader::HostInterop::IDeviceImageUnpacker
    RECORD(getFirmwareImage, ArrayOut<uint8_t>)
    RECORD(getFileName, uint32_t, ArrayOut<char>)
    RECORD(getFileData, uint32_t, ArrayOut<uint8_t>)
    RECORD(getFileCount, uint32_t*)
    // StorageClient::ILibrary, IStorage
    RECORD(createRemoteStorage, ArrayIn<char>, int32_t, StorageClient::IStorage**)
    RECORD(createLocalStorage, StorageClient::IStorage**)
    RECORD(read, ArrayIn<char>, ArrayIn<char>, ArrayOut<char>)
    RECORD(write, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>)
    RECORD(remove, ArrayIn<char>, ArrayIn<char>)
    RECORD(next, ArrayIn<char>, ArrayIn<char>, ArrayOut<char>)
    RECORD(exists, Bool*)
    // UpdateClient::ILibrary, IUpdateServer, IDeviceImageBuildSession, IConstStringArray
    RECORD(getUpdateServer, ArrayIn<char>, UpdateClient::IUpdateServer**)
    RECORD(getDeviceImageVersionList, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>,
           UpdateClient::IConstStringArray**)
    RECORD(beginDeviceImageBuild, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>, ArrayIn<char>,
           UpdateClient::IDeviceImageBuildSession**)
    RECORD(getStatus, ArrayOut<char>, UpdateClient::DeviceImageBuildStatus*)
    RECORD(getDeviceImage, ArrayOut<uint8_t>)
    RECORD(size, uint32_t*)
    RECORD(get, uint32_t, ArrayOut<char>)
    // ILogSink
    RECORD(write, int32_t, ArrayIn<char>, ArrayIn<char>)
#undef RECORD

private:
    // Each entry gives one interface its own table and ties it to this object, so the single
    // Recorder answers for unrelated interfaces. The test also asks for IPropertyCotask, which has
    // no entry of its own: this entry for the derived interface has to answer for it. A new
    // interface needs an entry here as well as its RECORD lines, or asInterface finds nothing for
    // it.
    Details::InterfaceEntry<DeviceNetwork::IInternalPropertyCotask, Recorder> m_internalPropertyCotask{this};
    Details::InterfaceEntry<DeviceNetwork::INetwork, Recorder> m_network{this};
    Details::InterfaceEntry<DeviceNetwork::ILibrary, Recorder> m_deviceNetwork{this};
    Details::InterfaceEntry<DeviceNetwork::ISynchronousConnection, Recorder> m_synchronousConnection{this};
    Details::InterfaceEntry<Bootloader::HostInterop::IDeviceImageUnpacker, Recorder> m_imageUnpacker{this};
    Details::InterfaceEntry<DeviceNetwork::Interop::IDataReceiver, Recorder> m_dataReceiver{this};
    Details::InterfaceEntry<DeviceNetwork::Sniffer::ISniffer, Recorder> m_sniffer{this};
    Details::InterfaceEntry<DeviceNetwork::Sniffer::ISnifferable, Recorder> m_snifferable{this};
    Details::InterfaceEntry<DeviceUpdate::ILibrary, Recorder> m_deviceUpdate{this};
    Details::InterfaceEntry<DeviceUpdate::IDeviceInfo, Recorder> m_deviceInfo{this};
    Details::InterfaceEntry<DeviceUpdate::IDeviceUpdateSession, Recorder> m_session{this};
    Details::InterfaceEntry<StorageClient::ILibrary, Recorder> m_storageClient{this};
    Details::InterfaceEntry<StorageClient::IStorage, Recorder> m_storage{this};
    Details::InterfaceEntry<UpdateClient::ILibrary, Recorder> m_updateClient{this};
    Details::InterfaceEntry<UpdateClient::IUpdateServer, Recorder> m_updateServer{this};
    Details::InterfaceEntry<UpdateClient::IDeviceImageBuildSession, Recorder> m_buildSession{this};
    Details::InterfaceEntry<UpdateClient::IConstStringArray, Recorder> m_stringArray{this};
    Details::InterfaceEntry<ILogSink, Recorder> m_logSink{this};
};

// Calls slot `slot` of the table behind `object` the way another module's compiler would.
template <class... A> int32_t callSlot(void* object, int slot, A... args) {
    using Slot = int32_t (*)(void*, A...);
    // An interface pointer points at an object whose first word is the address of its function
    // table. Reading that word gives the table without using the C++ declaration, whose order is
    // the very thing under test.
    void** table = *static_cast<void***>(object);
    // The object goes first, as the hidden this of a method call. The function type is built from
    // the argument types as deduced, with no conversion to the declared parameters, so callers
    // must pass the exact width and kind: uint32_t{1} rather than 1, or a struct by value where
    // the operation takes one.
    return reinterpret_cast<Slot>(table[slot])(object, args...);
}

// One expected slot. The number here is used for the failure message alone, while the lambda
// carries the number that is really called, so the two must be kept equal in each row. The
// operation text must match the method's name in Recorder exactly.
struct SlotCase {
    int slot;
    const char* operation;
    std::function<int32_t(void*)> call;
};

template <class I> void checkSlots(const std::vector<SlotCase>& cases) {
    auto recorder = makeInterfaced<Recorder>();
    InterfacePtr<I> object = recorder->asInterface<I>();
    // Ends this helper alone when the interface is not offered; the test goes on with its next
    // interface.
    ASSERT_TRUE(object);
    for (const SlotCase& c : cases) {
        // Emptied so that a slot which notes nothing cannot pass on the name left by the row
        // before.
        recorder->last.clear();
        // A void operation that returns normally must arrive at the caller as success, so this
        // checks the wrapper's return value as well as its place in the table.
        EXPECT_EQ(c.call(object.get()), S_OK_RESULT) << c.operation;
        EXPECT_EQ(recorder->last, c.operation) << "slot " << c.slot;
    }
}

// Empty arguments shared by the rows. Recorder never looks at what it is given, so null pointers
// and zero lengths are enough; what matters is that each has the type the slot expects. They could
// not be handed to an implementation that writes its result.
const ArrayIn<char> noText{nullptr, 0};
const ArrayIn<uint8_t> noBytes{nullptr, 0};
const ArrayOut<char> textSink{nullptr, nullptr};
const ArrayOut<uint8_t> byteSink{nullptr, nullptr};
// Takes the place of any interface pointer or result pointer. It is a typed void* because callSlot
// deduces its parameters: a bare nullptr would be deduced as nullptr_t and a 0 as int.
void* const none = nullptr;

} // namespace

// Compares each header's id with its text written out here. Modules find each other's interfaces
// by these ids, so a changed digit would make a request fail although both sides still compile.
// The ids of the receiver, the sniffer's target and the log sink are checked beside their slots
// further down.
TEST(InterfaceSlots, IdsAreTheSystemsOwn) {
    EXPECT_EQ(DeviceNetwork::INetwork::iid, InterfaceId::parse("4cb2369c-7a66-4e85-9a0c-dbc89fc1c75e"));
    EXPECT_EQ(DeviceNetwork::ICotask::iid, InterfaceId::parse("fd95f649-562a-4819-a816-26b76cd9d8d6"));
    EXPECT_EQ(DeviceNetwork::IPropertyCotask::iid,
              InterfaceId::parse("81ea9312-f66e-4708-acd1-d40a3e6ef9aa"));
    EXPECT_EQ(DeviceNetwork::IInternalPropertyCotask::iid,
              InterfaceId::parse("de4f4e4e-ba3b-4df8-99ca-c74368205259"));
    EXPECT_EQ(DeviceNetwork::ILibrary::iid, InterfaceId::parse("36219fe8-3ad9-4b70-8c47-a032fe0b5c10"));
    EXPECT_EQ(DeviceNetwork::ISynchronousConnection::iid,
              InterfaceId::parse("af7402e8-2a23-442b-8230-d41f55ef5dc0"));
    EXPECT_EQ(Bootloader::HostInterop::IDeviceImageUnpacker::iid,
              InterfaceId::parse("f073ce19-6f28-4acb-b30f-9684deaad667"));
    EXPECT_EQ(DeviceUpdate::ILibrary::iid, InterfaceId::parse("5c7497e1-1d1e-4e9a-92cb-ad5de999e739"));
    EXPECT_EQ(DeviceUpdate::IDeviceInfo::iid, InterfaceId::parse("3439e2fa-f640-42e5-9f01-e0ced73637d1"));
    EXPECT_EQ(DeviceUpdate::IDeviceUpdateSession::iid,
              InterfaceId::parse("38c05c60-d19d-465c-bb6a-83c666235d3f"));
    EXPECT_EQ(StorageClient::ILibrary::iid, InterfaceId::parse("85abab02-be0f-4836-9c1c-3c730bbd0251"));
    EXPECT_EQ(StorageClient::IStorage::iid, InterfaceId::parse("792d9d14-a2d2-42ad-aeec-7f8a6ba62bd0"));
    EXPECT_EQ(UpdateClient::ILibrary::iid, InterfaceId::parse("1b6f7717-2296-42f0-b63e-0c1d9da2e408"));
    EXPECT_EQ(UpdateClient::IUpdateServer::iid, InterfaceId::parse("889b5666-e5aa-497f-9225-027175bb5de9"));
    EXPECT_EQ(UpdateClient::IDeviceImageBuildSession::iid,
              InterfaceId::parse("678428a2-07c4-4737-b246-ecec7531dac9"));
    EXPECT_EQ(UpdateClient::IConstStringArray::iid,
              InterfaceId::parse("597f456d-1fca-45b1-8e92-5e8cfbfd2e98"));
}

// The interfaces' own operations begin at slot 3, since slots 0 to 2 belong to the common base. A
// derived interface goes on counting where its parent stops. An operation inserted in the middle
// of a header would shift all those after it, and their rows would then report another name.
TEST(InterfaceSlots, DeviceNetworkInterfaces) {
    // Targets for the result pointers. They are passed by address to give the argument its proper
    // type; Recorder leaves them as they are.
    uint32_t number = 0;
    NodeHandle handle = 0;
    Bool flag;
    DeviceNetwork::NodeStatus status{};
    // A named object because the task operations take the id by pointer, and const so that the
    // deduced type is const TaskId*.
    const TaskId task = TaskId::parse("eda66e21-f84b-4d91-9e94-730f0a8225d8");
    checkSlots<DeviceNetwork::IPropertyCotask>({
        {3, "isTaskFinished", [&](void* o) { return callSlot(o, 3, &flag); }},
        {4, "getPropertyKey", [&](void* o) { return callSlot(o, 4, uint32_t{1}, textSink); }},
        {5, "getStringProperty", [&](void* o) { return callSlot(o, 5, noText, textSink); }},
        {6, "setStringProperty", [&](void* o) { return callSlot(o, 6, noText, noText); }},
        {7, "getBinaryProperty", [&](void* o) { return callSlot(o, 7, noText, byteSink); }},
        {8, "setBinaryProperty", [&](void* o) { return callSlot(o, 8, noText, noBytes); }},
        {9, "deleteProperty", [&](void* o) { return callSlot(o, 9, noText); }},
    });
    // The parent fills slots 3 to 9, seven operations, so the first one added here is 10. Slot 8
    // is called again to show that an inherited operation keeps its place in the derived table.
    checkSlots<DeviceNetwork::IInternalPropertyCotask>({
        {8, "setBinaryProperty", [&](void* o) { return callSlot(o, 8, noText, noBytes); }},
        {10, "sendInternalCommand", [&](void* o) { return callSlot(o, 10); }},
    });
    // Twelve operations in slots 3 to 14. Several neighbours have nearly the same parameters, such
    // as the string and binary property readers in 12 and 13, so an exchange of two could go
    // through without a crash and show up only in the noted name.
    checkSlots<DeviceNetwork::INetwork>({
        {3, "getUpdateId", [&](void* o) { return callSlot(o, 3, &number); }},
        {4, "getDeviceIds", [&](void* o) { return callSlot(o, 4, ArrayOut<DeviceNetwork::UsbDeviceId>{}); }},
        {5, "getNodes", [&](void* o) { return callSlot(o, 5, ArrayOut<uint32_t>{}); }},
        {6, "nodeGetStatus", [&](void* o) { return callSlot(o, 6, NodeHandle{1}, &status); }},
        {7, "nodeIsTaskSupported", [&](void* o) { return callSlot(o, 7, NodeHandle{1}, &task, &flag); }},
        {8, "nodeGetParent", [&](void* o) { return callSlot(o, 8, NodeHandle{1}, &handle); }},
        {9, "nodeGetPhysicalPath", [&](void* o) { return callSlot(o, 9, NodeHandle{1}, textSink); }},
        {10, "nodeStartTask", [&](void* o) { return callSlot(o, 10, NodeHandle{1}, &task, none, none); }},
        {11, "nodeStartSynchronousTask",
         [&](void* o) { return callSlot(o, 11, NodeHandle{1}, &task, none); }},
        {12, "nodeGetStringProperty",
         [&](void* o) { return callSlot(o, 12, NodeHandle{1}, noText, textSink); }},
        {13, "nodeGetBinaryProperty",
         [&](void* o) { return callSlot(o, 13, NodeHandle{1}, noText, byteSink); }},
        {14, "nodeStartPropertyTask", [&](void* o) { return callSlot(o, 14, NodeHandle{1}, none); }},
    });
    // The byte must outlive the packet, which holds just a pointer to it and a length of 1.
    const uint8_t byte = 7;
    const DeviceNetwork::Interop::Packet packet{2, &byte, 1};
    // Packets travel by value, so the write row also puts a whole struct through the raw call,
    // followed by a pointer. The names read and write occur in IStorage too; this interface's
    // table has to lead to the overloads that take packets.
    checkSlots<DeviceNetwork::ISynchronousConnection>({
        {3, "read", [&](void* o) { return callSlot(o, 3, ArrayOut<DeviceNetwork::Interop::Packet>{}); }},
        {4, "tryRead",
         [&](void* o) { return callSlot(o, 4, &flag, ArrayOut<DeviceNetwork::Interop::Packet>{}); }},
        {5, "write", [&](void* o) { return callSlot(o, 5, packet, &flag); }},
    });
    checkSlots<DeviceNetwork::ILibrary>({
        {3, "createNetwork",
         [&](void* o) {
             // Spelled out because noText is an array of char. The element type is part of the
             // argument's type, even when the array is empty.
             return callSlot(o, 3, ArrayIn<DeviceNetwork::UsbDeviceId>{nullptr, 0}, none);
         }},
        {4, "getVersion", [&](void* o) { return callSlot(o, 4, textSink); }},
        {5, "setLogLevel", [&](void* o) { return callSlot(o, 5, int32_t{6}); }},
    });
}

// These interfaces are called in the other direction or attached from outside, but the slot rule
// is the same. Their ids are compared first, then each table is walked from slot 3.
TEST(InterfaceSlots, DeviceNetworkReceiverAndSnifferInterfaces) {
    EXPECT_EQ(DeviceNetwork::Interop::IDataReceiver::iid,
              InterfaceId::parse("d86ef57e-603e-4d3d-9ffe-b145abd9c0aa"));
    EXPECT_EQ(DeviceNetwork::Sniffer::ISnifferable::iid,
              InterfaceId::parse("b6e88b77-ab34-4af2-b280-b109c31673a1"));
    // An empty packet, with a null pointer and length 0, is enough here as nothing reads its data.
    const DeviceNetwork::Interop::Packet packet{1, nullptr, 0};
    const uint8_t byte = 0;
    checkSlots<DeviceNetwork::Interop::IDataReceiver>({
        {3, "receivePacket", [&](void* o) { return callSlot(o, 3, packet); }},
    });
    // The two byte callbacks in slots 5 and 6 have identical parameters, so swapped they would
    // still run and return success while reporting each direction as the other. The noted name is
    // what tells them apart.
    checkSlots<DeviceNetwork::Sniffer::ISniffer>({
        {3, "onDeviceAdded", [&](void* o) { return callSlot(o, 3, noText, uint32_t{1}); }},
        {4, "onDeviceRemoved", [&](void* o) { return callSlot(o, 4, uint32_t{1}); }},
        {5, "onRxBytes", [&](void* o) { return callSlot(o, 5, uint32_t{1}, &byte, uint32_t{1}); }},
        {6, "onTxBytes", [&](void* o) { return callSlot(o, 6, uint32_t{1}, &byte, uint32_t{1}); }},
    });
    // A single operation, given a null sniffer. The row checks that the call arrives, and says
    // nothing of what a real implementation does with null.
    checkSlots<DeviceNetwork::Sniffer::ISnifferable>({
        {3, "setSniffer", [&](void* o) { return callSlot(o, 3, none); }},
    });
}

// Covers the update library, the two objects it hands out through result pointers, and the image
// unpacker. Null stands for the network and for those result pointers, so no row depends on
// another having run.
TEST(InterfaceSlots, DeviceUpdateInterfaces) {
    NodeHandle handle = 0;
    Bool flag;
    DeviceUpdate::DeviceUpdateStatus status{};
    // The first two rows begin with the same three arguments and differ in the last: a session
    // pointer in slot 3, a Bool pointer in slot 4. Each lambda has to follow its own operation's
    // list, because the raw call does not let the compiler check it.
    checkSlots<DeviceUpdate::ILibrary>({
        {3, "beginDeviceUpdate", [&](void* o) { return callSlot(o, 3, none, noText, noBytes, none); }},
        {4, "setEncryptionKey", [&](void* o) { return callSlot(o, 4, none, noText, noBytes, &flag); }},
        {5, "getDeviceInfo", [&](void* o) { return callSlot(o, 5, none, NodeHandle{2}, none); }},
        {6, "getLastError", [&](void* o) { return callSlot(o, 6, textSink); }},
        {7, "switchToBootloader", [&](void* o) { return callSlot(o, 7, none, NodeHandle{2}, &handle); }},
    });
    // Six getters with one and the same signature. Any exchange among them would compile, run and
    // return success, and a caller would then show, say, the firmware name as the hardware
    // version. The order of these rows is therefore the whole check.
    checkSlots<DeviceUpdate::IDeviceInfo>({
        {3, "getHardwareName", [&](void* o) { return callSlot(o, 3, textSink); }},
        {4, "getHardwareVersion", [&](void* o) { return callSlot(o, 4, textSink); }},
        {5, "getFirmwareName", [&](void* o) { return callSlot(o, 5, textSink); }},
        {6, "getFirmwareVersion", [&](void* o) { return callSlot(o, 6, textSink); }},
        {7, "getImageVersion", [&](void* o) { return callSlot(o, 7, textSink); }},
        {8, "getSerialNumber", [&](void* o) { return callSlot(o, 8, textSink); }},
    });
    // The getStatus of this interface takes one pointer, while that of the image build session
    // takes a text sink before it. Both note the same name, so the argument list has to match the
    // interface.
    checkSlots<DeviceUpdate::IDeviceUpdateSession>({
        {3, "getStatus", [&](void* o) { return callSlot(o, 3, &status); }},
    });
    uint32_t count = 0;
    // The count comes last in the table, in slot 6, after the two operations that take a file
    // index. Index 0 is a plain argument here and does not mean that a file exists.
    checkSlots<Bootloader::HostInterop::IDeviceImageUnpacker>({
        {3, "getFirmwareImage", [&](void* o) { return callSlot(o, 3, byteSink); }},
        {4, "getFileName", [&](void* o) { return callSlot(o, 4, uint32_t{0}, textSink); }},
        {5, "getFileData", [&](void* o) { return callSlot(o, 5, uint32_t{0}, byteSink); }},
        {6, "getFileCount", [&](void* o) { return callSlot(o, 6, &count); }},
    });
}

// The storage and update client libraries with the objects they give out. As above, the creating
// calls get a null result pointer and the objects' own tables are reached through Recorder's
// separate entries.
TEST(InterfaceSlots, StorageAndUpdateClientInterfaces) {
    Bool flag;
    checkSlots<StorageClient::ILibrary>({
        {3, "createRemoteStorage", [&](void* o) { return callSlot(o, 3, noText, int32_t{1}, none); }},
        {4, "createLocalStorage", [&](void* o) { return callSlot(o, 4, none); }},
    });
    // The text arguments are ArrayIn values passed by value: two for remove, three for write, and
    // two with a sink for read and next. Since read and next have the same shape, the noted name
    // alone shows an exchange of slots 3 and 6.
    checkSlots<StorageClient::IStorage>({
        {3, "read", [&](void* o) { return callSlot(o, 3, noText, noText, textSink); }},
        {4, "write", [&](void* o) { return callSlot(o, 4, noText, noText, noText); }},
        {5, "remove", [&](void* o) { return callSlot(o, 5, noText, noText); }},
        {6, "next", [&](void* o) { return callSlot(o, 6, noText, noText, textSink); }},
        {7, "exists", [&](void* o) { return callSlot(o, 7, &flag); }},
    });
    checkSlots<UpdateClient::ILibrary>({
        {3, "getUpdateServer", [&](void* o) { return callSlot(o, 3, noText, none); }},
    });
    // Slot 3 takes four texts and slot 4 takes five, each followed by a result pointer. A text too
    // few would shift the result pointer into the wrong place without any error from the compiler.
    checkSlots<UpdateClient::IUpdateServer>({
        {3, "getDeviceImageVersionList",
         [&](void* o) { return callSlot(o, 3, noText, noText, noText, noText, none); }},
        {4, "beginDeviceImageBuild",
         [&](void* o) { return callSlot(o, 4, noText, noText, noText, noText, noText, none); }},
    });
    // Passed by address in the status row, so it must be of this client's own status type and not
    // that of the device update session.
    UpdateClient::DeviceImageBuildStatus buildStatus{};
    uint32_t count = 0;
    checkSlots<UpdateClient::IDeviceImageBuildSession>({
        {3, "getStatus", [&](void* o) { return callSlot(o, 3, textSink, &buildStatus); }},
        {4, "getDeviceImage", [&](void* o) { return callSlot(o, 4, byteSink); }},
    });
    // The size in slot 3 precedes the indexed access in slot 4. The index is written as
    // uint32_t{0}, because a plain 0 would be deduced as a signed int.
    checkSlots<UpdateClient::IConstStringArray>({
        {3, "size", [&](void* o) { return callSlot(o, 3, &count); }},
        {4, "get", [&](void* o) { return callSlot(o, 4, uint32_t{0}, textSink); }},
    });
}

// The log sink has one operation of its own, checked together with its id.
TEST(InterfaceSlots, HostLogSink) {
    EXPECT_EQ(ILogSink::iid, InterfaceId::parse("dfd72441-9c35-4851-9557-7a6ade8b7f78"));
    // The first 3 in the call is the slot and int32_t{3} is the operation's first argument; that
    // they are equal is chance. The name write is shared with two other interfaces, and the
    // argument types here belong to the overload with a number and two texts.
    checkSlots<ILogSink>({
        {3, "write", [&](void* o) { return callSlot(o, 3, int32_t{3}, noText, noText); }},
    });
}
