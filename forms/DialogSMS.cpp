/*
 * Builds a window of two stacked splitters: chats beside messages on top, attachments beside a
 * preview below, then a status text and the buttons. The four panes come from the same two
 * helpers, SplitterPanel for the panel and BoxedPanel for the labelled control inside it. List
 * selections, right clicks, preview links, Help and OK go to virtual handlers through m_bindings.
 * The splitters' idle handlers stay outside it, since they unbind themselves after one run.
 */
#include "forms/DialogSMS.h"

#include "forms/DialogTools.h"

#include <wx/statbox.h>

namespace {

// A panel of the splitter holding one control in a labelled box.
template <class Control, class Make>
Control* BoxedPanel(wxPanel* panel, const wxString& label, Make make) {
    auto* box = new wxStaticBoxSizer(new wxStaticBox(panel, wxID_ANY, label), wxVERTICAL);
    // The control's parent is the static box and not the panel, as wxStaticBoxSizer expects of the
    // windows it holds, so `make` must create it on the window it is given.
    Control* control = make(box->GetStaticBox());
    box->Add(control, 1, wxALL | wxEXPAND, 0);
    panel->SetSizer(box);
    panel->Layout();
    box->Fit(panel);
    return control;
}

wxPanel* SplitterPanel(wxSplitterWindow* splitter) {
    return new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                       "panel");
}

}  // namespace

DialogSMS::DialogSMS(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    auto* outerSizer = new wxBoxSizer(wxVERTICAL);
    auto* splitSizer = new wxBoxSizer(wxVERTICAL);
    auto checkList = [](int listId) {
        // Copies the id into the returned function, which BoxedPanel calls after this lambda has
        // ended: checkList(1040) gives a function that makes a list with id 1040 on the box passed
        // to it.
        return [listId](wxWindow* box) {
            return new CCommonCheckSortListCtrl(box, listId, wxDefaultPosition, wxDefaultSize,
                                                wxLC_REPORT);
        };
    };

    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D,
                                      "splitter");
    m_splitter->Bind(wxEVT_IDLE, &DialogSMS::OnSplitterIdle, this);
    m_panelChats = SplitterPanel(m_splitter);
    m_chatList = BoxedPanel<CCommonCheckSortListCtrl>(m_panelChats, "Chats", checkList(1040));
    m_panelMessages = SplitterPanel(m_splitter);
    m_messageList =
        BoxedPanel<CCommonCheckSortListCtrl>(m_panelMessages, "Messages", checkList(1041));
    m_splitter->SplitVertically(m_panelChats, m_panelMessages, 388);
    splitSizer->Add(m_splitter, 1, wxEXPAND, 5);

    m_splitter2 = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 150),
                                       wxSP_3D, "splitter");
    m_splitter2->Bind(wxEVT_IDLE, &DialogSMS::OnSplitter2Idle, this);
    m_panelAttachments = SplitterPanel(m_splitter2);
    m_attachmentList = BoxedPanel<CCommonCheckSortListCtrl>(m_panelAttachments, "Attachments",
                                                            checkList(1042));
    m_panelPreview = SplitterPanel(m_splitter2);
    m_previewHtml = BoxedPanel<wxHtmlWindow>(m_panelPreview, "Preview", [](wxWindow* box) {
        return new wxHtmlWindow(box, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxHW_SCROLLBAR_AUTO, "htmlWindow");
    });
    m_splitter2->SplitVertically(m_panelAttachments, m_panelPreview, 594);
    // Proportion 0 keeps this lower splitter at its height of 150, while the upper one, with
    // proportion 1, takes the height gained by resizing.
    splitSizer->Add(m_splitter2, 0, wxEXPAND, 5);
    outerSizer->Add(splitSizer, 1, wxEXPAND, 5);

    auto* bottomSizer = new wxBoxSizer(wxHORIZONTAL);
    m_staticStatus = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, 0, "staticText");
    m_staticStatus->Wrap(-1);
    bottomSizer->Add(m_staticStatus, 1, wxALL | wxEXPAND, 5);
    m_sdbSizer = forms::MakeStdButtons(
        this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}, {wxID_HELP, m_sdbSizerHelp}});
    // Right alignment has no meaning in a horizontal sizer (the toolkit asserts on it); the
    // status text before the buttons takes the free width, so they stand at the right anyway.
    bottomSizer->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 10);
    outerSizer->Add(bottomSizer, 0, wxEXPAND, 5);

    SetSizer(outerSizer);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_chatList, wxEVT_LIST_ITEM_SELECTED, &DialogSMS::OnChatSelected, this);
    // Mouse events do not travel up to parent windows, so the right clicks are bound on the lists
    // themselves.
    m_bindings.Bind(m_chatList, wxEVT_RIGHT_DOWN, &DialogSMS::OnChatListRightDown, this);
    m_bindings.Bind(m_messageList, wxEVT_LIST_ITEM_SELECTED, &DialogSMS::OnMessageSelected, this);
    m_bindings.Bind(m_messageList, wxEVT_RIGHT_DOWN, &DialogSMS::OnMessageListRightDown, this);
    m_bindings.Bind(m_attachmentList, wxEVT_LIST_ITEM_SELECTED, &DialogSMS::OnAttachmentSelected,
                 this);
    m_bindings.Bind(m_attachmentList, wxEVT_RIGHT_DOWN, &DialogSMS::OnAttachmentListRightDown, this);
    m_bindings.Bind(m_previewHtml, wxEVT_HTML_LINK_CLICKED, &DialogSMS::OnPreviewLinkClicked, this);
    m_bindings.Bind(m_sdbSizerHelp, wxEVT_BUTTON, &DialogSMS::OnHelp, this);
    // Cancel has no binding here; wxDialog closes on wxID_CANCEL by itself.
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogSMS::OnOK, this);
}

DialogSMS::~DialogSMS() {
    m_bindings.UnbindAll();
}

void DialogSMS::OnSplitterIdle(wxIdleEvent&) {
    // Sets the position again, as the constructor gave it before the splitter was laid out at its
    // real width.
    m_splitter->SetSashPosition(388);
    // Without this the sash would jump back to 388 on later idle events and undo the user's
    // dragging. The arguments must match those of Bind, or nothing is removed.
    m_splitter->Unbind(wxEVT_IDLE, &DialogSMS::OnSplitterIdle, this);
}

void DialogSMS::OnSplitter2Idle(wxIdleEvent&) {
    m_splitter2->SetSashPosition(594);
    m_splitter2->Unbind(wxEVT_IDLE, &DialogSMS::OnSplitter2Idle, this);
}
