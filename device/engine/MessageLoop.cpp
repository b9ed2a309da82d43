/*
 * Runs the conversation with the device: messages are received one at a time, each handed to the
 * handler for its name, until a verdict, a disconnect, a stop, a lost link or a long silence ends
 * the run. The outcome is gathered in the EngineRun (result, operationOk, folderChanged), while
 * the error text, the progress and the stop request are engine-wide state shared with the
 * handlers. The loop owns each received message and frees it after its handler returns, so nodes
 * taken from it are only borrowed.
 */
#include "device/engine/MessageLoop.h"

#include "backup/TextHelpers.h"
#include "device/engine/DeviceReplies.h"
#include "device/engine/DeviceLink.h"
#include "device/engine/EngineRun.h"
#include "device/engine/EngineState.h"
#include "device/engine/FileTransfer.h"
#include "device/engine/JobProgress.h"
#include "device/engine/LocalFiles.h"

#include <wx/intl.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

const char kRestoreErrorPage[] = "https://www.ostrelsoft.com/tolvane/restore-error.html";
const char kSupportAddress[] = "support@ostrelsoft.com";

const char kConnectionLost[] = "ERROR: The connection to the device was lost.\n";

// Appended only to the verdict text of runs that are neither a restore nor an encryption change.
const char kConnectionHints[] =
    "If you have enabled a passcode lock on your device please unlock with the passcode.\n"
    "If your device invokes a prompt to trust the computer please tap 'Trust'.\n";

// Whether the engine's text tells that this computer's disk is full: the engine's own failure,
// not a text the device sent.
bool DiskFullHere(const std::string& text) {
    // The needle comes from strerror, so it matches only text built from the C library's own
    // wording in the current locale.
    return text.find(std::strerror(ENOSPC)) != std::string::npos &&
           text.find("Received an error message from device") == std::string::npos;
}

// The device's verdict: the run's result, the operation-ok flag and the error text.
void HandleProcessMessage(EngineRun& run, plist_t message) {
    // Saved first because every EngineSetError below replaces the text, and the full-disk check
    // needs what stood there before the verdict.
    const std::string textBefore = EngineErrorString();
    // The dictionary belongs to the message and must not be freed here.
    plist_t dict = plist_array_get_size(message) > 1 ? plist_array_get_item(message, 1) : nullptr;
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) {
        EngineSetError("Unknown message received!\n");
        dict = nullptr;
    }
    plist_t codeNode = dict ? plist_dict_get_item(dict, "ErrorCode") : nullptr;
    // Stays -1 when the message has no unsigned ErrorCode. The run then counts as failed,
    // run.result keeps its earlier value, and the text below shows -1.
    int code = -1;
    if (codeNode && plist_get_node_type(codeNode) == PLIST_UINT) {
        uint64_t value = 0;
        plist_get_uint_val(codeNode, &value);
        // Only the low 32 bits count, read as signed: 4294967295 becomes -1, which gives
        // run.result 1, while 105 gives -105.
        code = int(int32_t(uint32_t(value)));
        run.operationOk = code == 0;
        run.result = code == 0 ? 0 : -code;
        if (code != 0) EngineSetError("Unknown error occurred, error code [%d]", code);
    } else {
        run.operationOk = false;
    }
    plist_t descriptionNode = dict ? plist_dict_get_item(dict, "ErrorDescription") : nullptr;
    const bool described = descriptionNode && plist_get_node_type(descriptionNode) == PLIST_STRING;
    const std::string description = described ? PlistStringValue(descriptionNode) : std::string();
    // Success leaves any earlier error text as it was.
    if (code == 0) return;
    // The device fails the run over what it was told; the computer's full disk is the cause.
    if (DiskFullHere(textBefore)) {
        // Only the text is put back; run.result and operationOk still hold the device's verdict.
        EngineSetErrorText(textBefore);
        return;
    }

    if (run.mode == EngineModeRestore) {
        // The description is escaped because it goes into an HTML page. The string is kept in a
        // local so that its c_str() stays valid during the call below.
        const std::string shown = described ? std::string(EscapeHtml(wxString::FromUTF8(description)).utf8_str())
                                            : std::string(wxGetTranslation("Unknown Error.").utf8_str());
        // Changes only the number shown to the user: for code 105 the page says -36, while
        // run.result stays -105.
        const int shownCode = code == 105 ? -36 : code == 211 ? -37 : code;
        EngineSetError(
            "<html><body><br><br><strong>Error Occurred.<br> Error Code: %d<br>Error Message: %s<br><br><br>"
            "For more details, please follow this link: <a href='%s'>About Restore Error</a><br><br>"
            "If the error code not listed, please contact <a href='mailto:%s'>%s</a>",
            shownCode, shown.c_str(), kRestoreErrorPage, kSupportAddress, kSupportAddress);
    } else if (run.mode == EngineModeChangeEncryption) {
        // Shown in the user's words, the device's own ones on the detail line (DeviceErrors).
        EngineSetError("ERROR: The device refused the password change, error code %d: %s\n", code,
                       described ? description.c_str() : "");
    } else {
        const std::string shown =
            described ? description : std::string(wxGetTranslation("Unknown Error.").utf8_str());
        EngineSetError("Error Occurred.\n Error Code: %d\nError Message: %s\n\n\n%s", code, shown.c_str(),
                       kConnectionHints);
    }
}

