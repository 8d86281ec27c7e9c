/*
 * Intercepts open, open64, close, write, ioctl and poll, and answers calls on sound-device paths
 * from one shared script. Every other call goes to the next definition found through
 * dlsym(RTLD_NEXT). Opening an added path takes a free slot in fake_fds and a real /dev/null
 * descriptor. From then on find_fd recognises that number and routes it to fake_ioctl, fake_write
 * or the poll emulation, each of which reads and changes the Script from script(), appends a log
 * line and consults the per-request failure table. find_fd recognises nothing until
 * fake_oss_reset, run by the first script() call, has marked every slot free.
 */
#include "fake_oss.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/soundcard.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

// Decides which calls a descriptor accepts: mixer requests only on NODE_MIXER, DSP requests and
// writes only on NODE_DSP, and neither on NODE_PLAIN.
enum NodeKind { NODE_DSP, NODE_MIXER, NODE_PLAIN };

// A path that exists for the script; open_errno 0 lets it open, any other value is the errno its
// open fails with.
struct Node {
    std::string path;
    int open_errno;
};

// Open fake descriptors: plain data, usable before any constructor ran.
struct FakeFd {
    int fd;       // -1 when the slot is free
    int kind;
    // Copy of the opened path for log lines; fake_open refuses paths of 64 characters or more with
    // EMFILE, so the copy always fits with its terminator.
    char path[64];
};
// Zero-initialised, so every fd starts as 0 rather than -1; until fake_oss_reset sets them all to
// -1 and raises fake_fds_ready, find_fd and fake_oss_open_count treat no slot as open.
FakeFd fake_fds[64] = {};
bool fake_fds_ready = false;

// Everything a test scripts and reads back: the public FakeOss state, the nodes that exist, and
// the ioctl requests made to fail.
struct Script {
    FakeOss state;
    std::vector<Node> nodes;
    std::map<unsigned long, std::pair<int, int>> failing;  // request: errno, times left (-1 always)
};

// A function-local static is built on first use, whatever the order of static initialisation.
// initialised is set before fake_oss_reset runs because that function calls script() again; the
// inner call then returns s instead of recursing.
Script& script()
{
    static Script s;
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        s.state = FakeOss{};
        fake_oss_reset();
    }
    return s;
}

// Prefix match, so "/dev/dsp" also claims /dev/dsp0 and /dev/dsp9; a null path is left to the C
// library.
bool owned_path(const char* path)
{
    static const char* const prefixes[] = {"/dev/dsp", "/dev/mixer", "/dev/audio", "/proc/osfmach3/"};
    if (path == nullptr)
        return false;
    for (const char* p : prefixes)
        if (strncmp(path, p, strlen(p)) == 0)
            return true;
    return false;
}

// Only called for owned paths: /dev/mixer* is a mixer, /proc/... a plain file, and everything
// else, /dev/audio* included, a DSP.
int kind_of(const char* path)
{
    if (strncmp(path, "/dev/mixer", 10) == 0)
        return NODE_MIXER;
    if (strncmp(path, "/proc/", 6) == 0)
        return NODE_PLAIN;
    return NODE_DSP;
}

// Linear search over the 64 slots; a negative fd or an unready table never matches, so calls on
// ordinary descriptors fall through to the C library.
FakeFd* find_fd(int fd)
{
    if (!fake_fds_ready || fd < 0)
        return nullptr;
    for (FakeFd& f : fake_fds)
        if (f.fd == fd)
            return &f;
    return nullptr;
}

// Names for the log lines of failed opens; any other code is logged as the word errno.
const char* errno_name(int err)
{
    switch (err) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case EBUSY: return "EBUSY";
    case ENXIO: return "ENXIO";
    case ENODEV: return "ENODEV";
    case EINVAL: return "EINVAL";
    default: return "errno";
    }
}

// Names for ioctl log lines; an unlisted request is logged as unknown and then refused with EINVAL
// unless a scripted failure answers it first.
const char* ioctl_name(unsigned long request)
{
    switch (request) {
    case SNDCTL_DSP_RESET: return "SNDCTL_DSP_RESET";
    case SNDCTL_DSP_SYNC: return "SNDCTL_DSP_SYNC";
    case SNDCTL_DSP_SPEED: return "SNDCTL_DSP_SPEED";
    case SNDCTL_DSP_STEREO: return "SNDCTL_DSP_STEREO";
    case SNDCTL_DSP_POST: return "SNDCTL_DSP_POST";
    case SNDCTL_DSP_SETFRAGMENT: return "SNDCTL_DSP_SETFRAGMENT";
    case SNDCTL_DSP_GETFMTS: return "SNDCTL_DSP_GETFMTS";
    case SNDCTL_DSP_SETFMT: return "SNDCTL_DSP_SETFMT";
    case SNDCTL_DSP_GETCAPS: return "SNDCTL_DSP_GETCAPS";
    case SNDCTL_DSP_SETTRIGGER: return "SNDCTL_DSP_SETTRIGGER";
    case SOUND_MIXER_READ_VOLUME: return "SOUND_MIXER_READ_VOLUME";
    case SOUND_MIXER_WRITE_VOLUME: return "SOUND_MIXER_WRITE_VOLUME";
    case SOUND_MIXER_READ_PCM: return "SOUND_MIXER_READ_PCM";
    case SOUND_MIXER_WRITE_PCM: return "SOUND_MIXER_WRITE_PCM";
    default: return "unknown";
    }
}

