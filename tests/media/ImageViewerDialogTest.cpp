// The image viewer dialog and its viewer: fitting, refusing what no image handler reads, and the
// byte-for-byte export.

#include "media/ImageViewerDialog.h"

#include "tests/support/ImageBytes.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>

using testing_support::ReadBytes;
using testing_support::TempDir;

namespace {

// The file dialog's answer is scripted.
class ScriptedViewer : public imageViewerDialog {
public:
    using imageViewerDialog::imageViewerDialog;
    // Set before Export(), because ChooseExportPath hands it back as the user's choice. "proposed"
    // then holds the name that was offered.
    wxString answer;
    wxString proposed;
    // Sends the Save As tool event to the dialog itself, so the export runs through the dialog's
    // own event handling and ends in the override below.
    void Export() {
        wxCommandEvent event(wxEVT_TOOL, wxID_SAVEAS);
        ProcessWindowEvent(event);
    }

protected:
    wxString ChooseExportPath(const wxString& fileName) override {
        proposed = fileName;
        return answer;
    }
};

}  // namespace

TEST(ImageViewer, APictureBeyondAnyCamerasIsRefusedUndecoded) {
    // 12000 pixels square, 144 megapixels: decoded it would take 430 MB.
    TempDir dir;
    // 12000 × 12000 at 3 bytes a pixel is 432 MB decoded. The 4032 × 3024 picture, about 12
    // megapixels, has to pass the same check.
    ASSERT_TRUE(testing_support::WriteBytes(dir / "huge.png", testing_support::SolidPng(12000, 12000)));
    ASSERT_TRUE(testing_support::WriteBytes(dir / "fine.png", testing_support::SolidPng(4032, 3024)));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "viewer");
    auto* viewer = new wndImageViewer(frame, wxID_ANY);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(viewer->SetViewerImage(dir / "huge.png"));
    // The time limit is what shows that nothing was decoded: the refusal has to come from the
    // stated dimensions alone.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(viewer->SetViewerImage(dir / "fine.png"));
    // A top-level window is only queued for deletion by Destroy(); the idle pass is what deletes
    // it before the test ends.
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST(ImageViewer, FitsWithoutEverEnlarging) {
    TempDir dir;
    ASSERT_TRUE(testing_support::MakeImage("-size 1000x500 xc:red", dir / "wide.png"));
    ASSERT_TRUE(testing_support::MakeImage("-size 100x100 xc:blue", dir / "small.bmp"));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "viewer");
    auto* viewer = new wndImageViewer(frame, wxID_ANY);
    // The picture gets 600x400 of this, with a 2 pixel margin on each side. 1000x500 scales by 0.6
    // to 600x300, which leaves 50 pixels above and below.
    viewer->SetClientSize(604, 404);
    ASSERT_EQ(viewer->GetClientSize(), wxSize(604, 404));
    wxRect rect;
    // With no picture set there is no rectangle to report.
    EXPECT_FALSE(viewer->GetImageRect(rect));

    ASSERT_TRUE(viewer->SetViewerImage(dir / "wide.png"));
    ASSERT_TRUE(viewer->GetImageRect(rect));
    EXPECT_EQ(rect, wxRect(0, 50, 604, 304));  // painted 600x300 at (2, 52)

    ASSERT_TRUE(viewer->SetViewerImage(dir / "small.bmp"));
    ASSERT_TRUE(viewer->GetImageRect(rect));
    // The 100x100 picture with its margins is 104 square, so it is centred at (604 - 104) / 2 =
    // 250 and (404 - 104) / 2 = 150.
    EXPECT_EQ(rect, wxRect(250, 150, 104, 104));  // painted at its own size at (252, 152)
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST(ImageViewer, DialogLoadsExportsAndRefusesText) {
    TempDir dir;
    ASSERT_TRUE(testing_support::MakeImage("-size 30x20 gradient:", dir / "IMG_0001.JPG"));
    ASSERT_TRUE(testing_support::WriteBytes(dir / "notes.txt", "just text"));
    auto* dialog = new ScriptedViewer(nullptr);
    // The refused file comes first, so the same dialog must still load a picture afterwards.
    EXPECT_FALSE(dialog->LoadFile(dir / "notes.txt", "notes.txt"));
    ASSERT_TRUE(dialog->LoadFile(dir / "IMG_0001.JPG", "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG"));
    EXPECT_EQ(dialog->GetTitle(), "CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG");
    EXPECT_TRUE(dialog->GetWindowStyleFlag() & wxRESIZE_BORDER);

    dialog->answer = dir / "exported.jpg";
    dialog->Export();
    EXPECT_EQ(dialog->proposed, "IMG_0001.JPG");
    // Compares bytes, not pixels: decoding and saving the JPEG again would fail here.
    EXPECT_EQ(ReadBytes(dir / "exported.jpg"), ReadBytes(dir / "IMG_0001.JPG"));

    testing_support::RecordingUi ui;
    // The folder does not exist, so the copy fails and must be reported once.
    dialog->answer = dir / "no-such-folder/x.jpg";
    dialog->Export();
    EXPECT_EQ(ui.Texts(), std::vector<wxString>{"Error while exporting file."});

    // Quit and the close box end the modal run; the caller deletes the dialog.
    const int rc = testing_support::RunModal(*dialog, [&] {
        wxCommandEvent quit(wxEVT_TOOL, wxID_CANCEL);
        dialog->ProcessWindowEvent(quit);
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_FALSE(dialog->IsShown());
    // Has to come before the delete, since the next viewer is measured against this size.
    dialog->SetSize(640, 480);
    delete dialog;

    // The next viewer comes back at the size the last one had.
    imageViewerDialog again(nullptr);
    EXPECT_EQ(again.GetSize(), wxSize(640, 480));
}

TEST(ImageViewer, ProposedNameIsTheLastComponent) {
    EXPECT_EQ(imageViewerDialog::ProposedFileName("a/b/c.png"), "c.png");
    // Where the name has a backslash the cut is made there, and the slash after it stays in the
    // result.
    EXPECT_EQ(imageViewerDialog::ProposedFileName("x\\y/z.png"), "y/z.png");
    EXPECT_EQ(imageViewerDialog::ProposedFileName("plain.gif"), "plain.gif");
}
