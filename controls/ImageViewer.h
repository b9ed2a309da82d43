#pragma once
// wndImageViewer: a scrolled window that shows one image file centred, shrunk to fit when it is
// larger than the window (never enlarged), with a margin of 2 pixels.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

class wndImageViewer : public wxScrolledWindow {
public:
    wndImageViewer(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL);

    // Drops the image shown so far and loads `path` with any registered image handler;
    // false when no handler reads it.
    bool SetViewerImage(const wxString& path);

    // Where the image is painted, margin included; false when no image is loaded.
    bool GetImageRect(wxRect& rect) const;

    // Puts the loaded image on the clipboard as a bitmap.
    bool CopyToClipboard();

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    wxImage m_image;
    wxBitmap m_painted;  // m_image scaled to the size last painted
    int m_zoom = 0;      // 0 fits the window; 1 to 500 is a percentage

    wxDECLARE_EVENT_TABLE();
};
