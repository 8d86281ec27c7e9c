/*
 * Lists a directory into a sorted, self-contained snapshot. dir_scan reads every record once,
 * copies each into its own allocation so the array outlives closedir, grows the array as needed
 * and sorts it with the caller's comparison; any failure frees all it gathered. dir_open wraps
 * that scan, sorted by name, in a handle. dir_read_entry then walks the handle, skipping "." and
 * "..", building directory "/" name and reading that path's status. dir_close frees the copies,
 * the array and the handle.
 */
#include "common/dirlist.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Smallest entry array dir_scan starts with, for file systems that report a
// tiny (or zero) size for a directory.
static const size_t DIR_MIN_CAPACITY = 16;

// Flags of a status record (DIR_ENTRY_*).
static int dir_flags_of(const struct stat* st) {
    int flags = 0;
    if (S_ISDIR(st->st_mode)) flags |= DIR_ENTRY_DIRECTORY;
    if (S_ISREG(st->st_mode)) flags |= DIR_ENTRY_REGULAR;
    // Only the owner-write bit decides read-only; group and other bits and actual access rights
    // are not consulted.
    if ((st->st_mode & S_IWUSR) == 0) flags |= DIR_ENTRY_READ_ONLY;
    return flags;
}

// A malloc'ed copy of `entry`, sized to its name.
static struct dirent* dir_copy_record(const struct dirent* entry) {
    // Only the header up to d_name plus the name and its NUL is copied, which may be smaller than
    // a full struct dirent.
    size_t size = offsetof(struct dirent, d_name) + std::strlen(entry->d_name) + 1;
    struct dirent* copy = static_cast<struct dirent*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, entry, size);
    return copy;
}

static void dir_free_records(struct dirent** records, size_t count) {
    for (size_t i = 0; i < count; i++) std::free(records[i]);
    std::free(records);
}

int dir_scan(const char* path, struct dirent*** out, DirFilter filter, DirCompare compare) {
    if (path == nullptr || out == nullptr) return -1;
    DIR* dir = opendir(path);
    if (dir == nullptr) return -1;
    struct stat st;
    if (fstat(dirfd(dir), &st) != 0) {
        closedir(dir);
        return -1;
    }
    // The array starts at a guess from the directory's size in bytes and
    // doubles (at least) whenever it fills, so any number of entries fits.
    size_t capacity = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) / 24;
    // A directory size of 4096 bytes gives 170 slots; a size of 200 gives 8, which is raised to
    // 16.
    if (capacity < DIR_MIN_CAPACITY) capacity = DIR_MIN_CAPACITY;
    struct dirent** records = static_cast<struct dirent**>(std::malloc(capacity * sizeof *records));
    size_t count = 0;
    bool failed = records == nullptr;
    while (!failed) {
        const struct dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        if (filter != nullptr && filter(entry) == 0) continue;
        // The count is returned as int, so it stops at INT_MAX.
        if (count >= static_cast<size_t>(INT_MAX)) {
            failed = true;
            break;
        }
        if (count == capacity) {
            size_t wanted = capacity * 2;
            if (fstat(dirfd(dir), &st) != 0) {
                failed = true;
                break;
            }
            // Rereading the size lets a directory that grew during the scan jump ahead: with
            // capacity 16 and a size now 4096, 341 slots are requested instead of 32.
            size_t from_size = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) / 12;
            if (from_size > wanted) wanted = from_size;
            struct dirent** grown =
                static_cast<struct dirent**>(std::realloc(records, wanted * sizeof *records));
            if (grown == nullptr) {
                failed = true;
                break;
            }
            records = grown;
            capacity = wanted;
        }
        struct dirent* copy = dir_copy_record(entry);
        if (copy == nullptr) {
            failed = true;
            break;
        }
        records[count++] = copy;
    }
    closedir(dir);
    if (failed) {
        // Only the first count slots hold records, so only those are freed.
        if (records != nullptr) dir_free_records(records, count);
        return -1;
    }
    if (count > 0 && compare != nullptr) {
        // std::sort hands over the elements themselves, while DirCompare takes pointers to
        // elements, so the addresses of the lambda's parameters are passed.
        std::sort(records, records + count, [compare](const struct dirent* a, const struct dirent* b) {
            return compare(&a, &b) < 0;
        });
    }
    *out = records;
    return static_cast<int>(count);
}

int dir_compare_names(const struct dirent** a, const struct dirent** b) {
    return std::strcmp((*a)->d_name, (*b)->d_name);
}

DirHandle* dir_open(const char* path) {
    if (path == nullptr || std::strlen(path) > static_cast<size_t>(DIR_PATH_MAX)) return nullptr;
    DirHandle* dir = static_cast<DirHandle*>(std::malloc(sizeof(DirHandle)));
    if (dir == nullptr) return nullptr;
    struct dirent** records = nullptr;
    int count = dir_scan(path, &records, nullptr, dir_compare_names);
    if (count <= 0) {
        // A count of 0 still comes with an allocated array to free; -1 leaves nothing allocated.
        if (count == 0) std::free(records);
        std::free(dir);
        return nullptr;
    }
    dir->entries = records;
    dir->count = count;
    dir->position = 0;
    // The length check on entry guarantees the path fits.
    std::strcpy(dir->path, path);
    return dir;
}

DirEntryInfo* dir_read_entry(DirHandle* dir, DirEntryInfo* out) {
    if (dir == nullptr || out == nullptr) return nullptr;
    const char* name;
    do {
        // The position moves before the entry is examined, so an entry that fails below is not
        // retried by the next call.
        if (dir->position >= dir->count) return nullptr;
        name = dir->entries[dir->position++]->d_name;
    } while (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0);
    int length = std::snprintf(out->path, sizeof out->path, "%s/%s", dir->path, name);
    // snprintf reports the untruncated length, so a longer result means the path was cut short.
    if (length < 0 || length > DIR_ENTRY_PATH_MAX) return nullptr;
    struct stat st;
    // stat follows symbolic links, so a link to a directory is flagged as a directory.
    if (stat(out->path, &st) != 0) return nullptr;
    out->flags = dir_flags_of(&st);
    return out;
}

bool dir_at_end(const DirHandle* dir) {
    return dir == nullptr || dir->position >= dir->count;
}

void dir_close(DirHandle* dir) {
    if (dir == nullptr) return;
    dir_free_records(dir->entries, static_cast<size_t>(dir->count));
    std::free(dir);
}

DirEntryInfo* dir_stat_entry(const char* path, DirEntryInfo* out) {
    if (path == nullptr || out == nullptr) return nullptr;
    // This check keeps the strcpy below within out->path.
    if (std::strlen(path) > static_cast<size_t>(DIR_ENTRY_PATH_MAX)) return nullptr;
    struct stat st;
    if (stat(path, &st) != 0) return nullptr;
    std::strcpy(out->path, path);
    out->flags = dir_flags_of(&st);
    return out;
}
