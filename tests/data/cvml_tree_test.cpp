// The Cvml object tree: written form, round trips, searches, values,
// ownership and the binary string helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cvml.h"
#include "cvml_test_util.h"

namespace {

// Builds a tag list in the order given, one heap-allocated MyString per name; an empty initializer
// list gives an empty list.
MyList<MyString> Tags(std::initializer_list<const char*> names) {
    MyList<MyString> tags;
    for (const char* name : names) tags.Append(new MyString(name));
    return tags;
}

// Adds a string object to `list` and returns it.
CvmlString* AddString(CvmlObject* list, const char* type, const char* name, const char* text,
                      std::initializer_list<const char*> tags = {}) {
    // Passing `list` to the constructor does not add the child; AddChild does that, and
    // SetValueAndAddChild shows AddChild never sets a parent, so both steps are needed for a
    // linked-in child.
    auto* s = new CvmlString(type, name, Tags(tags), list);
    s->SetValue(text);
    EXPECT_TRUE(list->AddChild(s));
    return s;
}

// Returns the new list so that callers can nest further lists and values inside it.
CvmlList* AddList(CvmlObject* list, const char* type, const char* name,
                  std::initializer_list<const char*> tags = {}) {
    auto* child = new CvmlList(type, name, Tags(tags), list);
    EXPECT_TRUE(list->AddChild(child));
    return child;
}

// Numbers get no name and no tags, and the value goes straight into the public field, because
// SetValue returns false for a number and leaves it at 0.
CvmlNumber* AddNumber(CvmlObject* list, const char* type, double value) {
    auto* number = new CvmlNumber(type, MyString(), MyList<MyString>(), list);
    number->value = value;
    EXPECT_TRUE(list->AddChild(number));
    return number;
}

// The text ToBuffer produces, checked against GetSize.
std::string Written(CvmlObject* object) {
    // ToBuffer allocates with new[] and returns the length written; comparing it with the
    // NUL-terminated text and with GetSize(0) checks that the sizing pass and the writing pass
    // agree.
    char* buffer = nullptr;
    int length = object->ToBuffer(&buffer);
    std::string text(buffer);
    delete[] buffer;
    EXPECT_EQ(length, static_cast<int>(text.size()));
    EXPECT_EQ(object->GetSize(0), length);
    return text;
}

// A tree with every class, tags, names and nesting.
class CvmlWriterTest : public TempDirTest {
protected:
    // The tree covers each written form: a bare type and string, tags with a name, a tagged and
    // named list, a reference, numbers with and without a type, and a list with no type and no
    // name.
    void SetUp() override {
        TempDirTest::SetUp();
        root = new CvmlList("PREFERENCES", MyString(), MyList<MyString>(), nullptr);
        AddString(root, "BROWSER", "", "netscape %s");
        AddString(root, "", "n", "x", {"a", "b"});
        inner = AddList(root, "T", "m", {"t"});
        auto* reference = new CvmlReference(MyString(), MyString(), MyList<MyString>(), inner);
        reference->SetValue("target");
        // The reference is appended without checking AddChild's result; it is the first child of
        // `inner`, so it is written first.
        inner->AddChild(reference);
        AddNumber(inner, "PORT", 2048);
        AddNumber(inner, "", 1e6);
        AddNumber(inner, "", 0.5);
        AddList(inner, "", "");
    }
    // Only the root is deleted; deleting the root frees the whole tree, so `inner` and every added
    // child go with it.
    void TearDown() override {
        delete root;
        TempDirTest::TearDown();
    }

    // Owns the tree built in SetUp.
    CvmlList* root;
    // Points into the tree at the list of type T; it is not owned separately.
    CvmlList* inner;
};

// Each level indents two spaces; an object writes its type, then its tags as #tag, then `name =`
// when it has a name, then its value. An object with no type and no name writes only its value.
// Numbers are written quoted, 1e6 as "1e+06".
const char kWritten[] =
    "PREFERENCES {\n"
    "  BROWSER \"netscape %s\"\n"
    "  #a #b n = \"x\"\n"
    "  T #t m = {\n"
    "    &target\n"
    "    PORT \"2048\"\n"
    "    \"1e+06\"\n"
    "    \"0.5\"\n"
    "    {\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST_F(CvmlWriterTest, WritesTheExactText) {
    EXPECT_EQ(Written(root), kWritten);

