// MyList<T>: the front end's one list template, a doubly linked chain of
// MyListLink cells that owns every link and every item.
//
// Items are handed in as T* pointers to heap objects that the list takes over;
// removing or clearing deletes each item with T's destructor (virtual where T
// has one), then its link. For pointer element types (MyList<CvmlObject*>,
// MyList<Widget>, MyList<char*>) an item is a heap cell of type T* holding the
// pointer: the list deletes only that cell, never what it points to.
//
// Users walk from `first` along `next` (or Next) and read `linkCount` directly.
// Invariants: first and last are both NULL exactly when linkCount is 0; the
// `next` chain from first visits linkCount links and ends at last; `prev`
// mirrors `next`.
#pragma once

// One cell of any list. `data` is the item (a T* for MyList<T>).
struct MyListLink {
    MyListLink(void* data, MyListLink* prev, MyListLink* next);

    void* data;
    MyListLink* prev;  // NULL at the first link
    MyListLink* next;  // NULL at the last link
};

template <class T>
class MyList {
public:
    MyList() : first(nullptr), last(nullptr), linkCount(0) {}
    // Copies every item with T's copy constructor (for pointer elements: a
    // new cell holding the same pointer), in order.
    MyList(const MyList& other) : first(nullptr), last(nullptr), linkCount(0) { AppendCopies(other); }
    // Replaces the items with copies of `other`'s.
    MyList& operator=(const MyList& other) {
        if (&other != this) {
            Clear();
            AppendCopies(other);
        }
        return *this;
    }
    virtual ~MyList();

    // Takes over `item` as the new first element.
    virtual void Push(T* item);
    // Takes over `item` as the new last element.
    virtual void Append(T* item);
    // Takes over `item` so that it becomes the element at 0-based position
    // `pos`; pos <= 0 pushes, pos >= linkCount appends.
    virtual void Add(T* item, int pos);
    // Unlinks `link` (which must belong to this list) and deletes its item and
    // the link; NULL is ignored.
    virtual void DelItem(MyListLink* link);
    // Deletes every item and link.
    virtual void Clear();

    // The link after `link`; NULL after the last link or for NULL.
    MyListLink* Next(MyListLink* link) const;

    // The item a link of this list holds.
    static T* Item(const MyListLink* link) { return static_cast<T*>(link->data); }
    int Count() const { return linkCount; }

    MyListLink* first;
    MyListLink* last;
    int linkCount;

private:
    void AppendCopies(const MyList& other) {
        for (MyListLink* link = other.first; link != nullptr; link = link->next)
            Append(new T(*Item(link)));
    }
};

template <class T>
MyList<T>::~MyList() {
    Clear();
}

template <class T>
void MyList<T>::Push(T* item) {
    MyListLink* link = new MyListLink(item, nullptr, first);
    if (linkCount <= 0) {
        last = link;
    } else {
        first->prev = link;
    }
    first = link;
    linkCount++;
}

template <class T>
void MyList<T>::Append(T* item) {
    MyListLink* link = new MyListLink(item, last, nullptr);
    if (linkCount <= 0) {
        first = link;
    } else {
        last->next = link;
    }
    last = link;
    linkCount++;
}

template <class T>
void MyList<T>::Add(T* item, int pos) {
    if (pos <= 0) {
        Push(item);
        return;
    }
    if (pos >= linkCount) {
        Append(item);
        return;
    }
    MyListLink* at = first;
    for (int i = 1; i < pos; i++) at = at->next;
    MyListLink* link = new MyListLink(item, at, at->next);
    at->next->prev = link;
    at->next = link;
    linkCount++;
}

template <class T>
void MyList<T>::DelItem(MyListLink* link) {
    if (link == nullptr) return;
    if (link == first) first = link->next;
    if (link == last) last = link->prev;
    if (link->prev != nullptr) link->prev->next = link->next;
    if (link->next != nullptr) link->next->prev = link->prev;
    delete Item(link);
    delete link;
    linkCount--;
}

template <class T>
void MyList<T>::Clear() {
    while (first != nullptr) {
        MyListLink* link = first;
        first = link->next;
        delete Item(link);
        delete link;
    }
    last = nullptr;
    linkCount = 0;
}

template <class T>
MyListLink* MyList<T>::Next(MyListLink* link) const {
    return link != nullptr ? link->next : nullptr;
}