// Requests whose argument the caller fills in; their value goes into the log.
bool takes_value(unsigned long request)
{
    // Example: SNDCTL_DSP_SPEED with 44100 logs "ioctl /dev/dsp SNDCTL_DSP_SPEED 44100", while a
    // read such as SNDCTL_DSP_GETCAPS logs the request name alone.
    switch (request) {
    case SNDCTL_DSP_SPEED:
    case SNDCTL_DSP_STEREO:
    case SNDCTL_DSP_SETFRAGMENT:
    case SNDCTL_DSP_SETFMT:
    case SNDCTL_DSP_SETTRIGGER:
    case SOUND_MIXER_WRITE_VOLUME:
    case SOUND_MIXER_WRITE_PCM:
        return true;
    default:
        return false;
    }
}

// Output runs unless a trigger without PCM_ENABLE_OUTPUT holds it back.
bool output_on(const FakeOss& st)
{
    // trigger -1, meaning none sent yet, counts as on; ~PCM_ENABLE_OUTPUT, which the tested module
    // sends at open, counts as off.
    return st.trigger == -1 || (st.trigger & PCM_ENABLE_OUTPUT) != 0;
}

// Resolves the next definition of name after this object, so the interposed functions reach the C
// library without calling themselves; looked up again on every call.
template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using CloseFn = int (*)(int);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using IoctlFn = int (*)(int, unsigned long, ...);
using PollFn = int (*)(pollfd*, nfds_t, int);

