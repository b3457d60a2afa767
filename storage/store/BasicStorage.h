// The file store: one folder per group under a root folder, one file per key, the value being
// the file's whole content. Where the root lies is the platform part (virtual).
#pragma once

#include "Naming/PlainName.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace Ondrix::Storage {

// Values are read whole into memory; a file larger than this is refused rather than read.
inline constexpr std::size_t kMaxValueSize = 64u * 1024u * 1024u;

// Temporary files of `write` live directly in the root (never inside a group folder, so no
// listing shows them) and start with this prefix. Their writer holds an exclusive lock on them
// from before it writes a byte until they are renamed or removed: one that nobody holds is a
// leftover of a write that a crash cut short.
inline constexpr const char* kTemporaryFilePrefix = ".ondrix-write-";
// A group or key is one entry of a folder; the file system takes no longer name.
inline constexpr std::size_t kMaxNameBytes = OndrixFramework::kMaxPlainNameBytes;

class BasicStorage {
public:
    virtual ~BasicStorage();

    // Every operation fails with std::runtime_error; the texts are the store's protocol to
    // its clients, which forward them unchanged.
    std::string read(const std::string& group, const std::string& key);
    void write(const std::string& group, const std::string& key, const std::string& value);
    void remove(const std::string& group, const std::string& key);
    std::string next(const std::string& group, const std::string& key);
    // The path of the key's file, "default" resolved through ".default".
    std::string filePath(const std::string& group, const std::string& key);
    // True when the path names an entry of its folder: a file, a folder or a link (even a
    // dangling one).
    static bool exists(const std::string& path);

    // Whether each replacement is followed by a flush of its group folder, so that an
    // acknowledged write survives a power cut (on by default; the benchmark measures the cost).
    void setFolderFlush(bool flush) { m_folderFlush = flush; }

    // The root folder, created with its parents when missing.
    virtual std::string rootPath() = 0;
    // Names in the group's folder (made when missing), sorted bytewise so that `next` walks the
    // same order on every file system.
    std::vector<std::string> listFolder(const std::string& group);

    struct RootFolder;
    struct GroupFolder;

protected:
    BasicStorage() = default;
    BasicStorage(const BasicStorage&) = delete;
    BasicStorage& operator=(const BasicStorage&) = delete;

    // Where the root lies as configured now, found without touching the file system. Each
    // operation compares it with the root the store holds open, and opens the root again only
    // when it moved (or was removed under the store).
    virtual std::string configuredRootPath() { return rootPath(); }

private:
    // The open root; `stale`: one the caller found removed, to be opened again.
    std::shared_ptr<const RootFolder> openRoot(const RootFolder* stale = nullptr);
    // The group's folder below root (the store's current one when null), made on first use as
    // every operation on a group has it, and held open while the group's name leads to it; null
    // when it cannot be opened.
    std::shared_ptr<GroupFolder> openGroupFolder(const std::string& group,
                                                 std::shared_ptr<const RootFolder>& root);

    std::atomic<bool> m_folderFlush{true};
    std::shared_mutex m_rootMutex;
    std::shared_ptr<const RootFolder> m_root;
};

// Groups and keys follow the one plain-name rule of the framework: one entry of a folder, at
// most kMaxNameBytes long, leading nowhere else.
using OndrixFramework::isPlainName;

// Removes the temporary files that writes cut short (by a crash, say) left in the root: the
// regular files of the store's own naming that no live writer holds locked, whatever their age.
// The store runs it at its first use in a process and after every write, so a leftover that was
// still held (its writer dying at that moment) goes with the next write. Returns how many went.
std::size_t removeLeftoverTemporaryFiles(const std::string& root);

} // namespace Ondrix::Storage
