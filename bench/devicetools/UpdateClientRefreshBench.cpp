// The firmware dialog's refresh with the largest version list the update client accepts (1 MiB:
// 524,280 one-character versions) from the fake update server on loopback: one refresh of the
// model (the request off the GUI thread, the list held) followed by ten reads of
// firmwareVersions, as the dialog's bindings read it, against one parse of the same list by the
// update client's own parser, and against the list read once into the page's form on the calling
// thread (request, parse and the versions taken over, as the refresh does off the GUI thread).
// The ratios printed at the end are the figures; a read that built a new list each time, or a
// refresh that read the list twice, would show in them.
//   build/bin/DeviceToolsUpdateClientRefreshBench

#include "bench/BenchRatios.h"
#include "devicetools/MdnBrowserModel.h"
#include "devicetools/UpdateClientModel.h"
#include "entities/Storage.h"
#include "shell/LibraryBindings.h"
#include "shell/LibraryWrappers.h"
#include "support/FakeStorage.h"
#include "support/FakeUpdateServer.h"
#include "updateclient/Connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// One-character versions and their commas fill the client's bound on a reply body.
constexpr size_t kVersions = 524280;
constexpr int kReads = 10;

std::vector<std::string> versionList() {
    return std::vector<std::string>(kVersions, "7");
}

std::string versionBody() {
    std::string body;
    for (const std::string& version : versionList())
        body += (body.empty() ? "" : ",") + version;
    return body;
}

void BM_ParseVersionList(benchmark::State& state) {
    const std::string body = versionBody();
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    for (auto _ : state) {
        const std::vector<std::string> versions = Ondrix::UpdateClient::Connection::parseVersionList(bytes);
        benchmark::DoNotOptimize(versions.data());
        if (versions.size() != kVersions)
            state.SkipWithError("the list was not read whole");
    }
}
BENCHMARK(BM_ParseVersionList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fake update server with the 1 MiB list, answered as written once, so that its own work
// stays out of the figures.
class ListServer {
public:
    ListServer() : server(Ondrix::TestSupport::FakeUpdateServerConfig{}) {
        Ondrix::TestSupport::ReplyShape shape;
        shape.body = versionBody();
        server.setReplyShape(shape);
        server.start();
    }
    ~ListServer() { server.stop(); }

    Ondrix::TestSupport::FakeUpdateServer server;
};

// The list read once into the page's form on the calling thread: the request, the client's
// parse, and the versions taken over one by one.
void BM_ReadListOnce(benchmark::State& state) {
    ListServer list;
    const auto server =
        Ondrix::UpdateClient::getUpdateServer(OndrixService::updateClientLibrary(), list.server.url());
    for (auto _ : state) {
        QStringList versions;
        int installed = -1;
        OndrixService::UpdateClientModel::readVersionList(
            Ondrix::UpdateClient::getDeviceImageVersionList(server, "", "", "", ""), "", versions, installed);
        benchmark::DoNotOptimize(versions.size());
        if (versions.size() != int(kVersions))
            state.SkipWithError("the list was not read whole");
    }
}
BENCHMARK(BM_ReadListOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshAndTenReads(benchmark::State& state) {
    ListServer list;
    auto store = Ondrix::InterfaceContract::makeInterfaced<TestSupport::FakeStorage>();
    store->groups["updateServer"] = {{".default", "fake"}, {"fake", list.server.url()}};
    OndrixService::Storage storage{{}, store->storage()};
    OndrixService::DeviceLibraries libraries;
    libraries.updateClient = [] { return OndrixService::updateClientLibrary(); };
    OndrixService::MdnBrowserModel browser(libraries);
    OndrixService::UpdateClientModel model;
    model.setStorage(&storage);
    model.setMdnBrowser(&browser);
    for (auto _ : state) {
        model.refreshFirmwareList();
        while (model.busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        int total = 0;
        for (int read = 0; read < kReads; ++read)
            total += model.firmwareVersions().size();
        benchmark::DoNotOptimize(total);
        if (total != int(kVersions) * kReads)
            state.SkipWithError(model.errorMessage().toStdString().c_str());
    }
}
BENCHMARK(BM_RefreshAndTenReads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int result = runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        reporter.printRatio("one refresh and ten reads / one parse of the list by the client",
                            "BM_RefreshAndTenReads/real_time", "BM_ParseVersionList/real_time");
        reporter.printRatio("one refresh and ten reads / the list read once on the calling thread",
                            "BM_RefreshAndTenReads/real_time", "BM_ReadListOnce/real_time");
    });
    OndrixService::releaseLibraryBindings();
    return result;
}
