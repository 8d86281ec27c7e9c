// The preferences window.
#include "preferences_window.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <string>

#include "controller.h"
#include "cvml.h"
#include "dialogs.h"
#include "form_layout.h"
#include "globals.h"
#include "help.h"
#include "help_topics.h"
#include "preference_values.h"
#include "preferences.h"
#include "tree_view.h"

// Set and cleared through OpenOnce in ShowPreferences. The header describes it as NULL while no
// preferences window is open.
MWindow* preferencesWindow = nullptr;

namespace {

// Stores a text field's value as it is (no trimming) under `key`.
void StoreField(Widget field, const char* key, const char* defaultValue) {
    // XmTextFieldGetString returns a copy that the caller must release with XtFree, so it is freed
    // only after SetString has returned.
    char* text = XmTextFieldGetString(field);
    preferences->SetString(key, text, defaultValue);
    XtFree(text);
}

// Whether the preferences file can hold the field's text; if not, a box
// names the field (`what`) and says why.
bool FieldCanBeStored(Widget field, const char* what) {
    char* text = XmTextFieldGetString(field);
    // NULL means the text can be stored. Otherwise the phrase is put into "The <what> <problem>:",
    // for example "The browser command <problem>:".
    const char* problem = CvmlTextProblem(text);
    XtFree(text);
    if (problem == nullptr) return true;
    std::string message = std::string("The ") + what + " " + problem +
                          ":\nthe preferences file cannot hold it. Nothing was stored.";
    ShowMessage("Ostrel", message.c_str());
    return false;
}

}  // namespace

// Each true flag sets its bit, except netscape, which sets OPTION_NO_NETSCAPE when false. For
// example, saveOnExit, autoPlay and closeStopped true, the others false and netscape true give
// 0x01|0x20|0x10 = 0x31, which is DEFAULT_OPTIONS.
int PreferencesOptionsFromToggles(bool saveOnExit, bool autoPlay, bool saveVolume, bool saveOutput,
                                  bool closeStopped, bool closePaused, bool netscape) {
    return (saveOnExit ? OPTION_SAVE_ON_EXIT : 0) | (autoPlay ? OPTION_AUTO_PLAY : 0) |
           (saveVolume ? OPTION_SAVE_VOLUME : 0) | (saveOutput ? OPTION_SAVE_OUTPUT : 0) |
           (closeStopped ? OPTION_CLOSE_ON_STOP : 0) | (closePaused ? OPTION_CLOSE_ON_PAUSE : 0) |
           (netscape ? 0 : OPTION_NO_NETSCAPE);
}

void ShowPreferences() {
    OpenOnce<PreferencesWindow>(preferencesWindow);
}

