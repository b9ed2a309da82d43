/*
 * Asks what to look for, where to start and in which direction, then runs the search and closes
 * with the outcome. OnFind turns the text into a byte pattern or a compiled expression according
 * to the chosen kind, hands it to hexsearch, and passes the outcome to Finish. Input that can't be
 * used shows a message and leaves the dialog open; a search that has run closes it whatever the
 * outcome. m_Offset carries the cursor in and the match out, and callers may use it only after
 * wxID_OK.
 */
#include "HexEditor/SearchDialog.h"

#include "HexEditor/core/ExpressionParser.h"
#include "forms/DialogTools.h"
#include "platform/UserInterface.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

namespace {

// Drawn from wxNewId while the program starts, so the values are known only at run time and must
// not be stored or used as case labels.
const long ID_COMBOBOX1 = wxNewId();
const long ID_RADIOBUTTON1 = wxNewId();
const long ID_RADIOBUTTON2 = wxNewId();
const long ID_RADIOBUTTON3 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_RADIOBOX2 = wxNewId();
const long ID_RADIOBOX1 = wxNewId();

}  // namespace

// The content is borrowed and must outlive the dialog. The start offset is set before any control
// exists, and the window itself is only made in BuildContent.
SearchDialog::SearchDialog(wxWindow* parent, FileContentBase* content,
                           FileContentBase::OffsetT current)
    : m_Offset(current), m_Content(content) {
    BuildContent(parent);
}

SearchDialog::~SearchDialog() = default;

