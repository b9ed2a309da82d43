// The file copies of the AFC layer: to the device through a producer thread and two buffers,
// from the device on the calling thread. Neither ever leaves its target half-written: a copy
// goes to a temporary name beside the target and is renamed over it only when it is whole.
#include "device/CopyThreads.h"

#include "device/AfcReplies.h"
#include "device/CiFuse.h"
#include "device/DeviceErrors.h"

#include "platform/AtomicFile.h"
#include "platform/UserInterface.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>

namespace {

constexpr int kProducerWaitMs = 50;

// errno, or EIO when a failing call left none.
int LastErrno() { return errno ? errno : EIO; }

uint32_t TemporaryTag() {
    static std::random_device source;
    return uint32_t(source());
}

// Closes an open device file when it goes.
struct DeviceFile {
    afc_client_t client = nullptr;
    uint64_t handle = 0;
    ~DeviceFile() { Close(); }
    afc_error_t Close() {
        const afc_error_t code = handle ? afc_file_close(client, handle) : AFC_E_SUCCESS;
        handle = 0;
        return code;
    }
};

// Opens path on client in mode and seeks to its start: the status of the first failure.
afc_error_t OpenDeviceFile(afc_client_t client, const std::string& path, afc_file_mode_t mode, DeviceFile& file) {
    file.client = client;
    afc_error_t code = afc_file_open(client, path.c_str(), mode, &file.handle);
    if (code == AFC_E_SUCCESS && file.handle == 0) code = AFC_E_UNKNOWN_ERROR;
    if (code != AFC_E_SUCCESS) {
        file.handle = 0;
        return code;
    }
    code = afc_file_seek(client, file.handle, 0, SEEK_SET);
    if (code != AFC_E_SUCCESS) file.Close();
    return code;
}

}  // namespace

std::atomic<int> CProducerThread::s_live{0};

CProducerThread::CProducerThread(wxSemaphore* empty, wxSemaphore* full, wxSemaphore* done, wxSemaphore* stop)
    : wxThread(wxTHREAD_JOINABLE), m_semEmpty(empty), m_semFull(full), m_semDone(done), m_semStop(stop) {
    ++s_live;
}

CProducerThread::~CProducerThread() { --s_live; }

wxThread::ExitCode CProducerThread::Entry() {
    m_count = 1;  // nothing read yet
    while (m_semStop->TryWait() == wxSEMA_BUSY) {
        // A bounded wait, so that a stop is noticed within 50 ms.
        if (m_semEmpty->WaitTimeout(kProducerWaitMs) != wxSEMA_NO_ERROR) continue;
        if (m_count < 1) break;  // the previous chunk was the last
        m_count = ReadChunk();
        m_semFull->Post();
    }
    CloseSource();
    m_semDone->Post();  // the last use of anything of the caller's
    return nullptr;
}

// ---- a local source ----

CFileProducerThread::CFileProducerThread(const std::string& sourcePath, uint64_t sizeMB, wxSemaphore* empty,
                                         wxSemaphore* full, wxSemaphore* done, wxSemaphore* stop)
    : CProducerThread(empty, full, done, stop), m_bufferSize(FileProducerBufferSize(sizeMB)) {
    errno = 0;
    m_file = std::fopen(sourcePath.c_str(), "rb");
    if (!m_file) {
        m_openError = LastErrno();
        return;
    }
    m_buffer.reset(new (std::nothrow) char[m_bufferSize]);
    if (!m_buffer) m_openError = ENOMEM;
}

CFileProducerThread::~CFileProducerThread() { CloseSource(); }

int32_t CFileProducerThread::ReadChunk() {
    errno = 0;
    const size_t n = std::fread(m_buffer.get(), 1, m_bufferSize, m_file);
    // A read error is a failure, not the end of the file: the copy must not pass for whole.
    if (n < m_bufferSize && std::ferror(m_file)) return -LastErrno();
    return int32_t(n);
}

void CFileProducerThread::CloseSource() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

// ---- a device source ----

