#pragma once
// The camera roll page: photos and videos from Photos.sqlite (every schema generation), or from
// the DCIM folders of an iOS 3 backup, with the preview pane.

#include "forms/PanelPhotos.h"
#include "media/MediaListView.h"
#include "media/MediaPreview.h"

#include <wx/timer.h>

class wxHtmlLinkEvent;

class CPhotosView : public MediaListView<PanelPhotos, DbPanelBase> {
public:
    explicit CPhotosView(wxWindow* parent);
    ~CPhotosView() override;

    bool Reload(CBackupDeviceInfo* backup, const wxString& filter) override;
    PageNotes Notes() const override;
    bool ScanDcimFiles(CBackupDeviceInfo* backup, const wxString& filter);
    void ClearList() override;
    void SelectAll() override;
    void ShowStatus() override;
    virtual void ShowPreview(wxTimerEvent& event);
    virtual void OnHtmlLinkClicked(wxHtmlLinkEvent& event);
    void OpenSelected() override;

    // The rows' records, in insertion order.
    media::MediaRows m_rows;
    bool m_folderMode = false;
    wxTimer m_previewTimer;
    bool m_previewDirty = false;
    wxString m_previewFile;       // private copy of the row last previewed or opened
    wxString m_previewImageFile;  // the JPEG made from it for the page
    media::PreviewState Preview() { return {m_previewDirty, m_previewFile, m_previewImageFile}; }
    wxHtmlWindow* Html() const { return m_htmlWindow; }

protected:
    void OnDelete(wxCommandEvent& event) override;
    void OnRestore(wxCommandEvent& event) override;
    void OnUpdateRestore(wxUpdateUIEvent& event) override { OnUpdateLoaded(event); }
    void OnItemSelected(wxListEvent& event) override { OnSelectionChanged(event); }
    void OnItemDeselected(wxListEvent& event) override { OnSelectionChanged(event); }
    virtual void OnSelectionChanged(wxListEvent& event);

    int64_t EntryOfRow(long row) override;
    wxString ExportNameOfRow(long row) override;
    media::ExportTexts ExportTexts() const override;
    wxString DeleteMenuText() const override;
    wxString ExportMenuText() const override;
    void Search(const wxString& filter) override;

private:
    void Fill(const std::vector<MediaListRow>& rows);
};
