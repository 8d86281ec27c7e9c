// A temporary folder that the tests fill with files, directories and links;
// removed with everything in it when the fixture goes away.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class TempTree {
public:
    TempTree() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/ostrel-XXXXXX";
        char buffer[4096];
        std::snprintf(buffer, sizeof buffer, "%s", pattern.c_str());
        if (mkdtemp(buffer) != nullptr) root = buffer;
    }
    ~TempTree() {
        if (!root.empty()) nftw(root.c_str(), RemoveOne, 64, FTW_DEPTH | FTW_PHYS);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    bool Ok() const { return !root.empty(); }
    // The absolute path of `relative` (the root itself for "").
    std::string Path(const std::string& relative = "") const {
        return relative.empty() ? root : root + "/" + relative;
    }
    // Creates a file (and no directories) holding `content`; returns its path.
    std::string File(const std::string& relative, const std::string& content = "") const {
        std::string path = Path(relative);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return path;
    }
    std::string Dir(const std::string& relative) const {
        std::string path = Path(relative);
        mkdir(path.c_str(), 0755);
        return path;
    }
    // A symbolic link at `relative` whose target text is `target`.
    std::string Link(const std::string& target, const std::string& relative) const {
        std::string path = Path(relative);
        if (symlink(target.c_str(), path.c_str()) != 0) return "";
        return path;
    }

private:
    static int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
        if (type == FTW_DP) chmod(path, 0700);  // never through a link
        std::remove(path);
        return 0;
    }

    std::string root;
};

// The whole content of a file ("" when it cannot be read).
inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}