// All widgets are built before XtPopup, so the window first appears with every page filled in and
// only the General page managed.
PreferencesWindow::PreferencesWindow(MWindow** ownerRef) : MWindow(ownerRef, " Preferences for Ostrel", topLevel) {
    SideTreeLayout layout = CreateSideTreeLayout(shell, CategoryCallback, this);
    mainWindow = layout.mainWindow;
    categoryTree = layout.tree;
    CreateRowButton("Ok", layout.buttonForm, 10, 30, OkCallback, this, 'O');
    CreateRowButton("Cancel", layout.buttonForm, 40, 60, CloseCallback, static_cast<MWindow*>(this), 'C');
    CreateRowButton("Help", layout.buttonForm, 70, 90, HelpCallback, this, 'H');
    XtManageChild(layout.buttonForm);

    // "General" is selected while no page exists, so that selecting it changes no page.
    TreeItem* categories[5];
    const char* const names[5] = {"General", "Player", "Output", "Playlist", "Help"};
    // The order of names fixes categories[0..4], and the pages created below rely on it. Each
    // item's data is NULL here; NewPage sets it later.
    for (int i = 0; i < 5; i++) {
        categories[i] = categoryTree->AddItem(names[i], nullptr, nullptr);
        categoryTree->SetItemOpen(categories[i], 1);
        if (i == 0) categoryTree->SelectItem(categories[i]);
    }
    XtManageChild(categoryTree->scrolledWindow);
    categoryTree->Update();

    // Read once: each toggle starts from its bit in this value. Bits that have no toggle are not
    // shown.
    int options = preferences->GetOptions();

    // One frame and one form hold every page. All pages occupy the same area, and only the widgets
    // of the shown page are managed.
    Widget frame = XtVaCreateWidget("frame", xmFrameWidgetClass, layout.form, nullptr);
    PlaceBesideSideTree(layout, frame);
    Widget sub = XtVaCreateWidget("sub_form", xmFormWidgetClass, frame, XmNfractionBase, 100, nullptr);

    // Only this page is created shown, which matches the item selected in the loop above. Widgets
    // of the other pages are created unmanaged until CategoryCallback picks their category.
    PreferencesPanel* page = NewPage(categories[0], true);
    Widget header = AddWidget(page, "General Preferences:", xmLabelWidgetClass, sub, nullptr, nullptr);
    // The masked int becomes the bool parameter, so any nonzero bit means the toggle is set.
    saveOnExitToggle = AddToggle(page, "Save preferences on exit", sub, header, options & OPTION_SAVE_ON_EXIT);

    page = NewPage(categories[1], false);
    header = AddWidget(page, "Player:", xmLabelWidgetClass, sub, nullptr, nullptr);
    autoPlayToggle = AddToggle(page, "Automatically start playing after an 'open'", sub, header,
                               options & OPTION_AUTO_PLAY);

    page = NewPage(categories[2], false);
    header = AddWidget(page, "Output:", xmLabelWidgetClass, sub, nullptr, nullptr);
    saveVolumeToggle =
        AddToggle(page, "Save/Restore volume between sessions", sub, header, options & OPTION_SAVE_VOLUME);
    saveOutputToggle = AddToggle(page, "Save output options with preferences", sub, saveVolumeToggle,
                                 options & OPTION_SAVE_OUTPUT);
    closeStoppedToggle = AddToggle(page, "Close audio device when stopped", sub, saveOutputToggle,
                                   options & OPTION_CLOSE_ON_STOP);
    closePausedToggle = AddToggle(page, "Close audio device when paused", sub, closeStoppedToggle,
                                  options & OPTION_CLOSE_ON_PAUSE);

    page = NewPage(categories[3], false);
    header = AddWidget(page, "Playlist:", xmLabelWidgetClass, sub, nullptr, nullptr);
    Widget label = AddWidget(page, "Database Editor:", xmLabelWidgetClass, sub, header, nullptr);
    // Text() points into the MyString temporary returned by GetString. The temporary lives until
    // the end of the full expression, so the pointer stays valid for the whole AddTextField call.
    editorField = AddTextField(page, sub, header, label,
                               preferences->GetString("DATABASE_EDITOR", DEFAULT_DATABASE_EDITOR).Text());

    page = NewPage(categories[4], false);
    header = AddWidget(page, "Help:", xmLabelWidgetClass, sub, nullptr, nullptr);
    // Inverted: a set OPTION_NO_NETSCAPE bit shows the toggle off. PreferencesOptionsFromToggles
    // inverts it back.
    netscapeToggle = AddToggle(page, "Try to use an opened Netscape for URLs", sub, header,
                               !(options & OPTION_NO_NETSCAPE));
    label = AddWidget(page, "Browser:", xmLabelWidgetClass, sub, netscapeToggle, nullptr);
    browserField = AddTextField(page, sub, netscapeToggle, label,
                                preferences->GetString("BROWSER", DEFAULT_BROWSER).Text());

    // Children are managed first and their parents afterwards, from the inside out, ending with
    // the shell's popup.
    XtManageChild(sub);
    XtManageChild(frame);
    XtManageChild(layout.form);
    XtManageChild(mainWindow);
    // XtGrabNone leaves the other windows of the program usable while this one is open.
    XtPopup(shell, XtGrabNone);
}

PreferencesWindow::~PreferencesWindow() {
    // Frees the page records, including their Widget cells. The widgets themselves are left to the
    // toolkit's destruction of the shell.
    pages.Clear();
    delete categoryTree;
}

PreferencesPanel* PreferencesWindow::NewPage(TreeItem* category, bool shown) {
    PreferencesPanel* page = new PreferencesPanel();
    page->shown = shown;
    // The category item's data becomes the page. CategoryCallback finds the page to show by
    // comparing newItem->data with each record in pages.
    categoryTree->SetItemData(category, page);
    pages.Append(page);
    return page;
}

