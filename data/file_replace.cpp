#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Links followed before a chain counts as a loop (the kernel's own limit).
const int maxLinksFollowed = 40;

bool Fail(std::string* reason, const char* text) {
    if (reason != nullptr) *reason = text;
    return false;
}

bool FailWithErrno(std::string* reason, int error) {
    return Fail(reason, std::strerror(error));
}

// The file a save of `path` replaces: `path` with every symbolic link on the
// way followed, also one that leads to a file not made yet.
bool ResolveTarget(const char* path, std::string* target, std::string* reason) {
    std::string current = path;
    for (int followed = 0; followed <= maxLinksFollowed; followed++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return FailWithErrno(reason, errno);
            *target = current;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        char link[4096];
        ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
        if (length < 0) return FailWithErrno(reason, errno);
        link[length] = '\0';
        if (link[0] == '/') {
            current = link;
        } else {
            std::string::size_type slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    return FailWithErrno(reason, ELOOP);
}

// The bytes `write` produces, kept in memory so that nothing on disk is
// touched before they are all known.
bool Render(const std::function<bool(std::FILE*)>& write, std::string* bytes) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr) return false;
    bool ok = write(memory);
    ok = std::fclose(memory) == 0 && ok;
    if (ok) bytes->assign(buffer, size);
    std::free(buffer);
    return ok;
}

// Writes bytes[from..] at offset `from` of the file.
bool WriteAll(int fd, const std::string& bytes, size_t from = 0) {
    size_t done = from;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Mode of a file created where none was: what fopen's creation would give.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool ReplaceThroughTemporary(const std::string& target, int temporaryFd, const std::string& temporary,
                             const struct stat* old, const std::string& bytes, std::string* reason) {
    bool ok = fchmod(temporaryFd, old != nullptr ? (old->st_mode & 07777) : NewFileMode()) == 0;
    // Only a privileged writer can give the file back to its owner; anyone
    // else becomes its owner, as after deleting it and writing it anew.
    if (ok && old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid())) {
        [[maybe_unused]] int given = fchown(temporaryFd, old->st_uid, old->st_gid);
    }
    ok = ok && WriteAll(temporaryFd, bytes) && fsync(temporaryFd) == 0;
    int error = errno;
    ok = close(temporaryFd) == 0 && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) == 0) return true;
    if (ok) error = errno;
    unlink(temporary.c_str());
    return FailWithErrno(reason, error);
}

// Makes the file `fd` (now `oldSize` bytes) able to hold `bytes` without
// changing its first oldSize bytes; on failure the file is as it was. The
// file system's own reservation is asked for first (fallocate itself, never
// the C library's emulation of it, which reads through this write-only
// descriptor and writes zero bytes past the old end). Where the file system
// has none, the new tail (the bytes beyond the old size) is written at its
// place and synced: a full disk fails there, and the old size is then
// restored, before a byte of the old contents changed.
bool ReserveTail(int fd, off_t oldSize, const std::string& bytes) {
    off_t newSize = (off_t)bytes.size();
    if (newSize == 0 || fallocate(fd, 0, 0, newSize) == 0) return true;
    int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) {
        if (newSize <= oldSize) return true;  // the old blocks take the new contents
        errno = 0;
        if (WriteAll(fd, bytes, (size_t)oldSize) && fsync(fd) == 0) return true;
        error = errno != 0 ? errno : EIO;
    }
    // A reservation or a tail that failed part way is dropped again.
    [[maybe_unused]] int restored = ftruncate(fd, oldSize);
    errno = error;
    return false;
}

// For a writable file in a folder that is not: the space for the new contents
// is reserved first (ReserveTail), so that a full disk fails before a byte of
// the old contents goes; only then are they overwritten and the size set.
bool RewriteInPlace(const std::string& target, const std::string& bytes, std::string* reason) {
    int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return FailWithErrno(reason, errno);
    struct stat st;
    int error = 0;
    errno = 0;
    if (fstat(fd, &st) != 0 || !ReserveTail(fd, st.st_size, bytes) ||
        !(WriteAll(fd, bytes) && ftruncate(fd, (off_t)bytes.size()) == 0 && fsync(fd) == 0))
        error = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && error == 0) error = errno;
    return error == 0 || FailWithErrno(reason, error);
}

}  // namespace

bool ReplaceFileContents(const char* path, const std::function<bool(std::FILE*)>& write,
                         std::string* reason) {
    if (path == nullptr || path[0] == '\0') return FailWithErrno(reason, ENOENT);
    std::string target;
    if (!ResolveTarget(path, &target, reason)) return false;

    struct stat old;
    bool hadFile = stat(target.c_str(), &old) == 0;
    if (hadFile && !S_ISREG(old.st_mode)) return Fail(reason, "not a regular file");
    // A file its owner made read-only stays as it is, as an in-place write would.
    if (hadFile && access(target.c_str(), W_OK) != 0) return FailWithErrno(reason, errno);

    std::string bytes;
    errno = 0;
    if (!Render(write, &bytes)) return FailWithErrno(reason, errno != 0 ? errno : EIO);

    std::string temporary = target + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd >= 0)
        return ReplaceThroughTemporary(target, fd, temporary, hadFile ? &old : nullptr, bytes, reason);
    if (hadFile && (errno == EACCES || errno == EPERM)) return RewriteInPlace(target, bytes, reason);
    return FailWithErrno(reason, errno);
}
