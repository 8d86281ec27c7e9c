// Feeds arbitrary bytes to the playlist's text readers: database and drop
// texts (Cvml with ALBUM_LOCATION, CONTENT and LOCATION keys), .m3u lists and
// saved lists, and single locations; then walks, edits and saves the list.
//
// Every name is confined to a small fixture folder that is the working
// directory: a "/" survives only right after "scheme:" or "scheme:/" (so URLs
// stay URLs), any other "/" becomes "_". No absolute path can be formed, and
// the fixture's parent holds nothing but the fixture. Because the target
// changes its working directory, LLVMFuzzerInitialize turns relative corpus
// folders into absolute ones and sends artifacts to the starting directory.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "playlist.h"

namespace {

void WriteFile(const char* path, const std::string& text) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

char fixtureBase[] = "/tmp/ostrel-fuzz-XXXXXX";

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

void RemoveFixture() { nftw(fixtureBase, RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }

// Creates the fixture once and enters it; it is removed at exit.
bool EnterFixture() {
    static bool ready = false;
    if (ready) return true;
    if (mkdtemp(fixtureBase) == nullptr) return false;
    std::atexit(RemoveFixture);
    const char* base = fixtureBase;
    std::string work = std::string(base) + "/w";
    if (mkdir(work.c_str(), 0755) != 0 || chdir(work.c_str()) != 0) return false;
    WriteFile("a.mp3", "");
    WriteFile("b.mp3", "");
    WriteFile("album.cvm", "ALBUM { TITLE \"T\" ARTIST \"A\" TRACK { CONTENT \"a.mp3\" TITLE \"x\" } "
                           "TRACK { CONTENT \"http://h/s.mp3\" } TRACK 5 }");
    WriteFile("list.m3u", "a.mp3\nalbum.cvm\nlist.m3u\nsaved.pls\nhttp://h/x\n");
    WriteFile("saved.pls", "b.mp3\nlist.m3u\n-\n");
    mkdir("sub", 0755);
    WriteFile("sub/c.mp3", "");
    WriteFile("sub/index.cvm", "{ TRACK { CONTENT \"c.mp3\" } }");
    symlink(".", "sub/loop");
    ready = true;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 0;
    bool hasPrefix = false;
    texts.reserve(static_cast<size_t>(*argc) + 1);
    for (int i = 0; i < *argc; i++) {
        std::string arg = (*argv)[i];
        if (arg.compare(0, 17, "-artifact_prefix=") == 0) hasPrefix = true;
        if (i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '/') arg = std::string(cwd) + "/" + arg;
        texts.push_back(arg);
    }
    if (!hasPrefix) texts.push_back(std::string("-artifact_prefix=") + cwd + "/");
    for (std::string& text : texts) args.push_back(&text[0]);
    args.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !EnterFixture()) return 0;
    int mode = data[0] % 6;
    std::vector<char> text;
    for (size_t i = 1; i < size; i++) {
        char c = static_cast<char>(data[i]);
        size_t n = text.size();
        bool afterScheme = (n >= 1 && text[n - 1] == ':') || (n >= 2 && text[n - 1] == '/' && text[n - 2] == ':');
        text.push_back(c == '/' && !afterScheme ? '_' : c);
    }
    PlayList list;
    switch (mode) {
    case 0:
        list.AddDatabaseItem(text.data(), static_cast<unsigned>(text.size()));
        break;
    case 1:
        list.AddTrackItem(text.data(), static_cast<int>(text.size()));
        break;
    case 2:
        list.AddCategoryItem(text.data(), static_cast<int>(text.size()));
        break;
    case 3:
        WriteFile("fuzz.m3u", std::string(text.begin(), text.end()));
        list.Add("fuzz.m3u");
        break;
    case 4:
        WriteFile("fuzz.pls", std::string(text.begin(), text.end()));
        list.Load("fuzz.pls");
        break;
    default:
        text.push_back('\0');
        list.Add(text.data());
        break;
    }
    list.SetRandom(static_cast<char>(size & 1));
    list.SetLoop(static_cast<char>((size >> 1) & 1));
    for (int i = 0; i < 3; i++) list.Next();
    list.Previous();
    if (list.currentElement != nullptr) list.Remove(list.currentElement);
    list.Next();
    list.Save("out.pls");
    return 0;
}
