// How many copies of a firmware image the process holds at its peak on the way from the update
// client to the device: the fake update server, in a process of its own, builds an image of
// about 64 MiB (the client's bound; the simulated firmware and three files); the model lists the versions,
// has the image built, downloads it and starts its flash into the simulated device, in this process. The
// figure is the growth of the process's peak resident size over its size before the download, in images, read
// once the flash has written its first packets. One run per process: the kernel's peak only grows.
//   build/bin/DeviceToolsFirmwareImageMemoryBench

#include "SimulatedDeviceSupport.h"
#include "devicetools/MdnBrowserModel.h"
#include "devicetools/UpdateClientModel.h"
#include "entities/Storage.h"
#include "shell/LibraryBindings.h"
#include "support/FakeStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// The image: the simulated device's largest firmware and three files, 64 MiB in all (the update
// client's bound on an image), less some room for the container.
constexpr size_t kFirmwarePayloadBytes = 16 * 1024 * 1024 - 4096;
constexpr size_t kFileBytes = 16 * 1024 * 1024 - 4096;
constexpr double kImageBytes = double(kFirmwarePayloadBytes + 3 * kFileBytes);

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) * 1024.0;
    }
    return 0.0;
}

bool waitUntil(OndrixService::UpdateClientModel& model, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        model.refreshProgress();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void BM_ImageCopiesAtThePeak(benchmark::State& state) {
    QTemporaryFile config;
    config.open();
    // The tracker's versions as the model asks for them (by its hardware name).
    const std::string file = std::string(kFileBytes, 'x');
    const std::string json =
        "{\"devices\": [{\"hardwareName\": \"OndrixTracker\", \"hardwareVersion\": \"2.1\", "
        "\"firmwareName\": \"OndrixTracker\", \"versions\": [\"7.4.2\", \"7.5.0\"]}], "
        "\"buildPolls\": 1, \"firmwarePayloadBytes\": " +
        std::to_string(kFirmwarePayloadBytes) + ", \"files\": [{\"name\": \"cfg/A\", \"text\": \"" + file +
        "\"}, {\"name\": \"cfg/B\", \"text\": \"" + file + "\"}, {\"name\": \"cfg/C\", \"text\": \"" + file +
        "\"}]}";
    config.write(json.c_str());
    config.flush();
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + "/ondrix-fake-update-server",
                 {"--port", "0", "--config", config.fileName()});
    QString url;
    while (url.isEmpty() && server.waitForReadyRead(30000)) {
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        if (line.startsWith("listening on "))
            url = line.mid(13);
    }
    if (url.isEmpty()) {
        state.SkipWithError("the fake update server did not start");
        return;
    }
    auto store = Ondrix::InterfaceContract::makeInterfaced<TestSupport::FakeStorage>();
    store->groups["updateServer"] = {{".default", "fake"}, {"fake", url.toStdString()}};
    OndrixService::Storage storage{{}, store->storage()};
    for (auto _ : state) {
        DeviceToolsTest::simulator().attach(OndrixUsbLibrary::Simulator::defaultDeviceConfig());
        OndrixService::MdnBrowserModel browser(DeviceToolsTest::simulatorLibraries());
        DeviceToolsTest::buildTreeAndSelectTracker(browser);
        OndrixService::UpdateClientModel model;
        model.setStorage(&storage);
        model.setMdnBrowser(&browser);
        model.refreshDeviceProperties();
        model.refreshFirmwareList();
        waitUntil(model, [&] { return !model.busy(); });
        model.setSelectedFirmwareId(1);
        const double before = statusBytes("VmRSS");
        model.beginDownloadFirmware();
        const bool flashing = waitUntil(model, [&] {
            return model.state() == OndrixService::UpdateClientModel::ERROR_ ||
                   (model.state() == OndrixService::UpdateClientModel::FLASHING && model.progress() > 0.001f);
        });
        if (!flashing || model.state() != OndrixService::UpdateClientModel::FLASHING) {
            const std::string why = model.errorMessage().isEmpty() ? "the flash did not start"
                                                                   : model.errorMessage().toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        const double peak = statusBytes("VmHWM");
        state.counters["copies"] = (peak - before) / kImageBytes;
        state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
        state.counters["before_MiB"] = before / (1024.0 * 1024.0);
        // The device is let go before its flash ends; the session stops with it.
        for (const std::string& attached : DeviceToolsTest::simulator().paths())
            DeviceToolsTest::simulator().detach(attached);
    }
    server.terminate();
    server.waitForFinished();
}
BENCHMARK(BM_ImageCopiesAtThePeak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    ::setenv("ONDRIX_USB_VENDOR_ID", "1234", 1);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    OndrixService::releaseLibraryBindings();
    return 0;
}
