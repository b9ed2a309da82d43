// The hex edit panel's commands: edits at the cursor, undo and redo, save and export, the status
// and value preview, the expression field, goto, search and the format menus.
#include "HexEditor/HexEditPanel.h"

#include "HexEditor/SearchDialog.h"
#include "HexEditor/core/DigitView.h"
#include "HexEditor/core/ExpressionParser.h"
#include "HexEditor/core/HexPanelText.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/intl.h>

// Gives false both when no content is open and when the write fails; the closing dialog then stays
// open so that edits aren't lost.
bool HexEditPanel::Save() { return m_Content && m_Content->WriteFile(GetFileName()); }

bool HexEditPanel::IsModified() { return m_Content && m_Content->Modified(); }
// False without content, so the dialog's update handlers grey out the undo and redo tools when the
// file couldn't be opened.
bool HexEditPanel::CanUndo() { return m_Content && m_Content->CanUndo(); }
bool HexEditPanel::CanRedo() { return m_Content && m_Content->CanRedo(); }

void HexEditPanel::SetModified(bool modified) {
    if (m_Content) m_Content->SetModified(modified);
}

wxString HexEditPanel::GetFileName() { return m_FileName; }
void HexEditPanel::SetFileName(const wxString& fileName) { m_FileName = fileName; }

// Save takes no path and writes to GetFileName(), so an export swaps the target name first and
// then saves. After a successful export the new path stays set, and the next Save writes there
// too. False means either that the user cancelled, which shows no message, or that the write
// failed.
bool HexEditPanel::Export() {
    wxString name = m_DisplayName;
    // The display name may be a full path in either style. Searching for the backslash first,
    // "C:\data\a.bin" gives "a.bin" and "/tmp/a.bin" gives "a.bin"; a name without separators is
    // offered whole.
    if (name.Find('\\', true) != wxNOT_FOUND)
        name = name.AfterLast('\\');
    else if (name.Find('/', true) != wxNOT_FOUND)
        name = name.AfterLast('/');
    const wxString path = ui::Ui().ChooseSaveFile(_("Export to"), wxEmptyString, platform::FitFileName(name),
                                                  "All Files (*.*)|*.*", this);
    if (path.empty()) return false;
    const wxString previous = GetFileName();
    SetFileName(path);
    if (!Save()) {
        // Later saves still go where the content came from: the export wrote nothing usable.
        SetFileName(previous);
        ui::Ui().MessageBox(_("Error trying to export file.\n"), "Message", wxOK, this);
        return false;
    }
    return true;
}

// The record is filled before the edit, with the same position on both sides, because inserting or
// removing here leaves m_Current where it is. It needs an active view, so callers must have
// content.
UndoCursorData HexEditPanel::CursorData() {
    UndoCursorData data;
    data.view = m_ActiveView;
    data.positionBefore = data.positionAfter = m_Current;
    data.digitBefore = data.digitAfter = m_ActiveView->GetBitPos();
    return data;
}

// Needs open content: there is no null check here. The record is built from the cursor as it
// stands before the content changes, then views, status and picture follow the new bytes.
void HexEditPanel::RemoveAtCursor() {
    m_Content->Remove(CursorData(), m_Current, 1);
    UpdateViews(-1);
    UpdateStatus();
    m_DrawArea->Refresh();
}

void HexEditPanel::InsertAtCursor() {
    // One byte goes in at the cursor's own offset, with nullptr because there is no source data to
    // copy from.
    m_Content->Add(CursorData(), m_Current, 1, nullptr);
    UpdateViews(-1);
    UpdateStatus();
    m_DrawArea->Refresh();
}

// With no record the cursor and view stay put, yet status and picture are still refreshed. `after`
// picks which side of the record to use: Undo returns to where the cursor was before the edit,
// Redo to where it was after it.
void HexEditPanel::RestoreCursor(UndoCursorData* data, bool after) {
    if (data) {
        m_Current = after ? data->positionAfter : data->positionBefore;
        // The stored digit position was read from the stored view, so that view has to become
        // active before UpdateViews receives the position. A record without a view keeps the
        // present one.
        if (data->view && data->view != m_ActiveView) {
            m_ActiveView->SetActive(false);
            data->view->SetActive(true);
            m_ActiveView = data->view;
        }
        UpdateViews(after ? data->digitAfter : data->digitBefore);
    }
    UpdateStatus();
    EnsureCursorVisible();
    m_DrawArea->Refresh();
}