// The path must equal an added node exactly. A missing one fails with ENOENT and a scripted
// open_errno with that code, each logged with its errno name. Success takes the first free slot,
// opens a real /dev/null descriptor so the number is unique in the process, and logs the access
// mode as r, w or rw.
int fake_open(const char* path, int flags)
{
    Script& s = script();
    const char* mode = (flags & O_ACCMODE) == O_RDONLY ? "r" : (flags & O_ACCMODE) == O_WRONLY ? "w" : "rw";
    auto node = std::find_if(s.nodes.begin(), s.nodes.end(), [&](const Node& n) { return n.path == path; });
    int err = node == s.nodes.end() ? ENOENT : node->open_errno;
    if (err != 0) {
        s.state.log.push_back(std::string("open ") + path + " " + errno_name(err));
        errno = err;
        return -1;
    }
    FakeFd* slot = nullptr;
    for (FakeFd& f : fake_fds)
        if (f.fd < 0) {
            slot = &f;
            break;
        }
    // No free slot, or a path too long for the slot, fails with EMFILE and, unlike the scripted
    // failures, writes no log line.
    if (slot == nullptr || strlen(path) >= sizeof slot->path) {
        errno = EMFILE;
        return -1;
    }
    // Calls the real open so the interposed one is not re-entered; O_CLOEXEC closes the descriptor
    // on exec.
    int fd = real<OpenFn>("open")("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The slot is taken only after the real open succeeded, so a failed /dev/null open leaves it
    // free and errno as the real open set it.
    slot->fd = fd;
    slot->kind = kind_of(path);
    strcpy(slot->path, path);
    s.state.log.push_back(std::string("open ") + path + " " + mode);
    return fd;
}

// The DSP and mixer requests; arg is the int the request points at.
int fake_ioctl(FakeFd* f, unsigned long request, int* arg)
{
    Script& s = script();
    FakeOss& st = s.state;
    std::string line = std::string("ioctl ") + f->path + " " + ioctl_name(request);
    if (takes_value(request) && arg != nullptr)
        line += " " + std::to_string(*arg);
    // Logged before any check, so scripted failures, wrong-node requests and null arguments all
    // still appear in the log.
    st.log.push_back(line);

    // A scripted failure wins over every other check. A positive count is used up one call at a
    // time, and -1 never reaches 0 and so fails every call. Example: times 5 fails five calls and
    // the sixth proceeds.
    auto failing = s.failing.find(request);
    if (failing != s.failing.end() && failing->second.second != 0) {
        if (failing->second.second > 0)
            failing->second.second--;
        errno = failing->second.first;
        return -1;
    }
    bool mixer_request = request == SOUND_MIXER_READ_VOLUME || request == SOUND_MIXER_WRITE_VOLUME ||
                         request == SOUND_MIXER_READ_PCM || request == SOUND_MIXER_WRITE_PCM;
    // A mixer request must go to a mixer node and a DSP request to a DSP node; plain nodes take
    // neither and answer EINVAL.
    if (mixer_request != (f->kind == NODE_MIXER) || f->kind == NODE_PLAIN) {
        errno = EINVAL;
        return -1;
    }
    // RESET, SYNC and POST carry no value; every other request, recognised or not, needs an int
    // pointer or fails with EFAULT.
    bool needs_arg = request != SNDCTL_DSP_RESET && request != SNDCTL_DSP_SYNC && request != SNDCTL_DSP_POST;
    if (needs_arg && arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    switch (request) {
    case SNDCTL_DSP_GETCAPS: *arg = st.caps; break;
    case SNDCTL_DSP_GETFMTS: *arg = st.formats; break;
    // Turning output on releases whatever the held-back buffer held, so writes get room again;
    // turning it off keeps held as it is.
    case SNDCTL_DSP_SETTRIGGER:
        st.trigger = *arg;
        if (output_on(st))
            st.held = 0;
        break;
    case SNDCTL_DSP_SETFMT:
        // An unaccepted or multi-bit format is answered with the lowest set bit of accepted.
        // Example: accepted AFMT_S16_BE only and AFMT_S16_LE asked for gives AFMT_S16_BE back;
        // with accepted 0 the answer is 0.
        if ((*arg & st.accepted) == 0 || (*arg & (*arg - 1)) != 0)
            *arg = st.accepted & -st.accepted;
        break;
    // Any nonzero stereo request is answered 1.
    case SNDCTL_DSP_STEREO: *arg = *arg != 0; break;
    case SOUND_MIXER_READ_VOLUME: *arg = st.mixer_volume; break;
    case SOUND_MIXER_WRITE_VOLUME: st.mixer_volume = *arg; break;
    case SOUND_MIXER_READ_PCM: *arg = st.mixer_pcm; break;
    case SOUND_MIXER_WRITE_PCM: st.mixer_pcm = *arg; break;
    case SNDCTL_DSP_RESET:
    case SNDCTL_DSP_SYNC:
    case SNDCTL_DSP_POST:
    // Accepted without changing the script or the caller's value.
    case SNDCTL_DSP_SPEED:
    case SNDCTL_DSP_SETFRAGMENT:
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    return 0;
}

ssize_t fake_write(FakeFd* f, const void* data, size_t n)
{
    FakeOss& st = script().state;
    // The size is logged before any check, so refused writes are logged too; the "blocked" and
    // "EAGAIN" markers below are appended to this same line.
    st.log.push_back(std::string("write ") + f->path + " " + std::to_string(n));
    // Checks run in a fixed order: node kind, write_errno, the EAGAIN countdown (-1 never ends),
    // then the held-back buffer.
    if (f->kind != NODE_DSP) {
        errno = EBADF;
        return -1;
    }
    if (st.write_errno != 0) {
        errno = st.write_errno;
        return -1;
    }
    if (st.eagain_writes != 0) {
        if (st.eagain_writes > 0)
            st.eagain_writes--;
        errno = EAGAIN;
        return -1;
    }
    // write_chunk caps each call: 10000 bytes with write_chunk 3000 are taken as 3000, 3000, 3000
    // and 1000 over four calls.
    size_t taken = st.write_chunk > 0 ? std::min(n, static_cast<size_t>(st.write_chunk)) : n;
    // Bytes count against held only while output is off and a buffer size is set; with output on,
    // everything taken is played.
    if (!output_on(st) && st.buffer_size > 0) {
        size_t room = static_cast<size_t>(st.buffer_size - st.held);
        // A blocking descriptor asking for more than the room left is logged as blocked and fails
        // with EIO instead of waiting.
        if (taken > room && (fcntl(f->fd, F_GETFL) & O_NONBLOCK) == 0) {
            st.log.back() += " blocked";
            errno = EIO;
            return -1;
        }
        // Non-blocking and full gives EAGAIN; otherwise only what fits is taken, which makes a
        // partial write.
        if (room == 0) {
            st.log.back() += " EAGAIN";
            errno = EAGAIN;
            return -1;
        }
        taken = std::min(taken, room);
        st.held += static_cast<int>(taken);
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Accepted bytes are recorded even while held, so played is the order in which the module
    // handed them over.
    st.played.insert(st.played.end(), bytes, bytes + taken);
    return static_cast<ssize_t>(taken);
}

// The mode argument exists only with O_CREAT or O_TMPFILE, so va_arg reads it only then. O_TMPFILE
// is compared as a whole mask because it includes the O_DIRECTORY bit.
int open_common(const char* name, const char* path, int flags, va_list ap)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = va_arg(ap, mode_t);
    if (owned_path(path))
        return fake_open(path, flags);
    return real<OpenFn>(name)(path, flags, mode);
}

}  // namespace

// Points into the one script; tests change its fields directly between calls.
FakeOss* fake_oss()
{
    return &script().state;
}

// Restores the defaults and empties nodes, failures, played bytes and the log. Open fake
// descriptors are left alone, so one opened before a reset is still routed and counted.
void fake_oss_reset()
{
    if (!fake_fds_ready) {
        for (FakeFd& f : fake_fds)
            f.fd = -1;
        fake_fds_ready = true;
    }
    Script& s = script();
    s.state.caps = DSP_CAP_TRIGGER;
    s.state.formats = AFMT_U8 | AFMT_MU_LAW | AFMT_S16_LE;
    s.state.accepted = s.state.formats;
    s.state.mixer_volume = 0x4b4b;
    s.state.mixer_pcm = 0x4b4b;
    s.state.trigger = -1;
    s.state.eagain_writes = 0;
    s.state.no_room_polls = 0;
    s.state.write_errno = 0;
    s.state.write_chunk = 0;
    s.state.buffer_size = 0;
    s.state.held = 0;
    s.state.polls = 0;
    s.state.played.clear();
    s.state.log.clear();
    s.nodes.clear();
    s.failing.clear();
}

// Nodes are matched by exact string, so a path added twice answers with its first entry.
void fake_oss_add(const char* path, int open_errno)
{
    script().nodes.push_back(Node{path, open_errno});
}

// Replaces any earlier setting for the same request; times 0 leaves the request working.
void fake_oss_fail_ioctl(unsigned long request, int err, int times)
{
    script().failing[request] = {err, times};
}

int fake_oss_open_count()
{
    int count = 0;
    for (const FakeFd& f : fake_fds)
        count += fake_fds_ready && f.fd >= 0;
    return count;
}

// Compares only the first prefix.size() characters, so an empty prefix returns the whole log.
std::vector<std::string> fake_oss_log_matching(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : script().state.log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

// The interposed C library entry points.
extern "C" {

// The optional mode is collected here because only this variadic frame can read it.
int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = open_common("open", path, flags, ap);
    va_end(ap);
    return fd;
}

// Defined as well because a caller built with large-file support may call open64 instead of open.
int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    int fd = open_common("open64", path, flags, ap);
    va_end(ap);
    return fd;
}

// Frees the slot and logs the close, then always closes the underlying descriptor, so its number
// can be reused by either kind of open.
int close(int fd)
{
    FakeFd* f = find_fd(fd);
    if (f != nullptr) {
        script().state.log.push_back(std::string("close ") + f->path);
        f->fd = -1;
    }
    return real<CloseFn>("close")(fd);
}

ssize_t write(int fd, const void* data, size_t n)
{
    FakeFd* f = find_fd(fd);
    if (f != nullptr)
        return fake_write(f, data, n);
    return real<WriteFn>("write")(fd, data, n);
}

// The optional third argument is taken as a pointer; fake_ioctl dereferences it only for requests
// that need a value.
int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    FakeFd* f = find_fd(fd);
    if (f != nullptr)
        return fake_ioctl(f, request, static_cast<int*>(arg));
    return real<IoctlFn>("ioctl")(fd, request, arg);
}

// A single DSP descriptor has room unless its held-back buffer is full.
// (The C library declares the array write-only, which it is not.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Only a one-entry poll on a fake descriptor is answered here, at once and without waiting. Mixer
// and plain nodes always have room. no_room_polls forces "no room" on the DSP whatever held is,
// and counts down unless it is -1. polls counts every call answered here.
int poll(pollfd* fds, nfds_t count, int timeout)
{
    FakeFd* f = count == 1 ? find_fd(fds[0].fd) : nullptr;
    if (f == nullptr)
        return real<PollFn>("poll")(fds, count, timeout);
    FakeOss& st = script().state;
    st.polls++;
    bool room = f->kind != NODE_DSP || output_on(st) || st.buffer_size == 0 || st.held < st.buffer_size;
    if (f->kind == NODE_DSP && st.no_room_polls != 0) {
        if (st.no_room_polls > 0)
            st.no_room_polls--;
        room = false;
    }
    // Only POLLOUT is ever reported, and only if the caller asked for it; the result is 1 or 0,
    // the latter standing for a time-out.
    fds[0].revents = room ? static_cast<short>(fds[0].events & POLLOUT) : 0;
    return fds[0].revents != 0;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // extern "C"
