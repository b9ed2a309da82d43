#pragma once
// The prompts of file copies that meet a conflict: a file or folder of the same name at the
// target, or a path a backup can't hold. Each keeps the button that closed it and the state of
// its "for all conflicts" box.

#include "forms/DialogDupFile.h"
#include "forms/DialogDupFolder.h"
#include "forms/DialogInvalidPath.h"

#include "platform/UserInterface.h"

#include <cstdint>

// What the three prompts share: the button that closed one and the state of its box.
template <class Form>
class ConflictPrompt : public Form {
public:
    ConflictPrompt(wxWindow* parent, const wxString& title, const wxSize& size)
        : Form(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE) {}

    bool m_forAll = false;
    int32_t m_result = 0;

protected:
    // Cancel stops whatever the box says.
    void OnCancel(wxCommandEvent&) override { CloseWith(ui::ConflictCancel, false); }
    void Answer(int id) { CloseWith(id, this->m_checkForAll->GetValue()); }

private:
    // Ends the modal loop with id, which becomes the dialog's result.
    void CloseWith(int id, bool forAll) {
        m_forAll = forAll;
        m_result = id;
        this->EndModal(id);
    }
};

// A file of the same name is at the target: Yes replaces, No skips, Cancel stops.
class CDlgFileDuplicate : public ConflictPrompt<DialogDupFile> {
public:
    explicit CDlgFileDuplicate(wxWindow* parent);
    void SetFileName(const wxString& name);

protected:
    void OnNo(wxCommandEvent&) override { Answer(ui::ConflictNo); }
    void OnYes(wxCommandEvent&) override { Answer(ui::ConflictYes); }
};

// A folder of the same name is at the export's target: OK copies into it, Cancel stops.
class CDlgFolderDuplicate : public ConflictPrompt<DialogDupFolder> {
public:
    explicit CDlgFolderDuplicate(wxWindow* parent);
    void SetFolderName(const wxString& name);

protected:
    void OnOK(wxCommandEvent&) override { Answer(ui::ConflictOk); }
};

// A path to import is not a valid backup path: Yes imports it, No skips it, Cancel stops.
class CDlgInvalidPath : public ConflictPrompt<DialogInvalidPath> {
public:
    explicit CDlgInvalidPath(wxWindow* parent);
    void SetPath(const wxString& path);

protected:
    void OnNo(wxCommandEvent&) override { Answer(ui::ConflictNo); }
    void OnYes(wxCommandEvent&) override { Answer(ui::ConflictYes); }
};

// Makes these dialogs the answer to ui::UserInterface::AskConflict; the program calls it once at
// start-up, before any copy can meet a conflict.
void InstallConflictPrompts();
