/*
 * Turns a parsed property list into rows of key, type and value, and writes edits back into the
 * XML nodes the rows came from. LoadXml parses into m_doc and BuildTree walks it; editable rows
 * keep a pointer to their node, while data values are found through m_dataItems. EditSelectedItem
 * changes the document and sets m_modified, but writing the document out is left to the caller.
 * Row pointers last only as long as the nodes in m_doc, so the tree must be emptied before the
 * document is replaced.
 */
#include "editors/PlistTreeView.h"

#include "backup/Digest.h"
#include "backup/TextHelpers.h"
#include "controls/dialogs/DlgEntry.h"
#include "editors/EditorBase.h"
#include "editors/PlistValues.h"
#include "platform/AppServices.h"
#include "platform/TempFolder.h"
#include "platform/UserInterface.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <string>

namespace {

// A data value opens in the built-in editor of its kind.
DataValueEditor& NestedEditor() {
    static DataValueEditor editor = [](const wxString& path, const wxString& name, wxWindow* parent) {
        CEditorBase dispatcher;
        return dispatcher.EditBackupFile(path, name, parent, 0, EditorOpenBuiltIn, nullptr, nullptr);
    };
    return editor;
}

// The first text or CDATA child of an element: where its value lives.
wxXmlNode* ValueNode(const wxXmlNode* element) {
    for (wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE) return child;
    return nullptr;
}

// true and false are left out because they hold no text: there the element name is the value, so
// callers test for them separately.
bool IsValueType(const wxString& name) {
    return name == "string" || name == "real" || name == "integer" || name == "date" || name == "data";
}

void ReportXmlError(const wxString& name) {
    ui::Ui().MessageBox(_("XML Error!\n") + name, _("Error"), wxOK | wxCENTRE, nullptr);
}

bool AskWithDialogs(ValueDialog kind, wxWindow* parent, const wxString& key, wxString& value) {
    if (kind == ValueDialog::Text) return ui::Ui().AskText(key, key, parent, value);
    if (kind == ValueDialog::Boolean) {
        CDlgBooleanEntry dialog(parent, key, key, value);
        if (dialog.ShowModal() != wxID_OK) return false;
        value = dialog.m_value;
        return true;
    }
    CDlgDateEntry dialog(parent, key, key, value);
    if (dialog.ShowModal() != wxID_OK) return false;
    value = dialog.m_value;
    return true;
}

}  // namespace

// Hands back the editor that was in place, so a caller can install a replacement for a while and
// restore the old one by passing it in again.
DataValueEditor SetDataValueEditor(DataValueEditor editor) {
    DataValueEditor previous = std::move(NestedEditor());
    NestedEditor() = std::move(editor);
    return previous;
}

CMyTreeData::~CMyTreeData() = default;

void CMyTreeData::SetBase64Text(const wxString& text) {
    if (text.empty()) return;
    std::string ascii;
    ascii.reserve(text.length());
    // Each character becomes exactly one byte, so errorAt can serve as an index into ascii. A
    // non-ASCII character turns into '_', which is not in the standard Base64 alphabet and so
    // can't pass as data.
    for (wxUniChar c : text) ascii.push_back(c.IsAscii() ? char(c.GetValue()) : '_');
    size_t errorAt = 0;
    m_data = Base64Decode(ascii.data(), ascii.size(), wxBase64DecodeMode_SkipWS, &errorAt);
    if (m_data.GetDataLen() == 0) {
        const wxString from = errorAt < ascii.size() ? wxString::FromAscii(ascii.substr(errorAt, 20).c_str()) : wxString();
        ui::Ui().MessageBox(_("Error Decode!\n") + from, "Message", wxOK | wxCENTRE, nullptr);
    }
}

CMyTreeList::CMyTreeList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : xxTreeListCtrl(parent, id, pos, size, style), m_askValue(AskWithDialogs) {
    Bind(wxEVT_FIND, &CMyTreeList::OnFind, this);
    Bind(wxEVT_FIND_NEXT, &CMyTreeList::OnFind, this);
    Bind(wxEVT_FIND_CLOSE, &CMyTreeList::OnFindClose, this);
}

