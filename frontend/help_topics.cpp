// The player's help topics: their texts and the tree start-up registers.
#include "help_topics.h"

#include "help.h"
#include "launch.h"

namespace {

// The text of the "Panels" topic. Its id is HELP_NONE, so it is reached only by clicking its row.
// The six panels and their order are prose here, and nothing in this file ties them to the panels
// the program builds.
const char panelsText[] =
    "The main window is a stack of six panels, from top to bottom:\n\n"
    "Menu: the menu bar.\n"
    "Audio control: output ports, mute, output levels, balance and channel mode.\n"
    "Playlist: the list of what to play, with its buttons.\n"
    "Radio: tuning to network radios.\n"
    "Infos: the display of time, stream and title.\n"
    "Track: Play/Pause, Stop, back to the start, and the position slider.\n\n"
    "Press mouse button 3 over any panel but the menu bar to open its popup menu. It holds one toggle per panel, which "
    "shows or hides that panel, and the entries \"About...\" and \"Exit\". The \"Panels\" menu of the menu bar holds "
    "the same toggles. The last visible panel cannot be hidden.\n\n"
    "The playlist is the panel that grows and shrinks with the window. While it is hidden, the window keeps the height "
    "of the panels shown. Which panels are shown is kept with the preferences (see \"Save options\" in the Windows "
    "menu).";

// The only entry registered with HELP_MENU. ShowHelp with that id finds it under "Panels", opens
// that topic and selects this row. The menu items and shortcuts it names are prose, and nothing
// here checks them against the menus.
const char menuText[] =
    "File\n"
    "  Open File...: choose an MPEG audio file; it replaces the playlist.\n"
    "  Open URL...: type the address of a stream (http://, ftp:// or udp://host:port); it replaces the playlist.\n"
    "  Open PlayList...: load a playlist saved as a .pls file; it replaces the playlist.\n"
    "  Exit (Alt+Q): end Ostrel. When \"Save preferences on exit\" is on, the preferences are saved first.\n\n"
    "PlayList\n"
    "  Add File...: add files at the end of the playlist. The dialog stays open for more; \"Close\" hides it.\n"
    "  Add URL...: add the address of a stream at the end of the playlist.\n"
    "  Open...: the same as \"Open PlayList...\".\n"
    "  Save: write the playlist to the file it was last saved to; the first time, you are asked for a name.\n"
    "  Save As...: write the playlist to a .pls file of your choice.\n"
    "  Clear: empty the playlist and stop.\n\n"
    "Panels\n"
    "  One toggle per panel: shows or hides it.\n\n"
    "Windows\n"
    "  Database... (Alt+D): start the playlist database editor (its command is set in the preferences).\n"
    "  Preferences...: open the preferences window.\n"
    "  Console...: open the console window.\n"
    "  Save options: write the preferences file now: the panels shown, the options of the preferences window, and the "
    "volumes and output ports when the preferences ask for them.\n\n"
    "Help\n"
    "  Help Browser...: open this window.\n"
    "  Menu Help...: open this window at this page.\n"
    "  About...: the versions of Ostrel and of its decoding engine, and a button that opens the Ostrel web page.\n\n"
    "The file dialogs remember their directory between uses.";

// The text of the subtopic titled "Driver". Its id is HELP_NONE, so no ShowHelp call selects it.
// The text itself speaks of "Audio control", so the tree title and the prose differ.
const char driverText[] =
    "The audio output panel (\"Audio control\") sets the sound device.\n\n"
    "Speaker, Headphone, Line Out: each toggle switches one output of the sound card on or off.\n"
    "Mute: silences the output; the levels stay as they are.\n"
    "Master: the master level of the sound card, 0 to 100.\n"
    "Volume: the level of the player's own sound, 0 to 100.\n"
    "Balance: from left to right; 50 is the centre. The button at its right end puts it back to the centre.\n"
    "Mode: Stereo plays both channels; Mono left plays the left channel only, Mono right the right channel only; Mono "
    "mix plays both channels mixed into one.\n\n"
    "The scales act while you drag them. Controls that the sound device does not offer are greyed out. The levels and "
    "the outputs can be kept between sessions (see the Output page of the preferences).";

// The text of the "Playlist" subtopic, reachable only by clicking. The order of the buttons it
// lists is description only.
const char playlistText[] =
    "The playlist panel shows what Ostrel plays, as groups (a directory, an album, a network host) holding their "
    "tracks. A triangle marks the current track, a check mark the tracks already played.\n\n"
    "Click a row to select it; click the box beside a group to show or hide its tracks. Double-click a track to open "
    "it, or a group to open its first track. When \"Automatically start playing after an 'open'\" is on (the default), "
    "the track opened starts playing.\n\n"
    "Buttons, from left to right:\n"
    "  Prev, Next: the previous or next track.\n"
    "  Loop: at the end of the list, start again from the top. Without it, the player stops on the first track.\n"
    "  Random: play the tracks in a random order.\n"
    "  Database: start the playlist database editor.\n"
    "  Add: add files at the end of the playlist (the same as \"Add File...\" in the PlayList menu).\n"
    "  Del: remove the selected row; a group goes with all its tracks.\n"
    "  Clear: empty the playlist and stop.\n\n"
    "Categories, albums and titles dragged from the database editor and dropped on the list are added at its end.";

// The text of the "Radio" subtopic, reachable only by clicking. The UDP port number it gives is
// prose and is not read from any value in this file.
const char radioText[] =
    "The radio panel tunes to network radios, which send their MPEG audio to a UDP port of your machine.\n\n"
    "Port: type the port of the radio's stream and press Return, or press Tune: Ostrel opens the stream and starts "
    "playing it.\n"
    "Scan...: opens the radio window, which lists the radios announced on the network: each radio's name, its port in "
    "parentheses and the title it plays. Select one and press Tune, or double-click it; its port then appears in the "
    "Port field.\n\n"
    "The label at the right shows the name of the radio tuned to, or \"No information available\" for a port that no "
    "radio announced. Announcements arrive on UDP port 2048; when another program holds that port, Ostrel says so at "
    "start-up and the radio list stays empty, but tuning by port still works.";

// The text of the subtopic titled "Led". The panel is called "Infos" in its text and in
// panelsText.
const char ledText[] =
    "The Infos panel is the player's display.\n\n"
    "The big figures are the time played, in minutes and seconds; the smaller ones beside them are the length of the "
    "track, and above the length STEREO or MONO shows the stream's mode. The icon shows whether the player is playing, "
    "paused, stopped or seeking. At the right are the stream's bit rate in kbps and its sampling frequency in kHz. The "
    "bottom row shows the title of the track, which also appears in the window's title.\n\n"
    "Dropping a category or an album from the database editor on the display replaces the playlist with it.";

// The text of the "Track" subtopic. Its id is HELP_NONE, so no dialog can open it directly.
const char trackText[] =
    "The track panel controls the current track.\n\n"
    "Play/Pause: starts playing, pauses, and resumes after a pause.\n"
    "Stop: stops playing.\n"
    "Start: goes back to the beginning of the track.\n"
    "Position slider: shows where the track is. Drag it to move in the track: Ostrel goes there when you release the "
    "slider, or when you hold it still for half a second. A click beside the knob moves the slider one step that way, "
    "and Ostrel goes there at once. For streams that cannot be moved in, the slider is greyed out.\n\n"
    "Stop and Start are greyed out while the player is stopped.";

// The text of the "Dialog Boxes" topic. The four subtopics registered after it, each with its own
// id, are the ones the dialogs' Help buttons can address.
const char dialogsText[] =
    "These pages describe the dialogs and windows that the menus open; their Help buttons lead here.";

// Registered with HELP_ADD_FILE. The filter and extensions it names are prose only.
const char addFileText[] =
    "The \"Add a file to the PlayList\" dialog adds files at the end of the playlist. It opens from \"Add File...\" in "
    "the PlayList menu and from the Add button of the playlist panel.\n\n"
    "The list shows the files whose names match the filter, at first \"*.mp*\" (MPEG audio files such as .mp2 and "
    ".mp3). Change the filter and press Filter to see other files; choose a directory on the left to move there.\n\n"
    "Choose a file and press Append, or double-click it: the file is added and the dialog stays open, so that you can "
    "add more. Close hides the dialog; it keeps its directory for the next time.\n\n"
    "You may also type a name in the Selection field: a directory adds every .mp1, .mp2 and .mp3 file in it and in its "
    "subdirectories (an index.cvm file in it describes an album instead); a .cvm file adds an album, a .m3u file the "
    "files it lists; a .pls file, a saved playlist, replaces the whole playlist.";

// Registered with HELP_OPEN_FILE, the second addressable entry under "Dialog Boxes".
const char openFileText[] =
    "The \"Choose a file\" dialog opens a file as the only entry of the playlist. It opens from \"Open File...\" in "
    "the File menu.\n\n"
    "The list shows the MPEG audio files of the directory (the filter is \"*.mp*\"). Choose a file and press Open, or "
    "double-click it: the playlist is cleared and the file becomes its only entry; it starts playing when "
    "\"Automatically start playing after an 'open'\" is on. A name that adds nothing (no such file) leaves the "
    "playlist and what plays as they were, and a box names it. Cancel closes the dialog without changing anything. "
    "The dialog keeps its directory for the next time.";

// Registered with HELP_CONSOLE. The figure of 99 lines and the levels 0 to 9 are only text, and
// nothing in this file enforces them.
const char consoleText[] =
    "The console window (Windows menu, \"Console...\") shows status and debug lines of the player.\n\n"
    "The lines are the reports of the decoding engine and, when Ostrel was started with -debug, one line for every "
    "message that the engine sends (for example \"MSG notify ready\"). Each line begins with its level: 0 for the most "
    "important, up to 9 for the most detailed.\n\n"
    "Debug Level: lines with a higher level than the one chosen are not kept, and the engine reports only up to that "
    "level. A line dropped this way does not come back when the level is raised later. Every run starts at 0.\n"
    "Clear: removes every line.\n"
    "Help: this page.\n"
    "Close: closes the window.\n\n"
    "The console keeps the last 99 lines, also while its window is closed; they are all there when you open it again.";

// Registered with HELP_PREFERENCES. The file path, the default commands and the five categories
// are stated as prose and are not taken from the preferences code.
const char preferencesText[] =
    "The preferences window (Windows menu, \"Preferences...\") shows its options in five categories; choose one in the "
    "list on the left.\n\n"
    "General\n"
    "  Save preferences on exit: Exit saves the preferences (the same as \"Save options\").\n"
    "Player\n"
    "  Automatically start playing after an 'open': a track starts playing as soon as it is opened.\n"
    "Output\n"
    "  Save/Restore volume between sessions: the Master and Volume levels are saved, and set again at the next start.\n"
    "  Save output options with preferences: the output toggles (Speaker, Headphone, Line Out) are saved, and set "
    "again at the next start.\n"
    "  Close audio device when stopped: the sound device is free for other programs while Ostrel is stopped.\n"
    "  Close audio device when paused: the same while Ostrel is paused.\n"
    "Playlist\n"
    "  Database Editor: the command that starts the playlist database editor (\"ostreldb\" at first).\n"
    "Help\n"
    "  Try to use an opened Netscape for URLs: web pages go first to a Netscape browser already running on the "
    "display.\n"
    "  Browser: the command that opens a web page when this toggle is off or no Netscape answers; %s stands for the "
    "page's address (\"netscape %s\" at first).\n"
    "Commands are split into words at blanks; there is no quoting.\n\n"
    "Ok takes the values and applies the audio device options at once. Cancel, or closing the window, forgets the "
    "changes. Help shows this page.\n\n"
    "The preferences file is ~/.corvane/ostrel-preferences. It is written by \"Save options\" in the Windows menu, and "
    "by Exit when \"Save preferences on exit\" is on; Ok alone does not write it. Besides the options it holds the "
    "panels shown, and the levels and outputs when the options above ask for them. When ~/.corvane does not exist, "
    "Ostrel asks at start-up whether to create it; if you answer No, nothing is saved in that session.";

// The text of the third topic. Its two subtopics are both HELP_NONE, so this whole branch is
// reached only by clicking.
const char miscText[] =
    "Two more pages: how to start Ostrel and control it from the command line, and the legal notice.";

// The text of the "Command Line" subtopic. The options listed here are not parsed from this
// string, so a change to the accepted options needs a matching edit here.
const char commandLineText[] =
    "Usage: ostrel [-h] [-v] [-debug] dir|file|url [dir|file|url] ...\n\n"
    "  -h, --help: print the usage and exit.\n"
    "  -v, --version: print the version and exit.\n"
    "  -debug: show every message of the decoding engine in the console.\n\n"
    "The other words are what to play, in order:\n"
    "  a directory: its .mp1, .mp2 and .mp3 files and those of its subdirectories (an index.cvm file in it describes "
    "an album instead);\n"
    "  an MPEG audio file; a .cvm album file; a .m3u list; a .pls playlist;\n"
    "  - for standard input;\n"
    "  an address: http://..., ftp://... or udp://host:port.\n\n"
    "When Ostrel already runs on the same display, starting it again does not open a second player: the command line "
    "goes to the running one, which carries it out. These words do so:\n"
    "  -play, -pause: play or pause (each switches between the two).\n"
    "  -stop: stop.\n"
    "  -start: go back to the beginning of the track.\n"
    "  -prev, -next: the previous or next track.\n"
    "  -seek <percent>: move to that part of the track, for example -seek 50 for the middle.\n"
    "  -clear: empty the playlist.\n"
    "  -quit: end the running player.\n"
    "  -h, --help: open this help window; -v, --version: open the About window.\n"
    "  -debug: show every message of the decoding engine in the console from now on.\n"
    "  dir|file|url ...: replace the playlist with these (names are taken from the directory you start it in); "
    "when none of them can be added, the playlist stays as it was and a box says so.\n"
    "  -add: add the inputs after it to the playlist instead of replacing it.\n\n"
    "Options are matched without regard to case. Without a running player, -play, -pause, -stop, -start, -prev, -next, "
    "-seek, -clear, -quit and -add only print a message that no other Ostrel was found. The usual X options such as "
    "-display also work.";

// The text of the "Legal Notice" subtopic, the last row of the tree.
const char legalText[] =
    "Ostrel, the MPEG layer I, II and III Motif player, and Corvane, its audio decoding engine, are provided as they "
    "are, without warranty of any kind, express or implied, including the warranties of merchantability and fitness "
    "for a particular purpose. In no event shall the authors be liable for any damage arising from the use of this "
    "software.\n\n"
    "The decoder follows ISO/IEC 11172-3 and ISO/IEC 13818-3. MPEG audio coding may be covered by patents in some "
    "countries; you are responsible for using it within the law that applies to you.";

}  // namespace

