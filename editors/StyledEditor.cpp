/*
 * Gives a wxStyledTextCtrl shared editor behaviour: margins, folding, bookmarks, clipboard
 * commands, find and replace. The constructor binds menu, control and find dialog events to
 * handlers on the object itself, so a command reaches it as an event. ApplyStyle sets the look,
 * and the toggle handlers then change one setting each. Searches share m_findText, m_searchFlags
 * and m_searchBackward, which the find dialog fills and FindNext reads; Replace All searches by
 * target instead and leaves m_searchFlags and m_searchBackward as they were.
 */
#include "editors/StyledEditor.h"

#include "platform/UserInterface.h"

#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/utils.h>

namespace {
// The find dialog's options and the control's search flags share their bit values.
constexpr int kSearchOptions = wxFR_WHOLEWORD | wxFR_MATCHCASE;
static_assert(wxFR_WHOLEWORD == wxSTC_FIND_WHOLEWORD && wxFR_MATCHCASE == wxSTC_FIND_MATCHCASE,
              "find dialog options double as search flags");

void Report(const wxString& text, const wxString& caption) {
    ui::Ui().MessageBox(text, caption, wxOK | wxCENTRE, nullptr);
}
}  // namespace

CStyledEditorBase::CStyledEditorBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxString& name, const wxString& lineNumberSample)
    : wxStyledTextCtrl(parent, id, pos, size, style, name) {
    // The width follows the sample text, so a sample with more digits leaves room for higher line
    // numbers.
    m_lineNumberMarginWidth = TextWidth(wxSTC_STYLE_LINENUMBER, lineNumberSample);
    // The dialogs own these keys (export, close, find, save, replace) and Ctrl+G.
    for (int key : {'E', 'Q', 'F', 'S', 'H', 'G'}) CmdKeyClear(key, wxSTC_KEYMOD_CTRL);
    UsePopUp(wxSTC_POPUP_NEVER);
    SetLayoutCache(wxSTC_CACHE_PAGE);
    SetBufferedDraw(true);

    Bind(wxEVT_SIZE, &CStyledEditorBase::OnSize, this);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnClear, this, wxID_CLEAR);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnClear, this, wxID_DELETE);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnCut, this, wxID_CUT);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnCopy, this, wxID_COPY);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnPaste, this, wxID_PASTE);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnSelectAll, this, wxID_SELECTALL);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnRedo, this, wxID_REDO);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnUndo, this, wxID_UNDO);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnFind, this, wxID_FIND);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnFindNext, this, editor_ids::FindNext);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnReplace, this, wxID_REPLACE);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleBookmark, this, editor_ids::ToggleBookmark);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnNextBookmark, this, editor_ids::NextBookmark);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnPrevBookmark, this, editor_ids::PrevBookmark);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleLineNumbers, this, editor_ids::ToggleLineNumbers);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleFoldMargin, this, editor_ids::ToggleFoldMargin);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleDividerMargin, this, editor_ids::ToggleDividerMargin);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleOvertype, this, editor_ids::ToggleOvertype);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleReadOnly, this, editor_ids::ToggleReadOnly);
    Bind(wxEVT_MENU, &CStyledEditorBase::OnToggleWrap, this, editor_ids::ToggleWrap);
    Bind(wxEVT_STC_MARGINCLICK, &CStyledEditorBase::OnMarginClick, this);
    Bind(wxEVT_STC_UPDATEUI, &CStyledEditorBase::OnUpdateUI, this);
    Bind(wxEVT_STC_CHARADDED, &CStyledEditorBase::OnCharAdded, this);
    // wxFindReplaceDialog sends these to its parent, and OpenFindDialog makes this control the
    // parent.
    Bind(wxEVT_FIND, &CStyledEditorBase::OnFindDialog, this);
    Bind(wxEVT_FIND_NEXT, &CStyledEditorBase::OnFindDialog, this);
    Bind(wxEVT_FIND_REPLACE, &CStyledEditorBase::OnFindReplace, this);
    Bind(wxEVT_FIND_REPLACE_ALL, &CStyledEditorBase::OnFindReplaceAll, this);
    Bind(wxEVT_FIND_CLOSE, &CStyledEditorBase::OnFindClose, this);
}

CStyledEditorBase::~CStyledEditorBase() = default;