void HexEditPanel::Undo() {
    if (m_Content) RestoreCursor(m_Content->Undo(), false);
}

void HexEditPanel::Redo() {
    if (m_Content) RestoreCursor(m_Content->Redo(), true);
}

void HexEditPanel::UpdateStatus() {
    // Without content the open error is the whole status. The early return also keeps m_DigitView
    // from being used below, where it must be set.
    if (!m_Content) {
        m_Status->SetLabel(m_OpenError);
        return;
    }
    const uint64_t size = m_Content->GetSize();
    m_Status->SetLabel(size ? hexpanel::PositionStatus(m_Current, size) : _("File is empty"));
    const hexpanel::ValuePreview preview = hexpanel::MakeValuePreview(*m_Content, m_Current);
    m_ByteValue->SetLabel(preview.byteValue);
    m_WordValue->SetLabel(preview.wordValue);
    m_DwordValue->SetLabel(preview.dwordValue);
    m_FloatValue->SetLabel(preview.floatValue);
    m_DoubleValue->SetLabel(preview.doubleValue);
    m_LDoubleValue->SetLabel(preview.longDoubleValue);
    // The compiled expression is evaluated afresh at the cursor on each status update, so moving
    // the cursor needs no new parse.
    m_ExpressionValue->SetLabel(
        hexpanel::ExpressionValue(*m_Content, m_Expression, m_ExpressionError, m_Current));
    // Values wider than the placeholder ("-1.23456e+308") get their room.
    m_PreviewSizer->Layout();
    switch (m_DigitView->m_DigitBits) {
    case 1: m_DigitsButton->SetLabel(_("Bin")); break;
    case 4: m_DigitsButton->SetLabel(_("Hex")); break;
    default: m_DigitsButton->SetLabel(wxString::Format(_("%d bits"), m_DigitView->m_DigitBits));
    }
    m_EndianButton->SetLabel(m_DigitView->m_LittleEndian ? _("LE") : _("BE"));
    m_BlockButton->SetLabel(wxString::Format(_("%dB"), m_DigitView->m_BlockBytes));
}

// Only stores the result or the parser's error; the label changes when UpdateStatus runs, so
// callers call that next. A successful parse clears an earlier error.
void HexEditPanel::CompileExpression() {
    ExpressionParser parser;
    if (parser.Parse(m_ExpressionText->GetValue(), m_Expression))
        m_ExpressionError.clear();
    else
        m_ExpressionError = parser.GetError();
}

// Starting a running timer restarts it, so parsing waits for one second without typing: keys at 0,
// 400 and 900 ms lead to a single parse at about 1900 ms.
void HexEditPanel::OnExpressionText(wxCommandEvent&) { m_ExpressionTimer.StartOnce(1000); }

void HexEditPanel::OnExpressionTimer(wxTimerEvent&) {
    CompileExpression();
    UpdateStatus();
}

void HexEditPanel::OnExpressionEnter(wxCommandEvent&) {
    CompileExpression();
    UpdateStatus();
    // Drops the parse still pending from the last keystroke, since Enter has just done it.
    m_ExpressionTimer.Stop();
}

void HexEditPanel::OnHelpButton(wxCommandEvent&) {
    ui::Ui().MessageBox(ExpressionParser::GetHelp(), "Message", wxOK, this);
}

void HexEditPanel::OnPreviewCheck(wxCommandEvent&) {
    if (!m_Content) return;
    // The preview is a nested sizer, hence the recursive flag. Showing or hiding alone moves
    // nothing; the Layout call below hands the space to or from the draw area.
    m_MainSizer->Show(m_PreviewSizer, m_PreviewCheck->GetValue(), true);
    m_DrawArea->SetFocus();
    Layout();
}

