/*
 * Fills a tool bar, an accelerator table and a styled-text control with the settings the editor
 * forms share. The three functions keep no state and may be called in any order, but the first two
 * are tied by command ids: a shortcut sends the same id as its tool, so one menu handler in the
 * dialog serves both.
 */
#include "editors/forms/EditorFormTools.h"

#include "editors/StyledEditor.h"
#include "forms/FormTools.h"

#include <wx/accel.h>
#include <wx/settings.h>

namespace forms {

void AddEditingTools(wxToolBar* toolBar, const wxString& closeTip, const wxString& closeHelp) {
    // The shortcut named in a tip is plain text and binds no key; a change to one must be matched
    // in SetEditorAccelerators.
    auto add = [toolBar](int id, const wxString& label, const char* image, const wxString& tip,
                         const wxString& help) {
        toolBar->AddTool(id, label, FormImage(image), wxNullBitmap, wxITEM_NORMAL, tip, help);
    };
    add(wxID_SAVE, "Save", "ToolbarA_03.png", "Save changes.(CTRL+S)", "Save changes to document.");
    add(wxID_SAVEAS, "tool", "document-export.png", "Export current document.(CTRL+E)", wxEmptyString);
    toolBar->AddSeparator();
    add(wxID_CUT, "tool", "ToolbarA_04.png", "Cut the selection and put it on the clipboard.(CTRL+X)",
        "Cut the selection and put it on the clipboard.");
    add(wxID_COPY, "tool", "ToolbarA_05.png", "Copy the selection and put it on the clipboard.(CTRL+C)",
        "Copy the selection and put it on the clipboard.");
    add(wxID_PASTE, "tool", "ToolbarA_06.png", "Insert clipboard contents.(CTRL+V)", "Insert clipboard contents.");
    toolBar->AddSeparator();
    add(wxID_UNDO, "tool", "Edit_UndoHS.png", "Undo changes.(CTRL+Z)", wxEmptyString);
    add(wxID_REDO, "tool", "Edit_RedoHS.png", "Redo changes.(CTRL+Y)", wxEmptyString);
    toolBar->AddSeparator();
    add(wxID_FIND, "tool", "FindHS.png", "Find text.(CTRL+F)", wxEmptyString);
    add(editor_ids::FindNext, "tool", "FindNextHS.png", "Find Next.(F3)", wxEmptyString);
    add(wxID_REPLACE, "tool", "text_replace.png", "Replace text.(CTRL+H)", wxEmptyString);
    toolBar->AddSeparator();
    add(wxID_CANCEL, "tool", "Exit.png", closeTip, closeHelp);
    // Realize comes after the last AddTool, because tools added later are not shown until it is
    // called again.
    toolBar->Realize();
}

// Cut, copy, paste, undo and redo have no entry here, because the styled-text control handles
// those keys in its own default key map while it has the focus.
void SetEditorAccelerators(wxWindow* dialog) {
    wxAcceleratorEntry entries[] = {
        {wxACCEL_CTRL, 'E', wxID_SAVEAS}, {wxACCEL_CTRL, 'Q', wxID_CANCEL},
        {wxACCEL_CTRL, 'S', wxID_SAVE},   {wxACCEL_CTRL, 'F', wxID_FIND},
        {wxACCEL_CTRL, 'H', wxID_REPLACE}, {wxACCEL_NORMAL, WXK_F3, editor_ids::FindNext},
    };
    // The count is taken from the array, so a new shortcut needs just a new entry.
    dialog->SetAcceleratorTable(wxAcceleratorTable(int(WXSIZEOF(entries)), entries));
}

void SetEditorMarkers(wxStyledTextCtrl* editor) {
    // Scintilla fills a box marker with the first colour and draws its frame and sign in the
    // second, which gives black signs on white.
    const wxColour black("BLACK"), white("WHITE");
    for (int marker : {wxSTC_MARKNUM_FOLDER, wxSTC_MARKNUM_FOLDEREND})
        editor->MarkerDefine(marker, wxSTC_MARK_BOXPLUS, white, black);
    for (int marker : {wxSTC_MARKNUM_FOLDEROPEN, wxSTC_MARKNUM_FOLDEROPENMID})
        editor->MarkerDefine(marker, wxSTC_MARK_BOXMINUS, white, black);
    // These three mark the lines inside and at the end of a fold. They are set to an empty symbol
    // because an undefined marker would show as a circle.
    for (int marker : {wxSTC_MARKNUM_FOLDERSUB, wxSTC_MARKNUM_FOLDERMIDTAIL, wxSTC_MARKNUM_FOLDERTAIL})
        editor->MarkerDefine(marker, wxSTC_MARK_EMPTY);
    editor->SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    editor->SetSelForeground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
}

}  // namespace forms
