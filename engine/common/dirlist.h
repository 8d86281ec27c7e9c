// Sorted directory listing: reads a whole directory at open, sorts its
// entries by name (byte order) and hands them out one per call with their full
// path and kind. A handle is a snapshot; later changes to the directory are
// not seen. Used in the player process to add a directory's tracks in order.
#pragma once

#include <dirent.h>

// Longest directory path a handle keeps (without the NUL).
const int DIR_PATH_MAX = 1023;
// Longest full entry path (directory, "/", name) without the NUL.
const int DIR_ENTRY_PATH_MAX = 1027;

// Flags of DirEntryInfo, from the entry's status with symbolic links followed.
enum {
    DIR_ENTRY_REGULAR = 1,    // a regular file
    DIR_ENTRY_DIRECTORY = 2,  // a directory
    DIR_ENTRY_READ_ONLY = 4,  // the owner-write permission bit (0200) is clear
};

struct DirHandle {
    struct dirent** entries;  // copies of the records, sorted by name; "." and ".." included
    int count;                // number of entries
    int position;             // index of the next entry to examine
    char path[DIR_PATH_MAX + 1];
};

struct DirEntryInfo {
    char path[DIR_ENTRY_PATH_MAX + 1];  // full path of the entry
    int flags;                          // DIR_ENTRY_* bits
};

// Selects a record for dir_scan (non-zero keeps it).
typedef int (*DirFilter)(const struct dirent* entry);
// Orders two records for dir_scan, as strcmp orders texts.
typedef int (*DirCompare)(const struct dirent** a, const struct dirent** b);

// Lists `path` sorted by name. NULL when the directory cannot be opened or
// its status read, memory runs out, it has no entries at all, or the path is
// longer than DIR_PATH_MAX. Free the handle with dir_close.
DirHandle* dir_open(const char* path);
// Fills `out` for the next entry other than "." and "..", and returns it.
// NULL at the end of the listing, or when that entry's status cannot be read
// or its full path would not fit DIR_ENTRY_PATH_MAX: the position has moved
// past the entry either way, so a further call goes on with the next one
// (dir_at_end tells the two apart).
DirEntryInfo* dir_read_entry(DirHandle* dir, DirEntryInfo* out);
// True when dir_read_entry has examined every entry.
bool dir_at_end(const DirHandle* dir);
// Frees every entry copy, the array and the handle; NULL is ignored.
void dir_close(DirHandle* dir);
// Fills `out` for `path` itself (copied unchanged) and returns it; NULL when
// its status cannot be read or it is longer than DIR_ENTRY_PATH_MAX.
DirEntryInfo* dir_stat_entry(const char* path, DirEntryInfo* out);
// Reads every record of the directory `path` that `filter` (may be NULL)
// keeps, each copied into its own allocation, and sorts them with `compare`
// (may be NULL: system order). Stores the malloc'ed array through `out` (the
// caller frees each record and the array) and returns the count, or -1 when
// the directory cannot be read or memory runs out (then nothing is stored
// and nothing is left allocated).
int dir_scan(const char* path, struct dirent*** out, DirFilter filter, DirCompare compare);
// Byte-wise comparison (strcmp) of the names of two records.
int dir_compare_names(const struct dirent** a, const struct dirent** b);
