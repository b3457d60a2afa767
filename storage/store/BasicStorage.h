// The file store: one folder per group under a root folder, one file per key, the value being
// the file's whole content. The platform part (root folder, listing, group folders) is virtual.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ondrix::Storage {

// Values are read whole into memory; a file larger than this is refused rather than read.
inline constexpr std::size_t kMaxValueSize = 64u * 1024u * 1024u;

// Temporary files of `write` live directly in the root (never inside a group folder, so no
// listing shows them) and start with this prefix.
inline constexpr const char* kTemporaryFilePrefix = ".ondrix-write-";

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

    virtual std::string rootPath() = 0;
    // Names in the group's folder, sorted bytewise so that `next` walks the same order on
    // every file system.
    virtual std::vector<std::string> listFolder(const std::string& group) = 0;
    virtual void ensureGroupFolder(const std::string& group) = 0;

protected:
    BasicStorage() = default;
    BasicStorage(const BasicStorage&) = delete;
    BasicStorage& operator=(const BasicStorage&) = delete;

private:
    std::string resolvePath(const std::string& group, const std::string& key);
    std::string groupFolder(const std::string& group);
};

// True for a name that can stand for one entry of a folder: not empty, not "." or "..", and
// without "/", "\" or NUL.
bool isPlainName(const std::string& name);

} // namespace Ondrix::Storage
