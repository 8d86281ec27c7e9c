// The "Playlist" panel: owns the program's one PlayList, shows it in a tree
// (groups as root rows, elements as child rows marked current or played) and,
// as the list's observer, turns its events into tree changes and engine
// commands. A row of buttons below the tree edits and walks the list.
#pragma once

#include "mystring.h"
#include "panel_stack.h"
#include "playlist.h"
#include "tree_view.h"

class PlaylistPanel : public PanelObject {
public:
    PlaylistPanel();
    ~PlaylistPanel() override;
    void Create(Widget parent) override;

    char Add(char* location);
    char Load(const char* path);
    void Clear();
    void Next();
    void Prev();
    char Save();
    char SaveAs(const char* path);
    Widget GetTreeWidget() { return tree ? tree->scrolledWindow : nullptr; }

    void OnPlayListEvent(int event, void* data);
    static void PlayListObserver(PlayList* list, int event, void* data, void* user);
    static void DoubleClickCallback(TreeView* tree, TreeItem* item, void* panel);
    static void PrevCallback(Widget w, XtPointer client, XtPointer call);
    static void NextCallback(Widget w, XtPointer client, XtPointer call);
    static void LoopCallback(Widget w, XtPointer client, XtPointer call);
    static void RandomCallback(Widget w, XtPointer client, XtPointer call);
    static void AddCallback(Widget w, XtPointer client, XtPointer call);
    static void DelCallback(Widget w, XtPointer client, XtPointer call);
    static void ClearCallback(Widget w, XtPointer client, XtPointer call);
    static void DropProc(Widget w, XtPointer client, XtPointer call);
    static void TransferProc(Widget w, XtPointer closure, Atom* selection, Atom* type, XtPointer value,
                             unsigned long* length, int* format);

    TreeView* tree;
    TreeIcon icons[2];
    PlayList playlist;
    MyString fileName;
};