CMyTreeList::~CMyTreeList() {
    // The items refer to the document's nodes: they go first.
    DeleteRoot();
    m_dataItems.clear();
}

bool CMyTreeList::LoadXml(wxInputStream& stream) {
    DeleteRoot();
    m_dataItems.clear();
    m_modified = false;
    bool parsed = false;
    if (stream.IsOk()) {
        wxXmlDocument doc;
        parsed = doc.Load(stream, "UTF-8");
        // The document is copied before BuildTree runs, so the rows point into m_doc and not into
        // the local doc, which ends with this block.
        if (parsed)
            m_doc = doc;
        else
            m_doc = wxXmlDocument();
    }
    if (wxXmlNode* root = m_doc.IsOk() ? m_doc.GetRoot() : nullptr) {
        BuildTree(wxTreeItemId(), root);
        if (GetRootItem().IsOk()) Expand(GetRootItem());
    }
    return parsed;
}

// The tree has a single root. The first parentless element becomes it, labelled "Root" when it has
// no key; a later parentless one is hung below it. A plist holding one dict thus shows as Root
// with type dict.
wxTreeItemId CMyTreeList::AddItem(const wxTreeItemId& parent, const wxString& key, const wxString& type) {
    wxTreeItemId item;
    if (parent.IsOk())
        item = AppendItem(parent, key);
    else if (GetRootItem().IsOk())
        item = AppendItem(GetRootItem(), key);  // a second element at the top of the list
    else
        item = AddRoot(key.empty() ? wxString("Root") : key);
    SetItemText(item, 1, type);
    return item;
}

// The pointer stored with a row decides what an edit changes: for a boolean the element itself,
// for string, number and date rows the text node inside it. A data row has no pointer and is found
// through its CMyTreeData instead.
void CMyTreeList::AddValueItem(const wxTreeItemId& parent, const wxString& key, wxXmlNode* element) {
    const wxString name = element->GetName();
    if (name == "true" || name == "false") {
        const wxTreeItemId item = AddItem(parent, key, "boolean");
        SetItemText(item, 2, name);
        SetItemPointer(item, element);
        return;
    }
    const wxTreeItemId item = AddItem(parent, key, name);
    wxXmlNode* text = ValueNode(element);
    const wxString content = text ? text->GetContent() : wxString();
    if (content.empty()) return;  // nothing to edit
    if (name == "data") {
        SetItemText(item, 2, "...");
        auto data = std::make_unique<CMyTreeData>(item, text);
        data->SetBase64Text(content);
        m_dataItems.push_back(std::move(data));
        return;
    }
    SetItemText(item, 2, name == "date" ? PlistDateToLocal(content) : content);
    SetItemPointer(item, text);
}

// Walks one level of siblings and recurses for containers. A plist element adds no row of its own:
// its children go under the same parent. A key is consumed together with the value after it, so
// the key Port followed by an integer 80 gives one row: Port, integer, 80.
void CMyTreeList::BuildTree(const wxTreeItemId& parent, wxXmlNode* first) {
    for (wxXmlNode* node = first; node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE) continue;
        const wxString name = node->GetName();
        if (name == "plist") {
            BuildTree(parent, node->GetChildren());
            continue;
        }
        if (name == "dict" || name == "array") {
            BuildTree(AddItem(parent, wxEmptyString, name), node->GetChildren());
            continue;
        }
        if (name == "key") {
            const wxXmlNode* keyText = ValueNode(node);
            const wxString key = keyText ? keyText->GetContent() : wxString();
            // An empty key: the next sibling is handled as a keyless element.
            if (key.empty()) continue;
            // Loading without the keep-whitespace flag drops blank text nodes, so the key's next
            // sibling is normally its value even in indented XML.
            wxXmlNode* value = node->GetNext();
            if (!value || value->GetType() != wxXML_ELEMENT_NODE) {
                if (!value) return;
                continue;
            }
            // Moving the loop on to the value keeps it from being added again as a keyless row.
            node = value;
            const wxString valueName = value->GetName();
            if (valueName == "dict" || valueName == "array")
                BuildTree(AddItem(parent, key, valueName), value->GetChildren());
            else if (IsValueType(valueName) || valueName == "true" || valueName == "false")
                AddValueItem(parent, key, value);
            else
                ReportXmlError(valueName);
            continue;
        }
        if (IsValueType(name) || name == "true" || name == "false") {
            AddValueItem(parent, wxEmptyString, node);
            continue;
        }
        ReportXmlError(name);
    }
}

