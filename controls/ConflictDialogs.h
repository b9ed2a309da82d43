#pragma once
// The prompts of file copies that meet a conflict: a file or folder of the same name at the
// target, or a path a backup can't hold. Each keeps the button that closed it and the state of
// its "for all conflicts" box.

#include "forms/DialogDupFile.h"
#include "forms/DialogDupFolder.h"
#include "forms/DialogInvalidPath.h"

// A file of the same name is at the target: Yes replaces, No skips, Cancel stops.
class CDlgFileDuplicate : public DialogDupFile {
public:
    explicit CDlgFileDuplicate(wxWindow* parent);
    void SetFileName(const wxString& name);

    bool m_forAll = false;
    int32_t m_result = 0;

protected:
    void OnCancel(wxCommandEvent& event) override;
    void OnNo(wxCommandEvent& event) override;
    void OnYes(wxCommandEvent& event) override;
};

// A folder of the same name is at the export's target: OK copies into it, Cancel stops.
class CDlgFolderDuplicate : public DialogDupFolder {
public:
    explicit CDlgFolderDuplicate(wxWindow* parent);
    void SetFolderName(const wxString& name);

    bool m_forAll = false;
    int32_t m_result = 0;

protected:
    void OnCancel(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};

// A path to import is not a valid backup path: Yes imports it, No skips it, Cancel stops.
class CDlgInvalidPath : public DialogInvalidPath {
public:
    explicit CDlgInvalidPath(wxWindow* parent);
    void SetPath(const wxString& path);

    bool m_forAll = false;
    int32_t m_result = 0;

protected:
    void OnCancel(wxCommandEvent& event) override;
    void OnNo(wxCommandEvent& event) override;
    void OnYes(wxCommandEvent& event) override;
};

// Makes these dialogs the answer to ui::UserInterface::AskConflict; the program calls it once at
// start-up, before any copy can meet a conflict.
void InstallConflictPrompts();
