/*
 * Moves one document between a file and the editing control. LoadFile reads the bytes whole,
 * decodes them and fills the buffer; WriteTo takes the buffer back out, encodes it and writes it
 * atomically. The encoding found on load stays in m_encoding and governs both saving and
 * exporting, so a load decides which characters later writes can hold.
 */
#include "editors/TextEditorCtrl.h"

#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

CMyTextEditor::CMyTextEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : CStyledEditorBase(parent, id, pos, size, style, name, "_99999") {}

CMyTextEditor::~CMyTextEditor() = default;

void CMyTextEditor::InitStyle() { ApplyStyle(wxColour(0, 0, 128)); }

bool CMyTextEditor::LoadFile(const wxString& path) {
    if (path.empty()) return false;
    if (!wxFileExists(path)) {
        ui::ShowMessage(_("File doesn't exists."));
        return false;
    }
    std::string bytes;
    wxString text;
    bool ok;
    {
        // Mutes the toolkit's own error messages for this block; a failed open or read shows up in
        // the return value instead.
        wxLogNull noLog;
        wxFFile file(path, "rb");
        ok = file.IsOpened();
        if (ok) {
            const wxFileOffset length = file.Length();
            ok = length >= 0;
            if (ok) {
                bytes.resize(size_t(length));
                // A short read counts as failure, so a partly read file never reaches the buffer,
                // where a later save would cut the original.
                ok = file.Read(bytes.data(), bytes.size()) == bytes.size();
            }
        }
    }
    TextEncoding encoding;
    if (ok) ok = DecodeText(bytes, encoding, text);
    if (ok) {
        // By length: a NUL inside the text must not end it.
        const wxScopedCharBuffer utf8 = text.utf8_str();
        ClearAll();
        AddTextRaw(utf8.data(), int(utf8.length()));
        // Line ends stay as they are; new lines follow the first line end of the file.
        const int lf = text.Find('\n');
        // Find gives -1 for no line feed and 0 for one at the start, so lf > 0 guards the look at
        // the character before it. "a\r\nb" gives lf = 2 and '\r' at 1, hence CRLF; "\nb" gives
        // LF.
        SetEOLMode(lf > 0 && text[size_t(lf) - 1] == '\r' ? wxSTC_EOL_CRLF : wxSTC_EOL_LF);
        m_encoding = encoding;
        m_fileName = path;
    } else {
        ClearAll();
        m_encoding = TextEncoding();
        m_fileName.clear();
    }
    SetSavePoint();
    GotoPos(0);
    // Without this, Undo could step back through the load into the previous document.
    EmptyUndoBuffer();
    return ok;
}

bool CMyTextEditor::WriteTo(const wxString& path) {
    std::string bytes;
    const wxCharBuffer raw = GetTextRaw();
    // Encoding comes before any file is touched, so a character that doesn't fit leaves the target
    // as it was. The explicit length carries NULs through.
    if (!EncodeText(wxString::FromUTF8(raw.data(), raw.length()), m_encoding, bytes)) {
        ui::ShowMessage(wxString::Format(_("The text holds characters that can't be written in the file's encoding (%s); "
                                           "the file was not saved:\n"),
                                         EncodingName(m_encoding)) +
                        path);
        return false;
    }
    if (!platform::WriteFileAtomically(path, bytes.data(), bytes.size())) {
        ui::ShowMessage(_("Could not write to file:\n") + path);
        return false;
    }
    return true;
}

bool CMyTextEditor::SaveFile() {
    if (!GetModify() || GetReadOnly()) return true;
    // A document that came from no file stays modified: there is nowhere to save it.
    if (m_fileName.empty()) return true;
    if (!WriteTo(m_fileName)) return false;
    SetSavePoint();
    return true;
}

// The save point stays put: a changed document still counts as unsaved after an export.
bool CMyTextEditor::ExportTo(const wxString& path) { return WriteTo(path); }
