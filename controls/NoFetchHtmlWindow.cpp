/*
 * Refuses every load request alike, without looking at its type or address.
 */
#include "controls/NoFetchHtmlWindow.h"

wxHtmlOpeningStatus CNoFetchHtmlWindow::OnOpeningURL(wxHtmlURLType /*type*/, const wxString& /*url*/,
                                                     wxString* /*redirect*/) const {
    return wxHTML_BLOCK;
}
