#pragma once
// The event bindings a generated form makes in its constructor, recorded so that they are
// released again, in the order they were made, before the form's windows go away.
//
// Usage in a form (a wxDialog or wxPanel subclass):
//
//     class DialogFoo : public wxDialog {
//         ...
//     protected:
//         FormBindings m_bindings;   // declare it after the controls, as the last member
//     };
//
//     DialogFoo::DialogFoo(...) : wxDialog(...) {
//         ... build controls, sizers, Layout() ...
//         // A child control: bound on the control itself for any id.
//         m_bindings.Bind(m_buttonCancel, wxEVT_BUTTON, &DialogFoo::OnCancel, this);
//         // A tool: bound on the form for the tool's id (menu, update-UI).
//         m_bindings.BindTool(this, ID_DELETE, wxEVT_MENU, &DialogFoo::OnDelete, this);
//         m_bindings.BindTool(this, ID_DELETE, wxEVT_UPDATE_UI, &DialogFoo::OnUpdateDelete, this);
//         // The same by the tool bar item; a press on the item's drop-down arrow.
//         m_bindings.BindTool(this, m_toolExport, wxEVT_MENU, &DialogFoo::OnExport, this);
//         m_bindings.BindToolDropDown(this, m_toolExport, &DialogFoo::OnExportDropDown, this);
//         // A search field: cancel, search (button and Enter), update-UI.
//         m_bindings.BindSearchField(m_searchCtrl, &DialogFoo::OnSearchCancel, &DialogFoo::OnSearch,
//                                    &DialogFoo::OnUpdateSearch, this);
//     }
//
//     DialogFoo::~DialogFoo() { m_bindings.UnbindAll(); }   // optional: the member does it too
//
// The member's own destructor runs after the form's destructor body and before the toolkit's
// wxWindow destructor destroys the children, so every source is still alive when it unbinds.
// A source that was destroyed earlier (a control deleted by hand) is skipped, never touched.
// Bindings that remove themselves (a splitter's one-shot idle handler) are made with the
// toolkit's own Bind, not through here, and are left alone.

#include <wx/aui/auibar.h>
#include <wx/event.h>
#include <wx/srchctrl.h>
#include <wx/weakref.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class FormBindings {
public:
    FormBindings() = default;
    FormBindings(const FormBindings&) = delete;
    FormBindings& operator=(const FormBindings&) = delete;
    ~FormBindings() { UnbindAll(); }

    // Binds `type` on `source` for ids `id`..`lastId` to `method` of `handler` and records it.
    template <typename EventTag, typename Class, typename EventArg, typename EventHandler>
    void Bind(wxEvtHandler* source, const EventTag& type, void (Class::*method)(EventArg&),
              EventHandler* handler, int id = wxID_ANY, int lastId = wxID_ANY) {
        source->Bind(type, method, handler, id, lastId);
        Record(source, [=](wxEvtHandler* alive) {
            return alive->Unbind(type, method, handler, id, lastId);
        });
    }

    // A tool of the form's tool bar: bound on the form itself with the tool's id at both ends.
    template <typename EventTag, typename Class, typename EventArg, typename EventHandler>
    void BindTool(wxEvtHandler* form, int toolId, const EventTag& type,
                  void (Class::*method)(EventArg&), EventHandler* handler) {
        Bind(form, type, method, handler, toolId, toolId);
    }

    // The same by the tool bar item.
    template <typename EventTag, typename Class, typename EventArg, typename EventHandler>
    void BindTool(wxEvtHandler* form, const wxAuiToolBarItem* tool, const EventTag& type,
                  void (Class::*method)(EventArg&), EventHandler* handler) {
        BindTool(form, tool->GetId(), type, method, handler);
    }

    // The tool bar sends its drop-down event on every press of a tool, with a flag that tells
    // whether the arrow was hit: only a press on the arrow goes to `method`; any other press is
    // skipped, so the tool's menu event follows.
    template <typename Class, typename EventHandler>
    void BindToolDropDown(wxEvtHandler* form, const wxAuiToolBarItem* tool,
                          void (Class::*method)(wxAuiToolBarEvent&), EventHandler* handler) {
        const int id = tool->GetId();
        auto onArrow = [method, handler](wxAuiToolBarEvent& event) {
            if (event.IsDropDownClicked())
                (handler->*method)(event);
            else
                event.Skip();
        };
        // The toolkit tells functors apart by their address: keep this one where Unbind finds it.
        auto kept = std::make_shared<decltype(onArrow)>(onArrow);
        form->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, *kept, id, id);
        Record(form, [=](wxEvtHandler* alive) {
            return alive->Unbind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, *kept, id, id);
        });
    }

    // A search field: its cancel button to `onCancel`, its search button and Enter both to
    // `onSearch`.
    template <typename Class, typename EventHandler>
    void BindSearchField(wxSearchCtrl* field, void (Class::*onCancel)(wxCommandEvent&),
                         void (Class::*onSearch)(wxCommandEvent&), EventHandler* handler) {
        Bind(field, wxEVT_SEARCH_CANCEL, onCancel, handler);
        Bind(field, wxEVT_SEARCH, onSearch, handler);
        Bind(field, wxEVT_TEXT_ENTER, onSearch, handler);
    }

    // The same, and the field's update-UI to `onUpdate`.
    template <typename Class, typename EventHandler>
    void BindSearchField(wxSearchCtrl* field, void (Class::*onCancel)(wxCommandEvent&),
                         void (Class::*onSearch)(wxCommandEvent&),
                         void (Class::*onUpdate)(wxUpdateUIEvent&), EventHandler* handler) {
        BindSearchField(field, onCancel, onSearch, handler);
        Bind(field, wxEVT_UPDATE_UI, onUpdate, handler);
    }

    // Removes every recorded binding in the order it was made; returns how many the toolkit
    // found and removed. A second call removes nothing.
    size_t UnbindAll() {
        size_t removed = 0;
        for (auto& unbind : m_unbinders)
            if (unbind()) ++removed;
        m_unbinders.clear();
        return removed;
    }

    // Bindings recorded and not yet released.
    size_t Count() const { return m_unbinders.size(); }

private:
    // Keeps `unbind` for UnbindAll, to run only while `source` is still alive.
    template <typename Unbind>
    void Record(wxEvtHandler* source, Unbind unbind) {
        wxWeakRef<wxEvtHandler> weakSource(source);
        m_unbinders.push_back([=]() {
            wxEvtHandler* alive = weakSource.get();
            return alive != nullptr && unbind(alive);
        });
    }

    std::vector<std::function<bool()>> m_unbinders;
};