// A widget of a page in the page area: its top attached to `above` (the
// form's top when NULL), its left to `left` (the form's left when NULL); a
// header (no `above`) also spans to the form's right. Managed only on a
// shown page.
Widget PreferencesWindow::AddWidget(PreferencesPanel* page, const char* name, WidgetClass widgetClass, Widget parent,
                                    Widget above, Widget left) {
    Widget w = XtVaCreateWidget(name, widgetClass, parent, nullptr);
    AttachBelow(w, above);
    AttachRightOf(w, left);
    // Headers, and fields placed beside a label, stretch to the right edge. A label or toggle
    // placed under another widget keeps its own width. For example, "Database Editor:" has
    // above=header and left=NULL, so it is not stretched, while the editor field has left=label
    // and is.
    if (above == nullptr || left != nullptr) XtVaSetValues(w, XmNrightAttachment, XmATTACH_FORM, nullptr);
    if (page->shown) XtManageChild(w);
    // The list holds pointers, so the Widget handle gets a heap cell of its own, which the list
    // owns.
    page->widgets.Append(new Widget(w));
    return w;
}

Widget PreferencesWindow::AddToggle(PreferencesPanel* page, const char* name, Widget parent, Widget above, bool set) {
    Widget toggle = AddWidget(page, name, xmToggleButtonWidgetClass, parent, above, nullptr);
    // XmNset takes an Xt Boolean, so the bool is turned into True or False.
    XtVaSetValues(toggle, XmNset, set ? True : False, nullptr);
    return toggle;
}

Widget PreferencesWindow::AddTextField(PreferencesPanel* page, Widget parent, Widget above, Widget label,
                                       const char* value) {
    Widget field = AddWidget(page, "text_field", xmTextFieldWidgetClass, parent, above, label);
    XtVaSetValues(field, XmNvalue, value, XmNbackground, WhitePixelOfScreen(XtScreen(parent)), nullptr);
    return field;
}

void PreferencesWindow::CategoryCallback(TreeView*, TreeItem* newItem, void* client, TreeItem*) {
    PreferencesWindow* window = static_cast<PreferencesWindow*>(client);
    // With no item, or an item whose data is NULL, chosen matches no page, and every shown page is
    // hidden.
    void* chosen = newItem != nullptr ? newItem->data : nullptr;
    for (MyListLink* l = window->pages.first; l; l = l->next) {
        PreferencesPanel* page = MyList<PreferencesPanel>::Item(l);
        // The chosen page is managed even if it is already shown. Pages that are neither chosen
        // nor shown are skipped, so only the page being left gets unmanaged.
        if (page == chosen) {
            for (MyListLink* w = page->widgets.first; w; w = w->next) XtManageChild(*MyList<Widget>::Item(w));
            page->shown = true;
        } else if (page->shown) {
            for (MyListLink* w = page->widgets.first; w; w = w->next) XtUnmanageChild(*MyList<Widget>::Item(w));
            page->shown = false;
        }
    }
}

bool PreferencesWindow::Apply() {
    // Both fields are checked before anything is stored, so a refused command leaves OPTIONS
    // unchanged too. With ||, a bad editor command stops the check before the browser field, so at
    // most one box appears.
    if (!FieldCanBeStored(editorField, "database editor command") || !FieldCanBeStored(browserField, "browser command"))
        return false;
    preferences->SetOptions(PreferencesOptionsFromToggles(
        XmToggleButtonGetState(saveOnExitToggle), XmToggleButtonGetState(autoPlayToggle),
        XmToggleButtonGetState(saveVolumeToggle), XmToggleButtonGetState(saveOutputToggle),
        XmToggleButtonGetState(closeStoppedToggle), XmToggleButtonGetState(closePausedToggle),
        XmToggleButtonGetState(netscapeToggle)));
    StoreField(editorField, "DATABASE_EDITOR", DEFAULT_DATABASE_EDITOR);
    StoreField(browserField, "BROWSER", DEFAULT_BROWSER);
    // Reached only after the new OPTIONS and commands are in the store.
    SendPlayerMode();
    return true;
}

// Applied before the window closes, so that the widgets read still exist
// whether or not the toolkit defers the destruction.
void PreferencesWindow::OkCallback(Widget, XtPointer client, XtPointer) {
    PreferencesWindow* window = static_cast<PreferencesWindow*>(client);
    // The window stays open on a refusal, so the user can correct the field.
    if (window->Apply()) window->Close();
}

void PreferencesWindow::HelpCallback(Widget, XtPointer, XtPointer) {
    ShowHelp(topLevel, HELP_PREFERENCES);
}
