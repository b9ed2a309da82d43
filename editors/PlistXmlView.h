#pragma once
// CMyEditor: the "XML View" page of the property-list editor. It shows a property list, binary or
// XML, as XML text and saves the text back as an XML property list.

#include "backup/PlistXml.h"
#include "editors/StyledEditor.h"

#include <memory>

class CMyEditor : public CStyledEditorBase {
public:
    CMyEditor(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxEmptyString);
    ~CMyEditor() override;

    // The view's styling; the dialog calls it once after the form's own settings.
    void InitXmlStyle();

    // Shows the file's property list as XML text and remembers the path and its stored form.
    bool LoadFile(const wxString& path);
    // Replaces the whole text by the XML form of the bytes; path, undo history and save point stay.
    bool SetPlistText(const void* data, size_t length);
    // Writes the text back as an XML property list when it changed. The save point moves only when
    // the file was written: text that is no valid property list is refused and stays modified.
    bool SaveFile();
    // Writes the text as an XML property list to another file.
    bool ExportTo(const wxString& path);

    // The whole text as UTF-8.
    std::string GetUtf8Text();

    uint32_t m_plistFormat = PlistFormatXml;

private:
    CPlistXml m_plistXml;
    std::unique_ptr<char[]> m_convertedData;
    int32_t m_convertedLength = -1;
};
