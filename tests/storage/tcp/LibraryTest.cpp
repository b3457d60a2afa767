// OndrixStorage as a host sees it: loaded by path, entered through getLibraryInterface, its
// interfaces called slot by slot through the raw tables.

#include "support/TcpTestClient.h"
#include "support/TemporaryDataFolder.h"

#include <Ondrix/InterfaceContract/InterfaceContract.h>
#include <Ondrix/Storage/ILibrary.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <unistd.h>

using namespace Ondrix::Storage;
using Ondrix::InterfaceContract::IInterface;

namespace {

using EntryFunction = int32_t (*)(IInterface*, IInterface**);

// Slot k of an interface's table, as a function taking the object first.
template <class Function> Function slot(void* object, int index) {
    // An interface pointer leads to an object whose first word is the address of its function
    // table, hence the read through `void***`. The caller must name the exact signature, since the
    // cast checks nothing.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Function>(table[index]);
}

// The slot numbers here and below follow the order in which the interfaces declare their methods:
// a method put in ahead of these would send the calls to another function.
int32_t getTcpServer(void* library, ITcpServer** out) {
    return slot<int32_t (*)(void*, ITcpServer**)>(library, 3)(library, out);
}
int32_t start(void* server) {
    return slot<int32_t (*)(void*)>(server, 3)(server);
}
int32_t stop(void* server) {
    return slot<int32_t (*)(void*)>(server, 4)(server);
}
int32_t getPort(void* server, int32_t* port) {
    return slot<int32_t (*)(void*, int32_t*)>(server, 5)(server, port);
}

} // namespace

TEST(TcpLibraryTest, HostStartsTheServerThroughTheLibraryInterface) {
    TestSupport::TemporaryDataFolder data;
    ::unsetenv("ONDRIX_STORAGE_TCP_ADDRESS");

    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not a later call. RTLD_LOCAL keeps its symbols out of the global lookup, which leaves
    // `dlsym` on this handle as the way in.
    void* module = ::dlopen(ONDRIX_STORAGE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(module, "getLibraryInterface"));
    ASSERT_NE(entry, nullptr);

    IInterface* first = nullptr;
    IInterface* second = nullptr;
    ASSERT_EQ(entry(nullptr, &first), 0);
    ASSERT_EQ(entry(nullptr, &second), 0);
    EXPECT_NE(first, second); // a new root per call
    void* library = nullptr;
    ASSERT_EQ(first->queryInterface(&ILibrary::iid, &library), 0);
    ASSERT_NE(library, nullptr);

    ITcpServer* server = nullptr;
    ITcpServer* sameServer = nullptr;
    ASSERT_EQ(getTcpServer(library, &server), 0);
    ASSERT_EQ(getTcpServer(second, &sameServer), 0); // the root's own pointer is its ILibrary
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server, sameServer); // one server per process

    int32_t port = -1;
    ASSERT_EQ(getPort(server, &port), 0);
    // Before the first start the port reads 0; the start below replaces it with the one really
    // bound.
    EXPECT_EQ(port, 0);
    ASSERT_EQ(start(server), 0);
    ASSERT_EQ(getPort(server, &port), 0);
    ASSERT_NE(port, 0);

    ASSERT_EQ(TcpTest::request(port, StorageCommand::Write, "environment", "remote", "seen from TCP").status,
              1);
    // Reading the file directly shows that the group became a folder under the data root and the
    // key a file name in it.
    std::ifstream file(data.root() + "/environment/remote");
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "seen from TCP");
    EXPECT_EQ(TcpTest::request(port, StorageCommand::Read, "environment", "remote").message, "seen from TCP");

    EXPECT_EQ(stop(server), 0);
    EXPECT_EQ(stop(server), 0);
    // A null out pointer is answered with an error status.
    EXPECT_NE(getPort(server, nullptr), 0);

    // Five pointers were handed out, so five are released, although `server` and `sameServer` are
    // the same address. The roots go last.
    sameServer->release();
    server->release();
    static_cast<IInterface*>(library)->release();
    second->release();
    first->release();
}
