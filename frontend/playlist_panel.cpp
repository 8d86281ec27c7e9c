/*
 * Builds the playlist panel's widgets and turns the playlist's events into tree rows, icons and
 * engine commands. Create lays a tree over a row of buttons, makes the tree's scrolled window a
 * drop site and registers the panel as the PlayList's observer. From then on every change to the
 * model arrives through PlayListObserver and OnPlayListEvent, which find rows through the handles
 * the model keeps. Replace, Load and Append change the list and, for inputs that add nothing, go
 * through TellNothingAdded. A new current element drives guiPlayerState, guiInputState,
 * pendingInputName and the LED title, state shared with the rest of the program.
 */
#include "playlist_panel.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "box_text.h"
#include "console.h"
#include "control_message.h"
#include "dialogs.h"
#include "drop_site.h"
#include "engine_link.h"
#include "form_layout.h"
#include "globals.h"
#include "images.h"
#include "launch.h"
#include "led_panel.h"
#include "preference_values.h"
#include "repeated_box.h"

namespace {

// Icon values of an element row: an index into the panel's icon table, or
// the blank column.
enum { ICON_BLANK = TREE_EMPTY_ICON_COLUMN, ICON_CURRENT = 0, ICON_PLAYED = 1 };

// The icon serves as both the sensitive and the insensitive label, so a greyed button still shows
// its picture. `client` reaches `callback` on each activation.
Widget MakePixmapButton(Widget form, const char* name, Pixmap icon, const char* accelerator, char mnemonic,
                        XtCallbackProc callback, XtPointer client) {
    Widget button = XtVaCreateManagedWidget(
        name, xmPushButtonWidgetClass, form, XmNlabelType, XmPIXMAP, XmNlabelPixmap, icon, XmNlabelInsensitivePixmap,
        icon, XmNmarginHeight, 0, XmNmarginWidth, 3, XmNaccelerator, accelerator, XmNmnemonic, (KeySym)mnemonic, nullptr);
    XtAddCallback(button, XmNactivateCallback, callback, client);
    return button;
}

// The toggle starts unset with its label at the left edge, and each change of state calls
// `callback` with `client`.
Widget MakeToggle(Widget form, const char* name, XtCallbackProc callback, XtPointer client) {
    Widget toggle = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, form, XmNset, False, XmNalignment,
                                            XmALIGNMENT_BEGINNING, nullptr);
    XtAddCallback(toggle, XmNvalueChangedCallback, callback, client);
    return toggle;
}

// Stops the engine and closes its input. A STOP to an engine that is stopped
// already stops nothing (INPUT_CLOSE stops it anyway): it is not sent.
void StopAndCloseInput() {
    if (!EngineStopped()) SendToEngine(CV_MSG_COMMAND_STOP);
    SendToEngine(CV_MSG_COMMAND_INPUT_CLOSE);
}

// The box of a location too long to open: one at a time, however many
// elements become current meanwhile (a burst of "-next", a held key).
RepeatedMessageBox tooLongBox("Playlist", "Ostrel Error");