    std::string path = dir + "/prefs";
    EXPECT_TRUE(root->SaveToFile(path.c_str()));
    EXPECT_EQ(ReadFile(path), kWritten);

    // A child written at its own level: the same lines as inside the tree.
    const std::string innerText(std::strstr(kWritten, "  T #t"), std::strstr(kWritten, "}\n}") + 2);
    // The buffer is one byte longer than GetSize(1) and filled with '#', so a write past the
    // reported size, or a NUL terminator, would overwrite the last '#'.
    std::vector<char> buffer(inner->GetSize(1) + 1, '#');
    char* cursor = buffer.data();
    // WriteToBuffer advances the cursor past what it wrote; the distance moved must equal
    // GetSize(1).
    inner->WriteToBuffer(&cursor, 1);
    EXPECT_EQ(cursor - buffer.data(), inner->GetSize(1));
    EXPECT_EQ(std::string(buffer.data(), cursor), innerText);
    EXPECT_EQ(*cursor, '#');  // nothing written past the size

    // An empty list still writes its opening line and its closing brace.
    CvmlList empty("PREFERENCES", MyString(), MyList<MyString>(), nullptr);
    EXPECT_EQ(Written(&empty), "PREFERENCES {\n}\n");
}

TEST_F(CvmlWriterTest, WrittenTextReadsBackWithNumbersAsStrings) {
    std::string text = Written(root);
    // ParseText takes a writable char buffer, so the std::string's own storage is passed.
    CvmlObject* back = ParseText(&text[0]);
    ASSERT_NE(back, nullptr);
    // Describe shows type|name|tags:value; the numbers come back as strings ("2048" rather than a
    // number) because the writer quotes them.
    EXPECT_EQ(Describe(back),
              "PREFERENCES|:{BROWSER|:\"netscape %s\";|n|a,b:\"x\";"
              "T|m|t:{&target;PORT|:\"2048\";\"1e+06\";\"0.5\";{}}}");
    // Writing the parsed tree again yields the same text, so after one round trip the written form
    // is stable.
    EXPECT_EQ(Written(back), text);
    delete back;
}

TEST_F(CvmlWriterTest, WriteFailures) {
    // A path whose directory does not exist fails when the file is opened.
    EXPECT_FALSE(root->SaveToFile((dir + "/no/such/dir/prefs").c_str()));
    // Buffered bytes fail only when the file is closed.
    EXPECT_FALSE(root->SaveToFile("/dev/full"));
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Unbuffered, each write reaches /dev/full at once, so Write itself reports the failure
    // instead of leaving it to fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(root->Write(full, 0));
    // At level 2 the first bytes written are indentation spaces, so the failure comes before any
    // token.
    EXPECT_FALSE(root->Write(full, 2));  // fails in the indentation
    std::fclose(full);
}

