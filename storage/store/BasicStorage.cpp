#include "store/BasicStorage.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Ondrix::Storage {

namespace {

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
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now so that a failing close is seen (it can report a lost write).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

std::string readWholeFile(const std::string& path) {
    const std::string missing = "Read file error: file " + path + " is not exist";
    if (!BasicStorage::exists(path))
        throw std::runtime_error(missing);
    // Non-blocking so that a pipe placed in a group folder cannot stall the reader.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT) // a dangling link or a file removed meanwhile by someone else
            throw std::runtime_error(missing);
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

// Writes the value to a new file directly in the root, outside every group folder but on the
// same file system, flushed to disk; the caller then renames it over the target, so that a
// reader, a concurrent writer or a crash only ever meets the old value or the new one, whole.
class TemporaryFile {
public:
    TemporaryFile(const std::string& root, const std::string& value) {
        int fd = -1;
        for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
            m_path = root + "/" + temporaryName();
            // Mode 0666 less the umask: what creating the target directly would have given.
            fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            throw std::runtime_error("Write file error");
        FileDescriptor file(fd);
        bool written = writeAll(file.get(), value) && ::fsync(file.get()) == 0;
        written = file.close() && written;
        if (!written) {
            ::unlink(m_path.c_str());
            throw std::runtime_error("Write file error");
        }
    }
    ~TemporaryFile() {
        if (!m_moved)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void moveTo(const std::string& target) {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throw std::runtime_error("Write file error");
        m_moved = true;
    }

private:
    std::string m_path;
    bool m_moved = false;
};

} // namespace

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

BasicStorage::~BasicStorage() = default;

bool BasicStorage::exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string BasicStorage::groupFolder(const std::string& group) {
    return rootPath() + "/" + group + "/";
}

std::string BasicStorage::resolvePath(const std::string& group, const std::string& key) {
    const std::string folder = groupFolder(group);
    if (key != "default")
        return folder + key;
    // The alias is followed once; the stored name is used exactly as stored, but it must name
    // an entry of this group and nothing else.
    std::string name = readWholeFile(folder + ".default");
    if (!isPlainName(name))
        throw std::runtime_error("Invalid default entry name");
    return folder + name;
}

std::string BasicStorage::filePath(const std::string& group, const std::string& key) {
    checkGroup(group);
    checkKey(key);
    std::shared_lock lock(storeLock());
    ensureGroupFolder(group);
    return resolvePath(group, key);
}

std::string BasicStorage::read(const std::string& group, const std::string& key) {
    checkGroup(group);
    checkKey(key);
    std::shared_lock lock(storeLock());
    ensureGroupFolder(group);
    // An absent default is not an error for reading.
    if (key == "default" && !exists(groupFolder(group) + ".default"))
        return {};
    return readWholeFile(resolvePath(group, key));
}

void BasicStorage::write(const std::string& group, const std::string& key, const std::string& value) {
    checkGroup(group);
    checkKey(key);
    if (value.size() > kMaxValueSize)
        throw std::runtime_error("Write file error: the value is larger than " +
                                 std::to_string(kMaxValueSize) + " bytes");
    // The bytes go to disk before the lock is taken; under it the new file only replaces the
    // old one.
    TemporaryFile file(rootPath(), value);
    std::unique_lock lock(storeLock());
    ensureGroupFolder(group);
    file.moveTo(resolvePath(group, key));
}

void BasicStorage::remove(const std::string& group, const std::string& key) {
    checkGroup(group);
    checkKey(key);
    std::unique_lock lock(storeLock());
    ensureGroupFolder(group);
    const std::string path = resolvePath(group, key);
    if (!exists(path))
        return;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("Remove file error");
}

std::string BasicStorage::next(const std::string& group, const std::string& key) {
    checkGroup(group);
    std::shared_lock lock(storeLock());
    ensureGroupFolder(group);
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
