// The temporary file, its flush and its rename, of atomicFile.hpp.
#include "core/atomicFile.hpp"

#include "core/processLock.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace atomicFile {

namespace {

// The system reads and writes at most about 2 GB at once.
constexpr size_t largestTransfer = size_t(1) << 30;
// What of the target's name the temporary file's name repeats: enough to tell whose it
// is, short enough that the name stays within the system's limit.
constexpr size_t keptNameLength = 64;
constexpr int attempts = 64;

// A different suffix for every temporary file of the process, hard to guess from outside.
std::string uniqueSuffix() {
    static std::atomic<uint64_t> counter{[] {
        std::random_device device;
        return uint64_t(device()) << 32 ^ device();
    }()};
    uint64_t value = counter.fetch_add(0x9E3779B97F4A7C15ull) ^ uint64_t(::getpid()) << 40;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The target's folder as a prefix of its path ("" for the current one), and its name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the rename itself last through a power failure, where the system can; a folder
// that cannot be flushed leaves the file renamed all the same.
void flushFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Whose turn it is to rename: one commit at a time in the process.
ProcessLock& renames() {
    static ProcessLock& lock = *new ProcessLock; // for as long as the process: never destroyed
    return lock;
}

// Where a link that names nothing yet would have open() make its file: the path at the
// end of its chain of links (one named relative to its link's folder is read from there),
// or ELOOP past as many links as the system follows.
int endOfDanglingLink(const std::string& link, std::string& end) {
    std::string path = link;
    for (int followed = 0; followed < 40; ++followed) {
        struct stat status;
        if (::lstat(path.c_str(), &status) < 0 || !S_ISLNK(status.st_mode)) {
            end = path; // nothing there (or, made meanwhile, the file to replace)
            return 0;
        }
        std::vector<char> named(size_t(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        ssize_t length = ::readlink(path.c_str(), named.data(), named.size());
        if (length < 0) return errno;
        if (size_t(length) == named.size()) return ENAMETOOLONG; // grew meanwhile
        std::string next(named.data(), size_t(length));
        std::string folder, name;
        splitPath(path, folder, name);
        path = next.empty() || next[0] == '/' ? next : folder + next;
    }
    return ELOOP;
}

} // namespace

Replacement::~Replacement() {
    discard();
}

void Replacement::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    finished_ = false;
    inPlace_ = false;
}

int Replacement::open(const char* path) {
    discard();
    target_ = path;
    struct stat existing;
    bool exists = ::lstat(path, &existing) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISLNK(existing.st_mode)) {
        // The file the link names; where it names none yet, that file is made as the
        // others are, by a rename, so that a replacement given up leaves no file there.
        char* resolved = ::realpath(path, nullptr);
        bool dangling = !resolved && errno == ENOENT;
        exists = resolved && ::stat(resolved, &existing) == 0;
        inPlace_ = !exists && !dangling;
        if (resolved) target_ = resolved;
        std::free(resolved);
        if (dangling) {
            if (int error = endOfDanglingLink(path, target_)) return error;
            exists = ::stat(target_.c_str(), &existing) == 0;
            inPlace_ = exists && !S_ISREG(existing.st_mode); // made meanwhile: as any target
        }
    }
    if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
    inPlace_ = inPlace_ || (exists && !S_ISREG(existing.st_mode));
    if (inPlace_) {
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ < 0 ? errno : 0;
    }
    std::string folder, name;
    splitPath(target_, folder, name);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string candidate =
            folder + "." + name.substr(0, keptNameLength) + "." + uniqueSuffix() + ".tmp";
        // Created as the target would be: 0666 less the umask.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(candidate);
            break;
        }
        if (errno != EEXIST) return errno;
    }
    if (fd_ < 0) return EEXIST;
    if (exists) {
        // The owner first (a change of owner clears the set-id bits); an owner that is
        // not ours to give stays as the new file has it.
        int owned = ::fchown(fd_, existing.st_uid, existing.st_gid);
        (void)owned;
        if (::fchmod(fd_, existing.st_mode & 07777) < 0) return errno;
    }
    return 0;
}

int Replacement::write(const void* bytes, size_t size, size_t& written) {
    if (fd_ < 0) return EBADF;
    auto* from = static_cast<const uint8_t*>(bytes);
    while (written < size) {
        size_t asked = std::min(size - written, largestTransfer);
        ssize_t count = ::write(fd_, from + written, asked);
        if (count == 0) return EIO; // a file that takes nothing more
        if (count < 0) return errno;
        written += size_t(count);
        // A signal that comes once part is written cuts the write short without EINTR
        // (a pipe whose reader stalls): the caller hears of it all the same.
        if (size_t(count) < asked && written < size) return EINTR;
    }
    return 0;
}

int Replacement::finish() {
    if (fd_ < 0) return EBADF;
    // A full disk or a failing device may show only now (delayed allocation, a
    // network file system), so both answers count.
    if (!inPlace_ && ::fsync(fd_) < 0 && errno != EINVAL) return errno;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) < 0 && errno != EINTR) return errno;
    finished_ = true;
    return 0;
}

int Replacement::putInPlace() {
    if (!finished_) return EBADF;
    if (inPlace_) return 0;
    if (::rename(temporary_.c_str(), target_.c_str()) < 0) return errno;
    temporary_.clear();
    return 0;
}

void Replacement::flushTargetFolder() const {
    if (inPlace_) return;
    std::string folder, name;
    splitPath(target_, folder, name);
    flushFolder(folder);
}

int Replacement::commit() {
    {
        std::lock_guard turn(renames());
        if (int error = putInPlace()) return error;
    }
    flushTargetFolder();
    return 0;
}

CommitErrors commitTogether(Replacement& first, Replacement& second) {
    CommitErrors errors;
    {
        std::lock_guard turn(renames());
        errors.first = first.putInPlace();
        if (!errors.first) errors.second = second.putInPlace();
    }
    // The folders are flushed after the turn: a flush may wait for the disk.
    if (!errors.first) first.flushTargetFolder();
    if (!errors.first && !errors.second) second.flushTargetFolder();
    return errors;
}

} // namespace atomicFile
