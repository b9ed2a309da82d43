// The main window's form on its own: without the program's panel makers it puts plain panels in
// the panels' places, and its default handlers pass every event on.
#include "forms/GUIFrame.h"

#include <gtest/gtest.h>

namespace {

TEST(GUIFrameForm, StandsAloneWithPlainPanelsAndSkippingHandlers) {
    SetGUIFramePanelMakers(GUIFramePanelMakers());
    auto* form = new GUIFrame(nullptr);
    EXPECT_EQ(form->GetTitle(), "Tolvane for iPad iPhone");
    EXPECT_GE(form->GetSize().GetWidth(), 800);
    EXPECT_EQ(form->GetMinSize(), wxSize(800, 600));
    EXPECT_EQ(form->m_sysBrowser, nullptr);
    EXPECT_EQ(form->m_infoBrowser, nullptr);
    ASSERT_NE(form->m_appListWindow, nullptr);
    EXPECT_EQ(form->m_appListWindow->GetId(), GUIFrame::ID_APP_LIST);
    EXPECT_EQ(form->m_appListWindow->GetParent(), form->m_panelDeviceSide);
    EXPECT_EQ(form->m_infoBrowserWindow->GetParent(), form->m_panelBackupSide);
    EXPECT_FALSE(form->m_infoBrowserWindow->IsShown());
    EXPECT_TRUE(form->m_mgr.GetPane("m_panelBackups").IsOk());
    EXPECT_EQ(form->m_mgr.GetAllPanes().GetCount(), 4u);
    EXPECT_EQ(form->GetMenuBar()->FindItem(GUIFrame::ID_CONVERT_PNG)->IsChecked(), true);
    EXPECT_EQ(form->GetStatusBar()->GetName(), "status_line");

    // The default handler marks the command skipped, so it goes on unhandled.
    wxCommandEvent refresh(wxEVT_MENU, GUIFrame::ID_REFRESH);
    EXPECT_FALSE(form->GetEventHandler()->ProcessEvent(refresh));
    delete form;
}

}  // namespace
