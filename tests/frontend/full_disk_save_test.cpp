// Saves rewritten in place (a writable file in a folder its user may not
// write) on a file system that has no fallocate and no free block left: a
// save either writes the whole new contents or leaves the file byte for byte
// as it was. The file system is a small tmpfs mounted in a mount namespace of
// a child process; a seccomp filter makes fallocate fail there as it fails on
// NFS v3 or FUSE (EOPNOTSUPP), and the save runs as the user "nobody".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "mystring.h"
#include "playlist.h"
#include "preferences.h"
#include "test_home.h"

namespace {

const uid_t nobody = 65534;

// fallocate fails with EOPNOTSUPP from now on in this process; false when
// the filter could not be installed.
bool WithoutFallocate() {
#if defined(__x86_64__)
    const unsigned arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const unsigned arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Writes to `path` until the file system has no byte left.
void FillUp(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    close(fd);
}

struct Outcome {
    std::string failure;  // what went wrong around the save (empty: it ran)
    bool saved = false;
    std::string after;    // the file's bytes after the save
};

// Runs `save` on a file that holds `old`, in a folder "nobody" may not write,
// on a full 64 KiB tmpfs without fallocate, as "nobody", in a child process.
Outcome SaveOnAFullDisk(const std::string& old, const std::function<bool(const std::string&)>& save) {
    Outcome outcome;
    TempDir mountPoint;
    int report[2];
    if (pipe(report) != 0) return {"no pipe", false, ""};
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const std::string root = mountPoint.root(), folder = root + "/locked", file = folder + "/saved";
        auto fail = [&](const char* what) {
            std::string line = std::string("!") + what + ": " + strerror(errno);
            [[maybe_unused]] ssize_t n = write(report[1], line.data(), line.size());
            _exit(1);
        };
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            fail("mount namespace");
        if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) fail("tmpfs");
        if (mkdir(folder.c_str(), 0755) != 0 || !write_text_file(file, old) || chown(file.c_str(), nobody, nobody) != 0 ||
            chmod(folder.c_str(), 0555) != 0)
            fail("the saved file");
        FillUp(root + "/filler");
        if (!WithoutFallocate()) fail("seccomp filter");
        if (setgid(nobody) != 0 || setuid(nobody) != 0) fail("user nobody");
        std::string line = save(file) ? "1" : "0";
        line += read_text_file(file);
        [[maybe_unused]] ssize_t n = write(report[1], line.data(), line.size());
        _exit(0);
    }
    close(report[1]);
    std::string line;
    char buffer[4096];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (line.empty() || line[0] == '!' || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"the child failed (status " + std::to_string(status) + ") " + line, false, ""};
    outcome.saved = line[0] == '1';
    outcome.after = line.substr(1);
    return outcome;
}

class FullDiskSave : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            if (getenv("CI") != nullptr) FAIL() << "mounting a small file system needs root";
            GTEST_SKIP() << "mounting a small file system needs root";
        }
    }

    // Each save: a smaller file (no block needed), a larger one within the
    // old file's block, and one that needs blocks the disk does not have.
    void Check(const std::string& what, const std::string& expected, const std::function<bool(const std::string&)>& save) {
        SCOPED_TRACE(what + " of " + std::to_string(expected.size()) + " bytes");
        Outcome outcome = SaveOnAFullDisk(old, save);
        ASSERT_EQ(outcome.failure, "");
        if (expected.size() < 4096) {
            EXPECT_TRUE(outcome.saved) << "a save that fits fails";
            EXPECT_EQ(outcome.after, expected);
        } else {
            EXPECT_FALSE(outcome.saved);
            EXPECT_EQ(outcome.after, old) << "a failed save changed the file";
        }
    }

    const std::string old = "/music/" + std::string(20, 'o') + ".mp3\n";  // 32 bytes
    TempDir scratch;
};

TEST_F(FullDiskSave, APlaylistSaveWritesAllOrNothing) {
    ASSERT_EQ(old.size(), 32u);
    for (int entries : {1, 3, 200}) {
        PlayList list;
        for (int i = 0; i < entries; i++) list.AddFile(("/b/" + std::string(i % 2 ? 60 : 2, 'x') + ".mp3").c_str());
        std::string plain = scratch.path("plain.pls");
        ASSERT_EQ(list.Save(plain.c_str()), 1);
        Check("a list", read_text_file(plain), [&list](const std::string& path) { return list.Save(path.c_str()) == 1; });
    }
}

TEST_F(FullDiskSave, APreferencesSaveWritesAllOrNothing) {
    TestHome home;
    home.Enter();
    Preferences store([](const char*, const char*) { return true; }, [](const char*, const char*) {});
    for (int notes : {0, 1, 6}) {
        for (int i = 1; i <= notes; i++)
            store.SetString(("NOTE" + std::to_string(i)).c_str(), std::string(900, 'n').c_str(), "");
        std::string plain = scratch.path("plain-preferences");
        ASSERT_TRUE(ReplaceFileWithTree(MyString(plain.c_str()), store.root, nullptr));
        Check("the preferences", read_text_file(plain), [&store](const std::string& path) {
            return ReplaceFileWithTree(MyString(path.c_str()), store.root, nullptr);
        });
    }
}

}  // namespace
