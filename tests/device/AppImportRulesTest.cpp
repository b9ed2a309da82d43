// The rules of an app-data import that need no device: which backup paths may go into an app's
// container, and what counts as a similar bundle identifier.
#include "device/panels/AppList.h"

#include <gtest/gtest.h>

namespace {

// Mode 1 passes only what lies below Documents: the bare folder, a longer name such as DocumentsX
// and a lower-case spelling are refused. Mode 0 takes Library as well, but still refuses empty,
// dot and dot-dot components. A path that passes comes back with one leading slash, whether or not
// it had one.
TEST(AppImportRules, ContainerPathsOfBackupFiles) {
    const struct {
        const char* path;
        int mode;
        const char* container;  // "" refused
    } cases[] = {
        {"Documents/a.txt", 1, "/Documents/a.txt"},
        {"/Documents/sub/b.txt", 1, "/Documents/sub/b.txt"},
        {"Library/Preferences/x.plist", 1, ""},
        {"/Documents/../Library/y", 1, ""},
        {"DocumentsX/a", 1, ""},
        {"Documents", 1, ""},
        {"Documents/", 1, ""},
        {"documents/a", 1, ""},
        {"Library/Preferences/x.plist", 0, "/Library/Preferences/x.plist"},
        {"Documents/a.txt", 0, "/Documents/a.txt"},
        {"Library//x", 0, ""},
        {"./Library/x", 0, ""},
        {"Library/../../x", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app_import::ContainerPathOf(c.path, c.mode), c.container) << c.path << " mode " << c.mode;
}

// The stem is lower-cased and loses at most two characters: x123 becomes x1, and a+-9 loses the 9
// and the minus but keeps its plus.
TEST(AppImportRules, SimilarIdentifiersLoseUpToTwoTrailingDigitsOrSigns) {
    const struct {
        const char* id;
        const char* stem;
    } cases[] = {
        {"com.example.notes2", "com.example.notes"}, {"Com.Example.App-1", "com.example.app"},
        {"com.example.x12", "com.example.x"},        {"com.example.x123", "com.example.x1"},
        {"com.example.notes", "com.example.notes"},  {"a+-9", "a+"},
        {"7", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(app_import::SimilarIdStem(c.id), c.stem) << c.id;
}

}  // namespace
