// Measures the tree view on $DISPLAY, for each N given (default 10000 100000):
// adding N rows (one group row, N element rows with an empty icon column, as
// the playlist shows a directory) with an Update after each,
//   burst     every row added in one go, drawn when the event loop runs again;
//   per turn  the event loop run after every Update (one model event a turn);
// then ShowItem of the last row (scroll and redraw), and removing the first
// element (the row index is built again). Prints wall and CPU times, the time
// per row, and the resident memory per row of the burst, so that linear growth
// shows as constant per-row figures.
//
//   tree_view_bench [N ...]
#include <X11/Intrinsic.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tree_view.h"

namespace {

XtAppContext app;
Widget shell;

struct Clock {
    double wall, cpu;
};

Clock Now() {
    timespec w, c;
    clock_gettime(CLOCK_MONOTONIC, &w);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
    return {w.tv_sec + w.tv_nsec * 1e-9, c.tv_sec + c.tv_nsec * 1e-9};
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Runs the event loop until nothing is pending and the server has drawn it all.
void Drain() {
    do {
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        XSync(XtDisplay(shell), False);
    } while (XtAppPending(app));
}

// Times of `what`, and per row when it was done for n rows.
void Report(const char* what, long n, Clock start, Clock end) {
    printf("  %-34s %9.1f ms wall %9.1f ms CPU", what, (end.wall - start.wall) * 1e3, (end.cpu - start.cpu) * 1e3);
    if (n > 1) printf(" %8.2f us/row", (end.wall - start.wall) * 1e6 / n);
    printf("\n");
}

struct View {
    Widget form;
    TreeView* tree;
    TreeItem* group;
};

View MakeView() {
    View v;
    v.form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    v.tree = new TreeView(v.form, nullptr, "No entry");
    XtVaSetValues(v.tree->scrolledWindow, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(v.tree->scrolledWindow);
    if (!XtIsRealized(shell)) XtRealizeWidget(shell);
    Drain();
    v.group = v.tree->AddItem("/home/user/Music/Some Artist - Some Album", nullptr, nullptr);
    v.tree->SetItemOpen(v.group, 1);
    return v;
}

void EndView(View& v) {
    delete v.tree;
    XtDestroyWidget(v.form);
    Drain();
    malloc_trim(0);
}

TreeItem* AddRow(View& v, long i) {
    char name[96];
    snprintf(name, sizeof name, "%06ld - Some Artist - A Title Of Medium Length.mp3", i);
    TreeItem* item = v.tree->AddItem(name, v.group, nullptr);
    v.tree->SetItemIcon(item, -1);
    v.tree->Update();
    return item;
}

void Measure(long n) {
    printf("%ld rows\n", n);
    {
        View v = MakeView();
        long before = ResidentBytes();
        Clock start = Now();
        TreeItem* last = nullptr;
        for (long i = 0; i < n; i++) last = AddRow(v, i);
        Clock added = Now();
        Drain();
        Clock drawn = Now();
        long after = ResidentBytes();
        Report("burst: add + Update", n, start, added);
        Report("burst: then drawn once", n, added, drawn);
        printf("  %-34s %9.1f bytes/row\n", "burst: resident memory", (double)(after - before) / n);
        Clock s = Now();
        v.tree->ShowItem(last);
        Drain();
        Report("ShowItem(last) and redraw", 1, s, Now());
        s = Now();
        v.tree->RemoveItem(v.group->firstChild);
        v.tree->Update();
        Drain();
        Report("remove first row, rebuild, redraw", 1, s, Now());
        EndView(v);
    }
    {
        View v = MakeView();
        Clock start = Now();
        for (long i = 0; i < n; i++) {
            AddRow(v, i);
            while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        }
        Drain();
        Report("per turn: add + Update + redraw", n, start, Now());
        EndView(v);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "tree_view_bench: DISPLAY is not set\n");
        return 1;
    }
    int xtArgc = 1;
    shell = XtVaAppInitialize(&app, "TreeViewBench", nullptr, 0, &xtArgc, argv, nullptr, XmNwidth, 400, XmNheight, 300,
                              nullptr);
    std::vector<long> counts;
    for (int i = 1; i < argc; i++) counts.push_back(atol(argv[i]));
    if (counts.empty()) counts = {10000, 100000};
    printf("tree view of 400 x 300 pixels\n");
    for (long n : counts)
        if (n > 0) Measure(n);
    return 0;
}
