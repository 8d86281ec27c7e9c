/*
 * Holds the toolkit-free side of radio naming: it checks announcement datagrams, parses them into
 * RadioInformations and stores them in radioList, one entry per port in the order ports were first
 * announced. The socket's input callback calls RadioParseDatagram and then RadioListUpdate for
 * each datagram; the GUI reads entries back by position or by port.
 */
#include "radio_naming.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cvml.h"

MyList<RadioInformations> radioList;

namespace {

// radioList is defined earlier in this file, so it is built before this object clears it and is
// destroyed only after this object's destructor has run.
struct RadioListLifetime {
    RadioListLifetime() { RadioListInit(); }
    ~RadioListLifetime() { RadioListFini(); }
} radioListLifetime;

// The value of the first direct child of `type`, or empty.
MyString ChildValue(CvmlObject* root, const char* type) {
    CvmlObject* child = CvmlFind(root, CvmlIsOfTypeCondition(type), 0);
    return child != nullptr ? child->GetValue() : MyString();
}

RadioInformations* FindRadio(int port) {
    for (MyListLink* link = radioList.first; link != nullptr; link = link->next)
        if (MyList<RadioInformations>::Item(link)->port == port) return MyList<RadioInformations>::Item(link);
    return nullptr;
}

}  // namespace

void RadioListInit() {
    radioList.Clear();
}

void RadioListFini() {
    radioList.Clear();
}

int RadioPortFromText(const char* text) {
    if (text == nullptr) return 0;
    // strtol skips leading spaces and stops at the first non-digit: "8000x" gives 8000, while "-5"
    // and "99999" give 0.
    long port = strtol(text, nullptr, 10);
    return port >= 1 && port <= 65535 ? (int)port : 0;
}

RadioDatagramResult RadioParseDatagram(const void* data, int size, RadioInformations* out, MyString* message) {
    if (size != RADIO_DATAGRAM_SIZE) {
        *message = "Error in reading from radio control socket.";
        return RADIO_DATAGRAM_READ_ERROR;
    }
    char text[RADIO_DATAGRAM_SIZE + 1];  // a datagram without a NUL ends at its size
    memcpy(text, data, RADIO_DATAGRAM_SIZE);
    text[RADIO_DATAGRAM_SIZE] = '\0';
    char* cursor = text;
    // The added NUL caps strlen at 1024, so the parser sees bytes only up to the datagram's first
    // NUL.
    int remaining = (int)strlen(text);
    int error = 0;
    CvmlObject* root = CvmlParse(&cursor, &remaining, &error, nullptr);
    if (root == nullptr) {
        *message = MyString("Error in radio control packet: ") + CvmlErrorName(error) + ".";
        return RADIO_DATAGRAM_PARSE_ERROR;
    }
    RadioDatagramResult result = RADIO_DATAGRAM_OK;
    // The presence of PORT is checked apart from its value, so an empty or non-numeric PORT is
    // BAD_PORT; for example, "abc" puts "(abc)" in the message.
    if (CvmlFind(root, CvmlIsOfTypeCondition("PORT"), 0) == nullptr) {
        *message = "No port number in radio. Ignoring it.";
        result = RADIO_DATAGRAM_NO_PORT;
    } else {
        MyString port = ChildValue(root, "PORT");
        out->port = RadioPortFromText(port.Text());
        // out->port is already 0 here; name and title are set only on success.
        if (out->port == 0) {
            *message = MyString("Invalid port data in radio object (") + port + ").";
            result = RADIO_DATAGRAM_BAD_PORT;
        } else {
            out->name = ChildValue(root, "NAME");
            if (out->name.IsEmpty()) out->name = "Unknown radio";
            out->title = ChildValue(root, "PLAYING");
            if (out->title.IsEmpty()) out->title = "Unknown title";
        }
    }
    // The parsed tree is freed on every path after a successful parse.
    delete root;
    return result;
}

RadioListChange RadioListUpdate(const RadioInformations& info, int* position) {
    int index = 0;
    for (MyListLink* link = radioList.first; link != nullptr; link = link->next, index++) {
        RadioInformations* entry = MyList<RadioInformations>::Item(link);
        if (entry->port != info.port) continue;
        *position = index;
        // An announcement that repeats the name and title changes nothing and reports UNCHANGED,
        // so no row is redrawn.
        if (entry->name == info.name && entry->title == info.title) return RADIO_LIST_UNCHANGED;
        entry->name = info.name;
        entry->title = info.title;
        return RADIO_LIST_CHANGED;
    }
    // Example: with two entries, a new port is appended at position 2.
    radioList.Append(new RadioInformations(info));
    *position = radioList.linkCount - 1;
    return RADIO_LIST_ADDED;
}

const RadioInformations* RadioListAt(int position) {
    if (position < 0) return nullptr;
    MyListLink* link = radioList.first;
    // A position at or past the end gives null; for example, 3 in a list of 3.
    for (int i = 0; link != nullptr && i < position; i++) link = link->next;
    return link != nullptr ? MyList<RadioInformations>::Item(link) : nullptr;
}

MyString GetRadioName(int port) {
    RadioInformations* entry = FindRadio(port);
    return entry != nullptr ? entry->name : MyString();
}

MyString GetRadioTitle(int port) {
    RadioInformations* entry = FindRadio(port);
    return entry != nullptr ? entry->title : MyString();
}

MyString RadioItemText(const RadioInformations& info) {
    char port[16];
    snprintf(port, sizeof port, " (%d) ", info.port);
    return info.name + port + info.title;
}

std::string RadioStreamLocation(int port) {
    return "udp://localhost:" + std::to_string(port);
}
