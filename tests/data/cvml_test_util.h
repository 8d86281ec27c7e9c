// Helpers shared by the Cvml tests: a compact text form of a tree, parsing a
// whole text, and a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cvml.h"

// "type|name|tag,tag:" (when any of them is set) followed by the value:
// a number as %g, "text", &target, or {child;child}.
inline std::string Describe(CvmlObject* object) {
    std::string out;
    if (!object->type.IsEmpty() || !object->name.IsEmpty() || object->tags.linkCount > 0) {
        out = std::string(object->type.Text()) + "|" + object->name.Text();
        for (MyListLink* link = object->tags.first; link != nullptr; link = link->next)
            out += (link == object->tags.first ? "|" : ",") + std::string(MyList<MyString>::Item(link)->Text());
        out += ":";
    }
    if (auto* list = dynamic_cast<CvmlList*>(object)) {
        out += "{";
        for (MyListLink* link = list->children.first; link != nullptr; link = link->next) {
            if (link != list->children.first) out += ";";
            out += Describe(MyList<CvmlObject>::Item(link));
        }
        out += "}";
    } else if (auto* number = dynamic_cast<CvmlNumber*>(object)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", number->value);
        out += text;
    } else if (auto* string = dynamic_cast<CvmlString*>(object)) {
        out += "\"" + std::string(string->text.Text()) + "\"";
    } else if (auto* reference = dynamic_cast<CvmlReference*>(object)) {
        out += "&" + std::string(reference->target.Text());
    }
    return out;
}

// Parses the NUL-terminated `text` from its start.
inline CvmlObject* ParseText(char* text, CvmlObject* parent = nullptr, int* error = nullptr) {
    int ignored;
    int remaining = static_cast<int>(std::strlen(text));
    return CvmlParse(&text, &remaining, error != nullptr ? error : &ignored, parent);
}

// A fresh directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/cvml_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
    }
    // Writes `content` to dir/name and returns the path.
    std::string WriteFile(const std::string& name, const std::string& content) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The whole content of a file.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string dir;
};
