#pragma once
// The hex editor's search: a string, hexadecimal bytes or an expression that is zero, from the
// cursor or an end, up or down. Ends with wxID_OK and the match's offset in m_Offset, or with
// wxID_CANCEL (nothing found, a read error, aborted, cancelled).

#include "HexEditor/core/FileContentBase.h"
#include "HexEditor/core/HexSearch.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>

#include <vector>

class SearchDialog : public wxDialog {
public:
    SearchDialog(wxWindow* parent, FileContentBase* content, FileContentBase::OffsetT current);
    ~SearchDialog() override;

    static int FindInBuffer(const unsigned char* block, int blockLength,
                            const unsigned char* pattern, int patternLength, bool forward) {
        return hexsearch::FindInBuffer(block, blockLength, pattern, patternLength, forward);
    }

    // The cursor's offset; after wxID_OK the offset found.
    FileContentBase::OffsetT m_Offset;

private:
    void BuildContent(wxWindow* parent);
    void OnFind(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void SearchString(const wxString& text);
    void SearchHex(const wxString& text);
    void SearchExpression(const wxString& text);
    void SearchBuffer(const std::vector<unsigned char>& pattern);
    // Ends the dialog as the search's outcome says.
    void Finish(hexsearch::Outcome outcome);
    void ReportNotFound();
    void ReportReadError();

    wxButton* m_HelpButton = nullptr;
    wxComboBox* m_SearchValue = nullptr;
    wxRadioBox* m_Direction = nullptr;
    wxRadioBox* m_StartFrom = nullptr;
    wxRadioButton* m_SearchExpression = nullptr;
    wxRadioButton* m_SearchHex = nullptr;
    wxRadioButton* m_SearchString = nullptr;
    FileContentBase* m_Content;
};
