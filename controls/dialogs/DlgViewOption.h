#pragma once
// The program's Options dialog: bars, browsing panes, restore engine, temporary and system-log
// folders, loaded from and stored in the program's settings.

#include "forms/DialogViewOption.h"

class CDlgViewOption : public DialogViewOption {
public:
    explicit CDlgViewOption(wxWindow* parent);
    ~CDlgViewOption() override;

protected:
    void OnOK(wxCommandEvent& event) override;

private:
    // A folder that must exist; false (after telling the user) keeps the dialog open.
    bool CheckFolder(wxDirPickerCtrl* picker, bool emptyAllowed);
};
