/*
 * Runs blocking HTTP GETs through libcurl. Both Get methods pass a sink to Perform, one filling
 * memory and the other a stream, and Perform builds a fresh handle from the object's settings for
 * each call. During the transfer libcurl calls the two static callbacks, which reach the sink and
 * the progress function through a CallbackData on Perform's stack. A callback that refuses ends
 * the transfer, and Perform then returns false.
 */
#include "platform/CurlKit.h"

#include <wx/stream.h>

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {
// Borrows the caller's functions by pointer, which holds because curl_easy_perform returns only
// when the transfer has ended.
struct CallbackData {
    const std::function<bool(const char*, size_t)>* sink;
    const std::function<bool(int64_t, int64_t)>* progress;
};

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* cb = static_cast<CallbackData*>(user);
    const size_t bytes = size * count;
    // libcurl takes any count other than the one it offered as a write error, so returning 0 for a
    // refused block aborts the transfer.
    return (*cb->sink)(data, bytes) ? bytes : 0;
}

// libcurl passes the total first, while progress expects done first. The total is 0 while the size
// is unknown, so progress must not divide by it unchecked.
int ProgressCallback(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
    auto* cb = static_cast<CallbackData*>(user);
    if (!cb->progress || !*cb->progress) return 0;
    return (*cb->progress)(int64_t(done), int64_t(total)) ? 0 : 1;
}

}  // namespace

wxCurlBase::wxCurlBase(const wxString& url, const wxString&, const wxString&, wxEvtHandler*, int)
    : m_url(url) {}

void wxCurlBase::CopyProxyFrom(const wxCurlBase& other) {
    m_useProxy = other.m_useProxy;
    m_proxyHost = other.m_proxyHost;
    m_proxyUser = other.m_proxyUser;
    m_proxyPassword = other.m_proxyPassword;
    m_proxyPort = other.m_proxyPort;
}

bool wxCurlBase::Perform(const std::function<bool(const char*, size_t)>& sink,
                         const std::function<bool(int64_t, int64_t)>& progress) {
    static std::once_flag once;
    // Global setup has to happen once, before the first handle, even when several threads start
    // transfers together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const std::string url = m_url.utf8_string();
    const std::string host = m_proxyHost.utf8_string();
    const std::string user = m_proxyUser.utf8_string();
    const std::string password = m_proxyPassword.utf8_string();
    CallbackData data{&sink, &progress};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A status of 400 or above fails the transfer, so an error page doesn't reach the sink as if
    // it were the body.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_connectTimeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, m_totalTimeout);
    if (m_lowSpeedBytes > 0 && m_lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_lowSpeedBytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_lowSpeedSeconds);
    }
    // Only the program's own proxy settings apply, never one from the environment.
    if (m_useProxy && !host.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, host.c_str());
        // Outside 1 to 65535 no port is set, which leaves a port written in the host or libcurl's
        // default.
        if (m_proxyPort > 0 && m_proxyPort < 65536) curl_easy_setopt(curl, CURLOPT_PROXYPORT, m_proxyPort);
        if (!user.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &data);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &data);
    // Without this libcurl never calls the progress callback.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}

size_t wxCurlHTTP::Get(char*& buffer, const wxString& url, const std::function<bool(int64_t, int64_t)>& progress) {
    buffer = nullptr;
    if (!url.empty()) SetURL(url);
    std::string body;
    const bool ok = Perform(
        [&body](const char* data, size_t n) {
            body.append(data, n);
            return true;
        },
        progress);
    // The bytes of a transfer that broke off are dropped; a complete but empty reply also gives 0
    // and a null buffer.
    if (!ok || body.empty()) return 0;
    // The extra byte holds the NUL and isn't counted: a 5-byte body takes 6 bytes and returns 5.
    buffer = static_cast<char*>(std::malloc(body.size() + 1));
    if (!buffer) return 0;
    std::memcpy(buffer, body.data(), body.size());
    buffer[body.size()] = '\0';
    return body.size();
}

bool wxCurlHTTP::Get(wxOutputStream& out, const std::function<bool(int64_t, int64_t)>& progress) {
    return Perform(
        [&out](const char* data, size_t n) {
            // Blocks go out as they arrive, so after a failure the stream may already hold part of
            // the body.
            out.Write(data, n);
            return out.LastWrite() == n;
        },
        progress);
}
