// LocalStorage through the real storage client library and storage service on an empty
// temporary data folder: what a first start leaves on disk, byte for byte, and what later
// starts repair, convert or leave alone.
#include "core/LocalStorageTestData.h"

#include "entities/LocalStorage.h"
#include "entities/StorageDataModel.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "shell/LibraryLoader.h"
#include "support/TemporaryDataFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace Ondrix::Records;

namespace {

using OndrixService::LocalStorage;
using Group = LocalStorageTestData::Group;

class LocalStorageLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ONDRIX_UPDATE_HOST_PRIMARY");
        unsetenv("ONDRIX_UPDATE_HOST_SECONDARY");
        OndrixService::setLibraryFolder(QStringLiteral(STORAGE_CLIENT_DIR));
    }

    void TearDown() override { OndrixService::setLibraryFolder(QString()); }

    std::string path(const std::string& group, const std::string& key = {}) const {
        return m_data.root() + "/" + group + (key.empty() ? "" : "/" + key);
    }

    // The files of a group folder and their whole contents.
    Group files(const std::string& group) const {
        Group found;
        QDir folder(QString::fromStdString(path(group)));
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                found[name.toStdString()] = file.readAll().toStdString();
        }
        return found;
    }

    // Modification times of every file of the three groups, in nanoseconds.
    std::map<std::string, long long> fileTimes() const {
        std::map<std::string, long long> times;
        for (const char* group : {"environment", "placement", "updateServer"}) {
            for (const auto& entry : files(group)) {
                struct stat info {};
                if (::stat(path(group, entry.first).c_str(), &info) == 0)
                    times[std::string(group) + "/" + entry.first] =
                        info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
            }
        }
        return times;
    }

    TestSupport::TemporaryDataFolder m_data;
};

TEST_F(LocalStorageLibraryTest, FirstStartSeedsTheStoreAndTheSecondRewritesNothing) {
    {
        LocalStorage storage;
        ASSERT_TRUE(storage.hasStorage()) << "the storage client library did not give a local storage";
        EXPECT_TRUE(storage.exists());
    }
    EXPECT_EQ(files("environment"), LocalStorageTestData::expectedEnvironmentGroup());
    EXPECT_EQ(files("placement"), LocalStorageTestData::expectedPlacementGroup());
    EXPECT_EQ(files("updateServer"), LocalStorageTestData::expectedUpdateServerGroup());

    const auto before = fileTimes();
    ASSERT_EQ(before.size(), 5u + 9u + 3u);
    { LocalStorage again; }
    EXPECT_EQ(fileTimes(), before);
}

TEST_F(LocalStorageLibraryTest, RepairsAndMigratesThroughTheService) {
    { LocalStorage first; }
    // A lost placement default, and an environment stored by an old release without version.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path("placement", ".default"))));
    VuntEnvironment old;
    old.kind = "Rigid";
    old.data = {6, 'y', 'e', 'l', 'l', 'o', 'w', 1, 1, 0};
    {
        LocalStorage storage;
        storage.write("environment", "Old", QString::fromStdString(Base64::encode(old.serialize())));
    }
    EXPECT_EQ(files("placement").at(".default"), "Identity");
    { LocalStorage third; }
    VuntEnvironment converted = old;
    converted.data.insert(converted.data.begin(), uint8_t{0});
    EXPECT_EQ(files("environment").at("Old"), Base64::encode(converted.serialize()));
}

TEST_F(LocalStorageLibraryTest, TheModelListsWhatTheStoreHolds) {
    LocalStorage storage;
    OndrixService::StorageDataModel model;
    model.setStorageGroup("updateServer");
    model.setStorage(&storage);
    EXPECT_EQ(model.getCount(), 2);
    EXPECT_EQ(model.getDefaultEntry(), "update");
    EXPECT_TRUE(model.add("mine", QByteArray("x")));
    EXPECT_TRUE(model.update("renamed", "mine", QByteArray("y")));
    EXPECT_EQ(files("updateServer").count("mine"), 0u);
    EXPECT_EQ(files("updateServer").at("renamed"), "eQ");
    EXPECT_TRUE(model.remove("renamed"));
    EXPECT_EQ(files("updateServer").count("renamed"), 0u);
    // A name the store refuses to keep as a file never reaches it.
    EXPECT_FALSE(model.add("../escape", QByteArray("x")));
    EXPECT_EQ(storage.read("environment", "missing"), QString());
}

} // namespace
