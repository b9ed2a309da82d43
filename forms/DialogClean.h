#pragma once
// Form of the clean-backup dialog: a notebook of three clean pages, a status line and OK,
// Cancel and Help buttons.

#include "forms/FormBindings.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class CPanelCleanSMS;
class CPanelCleanCamera;
class CPanelCleanCache;

// The pages are classes of the backup cleaner, a library built on this one, so it installs
// their makers here. A maker builds its page on the notebook, sets `window` to it and returns it.
template <class Page>
using CleanPageMaker = Page* (*)(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, wxWindow*& window);

struct CleanPageMakers {
    CleanPageMaker<CPanelCleanSMS> sms = nullptr;
    CleanPageMaker<CPanelCleanCamera> camera = nullptr;
    CleanPageMaker<CPanelCleanCache> cache = nullptr;
};

// Installs the makers every later DialogClean uses; without them the pages are the bare forms
// (CleanPanel, CleanPanel2) and the page members stay null.
void SetCleanPageMakers(const CleanPageMakers& makers);

// The maker of one page class, for the library that defines it.
template <class Page>
Page* MakeCleanPage(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                    long style, wxWindow*& window) {
    auto* page = new Page(parent, id, pos, size, style);
    window = page;
    return page;
}

class DialogClean : public wxDialog {
public:
    DialogClean(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Clean Backup",
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(700, 500),
                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~DialogClean() override;

protected:
    wxNotebook* m_notebook;
    CPanelCleanSMS* m_panelCleanSMS = nullptr;
    CPanelCleanCamera* m_panelCleanCamera = nullptr;
    CPanelCleanCache* m_panelCleanCache = nullptr;
    wxStaticText* m_staticStatus;
    wxStdDialogButtonSizer* m_sdbSizer;
    wxButton* m_sdbSizerOK;
    wxButton* m_sdbSizerCancel;
    wxButton* m_sdbSizerHelp;

    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
    virtual void OnClean(wxCommandEvent& event) { event.Skip(); }

    FormBindings m_bindings;
};
