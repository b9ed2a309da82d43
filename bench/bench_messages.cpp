// The messages view on a generated iOS 12 sms.db of 100,000 messages in 2,000 conversations, one of
// them 10,000 messages long: listing every conversation (one statement for the whole list, names
// from a 1,000-card address book) and rendering the long one as the view shows it, beside reading
// its rows alone.
// Needs a display for the list box step: xvfb-run -a build-bench/bench_messages
#include "backup/DeviceDatabase.h"
#include "bench/BenchApp.h"
#include "platform/AppServices.h"
#include "tests/support/AddressBookFixture.h"
#include "tests/support/SmsDbFixture.h"
#include "views/ContactNames.h"
#include "views/ConversationList.h"
#include "views/MessageRendering.h"
#include "backup/SmsDbFunctions.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/htmllbox.h>

#include <cstdio>
#include <string>

namespace {

// Conversation 0 takes the first 10,000 messages and the other 90,000 are dealt round the
// remaining 1,999, 45 or 46 to each. Generated() takes a remainder by kConversations - 1, so there
// must be at least two conversations.
constexpr int kConversations = 2000;
constexpr int kMessages = 100000;
constexpr int kLongConversation = 10000;
constexpr int kVersion = 12;

struct Files {
    std::string sms, addressBook;
    int32_t longChat = 0;
};

// The padding gives each number below 100,000 the same length: 7 becomes +447700900007.
// Generated() cuts off the first eight characters to build the address book's form, so a change of
// prefix has to be carried into that substr.
std::string Number(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "+4477009%05d", i);
    return text;
}

// Written once into the run's temporary folder.
const Files& Generated() {
    // The lambda runs on the first call only. It reads the app's temporary folder, so that call
    // has to come from a running benchmark and not from static initialisation.
    static Files files = [] {
        Files f;
        testing_support::SmsDbBuilder sms(kVersion);
        // One transaction round all the inserts spares SQLite a commit for each row.
        sms.Db().Exec("BEGIN");
        std::vector<int64_t> chats, handles;
        for (int c = 0; c < kConversations; ++c) {
            const int64_t handle = sms.AddHandle(Number(c), c % 3 ? "SMS" : "iMessage");
            handles.push_back(handle);
            // Every twentieth conversation but the first is a group: number 20 joins handle 20
            // with handle 19. Leaving out 0 keeps c - 1 inside handles and makes the long
            // conversation a one-to-one chat.
            const bool group = c % 20 == 0 && c > 0;
            chats.push_back(group ? sms.AddChat(43, "chat" + std::to_string(100000 + c), "iMessage",
                                                {handle, handles[size_t(c - 1)]})
                                  : sms.AddChat(45, Number(c), c % 3 ? "SMS" : "iMessage", {handle}));
        }
        f.longChat = int32_t(chats[0]);
        const int64_t start = 1500000000;
        for (int m = 0; m < kMessages; ++m) {
            // Past the long conversation the messages go round the others: message 10,000 lands in
            // 1 + 10000 % 1999 = 6. Dates rise with m, so the long conversation holds the oldest
            // messages.
            const int c = m < kLongConversation ? 0 : 1 + (m % (kConversations - 1));
            const bool mine = m % 2 == 0;
            // Even-numbered messages are the owner's. They carry handle 0 in the groups and in the
            // long conversation, and the other party's handle elsewhere. The text has <, > and &
            // in it so that rendering to HTML meets characters that need escaping.
            testing_support::SmsDbBuilder::Message message(
                chats[size_t(c)], mine && c % 20 == 0 ? 0 : handles[size_t(c)],
                "Message " + std::to_string(m) + " about <dinner> & the plans for the weekend, with some words",
                sms.StoredDate(start + m * 37), mine);
            message.dateRead = sms.StoredDate(start + m * 37 + 60);
            sms.AddMessage(message);
        }
        sms.Db().Exec("COMMIT");
        testing_support::AddressBookBuilder book;
        book.Db().Exec("BEGIN");
        // Person p gets the number of handle 2p, in national form: p = 7 gives 07700 900014 for
        // +447700900014. The 1,000 cards thus cover every other handle, and the rest have no name
        // to find.
        for (int p = 0; p < 1000; ++p)
            book.Add(testing_support::PersonWithPhone("First" + std::to_string(p), "Last", "07700 9" + Number(p * 2).substr(8)));
        book.Db().Exec("COMMIT");
        const std::string folder = wxGetApp().m_tempFolder.utf8_string();
        f.sms = folder + "/bench-sms.db";
        f.addressBook = folder + "/bench-AddressBook.sqlitedb";
        sms.Db().WriteTo(f.sms);
        book.Db().WriteTo(f.addressBook);
        return f;
    }();
    return files;
}

