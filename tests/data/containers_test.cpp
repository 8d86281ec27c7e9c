// MyString sharing and copying rules; MyList insertion, removal and ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mylist.h"
#include "mystring.h"

namespace {

// ---------------------------------------------------------------- MyString

TEST(MyString, EmptyValuesShareOneStaticText) {
    // Every way of making an empty value must give exactly this pointer, which is compared by
    // address and not by content.
    const char* shared = MyString::EmptyText();
    MyString byDefault;
    MyString fromNull(nullptr);
    MyString fromEmpty("");
    MyString copied(fromEmpty);
    MyString joined = MyString("") + MyString();
    MyString assigned("abc");
    // A string that held text must return to the shared empty text when assigned "".
    assigned = "";
    for (const MyString* s : {&byDefault, &fromNull, &fromEmpty, &copied, &joined, &assigned}) {
        EXPECT_EQ(s->Text(), shared);
        EXPECT_TRUE(s->IsEmpty());
    }
    EXPECT_EQ(shared[0], '\0');
}

TEST(MyString, NonEmptyValuesOwnTheirCopy) {
    char source[] = "abc";
    MyString s(source);
    // The source changes after construction, which shows that the string copied it.
    source[0] = 'x';
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_NE(s.Text(), source);

    MyString copy(s);
    // Copies are deep: a different array with equal content.
    EXPECT_NE(copy.Text(), s.Text());
    EXPECT_TRUE(copy == s);

    MyString other("zz");
    other = s;
    EXPECT_STREQ(other.Text(), "abc");
    EXPECT_NE(other.Text(), s.Text());
}

TEST(MyString, AppendAndConcatenate) {
    MyString abc("abc");
    const char* before = abc.Text();
    abc += MyString();
    abc += "";
    EXPECT_EQ(abc.Text(), before);  // empty right-hand side: same array
    EXPECT_STREQ(abc.Text(), "abc");

    MyString empty;
    empty += "de";
    // Appending to an empty value must allocate and must never write into the shared static text.
    EXPECT_NE(empty.Text(), MyString::EmptyText());
    EXPECT_STREQ(empty.Text(), "de");

    MyString ab("ab"), cd("cd");
    MyString abcd = ab + cd;
    EXPECT_STREQ(abcd.Text(), "abcd");
    // Both operands are unchanged by +.
    EXPECT_STREQ(ab.Text(), "ab");
    EXPECT_STREQ(cd.Text(), "cd");

    // Appending a string to itself reads the old text before freeing it.
    abcd += abcd;
    EXPECT_STREQ(abcd.Text(), "abcdabcd");
}

TEST(MyString, ComparesBytewiseAndMayBeShortenedInPlace) {
    EXPECT_TRUE(MyString("PANELS") == "PANELS");
    EXPECT_TRUE(MyString("PANELS") != "panels");
    EXPECT_TRUE(MyString("\x80") != "\x81");
    EXPECT_GT(MyString("\xff").Compare("a"), 0);  // unsigned bytes, as strcmp
    // An empty value compares equal to nullptr.
    EXPECT_TRUE(MyString() == nullptr);

    MyString path("/music/album/track.mp3");
    *std::strrchr(path.Chars(), '/') = '\0';
    // Length follows the written NUL, so the 22-byte path now counts 12.
    EXPECT_STREQ(path.Text(), "/music/album");
    EXPECT_EQ(path.Length(), 12u);

    MyString self("same");
    // Self-assignment must not free the text before copying it.
    self = self;
    EXPECT_STREQ(self.Text(), "same");
}

// ------------------------------------------------------------------ MyList

// An element that counts its live instances, so tests see what the list deletes.
struct Tracked {
    explicit Tracked(int id) : id(id) { live++; }
    // The copy constructor counts as well, so the items that list copies make are tracked.
    Tracked(const Tracked& other) : id(other.id) { live++; }
    ~Tracked() { live--; }
    int id;
    static int live;
};
int Tracked::live = 0;

class MyListTest : public ::testing::Test {
protected:
    // live is reset for each test, and TearDown then fails any test in which a list operation
    // leaked or double-deleted an item.
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

// The ids in order, after checking every link invariant.
template <class T>
std::vector<int> Ids(const MyList<T>& list) {
    std::vector<int> ids;
    MyListLink* prev = nullptr;
    // The walk goes through Next and checks each back link against the link before it.
    for (MyListLink* link = list.first; link != nullptr; link = list.Next(link)) {
        EXPECT_EQ(link->prev, prev);
        ids.push_back(MyList<T>::Item(link)->id);
        prev = link;
    }
    EXPECT_EQ(list.last, prev);
    EXPECT_EQ(static_cast<int>(ids.size()), list.linkCount);
    EXPECT_EQ(list.first == nullptr, list.linkCount == 0);
    return ids;
}

using V = std::vector<int>;

// a=1, b=2, c=3 appended in order.
void FillAbc(MyList<Tracked>& list) {
    for (int id = 1; id <= 3; id++) list.Append(new Tracked(id));
}

TEST_F(MyListTest, PushAndAppend) {
    MyList<Tracked> list;
    // Push adds at the front and Append at the back: 2, then 2 3, then 1 2 3.
    list.Push(new Tracked(2));
    list.Append(new Tracked(3));
    list.Push(new Tracked(1));
    EXPECT_EQ(Ids(list), (V{1, 2, 3}));
    EXPECT_EQ(list.Next(nullptr), nullptr);
    EXPECT_EQ(list.Next(list.last), nullptr);
}

TEST_F(MyListTest, AddPlacesTheItemAtItsPosition) {
    struct Case {
        int pos;
        V expected;
    };
    // Positions count from 0; a negative position puts the item at the front and one past the end
    // puts it at the back, so pos 1 gives 1 9 2 3.
    const Case cases[] = {
        {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}},  {0, {9, 1, 2, 3}},
        {-5, {9, 1, 2, 3}}, {3, {1, 2, 3, 9}}, {99, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        MyList<Tracked> list;
        FillAbc(list);
        list.Add(new Tracked(9), c.pos);
        EXPECT_EQ(Ids(list), c.expected) << "pos " << c.pos;
    }
    // On an empty list every position gives one item that is both first and last.
    for (int pos : {-1, 0, 1, 7}) {
        MyList<Tracked> list;
        list.Add(new Tracked(9), pos);
        EXPECT_EQ(Ids(list), V{9});
        EXPECT_EQ(list.first, list.last);
    }
}

TEST_F(MyListTest, DelItemUnlinksAndDeletes) {
    MyList<Tracked> list;
    FillAbc(list);
    // Deleting nullptr changes nothing.
    list.DelItem(nullptr);
    EXPECT_EQ(Ids(list), (V{1, 2, 3}));

    list.DelItem(list.first->next);
    EXPECT_EQ(Ids(list), (V{1, 3}));
    // live falls from 3 to 2, which shows the item was deleted and not only unlinked.
    EXPECT_EQ(Tracked::live, 2);
    list.DelItem(list.first);
    EXPECT_EQ(Ids(list), V{3});
    list.Append(new Tracked(4));
    // Deleting the tail must move last back to the previous link.
    list.DelItem(list.last);
    EXPECT_EQ(Ids(list), V{3});
    list.DelItem(list.first);
    EXPECT_EQ(Ids(list), V{});
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(Tracked::live, 0);

    list.Append(new Tracked(5));  // usable again after becoming empty
    EXPECT_EQ(Ids(list), V{5});
}

TEST_F(MyListTest, ClearAndDestructionDeleteEveryItem) {
    MyList<Tracked> empty;
    empty.Clear();
    EXPECT_EQ(Ids(empty), V{});

    MyList<Tracked> list;
    FillAbc(list);
    list.Clear();
    EXPECT_EQ(Ids(list), V{});
    EXPECT_EQ(Tracked::live, 0);

    auto* heap = new MyList<Tracked>;
    FillAbc(*heap);
    // The destructor deletes every item, as Clear does.
    delete heap;
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(MyListTest, CopiesCopyEveryItem) {
    MyList<Tracked> list;
    FillAbc(list);
    // The copy makes new items with Tracked's copy constructor: 3 originals plus 3 copies give 6.
    MyList<Tracked> copy(list);
    EXPECT_EQ(Ids(copy), (V{1, 2, 3}));
    EXPECT_NE(copy.first->data, list.first->data);
    EXPECT_EQ(Tracked::live, 6);

    MyList<Tracked> assigned;
    assigned.Append(new Tracked(7));
    // Assignment deletes item 7 and copies three items, so the count is 3+3+3=9, and
    // self-assignment keeps the items.
    assigned = list;
    assigned = assigned;
    EXPECT_EQ(Ids(assigned), (V{1, 2, 3}));
    EXPECT_EQ(Tracked::live, 9);
}

TEST_F(MyListTest, PointerElementsOwnOnlyTheirCells) {
    Tracked a(1), b(2);
    {
        MyList<Tracked*> refs;
        // For pointer elements the list owns only the heap cell that holds the pointer, never the
        // object it points to.
        refs.Append(new Tracked*(&a));
        refs.Append(new Tracked*(&b));
        MyList<Tracked*> copy(refs);
        EXPECT_EQ(*MyList<Tracked*>::Item(copy.first), &a);
        EXPECT_NE(copy.first->data, refs.first->data);
        refs.DelItem(refs.first);
        refs.Clear();
    }
    EXPECT_EQ(Tracked::live, 2);  // a and b survive

    MyList<char*> texts;
    char word[] = "word";
    // Clear deletes only the cell; the stack array it points to is left alone.
    texts.Append(new char*(word));
    texts.Clear();
    EXPECT_STREQ(word, "word");
}

TEST_F(MyListTest, StringItems) {
    MyList<MyString> tags;
    tags.Append(new MyString("one"));
    // An empty string item is copied as the shared empty text.
    tags.Append(new MyString(""));
    MyList<MyString> copy(tags);
    EXPECT_STREQ(MyList<MyString>::Item(copy.first)->Text(), "one");
    EXPECT_EQ(MyList<MyString>::Item(copy.last)->Text(), MyString::EmptyText());
}

}  // namespace
