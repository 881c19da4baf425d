#include "platform/linux/http/CurlHttpTransport.h"

#include "platform/linux/http/CurlErrorText.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Errors.h"
#include "core/runtime/Clock.h"
#include "core/runtime/WorkerPool.h"

namespace nuvrel {
namespace {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The connection cache (with DNS and TLS sessions) shared by all requests of one transport.
// curl asks for a lock per kind of data; each kind gets its own mutex.
class Share {
  public:
    Share() {
        handle_ = curl_share_init();
        curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Share::lock);
        curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
        curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Share() { curl_share_cleanup(handle_); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    CURLSH* handle() const { return handle_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) {
        return std::min<std::size_t>(static_cast<std::size_t>(data), CURL_LOCK_DATA_LAST);
    }

    CURLSH* handle_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes_;
};

// Lets a cancelling thread interrupt the transfer's poll; detached before the multi handle
// is destroyed, since a waker may still run after it was removed from the token.
struct PollWaker {
    std::mutex mutex;
    CURLM* multi = nullptr;
    std::atomic<std::uint64_t>* woken = nullptr;  // counts wake-ups of a live poll
    void wake() {
        std::lock_guard lock(mutex);
        if (multi && curl_multi_wakeup(multi) == CURLM_OK) ++*woken;
    }
    void attach(CURLM* m) {
        std::lock_guard lock(mutex);
        multi = m;
    }
};

// State of one transfer, seen by curl's callbacks.
struct Transfer {
    const CancelToken* token = nullptr;
    const std::function<void(int, const HttpHeaders&)>* onHead = nullptr;
    const std::function<bool(std::string_view)>* onData = nullptr;
    CURL* easy = nullptr;
    HttpHeaders headers;
    bool headDelivered = false;
    bool stoppedByCaller = false;
    bool cancelled = false;
    bool timedOut = false;
    std::exception_ptr callbackError;
    const Clock* clock = nullptr;
    Duration idleTimeout{};
    TimePoint lastActivity{};
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;

    int status() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        // No status line at all: the peer did not speak HTTP.
        return code > 0 ? static_cast<int>(code) : -1;
    }

    void deliverHead() {
        if (headDelivered) return;
        headDelivered = true;
        if (onHead && *onHead) (*onHead)(status(), headers);
    }

    void active() { lastActivity = clock->now(); }
    // Past the idle limit, or past the whole request's deadline: a peer trickling a byte now
    // and then is never idle but must not hold the caller forever either.
    bool idleTooLong() const {
        const auto now = clock->now();
        return now - lastActivity > idleTimeout || (deadline && now > *deadline);
    }
    std::optional<TimePoint> deadline;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->active();
    std::string_view line = trim(std::string_view(data, n));
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim 1xx): forget earlier headers.
        t->headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        t->headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                std::string(trim(line.substr(colon + 1))));
    }
    return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->active();
    try {
        t->deliverHead();
        if (t->onData && *t->onData && !(*t->onData)(std::string_view(data, n))) {
            t->stoppedByCaller = true;
            return 0;  // makes curl stop reading and drop the connection
        }
    } catch (...) {
        t->callbackError = std::current_exception();
        return 0;
    }
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<Transfer*>(user);
    if (down != t->lastDown || up != t->lastUp) {
        t->lastDown = down;
        t->lastUp = up;
        t->active();
    }
    if (t->token->isCancelled()) {
        t->cancelled = true;
        return 1;
    }
    if (t->idleTooLong()) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
        return h.first.size() == name.size() &&
               std::equal(h.first.begin(), h.first.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    });
}