// The file messages the encryption change answers with an error whatever they ask: it has no
// folder, and its decoy name would be taken relative to the current folder.
bool IsFileMessage(const std::string& name) {
    return name == "DLContentsOfDirectory" || name == "DLMessageCreateDirectory" || name == "DLMessageMoveFiles" ||
           name == "DLMessageMoveItems" || name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems" ||
           name == "DLMessageCopyItem";
}

}  // namespace

// Without a link this fails with -1 like a failed send, so the error text is set in both cases.
bool mb2_send_status(EngineRun& run, int code, const char* text, plist_t value) {
    const int rc = run.link ? run.link->SendStatusResponse(code, text, value) : -1;
    if (rc != 0) {
        EngineSetError("Could not send status response, error %d\n", rc);
        return false;
    }
    return true;
}

// Takes the overall progress the device attaches to some messages. Its place depends on the
// message: element 2 for uploads, element 3 for the others listed, so those need at least four
// elements. Other messages, and nodes that aren't a real number, leave EngineProgress alone.
void mb2_take_progress(plist_t message, const std::string& name) {
    uint32_t index;
    if (name == "DLMessageDownloadFiles" || name == "DLMessageMoveFiles" || name == "DLMessageMoveItems" ||
        name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems")
        index = 3;
    else if (name == "DLMessageUploadFiles")
        index = 2;
    else
        return;
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) <= index) return;
    plist_t node = plist_array_get_item(message, index);
    if (plist_get_node_type(node) != PLIST_REAL) return;
    double value = 0;
    plist_get_real_val(node, &value);
    // A zero or negative value doesn't wipe out the last progress known.
    if (value > 0) EngineProgress = value;
}