CFuseProducerThread::CFuseProducerThread(CiFuse* source, const std::string& sourcePath, uint64_t sizeMB,
                                         wxSemaphore* empty, wxSemaphore* full, wxSemaphore* done, wxSemaphore* stop)
    : CProducerThread(empty, full, done, stop), m_source(source), m_bufferSize(FuseProducerBufferSize(sizeMB)) {
    if (!source || !source->m_afc) {
        m_openError = -AFC_E_SERVICE_NOT_CONNECTED;
        return;
    }
    // Read no further than the size the device gives: a device that keeps sending is not believed.
    struct stat status;
    if (const int stated = source->GetAttr(sourcePath, &status)) {
        m_openError = stated;
        return;
    }
    m_size = uint64_t(status.st_size);
    const afc_error_t code = afc_file_open(source->m_afc, sourcePath.c_str(), AFC_FOPEN_RDONLY, &m_handle);
    if (code != AFC_E_SUCCESS || m_handle == 0) {
        m_handle = 0;
        m_openError = code != AFC_E_SUCCESS ? -int(code) : -AFC_E_UNKNOWN_ERROR;
        return;
    }
    m_buffer.reset(new (std::nothrow) char[m_bufferSize]);
    if (!m_buffer) m_openError = ENOMEM;
}

CFuseProducerThread::~CFuseProducerThread() { CloseSource(); }

int32_t CFuseProducerThread::ReadChunk() {
    if (m_offset >= m_size) return 0;
    afc_error_t code = afc_file_seek(m_source->m_afc, m_handle, int64_t(m_offset), SEEK_SET);
    if (code != AFC_E_SUCCESS) return -int32_t(code);
    const uint32_t want = uint32_t(std::min<uint64_t>(m_bufferSize, m_size - m_offset));
    uint32_t read = 0;
    code = afc_file_read(m_source->m_afc, m_handle, m_buffer.get(), want, &read);
    if (code != AFC_E_SUCCESS) return -int32_t(code);
    // A device that claims more than was asked for is not believed.
    if (read > want) return -int32_t(AFC_E_TOO_MUCH_DATA);
    m_offset += read;
    return int32_t(read);
}

void CFuseProducerThread::CloseSource() {
    if (m_handle && m_source && m_source->m_afc) afc_file_close(m_source->m_afc, m_handle);
    m_handle = 0;
}

// ---- the copies ----

int CiFuse::ShowProgress(ui::ProgressReporter* progress, uint64_t done, uint64_t total, const wxString& prefix,
                         time_t start) {
    if (!progress || total == 0) return 0;
    const time_t elapsed = std::time(nullptr) - start;
    const uint64_t speed = elapsed >= 1 ? done / uint64_t(elapsed) : 0;
    return progress->Update(CopyProgressPercent(done, total), CopyProgressText(prefix, done, total, speed)) ? 0 : 1;
}