Slist buildHeaders(const HttpRequest& request) {
    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
    for (const auto& [name, value] : request.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip, and no form content type made up by curl.
    if (!hasHeader(request.headers, "Expect")) add("Expect:");
    if (!hasHeader(request.headers, "Content-Type")) add("Content-Type:");
    return Slist(list);
}

constexpr std::size_t kMaxWholeBody = 64u << 20;

constexpr const char* kPlainHttpRefused =
    "Refusing to send over plain http to another machine; use https.";

// Plain http only to this machine: a loopback address or "localhost".
bool isLoopbackHttp(const std::string& url) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
    const std::string s = scheme ? scheme : "", h = host ? host : "";
    curl_free(scheme);
    curl_free(host);
    if (s != "http") return false;
    if (h == "localhost" || h == "[::1]") return true;
    // 127.0.0.0/8, written as four decimal numbers (curl normalizes other spellings).
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    return std::sscanf(h.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 &&
           b < 256 && c < 256 && d < 256;
}

void configureMethod(CURL* easy, const HttpRequest& request) {
    const std::string& m = request.method;
    const bool sendsBody = !request.body.empty() || m == "POST" || m == "PUT" || m == "PATCH";
    if (m == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (m == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else if (m != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (sendsBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
        if (m == "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }
}

}  // namespace

struct CurlHttpTransport::Impl {
    Impl(const Clock& clock, std::chrono::milliseconds housekeeping, unsigned threads,
         std::string caBundle)
        : clock(clock), housekeeping(housekeeping), caBundle(std::move(caBundle)), pool(threads) {}
    const Clock& clock;
    const std::chrono::milliseconds housekeeping;
    const std::string caBundle;  // empty: the system's authorities
    Share share;
    CancelSource asyncCancel{SystemClock::shared()};
    std::atomic<std::uint64_t> cancelWakeups{0};
    WorkerPool pool;  // last, so it is joined before the rest goes

    HttpResponse send(const HttpRequest& request, const CancelToken& token);
    void perform(const HttpRequest& request, const CancelToken& token,
                 const std::function<void(int, const HttpHeaders&)>& onHead,
                 const std::function<bool(std::string_view)>& onData);
};

void CurlHttpTransport::Impl::perform(const HttpRequest& request, const CancelToken& token,
                                      const std::function<void(int, const HttpHeaders&)>& onHead,
                                      const std::function<bool(std::string_view)>& onData) {
    token.throwIfCancelled();
    const bool loopbackHttp = isLoopbackHttp(request.url);
    if (!loopbackHttp && request.url.size() >= 5 &&
        std::equal(request.url.begin(), request.url.begin() + 5, "http:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
        throw TransportError(kPlainHttpRefused);
    }
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!easy || !multi) throw TransportError("Could not start the request.");

    Transfer t;
    t.token = &token;
    t.onHead = &onHead;
    t.onData = &onData;
    t.easy = easy.get();
    t.clock = &clock;
    t.active();
    const double timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 60.0;
    t.idleTimeout = fromSeconds(timeout);
    if (request.totalTimeoutSeconds > 0)
        t.deadline = clock.now() + fromSeconds(request.totalTimeoutSeconds);

    char errorText[CURL_ERROR_SIZE] = {0};
    Slist headers = buildHeaders(request);
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_SHARE, share.handle());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, loopbackHttp ? "http,https" : "https");
    if (request.followRedirects) {
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    } else {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caBundle.c_str());
    // Lets a reply without a status line through, so it can be reported as "not HTTP".
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    configureMethod(e, request);

    curl_multi_add_handle(multi.get(), e);
    auto waker = std::make_shared<PollWaker>();
    waker->woken = &cancelWakeups;
    waker->attach(multi.get());
    const auto wakerId = token.state()->addWaker([waker] { waker->wake(); });

    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            }
            break;
        }
        if (token.isCancelled()) {
            t.cancelled = true;
            break;
        }
        if (t.idleTooLong()) {
            t.timedOut = true;
            break;
        }
        // Wakes now and then to check the idle timeout; cancelling wakes it at once.
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(housekeeping.count()), nullptr);
    }

    token.state()->removeWaker(wakerId);
    waker->attach(nullptr);
    curl_multi_remove_handle(multi.get(), e);

    if (t.callbackError) std::rethrow_exception(t.callbackError);
    if (t.cancelled) throw CancellationError();
    if (t.timedOut) throw TransportError("The request timed out.");
    if (t.stoppedByCaller) return;
    if (result != CURLE_OK) {
        throw TransportError(curlErrorText(result, errorText));
    }
    // An empty body never reached the body callback.
    t.deliverHead();
}

CurlHttpTransport::CurlHttpTransport(unsigned backgroundThreads, const Environment& environment)
    : CurlHttpTransport(SystemClock::shared(), std::chrono::seconds(1), backgroundThreads,
                        environment) {}

CurlHttpTransport::CurlHttpTransport(const Clock& clock, std::chrono::milliseconds housekeeping,
                                     unsigned backgroundThreads, const Environment& environment) {
    initCurlOnce();
    // libcurl itself reads neither variable; the curl program and OpenSSL do, in this order.
    auto caBundle = environment.nonEmpty("CURL_CA_BUNDLE");
    if (!caBundle) caBundle = environment.nonEmpty("SSL_CERT_FILE");
    impl_ = std::make_unique<Impl>(clock, housekeeping, backgroundThreads,
                                   caBundle.value_or(std::string()));
}

CurlHttpTransport::~CurlHttpTransport() {
    impl_->asyncCancel.cancel();
    impl_.reset();
}

HttpResponse CurlHttpTransport::Impl::send(const HttpRequest& request, const CancelToken& token) {
    HttpResponse response;
    perform(
        request, token,
        [&](int status, const HttpHeaders& headers) {
            response.status = status;
            response.headers = headers;
        },
        [&](std::string_view chunk) {
            // A whole body is held in memory: a peer must not be able to fill it.
            if (response.body.size() + chunk.size() > kMaxWholeBody)
                throw TransportError("The response is too large.");
            response.body.append(chunk);
            return true;
        });
    return response;
}

HttpResponse CurlHttpTransport::send(const HttpRequest& request, const CancelToken& token) {
    return impl_->send(request, token);
}

void CurlHttpTransport::stream(const HttpRequest& request, const CancelToken& token,
                               const std::function<void(int, const HttpHeaders&)>& onHead,
                               const std::function<bool(std::string_view)>& onData) {
    impl_->perform(request, token, onHead, onData);
}

void CurlHttpTransport::sendAsync(
    HttpRequest request, std::function<void(std::optional<HttpResponse>, std::string)> done) {
    // The work holds the Impl, not this object: queued work still runs while the transport is
    // being destroyed (cancelled at once), and by then only the Impl is left.
    Impl* impl = impl_.get();
    impl->pool.submit([impl, request = std::move(request), done = std::move(done)] {
        std::optional<HttpResponse> response;
        std::string error;
        try {
            response = impl->send(request, impl->asyncCancel.token());
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (done) done(std::move(response), std::move(error));
    });
}

std::uint64_t CurlHttpTransport::cancelWakeups() const {
    return impl_->cancelWakeups.load();
}

void CurlHttpTransport::waitIdle() {
    impl_->pool.waitIdle();
}

}  // namespace nuvrel