// Trees that the reader would not read back as written: the writer refuses
// them whole, writes not a byte, and says why; a file in the way keeps its
// text. Forms at the very edge of what reads back are written and read back.
TEST_F(CvmlWriterTest, TreesThatWouldNotReadBackAreRefused) {
    struct Case {
        const char* what;
        const char* type;
        const char* name;
        std::initializer_list<const char*> tags;
        const char* text;  // NULL: a text one byte over the token limit
        bool reference;
        const char* problem;
    };
    const char* const badWord = "a type or name would not read back as written";
    const char* const badTag = "a tag would not read back as written";
    // One byte over the token limit, so only its length makes the type unwritable.
    const std::string longType(CVML_MAX_TOKEN + 1, 'T');
    const Case cases[] = {
        {"quote in a string", "BROWSER", "", {}, "browser -remote \"openURL(%s)\"", false,
         "a text holds a double quote (\")"},
        {"string over the token limit", "", "", {}, nullptr, false, "a text is longer than 1023 bytes"},
        {"space in a target", "", "", {}, "a b", true, "a reference target would not read back as written"},
        {"space in a tag", "", "", {"a b"}, "x", false, badTag},
        {"= in a tag", "", "", {"a=b"}, "x", false, badTag},
        {"empty tag", "", "", {""}, "x", false, badTag},
        {"space in a name", "", "n m", {}, "x", false, badWord},
        {"= in a type", "T=U", "", {}, "x", false, badWord},
        {"name starting with a digit", "", "1n", {}, "x", false, badWord},
        {"type starting with a quote", "\"T", "", {}, "x", false, badWord},
        {"type starting with {", "{T", "", {}, "x", false, badWord},
        {"type starting with }", "}", "", {}, "x", false, badWord},
        {"type starting with &", "&T", "", {}, "x", false, badWord},
        {"type starting with #", "#T", "", {}, "x", false, badWord},
        {"type over the token limit", longType.c_str(), "", {}, "x", false, badWord},
    };
    const std::string longText(CVML_MAX_TOKEN + 1, 'x');
    // The file starts with kWritten so that each refused save can be shown to leave the old text
    // in place.
    const std::string path = WriteFile("prefs", kWritten);
    // Each case appends one bad object to `inner`, checks that every write path refuses the whole
    // tree, and removes the object again before the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvmlObject* object;
        if (c.reference) {
            object = new CvmlReference(c.type, c.name, Tags(c.tags), inner);
        } else {
            object = new CvmlString(c.type, c.name, Tags(c.tags), inner);
        }
        object->SetValue(c.text != nullptr ? c.text : longText.c_str());
        inner->AddChild(object);

        // The same message comes from the root and from the object itself, so the check covers a
        // whole subtree and reports the first problem found in it.
        EXPECT_STREQ(CvmlWriteProblem(root), c.problem);
        EXPECT_STREQ(CvmlWriteProblem(object), c.problem);
        EXPECT_FALSE(root->SaveToFile(path.c_str()));
        EXPECT_EQ(ReadFile(path), kWritten);
        // Opened for appending: any byte written by Write before it fails would show up as a
        // change to the file.
        std::FILE* file = std::fopen(path.c_str(), "a");
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(root->Write(file, 0));
        std::fclose(file);
        EXPECT_EQ(ReadFile(path), kWritten) << "not a byte written";
        // The pointer starts as a non-null junk value so that the test can see ToBuffer reset it
        // to nullptr when it refuses, returning -1.
        char* buffer = reinterpret_cast<char*>(1);
        EXPECT_EQ(root->ToBuffer(&buffer), -1);
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(root->GetSize(0), 0);
        // A refused WriteToBuffer must leave the cursor where it was, so `untouched` is never
        // written.
        char untouched = '#';
        char* cursor = &untouched;
        object->WriteToBuffer(&cursor, 1);
        EXPECT_EQ(cursor, &untouched);

        // The bad object was appended last, so removing the last link restores the tree, and a
        // null problem confirms the next case starts from a writable tree.
        inner->children.DelItem(inner->children.last);
        EXPECT_EQ(CvmlWriteProblem(root), nullptr);
    }
}

TEST(CvmlRoundTrip, FormsAtTheEdgeReadBack) {
    // Each of these forms is accepted: a quote or brace past a token's first byte, tags that begin
    // with # or &, a text of exactly CVML_MAX_TOKEN bytes, a text with a newline and braces, and a
    // target containing = and }.
    CvmlList list("L}", "n{", Tags({"#t}", "&u"}), nullptr);
    AddString(&list, "A\"B", "", std::string(CVML_MAX_TOKEN, 'x').c_str());
    AddString(&list, "", "", "line one\nline two } {");
    auto* reference = new CvmlReference("R", "", MyList<MyString>(), &list);
    reference->SetValue("x=y}");
    list.AddChild(reference);
    EXPECT_EQ(CvmlWriteProblem(&list), nullptr);
    std::string text = Written(&list);
    CvmlObject* back = ParseText(&text[0]);
    ASSERT_NE(back, nullptr) << text;
    EXPECT_EQ(Describe(back), Describe(&list));
    delete back;
    // A null object has no problem to report.
    EXPECT_EQ(CvmlWriteProblem(nullptr), nullptr);
}

// ------------------------------------------------------------------ searches

class CvmlSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ROOT's children are A "1", B { A "2" C "3" } and A "4"; the text is a local array
        // because ParseText takes a writable buffer.
        char text[] = "ROOT { A \"1\" B { A \"2\" C \"3\" } A \"4\" }";
        root = ParseText(text);
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override { delete root; }

    // The object at a path of child indexes.
    CvmlObject* At(std::initializer_list<int> path) {
        CvmlObject* object = root;
        for (int index : path) {
            MyListLink* link = static_cast<CvmlList*>(object)->children.first;
            for (int i = 0; i < index; i++) link = link->next;
            object = MyList<CvmlObject>::Item(link);
        }
        return object;
    }
    // Formats each found object as type=value; the result list holds pointers into the tree.
    static std::vector<std::string> Values(const MyList<CvmlObject*>& found) {
        std::vector<std::string> values;
        for (MyListLink* link = found.first; link != nullptr; link = link->next) {
            CvmlObject* object = *MyList<CvmlObject*>::Item(link);
            values.push_back(object->GetType().Text() + std::string("=") + object->GetValue().Text());
        }
        return values;
    }

    CvmlObject* root = nullptr;
};

using Strings = std::vector<std::string>;

// With flags 0 only direct children are searched; 2 also searches the parent's children; 1 and 3
// search the children of each ancestor in turn, so B is found as ROOT's child, while ROOT itself,
// being no one's child, never is. Types match case-sensitively, and a plain CvmlCondition matches
// nothing.
TEST_F(CvmlSearchTest, FindLooksAtDirectChildrenThenUpByFlags) {
    CvmlIsOfTypeCondition typeA("A"), typeB("B"), typeRoot("ROOT"), lowerA("a");
    CvmlObject* c = At({1, 1});
    EXPECT_EQ(CvmlFind(nullptr, typeA, 0), nullptr);
    EXPECT_EQ(CvmlFind(root, typeA, 0), At({0}));  // the first of three
    EXPECT_EQ(CvmlFind(root, lowerA, 0), nullptr);
    EXPECT_EQ(CvmlFind(At({0}), typeA, 0), nullptr);
    EXPECT_EQ(CvmlFind(c, typeA, 0), nullptr);
    EXPECT_EQ(CvmlFind(c, typeA, 2), At({1, 0}));  // the parent's children
    EXPECT_EQ(CvmlFind(c, typeB, 2), nullptr);     // only one level up
    EXPECT_EQ(CvmlFind(c, typeB, 1), At({1}));     // every ancestor
    EXPECT_EQ(CvmlFind(c, typeB, 3), At({1}));
    EXPECT_EQ(CvmlFind(c, typeRoot, 1), nullptr);  // the root is no one's child
    EXPECT_EQ(CvmlFind(root, CvmlCondition(), 0), nullptr);
}

TEST_F(CvmlSearchTest, FindAllAndGetChildren) {
    CvmlIsOfTypeCondition typeA("A"), typeRoot("ROOT");
    // FindAll walks the whole tree in written order, so A "2" inside B comes between the root's
    // two A's.
    EXPECT_EQ(Values(CvmlFindAll(root, typeA)), (Strings{"A=1", "A=2", "A=4"}));
    // FindAll tests the starting object itself as well: searching for ROOT finds exactly the root.
    MyList<CvmlObject*> all = CvmlFindAll(root, typeRoot);
    ASSERT_EQ(all.linkCount, 1);
    EXPECT_EQ(*MyList<CvmlObject*>::Item(all.first), root);
    EXPECT_EQ(CvmlFindAll(nullptr, typeA).linkCount, 0);
    EXPECT_EQ(CvmlFindAll(root, CvmlCondition()).linkCount, 0);

    // GetChildren looks only one level down, so A "2" inside B is not included.
    EXPECT_EQ(Values(CvmlGetChildren(root, typeA)), (Strings{"A=1", "A=4"}));
    EXPECT_EQ(CvmlGetChildren(nullptr, typeA).linkCount, 0);
    EXPECT_EQ(CvmlGetChildren(At({0}), typeA).linkCount, 0);
    // Clearing a result list frees nothing in the tree: the list holds only pointers.
    all.Clear();
    EXPECT_EQ(Values(CvmlFindAll(root, typeA)).size(), 3u);  // the tree is intact
}