void CStyledEditorBase::ApplyStyle(const wxColour& tagColour) {
    ClearDocumentStyle();
    SetIndentationGuides(1);
    SetTabWidth(3);
    SetIndent(3);
    SetCaretPeriod(400);
    for (const char* property : {"fold", "fold.html", "fold.html.preprocessor", "fold.comment", "fold.at.else",
                                 "fold.flags", "fold.preprocessor", "styling.within.preprocessor",
                                 "asp.default.language"})
        SetProperty(property, "1");
    SetFoldFlags(wxSTC_FOLDFLAG_LINEAFTER_CONTRACTED);
    SetMarginMask(m_foldMarginId, wxSTC_MASK_FOLDERS);
    SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT);
    SetMarginSensitive(m_foldMarginId, true);
    // Shapes only: the colours the form gave the markers stay.
    MarkerDefine(wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARK_MINUS);
    MarkerDefine(wxSTC_MARKNUM_FOLDER, wxSTC_MARK_PLUS);
    for (int marker : {wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARKNUM_FOLDEREND, wxSTC_MARKNUM_FOLDERMIDTAIL,
                       wxSTC_MARKNUM_FOLDEROPENMID, wxSTC_MARKNUM_FOLDERTAIL})
        MarkerDefine(marker, wxSTC_MARK_EMPTY);
    wxFont font(wxFontInfo(9).Family(wxFONTFAMILY_DEFAULT).FaceName("Courier New"));
    StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    StyleSetForeground(wxSTC_H_DEFAULT, wxColour(0, 0, 0));
    StyleSetForeground(wxSTC_H_TAG, tagColour);
    StyleSetForeground(wxSTC_H_TAGUNKNOWN, wxColour(0, 64, 0));
    StyleSetForeground(wxSTC_H_NUMBER, wxColour(0, 0, 255));
    StyleSetForeground(wxSTC_H_DOUBLESTRING, wxColour(200, 20, 0));
    StyleSetForeground(wxSTC_H_COMMENT, wxColour(0, 0, 255));
    StyleSetForeground(wxSTC_H_ENTITY, wxColour(255, 0, 64));
    StyleSetForeground(wxSTC_H_TAGEND, wxColour(0, 0, 0));
    StyleSetBackground(wxSTC_STYLE_BRACELIGHT, wxColour(0, 255, 0));
    // Existing line ends are converted and new ones typed as LF, the character OnCharAdded waits
    // for. The conversion changes the text, so it comes before SetReadOnly below.
    ConvertEOLs(wxSTC_EOL_LF);
    SetEOLMode(wxSTC_EOL_LF);
    // Marker 0 is the bookmark; the next and previous handlers look for it with mask 1, its bit.
    MarkerDefine(0, wxSTC_MARK_CIRCLE);
    SetMarginWidth(m_lineNumberMarginId, m_showLineNumbers ? m_lineNumberMarginWidth : 0);
    SetMarginWidth(m_dividerMarginId, m_dividerMarginWidth);
    SetMarginWidth(m_foldMarginId, m_showFoldMargin ? m_foldMarginWidth : 0);
    SetMarginType(m_spacerMarginId, wxSTC_MARGIN_SYMBOL);
    SetMarginMask(m_spacerMarginId, 0);
    SetMarginWidth(m_spacerMarginId, 8);
    SetMarginSensitive(m_spacerMarginId, false);
    SetReadOnly(m_readOnly);
    SetWrapMode(m_wrapWord ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
    UsePopUp(wxSTC_POPUP_NEVER);
    SetLayoutCache(wxSTC_CACHE_PAGE);
    SetBufferedDraw(true);
}

// Searches from the caret in the chosen direction, then once more over the whole text, with a bell
// when that second search finds the match. False means there is no text to search for or no match
// at all; the selection changes only on success. Positions are byte offsets, not character counts.
bool CStyledEditorBase::FindNext() {
    if (m_findText.empty()) return false;
    const int length = GetLength();
    const int caret = GetCurrentPos();
    int end = -1;
    int found;
    if (!m_searchBackward) {
        found = FindText(caret + 1, length, m_findText, m_searchFlags, &end);
        if (found < 0) {
            found = FindText(0, length, m_findText, m_searchFlags, &end);
            if (found < 0) return false;
            wxBell();
        }
    } else {
        // A start above the end makes FindText run backwards. After a match at 10 to 13 the caret
        // is at 13, so the next search covers 12 down to 0 and can't find the same match again. At
        // position 0 nothing lies before the caret and the wrap is taken at once.
        found = caret > 0 ? FindText(caret - 1, 0, m_findText, m_searchFlags, &end) : -1;
        if (found < 0) {
            found = FindText(length, 0, m_findText, m_searchFlags, &end);
            if (found < 0) return false;
            wxBell();
        }
    }
    // Unfold around the match and leave its line in the middle of the window.
    const int line = LineFromPosition(found);
    const int half = LinesOnScreen() / 2;
    const int first = line - half, last = line + half;
    const int lines = GetLineCount();
    for (int l = first; l <= last; l += 2)
        if (l >= 0 && l < lines) EnsureVisible(l);
    // Visiting both ends first scrolls them into view, so the last jump finds the line already
    // visible with context on either side.
    GotoLine(std::max(0, std::min(first, lines - 1)));
    GotoLine(std::max(0, std::min(last, lines - 1)));
    GotoLine(line);
    // The end the search reports: a match of characters beyond ASCII is longer in bytes.
    SetSelection(found, end >= found ? end : found + int(m_findText.utf8_str().length()));
    return true;
}

