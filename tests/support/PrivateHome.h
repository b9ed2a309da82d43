#pragma once
// Gives one test process a home folder of its own: the program keeps its settings, downloads and
// caches under HOME and the XDG folders, and runners started side by side must not share them (nor
// touch the developer's own). The font cache stays where it was, so fonts are not re-scanned.

#include <string>

namespace testing_support {

class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

private:
    std::string m_path;
};

}  // namespace testing_support
