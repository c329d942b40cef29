/*
 * Runs HTTP and HTTPS requests on libcurl's multi interface by polling, without worker threads. A
 * factory fills a request, Send turns it into a curl easy handle on the shared multi handle, and
 * curl's callbacks write the reply into the request while Poll runs. Poll passes finished
 * transfers to Finish, which sets the result and calls the completion. Each entry of the running
 * list owns its curl resources and keeps its request alive until it is removed. There are no
 * locks, so sending, polling and aborting belong on one thread.
 */
#include "platform/http/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"

// ---- forms ----

std::string FormUrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Read as unsigned so that bytes from 0x80 up give isalnum a valid argument and the shift
    // below a value of 0 to 15; the UTF-8 bytes C5 9F become "%C5%9F".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void WebForm::AddField(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

void WebForm::AddField(std::string name, long long value) {
    fields_.push_back({std::move(name), std::to_string(value)});
}

void WebForm::AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName,
                            std::string mimeType) {
    // A single part makes the whole form multipart, so its plain fields then travel as MIME parts
    // too, whatever the order of the Add calls.
    parts_.push_back({std::move(name), std::move(data), std::move(fileName), std::move(mimeType)});
}

std::string WebForm::UrlEncoded() const {
    std::string out;
    for (const auto& f : fields_) {
        // Testing the output is enough to place the separators: even a field with an empty name
        // and value has written its "=".
        if (!out.empty()) out += '&';
        out += FormUrlEncode(f.name);
        out += '=';
        out += FormUrlEncode(f.value);
    }
    return out;
}

// ---- requests ----

namespace {

// Callers paste query values into paths unescaped; curl refuses blanks and raw control or
// non-ASCII bytes in a URL, so only those are percent-encoded and everything else is kept.
std::string EscapeIllegalUrlBytes(const std::string& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        // '%' is not in this list, so a value the caller has already escaped is not escaped twice.
        // "Zun Ağa" becomes "Zun%20A%C4%9Fa", while "%20" stays "%20".
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Fallback for a status line that carries no reason phrase. An unlisted code gives "", and Finish
// then reports the bare number.
const char* StandardReason(long code) {
    switch (code) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

void EnsureCurlGlobal() {
    // A static local is initialised once even if several threads arrive together. If the
    // initialiser throws, it counts as not done and the next call tries again.
    static const bool done = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
        return true;
    }();
    (void)done;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    // The constructor is private, so make_shared cannot reach it. The object must still be owned
    // by a shared_ptr, because Send calls shared_from_this.
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->url_ = std::move(url);
    r->method_ = "GET";
    return r;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, WebForm form) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->url_ = std::move(url);
    r->method_ = "POST";
    r->form_ = std::move(form);
    r->hasForm_ = true;
    // A URL-encoded body is fixed here. A multipart form leaves the body and content type empty;
    // WebRequests::Send builds its parts from form_, and curl writes the Content-Type with its
    // boundary.
    if (!r->form_.IsMultipart()) {
        r->requestBody_ = r->form_.UrlEncoded();
        r->contentType_ = "application/x-www-form-urlencoded";
    }
    return r;
}

std::shared_ptr<WebRequest> WebRequest::PostRaw(std::string url, std::string body, std::string contentType) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->url_ = std::move(url);
    r->method_ = "POST";
    r->requestBody_ = std::move(body);
    r->contentType_ = std::move(contentType);
    return r;
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    // Send copies the headers into curl's own list, so a later change would never reach the
    // server.
    if (started_) throw std::logic_error("WebRequest: headers are set before the request is sent");
    // A Content-Type header replaces the body's own type.
    if (Lower(name) == "content-type") {
        contentType_ = std::move(value);
        return;
    }
    headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::Send(Completion completion) {
    WebRequests::Instance().Send(shared_from_this(), std::move(completion));
}

void WebRequest::Abort() {
    // manager_ is set only while the transfer is registered, so this does nothing before Send or
    // after the end.
    if (manager_) manager_->Abort(*this);
}

float WebRequest::downloadProgress() const {
    // Checked first so that a finished request gives 1 even if it failed or its size was never
    // known. While running, 150000 of 300000 bytes gives 0.5.
    if (isDone()) return 1.0f;
    if (downloadTotal_ <= 0) return 0.0f;
    double p = downloadedNow_ / downloadTotal_;
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

std::string WebRequest::responseHeader(const std::string& name) const {
    const std::string key = Lower(name);
    // With a repeated header the first one received wins.
    for (const auto& [k, v] : responseHeaders_)
        if (Lower(k) == key) return v;
    return {};
}

// ---- the manager ----

struct WebRequests::Running {
    // Shared ownership keeps the request alive when the caller drops it: curl holds raw pointers
    // to it for the callbacks and to its body.
    std::shared_ptr<WebRequest> request;
    WebRequest::Completion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string url;
    // curl writes here during the transfer, so the entry must keep its address; running_ therefore
    // stores unique_ptrs, which can move without moving the entry.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Running() {
        // The easy handle goes first because it still refers to the header list and the MIME tree.
        // Null checks cover a Send that throws halfway.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (mime) curl_mime_free(mime);
    }
};

WebRequests::WebRequests() {
    EnsureCurlGlobal();
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("curl_multi_init failed");
}

WebRequests::~WebRequests() {
    for (auto& r : running_) {
        // Handles leave the multi handle before they are cleaned up, and the multi handle goes
        // last. Clearing manager_ keeps a request that outlives the manager from calling into it.
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), r->easy);
        r->request->manager_ = nullptr;
    }
    running_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

