#pragma once

// Temporary folders for tests that reach the file store or the user's folders: nothing a test
// writes lands in the user's own data, and parallel runs never share a folder.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Sets an environment variable while it lives and gives the previous value back after.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment();

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A fresh folder (base), removed with everything in it when the object goes. While it lives,
// ONDRIX_LOCAL_FOLDER names root(), the folder "root" inside base, which is not created: the
// store makes it, and whatever the store writes beside its root shows up in base.
class TemporaryDataFolder {
public:
    // Under the system's temporary folder, or under parent when one is given.
    explicit TemporaryDataFolder(const std::string& parent = {});
    TemporaryDataFolder(const TemporaryDataFolder&) = delete;
    TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;
    ~TemporaryDataFolder();

    const std::string& base() const { return m_base; }
    const std::string& root() const { return m_root; }

    // Every path below base, relative to it.
    std::set<std::string> tree() const;

    // A parent folder backed by memory where there is one (/dev/shm), for tests that write a
    // lot and are about the code, not the disk.
    static std::string memoryBackedParent();

private:
    std::string m_base;
    std::string m_root;
    ScopedEnvironment m_environment;
};

// The folders a started program or a Qt test reaches, all under one temporary folder while the
// object lives: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR (mode 0700) and
// ONDRIX_LOCAL_FOLDER (the data folder's root).
class TemporaryUserFolders {
public:
    TemporaryUserFolders();

    const TemporaryDataFolder& data() const { return m_data; }
    const std::string& runtimeFolder() const { return m_runtime; }

private:
    TemporaryDataFolder m_data;
    std::string m_runtime;
    ScopedEnvironment m_environment;
};

} // namespace TestSupport