// Each branch leaves early on a cancelled, unchanged or refused value; the row and m_modified are
// touched only at the end, after the node has taken the new value.
void CMyTreeList::EditSelectedItem() {
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk()) return;
    const wxString key = GetItemText(item, 0);
    const wxString type = GetItemText(item, 1);
    const wxString value = GetItemText(item, 2);
    if (value == "...") {
        for (const auto& data : m_dataItems)
            if (data->GetId() == item) {
                EditDataItem(data.get(), key);
                return;
            }
        return;
    }
    void* pointer = GetItemPointer(item);
    // Containers and empty values were given no pointer, so they end here.
    if (!pointer) return;
    auto* node = static_cast<wxXmlNode*>(pointer);
    wxString entered = value;
    if (type == "boolean") {
        if (!m_askValue(ValueDialog::Boolean, this, key, entered) || entered == value) return;
        node->SetName(entered);
    } else if (type == "string") {
        if (!m_askValue(ValueDialog::Text, this, key, entered) || entered == value) return;
        node->SetContent(entered);
    } else if (type == "real" || type == "integer") {
        if (!m_askValue(ValueDialog::Text, this, key, entered) || entered == value) return;
        // Numerically equal input is dropped quietly, so 5 retyped as 05 leaves the node's text as
        // it was.
        const NumberCheck check = CheckNumberEdit(type == "real", value, entered);
        if (check == NumberCheck::Unchanged) return;
        if (check != NumberCheck::Accepted) {
            ui::ShowMessage(NumberCheckMessage(check));
            return;
        }
        node->SetContent(entered);
    } else if (type == "date") {
        if (!m_askValue(ValueDialog::Date, this, key, entered) || entered == value) return;
        wxString utc;
        if (!LocalToPlistDate(entered, utc)) return;
        node->SetContent(utc);
    } else {
        return;
    }
    SetItemText(item, 2, entered);
    m_modified = true;
}

wxTreeItemId CMyTreeList::FindItem(const wxTreeItemId& start, const wxString& text, bool caseInsensitive) {
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk()) return wxTreeItemId();
    const wxString needle = caseInsensitive ? text.Lower() : text;
    // The three columns are joined without a separator, so a match may span two: "estr" is found
    // in a row with key Name and type string.
    auto matches = [&](const wxTreeItemId& item) {
        wxString joined = GetItemText(item, 0) + GetItemText(item, 1) + GetItemText(item, 2);
        if (caseInsensitive) joined.MakeLower();
        return joined.Find(needle) != wxNOT_FOUND;
    };
    if (!start.IsOk()) {
        for (wxTreeItemId item = root; item.IsOk(); item = GetNext(item))
            if (matches(item)) return item;
        return wxTreeItemId();
    }
    // GetNext gives an invalid item after the last one, and the search resumes at the root. That
    // happens before the comparison with start, so the loop ends even when start is the root. For
    // items R, A, B and start A the order tested is B, R.
    for (wxTreeItemId item = GetNext(start);; item = GetNext(item)) {
        if (!item.IsOk()) item = root;
        if (item == start) return wxTreeItemId();
        if (matches(item)) return item;
    }
}

