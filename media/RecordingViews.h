/*
 * Declares two list pages of the same shape, each a MediaListView over its own panel. Reload fills
 * the list, and the protected overrides supply what differs between the pages: a row's backup
 * entry, its export name and the menu texts. A search is simply a reload with a new filter.
 */
#pragma once
// The voicemail and voice memo pages: recordings listed from voicemail.db and Recordings.db,
// played through a private copy, searched, deleted (rows and recordings), exported and restored.

#include "forms/PanelVoiceMemo.h"
#include "forms/PanelVoicemail.h"
#include "backup/SmsDbFunctions.h"
#include "media/MediaListView.h"

// Finds a row's recording through the key in its item data, and looks up callers in the backup's
// address book.
class CVoicemailView : public MediaListView<PanelVoicemail, DbPanelBase> {
public:
    explicit CVoicemailView(wxWindow* parent);
    ~CVoicemailView() override;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    void ClearList() override;
    void OpenSelected() override;

    // Registered as an SQL function on the address book connection. As a member it outlives that
    // connection, which is local to Reload.
    DbFormatNumFunction m_formatNum;
    // Path of the recording last opened; ClearList removes the file.
    wxString m_openedFile;

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override { OnUpdateLoaded(event); }
    int64_t EntryOfRow(long row) override;
    wxString ExportNameOfRow(long row) override;
    media::ExportTexts ExportTexts() const override;
    wxString DeleteMenuText() const override;
    wxString ExportMenuText() const override;
    void Search(const wxString& filter) override { ReloadRows(filter); }
};

// Finds a row's recording through the text of its file name column.
class CVoiceMemoView : public MediaListView<PanelVoiceMemo, DbPanelBase> {
public:
    explicit CVoiceMemoView(wxWindow* parent);
    ~CVoiceMemoView() override;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    void ClearList() override;
    void OpenSelected() override;

    wxString m_openedFile;

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override { OnUpdateLoaded(event); }
    int64_t EntryOfRow(long row) override;
    wxString ExportNameOfRow(long row) override;
    media::ExportTexts ExportTexts() const override;
    wxString DeleteMenuText() const override;
    wxString ExportMenuText() const override;
    void Search(const wxString& filter) override { ReloadRows(filter); }
};
