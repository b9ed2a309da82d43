#include "forms/NoteEditDlg.h"

#include "forms/DialogTools.h"

#include <algorithm>

#include <wx/statbox.h>

namespace {

// The toolkit limits only one-line fields here; a multi-line field drops what goes past its
// limit from the text just typed or pasted (before the cursor), never from the text after it.
// The cut waits until the toolkit has finished its insert: changing the text while it inserts
// breaks the toolkit's own bookkeeping.
class LimitedMultilineText : public wxTextCtrl {
public:
    LimitedMultilineText(wxWindow* parent, size_t limit)
        : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE),
          m_limit(limit) {
        Bind(wxEVT_TEXT, &LimitedMultilineText::OnText, this);
    }

    void SetMaxLength(unsigned long length) override { m_limit = length; }

private:
    void OnText(wxCommandEvent& event) {
        if (GetValue().length() > m_limit && !m_cutPending) {
            m_cutPending = true;
            CallAfter(&LimitedMultilineText::CutToLimit);
        }
        event.Skip();
    }

    void CutToLimit() {
        m_cutPending = false;
        const wxString text = GetValue();
        if (text.length() <= m_limit) return;
        const size_t over = text.length() - m_limit;
        const long at = GetInsertionPoint();
        if (at >= static_cast<long>(over) && static_cast<size_t>(at) <= text.length()) {
            ChangeValue(text.Left(size_t(at) - over) + text.Mid(size_t(at)));
            SetInsertionPoint(at - static_cast<long>(over));
        } else {
            ChangeValue(text.Left(m_limit));
            SetInsertionPoint(std::min<long>(at, static_cast<long>(m_limit)));
        }
        wxBell();
    }

    size_t m_limit;
    bool m_cutPending = false;
};

}  // namespace

NoteEditDlg::NoteEditDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* titleBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Title"), wxVERTICAL);
    titleBox->SetMinSize(wxSize(-1, 55));
    m_textTitle = new wxTextCtrl(titleBox->GetStaticBox(), wxID_ANY, wxEmptyString);
    m_textTitle->SetMaxLength(255);
    titleBox->Add(m_textTitle, 0, wxALL | wxEXPAND, 5);
    top->Add(titleBox, 0, wxEXPAND, 5);

    auto* bodyBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Body"), wxVERTICAL);
    m_textBody = new LimitedMultilineText(bodyBox->GetStaticBox(), 4096);
    bodyBox->Add(m_textBody, 1, wxALL | wxEXPAND, 5);
    top->Add(bodyBox, 1, wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 5);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &NoteEditDlg::OnOK, this);
}

NoteEditDlg::~NoteEditDlg() { m_bindings.UnbindAll(); }
