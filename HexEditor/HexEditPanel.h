#pragma once
// The window that edits one local file as raw bytes: an offset column, the digit and character
// columns, a 64-bit scroll model over a 32-bit scroll bar, the status and format buttons above
// and the value preview with its expression below. The dialog drives it through the public
// operations.

#include "HexEditor/core/ExpressionPreprocessed.h"
#include "HexEditor/core/FileContentBase.h"
#include "HexEditor/core/HexEditViewBase.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

class DigitView;

class HexEditPanel : public wxPanel, public HexEditViewHost {
public:
    HexEditPanel(wxWindow* parent, wxWindowID id, const wxString& fileName,
                 const wxString& displayName);
    ~HexEditPanel() override;

    virtual bool Save();
    virtual bool Export();
    virtual bool IsModified();
    virtual bool CanUndo();
    virtual bool CanRedo();
    virtual void Undo();
    virtual void Redo();
    virtual void SetModified(bool modified);
    virtual wxString GetFileName();
    virtual void SetFileName(const wxString& fileName);

    void ProcessGoto();
    void ProcessSearch();

    // HexEditViewHost
    FileContentBase* GetContent() override { return m_Content.get(); }
    unsigned GetLineBytes() override { return m_LineBytes; }
    void ViewCursorMoved(uint64_t offset) override;
    void ViewContentChanged() override { m_ContentChanged = true; }

protected:
    void OpenFile();
    void CreateDrawFont(int size);
    void RecalculateLayout(wxDC& dc);
    // The draw area's picture: the background, then every line of the screen.
    void Paint(wxDC& dc);
    // Fills buffer with line `line` of the screen that starts at `start`; false for a line past
    // the end of the content (left blank).
    bool RenderLine(uint64_t start, int line, LineBuffer& buffer);
    uint64_t GetScreenStartOffset();
    void UpdateViews(int bitPos);
    void EnsureCursorVisible();
    void KeepCursorInView();
    void ScrollChanged();
    void UpdateStatus();
    void CompileExpression();
    uint64_t Size() { return m_Content ? m_Content->GetSize() : 0; }
    // The line numbers are known once the first paint measured the font.
    bool HasLayout() const { return m_LineBytes > 0 && m_FontY > 0; }
    uint64_t LastLine();
    void BringScreenStartUpToDate();

    void OnGotoButton(wxCommandEvent& event);
    void OnSearchButton(wxCommandEvent& event);
    void OnDigitsButton(wxCommandEvent& event);
    void OnBlockButton(wxCommandEvent& event);
    void OnEndianButton(wxCommandEvent& event);
    void OnPreviewCheck(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnDrawAreaSize(wxSizeEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnExpressionText(wxCommandEvent& event);
    void OnExpressionEnter(wxCommandEvent& event);
    void OnHelpButton(wxCommandEvent& event);
    void OnExpressionTimer(wxTimerEvent& event);
    void OnSetBin(wxCommandEvent& event);
    void OnSetHex(wxCommandEvent& event);
    void OnSetBigEndian(wxCommandEvent& event);
    void OnSetLittleEndian(wxCommandEvent& event);
    void OnSetBlock1(wxCommandEvent& event);
    void OnSetBlock2(wxCommandEvent& event);
    void OnSetBlock4(wxCommandEvent& event);
    void OnSetBlock8(wxCommandEvent& event);
    void OnSetFocus(wxFocusEvent& event);

    // The click or drag at a point of the draw area.
    void PointerAt(const wxPoint& point);
    // After a format menu item: new layout, labels, cursor in view.
    void FormatChanged();
    // Delete and Insert at the cursor.
    void RemoveAtCursor();
    void InsertAtCursor();
    // After undo and redo: the cursor and column of the record.
    void RestoreCursor(UndoCursorData* data, bool after);
    UndoCursorData CursorData();

    // Controls.
    wxStaticText* m_Status = nullptr;
    wxButton* m_GotoButton = nullptr;
    wxButton* m_SearchButton = nullptr;
    wxButton* m_DigitsButton = nullptr;
    wxButton* m_BlockButton = nullptr;
    wxButton* m_EndianButton = nullptr;
    wxCheckBox* m_PreviewCheck = nullptr;
    wxPanel* m_DrawArea = nullptr;
    wxScrollBar* m_ContentScroll = nullptr;
    wxStaticText* m_ByteValue = nullptr;
    wxStaticText* m_WordValue = nullptr;
    wxStaticText* m_DwordValue = nullptr;
    wxStaticText* m_FloatValue = nullptr;
    wxStaticText* m_DoubleValue = nullptr;
    wxStaticText* m_LDoubleValue = nullptr;
    wxTextCtrl* m_ExpressionText = nullptr;
    wxButton* m_ExpressionHelp = nullptr;
    wxStaticText* m_ExpressionValue = nullptr;
    wxBoxSizer* m_MainSizer = nullptr;
    wxBoxSizer* m_PreviewSizer = nullptr;
    wxMenu m_DigitsMenu;
    wxMenu m_EndianMenu;
    wxMenu m_BlockMenu;
    wxTimer m_ExpressionTimer;

    // State.
    wxString m_FileName;
    wxString m_DisplayName;
    std::unique_ptr<FileContentBase> m_Content;
    wxString m_OpenError;
    std::unique_ptr<wxFont> m_DrawFont;
    int m_FontX = 0;
    int m_FontY = 0;
    int m_Cols = 0;
    int m_Lines = 0;
    unsigned m_LineBytes = 0;
    bool m_NeedRecalc = true;
    uint64_t m_Current = 0;
    wxString m_ExpressionError;
    ExpressionPreprocessed m_Expression;
    std::unique_ptr<HexEditViewBase> m_Views[2];
    int m_ViewsCols[2] = {0, 0};
    HexEditViewBase* m_ActiveView = nullptr;
    DigitView* m_DigitView = nullptr;
    bool m_ContentChanged = false;
    bool m_OffsetChanged = false;
    bool m_MouseDown = false;
    uint64_t m_LinesPerScrollUnit = 1;
    int m_LastScrollPos = 0;
    uint64_t m_ScreenStartLine = 0;
    std::vector<char> m_LineData;
};
