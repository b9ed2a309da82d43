#pragma once
// What the text editor and the property-list editor's XML page share: a styled-text control with
// line numbers, a bookmark margin and folding, brace highlighting and automatic indentation, and
// find, find next, replace and replace all through the toolkit's modeless find dialog.

#include <wx/fdrepdlg.h>
#include <wx/stc/stc.h>

// Command ids of the editing surface besides the stock ones.
namespace editor_ids {
constexpr int FindNext = 1001;
constexpr int ToggleBookmark = 1002;
constexpr int NextBookmark = 1003;
constexpr int PrevBookmark = 1004;
constexpr int ToggleLineNumbers = 1005;
constexpr int ToggleFoldMargin = 1006;
constexpr int ToggleDividerMargin = 1007;
constexpr int ToggleOvertype = 1008;
constexpr int ToggleWrap = 1009;
constexpr int ToggleReadOnly = 1010;
}  // namespace editor_ids

class CStyledEditorBase : public wxStyledTextCtrl {
public:
    // lineNumberSample is the text whose width the line-number margin gets.
    CStyledEditorBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                      const wxString& name, const wxString& lineNumberSample);
    ~CStyledEditorBase() override;

    // Searches m_findText once more with the stored options and direction; selects and shows the
    // match. After the end of the text it goes on from the other end with a beep.
    bool FindNext();

    // Changed since the save point, and not read-only.
    bool IsModified() const override { return GetModify() && !GetReadOnly(); }

    wxFindReplaceDialog* GetFindDialog() const { return m_findDialog; }
    const wxString& GetFileName() const { return m_fileName; }

    bool m_showLineNumbers = true;
    bool m_showFoldMargin = true;
    bool m_showDivider = true;
    int m_lineNumberMarginId = 0;
    int m_lineNumberMarginWidth = 0;
    int m_foldMarginId = 2;
    int m_foldMarginWidth = 16;
    int m_dividerMarginId = 1;
    int m_dividerMarginWidth = 12;
    int m_spacerMarginId = 3;
    bool m_readOnly = false;
    bool m_wrapWord = false;
    bool m_overtype = false;

protected:
    // The styling both editors apply; tagColour is the foreground of the XML lexer's tag style.
    void ApplyStyle(const wxColour& tagColour);

    wxString m_fileName;
    wxFindReplaceDialog* m_findDialog = nullptr;
    wxFindReplaceData m_findData;
    wxString m_findText;
    int m_searchFlags = 0;
    bool m_searchBackward = false;

private:
    void OnSize(wxSizeEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnCut(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnPaste(wxCommandEvent& event);
    void OnSelectAll(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnReplace(wxCommandEvent& event);
    void OnToggleBookmark(wxCommandEvent& event);
    void OnNextBookmark(wxCommandEvent& event);
    void OnPrevBookmark(wxCommandEvent& event);
    void OnToggleLineNumbers(wxCommandEvent& event);
    void OnToggleFoldMargin(wxCommandEvent& event);
    void OnToggleDividerMargin(wxCommandEvent& event);
    void OnToggleOvertype(wxCommandEvent& event);
    void OnToggleReadOnly(wxCommandEvent& event);
    void OnToggleWrap(wxCommandEvent& event);
    void OnMarginClick(wxStyledTextEvent& event);
    void OnUpdateUI(wxStyledTextEvent& event);
    void OnCharAdded(wxStyledTextEvent& event);
    void OnFindDialog(wxFindDialogEvent& event);
    void OnFindReplace(wxFindDialogEvent& event);
    void OnFindReplaceAll(wxFindDialogEvent& event);
    void OnFindClose(wxFindDialogEvent& event);

    void OpenFindDialog(bool replace);
    void ReportNotFound();
};