WebRequests& WebRequests::Instance() {
    static WebRequests instance;
    return instance;
}

void WebRequests::ResetForTests() {
    auto& w = Instance();
    w.AbortAll();
    w.caFile_.clear();
    w.defaultTimeout_ = 0;
}

std::size_t WebRequests::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    r->body_.insert(r->body_.end(), p, p + size * count);
    // curl takes any other count than the one it passed in as a write error and ends the transfer.
    return size * count;
}

std::size_t WebRequests::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100 Continue) starts the header set anew.
        r->responseHeaders_.clear();
        // "HTTP/1.1 404 Not Found" has its blanks at 8 and 12, so the reason is "Not Found".
        // Without a second blank the reason is empty.
        std::string rest = Trim(line);
        auto sp = rest.find(' ');
        auto sp2 = sp == std::string::npos ? std::string::npos : rest.find(' ', sp + 1);
        r->reason_ = sp2 == std::string::npos ? std::string() : Trim(rest.substr(sp2 + 1));
        return size * count;
    }
    // Splitting at the first colon keeps later ones in the value, as in a URL. The blank line that
    // ends the headers has no colon and is skipped.
    auto colon = line.find(':');
    if (colon != std::string::npos)
        r->responseHeaders_.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return size * count;
}

int WebRequests::OnProgress(void* user, long long dltotal, long long dlnow, long long, long long) {
    auto* r = static_cast<WebRequest*>(user);
    r->downloadTotal_ = static_cast<double>(dltotal);
    r->downloadedNow_ = static_cast<double>(dlnow);
    // Zero lets the transfer go on; another value could make curl abort it. The total is 0 while
    // the size is unknown.
    return 0;
}

namespace {
const std::string& NoProxyList() {
    static const std::string list = [] {
        const char* env = std::getenv("no_proxy");
        if (!env || !*env) env = std::getenv("NO_PROXY");
        std::string l = env ? env : "";
        if (l == "*") return l;
        if (!l.empty()) l += ",";
        return l + "localhost,127.0.0.1,::1";
    }();
    return list;
}
}  // namespace

// Registers the transfer without moving any data, so the completion cannot run before a later
// Poll. Until the entry is in running_, the local unique_ptr owns it, and a throw on the way frees
// the curl handles.
void WebRequests::Send(const std::shared_ptr<WebRequest>& request, WebRequest::Completion completion) {
    if (!request) throw std::invalid_argument("WebRequests::Send: no request");
    if (request->started_) throw std::logic_error("WebRequests::Send: a request is sent once");
    request->started_ = true;
    request->result_ = WebRequestResult::InProgress;

    auto run = std::make_unique<Running>();
    run->request = request;
    run->completion = std::move(completion);
    run->url = EscapeIllegalUrlBytes(request->url_);
    CURL* e = curl_easy_init();
    if (!e) throw std::runtime_error("curl_easy_init failed");
    run->easy = e;

    curl_easy_setopt(e, CURLOPT_URL, run->url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, run->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, run.get());
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirect targets are limited as well, so a server cannot send the client on to another
    // scheme such as file.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    // A proxy from the environment is used, but never for this machine's own services.
    curl_easy_setopt(e, CURLOPT_NOPROXY, NoProxyList().c_str());
    // The peer's certificate and name are always checked.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // The request's own file wins over the manager's; if both are empty, curl keeps its built-in
    // default.
    const std::string& ca = !request->caFile_.empty() ? request->caFile_ : caFile_;
    if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    // Zero means "not set" here, so such a request takes the manager's default. 0.3 seconds
    // becomes 300 ms.
    const double timeout = request->timeoutSeconds_ > 0 ? request->timeoutSeconds_ : defaultTimeout_;
    if (timeout > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout * 1000));
    if (request->connectTimeoutSeconds_ > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request->connectTimeoutSeconds_ * 1000));

    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebRequests::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebRequests::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebRequests::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, request.get());
    // curl calls the progress function only when this is switched off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    for (const auto& [name, value] : request->headers_)
        run->headers = curl_slist_append(run->headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip for larger bodies.
    run->headers = curl_slist_append(run->headers, "Expect:");

    if (request->method_ == "POST") {
        if (request->hasForm_ && request->form_.IsMultipart()) {
            run->mime = curl_mime_init(e);
            for (const auto& f : request->form_.Fields()) {
                curl_mimepart* part = curl_mime_addpart(run->mime);
                curl_mime_name(part, f.name.c_str());
                // curl copies the bytes, so they may contain zeros and need not outlive this call.
                curl_mime_data(part, f.value.data(), f.value.size());
            }
            for (const auto& p : request->form_.Parts()) {
                curl_mimepart* part = curl_mime_addpart(run->mime);
                curl_mime_name(part, p.name.c_str());
                curl_mime_data(part, reinterpret_cast<const char*>(p.data.data()), p.data.size());
                if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
                if (!p.mimeType.empty()) curl_mime_type(part, p.mimeType.c_str());
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, run->mime);
        } else {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            // The explicit size lets a body hold zero bytes and makes an empty one a POST of
            // length 0.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->requestBody_.size()));
            // curl keeps this pointer without copying, so requestBody_ must stay unchanged until
            // the transfer ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, request->requestBody_.c_str());
            run->headers = curl_slist_append(run->headers, ("Content-Type: " + request->contentType_).c_str());
        }
    } else if (request->method_ != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request->method_.c_str());
    }
    // Set once the list is complete, because the first append creates its head. The entry frees
    // the list after the transfer.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, run->headers);

    CURLMcode mc = curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
    if (mc != CURLM_OK) throw std::runtime_error(std::string("curl_multi_add_handle: ") + curl_multi_strerror(mc));
    request->manager_ = this;
    running_.push_back(std::move(run));
    EnsureFrameHook();
}