// Asks until the offset is valid, or the user cancels or clears the field. The field starts with
// the current offset in decimal, and a rejected answer stays in it for correction. With the cursor
// at 100, "+100" is relative and "100" is absolute.
void HexEditPanel::ProcessGoto() {
    if (!m_Content || !m_Content->GetSize()) return;
    wxString answer = wxString::Format("%lld", static_cast<long long>(m_Current));
    for (;;) {
        if (!ui::Ui().AskText(_("Enter offset\n\nAvailable forms are:\n * Decimal ( 100 )\n * "
                                "Hexadecimal ( 1AB, 0x1AB, 1ABh )\n * Offset from current ( +100, "
                                "-100, +0x1AB )"),
                              _("Goto offset"), this, answer))
            return;
        answer.Trim(true).Trim(false);
        if (answer.empty()) return;
        // Set by GotoOffset and read only when that succeeds, so a bad answer leaves the cursor
        // alone.
        uint64_t offset;
        if (hexpanel::GotoOffset(answer, m_Current, m_Content->GetSize(), offset)) {
            m_Current = offset;
            UpdateViews(-1);
            UpdateStatus();
            EnsureCursorVisible();
            m_DrawArea->Refresh();
            return;
        }
        ui::ShowMessage(_("Invalid offset !!!.\n"));
    }
}

void HexEditPanel::ProcessSearch() {
    if (!m_Content || !m_Content->GetSize()) return;
    // The dialog borrows the content, which this panel keeps alive through the modal run. Its
    // m_Offset counts as a result only after wxID_OK; in other cases the cursor stays.
    SearchDialog dialog(this, m_Content.get(), m_Current);
    if (dialog.ShowModal() == wxID_OK) {
        m_Current = dialog.m_Offset;
        UpdateViews(-1);
        UpdateStatus();
        EnsureCursorVisible();
        m_DrawArea->Refresh();
    }
    m_DrawArea->SetFocus();
}

void HexEditPanel::OnGotoButton(wxCommandEvent&) { ProcessGoto(); }
void HexEditPanel::OnSearchButton(wxCommandEvent&) { ProcessSearch(); }
void HexEditPanel::OnDigitsButton(wxCommandEvent&) { PopupMenu(&m_DigitsMenu); }
void HexEditPanel::OnBlockButton(wxCommandEvent&) { PopupMenu(&m_BlockMenu); }
void HexEditPanel::OnEndianButton(wxCommandEvent&) { PopupMenu(&m_EndianMenu); }

// Shared end of the format handlers, which must change m_DigitView first because the button labels
// are read from it. The flag asks for a new layout, as digit and block sizes alter how much fits
// on a line.
void HexEditPanel::FormatChanged() {
    m_NeedRecalc = true;
    UpdateStatus();
    EnsureCursorVisible();
    m_DrawArea->Refresh();
    m_DrawArea->SetFocus();
}

void HexEditPanel::OnSetBin(wxCommandEvent&) {
    m_DigitView->m_DigitBits = 1;
    FormatChanged();
}

void HexEditPanel::OnSetHex(wxCommandEvent&) {
    m_DigitView->m_DigitBits = 4;
    // A hex digit covers four bits, so a cursor on a single bit moves back to the start of its
    // digit: bit 6 becomes 4, bit 3 becomes 0.
    m_DigitView->m_DigitPos = 4 * (m_DigitView->m_DigitPos / 4);
    FormatChanged();
}

void HexEditPanel::OnSetBigEndian(wxCommandEvent&) {
    m_DigitView->m_LittleEndian = false;
    FormatChanged();
}

void HexEditPanel::OnSetLittleEndian(wxCommandEvent&) {
    m_DigitView->m_LittleEndian = true;
    FormatChanged();
}

// Block size only groups the digits for display; the content and m_Current are untouched by these
// four handlers.
void HexEditPanel::OnSetBlock1(wxCommandEvent&) {
    m_DigitView->m_BlockBytes = 1;
    FormatChanged();
}
void HexEditPanel::OnSetBlock2(wxCommandEvent&) {
    m_DigitView->m_BlockBytes = 2;
    FormatChanged();
}
void HexEditPanel::OnSetBlock4(wxCommandEvent&) {
    m_DigitView->m_BlockBytes = 4;
    FormatChanged();
}
void HexEditPanel::OnSetBlock8(wxCommandEvent&) {
    m_DigitView->m_BlockBytes = 8;
    FormatChanged();
}
