// Measures adding one directory of N MPEG files to a playlist and walking
// it in list order to its end, for each N given (default 10000 100000).
// Prints the wall time of the add and of the walk, and the time per entry,
// so that linear growth shows as a constant per-entry figure.
//
//   playlist_walk [N ...]
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "playlist.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

struct Observed {
    long events;
    bool stopped;  // a CurrentChanged with stop 1: the order ran out
};

// Counts the observer's events, as a panel would see them.
void Observe(PlayList*, int event, void* data, void* user) {
    Observed* o = static_cast<Observed*>(user);
    o->events++;
    if (event == CurrentChanged && static_cast<CurrentChangedInfo*>(data)->stop) o->stopped = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; i++) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    std::printf("%10s %10s %12s %10s %12s\n", "entries", "add s", "add us/ent", "walk s", "walk us/ent");
    for (long n : counts) {
        char base[] = "/tmp/ostrel-bench-XXXXXX";
        if (mkdtemp(base) == nullptr) return 1;
        for (long i = 0; i < n; i++) {
            char name[64];
            std::snprintf(name, sizeof name, "%s/%08ld.mp3", base, (i * 7919) % n);  // created out of order
            std::FILE* f = std::fopen(name, "w");
            if (f == nullptr) return 1;
            std::fclose(f);
        }
        Observed observed = {0, false};
        PlayList list;
        list.SetCallback(Observe, &observed);
        auto start = std::chrono::steady_clock::now();
        list.Add(base);
        double add = Seconds(start);
        start = std::chrono::steady_clock::now();
        long steps = 0;
        while (!observed.stopped && list.currentElement != nullptr) {
            list.Next();
            steps++;
        }
        double walk = Seconds(start);
        if (steps != n) std::fprintf(stderr, "walked %ld steps for %ld entries\n", steps, n);
        std::printf("%10ld %10.3f %12.3f %10.3f %12.3f\n", n, add, add * 1e6 / n, walk, walk * 1e6 / n);
        nftw(base, RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    return 0;
}
