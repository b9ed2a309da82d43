#include "device/engine/RestoreIndex.h"

#include "backup/CompactText.h"
#include "backup/Mbdb.h"
#include "device/engine/EngineState.h"
#include "platform/UserInterface.h"

bool mb2_read_restore_index(const std::string& folder, std::unordered_set<std::string>& ids) {
    ids.clear();
    // Read on the job's thread, which may open no window: the failure is the run's.
    const ui::ThreadInterface scope(&ui::NoWindows());
    CMbdb index;
    wxString reason;
    if (!index.Load(wxString::FromUTF8(folder), reason)) {
        EngineSetError("ERROR: Could not read the index of the files to restore: %s\n",
                       static_cast<const char*>(reason.utf8_str()));
        return false;
    }
    for (const auto& record : index.m_records) {
        if ((record->m_mode & 0xF000) != 0x8000 || record->FileIdForm() == compact::IdForm::None ||
            record->FileIdForm() == compact::IdForm::Other)
            continue;
        ids.insert(std::string(reinterpret_cast<const char*>(record->FileIdBytes()), 20));
    }
    return true;
}

bool mb2_restore_index_holds(const std::unordered_set<std::string>& ids, const std::vector<std::string>& elements) {
    if (elements.size() < 2 || elements.size() > 3) return false;
    // A newer device asks below the folder of the ID's first two digits.
    const std::string stored = elements.size() == 3 ? elements[1] + "/" + elements[2] : elements[1];
    unsigned char id[20];
    const compact::IdForm form = compact::ParseId(wxString::FromUTF8(stored), id);
    return (form == compact::IdForm::Hex || form == compact::IdForm::TwoDigitFolder) &&
           ids.count(std::string(reinterpret_cast<const char*>(id), 20)) != 0;
}
