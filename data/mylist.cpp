#include "mylist.h"

// Stores the three fields; the link does not own `data` (its list does).
MyListLink::MyListLink(void* data, MyListLink* prev, MyListLink* next)
    : data(data), prev(prev), next(next) {}
