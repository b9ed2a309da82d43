#pragma once
// The producers of a copy to the device: a thread that reads the next chunk of the source (a
// local file, or a file of another device) while the caller writes the previous one. Four
// semaphores of the caller (initial count 0, maximum 1) hand the one buffer back and forth:
// "empty" lets the producer fill it, "full" says it holds a chunk (or the end), "stop" asks the
// producer to end, "done" is the producer's last act. The producer writes m_buffer and m_count
// only between taking empty and posting full; the caller reads them only between taking full and
// posting empty.

#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CiFuse;

class CProducerThread : public wxThread {
public:
    CProducerThread(wxSemaphore* empty, wxSemaphore* full, wxSemaphore* done, wxSemaphore* stop);
    ~CProducerThread() override;

    // The source is open and the buffer allocated.
    virtual bool IsReady() const = 0;
    // Why the source could not be opened: a positive errno, or a negative AFC status.
    int OpenError() const { return m_openError; }

    // Producers alive now (each is joined and deleted by the copy that started it).
    static int LiveCount() { return s_live.load(); }

    wxSemaphore* m_semEmpty;
    wxSemaphore* m_semFull;
    wxSemaphore* m_semDone;
    wxSemaphore* m_semStop;
    std::unique_ptr<char[]> m_buffer;
    // Bytes in the buffer; 0 at the end of the source; negative after a failed read (the
    // negated AFC status or errno).
    int32_t m_count = 0;

protected:
    ExitCode Entry() override;
    // Reads the next chunk into m_buffer: its byte count, 0 at the end, negative on failure.
    virtual int32_t ReadChunk() = 0;
    // Lets go of the source; the body does it before it posts done, because the caller may free
    // the source's layer as soon as it has taken done.
    virtual void CloseSource() = 0;

    int m_openError = 0;

private:
    static std::atomic<int> s_live;
};

// A local file, opened for binary reading by its UTF-8 name.
class CFileProducerThread : public CProducerThread {
public:
    CFileProducerThread(const std::string& sourcePath, uint64_t sizeMB, wxSemaphore* empty, wxSemaphore* full,
                        wxSemaphore* done, wxSemaphore* stop);
    ~CFileProducerThread() override;
    bool IsReady() const override { return m_file && m_buffer; }

    FILE* m_file = nullptr;
    uint64_t m_bufferSize = 0;

protected:
    int32_t ReadChunk() override;
    void CloseSource() override;
};

// A file of another device (or of the same one), read through that device's layer.
class CFuseProducerThread : public CProducerThread {
public:
    CFuseProducerThread(CiFuse* source, const std::string& sourcePath, uint64_t sizeMB, wxSemaphore* empty,
                        wxSemaphore* full, wxSemaphore* done, wxSemaphore* stop);
    ~CFuseProducerThread() override;
    bool IsReady() const override { return m_handle != 0 && m_buffer; }

    uint64_t m_handle = 0;
    CiFuse* m_source = nullptr;  // not owned
    uint64_t m_bufferSize = 0;
    uint64_t m_offset = 0;
    uint64_t m_size = 0;  // what the device gave as the file's size: nothing past it is read

protected:
    int32_t ReadChunk() override;
    void CloseSource() override;
};