// -------------------------------------------------------- values and edits

TEST(CvmlValues, GetValue) {
    struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"{}", ""},       {"{ { 5 } 6 }", "5"}, {"3", "3"},     {"2048", "2048"},
        {"0", "0"},       {"\"t x\"", "t x"},   {"&tgt", "tgt"}, {"4294967296", "2147483647"},
        {"99999999999999999999999999999999999999999999999999", "2147483647"},
    };
    for (auto& c : cases) {
        std::string text = c.text;
        CvmlObject* object = ParseText(&text[0]);
        ASSERT_NE(object, nullptr) << c.text;
        EXPECT_STREQ(object->GetValue().Text(), c.value) << c.text;
        delete object;
    }
    std::string text(400, '9');  // past the largest double: infinity
    CvmlObject* huge = ParseText(&text[0]);
    EXPECT_STREQ(huge->GetValue().Text(), "2147483647");
    delete huge;
    // A default object has an empty value, no parent and user data 0.
    CvmlObject plain;
    EXPECT_TRUE(plain.GetValue().IsEmpty());
    EXPECT_EQ(plain.GetParent(), nullptr);
    EXPECT_EQ(plain.GetUserData(), 0);
}

// SetValue succeeds only on strings and references; on a list it returns false and leaves the
// children alone, and on a number it leaves the value at 0.
TEST(CvmlValues, SetValueAndAddChild) {
    CvmlList list("L", MyString(), MyList<MyString>(), nullptr);
    CvmlString* s = AddString(&list, "S", "", "old");
    EXPECT_TRUE(s->SetValue("new"));
    EXPECT_STREQ(s->GetValue().Text(), "new");
    CvmlReference reference("R", MyString(), MyList<MyString>(), nullptr);
    EXPECT_TRUE(reference.SetValue("there"));
    EXPECT_STREQ(reference.GetValue().Text(), "there");

    EXPECT_FALSE(list.SetValue("x"));
    EXPECT_EQ(list.children.linkCount, 1);
    EXPECT_STREQ(list.GetValue().Text(), "new");
    CvmlNumber number("N", MyString(), MyList<MyString>(), nullptr);
    EXPECT_FALSE(number.SetValue("7"));
    EXPECT_EQ(number.value, 0);

    // AddChild is refused by strings, numbers and references; a list appends the object without
    // setting its parent, and later frees it with the rest of the list.
    auto* orphan = new CvmlString("O", MyString(), MyList<MyString>(), nullptr);
    EXPECT_FALSE(s->AddChild(orphan));
    EXPECT_FALSE(number.AddChild(orphan));
    EXPECT_FALSE(reference.AddChild(orphan));
    EXPECT_TRUE(list.AddChild(orphan));  // appended, its parent untouched
    EXPECT_EQ(MyList<CvmlObject>::Item(list.children.last), orphan);
    EXPECT_EQ(orphan->GetParent(), nullptr);
}

// HasTag looks only at tags, so the name "n" does not match; the file name stays empty until it is
// set.
TEST(CvmlValues, AccessorsAndPrint) {
    char text[] = "L #t #u n = { 5 }";
    CvmlObject* root = ParseText(text);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->HasTag("u"));
    EXPECT_FALSE(root->HasTag("n"));
    EXPECT_TRUE(root->GetFileName().IsEmpty());
    root->SetFileName("/x.cvm");
    root->SetUserData(42);
    EXPECT_STREQ(root->GetFileName().Text(), "/x.cvm");
    EXPECT_EQ(root->GetUserData(), 42);

    // Print indents each level by four spaces and its details by two more. A list prints its child
    // count and a number its value, both in angle brackets, and with no tags "Tags:" has no
    // trailing space. The unquoted 5 was read as a number.
    testing::internal::CaptureStdout();
    root->Print(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Name: n\n"
              "  Type: L\n"
              "  Tags: t u\n"
              "  Number of objects: <1>\n"
              "    Name: \n"
              "      Type: \n"
              "      Tags:\n"
              "      Number value: <5>\n");
    delete root;
}

