// The hex edit panel: construction, layout, painting, scrolling and navigation. The commands,
// the status and the value preview are in HexEditPanelCommands.cpp.
#include "HexEditor/HexEditPanel.h"

#include "HexEditor/core/CharacterView.h"
#include "HexEditor/core/DigitView.h"

#include <wx/dcbuffer.h>
#include <wx/intl.h>
#include <wx/statline.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The ids are drawn once at start-up and shared by all panels. Buttons, check box and scroll bar
// are bound on the control itself, so only the ids of the timer and the menu items choose a
// handler.
const long ID_STATICTEXT1 = wxNewId();
const long ID_BUTTON10 = wxNewId();
const long ID_BUTTON9 = wxNewId();
const long ID_STATICLINE2 = wxNewId();
const long ID_BUTTON4 = wxNewId();
const long ID_BUTTON6 = wxNewId();
const long ID_BUTTON5 = wxNewId();
const long ID_STATICLINE1 = wxNewId();
const long ID_CHECKBOX1 = wxNewId();
const long ID_PANEL1 = wxNewId();
const long ID_SCROLLBAR1 = wxNewId();
const long ID_STATICTEXT2 = wxNewId();
const long ID_STATICTEXT3 = wxNewId();
const long ID_STATICTEXT4 = wxNewId();
const long ID_STATICTEXT5 = wxNewId();
const long ID_STATICTEXT6 = wxNewId();
const long ID_STATICTEXT7 = wxNewId();
const long ID_STATICTEXT8 = wxNewId();
const long ID_STATICTEXT9 = wxNewId();
const long ID_STATICTEXT10 = wxNewId();
const long ID_STATICTEXT11 = wxNewId();
const long ID_STATICTEXT12 = wxNewId();
const long ID_STATICTEXT13 = wxNewId();
const long ID_STATICTEXT14 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_STATICTEXT15 = wxNewId();
const long ID_TIMER1 = wxNewId();
const long ID_MENUITEM_BIN = wxNewId();
const long ID_MENUITEM_HEX = wxNewId();
const long ID_MENUITEM_BE = wxNewId();
const long ID_MENUITEM_LE = wxNewId();
const long ID_MENUITEM_BLOCK1 = wxNewId();
const long ID_MENUITEM_BLOCK2 = wxNewId();
const long ID_MENUITEM_BLOCK4 = wxNewId();
const long ID_MENUITEM_BLOCK8 = wxNewId();

// Fills the value labels while Fit and SetSizeHints measure the panel, so its minimum size has
// room for a sign and ten digits.
const char kPlaceholder[] = "-9999999999";

// Rounds up, so a part-filled last line or scroll unit counts as a whole one: 33 bytes at 16 a
// line give (33 + 15) / 16 = 3. A zero divisor gives 0 instead of a crash; a + b - 1 must fit in
// 64 bits.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return b ? (a + b - 1) / b : 0; }

