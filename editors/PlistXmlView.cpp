/*
 * Shows a property list as editable XML text and writes it back through CPlistXml, with the
 * control's save point telling whether there is anything to write. LoadFile sets the text, file
 * name and save point together; SaveFile and ExportTo both take the text from GetUtf8Text.
 */
#include "editors/PlistXmlView.h"

#include "platform/UserInterface.h"

#include <wx/intl.h>

#include <cstring>

CMyEditor::CMyEditor(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxString& name)
    : CStyledEditorBase(parent, id, pos, size, style, name, "_9999") {}

CMyEditor::~CMyEditor() = default;

void CMyEditor::InitXmlStyle() { ApplyStyle(wxColour(0, 0, 192)); }

std::string CMyEditor::GetUtf8Text() {
    const wxCharBuffer raw = GetTextRaw();
    return std::string(raw.data(), raw.length());
}

bool CMyEditor::LoadFile(const wxString& path) {
    if (path.empty()) return false;
    if (!wxFileExists(path)) {
        ui::ShowMessage(_("File doesn't exists."));
        return false;
    }
    const char* xml = m_plistXml.LoadPlistAsXml(path, &m_plistFormat);
    if (xml) {
        SetCodePage(wxSTC_CP_UTF8);
        SetLexer(wxSTC_LEX_XML);
        SetTextRaw(xml);
        m_fileName = path;
    } else {
        // Clearing the name as well keeps SaveFile from writing over the file that failed to load.
        ClearAll();
        m_fileName.clear();
    }
    // Comes after the text is set, or the loaded text would count as a change; emptying the undo
    // history stops Undo from going back past the load.
    SetSavePoint();
    GotoPos(0);
    EmptyUndoBuffer();
    return xml != nullptr;
}

bool CMyEditor::SetPlistText(const void* data, size_t length) {
    if (const char* xml = m_plistXml.LoadFromBuffer(data, length)) SetTextRaw(xml);
    return true;
}

bool CMyEditor::SaveFile() {
    // An unchanged or read-only text counts as saved without touching the file.
    if (!GetModify() || GetReadOnly()) return true;
    const std::string text = GetUtf8Text();
    if (!m_fileName.empty()) {
        if (!CPlistXml::SavePlistFile(m_fileName, text.data(), int32_t(text.size()), PlistFormatXml)) return false;
        SetSavePoint();
        return true;
    }
    // No file to write: the text is only converted.
    const size_t capacity = text.size() + 1024;
    m_convertedData.reset(new char[capacity]);
    m_convertedLength = CPlistXml::ConvertPlist(m_convertedData.get(), uint32_t(capacity), text.data(),
                                                int32_t(text.size()), m_plistFormat);
    return m_convertedLength != 0;
}

// Leaves the save point and m_fileName alone.
bool CMyEditor::ExportTo(const wxString& path) {
    const std::string text = GetUtf8Text();
    return CPlistXml::SavePlistFile(path, text.data(), int32_t(text.size()), PlistFormatXml);
}
