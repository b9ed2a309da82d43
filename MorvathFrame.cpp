#include "MorvathFrame.h"

MorvathFrame::MorvathFrame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Tolvane for iPad iPhone", wxDefaultPosition, wxSize(800, 600),
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL, "TolvaneMainFrame") {
    SetSizeHints(wxSize(800, 600), wxDefaultSize);
}
