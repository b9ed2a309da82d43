#pragma once
// CMyTextEditor: the editing surface of the text editor: one plain-text document loaded from a
// file, saved back to it in the encoding it was read in, and exported to other files.

#include "editors/StyledEditor.h"
#include "editors/TextEncoding.h"

class CMyTextEditor : public CStyledEditorBase {
public:
    CMyTextEditor(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxEmptyString);
    ~CMyTextEditor() override;

    // The editor's styling; the dialog calls it once after the form's own settings.
    void InitStyle();

    // Replaces the document by the file's text; false (document emptied, no file name) when the
    // file is missing (with a message) or can't be read.
    virtual bool LoadFile(const wxString& path);
    // Writes the document back when it changed; the save point moves only when the file was
    // written. A failure is reported and leaves the file as it was.
    virtual bool SaveFile();
    // Writes the document to another file in the same encoding.
    virtual bool ExportTo(const wxString& path);

    const TextEncoding& GetEncoding() const { return m_encoding; }

private:
    bool WriteTo(const wxString& path);

    TextEncoding m_encoding;
};
