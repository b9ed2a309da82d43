#pragma once
// The other-media page: every image, audio and video file of the backup outside the folders the
// other pages cover, found by extension, with the preview pane.

#include "forms/PanelOthers.h"
#include "media/MediaListView.h"
#include "media/MediaPreview.h"

#include <wx/timer.h>

class wxHtmlLinkEvent;

class COthersView : public MediaListView<PanelOthers, PanelBase> {
public:
    explicit COthersView(wxWindow* parent);
    ~COthersView() override;

    bool ScanMediaFiles(CBackupDeviceInfo* backup, const wxString& filter);
    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    bool SaveChanges() override;
    void ClearList() override;
    void SelectAll() override;
    void ShowStatus() override;
    virtual void ShowPreview(wxTimerEvent& event);
    virtual void OnHtmlLinkClicked(wxHtmlLinkEvent& event);
    void OpenSelected() override;

    media::MediaRows m_rows;
    wxTimer m_previewTimer;
    bool m_previewDirty = false;
    wxString m_previewFile;       // private copy of the row last previewed or opened
    wxString m_previewImageFile;  // the JPEG made from it for the page
    media::PreviewState Preview() { return {m_previewDirty, m_previewFile, m_previewImageFile}; }

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnItemSelected(wxListEvent& event) override { OnSelectionChanged(event); }
    void OnItemDeselected(wxListEvent& event) override { OnSelectionChanged(event); }
    virtual void OnSelectionChanged(wxListEvent& event);

    int64_t EntryOfRow(long row) override;
    wxString ExportNameOfRow(long row) override;
    media::ExportTexts ExportTexts() const override;
    wxString DeleteMenuText() const override;
    wxString ExportMenuText() const override;
    void Search(const wxString& filter) override;
};