void CStyledEditorBase::ReportNotFound() { Report(_("Not found: ") + m_findText, _("Result")); }

// Replaces an open dialog instead of adding a second one. The dialog works on m_findData by
// pointer, so that member has to outlive it; the selected text is offered as the search text.
void CStyledEditorBase::OpenFindDialog(bool replace) {
    if (m_findDialog) {
        m_findDialog->Destroy();
        m_findDialog = nullptr;
    }
    m_findData.SetFindString(GetSelectedText());
    m_findDialog = replace ? new wxFindReplaceDialog(this, &m_findData, "Find and Replace", wxFR_REPLACEDIALOG)
                           : new wxFindReplaceDialog(this, &m_findData, "Find", 0);
    m_findDialog->Show();
}

void CStyledEditorBase::OnSize(wxSizeEvent& event) {
    int width = GetClientSize().x;
    if (m_showLineNumbers) width += m_lineNumberMarginWidth;
    width += m_dividerMarginWidth;
    if (m_showFoldMargin) width += m_foldMarginWidth;
    if (width > 0) SetScrollWidth(width);
    event.Skip();
}

void CStyledEditorBase::OnClear(wxCommandEvent&) {
    // Commands arrive as events whatever state a menu shows, so the edit handlers test for
    // themselves whether the edit is possible.
    if (!GetReadOnly()) Clear();
}

void CStyledEditorBase::OnCut(wxCommandEvent&) {
    if (!GetReadOnly() && GetSelectionEnd() > GetSelectionStart()) Cut();
}

void CStyledEditorBase::OnCopy(wxCommandEvent&) {
    if (GetSelectionEnd() > GetSelectionStart()) Copy();
}

void CStyledEditorBase::OnPaste(wxCommandEvent&) {
    if (CanPaste()) Paste();
}

void CStyledEditorBase::OnSelectAll(wxCommandEvent&) { SetSelection(0, GetLength()); }

void CStyledEditorBase::OnRedo(wxCommandEvent&) {
    if (CanRedo()) Redo();
}

void CStyledEditorBase::OnUndo(wxCommandEvent&) {
    if (CanUndo()) Undo();
}

void CStyledEditorBase::OnFind(wxCommandEvent&) { OpenFindDialog(false); }

void CStyledEditorBase::OnReplace(wxCommandEvent&) { OpenFindDialog(true); }

void CStyledEditorBase::OnFindNext(wxCommandEvent&) {
    if (m_findText.empty()) {
        OpenFindDialog(false);
        return;
    }
    if (!FindNext()) ReportNotFound();
}

void CStyledEditorBase::OnToggleBookmark(wxCommandEvent&) {
    const int line = GetCurrentLine();
    if (MarkerGet(line))
        MarkerDelete(line, 0);
    else
        MarkerAdd(line, 0);
}

void CStyledEditorBase::OnNextBookmark(wxCommandEvent&) {
    // MarkerNext tests its starting line too, so the search begins one line down. It returns -1
    // when no bookmark follows, and then the caret stays; there is no wrap.
    const int line = MarkerNext(GetCurrentLine() + 1, 1);
    if (line >= 0) GotoLine(line);
}

void CStyledEditorBase::OnPrevBookmark(wxCommandEvent&) {
    const int from = GetCurrentLine() - 1;
    const int line = from >= 0 ? MarkerPrevious(from, 1) : -1;
    if (line >= 0) GotoLine(line);
}

void CStyledEditorBase::OnToggleLineNumbers(wxCommandEvent&) {
    m_showLineNumbers = !m_showLineNumbers;
    // Width 0 hides the margin; its other settings stay for when it comes back.
    SetMarginWidth(m_lineNumberMarginId, m_showLineNumbers ? m_lineNumberMarginWidth : 0);
}

void CStyledEditorBase::OnToggleFoldMargin(wxCommandEvent&) {
    m_showFoldMargin = !m_showFoldMargin;
    SetMarginWidth(m_foldMarginId, m_showFoldMargin ? m_foldMarginWidth : 0);
}

void CStyledEditorBase::OnToggleDividerMargin(wxCommandEvent&) {
    m_showDivider = !m_showDivider;
    SetMarginWidth(m_dividerMarginId, m_showDivider ? m_dividerMarginWidth : 0);
}