void WebRequests::EnsureFrameHook() {
    // The lambda below holds the only lasting reference to the token. When the frame loop drops
    // the hook the token expires, and the next Send adds a new one; until then a second hook would
    // poll twice a frame.
    if (!hookAlive_.expired()) return;
    auto alive = std::make_shared<int>(0);
    hookAlive_ = alive;
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [this, alive] { Poll(); });
}

void WebRequests::Finish(std::size_t index, int curlCode) {
    // The entry leaves the list before the completion runs, so the completion may send or abort
    // requests and change running_ freely. The local pointer keeps the request valid until this
    // method returns.
    std::unique_ptr<Running> run = std::move(running_[index]);
    running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(index));
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), run->easy);

    WebRequest& r = *run->request;
    r.manager_ = nullptr;
    long code = 0;
    curl_easy_getinfo(run->easy, CURLINFO_RESPONSE_CODE, &code);
    r.responseCode_ = code;
    if (curlCode != CURLE_OK) {
        r.result_ = WebRequestResult::ConnectionError;
        // The buffer has the more specific text but may be empty, and then curl's general text for
        // the code is used.
        r.error_ = run->errorBuffer[0] ? std::string(run->errorBuffer) : curl_easy_strerror(static_cast<CURLcode>(curlCode));
        // No usable reply without a finished transfer.
        r.body_.clear();
    } else if (code >= 400) {
        r.result_ = WebRequestResult::ProtocolError;
        std::string reason = r.reason_.empty() ? StandardReason(code) : r.reason_;
        r.error_ = reason.empty() ? std::to_string(code) : std::to_string(code) + " " + reason;
    } else {
        // Any finished transfer with a code below 400 counts, including a 3xx that was not
        // followed.
        r.result_ = WebRequestResult::Success;
    }
    if (run->completion) {
        // An exception from one completion must not keep Poll from handling the other finished
        // transfers.
        try {
            run->completion(r);
        } catch (const std::exception& ex) {
            Log::Error(std::string("web request completion failed: ") + ex.what());
        }
    }
}

void WebRequests::Poll() {
    if (running_.empty()) return;
    int stillRunning = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &stillRunning);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Both values are copied first, because removing the handle in Finish invalidates msg.
        CURL* easy = msg->easy_handle;
        const int code = msg->data.result;
        for (std::size_t i = 0; i < running_.size(); ++i) {
            if (running_[i]->easy == easy) {
                Finish(i, code);
                // Finish has erased entry i and the completion may have changed the list, so the
                // index must not be used again.
                break;
            }
        }
    }
}

void WebRequests::Abort(WebRequest& request) {
    for (std::size_t i = 0; i < running_.size(); ++i) {
        if (running_[i]->request.get() != &request) continue;
        // Holding the entry here keeps the request valid for the writes below even if the list had
        // its last reference. The completion is destroyed with it, uncalled.
        std::unique_ptr<Running> run = std::move(running_[i]);
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), run->easy);
        request.manager_ = nullptr;
        request.result_ = WebRequestResult::ConnectionError;
        request.error_ = "Request aborted";
        request.body_.clear();
        return;
    }
}

void WebRequests::AbortAll() {
    while (!running_.empty()) Abort(*running_.front()->request);
}

bool WebRequests::PollUntilDone(const WebRequest& request, int maxFrames, int sleepMicros) {
    // A request that was never sent is not done, so it uses up all the frames and gives false.
    // Reaching the limit does not abort a running request.
    for (int i = 0; i < maxFrames && !request.isDone(); ++i) {
        Poll();
        if (!request.isDone() && sleepMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleepMicros));
    }
    return request.isDone();
}