int CiFuse::CopyFileToDevice(CiFuse* source, const std::string& target, const std::string& sourcePath,
                             uint64_t sizeMB, uint64_t total, ui::ProgressReporter* progress, uint64_t* done,
                             const wxString& prefix, time_t start) {
    m_copyFailedLocally = false;
    if (!m_afc) return -AFC_E_SERVICE_NOT_CONNECTED;
    const auto local = [this](int code) {
        m_copyFailedLocally = true;
        return code;
    };
    if (!m_buffer) return local(-ENOMEM);

    wxSemaphore empty(0, 1), full(0, 1), finished(0, 1), stop(0, 1);
    // The source is opened first: one that can't be read never touches the device.
    std::unique_ptr<CProducerThread> producer;
    if (source)
        producer.reset(new CFuseProducerThread(source, sourcePath, sizeMB, &empty, &full, &finished, &stop));
    else
        producer.reset(new CFileProducerThread(sourcePath, sizeMB, &empty, &full, &finished, &stop));
    if (!producer->IsReady()) {
        const int error = producer->OpenError();
        const int code = error < 0 ? error : -(error ? error : EIO);
        // Another device's file fails with its device's code, a local file with the computer's.
        return source ? code : local(code);
    }

    const std::string temporary = DeviceTemporaryName(target, TemporaryTag());
    DeviceFile file;
    const afc_error_t opened = OpenDeviceFile(m_afc, temporary, AFC_FOPEN_WRONLY, file);
    auto dropTemporary = [&] {
        file.Close();
        afc_remove_path(m_afc, temporary.c_str());
    };
    if (opened != AFC_E_SUCCESS) {
        dropTemporary();  // a failed seek leaves it behind
        return -int(opened);
    }
    if (producer->Create() != wxTHREAD_NO_ERROR || producer->Run() != wxTHREAD_NO_ERROR) {
        dropTemporary();
        return local(-EAGAIN);
    }
    // Only its buffer and count are read from here on, and only between full and empty; it is
    // joined before this returns, so nothing of it outlives the copy (or the window).
    CProducerThread* running = producer.get();

    empty.Post();
    uint64_t count = done ? *done : 0;
    if (start == 0) start = std::time(nullptr);
    // Ends the producer: once it has posted done it touches nothing of ours; then it is joined.
    auto endProducer = [&](bool stopIt) {
        (stopIt ? stop : empty).Post();
        finished.Wait();
        running->Wait();
    };
    while (true) {
        full.Wait();
        const int32_t n = running->m_count;
        if (n == 0) {
            endProducer(false);
            const afc_error_t closed = file.Close();
            int result = closed == AFC_E_SUCCESS ? Rename(temporary, target) : -int(closed);
            if (result == -AFC_E_OBJECT_EXISTS) {
                // A device that won't rename over a file: the old file goes only now that the new
                // one is whole, and only when it is a file.
                struct stat st;
                if (GetAttr(target, &st) == 0 && (st.st_mode & 0xF000) != 0x4000 && RemovePath(target) == 0)
                    result = Rename(temporary, target);
            }
            if (result != 0) {
                dropTemporary();
                return result;
            }
            if (done) *done = count;
            return 0;
        }
        if (n < 0) {
            endProducer(false);
            dropTemporary();
            return source ? n : local(n);
        }
        std::memcpy(m_buffer.get(), running->m_buffer.get(), size_t(n));
        empty.Post();  // the producer reads the next chunk while this one is written
        uint32_t written = 0;
        afc_error_t code = afc_file_write(m_afc, file.handle, m_buffer.get(), uint32_t(n), &written);
        // The library reports a connection that broke during the write as a short write.
        if (code == AFC_E_SUCCESS && written != uint32_t(n)) code = AFC_E_WRITE_ERROR;
        if (code != AFC_E_SUCCESS) {
            endProducer(true);
            dropTemporary();
            return -int(code);
        }
        count += written;
        if (ShowProgress(progress, count, total, prefix, start)) {
            endProducer(true);
            dropTemporary();
            return 1;
        }
    }
}

int CiFuse::CopyFileFromDevice(const std::string& target, const std::string& source, uint64_t total,
                               ui::ProgressReporter* progress, uint64_t* done, const wxString& prefix, time_t start) {
    m_copyFailedLocally = false;
    if (!m_afc) return -AFC_E_SERVICE_NOT_CONNECTED;
    const auto local = [this](int code) {
        m_copyFailedLocally = true;
        return code;
    };
    if (!m_buffer) return local(-ENOMEM);
    // The device file is opened first: when it can't be read the user's local file stays. It is
    // read no further than the size the device gives: a device that keeps sending is not believed.
    struct stat status;
    if (const int stated = GetAttr(source, &status)) return stated;
    const uint64_t size = uint64_t(status.st_size);
    DeviceFile file;
    const afc_error_t opened = OpenDeviceFile(m_afc, source, AFC_FOPEN_RDONLY, file);
    if (opened != AFC_E_SUCCESS) return -int(opened);

    // Written beside the target and renamed over it: the user's file stays whole until the copy is.
    platform::AtomicFile output;
    errno = 0;
    if (!output.Open(wxString::FromUTF8(target.c_str()))) return local(-LastErrno());
    uint64_t count = done ? *done : 0;
    if (start == 0) start = std::time(nullptr);
    for (uint64_t copied = 0; copied < size;) {
        const uint32_t want = uint32_t(std::min<uint64_t>(FuseTransferBufferSize, size - copied));
        uint32_t read = 0;
        const afc_error_t code = afc_file_read(m_afc, file.handle, m_buffer.get(), want, &read);
        if (code != AFC_E_SUCCESS) return -int(code);
        if (read > want) return -AFC_E_TOO_MUCH_DATA;
        if (read == 0) break;
        errno = 0;
        if (!output.Write(m_buffer.get(), read)) return local(-LastErrno());
        copied += read;
        count += read;
        if (ShowProgress(progress, count, total, prefix, start)) return 1;
    }
    errno = 0;
    if (!output.Commit()) return local(-LastErrno());
    if (done) *done = count;
    return 0;
}

wxString CiFuse::CopyFailureText(int code) const {
    if (code >= 0) return wxString();
    return m_copyFailedLocally ? wxString(std::strerror(-code)) : AfcErrorMessage(-code);
}
