// The generated dialog forms on their own: initial states, layout, default handlers and teardown.
#include "forms/DialogBackupOption.h"
#include "forms/DialogBoolean.h"
#include "forms/DialogClean.h"
#include "forms/DialogDate.h"
#include "forms/DialogHtmlMessage.h"
#include "forms/DialogRestoreOption.h"
#include "forms/DialogRestoreOption2.h"
#include "forms/DialogSMS.h"
#include "forms/DialogViewOption.h"
#include "forms/MsgEditDlg.h"
#include "forms/NoteEditDlg.h"
#include "tests/support/WindowDriving.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/statbox.h>

using namespace testing_support;

namespace {

// Exposes the bindings a form recorded, to check what its destructor releases.
template <typename Form>
struct Inspect : Form {
    using Form::Form;
    // The members are reached through this because the base depends on the template parameter.
    // Count only reads the record, while Release empties it.
    size_t Bindings() const { return this->m_bindings.Count(); }
    size_t Release() { return this->m_bindings.UnbindAll(); }
};

// Builds the form without a parent and checks the count before, during and after release. The
// first release must equal the number recorded, which fails if a binding could not be found again.
// The second must be zero, which shows that the record is emptied and a later release has nothing
// left to undo.
template <typename Form>
void ExpectBindings(size_t expected) {
    Inspect<Form> form(nullptr);
    EXPECT_EQ(expected, form.Bindings());
    EXPECT_EQ(expected, form.Release());  // every one was found and removed
    EXPECT_EQ(0u, form.Release());
}

TEST(DialogFormsTest, EachFormReleasesExactlyTheBindingsItMade) {
    // The numbers belong to each form's own bindings. Adding or removing an event handler in a
    // form means changing its number here.
    ExpectBindings<NoteEditDlg>(1);
    ExpectBindings<DialogViewOption>(1);
    ExpectBindings<DialogBoolean>(2);
    ExpectBindings<DialogDate>(2);
    ExpectBindings<DialogHtmlMessage>(2);
    ExpectBindings<DialogRestoreOption>(3);
    ExpectBindings<DialogRestoreOption2>(3);
    ExpectBindings<DialogBackupOption>(3);
}

TEST(DialogFormsTest, ReleasedBindingsNoLongerReachTheHandlers) {
    // A local subclass is enough, since the handler is virtual and m_bindings can be reached from
    // a derived class.
    struct Counting : DialogBoolean {
        Counting() : DialogBoolean(nullptr) {}
        void OnOK(wxCommandEvent& e) override {
            ++oks;
            // Skipping passes the click on to the dialog's own OK handling, as the default
            // handlers do.
            e.Skip();
        }
        int oks = 0;
        void Release() { m_bindings.UnbindAll(); }
    } form;
    // The click is made by hand and sent straight to the button's handler, so no modal loop is
    // needed. It carries both the id and the button as its source, like a real click.
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(form.m_sdbSizerOK);
    form.m_sdbSizerOK->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(1, form.oks);
    form.Release();
    // The same event goes to the same button again. The count staying at 1 shows that releasing
    // cut the connection, since nothing else has changed.
    form.m_sdbSizerOK->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(1, form.oks);
}

TEST(DialogFormsTest, NoteEditorHasNoCloseBoxAndLimitsItsTexts) {
    NoteEditDlg dlg(nullptr);
    EXPECT_EQ("Note Editor", dlg.GetTitle());
    EXPECT_EQ(wxSize(600, 400), dlg.GetSize());
    EXPECT_FALSE(dlg.HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(dlg.HasFlag(wxSYSTEM_MENU));
    EXPECT_TRUE(dlg.HasFlag(wxRESIZE_BORDER));
    dlg.m_textTitle->SetFocus();
    // The characters are written one by one, so the limit has to hold during input: the first 255
    // stay and the other 45 are dropped.
    for (int i = 0; i < 300; ++i) dlg.m_textTitle->WriteText("t");
    EXPECT_EQ(255u, dlg.m_textTitle->GetValue().length());
    dlg.m_textBody->SetValue(wxString('b', 5000));
    // Without this the check would see all 5000 characters, because the body is cut to 4096 in an
    // event that is still waiting.
    wxTheApp->ProcessPendingEvents();  // the cut comes after the toolkit's insert
    EXPECT_EQ(4096u, dlg.m_textBody->GetValue().length());
    // Text pasted into the middle loses its own end, never the text after it.
    wxString lines = "0123456789";
    // Ten digits and 2040 pairs of two characters make 4090, and TAIL brings it to 4094. That
    // leaves room for exactly two more characters.
    for (int i = 0; i < 2040; ++i) lines += "x\n";
    dlg.m_textBody->SetValue(lines + "TAIL");  // 4094 characters
    dlg.m_textBody->SetInsertionPoint(10);
    // Ten characters go in after the digits, making 4104, which is 8 too many. The cut must take C
    // to J from the inserted text, so AB remains and the old text behind it is whole.
    dlg.m_textBody->WriteText("ABCDEFGHIJ");
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(4096u, dlg.m_textBody->GetValue().length());
    EXPECT_TRUE(dlg.m_textBody->GetValue().EndsWith("x\nTAIL"));
    // Positions 8 and 9 are the last digits, followed by the surviving AB and the first line of
    // the old text.
    EXPECT_EQ(dlg.m_textBody->GetValue().Mid(8, 6), "89ABx\n");

    // The body takes the height a taller dialog gains; the title keeps its own.
    const int titleHeight = dlg.m_textTitle->GetSize().y;
    const int bodyHeight = dlg.m_textBody->GetSize().y;
    // The dialog grows from 400 to 600. Asking for 150 of those 200 pixels leaves some slack for
    // the layout.
    dlg.SetSize(600, 600);
    dlg.Layout();
    EXPECT_EQ(titleHeight, dlg.m_textTitle->GetSize().y);
    EXPECT_GE(dlg.m_textBody->GetSize().y, bodyHeight + 150);
}

TEST(DialogFormsTest, FormsAloneStartAsTheirTablesSay) {
    // The two restore dialogs start with opposite values for Don't Copy and Remove, so the
    // defaults of one must not be carried over to the other.
    DialogRestoreOption one(nullptr);
    EXPECT_EQ("Restore Options", one.GetTitle());
    EXPECT_TRUE(one.m_checkReboot->GetValue());
    EXPECT_FALSE(one.m_checkDontCopy->GetValue());
    EXPECT_TRUE(one.m_checkRemove->GetValue());
    EXPECT_TRUE(one.m_checkCameraRoll->GetValue());
    EXPECT_TRUE(one.m_textPassword->HasFlag(wxTE_PASSWORD));

    DialogRestoreOption2 two(nullptr);
    EXPECT_TRUE(two.m_checkReboot->GetValue());
    EXPECT_TRUE(two.m_checkDontCopy->GetValue());
    EXPECT_FALSE(two.m_checkRemove->GetValue());
    EXPECT_EQ(0, two.m_radioRestoreType->GetSelection());
    EXPECT_EQ("Please select contents that you want to restore:", two.m_radioRestoreType->GetLabel());
    EXPECT_TRUE(two.m_contentTree->HasFlag(wxTR_HIDE_ROOT));
    // Extra height goes to the content tree only.
    const int rebootHeight = two.m_checkReboot->GetSize().y;
    const int treeHeight = two.m_contentTree->GetSize().y;
    // The tree has to gain at least 150 pixels while a checkbox above it keeps its height, which
    // shows that only the tree stretches.
    two.SetSize(600, 769);
    two.Layout();
    EXPECT_EQ(rebootHeight, two.m_checkReboot->GetSize().y);
    EXPECT_GE(two.m_contentTree->GetSize().y, treeHeight + 150);

    DialogViewOption view(nullptr);
    EXPECT_TRUE(view.m_checkToolbar->GetValue());
    EXPECT_TRUE(view.m_checkBookmarks->GetValue());
    EXPECT_TRUE(view.m_checkStatusbar->GetValue());
    // Selections count from zero, so this is the third choice.
    EXPECT_EQ(2, view.m_radioBrowser->GetSelection());
    EXPECT_EQ(0, view.m_radioEngine->GetSelection());
    EXPECT_EQ("", view.m_dirTemp->GetPath());
    // The checkbox is a child of the static box itself, so its parent can be cast to one.
    // GetLabelText removes mnemonic markers and gives the text as the user sees it.
    EXPECT_EQ("Toolbar & Statusbar", static_cast<wxStaticBox*>(view.m_checkToolbar->GetParent())->GetLabelText());

    DialogBackupOption backup(nullptr);
    EXPECT_EQ(0, backup.m_radioWhere->GetSelection());
    // The folder picker stays hidden while the first place is selected.
    EXPECT_FALSE(backup.m_dirPicker->IsShown());

    DialogBoolean boolean(nullptr);
    EXPECT_EQ("", boolean.GetTitle());
    EXPECT_FALSE(boolean.m_checkValue->GetValue());
    DialogDate date(nullptr);
    EXPECT_EQ("datectrl", date.m_datePicker->GetName());
    EXPECT_EQ("timectrl", date.m_timePicker->GetName());
    DialogHtmlMessage html(nullptr);
    EXPECT_EQ("htmlWindow", html.m_htmlWindow->GetName());
    MsgEditDlg message(nullptr);
    EXPECT_EQ("Message Viewer", message.GetTitle());
    EXPECT_EQ(wxSize(600, 545), message.GetSize());
}

TEST(DialogFormsTest, DefaultHandlersLeaveOkAndCancelToTheToolkit) {
    DialogBoolean boolean(nullptr);
    // The result is wxID_OK only if the form's default handler skips the click. A handler that
    // kept it would leave the dialog open and RunModal would return something else.
    EXPECT_EQ(wxID_OK, RunModal(boolean, [&] { Click(boolean.m_sdbSizerOK); }));
    DialogDate date(nullptr);
    EXPECT_EQ(wxID_CANCEL, RunModal(date, [&] { Click(date.m_sdbSizerCancel); }));
    DialogBackupOption backup(nullptr);
    EXPECT_EQ(wxID_CANCEL, RunModal(backup, [&] { Click(backup.m_sdbSizerCancel); }));
    DialogViewOption view(nullptr);
    EXPECT_EQ(wxID_OK, RunModal(view, [&] { Click(view.m_sdbSizerOK); }));
    NoteEditDlg note(nullptr);
    EXPECT_EQ(wxID_CANCEL, RunModal(note, [&] { Click(note.m_sdbSizerCancel); }));
}

}  // namespace

// The clean and message-import dialogs: with the form's handlers only, OK and Cancel end the
// dialog and Help leaves it open.
namespace {

template <typename Form>
struct Buttons : Form {
    // Fixing the parent to null lets several dialogs be declared in one line without arguments.
    Buttons() : Form(nullptr) {}
    wxButton* ok() { return this->m_sdbSizerOK; }
    wxButton* cancel() { return this->m_sdbSizerCancel; }
    wxButton* help() { return this->m_sdbSizerHelp; }
};

template <typename Form>
void ExpectButtonsEndAsTheToolkitDoes() {
    // Each click gets a fresh dialog, so an earlier result cannot leak into the next check.
    Buttons<Form> ok, cancel, help;
    EXPECT_EQ(wxID_OK, RunModal(ok, [&] { Click(ok.ok()); }));
    EXPECT_EQ(wxID_CANCEL, RunModal(cancel, [&] { Click(cancel.cancel()); }));
    EXPECT_EQ(-1, RunModal(help, [&] { Click(help.help()); }));  // still open: the script's end
}

}  // namespace

TEST(DialogFormsTest, CleanAndImportDialogsEndOnOkAndCancelAndStayOpenOnHelp) {
    {
        // The checks sit in a shared template and report the same lines for both forms, so the
        // trace tells which one failed. The braces end it before the next form.
        SCOPED_TRACE("DialogClean");
        ExpectButtonsEndAsTheToolkitDoes<DialogClean>();
    }
    {
        SCOPED_TRACE("DialogSMS");
        ExpectButtonsEndAsTheToolkitDoes<DialogSMS>();
    }
}
