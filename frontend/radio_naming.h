// Radio naming, free of the toolkit: the announcement datagrams that network
// radios send to port 2048, and the list of the radios announced so far.
//
// A datagram is 1024 bytes: a Cvml list from the first byte up to the first
// NUL (or all 1024 bytes when there is none) whose direct children PORT
// (required, decimal), NAME and PLAYING (optional texts) describe one radio.
#pragma once

#include <string>

#include "mylist.h"
#include "mystring.h"

const int RADIO_NAMING_PORT = 2048;
const int RADIO_DATAGRAM_SIZE = 1024;

// One announced radio.
struct RadioInformations {
    MyString name;   // "Unknown radio" when the datagram gave none
    MyString title;  // "Unknown title" when the datagram gave none
    int port;        // UDP port of the radio's stream, 1 to 65535
};

// The radios in announcement order; one entry per port.
extern MyList<RadioInformations> radioList;
void RadioListInit();
void RadioListFini();

// What became of one datagram; each failure has a box of its own kind.
enum RadioDatagramResult {
    RADIO_DATAGRAM_OK,
    RADIO_DATAGRAM_READ_ERROR,   // not exactly 1024 bytes (or a receive error)
    RADIO_DATAGRAM_PARSE_ERROR,  // the text is no Cvml object
    RADIO_DATAGRAM_NO_PORT,      // no PORT child
    RADIO_DATAGRAM_BAD_PORT,     // a PORT value that is no port number
    RADIO_DATAGRAM_KINDS
};

// Reads a datagram of `size` bytes (a negative size: a receive error). On
// success fills *out; otherwise *message receives the text of the box.
RadioDatagramResult RadioParseDatagram(const void* data, int size, RadioInformations* out, MyString* message);

enum RadioListChange { RADIO_LIST_UNCHANGED, RADIO_LIST_CHANGED, RADIO_LIST_ADDED };

// Stores an announcement: the entry with its port takes the new name and
// title, or a new entry is appended. *position (0-based) receives the entry's place.
RadioListChange RadioListUpdate(const RadioInformations& info, int* position);

// The entry at a 0-based position, or NULL.
const RadioInformations* RadioListAt(int position);

// Copies of the name and title of the radio on `port`; empty when none is known.
MyString GetRadioName(int port);
MyString GetRadioTitle(int port);

// The radio window's line for an entry: "name (port) title".
MyString RadioItemText(const RadioInformations& info);

// The port typed in the port field: decimal digits (text after them is
// ignored); 0 when that is no port number (empty, not a number, 0, or
// outside 1 to 65535).
int RadioPortFromText(const char* text);

// The engine's input location for a radio's stream.
std::string RadioStreamLocation(int port);