// Draws a line's cells from the left edge, in runs of one attribute; characters are Latin-1.
void DrawLine(wxDC& dc, const LineBuffer& buffer, int y, int charWidth, int charHeight, const wxColour foregrounds[4],
              const wxColour backgrounds[4]) {
    // Text and attributes run in parallel, one attribute digit per character, and the loop reads
    // both at the same index.
    const std::string text = buffer.Text();
    const std::string attributes = buffer.Attributes();
    int x = 0;
    for (size_t i = 0; i < text.size();) {
        // The mask keeps the index inside the four-entry colour arrays.
        const int attribute = (attributes[i] - '0') & 3;
        wxString run;
        size_t n = 0;
        // The first cell matches itself, so a run has at least one cell and the outer loop moves
        // on. Attributes "00111" make runs of 2 and 3 cells; at 7 pixels a cell the second starts
        // at x = 14. The cast through unsigned char keeps byte 0xE9 at 233 where char is signed.
        for (; i + n < text.size() && attributes[i + n] == attributes[i]; ++n)
            run += wxUniChar(static_cast<unsigned int>(static_cast<unsigned char>(text[i + n])));
        dc.SetBrush(wxBrush(backgrounds[attribute], wxBRUSHSTYLE_SOLID));
        // DrawRectangle outlines with the pen, so a pen of another colour would frame each run.
        dc.SetPen(wxPen(backgrounds[attribute], 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(x, y, charWidth * static_cast<int>(n), charHeight);
        dc.SetTextForeground(foregrounds[attribute]);
        dc.SetTextBackground(backgrounds[attribute]);
        dc.DrawText(run, x, y);
        x += charWidth * static_cast<int>(n);
        i += n;
    }
}

}  // namespace

// Works in order of need: controls, menus and handlers first, then the views, the font and the
// file, and last the status and the cursor's block, which read them. A file that cannot be opened
// does not stop construction; the panel then stays without content and m_OpenError holds the
// message.
HexEditPanel::HexEditPanel(wxWindow* parent, wxWindowID id, const wxString& fileName,
                           const wxString& displayName) {
    Create(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
           "HexEditPanel");
    m_ExpressionTimer.SetOwner(this, ID_TIMER1);
    m_FileName = fileName;
    m_DisplayName = displayName;

    m_MainSizer = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // The status keeps the width the bar gives it: a long position is cut, never drawn over
    // the buttons.
    m_Status = new wxStaticText(this, ID_STATICTEXT1, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END,
                                "ID_STATICTEXT1");
    top->Add(m_Status, 1, wxALL | wxEXPAND, 5);
    m_GotoButton = new wxButton(this, ID_BUTTON10, _("Goto"), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "ID_BUTTON10");
    top->Add(m_GotoButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_SearchButton = new wxButton(this, ID_BUTTON9, _("Search"), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON9");
    top->Add(m_SearchButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(new wxStaticLine(this, ID_STATICLINE2, wxDefaultPosition, wxSize(-1, 10),
                              wxLI_VERTICAL, "ID_STATICLINE2"),
             0, wxALL | wxEXPAND, 5);
    m_DigitsButton = new wxButton(this, ID_BUTTON4, _("Hex"), wxDefaultPosition, wxDefaultSize,
                                  wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTON4");
    top->Add(m_DigitsButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_BlockButton = new wxButton(this, ID_BUTTON6, _("1B"), wxDefaultPosition, wxDefaultSize,
                                 wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTON6");
    top->Add(m_BlockButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_EndianButton = new wxButton(this, ID_BUTTON5, _("BE"), wxDefaultPosition, wxDefaultSize,
                                  wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTON5");
    top->Add(m_EndianButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    top->Add(new wxStaticLine(this, ID_STATICLINE1, wxDefaultPosition, wxSize(-1, 10),
                              wxLI_VERTICAL, "ID_STATICLINE1"),
             0, wxALL | wxEXPAND, 5);
    m_PreviewCheck = new wxCheckBox(this, ID_CHECKBOX1, _("Value preview"), wxDefaultPosition,
                                    wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX1");
    m_PreviewCheck->SetValue(true);
    top->Add(m_PreviewCheck, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_MainSizer->Add(top, 0, wxEXPAND, 0);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    // wxWANTS_CHARS lets Tab and the arrow keys reach OnChar instead of moving the focus. The full
    // repaint is needed because a new width can change the bytes per line, and with them the place
    // of each cell.
    m_DrawArea = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize,
                             wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "ID_PANEL1");
    middle->Add(m_DrawArea, 1, wxEXPAND, 0);
    m_ContentScroll = new wxScrollBar(this, ID_SCROLLBAR1, wxDefaultPosition, wxDefaultSize,
                                      wxSB_VERTICAL, wxDefaultValidator, "ID_SCROLLBAR1");
    m_ContentScroll->SetScrollbar(0, 1, 1, 1);
    middle->Add(m_ContentScroll, 0, wxEXPAND, 0);
    m_MainSizer->Add(middle, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    m_PreviewSizer = new wxBoxSizer(wxVERTICAL);
    // Eight columns make one row: three label and value pairs are six cells, and the spacers after
    // the first two pairs are the other two.
    auto* grid = new wxFlexGridSizer(0, 8, 5, 5);
    // One label and its value (the placeholder until the first status), a spacer after it
    // unless it ends its row.
    auto pair = [&](long labelId, const char* labelName, const wxString& label, long valueId,
                    const char* valueName, bool spacer) {
        grid->Add(new wxStaticText(this, labelId, label, wxDefaultPosition, wxDefaultSize, 0, labelName),
                  0, wxALIGN_CENTER_VERTICAL, 0);
        auto* value = new wxStaticText(this, valueId, kPlaceholder, wxDefaultPosition,
                                       wxDefaultSize, 0, valueName);
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL, 0);
        if (spacer) grid->Add(5, 5, 0, 0, 0);
        return value;
    };
    m_ByteValue = pair(ID_STATICTEXT2, "ID_STATICTEXT2", _("Byte:"), ID_STATICTEXT3, "ID_STATICTEXT3", true);
    m_WordValue = pair(ID_STATICTEXT4, "ID_STATICTEXT4", _("Word:"), ID_STATICTEXT5, "ID_STATICTEXT5", true);
    m_DwordValue = pair(ID_STATICTEXT6, "ID_STATICTEXT6", _("Dword:"), ID_STATICTEXT7, "ID_STATICTEXT7", false);
    m_FloatValue = pair(ID_STATICTEXT8, "ID_STATICTEXT8", _("Float:"), ID_STATICTEXT9, "ID_STATICTEXT9", true);
    m_DoubleValue = pair(ID_STATICTEXT10, "ID_STATICTEXT10", _("Double:"), ID_STATICTEXT11, "ID_STATICTEXT11", true);
    m_LDoubleValue = pair(ID_STATICTEXT12, "ID_STATICTEXT12", _("L-Double:"), ID_STATICTEXT13, "ID_STATICTEXT13", false);
    m_PreviewSizer->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 5);
    auto* expression = new wxBoxSizer(wxHORIZONTAL);
    expression->Add(new wxStaticText(this, ID_STATICTEXT14, _("Expression:"), wxDefaultPosition,
                                     wxDefaultSize, 0, "ID_STATICTEXT14"),
                    0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The field sends wxEVT_TEXT_ENTER only with wxTE_PROCESS_ENTER. Its handlers are bound
    // further down, after this starting text is set, so the constructor calls CompileExpression
    // itself.
    m_ExpressionText = new wxTextCtrl(this, ID_TEXTCTRL1, _("byte[ @ ]"), wxDefaultPosition,
                                      wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator,
                                      "ID_TEXTCTRL1");
    expression->Add(m_ExpressionText, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_ExpressionHelp = new wxButton(this, ID_BUTTON2, "?", wxDefaultPosition, wxDefaultSize,
                                    wxBU_EXACTFIT, wxDefaultValidator, "ID_BUTTON2");
    expression->Add(m_ExpressionHelp, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_ExpressionValue = new wxStaticText(this, ID_STATICTEXT15, kPlaceholder, wxDefaultPosition,
                                         wxDefaultSize, 0, "ID_STATICTEXT15");
    expression->Add(m_ExpressionValue, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_PreviewSizer->Add(expression, 0, wxEXPAND, 0);
    m_MainSizer->Add(m_PreviewSizer, 0, wxEXPAND, 0);

    m_DigitsMenu.Append(ID_MENUITEM_BIN, _("Bin"));
    m_DigitsMenu.Append(ID_MENUITEM_HEX, _("Hex"));
    m_EndianMenu.Append(ID_MENUITEM_BE, _("Big Endian"));
    m_EndianMenu.Append(ID_MENUITEM_LE, _("Little Endian"));
    m_BlockMenu.Append(ID_MENUITEM_BLOCK1, _("1 Byte"));
    m_BlockMenu.Append(ID_MENUITEM_BLOCK2, _("2 Bytes"));
    m_BlockMenu.Append(ID_MENUITEM_BLOCK4, _("4 Bytes"));
    m_BlockMenu.Append(ID_MENUITEM_BLOCK8, _("8 Bytes"));
    SetSizer(m_MainSizer);
    m_MainSizer->Fit(this);
    m_MainSizer->SetSizeHints(this);

    m_GotoButton->Bind(wxEVT_BUTTON, &HexEditPanel::OnGotoButton, this);
    m_SearchButton->Bind(wxEVT_BUTTON, &HexEditPanel::OnSearchButton, this);
    m_DigitsButton->Bind(wxEVT_BUTTON, &HexEditPanel::OnDigitsButton, this);
    m_BlockButton->Bind(wxEVT_BUTTON, &HexEditPanel::OnBlockButton, this);
    m_EndianButton->Bind(wxEVT_BUTTON, &HexEditPanel::OnEndianButton, this);
    m_PreviewCheck->Bind(wxEVT_CHECKBOX, &HexEditPanel::OnPreviewCheck, this);
    m_DrawArea->Bind(wxEVT_PAINT, &HexEditPanel::OnPaint, this);
    m_DrawArea->Bind(wxEVT_ERASE_BACKGROUND, &HexEditPanel::OnEraseBackground, this);
    m_DrawArea->Bind(wxEVT_KEY_DOWN, &HexEditPanel::OnKeyDown, this);
    m_DrawArea->Bind(wxEVT_CHAR, &HexEditPanel::OnChar, this);
    m_DrawArea->Bind(wxEVT_LEFT_DOWN, &HexEditPanel::OnLeftDown, this);
    m_DrawArea->Bind(wxEVT_LEFT_UP, &HexEditPanel::OnLeftUp, this);
    // Leaving the area ends a drag like a release does, so a button let go outside does not leave
    // m_MouseDown set.
    m_DrawArea->Bind(wxEVT_LEAVE_WINDOW, &HexEditPanel::OnLeftUp, this);
    m_DrawArea->Bind(wxEVT_MOTION, &HexEditPanel::OnMouseMove, this);
    m_DrawArea->Bind(wxEVT_MOUSEWHEEL, &HexEditPanel::OnMouseWheel, this);
    m_DrawArea->Bind(wxEVT_SIZE, &HexEditPanel::OnDrawAreaSize, this);
    // All scroll events share one handler, which looks at the bar's position and ignores the kind
    // of event.
    m_ContentScroll->Bind(wxEVT_SCROLL_TOP, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_BOTTOM, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_LINEUP, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_LINEDOWN, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_PAGEUP, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_PAGEDOWN, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_THUMBTRACK, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_THUMBRELEASE, &HexEditPanel::OnScroll, this);
    m_ContentScroll->Bind(wxEVT_SCROLL_CHANGED, &HexEditPanel::OnScroll, this);
    m_ExpressionText->Bind(wxEVT_TEXT, &HexEditPanel::OnExpressionText, this);
    m_ExpressionText->Bind(wxEVT_TEXT_ENTER, &HexEditPanel::OnExpressionEnter, this);
    m_ExpressionHelp->Bind(wxEVT_BUTTON, &HexEditPanel::OnHelpButton, this);
    Bind(wxEVT_TIMER, &HexEditPanel::OnExpressionTimer, this, ID_TIMER1);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetBin, this, ID_MENUITEM_BIN);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetHex, this, ID_MENUITEM_HEX);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetBigEndian, this, ID_MENUITEM_BE);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetLittleEndian, this, ID_MENUITEM_LE);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetBlock1, this, ID_MENUITEM_BLOCK1);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetBlock2, this, ID_MENUITEM_BLOCK2);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetBlock4, this, ID_MENUITEM_BLOCK4);
    Bind(wxEVT_MENU, &HexEditPanel::OnSetBlock8, this, ID_MENUITEM_BLOCK8);
    Bind(wxEVT_SET_FOCUS, &HexEditPanel::OnSetFocus, this);

    // wxAutoBufferedPaintDC requires this style; Paint then fills the whole area itself.
    m_DrawArea->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_ScreenStartLine = 0;
    m_LastScrollPos = 0;
    m_LinesPerScrollUnit = 1;
    // m_Views owns both views, while m_DigitView and m_ActiveView only point into it. Index 0 is
    // the digits and index 1 the characters; RenderLine writes them in this order and PointerAt
    // locates them by it.
    auto digits = std::make_unique<DigitView>(this);
    m_DigitView = digits.get();
    m_Views[0] = std::move(digits);
    m_Views[1] = std::make_unique<CharacterView>(this);
    m_ActiveView = m_Views[0].get();
    m_ActiveView->SetActive(true);
    // The layout waits for the first paint, because measuring the font takes a device context.
    m_NeedRecalc = true;
    CompileExpression();
    CreateDrawFont(8);
    OpenFile();
    // Scroll positions are ints, so above 1 GiB one scroll unit stands for several lines. A 4 GiB
    // file gets 2^32 >> 29 = 8 lines a unit, which at 16 bytes a line makes 2^28 / 8 = 2^25 units.
    // Even at one byte a line the range stays below 2^30.
    if (m_Content && m_Content->GetSize() > 0x40000000) m_LinesPerScrollUnit = m_Content->GetSize() >> 29;
    UpdateStatus();
    m_Current = 0;
    if (m_Content) UpdateViews(-1);
    m_DrawArea->SetFocus();
}

HexEditPanel::~HexEditPanel() {
    // The timer's events go to this panel, so it must not tick while the panel is being taken
    // down.
    m_ExpressionTimer.Stop();
}

void HexEditPanel::CreateDrawFont(int size) {
    // The modern family has a fixed pitch, on which all column arithmetic rests. After a change of
    // size m_NeedRecalc must be set, or the layout keeps the old cell size.
    m_DrawFont = std::make_unique<wxFont>(size, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
                                          wxFONTWEIGHT_NORMAL, false);
}

void HexEditPanel::OpenFile() {
    // m_Content takes ownership of the result; null means that the file could not be opened.
    m_Content.reset(CreateFileContent(m_FileName));
    if (!m_Content) {
        m_OpenError = _("Could not open the file (note that HexEditor may not be able to open big files)");
        return;
    }
    if (!m_Content->ReadFile(m_FileName)) {
        // Content that failed to read is dropped, so a null m_Content is the one sign of "no file"
        // that the other methods test.
        m_Content.reset();
        m_OpenError = _("Could not read the file");
    }
}

// Only notes the move. OnChar clears the flag before it passes a key on and afterwards scrolls and
// repaints once, even when a page key has made many steps.
void HexEditPanel::ViewCursorMoved(uint64_t offset) {
    m_Current = offset;
    m_OffsetChanged = true;
}

// Turns the area's size in pixels into columns, lines and bytes per line, then fits the scroll bar
// to them. Runs from Paint when m_NeedRecalc is set, so whatever changes the font, the area or the
// block size has only to set that flag and repaint.
void HexEditPanel::RecalculateLayout(wxDC& dc) {
    m_NeedRecalc = false;
    dc.SetFont(*m_DrawFont);
    wxCoord width = 0, height = 0;
    // Averages over 16 characters. The lower limit of 1 here and for the height keeps the later
    // divisions by the cell size valid.
    dc.GetTextExtent("0123456789ABCDEF", &width, &height);
    m_FontX = std::max(1, static_cast<int>(width / 16));
    m_FontY = std::max(1, static_cast<int>(height));
    const wxSize area = m_DrawArea->GetClientSize();
    m_Cols = std::max(0, area.GetWidth() / m_FontX);
    m_Lines = std::max(0, area.GetHeight() / m_FontY);

    double perByte = 0;
    int lcm = 1;
    int sizes[2][3];
    for (int i = 0; i < 2; ++i) {
        m_Views[i]->GetBlockSizes(sizes[i][0], sizes[i][1], sizes[i][2]);
        // Each view reports characters per block, bytes per block and spacing, so this sums the
        // columns that one byte takes in both views. With digit blocks of 8 characters, 4 bytes
        // and 1 space, and characters at 1, 1 and 0, it is 9 / 4 + 1 = 3.25.
        perByte += double(sizes[i][0] + sizes[i][2]) / sizes[i][1];
        // A line must hold whole blocks of both views, so its length is a multiple of both block
        // sizes.
        lcm = std::lcm(lcm, sizes[i][1]);
    }
    // 15 columns go to the offset and the separators.
    const long groups = std::max(1L, static_cast<long>(std::trunc(std::trunc((m_Cols - 15) / perByte) / lcm)));
    // With 95 columns, 3.25 columns a byte and a multiple of 4, (95 - 15) / 3.25 gives 24 bytes,
    // or 6 groups, and the line has 24 bytes. An area too narrow for one group still gets one, so
    // the line length does not fall to 0.
    m_LineBytes = static_cast<unsigned>(groups * lcm);
    for (int i = 0; i < 2; ++i)
        m_ViewsCols[i] = static_cast<int>(CeilDiv(m_LineBytes, sizes[i][1]) * (sizes[i][0] + sizes[i][2]));

    // Thumb and range are both counted in scroll units, not lines. With 8 lines a unit, 50 visible
    // lines make a thumb of 7.
    const uint64_t scale = m_LinesPerScrollUnit;
    const int thumb = std::max(1, static_cast<int>(CeilDiv(static_cast<uint64_t>(m_Lines), scale)));
    const int range = m_Content ? static_cast<int>(CeilDiv(CeilDiv(Size(), m_LineBytes), scale)) : 0;
    // The bar keeps its position; only its thumb and range follow the new layout.
    m_ContentScroll->SetScrollbar(m_ContentScroll->GetThumbPosition(), thumb, range, thumb, true);
    // A new block size moves the block around the cursor.
    if (m_Content) UpdateViews(-1);
}

void HexEditPanel::OnEraseBackground(wxEraseEvent&) {}

void HexEditPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(m_DrawArea);
    Paint(dc);
}

void HexEditPanel::Paint(wxDC& dc) {
    // Must come before the rest, which uses the line length and the column count set there.
    if (m_NeedRecalc) RecalculateLayout(dc);
    const wxColour background = GetBackgroundColour();
    dc.SetBrush(wxBrush(background, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(background, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(wxPoint(0, 0), m_DrawArea->GetClientSize());
    // The background is already filled at this point, so without content the area is blank and
    // shows no old pixels.
    if (!m_Content || !HasLayout()) return;

    dc.SetFont(*m_DrawFont);
    const uint64_t start = GetScreenStartOffset();
    LineBuffer buffer(m_Cols);
    // Indexed by the attribute digit of a cell: 0 is black on the panel's own background, the
    // other three have coloured backgrounds.
    const wxColour foregrounds[4] = {*wxBLACK, *wxWHITE, *wxWHITE, *wxBLACK};
    const wxColour backgrounds[4] = {background, wxColour(112, 112, 112), wxColour(160, 160, 255),
                                     wxColour(128, 128, 255)};
    // One buffer serves all lines, since RenderLine resets it first. Lines past the end of the
    // content are left as background.
    for (int i = 0; i < m_Lines; ++i)
        if (RenderLine(start, i, buffer))
            DrawLine(dc, buffer, i * m_FontY, m_FontX, m_FontY, foregrounds, backgrounds);
}

// Fills buffer with the offset, a colon and both views' cells for the given screen line. Returns
// false when the line starts at or after the end; the buffer then holds just the offset and the
// caller must not draw it.
bool HexEditPanel::RenderLine(uint64_t start, int line, LineBuffer& buffer) {
    static const char digits[] = "0123456789ABCDEF";
    buffer.Reset(' ', 0);
    const uint64_t size = Size();
    const uint64_t o = start + static_cast<uint64_t>(line) * m_LineBytes;
    // The offset column shows the low 32 bits; the status line has the whole position.
    const uint32_t low = static_cast<uint32_t>(o);
    // Eight hex digits, highest first: 0x1A0 becomes 000001A0.
    for (int shift = 28; shift >= 0; shift -= 4) buffer.PutChar(digits[(low >> shift) & 0xF], 0);
    buffer.PutChar(':', 0);
    // Both ends are held to the size, so the last line reads only what is left: at size 40 and 16
    // bytes a line, the line at 32 reads 8 bytes.
    const uint64_t from = std::min(o, size);
    const uint64_t to = std::min(o + m_LineBytes, size);
    if (from == to) return false;
    m_LineData.resize(m_LineBytes);
    // The views get the count actually read, so they can tell real bytes from the unused rest of
    // m_LineData.
    const int n = static_cast<int>(m_Content->Read(m_LineData.data(), from, to - from));
    for (auto& view : m_Views) {
        buffer.PutChar(' ', 0);
        buffer.PutChar(' ', 0);
        view->PutLine(o, buffer, m_LineData.data(), n);
    }
    return true;
}

// The index of the last line, counted from 0; empty content gives 0 too, so the subtraction cannot
// wrap.
uint64_t HexEditPanel::LastLine() {
    const uint64_t lines = CeilDiv(Size(), m_LineBytes);
    return lines ? lines - 1 : 0;
}

void HexEditPanel::BringScreenStartUpToDate() {
    const int p = m_ContentScroll->GetThumbPosition();
    const int q = m_LastScrollPos;
    if (p < q) {
        const uint64_t back = static_cast<uint64_t>(q - p) * m_LinesPerScrollUnit;
        // Compared before subtracting, as the unsigned result would wrap below 0.
        m_ScreenStartLine = back > m_ScreenStartLine ? 0 : m_ScreenStartLine - back;
    } else if (p > q) {
        const uint64_t forward = static_cast<uint64_t>(p - q) * m_LinesPerScrollUnit;
        m_ScreenStartLine = std::min(m_ScreenStartLine + forward, LastLine());
    }
    m_LastScrollPos = p;
}

// The offset of the first byte on screen. Reading it also takes in any pending movement of the
// bar, so callers need not do that first; without content or a line length it is 0.
uint64_t HexEditPanel::GetScreenStartOffset() {
    if (!m_Content || !m_LineBytes) return 0;
    BringScreenStartUpToDate();
    return m_ScreenStartLine * m_LineBytes;
}

// Scrolls by the least amount that shows the cursor's line, and does nothing when it is already
// visible. KeepCursorInView is the reverse: it moves the cursor to the screen.
void HexEditPanel::EnsureCursorVisible() {
    if (!m_Content || !HasLayout()) return;
    const uint64_t c = m_Current / m_LineBytes;
    const uint64_t t = GetScreenStartOffset() / m_LineBytes;
    const uint64_t lines = static_cast<uint64_t>(std::max(1, m_Lines));
    if (t <= c && c < t + lines) return;
    m_ScreenStartLine = c < t ? c : c + 1 - lines;
    m_ContentScroll->SetThumbPosition(static_cast<int>(m_ScreenStartLine / m_LinesPerScrollUnit));
    // The bar may hold a position other than the one asked (at its end): account for that one,
    // or the next look at the bar would move the screen again.
    m_LastScrollPos = m_ContentScroll->GetThumbPosition();
    m_DrawArea->Refresh();
}

// After scrolling, brings the cursor to the nearest visible line in the same column. With 16 bytes
// a line and a screen from 0x200 up to 0x340, a cursor at 0x1F5 goes to 0x205 and one at 0x345 to
// 0x335.
void HexEditPanel::KeepCursorInView() {
    if (!m_Content || !HasLayout()) return;
    const uint64_t s = GetScreenStartOffset();
    const uint64_t e = s + static_cast<uint64_t>(std::max(1, m_Lines)) * m_LineBytes;
    const uint64_t column = m_Current % m_LineBytes;
    uint64_t c = m_Current;
    if (c < s)
        c = s + column;
    else if (c >= e)
        c = e - m_LineBytes + column;
    const uint64_t size = Size();
    // The last line may be shorter than the cursor's column, so the result is held to the last
    // byte.
    if (size && c >= size) c = size - 1;
    if (c == m_Current) return;
    m_Current = c;
    UpdateViews(-1);
}

// Gives both views the screen start, the cursor and one common block around it. bitPos goes to the
// active view alone; callers that have no bit from a click pass -1.
void HexEditPanel::UpdateViews(int bitPos) {
    const uint64_t s = GetScreenStartOffset();
    uint64_t start = m_Current, end = m_Current + 1;
    // The widest span must be known before any view is told of it, hence two passes. At cursor 6,
    // a view with the block 4 to 8 and one with 6 to 7 both get 4 to 8.
    for (auto& view : m_Views) {
        uint64_t viewStart, viewEnd;
        view->CalculateBlock(s, m_Current, viewStart, viewEnd);
        start = std::min(start, viewStart);
        end = std::max(end, viewEnd);
    }
    for (auto& view : m_Views)
        view->SetPositions(s, m_Current, start, end, view.get() == m_ActiveView ? bitPos : -1);
}

// Follows the bar after the user has moved it. Both ends are set exactly, because steps of several
// lines a unit could stop a few lines short of the start or the end.
void HexEditPanel::ScrollChanged() {
    const uint64_t size = Size();
    if (!size || !HasLayout()) return;
    const int position = m_ContentScroll->GetThumbPosition();
    if (position == 0) {
        // The movement is taken in first only to bring m_LastScrollPos level with the bar.
        // Otherwise the next look would add it again to the start line set here.
        BringScreenStartUpToDate();
        m_ScreenStartLine = 0;
    } else if (position >= m_ContentScroll->GetRange() - m_ContentScroll->GetThumbSize()) {
        // The last line at the bottom, or the first at the top when all fit.
        BringScreenStartUpToDate();
        const uint64_t lines = CeilDiv(size, m_LineBytes);
        const uint64_t visible = static_cast<uint64_t>(m_Lines);
        m_ScreenStartLine = lines > visible ? lines - visible : 0;
    }
    KeepCursorInView();
    m_DrawArea->Refresh();
    UpdateStatus();
    m_DrawArea->SetFocus();
}

void HexEditPanel::OnScroll(wxScrollEvent&) { ScrollChanged(); }

void HexEditPanel::OnMouseWheel(wxMouseEvent& event) {
    if (!Size() || !HasLayout() || !event.GetWheelDelta()) return;
    // Held at 0 or above, as clamp needs a lower limit no greater than the upper one.
    const int top = std::max(0, m_ContentScroll->GetRange() - m_ContentScroll->GetThumbSize());
    // Turning the wheel forward is positive and scrolls up, hence the minus. One notch moves two
    // scroll units: 120 * 2 / 120 = 2.
    int position = m_ContentScroll->GetThumbPosition() -
                   event.GetWheelRotation() * 2 / event.GetWheelDelta();
    position = std::clamp(position, 0, top);
    m_ContentScroll->SetThumbPosition(position);
    KeepCursorInView();
    m_DrawArea->Refresh();
    UpdateStatus();
}

void HexEditPanel::OnDrawAreaSize(wxSizeEvent& event) {
    // The new size is measured at the next paint; the event is skipped so that the default
    // handling still runs.
    m_NeedRecalc = true;
    EnsureCursorVisible();
    UpdateStatus();
    event.Skip();
}

// The key handlers are bound to the draw area, so focus given to the panel is passed on to it.
void HexEditPanel::OnSetFocus(wxFocusEvent&) { m_DrawArea->SetFocus(); }

void HexEditPanel::OnKeyDown(wxKeyEvent& event) {
    // AltGr arrives as Ctrl with Alt on Windows, so these keys are left to produce characters.
    // Keys not taken here must be skipped, or no character event follows for OnChar.
    if (event.ControlDown() && !event.AltDown()) {
        if (event.GetKeyCode() == 'F') return ProcessSearch();
        if (event.GetKeyCode() == 'G') return ProcessGoto();
    }
    event.Skip();
}

void HexEditPanel::OnChar(wxKeyEvent& event) {
    // Empty content has no position for a cursor, and the size - 1 of the End key would wrap.
    const uint64_t size = Size();
    if (!size) {
        event.Skip();
        return;
    }
    // Cleared before the key is handled, so that afterwards the flags tell what this key alone has
    // done.
    m_ContentChanged = false;
    m_OffsetChanged = false;
    switch (event.GetKeyCode()) {
    case WXK_TAB: {
        // The old view is switched off before the other is switched on, so one view is active at a
        // time. The cursor stays where it is, so this case repaints by itself.
        HexEditViewBase* next = m_ActiveView == m_Views[0].get() ? m_Views[1].get() : m_Views[0].get();
        m_ActiveView->SetActive(false);
        next->SetActive(true);
        m_ActiveView = next;
        m_DrawArea->Refresh();
        break;
    }
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE: RemoveAtCursor(); break;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT: InsertAtCursor(); break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        m_Current = 0;
        m_OffsetChanged = true;
        break;
    case WXK_END:
    case WXK_NUMPAD_END:
        m_Current = size - 1;
        m_OffsetChanged = true;
        break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT: m_ActiveView->ProcessLeft(); break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: m_ActiveView->ProcessRight(); break;
    case WXK_UP:
    case WXK_NUMPAD_UP: m_ActiveView->ProcessUp(); break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN: m_ActiveView->ProcessDown(); break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        // Half a screen in single steps, so the view applies its own rules at each line: 31 lines
        // make 15 steps.
        for (int i = 0; i < m_Lines / 2; ++i) m_ActiveView->ProcessUp();
        break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        for (int i = 0; i < m_Lines / 2; ++i) m_ActiveView->ProcessDown();
        break;
    default:
        // Keys without a character, such as function keys, do nothing.
        if (event.GetUnicodeKey() != WXK_NONE) m_ActiveView->ProcessChar(static_cast<wchar_t>(event.GetUnicodeKey()));
        break;
    }
    // Scrolling comes before UpdateViews, which passes the screen's start on to the views.
    if (m_OffsetChanged) {
        EnsureCursorVisible();
        UpdateViews(-1);
        UpdateStatus();
        m_DrawArea->Refresh();
    } else if (m_ContentChanged) {
        m_DrawArea->Refresh();
    }
}

void HexEditPanel::OnLeftDown(wxMouseEvent& event) { PointerAt(event.GetPosition()); }

void HexEditPanel::OnMouseMove(wxMouseEvent& event) {
    if (m_MouseDown) PointerAt(event.GetPosition());
}

void HexEditPanel::OnLeftUp(wxMouseEvent& event) {
    m_MouseDown = false;
    event.Skip();
}

// Handles both a press and a drag; m_MouseDown tells them apart. A press picks the view under the
// pointer, and a drag keeps the active one.
void HexEditPanel::PointerAt(const wxPoint& point) {
    if (!m_Content || !HasLayout()) return;
    m_DrawArea->SetFocus();
    const int column = std::clamp(point.x / m_FontX, 0, std::max(0, m_Cols - 1));
    if (!m_MouseDown && column <= 8) return;  // the offset and its colon
    // The digits start after 8 offset digits, a colon and 2 spaces, the characters 2 spaces after
    // the digits end. With 60 digit columns that is 11 and 73, so a press in column 80 is
    // character column 7.
    const int starts[2] = {11, 11 + m_ViewsCols[0] + 2};
    int index;
    int relative;
    bool activated = false;
    if (!m_MouseDown) {
        if (column >= starts[0] && column < starts[0] + m_ViewsCols[0])
            index = 0;
        else if (column >= starts[1] && column < starts[1] + m_ViewsCols[1])
            index = 1;
        else {
            // A press in the gap between the views, or right of both, starts no drag and leaves
            // the cursor alone.
            m_MouseDown = false;
            return;
        }
        HexEditViewBase* view = m_Views[index].get();
        if (view != m_ActiveView) {
            m_ActiveView->SetActive(false);
            view->SetActive(true);
            m_ActiveView = view;
            activated = true;
        }
        relative = column - starts[index];
    } else {
        // A drag stays in the column it started in.
        index = m_ActiveView == m_Views[0].get() ? 0 : 1;
        relative = std::clamp(column - starts[index], 0, std::max(0, m_ViewsCols[index] - 1));
    }
    m_MouseDown = true;
    HexEditViewBase* view = m_Views[index].get();
    int bitPos = 0;
    // A column in the spacing or after the last block could give a byte outside the line, which
    // would put the cursor on another row.
    const int byte = std::clamp(view->GetOffsetFromColumn(relative, bitPos), 0,
                                static_cast<int>(m_LineBytes) - 1);
    const int line = std::clamp(point.y / m_FontY, 0, std::max(0, m_Lines - 1));
    const uint64_t offset = GetScreenStartOffset() + static_cast<uint64_t>(line) * m_LineBytes +
                            static_cast<uint64_t>(byte);
    // Past the end, or on the very place the cursor has, there is nothing to move; a change of
    // view alone still has to be shown. m_MouseDown stays set, so a drag can go on from here into
    // the content.
    if (offset >= Size() || (offset == m_Current && bitPos == view->GetBitPos())) {
        if (activated) {
            UpdateViews(-1);
            m_DrawArea->Refresh();
        }
        return;
    }
    m_Current = offset;
    UpdateViews(bitPos);
    UpdateStatus();
    EnsureCursorVisible();
    m_DrawArea->Refresh();
}
