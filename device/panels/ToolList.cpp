/*
 * Fills an icon list with one entry per row of a fixed table and turns the activation of an entry
 * into a request to the host to select the matching node. The constructor adds images and items in
 * table order, so one index serves both, and the item data it sets is what the activation handler
 * reads back.
 */
#include "device/panels/ToolList.h"

#include "controls/CachedImage.h"
#include "device/panels/DevicePanelHost.h"
#include "forms/FormTools.h"

#include <wx/imaglist.h>
#include <wx/intl.h>

namespace {

struct Tool {
    const char* label;
    const char* icon;
    long index;  // the child of the "Tools" node it opens
};
const Tool kTools[] = {{"System Log", "log64.png", 0}, {"Crash Report", "crash64.png", 1}};

}  // namespace

CToolList::CToolList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : PanelToolList(parent, id, pos, size, style) {
    auto* images = new wxImageList(64, 64, true, 2);
    for (const Tool& tool : kTools) {
        wxImage icon = controls::CachedImage(tool.icon);
        if (!icon.IsOk()) {
            // An icon that can't be loaded leaves the item without one; the index stays.
            icon.Create(64, 64);
            // InitAlpha makes a maskless image opaque, so without the zero fill a black square
            // would show.
            icon.InitAlpha();
            std::fill_n(icon.GetAlpha(), 64 * 64, 0);
        } else if (icon.GetWidth() != 64 || icon.GetHeight() != 64) {
            icon.Rescale(64, 64, wxIMAGE_QUALITY_HIGH);
        }
        images->Add(wxBitmap(icon), wxColour(0, 0, 0));
    }
    // Assigning, unlike setting, hands the image list to the control, which deletes it.
    m_listCtrl->AssignImageList(images, wxIMAGE_LIST_NORMAL);
    for (long i = 0; i < long(WXSIZEOF(kTools)); ++i) {
        const long item = m_listCtrl->InsertItem(i, wxGetTranslation(kTools[i].label), int(i));
        m_listCtrl->SetItemData(item, kTools[i].index);
    }
}

CToolList::~CToolList() = default;

void CToolList::OnItemActivated(wxListEvent& event) {
    const long item = event.GetIndex();
    if (item < 0) return;
    // Without a host the activation does nothing.
    if (DevicePanelHost* host = FindDevicePanelHost())
        host->SelectDeviceToolNode(uint64_t(m_listCtrl->GetItemData(item)));
}