// The generated sms.db, opened as the view opens it.
struct OpenSms {
    OpenSms() {
        OpenDeviceDatabase(db, wxString::FromUTF8(Generated().sms.c_str()));
        RegisterSmsDbFunctions(db, kVersion, nullptr, read, del);
    }
    // Members are destroyed in reverse order, so db closes before the two function objects
    // registered on it go away. Keep db last.
    SMSDbReadFunction read;
    DbDelAttachmentFunction del;
    wxSQLite3Database db;
};

// Each iteration loads the address book and opens sms.db afresh, so both are part of the time.
// Only the generation is kept out, by the call before the loop.
void BM_ListConversations(benchmark::State& state) {
    const Files& files = Generated();
    DbFormatNumFunction formatNum;
    size_t listed = 0;
    for (auto _ : state) {
        ContactNames names;
        wxSQLite3Database book;
        OpenDeviceDatabase(book, wxString::FromUTF8(files.addressBook.c_str()), WXSQLITE_OPEN_READONLY);
        names.Load(book, formatNum);
        OpenSms sms;
        listed = ListConversations(ReadConversations(sms.db, kVersion, ""), kVersion, &names, "").size();
    }
    state.counters["conversations"] = double(listed);
}

// Message numbers stop at 99999, so the text sought stands in a single message, in conversation 1
// + 99999 % 1999 = 50. No address book is passed, so no names are looked up.
void BM_SearchConversations(benchmark::State& state) {
    size_t listed = 0;
    for (auto _ : state) {
        OpenSms sms;
        listed = ListConversations(ReadConversations(sms.db, kVersion, "Message 99999"), kVersion, nullptr,
                                   "Message 99999").size();
    }
    state.counters["conversations"] = double(listed);
}

// The floor of the render: the same conversation's rows read, as the render reads them.
void BM_ReadLongConversation(benchmark::State& state) {
    Generated();  // made before the clock starts
    size_t read = 0;
    for (auto _ : state) {
        OpenSms sms;
        const ConversationRef conversation{Generated().longChat, false, false};
        read = ReadMessages(sms.db, kVersion, conversation, "", false).size();
    }
    // This counter and the render's come from the same ReadMessages call; the two times can be
    // compared only while they agree.
    state.counters["messages"] = double(read);
}

// The renderer and the attachment copies are made anew in each iteration, so nothing they gather
// carries over to the next. The time above BM_ReadLongConversation is the cost of building the
// fragments.
void BM_RenderLongConversation(benchmark::State& state) {
    size_t rendered = 0;
    for (auto _ : state) {
        OpenSms sms;
        AttachmentCopies copies;
        const ConversationRef conversation{Generated().longChat, false, false};
        ConversationRenderer renderer(sms.db, nullptr, kVersion, conversation, copies);
        wxArrayString fragments;
        for (const MessageRow& row : ReadMessages(sms.db, kVersion, conversation, "", false))
            fragments.Add(renderer.Fragment(row));
        rendered = fragments.size();
    }
    state.counters["messages"] = double(rendered);
}

// The same fragments handed to the message list, as the view's timer does.
void BM_ShowLongConversation(benchmark::State& state) {
    OpenSms sms;
    AttachmentCopies copies;
    const ConversationRef conversation{Generated().longChat, false, false};
    ConversationRenderer renderer(sms.db, nullptr, kVersion, conversation, copies);
    wxArrayString fragments;
    for (const MessageRow& row : ReadMessages(sms.db, kVersion, conversation, "", false))
        fragments.Add(renderer.Fragment(row));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
    auto* list = new wxSimpleHtmlListBox(frame, wxID_ANY);
    frame->Show();
    // The fragments are ready before the clock starts, so only the list box is timed. Update()
    // repaints at once; without it the painting would wait for an event loop and go unmeasured.
    for (auto _ : state) {
        list->Clear();
        list->Append(fragments);
        list->Update();
    }
    // Destroy() is how wxWidgets disposes of a top-level window; the list goes with it as its
    // child.
    frame->Destroy();
}

BENCHMARK(BM_ListConversations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchConversations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongConversation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLongConversation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLongConversation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarksInApp<wxApp>(argc, argv); }
