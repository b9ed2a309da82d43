/*
 * Builds an options form of five stacked sections, for the bars, the browser, the restore engine
 * and two folders, above an OK and Cancel row. The values set here are fixed starting values; no
 * saved setting is read. OK is bound last, since Bind uses the button pointer that MakeStdButtons
 * fills in.
 */
#include "forms/DialogViewOption.h"

#include "forms/DialogTools.h"

#include <wx/statbox.h>

DialogViewOption::DialogViewOption(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog") {
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);

    // The doubled ampersand shows as one; a single one would mark a shortcut letter. The tick
    // boxes take GetStaticBox() as parent, because the static box is meant to own the controls
    // inside it.
    auto* bars = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Toolbar && Statusbar"), wxVERTICAL);
    m_checkToolbar = new wxCheckBox(bars->GetStaticBox(), wxID_ANY, "Show main toolbar");
    m_checkToolbar->SetValue(true);
    bars->Add(m_checkToolbar, 0, wxALL | wxEXPAND, 5);
    m_checkBookmarks = new wxCheckBox(bars->GetStaticBox(), wxID_ANY, "Show bookmarks on main toolbar");
    m_checkBookmarks->SetValue(true);
    bars->Add(m_checkBookmarks, 0, wxALL | wxEXPAND, 5);
    m_checkStatusbar = new wxCheckBox(bars->GetStaticBox(), wxID_ANY, "Show status bar");
    m_checkStatusbar->SetValue(true);
    bars->Add(m_checkStatusbar, 0, wxALL, 5);
    // The five sections have proportion 1 and the button row 0, so the sections share the spare
    // height and the row keeps its own.
    top->Add(bars, 1, wxEXPAND, 5);

    auto* browser = new wxBoxSizer(wxVERTICAL);
    const wxString browseChoices[] = {"Browse Backups        ", "Browse Devices        ", "Browse Both"};
    // One row puts the three choices side by side. The trailing spaces are part of the labels, so
    // tell a choice by its index and not by its text.
    m_radioBrowser = new wxRadioBox(this, wxID_ANY, "Browser", wxDefaultPosition, wxDefaultSize, 3, browseChoices, 1,
                                    wxRA_SPECIFY_ROWS);
    // Index 2 is "Browse Both"; a choice inserted before it would shift the numbers.
    m_radioBrowser->SetSelection(2);
    browser->Add(m_radioBrowser, 1, wxALL | wxEXPAND, 5);
    top->Add(browser, 1, wxEXPAND, 5);

    auto* engine = new wxBoxSizer(wxVERTICAL);
    const wxString engineChoices[] = {"Built-in Restore Engine      ", "iTunes Restore Engine      "};
    m_radioEngine = new wxRadioBox(this, wxID_ANY, "Restore Engine", wxDefaultPosition, wxDefaultSize, 2,
                                   engineChoices, 1, wxRA_SPECIFY_ROWS);
    m_radioEngine->SetSelection(0);
    engine->Add(m_radioEngine, 1, wxALL | wxEXPAND, 5);
    top->Add(engine, 1, wxEXPAND, 5);

    auto* temp = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Temporary Folder"), wxVERTICAL);
    // The path starts empty, so code that reads it must be ready for an empty string. The text
    // control lets the user type a path as well as browse for one.
    m_dirTemp = new wxDirPickerCtrl(temp->GetStaticBox(), wxID_ANY, wxEmptyString,
                                    "Select a folder for store temporary files", wxDefaultPosition, wxDefaultSize,
                                    wxDIRP_DIR_MUST_EXIST | wxDIRP_USE_TEXTCTRL, wxDefaultValidator, "dirpicker");
    temp->Add(m_dirTemp, 1, wxALL | wxEXPAND, 5);
    top->Add(temp, 1, wxEXPAND, 5);

    auto* sysLog = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "System Log Folder"), wxVERTICAL);
    m_dirSysLog = new wxDirPickerCtrl(sysLog->GetStaticBox(), wxID_ANY, wxEmptyString,
                                      "Select a folder for store system log files", wxDefaultPosition, wxDefaultSize,
                                      wxDIRP_DIR_MUST_EXIST | wxDIRP_USE_TEXTCTRL, wxDefaultValidator, "dirpicker");
    sysLog->Add(m_dirSysLog, 1, wxALL | wxEXPAND, 5);
    top->Add(sysLog, 1, wxEXPAND, 5);

    m_sdbSizer = forms::MakeStdButtons(this, {{wxID_OK, m_sdbSizerOK}, {wxID_CANCEL, m_sdbSizerCancel}});
    top->Add(m_sdbSizer, 0, wxALL | wxEXPAND, 10);

    SetSizer(top);
    Layout();
    Centre(wxBOTH);

    // Cancel is left to wxDialog, which closes on wxID_CANCEL without a handler.
    m_bindings.Bind(m_sdbSizerOK, wxEVT_BUTTON, &DialogViewOption::OnOK, this);
}

DialogViewOption::~DialogViewOption() { m_bindings.UnbindAll(); }