void SearchDialog::BuildContent(wxWindow* parent) {
    // Second half of a two-step creation: the window must exist before it can serve as parent to
    // the controls below.
    Create(parent, wxID_ANY, _("Search..."), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "wxID_ANY");
    auto* main = new wxBoxSizer(wxVERTICAL);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, _("Search for"));
    // Without wxTE_PROCESS_ENTER the combo box would not send the Enter event that is bound to
    // OnFind further down.
    m_SearchValue = new wxComboBox(this, ID_COMBOBOX1, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, 0, nullptr, wxTE_PROCESS_ENTER,
                                   wxDefaultValidator, "ID_COMBOBOX1");
    group->Add(m_SearchValue, 1, wxTOP | wxLEFT | wxRIGHT | wxEXPAND, 5);
    auto* kinds = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP opens a new group, and the next two buttons join it because they lack the flag.
    // This keeps the three kinds mutually exclusive.
    m_SearchString = new wxRadioButton(this, ID_RADIOBUTTON1, _("String"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP, wxDefaultValidator,
                                       "ID_RADIOBUTTON1");
    m_SearchString->SetValue(true);
    kinds->Add(m_SearchString, 0, wxALL | wxEXPAND, 5);
    m_SearchHex = new wxRadioButton(this, ID_RADIOBUTTON2, _("Hex"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON2");
    kinds->Add(m_SearchHex, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_SearchExpression = new wxRadioButton(this, ID_RADIOBUTTON3, _("Expression"),
                                           wxDefaultPosition, wxDefaultSize, 0,
                                           wxDefaultValidator, "ID_RADIOBUTTON3");
    kinds->Add(m_SearchExpression, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // A stretching spacer that pushes the help button to the right edge.
    kinds->Add(13, 8, 1, wxALIGN_CENTER_VERTICAL, 5);
    m_HelpButton = new wxButton(this, ID_BUTTON1, "?", wxDefaultPosition, wxDefaultSize,
                                wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTON1");
    kinds->Add(m_HelpButton, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    group->Add(kinds, 0, wxEXPAND, 0);
    main->Add(group, 0, wxALL | wxEXPAND, 5);

    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    // The selected index goes to hexsearch as it is, so the order of these labels must match its
    // start constants; the same holds for the directions below. Reordering the texts alone would
    // make the search do something other than the label says.
    const wxString starts[] = {_("Current position"), _("Beginning")};
    m_StartFrom = new wxRadioBox(this, ID_RADIOBOX2, _("Start from"), wxDefaultPosition,
                                 wxDefaultSize, 2, starts, 1, wxRA_SPECIFY_COLS, wxDefaultValidator,
                                 "ID_RADIOBOX2");
    m_StartFrom->SetSelection(hexsearch::fromCurrent);
    boxes->Add(m_StartFrom, 1, wxALL | wxEXPAND, 5);
    const wxString directions[] = {_("Up"), _("Down")};
    m_Direction = new wxRadioBox(this, ID_RADIOBOX1, _("Direction"), wxDefaultPosition,
                                 wxDefaultSize, 2, directions, 1, wxRA_SPECIFY_COLS, wxDefaultValidator,
                                 "ID_RADIOBOX1");
    m_Direction->SetSelection(hexsearch::down);
    boxes->Add(m_Direction, 1, wxALL | wxEXPAND, 5);
    main->Add(boxes, 0, wxTOP | wxEXPAND, 5);

    wxButton* find = nullptr;
    wxButton* cancel = nullptr;
    // Fills in both button pointers. Cancel gets no handler here, since wxDialog itself ends the
    // modal run for wxID_CANCEL.
    wxStdDialogButtonSizer* buttons = forms::MakeStdButtons(this, {{wxID_OK, find},
                                                                   {wxID_CANCEL, cancel}});
    find->SetLabel(_("&Find"));
    main->Add(buttons, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    SetSizer(main);
    main->Fit(this);
    main->SetSizeHints(this);
    // Wider, yes; taller, no.
    SetMaxSize(wxSize(-1, GetMinSize().GetHeight()));

    // Find carries wxID_OK, which would normally close the dialog. OnFind handles the click
    // without skipping it, so the dialog stays open after unusable input and closes only through
    // Finish.
    find->Bind(wxEVT_BUTTON, &SearchDialog::OnFind, this);
    m_SearchValue->Bind(wxEVT_TEXT_ENTER, &SearchDialog::OnFind, this);
    m_HelpButton->Bind(wxEVT_BUTTON, &SearchDialog::OnHelp, this);
}

// The kind is read at the moment of the search, so the same text can be tried as a string, then as
// hex, without retyping.
void SearchDialog::OnFind(wxCommandEvent&) {
    const wxString text = m_SearchValue->GetValue();
    if (m_SearchString->GetValue())
        SearchString(text);
    else if (m_SearchHex->GetValue())
        SearchHex(text);
    else if (m_SearchExpression->GetValue())
        SearchExpression(text);
}

void SearchDialog::OnHelp(wxCommandEvent&) {
    ui::ShowMessage(
        "Search for string:\n\tValue is UTF8 string\nSearch for hex:\n\tValue is sequence of "
        "2-digit hexadecimal numbers,\n\tspace splits numbers, after sequence of each 2 "
        "digits\n\tautomatic break is added (like there was a space)\n\texample:\n\t\t12 34 5 "
        "678 9ABCD is the same as:\n\t\t12 34 05 67 08 9A BC 0D\nSearch for expression:\n\tCan "
        "use same expression as in preview or calculator,\n\tgiven position is 'found' when "
        "expression at this\n\tposition is equal to zero.\n");
}

void SearchDialog::SearchString(const wxString& text) {
    // As the help says: the text's UTF-8 bytes, so any text can be found.
    const std::vector<unsigned char> pattern = hexsearch::StringPattern(text);
    // An empty pattern has nothing to match, so it is turned away before the search.
    if (pattern.empty()) {
        ui::ShowMessage(_("Search string is empty"));
        return;
    }
    SearchBuffer(pattern);
}

// Digits pair up within each group and a leftover digit stands as a byte of its own: "5 678" gives
// 05 67 08. Two checks are needed, one for characters that aren't allowed and one for text that is
// valid but yields no bytes.
void SearchDialog::SearchHex(const wxString& text) {
    std::vector<unsigned char> pattern;
    if (!hexsearch::HexPattern(text, pattern)) {
        ui::Ui().MessageBox(_("Invalid hex string, allowed characters are: hex digits and spaces"),
                            _("Invalid hex string"), wxOK | wxCENTRE, nullptr);
        return;
    }
    if (pattern.empty()) {
        ui::ShowMessage(_("Search string is empty"));
        return;
    }
    SearchBuffer(pattern);
}

// A position matches when the expression evaluates to zero there, so to find where two values are
// equal, subtract one from the other. The text is compiled once and then tried at the positions
// searched.
void SearchDialog::SearchExpression(const wxString& text) {
    ExpressionPreprocessed code;
    ExpressionParser parser;
    if (!parser.Parse(text, code)) {
        ui::ShowMessage(_("Invalid expression:\n") + parser.GetError());
        return;
    }
    Finish(hexsearch::SearchExpression(*m_Content, code, m_StartFrom->GetSelection(),
                                       m_Direction->GetSelection(), m_Offset, this));
}

// Common end of the string and hex searches, which differ only in how they make the bytes; the
// pattern must not be empty. The top window is looked up through wxTheApp, which is null when no
// application object exists.
void SearchDialog::SearchBuffer(const std::vector<unsigned char>& pattern) {
    Finish(hexsearch::SearchBuffer(*m_Content, pattern, m_StartFrom->GetSelection(),
                                   m_Direction->GetSelection(), m_Offset,
                                   wxTheApp ? wxTheApp->GetTopWindow() : nullptr));
}

// Only Found ends with wxID_OK, which is what makes the panel move its cursor to m_Offset. An
// aborted search closes without a message, as the user stopped it; the two failures explain
// themselves first.
void SearchDialog::Finish(hexsearch::Outcome outcome) {
    switch (outcome) {
    case hexsearch::Outcome::Found: EndModal(wxID_OK); return;
    case hexsearch::Outcome::NotFound: ReportNotFound(); return;
    case hexsearch::Outcome::ReadError: ReportReadError(); return;
    case hexsearch::Outcome::Aborted: EndModal(wxID_CANCEL); return;
    }
}

// The message comes before EndModal, so its parent window is still on screen. Ending with
// wxID_CANCEL leaves the panel's cursor where it was.
void SearchDialog::ReportNotFound() {
    ui::Ui().MessageBox(_("Couldn't find requested data"), _("Search failure"), wxOK, this);
    EndModal(wxID_CANCEL);
}

// Kept apart from the not-found case because a failed read says nothing about whether the data is
// present in the part not searched.
void SearchDialog::ReportReadError() {
    ui::Ui().MessageBox(
        _("Error occurred while searching for data.\nFile may be corrupted.\nPlease backup your "
          "data."),
        _("Search error"), wxOK, this);
    EndModal(wxID_CANCEL);
}
