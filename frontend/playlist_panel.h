// The "Playlist" panel: owns the program's one PlayList, shows it in a tree
// (groups as root rows, elements as child rows marked current or played) and,
// as the list's observer, turns its events into tree changes and engine
// commands. A row of buttons below the tree edits and walks the list.
#pragma once

#include <functional>
#include <string>

#include "mystring.h"
#include "panel_stack.h"
#include "playlist.h"
#include "tree_view.h"

// The text of the box that says none of the `count` inputs could be added:
// "Could not add", each input in double quotes (separated by ", "), ".".
// A long input loses its middle (as ShownPath cuts it), a line break in it
// shows as "\n", and a name that would make its line longer than one such
// name starts a line of its own, so that the box stays narrower than the
// screen and both ends of each name show. Past the first BOX_NAMES_SHOWN
// names, "and N more" ends the text.
std::string NothingAddedMessage(const char* const* inputs, int count);

// When the box cannot name all `count` inputs: their number, then each one
// whole on a console line of its own.
void ListNothingAdded(const char* const* inputs, int count);

class PlaylistPanel : public PanelObject {
public:
    PlaylistPanel();
    ~PlaylistPanel() override;
    void Create(Widget parent) override;

    // Delegations to the playlist; results are the playlist's (1 success, 0 failure).
    char Add(char* location);
    void Clear();
    // Replace the playlist with what the `count` locations add (each as Add
    // takes it), or with the saved list at `path`: the engine stops, the list
    // is cleared, the new entries come in and the first becomes current. When
    // nothing can be added the playlist and playback stay as they were and a
    // box names the locations or the list. 1 when replaced. A list loaded
    // becomes `fileName`, the file "Save" writes.
    char Replace(const char* const* locations, int count);
    // Appends what each of the `count` locations adds (each as Add takes it);
    // one box names those that add nothing, which leave the playlist as it
    // was. 1 when any location added an element.
    char Append(const char* const* locations, int count);
    char Load(const char* path);
    void Next();
    void Prev();
    // Saves to `fileName`; without one, asks for a name through
    // askNameToSaveUnder (the answer comes back through SaveAs) and returns 0.
    char Save();
    // Saves to `path`, which becomes `fileName` when the save succeeds.
    char SaveAs(const char* path);
    Widget GetTreeWidget() { return tree ? tree->scrolledWindow : nullptr; }

    // The playlist's observer: model events become tree rows, icons and,
    // for CurrentChanged, engine commands and the LED title. Each event costs
    // O(1) in the panel: rows are found through the handles the model keeps.
    void OnPlayListEvent(int event, void* data);
    static void PlayListObserver(PlayList* list, int event, void* data, void* user);
    // Makes the double-clicked row current (a group row: its first element).
    static void DoubleClickCallback(TreeView* tree, TreeItem* item, void* panel);
    static void PrevCallback(Widget w, XtPointer client, XtPointer call);
    static void NextCallback(Widget w, XtPointer client, XtPointer call);
    static void LoopCallback(Widget w, XtPointer client, XtPointer call);
    static void RandomCallback(Widget w, XtPointer client, XtPointer call);
    static void AddCallback(Widget w, XtPointer client, XtPointer call);
    static void DelCallback(Widget w, XtPointer client, XtPointer call);
    static void ClearCallback(Widget w, XtPointer client, XtPointer call);
    static void DropProc(Widget w, XtPointer client, XtPointer call);
    // Appends a dropped category, album or title; `closure` is the panel.
    static void TransferProc(Widget w, XtPointer closure, Atom* selection, Atom* type, XtPointer value,
                             unsigned long* length, int* format);

    // What the panel asks of the window around it; the main window sets both
    // to its file dialogs. The Add button asks for a file to add (it comes
    // back through Add), Save without a file name for a name to save under.
    std::function<void()> askFileToAdd;
    std::function<void()> askNameToSaveUnder;

    TreeView* tree;
    TreeIcon icons[2];  // 0 the current element, 1 a played one
    PlayList playlist;
    MyString fileName;

private:
    // The playlist replaced by what `fill` adds, or, when it adds nothing,
    // kept and the box that names the `count` inputs shown.
    char ReplaceOrNameInputs(const std::function<void(PlayList&)>& fill, const char* const* inputs, int count);
    // Writes the list to `path`. A failure shows its reason in a box (result
    // 0); locations the file could not hold are named in a box.
    char SaveTo(const char* path);
    // Engine commands, the current icon and the LED title for a new current element.
    void OnCurrentChanged(CurrentChangedInfo* info);
    // A location too long for the engine's messages: a box, and the element
    // counts as one that failed to open.
    void RefuseLongLocation(const MyString& location);
};
