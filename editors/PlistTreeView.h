#pragma once
// CMyTreeList: the "List View" page of the property-list editor: Key, Type and Value of every
// entry of the document parsed from the XML page. Values are edited in place in the document;
// a data value opens in a nested editor.

#include "controls/TreeListCtrl.h"

#include <wx/buffer.h>
#include <wx/fdrepdlg.h>
#include <wx/stream.h>
#include <wx/xml/xml.h>

#include <functional>
#include <memory>
#include <vector>

// One data value shown in the tree: the item, the value's text node and its decoded bytes.
class CMyTreeData : public wxTreeItemData {
public:
    CMyTreeData(const wxTreeItemId& item, wxXmlNode* node) : m_node(node) { SetId(item); }
    ~CMyTreeData() override;

    // Replaces the bytes by the decoded base64 text; an empty text changes nothing.
    void SetBase64Text(const wxString& text);

    wxXmlNode* m_node;  // not owned
    wxMemoryBuffer m_data;
};

// The dialogs a value edit asks with.
enum class ValueDialog { Boolean, Text, Date };

class CMyTreeList : public xxTreeListCtrl {
public:
    CMyTreeList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
    ~CMyTreeList() override;

    // Rebuilds the tree from XML text. Text that does not parse leaves the tree and its document
    // empty, so nothing can be edited in a document older than the text; returns false then.
    bool LoadXml(wxInputStream& stream);
    // Edits the value of the selected item.
    void EditSelectedItem();
    void ShowFindDialog();
    void FindNext();
    // The next item after start (depth first, wrapping, start itself never tested) whose Key, Type
    // and Value joined contain text; from the root to the end without wrapping when start is none.
    wxTreeItemId FindItem(const wxTreeItemId& start, const wxString& text, bool caseInsensitive);
    // Edits a data value in a nested editor through a temporary file.
    void EditDataItem(CMyTreeData* data, const wxString& key);
    static wxString ReadFileAsBase64(const wxString& path);

    wxXmlDocument m_doc;
    std::vector<std::unique_ptr<CMyTreeData>> m_dataItems;
    bool m_modified = false;
    wxFindReplaceDialog* m_findDialog = nullptr;
    wxFindReplaceData m_findData;
    wxString m_findText;
    bool m_findCaseInsensitive = true;

    // Asks for a new value (value holds the current one); false when cancelled. Tests replace it.
    std::function<bool(ValueDialog, wxWindow*, const wxString& key, wxString& value)> m_askValue;

private:
    void BuildTree(const wxTreeItemId& parent, wxXmlNode* first);
    wxTreeItemId AddItem(const wxTreeItemId& parent, const wxString& key, const wxString& type);
    void AddValueItem(const wxTreeItemId& parent, const wxString& key, wxXmlNode* element);
    void Search();
    void OnFind(wxFindDialogEvent& event);
    void OnFindClose(wxFindDialogEvent& event);
};

// Opens a data value's temporary file in a nested built-in editor; true when the file changed.
using DataValueEditor = std::function<bool(const wxString& path, const wxString& displayName, wxWindow* parent)>;
// Installs the nested editor (the dispatcher's built-in editors at first); returns the previous one.
DataValueEditor SetDataValueEditor(DataValueEditor editor);
