/*
 * Points HOME and the XDG config and data variables at a fresh temporary folder, and deletes that
 * folder with its contents on destruction. An empty m_path means no folder was made, and the
 * destructor then does nothing.
 */
#include "tests/support/PrivateHome.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace testing_support {

PrivateHome::PrivateHome() {
    if (std::getenv("MORVATH_KEEP_HOME")) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvath-home-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) return;
    m_path = pattern;
    if (!std::getenv("XDG_CACHE_HOME")) {
        // This must read HOME before it is overwritten below.
        if (const char* home = std::getenv("HOME")) ::setenv("XDG_CACHE_HOME", (std::string(home) + "/.cache").c_str(), 1);
    }
    // A user's home has these already; the program expects them.
    std::error_code ignored;
    std::filesystem::create_directories(m_path + "/.config", ignored);
    std::filesystem::create_directories(m_path + "/.local/share", ignored);
    ::setenv("HOME", m_path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_path + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_path + "/.local/share").c_str(), 1);
}

PrivateHome::~PrivateHome() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace testing_support