// Returns true only for the two messages that end the run, a disconnect and the verdict. A
// handler's failure isn't returned; the loop learns of it through flags in run. A name that
// matches nothing gets no answer and the loop goes on.
bool mb2_dispatch_message(EngineRun& run, plist_t message, const std::string& name) {
    mb2_take_progress(message, name);
    if (name == "DLMessageDisconnect") {
        run.operationOk = false;
        return true;
    }
    if (name == "DLMessageProcessMessage") {
        HandleProcessMessage(run, message);
        return true;
    }
    // Must come before folderChanged is set and before the handlers, so a refused request neither
    // marks the folder nor touches the disk.
    if (run.mode == EngineModeChangeEncryption && IsFileMessage(name)) {
        plist_t empty = plist_new_dict();
        mb2_send_status(run, mb2_device_error_code(EPERM), std::strerror(EPERM), empty);
        plist_free(empty);
        return false;
    }
    // Set before the handler runs, so a request that fails halfway still counts as a change.
    if (name == "DLMessageUploadFiles" || name == "DLMessageMoveFiles" || name == "DLMessageMoveItems" ||
        name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems" || name == "DLMessageCopyItem")
        run.folderChanged = true;
    if (name == "DLMessageDownloadFiles")
        mb2_send_requested_files(run, message);
    else if (name == "DLMessageUploadFiles")
        mb2_handle_receive_files(run, message);
    else if (name == "DLMessageGetFreeDiskSpace")
        mb2_handle_free_disk_space(run, message);
    else if (name == "DLMessagePurgeDiskSpace")
        mb2_handle_purge_disk_space(run, message);
    else if (name == "DLContentsOfDirectory")
        mb2_handle_list_directory(run, message);
    else if (name == "DLMessageCreateDirectory")
        mb2_handle_make_directory(run, message);
    else if (name == "DLMessageMoveFiles" || name == "DLMessageMoveItems")
        mb2_handle_move_items(run, message);
    else if (name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems")
        mb2_handle_remove_items(run, message);
    else if (name == "DLMessageCopyItem")
        mb2_handle_copy_item(run, message);
    return false;
}

int mb2_message_loop(EngineRun& run) {
    // The result when the loop ends without a verdict code, such as after a disconnect, a stop or
    // a lost link.
    run.result = -1;
    while (true) {
        plist_t message = nullptr;
        std::string name;
        // Taken before the receive, so the silent time covers both the wait inside ReceiveMessage
        // and the sleep after it.
        const auto started = std::chrono::steady_clock::now();
        const LinkResult got = run.link ? run.link->ReceiveMessage(message, name) : LinkResult::Broken;
        if (got == LinkResult::Broken) {
            // Nothing more can come: waiting out the empty receives would only hold the program.
            EngineSetError("%s", kConnectionLost);
            run.operationOk = false;
            break;
        }
        if (got != LinkResult::Ok) {
            if (EngineCancelCount > 0) break;  // stopped while the device was silent
            std::this_thread::sleep_for(run.timings.emptyWait);
            run.silentTime += std::chrono::steady_clock::now() - started;
            // The count is compared before it is raised: starting from 0 with a maximum of 3, the
            // fifth empty receive is the one that gives up. The time limit can end the wait
            // sooner.
            if (run.emptyReceives > run.timings.maxEmptyReceives || run.silentTime > run.timings.silenceLimit) {
                EngineSetError("Device is not ready.\n\n");
                // Makes the check at the bottom of the loop end the run, after the message has
                // been freed.
                EngineCancelCount = 1;
                run.result = -1000;
            }
            ++run.emptyReceives;
        } else {
            // Kept to tell, if the link breaks, whether the handler wrote an error text of its
            // own.
            const std::string textBefore = EngineErrorString();
            const bool ends = mb2_dispatch_message(run, message, name);
            // Checked before the flags below, so a verdict that has arrived keeps its result even
            // if one of them is set. The early exits here free the message themselves because they
            // skip the plist_free at the bottom.
            if (ends) {
                plist_free(message);
                break;
            }
            if (run.restoreStopped) {
                run.operationOk = false;
                plist_free(message);
                break;
            }
            if (run.linkBroken) {
                // The handler's own text says more, when it wrote one.
                if (EngineErrorString() == textBefore) EngineSetError("%s", kConnectionLost);
                run.operationOk = false;
                plist_free(message);
                break;
            }
            // Reported after each handled message once a progress is known, also when this message
            // carried none. The fraction is cut off: 41.9 is reported as 41.
            if (EngineProgress > 0) {
                if (run.status)
                    run.status(wxString(), int(EngineProgress));
                else
                    PostJobProgress(run.postEvents, wxString(), int(EngineProgress));
            }
        }
        if (message) plist_free(message);
        // Checked after the handler has returned, so a stop doesn't cut off the handling of a
        // message already received.
        if (EngineCancelCount > 0) break;
    }
    return run.result;
}
