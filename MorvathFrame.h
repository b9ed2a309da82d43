#pragma once

#include <wx/frame.h>

class MorvathFrame : public wxFrame {
public:
    explicit MorvathFrame(wxWindow* parent);
};
