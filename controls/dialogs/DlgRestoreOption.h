#pragma once
// The options asked before a restore: of one view's data (CDlgRestoreOption) and of a whole
// backup, in full or in part (CDlgRestoreOption2). The three restore check boxes are remembered
// in the program's settings.

#include "backup/RestoreContent.h"
#include "forms/DialogRestoreOption.h"
#include "forms/DialogRestoreOption2.h"

#include <vector>

// What both option dialogs share: the three remembered check boxes, the password of an encrypted
// backup, and Cancel, which the close box answers as well.
template <class Form>
class RestoreOptionPrompt : public Form {
public:
    RestoreOptionPrompt(wxWindow* parent, const wxSize& size, bool encrypted);

    // Names the backup that will be restored at the top of the options.
    void NameBackup(const wxString& label, const wxString& folder);

    int m_result = 0;
    bool m_reboot = true;
    bool m_remove = false;
    bool m_dontCopy = true;
    wxString m_password;
    bool m_encrypted;

protected:
    void OnCancel(wxCommandEvent& event) override;

    // Takes the three check boxes into their members.
    void ReadChecks();
    // The password of an encrypted backup must not be empty; false keeps the dialog open.
    bool TakePassword();
    // Remembers the three choices and ends the dialog with OK.
    void Confirm();
};

class CDlgRestoreOption : public RestoreOptionPrompt<DialogRestoreOption> {
public:
    CDlgRestoreOption(wxWindow* parent, bool encrypted, bool offerCameraRoll, bool aboveIos5);
    ~CDlgRestoreOption() override;

    bool m_restoreCameraRoll;

protected:
    void OnAlwaysRestoreCameraRoll(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;
};

class CDlgRestoreOption2 : public RestoreOptionPrompt<DialogRestoreOption2> {
public:
    // appNames: the backup's app display names in the caller's order. With preselect,
    // contentFlags (one per content id) and appFlags (one per app) give the initial checks (1).
    CDlgRestoreOption2(wxWindow* parent, bool encrypted, bool preselect, bool aboveIos5,
                       const wxArrayString& appNames, const std::vector<int>& contentFlags,
                       const std::vector<int>& appFlags);
    ~CDlgRestoreOption2() override;
    // Only a whole restore is offered (a backup whose contents can't be read), with note below
    // the backup's name saying what can't be checked.
    void WholeOnly(const wxString& note);

    bool m_partial;
    bool m_aboveIos5;
    std::vector<int> m_selectedApps;      // indexes into the caller's app names, in tree order
    std::vector<int> m_selectedContents;  // content ids, in tree order
    wxTreeItemId m_systemFilesItem;
    wxTreeItemId m_appFilesItem;

protected:
    void OnRestoreTypeChanged(wxCommandEvent& event) override;
    void OnOK(wxCommandEvent& event) override;

private:
    // The checked children (carrying item data) of one group node, in tree order.
    std::vector<int> CheckedChildren(const wxTreeItemId& group) const;
};
