#pragma once
// Form of the message import dialog: check lists of the chats, messages and attachments of
// another backup, an HTML preview, a status line and OK, Cancel and Help buttons.

#include "controls/CheckListCtrl.h"
#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

class DialogSMS : public wxDialog {
public:
    DialogSMS(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Import Messages",
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(900, 560),
              long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~DialogSMS() override;

protected:
    wxSplitterWindow* m_splitter;
    wxPanel* m_panelChats;
    CCommonCheckSortListCtrl* m_chatList;
    wxPanel* m_panelMessages;
    CCommonCheckSortListCtrl* m_messageList;
    wxSplitterWindow* m_splitter2;
    wxPanel* m_panelAttachments;
    CCommonCheckSortListCtrl* m_attachmentList;
    wxPanel* m_panelPreview;
    wxHtmlWindow* m_previewHtml;
    wxStaticText* m_staticStatus;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;
    wxButton* m_sdbSizerHelp;

    virtual void OnChatSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnChatListRightDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnMessageSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnMessageListRightDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnAttachmentSelected(wxListEvent& event) { event.Skip(); }
    virtual void OnAttachmentListRightDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnPreviewLinkClicked(wxHtmlLinkEvent& event) { event.Skip(); }
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnOK(wxCommandEvent& event) { event.Skip(); }

    FormBindings m_bindings;

private:
    // Each places its splitter's sash on the first idle event, then lets it be.
    void OnSplitterIdle(wxIdleEvent& event);
    void OnSplitter2Idle(wxIdleEvent& event);
};
