/*
 * Shows one picture in a scrolling window, fitted to the window or at a percentage zoom.
 * SetViewerImage loads it and sets the scroll area, GetImageRect works out size and position, and
 * OnPaint draws a scaled bitmap kept until the size changes.
 */
#include "controls/ImageViewer.h"

#include "media/imageinfo/bounds.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>

wxBEGIN_EVENT_TABLE(wndImageViewer, wxScrolledWindow)
    EVT_PAINT(wndImageViewer::OnPaint)
    EVT_SIZE(wndImageViewer::OnSize)
wxEND_EVENT_TABLE()

namespace {

// One scroll bar asked for is kept alone; with none asked for, both are added.
long ViewerStyle(long style) {
    style |= wxFULL_REPAINT_ON_RESIZE;
    if (!(style & (wxHSCROLL | wxVSCROLL))) style |= wxHSCROLL | wxVSCROLL;
    return style;
}

}  // namespace

wndImageViewer::wndImageViewer(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxScrolledWindow(parent, id, pos, size, ViewerStyle(style), "panel") {}

bool wndImageViewer::SetViewerImage(const wxString& path) {
    // OnPaint checks only the bitmap's size, so a new picture of equal size would otherwise show
    // the old one.
    m_painted = wxBitmap();
    bool loaded;
    {
        wxLogNull quiet;  // a file no handler reads is answered by the result alone
        // Sized by its header first: a picture beyond any camera's is not decoded.
        loaded = imageinfo::FileWithinBounds(std::string(path.fn_str()), imageinfo::kPictureBounds) &&
                 m_image.LoadFile(path, wxBITMAP_TYPE_ANY);
    }
    if (!loaded) return false;
    wxRect rect;
    if (m_zoom == 0 || !GetImageRect(rect))
        SetScrollbars(1, 1, 0, 0, 0, 0);
    else
        SetScrollbars(1, 1, rect.width, rect.height, 0, 0);
    Refresh(true);
    return true;
}

// The rectangle includes a 2-pixel margin on each side. Fitting 1000x500 into a 504x504 client
// gives f = 0.5, a 504x254 rectangle and y = 125. Fitting never enlarges.
bool wndImageViewer::GetImageRect(wxRect& rect) const {
    if (!m_image.IsOk()) return false;
    const wxSize client = GetClientSize();
    const int w = m_image.GetWidth(), h = m_image.GetHeight();
    double f = 1.0;
    if (m_zoom == 0) {
        const double fx = client.x < w ? double(client.x - 4) / w : 1.0;
        const double fy = client.y < h ? double(client.y - 4) / h : 1.0;
        f = std::min(fx, fy);
    } else if (m_zoom >= 1 && m_zoom <= 500) {
        f = m_zoom / 100.0;
    }
    rect.width = int(std::floor(w * f)) + 4;
    rect.height = int(std::floor(h * f)) + 4;
    rect.x = std::max(0, (client.x - rect.width) / 2);
    rect.y = std::max(0, (client.y - rect.height) / 2);
    return true;
}

bool wndImageViewer::CopyToClipboard() {
    if (!m_image.IsOk()) return false;
    wxBitmap bitmap(m_image);
    if (!bitmap.IsOk()) return false;
    wxClipboardLocker lock;
    if (!lock) return false;
    // The clipboard takes ownership of the data object.
    return wxTheClipboard->SetData(new wxBitmapDataObject(bitmap));
}

void wndImageViewer::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    wxRect rect;
    if (!GetImageRect(rect)) return;
    const int tw = std::max(0, rect.width - 4), th = std::max(0, rect.height - 4);
    if (!m_painted.IsOk() || m_painted.GetWidth() != tw || m_painted.GetHeight() != th) {
        // A client only 4 pixels wide fits to width 0, which cannot be scaled.
        if (tw == 0 || th == 0) return;
        if (tw == m_image.GetWidth() && th == m_image.GetHeight())
            m_painted = wxBitmap(m_image);
        else
            m_painted = wxBitmap(m_image.Scale(tw, th, wxIMAGE_QUALITY_NORMAL));
    }
    dc.DrawBitmap(m_painted, rect.x + 2, rect.y + 2, false);
}

void wndImageViewer::OnSize(wxSizeEvent& event) {
    event.Skip();
}
