#include "tcp/Library.h"

#include "store/UwpStorage.h"
#include "tcp/TcpServer.h"

#include <mutex>

namespace Ondrix::Storage {

namespace {

// The server lives until the process ends and is never destroyed: no static destructor may run
// against the library at exit, and a host that exits without stopping it only loses the thread.
struct ProcessServer {
    std::mutex mutex;
    InterfaceContract::InterfacePtr<ITcpServer> server;
};

ProcessServer& processServer() {
    static ProcessServer* instance = new ProcessServer();
    return *instance;
}

} // namespace

void Library::getTcpServer(ITcpServer** server) {
    if (server == nullptr) {
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "server is null");
    }
    ProcessServer& shared = processServer();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.server) {
        shared.server = (new TcpServer(UwpStorage::instance()))->asInterface<ITcpServer>();
    }
    if (*server != nullptr) {
        (*server)->release();
    }
    *server = InterfaceContract::InterfacePtr<ITcpServer>(shared.server).detach();
}

} // namespace Ondrix::Storage
