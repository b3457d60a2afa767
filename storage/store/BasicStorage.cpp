#include "store/BasicStorage.h"

#include "store/SharedFlush.h"

#include <Log/Log.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Ondrix::Storage {

namespace {

constexpr std::string_view kLogName = "storage";

constexpr int kTemporaryNameAttempts = 16;

// One lock for every store object of the process: a write replaces its file whole, and the
// lock also keeps "default" resolution, listing and replacement from interleaving. Never
// destroyed, so a request still running at exit finds it intact.
std::shared_mutex& storeLock() {
    static auto* lock = new std::shared_mutex;
    return *lock;
}

void checkGroup(const std::string& group) {
    if (!isPlainName(group))
        throw std::runtime_error("Invalid group name");
}

void checkKey(const std::string& key) {
    if (!isPlainName(key))
        throw std::runtime_error("Invalid key name");
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now so that a failing close is seen (it can report a lost write).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};

// The root as the user configured it (it may be a link); every step below it is taken
// without following links, so no group or key can lead outside it.
int openRootFolder(const std::string& root) {
    return ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int openGroupAt(int rootFd, const std::string& group) {
    return ::openat(rootFd, group.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The whole content of the entry `name` of the folder; `path` names it in the texts.
std::string readWholeFile(int folderFd, const std::string& name, const std::string& path) {
    // Non-blocking so that a pipe placed in a group folder cannot stall the reader; no link is
    // followed, so a key that is a link reads as no file instead of as whatever it points at.
    FileDescriptor file(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (file.get() < 0) {
        if (errno == ENOENT)
            throw std::runtime_error("Read file error: file " + path + " is not exist");
        if (errno == ELOOP)
            throw std::runtime_error("Read file error: file " + path + " is not a file");
        throw std::runtime_error("Read file error: file " + path);
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0)
        throw std::runtime_error("Read file error: file " + path);
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("Read file error: file " + path + " is not a file");
    if (static_cast<unsigned long long>(info.st_size) > kMaxValueSize)
        throw std::runtime_error("Read file error: file " + path + " is too large");

    std::string value;
    value.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error("Read file error: file " + path);
        if (count == 0)
            break;
        if (value.size() + static_cast<std::size_t>(count) > kMaxValueSize)
            throw std::runtime_error("Read file error: file " + path + " is too large");
        value.append(buffer, static_cast<std::size_t>(count));
    }
    return value;
}

bool hasEntry(int folderFd, const char* name) {
    struct stat info {};
    return ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether `name` in the folder is the file open as `fd` (and not gone, or another file by now).
bool namesFile(int folderFd, const std::string& name, int fd) {
    struct stat named {
    }, opened{};
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The name a key stands for in its group: the key itself, or for "default" the name that
// ".default" holds. The alias is followed once; the stored name is used exactly as stored, but
// it must name an entry of this group and nothing else.
std::string resolveName(int groupFd, const std::string& folder, const std::string& key) {
    if (key != "default")
        return key;
    std::string name = readWholeFile(groupFd, ".default", folder + ".default");
    if (!isPlainName(name))
        throw std::runtime_error("Invalid default entry name");
    return name;
}

bool writeAll(int fd, const std::string& value) {
    std::size_t done = 0;
    while (done < value.size()) {
        const ssize_t count = ::write(fd, value.data() + done, value.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

std::string temporaryName() {
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return kTemporaryFilePrefix + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(generator() & 0xffffffffu);
}

} // namespace

// A group's folder, held open for as long as the store's root stays the same, with the flush of
// the folder that concurrent writers of the group share.
struct BasicStorage::GroupFolder {
    explicit GroupFolder(int descriptor) : fd(descriptor), flush([this] { return ::fsync(fd.get()) == 0; }) {
        struct stat info {};
        if (::fstat(fd.get(), &info) == 0) {
            device = info.st_dev;
            inode = info.st_ino;
        }
    }

    // Whether the group's name in the root still leads to this folder (and not to another one,
    // a link or nothing): one look at the name instead of opening it again.
    bool stillNamed(int rootFd, const std::string& group) const {
        struct stat info {};
        return ::fstatat(rootFd, group.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
               info.st_dev == device && info.st_ino == inode;
    }

    FileDescriptor fd;
    SharedFlush flush;
    dev_t device = 0;
    ino_t inode = 0;
};

struct BasicStorage::RootFolder {
    // Group folders held open at most: a client can name any number of groups, and each one held
    // is a descriptor of the process. The least recently used one is let go first.
    static constexpr std::size_t kOpenGroups = 16;

    std::string configured; // what configuredRootPath said when it was opened
    std::string path;       // what rootPath said: the failure texts name files below it
    FileDescriptor fd;

    // The group's folder as held, or null. Every operation of every thread looks here: readers
    // do not wait for each other, and mark the entry used without a write lock.
    std::shared_ptr<GroupFolder> held(const std::string& group) const {
        std::shared_lock<std::shared_mutex> lock(groupsMutex);
        for (const Held& entry : groups) {
            if (!group.empty() && entry.group == group) {
                entry.lastUse.store(useClock.fetch_add(1, std::memory_order_relaxed),
                                    std::memory_order_relaxed);
                return entry.folder;
            }
        }
        return nullptr;
    }
    // Holds `folder` for the group, in place of the one held before; past the bound the least
    // recently used one is let go.
    void hold(const std::string& group, const std::shared_ptr<GroupFolder>& folder) const {
        std::unique_lock<std::shared_mutex> lock(groupsMutex);
        // The group's own entry, else a free one (no group is named ""), else the least recently
        // used.
        auto slot = std::find_if(groups.begin(), groups.end(),
                                 [&](const Held& entry) { return entry.group == group; });
        if (slot == groups.end())
            slot = std::find_if(groups.begin(), groups.end(),
                                [](const Held& entry) { return entry.group.empty(); });
        if (slot == groups.end()) {
            slot = std::min_element(groups.begin(), groups.end(), [](const Held& a, const Held& b) {
                return a.lastUse.load(std::memory_order_relaxed) < b.lastUse.load(std::memory_order_relaxed);
            });
        }
        slot->group = group;
        slot->folder = folder;
        slot->lastUse.store(useClock.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    }

    struct Held {
        std::string group;
        std::shared_ptr<GroupFolder> folder;
        mutable std::atomic<uint64_t> lastUse{0};
    };
    mutable std::shared_mutex groupsMutex;
    mutable std::array<Held, kOpenGroups> groups;
    mutable std::atomic<uint64_t> useClock{0};
};

namespace {

using RootFolder = BasicStorage::RootFolder;
using GroupFolder = BasicStorage::GroupFolder;

// Writes the value to a new file directly in the root, outside every group folder but on the
// same file system, flushed to disk; the caller then renames it over the target, so that a
// reader, a concurrent writer or a crash only ever meets the old value or the new one, whole.
// The file stays open and locked until it is renamed or removed: the start-up clean-up takes
// only files that nobody holds.
class TemporaryFile {
public:
    TemporaryFile(std::shared_ptr<const RootFolder> root, const std::string& value)
        : m_root(std::move(root)) {
        for (int attempt = 0; attempt < kTemporaryNameAttempts && !m_file; ++attempt) {
            m_name = temporaryName();
            // Mode 0666 less the umask: what creating the target directly would have given.
            const int fd = ::openat(m_root->fd.get(), m_name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return;
            auto file = std::make_unique<FileDescriptor>(fd);
            if (::flock(fd, LOCK_EX) != 0) {
                ::unlinkat(m_root->fd.get(), m_name.c_str(), 0);
                throw std::runtime_error("Write file error");
            }
            // Until the lock was taken the file looked like a leftover, and a clean-up may have
            // removed it: then it is no longer this name, and another one is made.
            if (namesFile(m_root->fd.get(), m_name, fd))
                m_file = std::move(file);
        }
        if (!m_file)
            return;
        if (!writeAll(m_file->get(), value) || ::fsync(m_file->get()) != 0) {
            ::unlinkat(m_root->fd.get(), m_name.c_str(), 0);
            throw std::runtime_error("Write file error");
        }
        m_present = true;
    }
    ~TemporaryFile() {
        if (m_present)
            ::unlinkat(m_root->fd.get(), m_name.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when the file could not be made in the root (a failed write throws instead).
    bool created() const { return m_file != nullptr; }
    const std::shared_ptr<const RootFolder>& root() const { return m_root; }

    void moveTo(int groupFd, const std::string& name) {
        if (::renameat(m_root->fd.get(), m_name.c_str(), groupFd, name.c_str()) != 0)
            throw std::runtime_error("Write file error");
        m_present = false;
    }

private:
    std::shared_ptr<const RootFolder> m_root;
    std::string m_name;
    std::unique_ptr<FileDescriptor> m_file;
    bool m_present = false;
};

std::size_t removeLeftoversIn(int rootFd) {
    // A descriptor of its own: a duplicate would share the position of the root's descriptor,
    // which every earlier and every concurrent listing moves.
    const int listed = ::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (folder == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    const std::string prefix = kTemporaryFilePrefix;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        FileDescriptor file(
            ::openat(rootFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        struct stat info {};
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A live writer holds its file locked from before its first byte until it is renamed or
        // removed; a writer that has not taken its lock yet makes a new file once it has (see
        // TemporaryFile). Under the lock the name is checked once more: the writer may have
        // finished between the open and the lock.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || !namesFile(rootFd, name, file.get()))
            continue;
        if (::unlinkat(rootFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

} // namespace

std::size_t removeLeftoverTemporaryFiles(const std::string& root) {
    FileDescriptor rootFd(openRootFolder(root));
    if (rootFd.get() < 0)
        return 0;
    return removeLeftoversIn(rootFd.get());
}

BasicStorage::~BasicStorage() = default;

bool BasicStorage::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::shared_ptr<const RootFolder> BasicStorage::openRoot(const RootFolder* stale) {
    const std::string configured = configuredRootPath();
    {
        // Every operation of every thread passes here: readers do not wait for each other.
        std::shared_lock lock(m_rootMutex);
        if (m_root && m_root.get() != stale && m_root->configured == configured)
            return m_root;
    }
    // Resolving makes the folder when missing, so a root removed under a running store comes
    // back, as it did when every operation resolved it.
    std::string path = rootPath();
    auto made = std::make_shared<RootFolder>();
    made->configured = configured;
    made->path = path;
    made->fd.reset(openRootFolder(path));
    std::shared_ptr<const RootFolder> opened = std::move(made);
    if (opened->fd.get() < 0)
        return opened; // not kept: the next operation tries again
    std::unique_lock lock(m_rootMutex);
    m_root = opened;
    return opened;
}

std::shared_ptr<GroupFolder> BasicStorage::openGroupFolder(const std::string& group,
                                                           std::shared_ptr<const RootFolder>& root) {
    if (!root)
        root = openRoot();
    // Held open, as long as the name still leads to it: an operation meets the folder that the
    // group's name leads to when it starts, as when every operation opened it anew.
    if (auto held = root->held(group); held && held->stillNamed(root->fd.get(), group))
        return held;
    for (int attempt = 0;; ++attempt) {
        if (root->fd.get() >= 0) {
            int fd = openGroupAt(root->fd.get(), group);
            // A failure here is left to the open that follows, which then fails on its own.
            if (fd < 0 && errno == ENOENT &&
                (::mkdirat(root->fd.get(), group.c_str(), 0777) == 0 || errno != ENOENT))
                fd = openGroupAt(root->fd.get(), group);
            if (fd >= 0) {
                auto folder = std::make_shared<GroupFolder>(fd);
                root->hold(group, folder);
                return folder;
            }
            if (errno != ENOENT)
                return nullptr;
        }
        // Nothing can be made in the root: it was removed (or never opened). Once, it is looked
        // up and opened again.
        if (attempt > 0)
            return nullptr;
        root = openRoot(root.get());
    }
}

std::vector<std::string> BasicStorage::listFolder(const std::string& group) {
    checkGroup(group);
    // A group that is a link is no folder of the store, and a link inside one is no entry: a
    // listing never shows what lies outside the root.
    std::shared_ptr<const RootFolder> root;
    const std::shared_ptr<GroupFolder> folder = openGroupFolder(group, root);
    // A descriptor of its own: the listing moves its position, and the held one is shared.
    const int fd = folder ? ::openat(folder->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        const std::string text = "Failed to open folder: " + group;
        OndrixFramework::Log::warning(kLogName, text);
        throw std::runtime_error(text);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (entry->d_type == DT_LNK)
            continue;
        struct stat info {};
        if (entry->d_type == DT_UNKNOWN &&
            (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
             S_ISLNK(info.st_mode)))
            continue;
        names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

std::string BasicStorage::filePath(const std::string& group, const std::string& key) {
    checkGroup(group);
    checkKey(key);
    std::shared_lock lock(storeLock());
    std::shared_ptr<const RootFolder> root;
    const std::shared_ptr<GroupFolder> folder = openGroupFolder(group, root);
    const std::string path = root->path + "/" + group + "/";
    if (key != "default")
        return path + key;
    if (!folder)
        throw std::runtime_error("Read file error: file " + path + ".default");
    return path + resolveName(folder->fd.get(), path, key);
}

std::string BasicStorage::read(const std::string& group, const std::string& key) {
    checkGroup(group);
    checkKey(key);
    std::shared_lock lock(storeLock());
    std::shared_ptr<const RootFolder> root;
    const std::shared_ptr<GroupFolder> folder = openGroupFolder(group, root);
    const std::string path = root->path + "/" + group + "/";
    if (!folder)
        throw std::runtime_error("Read file error: file " + path + key);
    // An absent default is not an error for reading.
    if (key == "default" && !hasEntry(folder->fd.get(), ".default"))
        return {};
    const std::string name = resolveName(folder->fd.get(), path, key);
    return readWholeFile(folder->fd.get(), name, path + name);
}

void BasicStorage::write(const std::string& group, const std::string& key, const std::string& value) {
    checkGroup(group);
    checkKey(key);
    if (value.size() > kMaxValueSize)
        throw std::runtime_error("Write file error: the value is larger than " +
                                 std::to_string(kMaxValueSize) + " bytes");
    // The bytes go to disk before the lock is taken; under it the new file only replaces the
    // old one. The folder is flushed after it, so that the replacement itself is on disk when
    // the write is acknowledged.
    std::optional<TemporaryFile> file;
    file.emplace(openRoot(), value);
    if (!file->created()) {
        // The root was removed under the store: looked up and opened again, once.
        const auto root = openRoot(file->root().get());
        file.emplace(root, value);
        if (!file->created())
            throw std::runtime_error("Write file error");
    }
    std::unique_lock lock(storeLock());
    std::shared_ptr<const RootFolder> root = file->root();
    const std::shared_ptr<GroupFolder> folder = openGroupFolder(group, root);
    if (!folder)
        throw std::runtime_error("Write file error");
    file->moveTo(folder->fd.get(), resolveName(folder->fd.get(), root->path + "/" + group + "/", key));
    // Taken after the rename: a flush that starts later covers it.
    const uint64_t ticket = folder->flush.ticket();
    lock.unlock();
    // The folder is flushed before the write is acknowledged, but outside the lock: writers that
    // replace in the same folder at the same time share one flush, which covers every rename
    // made before it started.
    if (m_folderFlush && !folder->flush.flush(ticket))
        throw std::runtime_error("Write file error");
    // A leftover still held by a writer that was dying when the store started goes now.
    removeLeftoversIn(root->fd.get());
}

void BasicStorage::remove(const std::string& group, const std::string& key) {
    checkGroup(group);
    checkKey(key);
    std::unique_lock lock(storeLock());
    std::shared_ptr<const RootFolder> root;
    const std::shared_ptr<GroupFolder> folder = openGroupFolder(group, root);
    if (!folder)
        throw std::runtime_error("Remove file error");
    // A key that is a link goes itself; what it points at stays.
    const std::string name = resolveName(folder->fd.get(), root->path + "/" + group + "/", key);
    if (::unlinkat(folder->fd.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        throw std::runtime_error("Remove file error");
}

std::string BasicStorage::next(const std::string& group, const std::string& key) {
    checkGroup(group);
    std::shared_lock lock(storeLock());
    const std::vector<std::string> names = listFolder(group);
    if (key.empty())
        return names.empty() ? std::string() : names.front();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == key)
            return i + 1 < names.size() ? names[i + 1] : std::string();
    }
    throw std::runtime_error("Invalid key");
}

} // namespace Ondrix::Storage