void CMyTreeList::Search() {
    const wxTreeItemId found = FindItem(GetSelection(), m_findText, m_findCaseInsensitive);
    if (!found.IsOk()) {
        ui::Ui().MessageBox(_("Not found: ") + m_findText, _("Result"), wxOK | wxCENTRE, nullptr);
        return;
    }
    EnsureVisible(found);
    SelectItem(found, wxTreeItemId(), true);
}

void CMyTreeList::ShowFindDialog() {
    if (m_findDialog) m_findDialog->Destroy();
    m_findDialog = new wxFindReplaceDialog(this, &m_findData, _("Find"), wxFR_NOUPDOWN | wxFR_NOWHOLEWORD);
    m_findDialog->Show();
}

void CMyTreeList::FindNext() {
    if (m_findText.empty())
        ShowFindDialog();
    else
        Search();
}

// The text is stored before the empty test, so after an empty search FindNext opens the dialog
// again.
void CMyTreeList::OnFind(wxFindDialogEvent& event) {
    m_findText = event.GetFindString();
    if (m_findText.empty()) return;
    m_findCaseInsensitive = (event.GetFlags() & wxFR_MATCHCASE) == 0;
    Search();
}

void CMyTreeList::OnFindClose(wxFindDialogEvent&) {
    if (m_findDialog) m_findDialog->Destroy();
    m_findDialog = nullptr;
}

// Gives an empty string when the file can't be opened, measured, read in full or held in memory;
// wxLogNull keeps the library's own error messages away.
wxString CMyTreeList::ReadFileAsBase64(const wxString& path) {
    wxLogNull noLog;
    wxFFile file(path, "rb");
    if (!file.IsOpened()) return wxEmptyString;
    const wxFileOffset length = file.Length();
    if (length < 0) return wxEmptyString;
    std::string bytes;
    std::string encoded;
    try {
        bytes.resize(size_t(length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return wxEmptyString;
        // Base64 takes four characters for every three bytes begun, so 5 bytes need 8. The string
        // is then cut to the length the encoder returns.
        encoded.resize(wxBase64EncodedSize(bytes.size()));
    } catch (const std::bad_alloc&) {
        return wxEmptyString;
    }
    encoded.resize(Base64Encode(encoded.data(), encoded.size(), bytes.data(), bytes.size()));
    return wxString::FromAscii(encoded.c_str());
}

// The decoded bytes go out to a temporary file, the nested editor works on that, and a reported
// change is read back as Base64 for the record and the document node. The row keeps showing its
// dots.
void CMyTreeList::EditDataItem(CMyTreeData* data, const wxString& key) {
    wxString name = MakeValidFileName(key);
    if (name.empty()) name = "data";
    const wxString& folder = wxGetApp().m_tempFolder;
    // Each value gets a file of its own: two values with one key never share a copy.
    const wxString path = folder.empty() ? wxString() : platform::CreateUniqueFile(folder, "plistdata_" + name);
    bool written = !path.empty();
    if (written) {
        wxLogNull noLog;
        wxFFile file(path, "wb");
        // Close counts as part of the write, because buffered bytes may reach the disk only then
        // and a full disk shows up there.
        written = file.IsOpened() && file.Write(data->m_data.GetData(), data->m_data.GetDataLen()) ==
                                         data->m_data.GetDataLen() && file.Close();
    }
    if (!written) {
        if (!path.empty()) wxRemoveFile(path);
        ui::ShowMessage(wxString::Format(_("Can't create temporary file:\n%s\n\nPlease confirm the temporary directory "
                                           "<%s> exists on your hard disk."),
                                         wxFileName(folder, "plistdata_" + name).GetFullPath(), folder));
        return;
    }
    const DataValueEditor& editor = NestedEditor();
    if (editor && editor(path, name, this)) {
        const wxString base64 = ReadFileAsBase64(path);
        data->SetBase64Text(base64);
        if (data->m_node) data->m_node->SetContent(base64);
        m_modified = true;
    }
    // The bytes may be private: the copy goes whether or not it changed.
    wxRemoveFile(path);
}