// The call order builds the tree: each AddHelpSubTopic lands under the nearest AddHelpTopic before
// it. Nothing clears the registry here, so a second call would append a copy of every entry, and
// ShowTopic would keep selecting the first copy.
void RegisterHelpTopics() {
    // Set before any entry so that every help window built afterwards has the button. The client
    // is NULL because HelpOpenWebPage ignores it.
    SetHelpButton("Open URL in Browser", HelpOpenWebPage, nullptr);
    // The three topics all carry HELP_NONE, so ShowHelp can select only subtopics of this tree.
    AddHelpTopic("Panels", panelsText, HELP_NONE);
    // From here until the next AddHelpTopic, subtopics go under "Panels".
    AddHelpSubTopic("Menu", menuText, HELP_MENU);
    AddHelpSubTopic("Driver", driverText, HELP_NONE);
    AddHelpSubTopic("Playlist", playlistText, HELP_NONE);
    AddHelpSubTopic("Radio", radioText, HELP_NONE);
    AddHelpSubTopic("Led", ledText, HELP_NONE);
    AddHelpSubTopic("Track", trackText, HELP_NONE);
    // The four addressable dialog entries follow, so their ids 200 to 203 all resolve under this
    // topic.
    AddHelpTopic("Dialog Boxes", dialogsText, HELP_NONE);
    AddHelpSubTopic("Add File", addFileText, HELP_ADD_FILE);
    AddHelpSubTopic("Open File", openFileText, HELP_OPEN_FILE);
    AddHelpSubTopic("Console", consoleText, HELP_CONSOLE);
    AddHelpSubTopic("Preferences", preferencesText, HELP_PREFERENCES);
    // The last topic. "Command Line" and "Legal Notice" go under it.
    AddHelpTopic("Miscelaneous", miscText, HELP_NONE);
    AddHelpSubTopic("Command Line", commandLineText, HELP_NONE);
    AddHelpSubTopic("Legal Notice", legalText, HELP_NONE);
}

// Hands ostrelWebPage, declared through launch.h, to OpenUrl. The widget and both pointers are
// unused, so this callback can be registered with any client.
void HelpOpenWebPage(Widget, XtPointer, XtPointer) {
    OpenUrl(ostrelWebPage);
}
