/*
 * Points the process environment at freshly made folders and undoes both when the objects go out
 * of scope. ScopedEnvironment records the old value before it changes a variable, and the two
 * folder classes own one each and leave the restoring to its destructor. The user folders are
 * built inside the data folder's base, so they vanish with it. The environment belongs to the
 * whole process, so objects that set the same name must be destroyed in the reverse order of their
 * making.
 */
#include "support/TemporaryDataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TestSupport {

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first, so a name set twice ends with the value from before the first.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        if (saved->second)
            ::setenv(saved->first.c_str(), saved->second->c_str(), 1);
        else
            ::unsetenv(saved->first.c_str());
    }
}

void ScopedEnvironment::remember(const std::string& name) {
    const char* previous = std::getenv(name.c_str());
    // An unset variable is kept as nullopt, apart from one set to an empty string, and the text is
    // copied before setenv can change it.
    m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
}

TemporaryDataFolder::TemporaryDataFolder(const std::string& parent) {
    const fs::path folder = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
    // mkdtemp writes the unique name over the six X characters in place, so it needs this writable
    // string.
    std::string pattern = (folder / "ondrix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder under " + folder.string());
    m_base = pattern;
    m_root = m_base + "/root";
    m_environment.set("ONDRIX_LOCAL_FOLDER", m_root);
}

TemporaryDataFolder::~TemporaryDataFolder() {
    // With an error_code a failed removal is reported there instead of being thrown out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(m_base, ignored);
}

std::set<std::string> TemporaryDataFolder::tree() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(m_base))
        names.insert(fs::relative(entry.path(), m_base).string());
    return names;
}

std::string TemporaryDataFolder::memoryBackedParent() {
    return ::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : fs::temp_directory_path().string();
}

TemporaryUserFolders::TemporaryUserFolders() {
    const std::string& base = m_data.base();
    m_runtime = base + "/runtime";
    for (const char* folder : {"/home", "/config", "/runtime"})
        fs::create_directories(base + folder);
    // Sockets and locks of the running program live here; it must be the user's alone.
    ::chmod(m_runtime.c_str(), 0700);
    m_environment.set("HOME", base + "/home");
    m_environment.set("XDG_CONFIG_HOME", base + "/config");
    m_environment.set("XDG_DATA_HOME", base + "/home/.local/share");
    m_environment.set("XDG_RUNTIME_DIR", m_runtime);
}

} // namespace TestSupport