// A name as a box line shows it: a line break as "\\n", so that one name
// stays on one line.
std::string OneLineName(const std::string& name) {
    // A name "a", line break, "b" becomes the four characters a\nb, so the box cannot split it
    // over two lines.
    std::string shown;
    for (char c : name) {
        if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

// The box text about locations a save left out of the list file at `path`;
// a line break in a location shows as "\n".
std::string SkippedLocationsText(const char* path, const std::vector<std::string>& skipped) {
    // Each skipped name is first put on one line and only then shortened, so ShownPath measures
    // the text the box shows. With BOX_NAMES_SHOWN + 3 names skipped, the text ends in "and 3
    // more.".
    std::string text = "Warning: the playlist was saved to " + ShownPath(path) +
                       " without these entries, which a playlist file cannot hold (a name with a line break,"
                       " or longer than " + std::to_string(PLAYLIST_LINE_MAX) + " bytes):";
    for (size_t i = 0; i < skipped.size() && i < BOX_NAMES_SHOWN; i++)
        text += "\n" + ShownPath(OneLineName(skipped[i]).c_str());
    if (skipped.size() > BOX_NAMES_SHOWN)
        text += "\nand " + std::to_string(skipped.size() - BOX_NAMES_SHOWN) + " more.";
    return text;
}

// The longest line of names a box shows: "Could not add", a whole shown
// path in double quotes and the "." or "," after it.
const size_t longestNamesLine = sizeof "Could not add \"\"." - 1 + PREFERENCES_SHOWN_PATH;

}  // namespace

// lineStart marks where the current box line begins, so each check measures only that line.
std::string NothingAddedMessage(const char* const* inputs, int count) {
    std::string message = "Could not add";
    size_t lineStart = 0;
    // No more than BOX_NAMES_SHOWN names go into the box; the cast keeps the comparison in int, as
    // `count` is.
    int shown = std::min(count, static_cast<int>(BOX_NAMES_SHOWN));
    for (int i = 0; i < shown; i++) {
        // A null input shows as an empty pair of quotes.
        std::string name = "\"" + ShownPath(OneLineName(inputs[i] != nullptr ? inputs[i] : "").c_str()) + "\"";
        // The comma goes on before the break is chosen, so it ends the previous line.
        if (i > 0) message += ',';
        // With the space before it and the "," or "." after it.
        bool newLine = i > 0 && message.size() - lineStart + name.size() + 2 > longestNamesLine;
        // Example with longestNamesLine at 17 + 120 = 137: after "Could not add "a"," the line
        // holds 18 bytes. A quoted 120-byte path (122) gives 18 + 122 + 2 = 142 > 137, so it
        // starts a new line; "b" quoted gives 23 and stays. The first name never breaks, since i >
        // 0.
        message += newLine ? '\n' : ' ';
        // The next measurement counts from just after the line break.
        if (newLine) lineStart = message.size();
        message += name;
    }
    // With count = BOX_NAMES_SHOWN + 2, the text ends ",\nand 2 more.", the final "." coming from
    // the return.
    if (count > shown) message += ",\nand " + std::to_string(count - shown) + " more";
    return message + ".";
}

// Nothing is printed when the box named every input. Otherwise the console gets every input, not
// only the unnamed ones, each whole but with line breaks shown as "\n".
void ListNothingAdded(const char* const* inputs, int count) {
    if (count <= static_cast<int>(BOX_NAMES_SHOWN)) return;
    ConsolePrint(0, 0, ("Could not add these " + std::to_string(count) + " inputs:").c_str());
    for (int i = 0; i < count; i++) ConsolePrint(0, 0, OneLineName(inputs[i] != nullptr ? inputs[i] : "").c_str());
}

namespace {

// The box naming inputs that added nothing, and, when it cannot name them
// all, the console's list.
void TellNothingAdded(const char* const* inputs, int count) {
    // The box comes first, then the console list for what it could not name.
    ShowMessage("Ostrel", NothingAddedMessage(inputs, count).c_str());
    ListNothingAdded(inputs, count);
}

}  // namespace

// The icon table stays zeroed until Create fills it.
PlaylistPanel::PlaylistPanel() : tree(nullptr), icons{} {}

PlaylistPanel::~PlaylistPanel() {}

void PlaylistPanel::Create(Widget parent) {
    // The form is managed only at the end, after all children and their attachments are set up.
    Widget form = XtVaCreateWidget("playlist_form", xmFormWidgetClass, parent, nullptr);

    // The button row is pinned to the left, right and bottom. The tree's bottom is attached to it,
    // so the tree takes up every change of height.
    Widget buttonForm =
        XtVaCreateManagedWidget("button_form", xmFormWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // The order here is the order on screen, left to right. The index used just below also depends
    // on it. Database gets no client data, while the other buttons get the panel.
    Widget buttons[] = {
        MakePixmapButton(buttonForm, "Prev", prevIcon, "<Key>p", 'P', PrevCallback, this),
        MakePixmapButton(buttonForm, "Next", nextIcon, "<Key>n", 'N', NextCallback, this),
        MakeToggle(buttonForm, "Loop", LoopCallback, this),
        MakeToggle(buttonForm, "Random", RandomCallback, this),
        CreatePushButton(" Database ", buttonForm, StartDatabaseEditor, nullptr),
        CreatePushButton(" Add ", buttonForm, AddCallback, this),
        CreatePushButton(" Del ", buttonForm, DelCallback, this),
        CreatePushButton(" Clear ", buttonForm, ClearCallback, this),
    };
    // Index 6 is " Del "; reordering the array means changing this index too.
    XtVaSetValues(buttons[6], XmNaccelerator, "<Key>Delete", nullptr);
    Widget left = nullptr;
    // Each button is attached in the row after the previous one; the first gets nullptr.
    for (Widget button : buttons) {
        AttachInRow(button, left);
        left = button;
    }

    tree = new TreeView(form, nullptr, "No entry");
    // The panel goes into the scrolled window's userData, where DropProc reads it back, since the
    // drop site is registered without client data.
    XtVaSetValues(tree->scrolledWindow, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, buttonForm,
                  XmNuserData, this, nullptr);
    XtManageChild(tree->scrolledWindow);

    // Drops on the list area arrive at DropProc.
    RegisterDropSite(tree->scrolledWindow, DropProc);

    // The slots match ICON_CURRENT and ICON_PLAYED, the values that SetItemIcon receives. The
    // table is a member, so it lives as long as the panel.
    icons[ICON_CURRENT] = {treeCurrentIcon, (int)treeCurrentIconSize.width, (int)treeCurrentIconSize.height};
    icons[ICON_PLAYED] = {treePlayedIcon, (int)treePlayedIconSize.width, (int)treePlayedIconSize.height};
    tree->SetIcons(icons);

    tree->SetDoubleClickCallback(DoubleClickCallback, this);
    // The observer is registered only after the tree exists, because every event handler writes to
    // `tree`.
    playlist.SetCallback(PlayListObserver, this);

    XtManageChild(form);
}

// Unlike Append, a failed Add shows no box.
char PlaylistPanel::Add(char* location) { return playlist.Add(location); }

// The lambda captures by reference and runs inside playlist.Replace, before this call returns. The
// locations also serve as the inputs the box names.
char PlaylistPanel::Replace(const char* const* locations, int count) {
    return ReplaceOrNameInputs(
        [&](PlayList& list) {
            for (int i = 0; i < count; i++) list.Add(locations[i]);
        },
        locations, count);
}

char PlaylistPanel::Load(const char* path) {
    // `path` is passed as a one-element input list, so the box names the list file. fileName
    // changes only when the replace succeeded.
    if (!ReplaceOrNameInputs([&](PlayList& list) { list.Load(path); }, &path, 1)) return 0;
    fileName = path;
    return 1;
}

char PlaylistPanel::ReplaceOrNameInputs(const std::function<void(PlayList&)>& fill, const char* const* inputs,
                                        int count) {
    // When nothing was added, the box names every input, because none of them added anything.
    if (playlist.Replace(fill)) return 1;
    TellNothingAdded(inputs, count);
    return 0;
}

char PlaylistPanel::Append(const char* const* locations, int count) {
    // Each location is appended on its own so that the failing ones can be singled out. With three
    // locations of which only the second adds nothing, the box names just that one and the result
    // is 1. With count 0 the result is 0.
    std::vector<const char*> nothingAdded;
    for (int i = 0; i < count; i++)
        if (!playlist.Append([&](PlayList& list) { list.Add(locations[i]); })) nothingAdded.push_back(locations[i]);
    if (!nothingAdded.empty()) TellNothingAdded(nothingAdded.data(), static_cast<int>(nothingAdded.size()));
    return nothingAdded.size() < static_cast<size_t>(count) ? 1 : 0;
}

void PlaylistPanel::Clear() { playlist.Clear(); }

void PlaylistPanel::Next() { playlist.Next(); }

void PlaylistPanel::Prev() { playlist.Previous(); }

char PlaylistPanel::Save() {
    // An empty fileName means the list was never loaded from a file or saved to one.
    if (fileName == "") {
        // The answer comes back through SaveAs.
        askNameToSaveUnder();
        return 0;
    }
    return SaveTo(fileName.Text());
}

char PlaylistPanel::SaveAs(const char* path) {
    // A null path becomes the empty one, so that ShownPath and the fileName assignment always get
    // a string.
    if (path == nullptr) path = "";
    if (!SaveTo(path)) return 0;
    // A failed Save As leaves the earlier file name in place.
    fileName = path;
    return 1;
}

char PlaylistPanel::SaveTo(const char* path) {
    std::string reason;
    std::vector<std::string> skipped;
    // A save that leaves some locations out still succeeds. The left-out locations only add a
    // warning box.
    if (!playlist.Save(path, &reason, &skipped)) {
        std::string message = "Cannot save the playlist to " + ShownPath(path) + ": " + reason;
        ShowMessage("Ostrel Error", message.c_str());
        return 0;
    }
    if (!skipped.empty()) ShowMessage("Ostrel", SkippedLocationsText(path, skipped).c_str());
    return 1;
}

// `user` is the panel passed to SetCallback in Create; the list argument is not used.
void PlaylistPanel::PlayListObserver(PlayList*, int event, void* data, void* user) {
    static_cast<PlaylistPanel*>(user)->OnPlayListEvent(event, data);
}

void PlaylistPanel::OnPlayListEvent(int event, void* data) {
    switch (event) {
    // The group becomes an opened root row. Its handle goes back to the model, which hands it out
    // again as the groupHandle of its elements.
    case GroupAdded: {
        GroupAddedInfo* info = static_cast<GroupAddedInfo*>(data);
        TreeItem* row = tree->AddItem(info->name.Text(), nullptr, info->group);
        tree->SetItemOpen(row, 1);
        info->handle = row;
        break;
    }
    case ElementAdded: {
        ElementAddedInfo* info = static_cast<ElementAddedInfo*>(data);
        // An element whose group has no row ends the program with status 1.
        if (info->groupHandle == nullptr) {
            fprintf(stderr, "Tried to add a child of a non-existing father. No.\n");
            exit(1);
        }
        // The name "-" is shown as "Standard Input". A new row starts with the blank icon and
        // becomes current or played only through later events.
        const char* text = info->name == "-" ? "Standard Input" : info->name.Text();
        TreeItem* row = tree->AddItem(text, static_cast<TreeItem*>(info->groupHandle), info->element);
        tree->SetItemIcon(row, ICON_BLANK);
        tree->Update();
        info->handle = row;
        break;
    }
    case CurrentChanged:
        OnCurrentChanged(static_cast<CurrentChangedInfo*>(data));
        break;
    case PlayedChanged: {
        PlayedChangedInfo* info = static_cast<PlayedChangedInfo*>(data);
        TreeItem* row = static_cast<TreeItem*>(info->elementHandle);
        // State 0 clears the mark, and 1 or 2 show the played icon. Any other state is only
        // logged. A null row is skipped, and the tree is updated in every case.
        if (info->state < 0 || info->state > 2)
            fprintf(stderr, "[PlaylistPanel] Ignoring unknown state.\n");
        else if (row != nullptr)
            tree->SetItemIcon(row, info->state == 0 ? ICON_BLANK : ICON_PLAYED);
        tree->Update();
        break;
    }
    case ItemRemoved: {
        ItemRemovedInfo* info = static_cast<ItemRemovedInfo*>(data);
        // A null handle removes nothing, but the tree is still updated.
        if (info->handle != nullptr) tree->RemoveItem(static_cast<TreeItem*>(info->handle));
        tree->Update();
        break;
    }
    default:
        fprintf(stderr, "[PlaylistPanel] Ignoring unknown message.\n");
        break;
    }
}

// When no element is current, the engine is stopped and the title stays empty, which clears the
// LED. Otherwise exactly one of four branches runs. A stopped element is named to the engine but
// not played. A location too long is refused. It opens at once when the engine is ready. If not
// ready, it is kept in pendingInputName.
void PlaylistPanel::OnCurrentChanged(CurrentChangedInfo* info) {
    MyString title;
    if (info->element == nullptr) {
        SendToEngine(CV_MSG_COMMAND_STOP);
        guiPlayerState = GUI_STOPPED;
        // Nothing is current, so nothing may be opened when the engine
        // becomes ready.
        pendingInputName = "";
    } else {
        // After the stop and close, the engine gets the location through SET_INPUT_NAME and
        // nothing is left pending.
        if (info->stop) {
            StopAndCloseInput();
            SendToEngine(CV_MSG_SET_INPUT_NAME, info->location.Text());
            guiPlayerState = GUI_STOPPED;
            pendingInputName = "";
        } else if (!EngineCanOpen(info->location.Text())) {
            RefuseLongLocation(info->location);
        } else if (guiPlayerState != GUI_NOT_READY) {
            SendToEngine(CV_MSG_COMMAND_INPUT_OPEN, info->location.Text());
            pendingInputName = "";
        } else {
            pendingInputName = info->location;
        }
        // The current icon and the title are set even when the location was refused.
        if (info->elementHandle != nullptr) tree->SetItemIcon(static_cast<TreeItem*>(info->elementHandle), ICON_CURRENT);
        tree->Update();
        title = info->name;
    }
    ledPanel->SetTitle(title);
}

// tooLongBox shows one box at a time, however often this runs.
void PlaylistPanel::RefuseLongLocation(const MyString& location) {
    std::string text = "CORVANE error: Cannot Open Input(the name is too long to open): " + ShownPath(location.Text());
    tooLongBox.Show(text.c_str());
    // As after an open the engine refused: no input, stopped.
    pendingInputName = "";
    // Commands go out only when the engine is ready; the input counts as closed either way.
    if (guiPlayerState != GUI_NOT_READY) {
        StopAndCloseInput();
        guiPlayerState = GUI_STOPPED;
    }
    guiInputState = GUI_INPUT_CLOSED;
}

void PlaylistPanel::DoubleClickCallback(TreeView*, TreeItem* item, void* panel) {
    static_cast<PlaylistPanel*>(panel)->playlist.Select(item->data);
}

void PlaylistPanel::PrevCallback(Widget, XtPointer client, XtPointer) { static_cast<PlaylistPanel*>(client)->Prev(); }

void PlaylistPanel::NextCallback(Widget, XtPointer client, XtPointer) { static_cast<PlaylistPanel*>(client)->Next(); }

// The new state is read from the toggle itself at the time of the change.
void PlaylistPanel::LoopCallback(Widget w, XtPointer client, XtPointer) {
    static_cast<PlaylistPanel*>(client)->playlist.SetLoop(XmToggleButtonGetState(w) ? 1 : 0);
}

void PlaylistPanel::RandomCallback(Widget w, XtPointer client, XtPointer) {
    static_cast<PlaylistPanel*>(client)->playlist.SetRandom(XmToggleButtonGetState(w) ? 1 : 0);
}

void PlaylistPanel::AddCallback(Widget, XtPointer client, XtPointer) {
    static_cast<PlaylistPanel*>(client)->askFileToAdd();
}

// Nothing happens when no row is selected. The row itself goes away only when the playlist reports
// ItemRemoved.
void PlaylistPanel::DelCallback(Widget, XtPointer client, XtPointer) {
    PlaylistPanel* panel = static_cast<PlaylistPanel*>(client);
    TreeItem* selected = panel->tree->GetSelectedItem();
    if (selected != nullptr) panel->playlist.Remove(panel->tree->GetItemData(selected));
}

void PlaylistPanel::ClearCallback(Widget, XtPointer client, XtPointer) { static_cast<PlaylistPanel*>(client)->Clear(); }

// `w` is the scrolled window registered in Create; the panel comes from its userData and travels
// to TransferProc as `closure`.
void PlaylistPanel::DropProc(Widget w, XtPointer, XtPointer call) {
    XtPointer panel = nullptr;
    XtVaGetValues(w, XmNuserData, &panel, nullptr);
    HandleDrop(call, panel, TransferProc);
}

void PlaylistPanel::TransferProc(Widget w, XtPointer closure, Atom*, Atom* type, XtPointer value,
                                 unsigned long* length, int*) {
    // `w` is the drop transfer object, not a widget.
    int target = DropTargetIndex(XtDisplayOfObject(w), *type);
    // A type that is none of the drop targets (negative index), or a missing panel, adds nothing.
    // The transferred value is freed either way, as Xt leaves it to the receiver.
    if (closure != nullptr && target >= 0)
        AddDroppedText(&static_cast<PlaylistPanel*>(closure)->playlist, target, value, *length, false);
    XtFree(static_cast<char*>(value));
}