// --------------------------------------------------------------- ownership

// A string object that counts its live instances.
struct CountedString : CvmlString {
    explicit CountedString(CvmlObject* parent)
        : CvmlString("S", MyString(), MyList<MyString>(), parent) {
        live++;
    }
    ~CountedString() override { live--; }
    static int live;
};
int CountedString::live = 0;

TEST(CvmlOwnership, DeletingTheRootFreesTheTreeAndSearchResultsFreeNothing) {
    CountedString::live = 0;
    auto* root = new CvmlList("ROOT", MyString(), MyList<MyString>(), nullptr);
    CvmlObject* list = root;
    // Each level puts one string in the current list, creates a nested list L and puts a second
    // string inside it: two strings per level, six in three levels.
    for (int depth = 0; depth < 3; depth++) {
        list->AddChild(new CountedString(list));
        list = AddList(list, "L", "");
        list->AddChild(new CountedString(list));
    }
    ASSERT_EQ(CountedString::live, 6);
    {
        CvmlIsOfTypeCondition strings("S"), lists("L");
        MyList<CvmlObject*> found = CvmlFindAll(root, strings);
        EXPECT_EQ(found.linkCount, 6);
        MyList<CvmlObject*> copy(found);
        MyList<CvmlObject*> children = CvmlGetChildren(root, lists);
        found.DelItem(found.first);
    }
    EXPECT_EQ(CountedString::live, 6);
    // Deleting the root frees every nested list and string.
    delete root;
    EXPECT_EQ(CountedString::live, 0);

    {
        // A MyList of objects, unlike a MyList of pointers, deletes its items when it is
        // destroyed.
        MyList<CvmlObject> children;
        children.Append(new CountedString(nullptr));
        children.Append(new CountedString(nullptr));
    }
    EXPECT_EQ(CountedString::live, 0);
}

// ---------------------------------------------------------- string helpers

TEST(CvmlStringHelpers, WriteAndReadMyString) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteMyString("abc", file));
    EXPECT_TRUE(WriteMyString(MyString(), file));
    long size = std::ftell(file);
    std::rewind(file);
    std::string bytes(static_cast<size_t>(size), '\0');
    ASSERT_EQ(std::fread(&bytes[0], 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(bytes, std::string("\4\0\0\0abc\0\1\0\0\0\0", 13));

    std::rewind(file);
    MyString s("before");
    EXPECT_TRUE(ReadMyString(s, file));
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_TRUE(ReadMyString(s, file));
    EXPECT_TRUE(s.IsEmpty());
    // An empty string that is read back gets its own one-byte array rather than the shared empty
    // text.
    EXPECT_NE(s.Text(), MyString::EmptyText());  // its own one-byte array
    // At end of file ReadMyString returns false and leaves the string empty.
    EXPECT_FALSE(ReadMyString(s, file));          // the end of the file
    EXPECT_TRUE(s.IsEmpty());
    std::fclose(file);

    // Short texts, lengths larger than the file, and a text without its NUL.
    struct {
        std::string bytes;
        bool ok;
        const char* text;
    } cases[] = {
        {std::string("\5\0\0", 3), false, ""},
        {std::string("\5\0\0\0ab", 6), false, ""},
        {std::string("\xff\xff\xff\xff" "ab", 6), false, ""},
        {std::string("\2\0\0\0ab", 6), true, "ab"},
        {std::string("\0\0\0\0", 4), true, ""},
    };
    for (auto& c : cases) {
        std::FILE* in = std::tmpfile();
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), in);
        std::rewind(in);
        MyString read("old");
        EXPECT_EQ(ReadMyString(read, in), c.ok);
        EXPECT_STREQ(read.Text(), c.text);
        std::fclose(in);
    }
}

TEST(CvmlStringHelpers, UnescapeString) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\sb", "a b"}, {"\\\\", "\\"}, {"x\\", "x"}, {"\\q\\\"", "q\""}, {"", ""}, {"plain", "plain"},
    };
    for (auto& c : cases) EXPECT_STREQ(UnescapeString(c.in).Text(), c.out) << c.in;
}

}  // namespace
