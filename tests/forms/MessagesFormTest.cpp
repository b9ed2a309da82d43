// The messages page form.

#include "forms/PanelSMSMessages.h"
#include "tests/forms/FormRouting.h"

#include <gtest/gtest.h>

using namespace form_tests;

namespace {

// Spells out the members that PROBE_COMMON would supply, including the Form alias through which
// FORM_HIT calls the form's own handler after recording the name.
class MessagesProbe : public PanelSMSMessages, public Probe {
    using Form = PanelSMSMessages;

public:
    explicit MessagesProbe(wxWindow* parent) : PanelSMSMessages(parent) {}
    wxWindow* Window() override { return this; }
    size_t Disconnect() override { return m_bindings.UnbindAll(); }
    std::vector<Route> Routes() override {
        // The page has two tool bars. An event must start at the bar that owns the tool, so that
        // it takes the same way up to the form as a real click.
        auto* bar = m_chatToolBar;
        auto* bar2 = m_messageToolBar;
        std::vector<Route> r{
            ToolMenu("OnDelete", bar, wxID_DELETE),
            ToolUpdate("OnUpdateDelete", bar, wxID_DELETE),
            ToolDropDown("OnExportDropDown", bar, 1025),
            ToolMenu("OnExport", bar, 1025),
            ToolUpdate("OnUpdateExport", bar, 1025),
            ToolDropDown("OnImportDropDown", bar, 1026),
            ToolMenu("OnImport", bar, 1026),
            ToolUpdate("OnUpdateImport", bar, 1026),
            ToolMenu("OnRestore", bar, 1002),
            ToolUpdate("OnUpdateRestore", bar, 1002),
        };
        SearchRoutes(r, m_searchCtrl, "OnSearchCancel", "OnSearch", "OnUpdateSearch");
        r.push_back(ListEvent("OnChatSelected", m_chatList, wxEVT_LIST_ITEM_SELECTED));
        r.push_back(Mouse("OnChatListRightDown", m_chatList, wxEVT_RIGHT_DOWN));
        r.push_back(ToolMenu("OnOpenMessage", bar2, wxID_OPEN));
        r.push_back(ToolUpdate("OnUpdateOpenMessage", bar2, wxID_OPEN));
        // Deleting a message has its own id, 1027, because wxID_DELETE already belongs to the chat
        // bar and both events climb to the same form.
        r.push_back(ToolMenu("OnDeleteMessage", bar2, 1027));
        r.push_back(ToolUpdate("OnUpdateDeleteMessage", bar2, 1027));
        r.push_back(ToolMenu("OnExportConversation", bar2, 1028));
        r.push_back(ToolUpdate("OnUpdateExportConversation", bar2, 1028));
        // A second way to OnOpenMessage, besides the tool. A list box double click is a plain
        // command event, so Command raises it and not ListEvent.
        r.push_back(Command("OnOpenMessage", m_messageList, wxEVT_LISTBOX_DCLICK));
        r.push_back(Mouse("OnMessageListRightDown", m_messageList, wxEVT_RIGHT_DOWN));
        return r;
    }

    // These 22 overrides cover 24 routes, since OnSearch and OnOpenMessage are each the target of
    // two.
    FORM_HIT(OnDelete, wxCommandEvent)
    FORM_HIT(OnUpdateDelete, wxUpdateUIEvent)
    FORM_HIT(OnExportDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnExport, wxCommandEvent)
    FORM_HIT(OnUpdateExport, wxUpdateUIEvent)
    FORM_HIT(OnImportDropDown, wxAuiToolBarEvent)
    FORM_HIT(OnImport, wxCommandEvent)
    FORM_HIT(OnUpdateImport, wxUpdateUIEvent)
    FORM_HIT(OnRestore, wxCommandEvent)
    FORM_HIT(OnUpdateRestore, wxUpdateUIEvent)
    FORM_HIT(OnSearchCancel, wxCommandEvent)
    FORM_HIT(OnSearch, wxCommandEvent)
    FORM_HIT(OnUpdateSearch, wxUpdateUIEvent)
    FORM_HIT(OnChatSelected, wxListEvent)
    FORM_HIT(OnChatListRightDown, wxMouseEvent)
    FORM_HIT(OnOpenMessage, wxCommandEvent)
    FORM_HIT(OnUpdateOpenMessage, wxUpdateUIEvent)
    FORM_HIT(OnDeleteMessage, wxCommandEvent)
    FORM_HIT(OnUpdateDeleteMessage, wxUpdateUIEvent)
    FORM_HIT(OnExportConversation, wxCommandEvent)
    FORM_HIT(OnUpdateExportConversation, wxUpdateUIEvent)
    FORM_HIT(OnMessageListRightDown, wxMouseEvent)
};

// The count is ten routes on the chat bar, four for the search field, two on the chat list, six on
// the message bar and two on the message list: 24. The new probe is owned by the parent window p,
// so nothing here deletes it.
RegisterForm reg("PanelSMSMessages", 24, [](wxWindow* p) { return new MessagesProbe(p); });

}  // namespace