void CStyledEditorBase::OnToggleOvertype(wxCommandEvent&) {
    m_overtype = !m_overtype;
    SetOvertype(m_overtype);
}

void CStyledEditorBase::OnToggleReadOnly(wxCommandEvent&) {
    m_readOnly = !m_readOnly;
    SetReadOnly(m_readOnly);
}

void CStyledEditorBase::OnToggleWrap(wxCommandEvent&) {
    m_wrapWord = !m_wrapWord;
    SetWrapMode(m_wrapWord ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
}

void CStyledEditorBase::OnMarginClick(wxStyledTextEvent& event) {
    if (event.GetMargin() != m_foldMarginId) return;
    const int line = LineFromPosition(event.GetPosition());
    // Only a line that starts a fold has the header flag, so clicks beside other lines do nothing.
    if (GetFoldLevel(line) & wxSTC_FOLDLEVELHEADERFLAG) ToggleFold(line);
}

void CStyledEditorBase::OnUpdateUI(wxStyledTextEvent&) {
    // The brace just before the caret is the one matched. BraceMatch gives -1 when that character
    // is no brace or has no partner, and passing invalid positions then removes the earlier
    // highlight.
    const int before = GetCurrentPos() - 1;
    const int match = before >= 0 ? BraceMatch(before) : -1;
    if (match >= 0)
        BraceHighlight(before, match);
    else
        BraceHighlight(wxSTC_INVALID_POSITION, wxSTC_INVALID_POSITION);
}

// Carries the indentation of the finished line over to the new one: after a line indented by 6
// columns the caret starts at column 6.
void CStyledEditorBase::OnCharAdded(wxStyledTextEvent& event) {
    if (event.GetKey() != '\n') return;
    const int line = GetCurrentLine();
    if (line <= 0) return;
    const int indent = GetLineIndentation(line - 1);
    if (indent == 0) return;
    SetLineIndentation(line, indent);
    GotoPos(GetLineIndentPosition(line));
}

void CStyledEditorBase::OnFindDialog(wxFindDialogEvent& event) {
    // Stored even when empty, so that a later Find Next opens the dialog rather than repeating an
    // old search.
    m_findText = event.GetFindString();
    m_searchFlags = 0;
    if (m_findText.empty()) return;
    m_searchFlags = event.GetFlags() & kSearchOptions;
    // The dialog sets wxFR_DOWN for a forward search, so its absence means backward.
    m_searchBackward = (event.GetFlags() & wxFR_DOWN) == 0;
    if (!FindNext()) ReportNotFound();
}

void CStyledEditorBase::OnFindReplace(wxFindDialogEvent& event) {
    m_findText = event.GetFindString();
    // An empty search text would match nothing forever.
    if (m_findText.empty()) return;
    const wxString replacement = event.GetReplaceString();
    if (GetSelectedText() == m_findText || FindNext()) {
        // ReplaceTarget works on the target range, not the selection, so the selection is copied
        // into it first. FindNext then moves on to a further match, if there is one.
        TargetFromSelection();
        ReplaceTarget(replacement);
        FindNext();
    } else {
        ReportNotFound();
    }
}

void CStyledEditorBase::OnFindReplaceAll(wxFindDialogEvent& event) {
    m_findText = event.GetFindString();
    if (m_findText.empty()) return;
    const wxString replacement = event.GetReplaceString();
    // The dialog's Match case and Whole word apply to the whole run.
    SetSearchFlags(event.GetFlags() & kSearchOptions);
    int length = GetLength();
    SetTargetRange(0, length);
    // A hit sets the target to the match, so ReplaceTarget below replaces exactly that; -1 means
    // none.
    int pos = SearchInTarget(m_findText);
    if (pos < 0 || pos >= length) {
        Report(_("No match found for \"") + m_findText + "\"", _("Replace"));
        return;
    }
    int count = 0;
    do {
        // The next search starts behind the inserted text, so a replacement that holds the
        // search text is never searched again.
        const int inserted = ReplaceTarget(replacement);
        // The text length changes with the replacement, so it is read again. Replacing a by aa in
        // aba: the hit at 0 inserts 2, the search goes on from 2 to 4 and hits 3, then from 5 to 5
        // finds nothing, giving aabaa and a count of 2.
        length = GetLength();
        SetTargetRange(pos + inserted, length);
        pos = SearchInTarget(m_findText);
        ++count;
    } while (pos >= 0 && pos < length);
    Report(wxString::Format(_("%d occurrence(s) replaced."), count), _("Replace"));
}

void CStyledEditorBase::OnFindClose(wxFindDialogEvent&) {
    if (m_findDialog) m_findDialog->Destroy();
    // Cleared so that OpenFindDialog doesn't destroy the closed dialog again.
    m_findDialog = nullptr;
}
